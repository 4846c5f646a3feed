/*
 * Runs and paints a snow simulation, m_sim, over the parent widget. The switch, the app's state,
 * showing, hiding, exposure and waking all lead to sync(), which holds at most one timer; its
 * callback runs tick(), which measures, advances the simulation, asks for a repaint of the tiles
 * touched and calls sync() again for the next round. A filter on the whole application brings the
 * events that wake the snow, while the text box's own signal leads to knocks. Painting lays on
 * cached pictures: sprites cut from a tinted atlas, and one image of the drift.
 */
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

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/boot_support/winter_snow.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/desktop/reduced_motion.h"

namespace cosmetics {

namespace {
constexpr int kCell = 96;
// Crystals take cells 0 to 15, so the bokeh disc and the dot follow at 16 and 17. The dot's cell
// must stay the last, since atlas() takes its width from it: (17 + 1) × 96 = 1728 px.
constexpr int kCrystals = 16;
constexpr int kBokehCell = 16;
constexpr int kDotCell = 17;
// A crystal's arm reaches 40 px and its round cap at most 2.4 px more, so it stays within the 48
// px half cell and clear of its neighbours.
constexpr double kCellRadius = 40; // px of a cell's picture around its centre
constexpr int kTile = 32;          // px: a tick paints again the tiles snow was or is in
constexpr int kTurnSteps = 12;     // pictures of a crystal over its 60° of symmetry
constexpr int kMaxSprites = 4096;  // flake pictures kept (a few MB)
constexpr double kDriftRedraw = 0.25; // px a drift column moves before the drift is drawn again
constexpr double kDriftReach = 30; // px above the text box that the drift and its glints take

// The factor that brings an atlas picture to a flake's size. Size 4 gives a crystal 5 × 4 / 40 =
// 0.5, a radius of 20 px, but a round flake 0.1, a radius of 4 px. snowRegion() and paintEvent()
// must share it, or flakes would reach outside the tiles marked for repaint.
double flakeScale(const SnowSim::Flake &f)
{
    switch (f.kind) {
    case SnowSim::Kind::crystal:
        return 5 * f.size / kCellRadius;
    case SnowSim::Kind::dot:
    case SnowSim::Kind::bokeh:
        break;
    }
    return f.size / kCellRadius;
}

// A variant of 0 or more is drawn as that crystal and sized like one; a negative variant means the
// round dot.
double puffScale(const SnowSim::Puff &puff)
{
    return (puff.variant >= 0 ? 5 : 1) * puff.size / kCellRadius;
}

// A window without a native handle yet counts as exposed, so visibility alone decides then.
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
    // A seed gives the same numbers in the same order, so a crystal looks the same in every run;
    // adding or moving a draw changes them all. Branches start at most 0.65 of the way up an arm
    // and rise by at most 0.45 × 0.7 = 0.315, so they end below its tip.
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

ChatSnow::ChatSnow(WinterSnow &snow, Preferences &prefs, TimerSource &timers, QWidget *parent)
    : QWidget(parent), m_snow(snow), m_prefs(prefs), m_timers(timers)
{
    setObjectName(QStringLiteral("chat_snow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The widget lets mouse events pass through, so it learns of the pointer, the keys and its
    // parent's new size by watching the whole application.
    qApp->installEventFilter(this);
    snow.enabled().listen(this, [this](const bool &) { sync(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Set before wake(), whose sync() reads it. wake() syncs only when the snow was asleep, so
        // the sync() at the end covers the other cases.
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
    // Text already in the box is the starting point: a draft of 20 characters knocks nothing, the
    // 21st does.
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

// Can be called as often as wanted: a timer is started only when none is held, and cancelled only
// when one is.
void ChatSnow::sync(bool repaint)
{
    const bool run = showing() && m_active && !m_asleep && exposed(this);
    if (run && !m_timer)
        schedule();
    if (!run && m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    if (showing() && !m_introduced) {
        // Set before the coroutine starts, so a later sync() does not ask again while the first is
        // still waiting.
        m_introduced = true;
        async::detach(this, introduce(), "introducing the snow");
    }
    if (repaint)
        update();
}

namespace {
// A free coroutine rather than a lambda: its frame holds the two references itself, while a
// lambda's captures would go with the toast's action.
QCoro::Task<> switchSnowOff(WinterSnow &snow, Preferences &prefs)
{
    co_await snow.setEnabled(prefs, false);
}
} // namespace

QCoro::Task<> ChatSnow::introduce()
{
    // This widget may be destroyed during the await, so no member may be touched afterwards until
    // self is found to be set.
    QPointer<ChatSnow> self(this);
    const bool first = co_await m_snow.takeIntro(m_prefs);
    if (!self || !first)
        co_return;
    ToastMessenger *toasts = ToastMessenger::of(this);
    if (!toasts)
        co_return;
    Toast intro{i18n::tr(QStringLiteral("winter_snow_intro")), kIntroFor};
    intro.key = QStringLiteral("winter_snow_intro");
    intro.actionLabel = i18n::tr(QStringLiteral("winter_snow_turn_off"));
    intro.actionKey = QStringLiteral("winter_snow_intro_off");
    // The switch and the preferences are the app's; the toast may outlive this composer.
    intro.onAction = [snow = &m_snow, prefs = &m_prefs, guarded = QPointer<ToastMessenger>(toasts)] {
        if (!guarded)
            return;
        async::detach(guarded, switchSnowOff(*snow, *prefs), "turning the snow off");
        Toast done{i18n::tr(QStringLiteral("winter_snow_turned_off")), kTurnedOffFor};
        done.key = QStringLiteral("winter_snow_turned_off");
        guarded->show(std::move(done));
    };
    toasts->show(std::move(intro));
}

void ChatSnow::schedule()
{
    // The handle is dropped before tick() runs, because the sync() at the end of the tick starts
    // the next timer only when m_timer is empty.
    m_timer = m_timers.start(this, kTick, [this] {
        m_timer.reset();
        tick();
    });
}

void ChatSnow::tick()
{
    // wake() sets this back to 0. At 42 ms a tick, 1428 ticks make 59,976 ms, so the snow falls
    // asleep at tick 1429 and the sync() below starts no further timer.
    ++m_idleTicks;
    measure();
    // Only where snow was at the last tick and is now: the flakes cover a small part of a large
    // composer (a first tick paints it all).
    m_sim.advance(std::chrono::duration<double>(kTick).count());
    // Taken after the advance. The last region is painted again too, which wipes the flakes from
    // where they were.
    QRegion now = snowRegion();
    if (m_snowDrawn.isEmpty())
        update();
    else
        update(m_snowDrawn | now);
    m_snowDrawn = std::move(now);
    if (m_idleTicks * kTick >= kSleepAfter)
        m_asleep = true; // the snow freezes where it is
    // A full repaint here would undo the saving made by the tiles.
    sync(false);
}

QRegion ChatSnow::snowRegion() const
{
    // Rounded up so that a partial tile at the edge counts: a width of 100 gives (100 + 31) / 32 =
    // 4 columns.
    const int columns = (width() + kTile - 1) / kTile;
    const int rows = (height() + kTile - 1) / kTile;
    if (columns <= 0 || rows <= 0)
        return {};
    std::vector<uint8_t> covered(size_t(columns) * size_t(rows), 0);
    // A fragment of `scale` turned any way stays within this of its centre (and a pixel of
    // smoothing).
    const auto mark = [&](double x, double y, double scale) {
        // Half the diagonal of the scaled cell: a scale of 0.5 gives 48 × 0.5 × 1.414 + 2 = 35.9
        // px, so a flake at x = 100 covers 64.1 to 135.9, tiles 2 to 4.
        const double r = kCell / 2.0 * scale * std::numbers::sqrt2 + 2;
        // Must come before the casts to int, which are undefined for NaN and infinity. Without it
        // the clamps would also mark edge tiles for flakes wholly outside.
        if (!std::isfinite(x) || !std::isfinite(y) || x + r < 0 || y + r < 0 || x - r > width() || y - r > height())
            return;
        const int c0 = std::clamp(int((x - r) / kTile), 0, columns - 1);
        const int c1 = std::clamp(int((x + r) / kTile), 0, columns - 1);
        const int r0 = std::clamp(int((y - r) / kTile), 0, rows - 1);
        const int r1 = std::clamp(int((y + r) / kTile), 0, rows - 1);
        for (int row = r0; row <= r1; ++row)
            std::fill_n(covered.begin() + ptrdiff_t(row) * columns + c0, c1 - c0 + 1, uint8_t(1));
    };
    for (const SnowSim::Flake &f : m_sim.flakes())
        mark(f.x, f.y, flakeScale(f));
    for (const SnowSim::Puff &puff : m_sim.puffs())
        mark(puff.x, puff.y, puffScale(puff));
    // setRects() needs rectangles sorted by top, then left, that neither overlap nor touch side by
    // side. Going row by row and joining neighbouring tiles into one run keeps to that.
    std::vector<QRect> runs;
    for (int row = 0; row < rows; ++row) {
        for (int c = 0; c < columns;) {
            if (!covered[size_t(row) * size_t(columns) + size_t(c)]) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < columns && covered[size_t(row) * size_t(columns) + size_t(c)])
                ++c;
            runs.emplace_back(start * kTile, row * kTile, (c - start) * kTile, kTile);
        }
    }
    QRegion region;
    region.setRects(runs.data(), int(runs.size()));
    // As high as the drift image in paintEvent(), kDriftReach + 4 px; the two must change
    // together.
    if (const std::optional<QRectF> &box = m_sim.field())
        region += QRectF(box->left(), box->top() - kDriftReach, box->width(), kDriftReach + 4).toAlignedRect();
    return region;
}

// Runs on every key, click and pointer move seen by the filter, so it only resets a counter unless
// the snow is asleep.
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
    // Stays empty unless the box is visible and in this same window; without a field no drift is
    // painted.
    std::optional<QRectF> field;
    if (m_box && m_box->isVisible() && m_box->window() == window())
        field = QRectF(QRectF(mapFromGlobal(m_box->mapToGlobal(QPoint(0, 0))), QSizeF(m_box->size())));
    m_sim.resize(QSizeF(size()), field);
}

std::optional<QPointF> ChatSnow::caret() const
{
    if (!m_box || !m_box->isVisible())
        return std::nullopt;
    // cursorRect() is in the viewport's coordinates, so the point is mapped from the viewport and
    // not from the box.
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
        // The new text may have changed the box's size, so the field is brought up to date before
        // the knock.
        measure();
        m_sim.knock(length, caret());
        update();
    }
    // Kept after shrinking too: when 10 characters are cut to 4, the next one typed makes 5 > 4
    // and knocks again.
    m_lastLength = length;
}

// Returns false on every path, because a claimed event would not reach the object it was sent to.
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
        // Mouse and hover moves are both QSinglePointEvents, which the cast relies on. The global
        // position is used because the event may belong to any widget or window.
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
        // SourceIn keeps the alpha of each pixel and replaces its colour. The sprites are cut from
        // this picture, so they are dropped whenever it is made again.
        t.setCompositionMode(QPainter::CompositionMode_SourceIn);
        t.fillRect(tinted.rect(), flakeColour(light));
        t.end();
        m_tinted = QPixmap::fromImage(tinted);
        m_tintedLight = light;
        m_sprites.clear();
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // The drift along the text box's top edge, drawn again only once some column moved by a
    // visible amount (filling its long outline is the dearest part of a tick).
    const std::vector<double> &pile = m_sim.pile();
    if (m_sim.field() && pile.size() >= 2) {
        const QRectF &box = *m_sim.field();
        const QPointF origin(box.left() - 1, box.top() - kDriftReach);
        // Compared with the pile last drawn, not that of the last tick, so slow growth adds up:
        // 0.1 px a tick is redrawn at the third tick. Piles of different lengths are stale at
        // once, which keeps the loop's index within both.
        bool stale = m_drift.isNull() || m_driftBox != box || m_driftLight != light ||
                     m_driftPile.size() != pile.size() || m_drift.devicePixelRatio() != devicePixelRatioF();
        for (size_t i = 0; !stale && i < pile.size(); ++i)
            stale = std::abs(pile[i] - m_driftPile[i]) >= kDriftRedraw;
        if (stale) {
            const double dpr = devicePixelRatioF();
            // One px wider than the box on each side, in device pixels: a 400 px box at a ratio of
            // 1.5 gives 603 by 51. Anything higher than kDriftReach is cut off at the top.
            m_drift = QImage(QSize(int(std::ceil((box.width() + 2) * dpr)), int(std::ceil((kDriftReach + 4) * dpr))),
                             QImage::Format_ARGB32_Premultiplied);
            m_drift.setDevicePixelRatio(dpr);
            m_drift.fill(Qt::transparent);
            QPainter dp(&m_drift);
            dp.setRenderHint(QPainter::Antialiasing);
            dp.translate(-origin);
            QPainterPath drift(QPointF(m_sim.columnX(0), box.top()));
            for (int i = 0; i < int(pile.size()); ++i)
                drift.lineTo(m_sim.columnX(i), box.top() - pile[size_t(i)]);
            drift.lineTo(m_sim.columnX(int(pile.size()) - 1), box.top() + 1);
            drift.lineTo(m_sim.columnX(0), box.top() + 1);
            drift.closeSubpath();
            dp.setPen(Qt::NoPen);
            dp.setBrush(WinterSnow::capColor(light));
            dp.drawPath(drift);
            m_driftBox = box;
            m_driftLight = light;
            m_driftPile = pile;
        }
        p.drawImage(origin, m_drift);
    }

    // Each flake and puff as a picture of its kind, size and turn made once (a crystal looks the
    // same every 60°), laid on unscaled and unturned with its opacity: a plain blend, where
    // hundreds of turned, scaled draws a tick took most of the tick.
    p.setRenderHint(QPainter::Antialiasing, false);
    const auto lay = [&](int index, double x, double y, double scale, double angle, double opacity) {
        const QPixmap &picture = sprite(index, scale, index < kCrystals ? angle : 0);
        p.setOpacity(std::clamp(opacity, 0.0, 1.0));
        p.drawPixmap(QPointF(std::round(x - picture.width() / 2.0), std::round(y - picture.height() / 2.0)), picture);
    };
    for (const SnowSim::Flake &f : m_sim.flakes()) {
        int index = kDotCell;
        switch (f.kind) {
        case SnowSim::Kind::dot:
            break;
        case SnowSim::Kind::crystal:
            // The variant is used as the atlas cell itself, so it must lie between 0 and 15.
            index = f.variant;
            break;
        case SnowSim::Kind::bokeh:
            index = kBokehCell;
            break;
        }
        // Depth 0 gives an opacity of 0.35, depth 1 gives 0.95.
        lay(index, f.x, f.y, flakeScale(f), f.angle, 0.35 + 0.6 * f.depth);
    }
    for (const SnowSim::Puff &puff : m_sim.puffs())
        lay(puff.variant >= 0 ? puff.variant : kDotCell, puff.x, puff.y, puffScale(puff), puff.angle, puff.life);
}

// The reference lasts only until the next call, which may clear the hash or move its entries, so
// the picture must be drawn at once.
const QPixmap &ChatSnow::sprite(int cell, double scale, double angle)
{
    // Half a pixel of radius and 5° of turn apart.
    const int radiusStep = std::clamp(int(std::lround(kCell / 2.0 * scale * 2)), 1, 255);
    const double sixth = std::numbers::pi / 3;
    // The second fmod brings negative angles into range: -0.1 becomes 0.947 of the 1.047 that make
    // 60°, which is 10.9 steps, so step 11 or 55°. An angle that rounds to step 12 goes back to
    // step 0.
    const double turn = std::fmod(std::fmod(angle, sixth) + sixth, sixth);
    const int turnStep = int(std::lround(turn / sixth * kTurnSteps)) % kTurnSteps;
    // The radius has 8 bits of the key, hence its clamp to 255; a larger one would run into the
    // cell's bits.
    const quint32 key = quint32(cell) << 16 | quint32(radiusStep) << 8 | quint32(turnStep);
    auto it = m_sprites.constFind(key);
    if (it != m_sprites.cend())
        return *it;
    // Everything goes at once, before the insert, so the new picture is kept and those still in
    // view are made again as they are painted.
    if (m_sprites.size() >= kMaxSprites)
        m_sprites.clear();
    const double radius = radiusStep / 2.0;
    // Room for the square at any turn: a scale of 0.5 gives a radius of 24, a diagonal of 67.9 and
    // a side of 68 + 2 = 70 px.
    const int side = int(std::ceil(radius * 2 * std::numbers::sqrt2)) + 2;
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter sp(&picture);
        sp.setRenderHint(QPainter::SmoothPixmapTransform);
        sp.translate(side / 2.0, side / 2.0);
        sp.rotate(turnStep * 60.0 / kTurnSteps);
        sp.scale(radius / (kCell / 2.0), radius / (kCell / 2.0));
        sp.drawPixmap(QRectF(-kCell / 2.0, -kCell / 2.0, kCell, kCell), m_tinted, QRectF(cell * kCell, 0, kCell, kCell));
    }
    return *m_sprites.insert(key, QPixmap::fromImage(picture));
}

} // namespace cosmetics
