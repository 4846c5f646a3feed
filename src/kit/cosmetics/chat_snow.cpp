#include "kit/cosmetics/chat_snow.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QSinglePointEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/base/clock.h"
#include "core/boot_support/winter_snow.h"
#include "core/theme/app_colors.h"
#include "kit/desktop/reduced_motion.h"

namespace cosmetics {

namespace {
constexpr int kCell = 96;
constexpr int kCrystals = 16;
constexpr int kBokehCell = 16;
constexpr int kDotCell = 17;
constexpr double kCellRadius = 40; // px of a cell's picture around its centre

bool exposed(const QWidget *w)
{
    if (!w->isVisible())
        return false;
    const QWindow *handle = w->window()->windowHandle();
    return !handle || handle->isExposed();
}

QColor flakeColour(bool light)
{
    return light ? QColor(0x8F, 0xA9, 0xC4) : QColor(0xF4, 0xF8, 0xFF);
}

// One crystal of six arms with side branches, its look drawn from `seed`.
void drawCrystal(QPainter &p, quint32 seed, double radius)
{
    QRandomGenerator random(seed);
    const double branchAt = 0.35 + 0.3 * random.generateDouble();
    const double branchLength = 0.2 + 0.25 * random.generateDouble();
    const double width = radius * (0.07 + 0.05 * random.generateDouble());
    p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap));
    for (int arm = 0; arm < 6; ++arm) {
        p.save();
        p.rotate(arm * 60);
        p.drawLine(QPointF(0, 0), QPointF(0, -radius));
        const QPointF at(0, -radius * branchAt);
        for (const double side : {-1.0, 1.0})
            p.drawLine(at, at + QPointF(side * radius * branchLength * 0.7, -radius * branchLength * 0.7));
        p.restore();
    }
}
} // namespace

QImage ChatSnow::atlas()
{
    QImage image((kDotCell + 1) * kCell, kCell, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kCrystals; ++i) {
        p.save();
        p.translate(i * kCell + kCell / 2.0, kCell / 2.0);
        drawCrystal(p, quint32(i + 1) * 7919u, kCellRadius);
        p.restore();
    }
    // The bokeh disc and the dot: soft edges drawn once here, never while painting.
    QRadialGradient bokeh(QPointF(kBokehCell * kCell + kCell / 2.0, kCell / 2.0), kCellRadius);
    bokeh.setColorAt(0, QColor(255, 255, 255, 90));
    bokeh.setColorAt(0.7, QColor(255, 255, 255, 60));
    bokeh.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(bokeh);
    p.drawEllipse(QPointF(kBokehCell * kCell + kCell / 2.0, kCell / 2.0), kCellRadius, kCellRadius);
    QRadialGradient dot(QPointF(kDotCell * kCell + kCell / 2.0, kCell / 2.0), kCellRadius);
    dot.setColorAt(0, Qt::white);
    dot.setColorAt(0.75, Qt::white);
    dot.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(dot);
    p.drawEllipse(QPointF(kDotCell * kCell + kCell / 2.0, kCell / 2.0), kCellRadius, kCellRadius);
    return image;
}

ChatSnow::ChatSnow(WinterSnow &snow, TimerSource &timers, QWidget *parent)
    : QWidget(parent), m_snow(snow), m_timers(timers)
{
    setObjectName(QStringLiteral("chat_snow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    qApp->installEventFilter(this);
    snow.enabled().listen(this, [this](const bool &) { sync(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        m_active = state == Qt::ApplicationActive;
        if (m_active)
            wake();
        sync();
    });
}

ChatSnow::~ChatSnow()
{
    if (m_timer)
        m_timer->cancel();
}

void ChatSnow::setTextBox(QPlainTextEdit *box)
{
    if (m_box)
        disconnect(m_box, nullptr, this, nullptr);
    m_box = box;
    m_lastLength = box ? int(box->toPlainText().size()) : 0;
    if (box)
        connect(box, &QPlainTextEdit::textChanged, this, &ChatSnow::onText);
    measure();
}

void ChatSnow::sent()
{
    m_sim.burst();
    update();
}

bool ChatSnow::showing() const
{
    return m_snow.showing() && !desktop::reducedMotion();
}

bool ChatSnow::ticking() const
{
    return m_timer && m_timer->isActive();
}

void ChatSnow::sync()
{
    const bool run = showing() && m_active && !m_asleep && exposed(this);
    if (run && !m_timer)
        schedule();
    if (!run && m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    update();
}

void ChatSnow::schedule()
{
    m_timer = m_timers.start(this, kTick, [this] {
        m_timer.reset();
        tick();
    });
}

void ChatSnow::tick()
{
    ++m_idleTicks;
    measure();
    m_sim.advance(std::chrono::duration<double>(kTick).count());
    update();
    if (m_idleTicks * kTick >= kSleepAfter)
        m_asleep = true; // the snow freezes where it is
    sync();
}

void ChatSnow::wake()
{
    m_idleTicks = 0;
    if (m_asleep) {
        m_asleep = false;
        sync();
    }
}

void ChatSnow::measure()
{
    std::optional<QRectF> field;
    if (m_box && m_box->isVisible() && m_box->window() == window())
        field = QRectF(QRectF(mapFromGlobal(m_box->mapToGlobal(QPoint(0, 0))), QSizeF(m_box->size())));
    m_sim.resize(QSizeF(size()), field);
}

std::optional<QPointF> ChatSnow::caret() const
{
    if (!m_box || !m_box->isVisible())
        return std::nullopt;
    const QRect cursor = m_box->cursorRect();
    const QPoint top(cursor.center().x(), cursor.top());
    return QPointF(mapFromGlobal(m_box->viewport()->mapToGlobal(top)));
}

void ChatSnow::onText()
{
    if (!m_box)
        return;
    const int length = int(m_box->toPlainText().size());
    // Only growing text knocks: deleting, replacing by less and clearing after a send do not.
    if (length > m_lastLength && showing()) {
        measure();
        m_sim.knock(length, caret());
        update();
    }
    m_lastLength = length;
}

bool ChatSnow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // Covers its parent (the composer column) whatever its size.
        setGeometry(parentWidget()->rect());
        raise();
        return false;
    }
    switch (event->type()) {
    case QEvent::Expose:
        // The window came on screen or went off it.
        if (watched == window()->windowHandle())
            QMetaObject::invokeMethod(
                this, [this] { sync(); }, Qt::QueuedConnection);
        break;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        wake();
        break;
    case QEvent::MouseMove:
    case QEvent::HoverMove: {
        wake();
        if (!showing())
            break;
        const QPointF at = mapFromGlobal(static_cast<QSinglePointEvent *>(event)->globalPosition());
        if (rect().contains(at.toPoint()))
            m_sim.pointer(at);
        else if (m_sim.pointerPos())
            m_sim.pointerGone();
        break;
    }
    default:
        break;
    }
    return false;
}

void ChatSnow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    measure();
    sync();
}

void ChatSnow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    sync();
}

void ChatSnow::paintEvent(QPaintEvent *)
{
    if (!showing())
        return;
    const bool light = AppColors::isLight();
    if (m_tinted.isNull() || m_tintedLight != light) {
        QImage tinted = atlas();
        QPainter t(&tinted);
        t.setCompositionMode(QPainter::CompositionMode_SourceIn);
        t.fillRect(tinted.rect(), flakeColour(light));
        t.end();
        m_tinted = QPixmap::fromImage(tinted);
        m_tintedLight = light;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // The drift along the text box's top edge.
    const std::vector<double> &pile = m_sim.pile();
    if (m_sim.field() && pile.size() >= 2) {
        const QRectF &box = *m_sim.field();
        QPainterPath drift(QPointF(m_sim.columnX(0), box.top()));
        for (int i = 0; i < int(pile.size()); ++i)
            drift.lineTo(m_sim.columnX(i), box.top() - pile[size_t(i)]);
        drift.lineTo(m_sim.columnX(int(pile.size()) - 1), box.top() + 1);
        drift.lineTo(m_sim.columnX(0), box.top() + 1);
        drift.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(WinterSnow::capColor(light));
        p.drawPath(drift);
    }

    // Every flake and puff in one call.
    QList<QPainter::PixmapFragment> fragments;
    fragments.reserve(qsizetype(m_sim.flakes().size() + m_sim.puffs().size()));
    const auto cell = [](int i) { return QRectF(i * kCell, 0, kCell, kCell); };
    for (const SnowSim::Flake &f : m_sim.flakes()) {
        double scale = 0;
        int index = kDotCell;
        switch (f.kind) {
        case SnowSim::Kind::dot:
            scale = f.size / kCellRadius;
            break;
        case SnowSim::Kind::crystal:
            index = f.variant;
            scale = 5 * f.size / kCellRadius;
            break;
        case SnowSim::Kind::bokeh:
            index = kBokehCell;
            scale = f.size / kCellRadius;
            break;
        }
        const double opacity = 0.35 + 0.6 * f.depth;
        fragments.append(QPainter::PixmapFragment::create(QPointF(f.x, f.y), cell(index), scale, scale,
                                                          f.angle * 180 / std::numbers::pi, opacity));
    }
    for (const SnowSim::Puff &puff : m_sim.puffs()) {
        const int index = puff.variant >= 0 ? puff.variant : kDotCell;
        const double scale = (puff.variant >= 0 ? 5 : 1) * puff.size / kCellRadius;
        fragments.append(QPainter::PixmapFragment::create(QPointF(puff.x, puff.y), cell(index), scale, scale,
                                                          puff.angle * 180 / std::numbers::pi,
                                                          std::clamp(puff.life, 0.0, 1.0)));
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmapFragments(fragments.constData(), int(fragments.size()), m_tinted);
}

} // namespace cosmetics
