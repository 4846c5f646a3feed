/*
 * Paints the opening show as one overlay and times it around a provisioning task. Four animations
 * write plain numbers (curtain, marquee, bulbs, stage fade) into members and ask for a repaint;
 * painting only reads those numbers. enter() and leave() chain the curtain and marquee steps
 * through run(), each step starting when the one before it ends. play() is the coroutine that
 * drives a page from enter() to its deletion, and it checks after its waits whether the page still
 * exists, since the host may take it down at any time.
 */
#include "features/servers/server_premiere.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <cmath>
#include <numbers>

#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/desktop/reduced_motion.h"
#include "kit/theme/app_theme.h"

namespace {

// Blur and offset together give the 38 px shadow strip beside each panel. fabric() adds it to the
// picture width and paintEvent() takes it off the right picture's position, so the two must agree.
constexpr int kShadowBlur = 28;
constexpr int kShadowOffset = 10;

QFont premiereFont(qreal size, int weight)
{
    return TextStyleSpec{size, weight}.font();
}

} // namespace

ServerPremiere::ServerPremiere(const QString &name, QWidget *host) : QWidget(host), m_name(name)
{
    setObjectName(QStringLiteral("server_premiere"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_reduced = desktop::reducedMotion();
    if (host) {
        setGeometry(host->rect());
        // The overlay is in no layout, so it watches its host's resize events to keep covering it.
        host->installEventFilter(this);
    }
    connect(&m_curtainAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_curtain = v.toDouble();
        update();
    });
    connect(&m_marqueeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_marquee = v.toDouble();
        update();
    });
    m_bulbAnimation.setStartValue(0.0);
    m_bulbAnimation.setEndValue(1.0);
    m_bulbAnimation.setDuration(kBulbsMs);
    // Loops until the widget goes. The jump from 1 back to 0 does not show, because bulbOpacity()
    // has a period of 1.
    m_bulbAnimation.setLoopCount(-1);
    connect(&m_bulbAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_bulbs = v.toDouble();
        update();
    });
    m_stageAnimation.setStartValue(0.0);
    m_stageAnimation.setEndValue(1.0);
    m_stageAnimation.setDuration(kStageFadeMs);
    connect(&m_stageAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_stageFade = v.toDouble();
        update();
    });
    raise();
}

ServerPremiere::~ServerPremiere() = default;

QString ServerPremiere::stageKey(int stage)
{
    switch (stage) {
    case 0:
        return QStringLiteral("premiere_stage_reserving");
    case 1:
        return QStringLiteral("premiere_stage_seating");
    default:
        return QStringLiteral("premiere_stage_doors");
    }
}

double ServerPremiere::bulbOpacity(int i, double t)
{
    const double s = std::sin(2 * std::numbers::pi * std::fmod(t + double(i) / kBulbs, 1.0));
    return (0.5 * s + 0.5) * 0.65 + 0.35;
}

void ServerPremiere::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

// Serves the curtain and marquee animations only: anything that is not the curtain is read and
// written as the marquee. It starts from the value now on screen, so leaving halfway through the
// entrance turns back without a jump.
void ServerPremiere::run(QVariantAnimation &animation, double to, int ms, QEasingCurve curve, std::function<void()> then)
{
    animation.stop();
    // Drops the follow-up of the run this one replaces. Otherwise an interrupted entrance step
    // would still carry on, for example by setting the showing phase while the page is leaving.
    disconnect(&animation, &QAbstractAnimation::finished, this, nullptr);
    const double from = &animation == &m_curtainAnimation ? m_curtain : m_marquee;
    if (ms <= 0 || from == to) {
        (&animation == &m_curtainAnimation ? m_curtain : m_marquee) = to;
        update();
        // With nothing to animate, the follow-up still runs from the event loop and not inside
        // this call, just as after a real animation. play() relies on this: it sets up its wait
        // only after leave() has returned.
        if (then)
            QTimer::singleShot(0, this, std::move(then));
        return;
    }
    animation.setStartValue(from);
    animation.setEndValue(to);
    animation.setDuration(ms);
    animation.setEasingCurve(curve);
    connect(&animation, &QAbstractAnimation::finished, this, [then = std::move(then)] {
        if (then)
            then();
    });
    animation.start();
}

void ServerPremiere::enter()
{
    m_reduced = desktop::reducedMotion();
    setPhase(Phase::entering);
    if (!m_reduced)
        m_bulbAnimation.start();
    // The second step of the entrance; the showing phase is reached only once the marquee is fully
    // in.
    const auto marqueeIn = [this] {
        run(m_marqueeAnimation, 1.0, m_reduced ? kReducedStepMs : kMarqueeMs, QEasingCurve::OutCubic,
            [this] { setPhase(Phase::showing); });
    };
    if (m_reduced) {
        m_curtain = 1;
        update();
        marqueeIn();
    } else {
        run(m_curtainAnimation, 1.0, kCurtainInMs, QEasingCurve::OutCubic, marqueeIn);
    }
}

// Undoes enter() in reverse order. The phase becomes left before `done` runs, so `done` already
// sees the final state.
void ServerPremiere::leave(std::function<void()> done)
{
    setPhase(Phase::leaving);
    QPointer<ServerPremiere> self(this);
    auto finish = [self, done] {
        if (self)
            self->setPhase(Phase::left);
        if (done)
            done();
    };
    run(m_marqueeAnimation, 0.0, m_reduced ? kReducedStepMs : kMarqueeMs, QEasingCurve::InCubic, [self, finish] {
        if (!self)
            return finish();
        self->run(self->m_curtainAnimation, 0.0, self->m_reduced ? kReducedStepMs : kCurtainOutMs,
                  QEasingCurve::InOutCubic, finish);
    });
}

void ServerPremiere::setStage(int stage)
{
    if (stage == m_stage)
        return;
    // The old stage is kept because paintMarquee() draws both texts while the fade runs. With
    // reduced motion the fade is set straight to 1, so the text changes at once.
    m_previousStage = m_stage;
    m_stage = stage;
    m_stageFade = 0;
    if (m_reduced)
        m_stageFade = 1;
    else
        m_stageAnimation.start();
    Q_EMIT stageChanged(stage);
    update();
}

bool ServerPremiere::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ServerPremiere::resizeEvent(QResizeEvent *event)
{
    // An invalid size never equals a computed one, so the next paint draws the cloth again.
    m_fabricSize = QSize();
    QWidget::resizeEvent(event);
}

// A curtain's cloth with its shadow towards the middle, kept per size and colour.
const QImage &ServerPremiere::fabric(bool left)
{
    // Half the width plus half a pixel, rounded up, so the closed panels overlap and leave no
    // seam. At a width of 1000 each panel is 501 px and each picture 539 px; the left panel covers
    // 0 to 501 and the right one starts at 499.5.
    const int panelWidth = int(std::ceil(width() / 2.0 + 0.5));
    const QSize size(panelWidth + kShadowBlur + kShadowOffset, height());
    const QRgb tone = AppColors::primary().rgba();
    const qreal dpr = devicePixelRatioF();
    // Both sides are redrawn together when size, theme colour or screen scale changes. In between,
    // each animation frame only moves finished pictures. The returned reference is good until the
    // next redraw.
    if (size != m_fabricSize || tone != m_fabricTone || m_fabric[0].devicePixelRatio() != dpr) {
        m_fabricSize = size;
        m_fabricTone = tone;
        const QColor dark = colors::mix(AppColors::primary(), Qt::black, 0.78);
        const QColor light = colors::mix(AppColors::primary(), Qt::black, 0.58);
        for (int side = 0; side < 2; ++side) {
            QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            QPainter p(&image);
            // The panel sits at the outer edge of the picture; the shadow falls inwards.
            const bool isLeft = side == 0;
            const qreal x = isLeft ? 0 : size.width() - panelWidth;
            const qreal inner = isLeft ? x + panelWidth : x;
            // Runs from the panel's inner edge, at 55 % black, to nothing 38 px further in; the
            // sign turns it round for the right panel.
            QLinearGradient shadow(QPointF(inner, 0), QPointF(inner + (isLeft ? 1 : -1) * (kShadowBlur + kShadowOffset), 0));
            shadow.setColorAt(0, QColor(0, 0, 0, int(0.55 * 255)));
            shadow.setColorAt(1, QColor(0, 0, 0, 0));
            p.fillRect(QRectF(isLeft ? inner : inner - kShadowBlur - kShadowOffset, 0, kShadowBlur + kShadowOffset,
                              size.height()),
                       shadow);
            QLinearGradient cloth(QPointF(x, 0), QPointF(x + panelWidth, 0));
            // Eight stops alternate dark and light across the panel, which reads as folds in the
            // cloth.
            for (int i = 0; i <= 7; ++i)
                cloth.setColorAt(i / 7.0, i % 2 == 0 ? dark : light);
            p.fillRect(QRectF(x, 0, panelWidth, size.height()), cloth);
            m_fabric[side] = image;
        }
    }
    return m_fabric[left ? 0 : 1];
}

void ServerPremiere::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal w = width();
    const qreal panel = w / 2 + 0.5;
    p.fillRect(rect(), colors::withAlpha(AppColors::background(), 0.92 * m_curtain));
    const int extra = kShadowBlur + kShadowOffset;
    // With reduced motion the panels stay in their closed position and only their opacity follows
    // m_curtain.
    if (m_reduced) {
        p.setOpacity(m_curtain);
        p.drawImage(QPointF(0, 0), fabric(true));
        p.drawImage(QPointF(w - panel - extra, 0), fabric(false));
        p.setOpacity(1);
    } else if (m_curtain > 0) {
        // The panels slide out by the open share of their width: at a width of 1000 and m_curtain
        // 0.5 each is moved 250.25 px. At 0 nothing is drawn at all, because the shadow strips
        // would still lie just inside the window's edges.
        const qreal shift = panel * (1 - m_curtain);
        p.drawImage(QPointF(-shift, 0), fabric(true));
        p.drawImage(QPointF(w - panel - extra + shift, 0), fabric(false));
    }
    if (m_marquee > 0)
        paintMarquee(p);
}

void ServerPremiere::paintMarquee(QPainter &p)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QEasingCurve out(QEasingCurve::OutCubic);
    // The curve is applied on top of the animation's own easing. A marquee value of 0.5 gives
    // 0.875, so the card is drawn at 87.5 % opacity and a scale of 0.995.
    const double shown = out.valueForProgress(m_marquee);
    const qreal cardWidth = std::min<qreal>(kMarqueeMaxWidth, width() - 48);
    const QFont nameFont = premiereFont(28, 800);
    const QFontMetricsF nameMetrics(nameFont);
    // The name on at most two lines.
    QTextLayout layout(m_name, nameFont);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(cardWidth - 48);
        lines << m_name.mid(line.textStart(), line.textLength());
        // When text is left over after the second line, that line is made again from all the
        // remaining text and cut with an ellipsis.
        if (lines.size() == 2 && line.textStart() + line.textLength() < m_name.size())
            lines.last() = nameMetrics.elidedText(m_name.mid(line.textStart()), Qt::ElideRight, cardWidth - 48);
    }
    layout.endLayout();
    const qreal nameHeight = std::max<qsizetype>(1, lines.size()) * nameMetrics.lineSpacing();
    // The same steps as the y moves below: padding, bulbs, gap, caption, gap, name, gap, stage
    // line, padding. They add up to 138 plus the name; a change to one must be made in both
    // places.
    const qreal cardHeight = 24 + 14 + 16 + 20 + 8 + nameHeight + 10 + 22 + 24;
    const QPointF centre = QRectF(rect()).center();
    // With the origin in the middle of the window, the scale grows the card from its centre.
    p.translate(centre);
    p.scale(0.96 + 0.04 * shown, 0.96 + 0.04 * shown);
    p.setOpacity(shown);
    const QRectF card(-cardWidth / 2, -cardHeight / 2, cardWidth, cardHeight);
    const QColor primary = AppColors::primary();
    // Lit from within: a glow around the outline.
    for (int i = 4; i >= 1; --i) {
        // Four outlines, 12 down to 3 px outside the card, each filled at 5 %. They overlap, so
        // the glow is strongest next to the card. The corner radius grows by the same amount,
        // which keeps the outlines parallel.
        QPainterPath halo;
        halo.addRoundedRect(card.adjusted(-i * 3, -i * 3, i * 3, i * 3), 18 + i * 3, 18 + i * 3);
        p.fillPath(halo, colors::withAlpha(primary, 0.05));
    }
    QPainterPath frame;
    frame.addRoundedRect(card, 18, 18);
    p.fillPath(frame, colors::mix(primary, Qt::black, 0.85));
    p.setPen(QPen(primary, 2));
    p.drawPath(frame);

    // The bulbs
    qreal y = card.top() + 24;
    const qreal bulb = 10;
    // Spreads the seven bulbs between the 24 px paddings: on a 340 px card, (340 - 48 - 70) / 6 =
    // 37 px.
    const qreal gap = (cardWidth - 48 - kBulbs * bulb) / (kBulbs - 1);
    for (int i = 0; i < kBulbs; ++i) {
        const double o = bulbOpacity(i, m_bulbs);
        const QPointF at(card.left() + 24 + bulb / 2 + i * (bulb + gap), y + bulb / 2);
        p.setPen(Qt::NoPen);
        // A faint disc of twice the bulb's size, at a quarter of its opacity, makes the halo
        // beneath it.
        p.setBrush(colors::withAlpha(primary, o / 2 * 0.5));
        p.drawEllipse(at, bulb, bulb);
        p.setBrush(colors::withAlpha(primary, o));
        p.drawEllipse(at, bulb / 2, bulb / 2);
    }
    y += 14 + 16;
    QFont small = premiereFont(12, 700);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
    p.setFont(small);
    p.setPen(primary);
    p.drawText(QRectF(card.left(), y, cardWidth, 20), Qt::AlignCenter,
               i18n::tr(QStringLiteral("premiere_now_showing")).toUpper());
    y += 20 + 8;
    p.setFont(nameFont);
    p.setPen(Qt::white);
    for (const QString &line : std::as_const(lines)) {
        p.drawText(QRectF(card.left() + 24, y, cardWidth - 48, nameMetrics.lineSpacing()), Qt::AlignCenter, line.trimmed());
        y += nameMetrics.lineSpacing();
    }
    // Keeps the one line of height that nameHeight reserves even without a line.
    if (lines.isEmpty())
        y += nameMetrics.lineSpacing();
    y += 10;
    p.setFont(premiereFont(14, 500));
    const QRectF stageBox(card.left(), y, cardWidth, 22);
    const QColor stageInk = colors::withAlpha(Qt::white, 0.78);
    // Cross-fade of the two stage texts. setOpacity() replaces the earlier value, so `shown` has
    // to be multiplied in again or the text would ignore the card's own fade.
    if (m_stageFade < 1) {
        p.setOpacity(shown * (1 - m_stageFade));
        p.setPen(stageInk);
        p.drawText(stageBox, Qt::AlignCenter, i18n::tr(stageKey(m_previousStage)));
    }
    p.setOpacity(shown * m_stageFade);
    p.setPen(stageInk);
    p.drawText(stageBox, Qt::AlignCenter, i18n::tr(stageKey(m_stage)));
    p.restore();
}

QCoro::Task<std::optional<QString>> ServerPremiere::play(QWidget *host, QString name, TimerSource &timers,
                                                         Provision provision,
                                                         std::function<void(const QString &)> onCreated,
                                                         WhenReady whenReady)
{
    // A QPointer, because the host can delete the page during any of the waits below. The work
    // itself goes on without it.
    QPointer<ServerPremiere> page = new ServerPremiere(name, overlay::hostFor(host));
    page->show();
    page->enter();
    // The waits end through EndOnce objects of this frame; the page's end ends them too.
    auto least = std::make_unique<dialogs::EndOnce>();
    auto ready = std::make_unique<dialogs::EndOnce>();
    auto left = std::make_unique<dialogs::EndOnce>();
    const QPointer<dialogs::EndOnce> leastEnd(least.get());
    const QPointer<dialogs::EndOnce> readyEnd(ready.get());
    const QPointer<dialogs::EndOnce> leftEnd(left.get());
    // When the page dies, every wait is ended, so the coroutine cannot hang on an animation that
    // will never finish. The numbers passed to end() are not read here.
    QObject::connect(page, &QObject::destroyed, least.get(), [leastEnd, readyEnd, leftEnd] {
        for (const QPointer<dialogs::EndOnce> &end : {leastEnd, readyEnd, leftEnd})
            if (end)
                end->end(-1);
    });
    // Counts from the start of the show, alongside the provisioning. Work that takes 2 s adds no
    // extra wait; work done after 0.3 s leaves about 0.9 s to fill.
    const std::shared_ptr<TimerHandle> leastTimer = timers.start(least.get(), kLeastShown, [leastEnd] {
        if (leastEnd)
            leastEnd->end(0);
    });
    // A coroutine that uses its captures after it has been suspended, so the lambda stays in a
    // named variable of this frame. It returns at once when the page has gone.
    const auto leaveAndWait = [&page, &left, leftEnd]() -> QCoro::Task<> {
        if (!page)
            co_return;
        page->leave([leftEnd] {
            if (leftEnd)
                leftEnd->end(0);
        });
        auto waiting = qCoro(left.get(), &dialogs::EndOnce::ended);
        co_await std::move(waiting);
    };

    // The failure is held as a value, so that the curtains can open before it is thrown on.
    auto provisioning = caught([&provision] { return provision(); });
    const Caught<std::optional<QString>> provisioned = co_await std::move(provisioning);
    const std::exception_ptr failure = provisioned.error;
    const std::optional<QString> id = provisioned.value.value_or(std::nullopt);
    if (failure) {
        // A failed start is not held for the minimum time.
        leastTimer->cancel();
        auto leaving = leaveAndWait();
        co_await std::move(leaving);
        if (page)
            page->deleteLater();
        std::rethrow_exception(failure);
    }
    // Without an id, or with an empty one, the stage stays at 0 and onCreated is not called; the
    // show just runs out and the id is returned as it came.
    if (id && !id->isEmpty()) {
        if (page)
            page->setStage(1);
        // Runs even when the page has been closed, since the server exists either way.
        if (onCreated)
            onCreated(*id);
        // Without anyone to say the view is ready there is nothing to wait for.
        if (page && whenReady) {
            page->setStage(2);
            // Started before whenReady is called, so a view that never reports ready holds the
            // curtains for 8 s at most.
            const std::shared_ptr<TimerHandle> limit = timers.start(ready.get(), kReadyLimit, [readyEnd] {
                if (readyEnd)
                    readyEnd->end(0);
            });
            // `ready` may be called inside whenReady, before there is a wait to end; the flag then
            // skips the wait. It is shared because the callback may be kept and called after this
            // coroutine has ended.
            auto readyAlready = std::make_shared<bool>(false);
            whenReady(*id, [readyEnd, readyAlready] {
                *readyAlready = true;
                if (readyEnd)
                    readyEnd->end(1);
            });
            if (!*readyAlready && page) {
                auto waiting = qCoro(ready.get(), &dialogs::EndOnce::ended);
                co_await std::move(waiting);
            }
            limit->cancel();
        }
    }
    // Waits only while the timer is still running; once it has fired, its signal has passed and
    // would not come again.
    if (page && leastTimer->isActive()) {
        auto waiting = qCoro(least.get(), &dialogs::EndOnce::ended);
        co_await std::move(waiting);
    }
    leastTimer->cancel();
    auto leaving = leaveAndWait();
    co_await std::move(leaving);
    if (page)
        page->deleteLater();
    co_return id;
}
