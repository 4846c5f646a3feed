/*
 * Keeps a pet standing at the end of the composer's top edge and turns input and pet state into
 * poses. State comes in through follow(), taps and keys through PerchHit, pointer movement through
 * a filter on the window; all three feed m_rules, whose changed signal restarts the frame clocks
 * and repaints. The perch itself lets the mouse through, so the hit area and the visitor are
 * siblings of it in the host, and place() must move them along. Painting and placing share
 * kittenBox() and guestBox(), which keeps picture and hit area together. m_view has to be current
 * before the rest is derived.
 */
#include "features/pets/pet_perch.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/focus/app_focus.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_card_text.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_name.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_states.h"
#include "core/theme/app_colors.h"
#include "features/pets/pet_guest.h"
#include "features/pets/pet_guest_tricks.h"
#include "kit/pets/pet_glyphs.h"
#include "kit/pets/pet_sprite.h"

namespace pets_ui {

namespace {

constexpr int kPerchHeartsFps = 30;
// 43 frames are 42 steps of 1/30 s, which makes the 1400 ms. The painting divides by 42
// accordingly, so frame 42 is the end of the movement.
constexpr int kPerchHeartsFrames = 43; // 1400 ms
constexpr int kPoseFps = 50;
constexpr int kSpotFrames = 8; // 160 ms
constexpr int kSwatFrames = 6; // 120 ms

// Eased out: fast first, settling at the end.
qreal easeOut(qreal t)
{
    // The clamp keeps a t outside 0 to 1 from overshooting. Halfway, t = 0.5 leaves 0.5, and 1 -
    // 0.125 gives 0.875 of the way.
    const qreal left = 1 - std::clamp(t, qreal(0), qreal(1));
    return 1 - left * left * left;
}

qreal towards(qreal from, qreal to, qreal t)
{
    return from + (to - from) * t;
}

QColor heartColor()
{
    return AppColors::pick(QColor(0xFF, 0x6F, 0x91), QColor(0xC2, 0x25, 0x5C));
}

QColor inkOnCard()
{
    return AppColors::pick(Qt::white, QColor(0x1E, 0x1F, 0x22));
}

QFont fontOf(qreal px, int weight, qreal spacing = 0)
{
    QFont font;
    // The size is cut to whole pixels, so 13.6 becomes 13. Measuring and drawing a text must ask
    // for the same size, weight and spacing, or the boxes computed from the metrics no longer fit.
    font.setPixelSize(int(px));
    font.setWeight(QFont::Weight(weight));
    if (spacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// The hit area over the kitten: it takes focus, taps, the right button, a long press and keys.
class PerchHit : public QWidget
{
public:
    PerchHit(PetPerch *perch, TimerSource &timers, QWidget *parent) : QWidget(parent), m_perch(perch), m_timers(timers)
    {
        setObjectName(QStringLiteral("pet-perch-kitten"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::RightButton) {
            m_perch->openCard();
            return;
        }
        if (event->button() != Qt::LeftButton)
            return;
        m_held = false;
        cancel();
        // A press ends either as a tap or as the card. While m_press is set the outcome is open;
        // the callback clears it and sets m_held, so the release that follows a long press pets
        // nothing.
        m_press = m_timers.start(this, PetPerch::kLongPress, [this] {
            m_press.reset();
            m_held = true;
            m_perch->openCard();
        });
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // A release without a pending press is ignored. A quick second tap does count, because
        // QWidget's default double-click handler calls mousePressEvent() again.
        if (event->button() != Qt::LeftButton || m_held || !m_press)
            return;
        cancel();
        // Sliding off the kitten before letting go takes the tap back.
        if (rect().contains(event->position().toPoint()))
            m_perch->pet();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Auto-repeat is left out, so holding Space pets once and not in a stream.
        if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
            m_perch->pet();
            return;
        }
        if (event->key() == Qt::Key_Menu) {
            m_perch->openCard();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // The press or the Menu key has opened the card already; accepting the event keeps it from
    // travelling on to the parent's own context menu.
    void contextMenuEvent(QContextMenuEvent *event) override { event->accept(); }
    void enterEvent(QEnterEvent *) override { m_perch->setHovered(true); }
    void leaveEvent(QEvent *) override { m_perch->setHovered(false); }
    // The focus ring is drawn by the perch, not by this widget, so a focus change has to repaint
    // the perch.
    void focusInEvent(QFocusEvent *) override { m_perch->update(); }
    void focusOutEvent(QFocusEvent *) override { m_perch->update(); }
    // The timer's callback holds a bare `this`, so a pending long press must not outlive the
    // widget.
    ~PerchHit() override { cancel(); }

private:
    void cancel()
    {
        if (m_press)
            m_press->cancel();
        m_press.reset();
    }
    PetPerch *m_perch;
    TimerSource &m_timers;
    std::shared_ptr<TimerHandle> m_press;
    bool m_held = false;
};

// The dashed pill of the away chip: its box for `text` at `bottomEnd` (RTL: bottom start).
QRectF awayChipBox(const QString &text, const QPointF &corner, bool rtl)
{
    const QFontMetricsF metrics(fontOf(13, 600));
    // Padding 14, paw 14, gap 6, the text, padding 14: a text 60 wide gives 108. With the corner
    // at (200, 100) the box runs from x 92 to 200 and y 64 to 100; in RTL the corner is its left
    // edge and it grows rightwards.
    const qreal width = 14 + 14 + 6 + metrics.horizontalAdvance(text) + 14;
    return rtl ? QRectF(corner.x(), corner.y() - 36, width, 36)
               : QRectF(corner.x() - width, corner.y() - 36, width, 36);
}

void paintAwayChip(QPainter &p, const QRectF &box, const QString &text, bool rtl)
{
    QPainterPath pill;
    const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
    pill.addRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    p.fillPath(pill, AppColors::cardBackground());
    paintPetDashedRect(&p, box, box.height() / 2, AppColors::divider());
    const QColor ink = AppColors::textSecondaryHigh();
    const qreal glyphX = rtl ? box.right() - 14 - 14 : box.left() + 14;
    paintPetGlyph(&p, QRectF(glyphX, box.center().y() - 7, 14, 14), PetGlyphKind::paw, ink);
    p.setPen(ink);
    p.setFont(fontOf(13, 600));
    // The 48 taken off are the paddings, paw and gap of awayChipBox(), which leaves exactly the
    // measured text width. The text begins 34 from the paw's side, that is 14 + 14 + 6.
    const QRectF textBox = rtl ? QRectF(box.left() + 14, box.top(), box.width() - 48, box.height())
                               : QRectF(box.left() + 34, box.top(), box.width() - 48, box.height());
    p.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text);
}

} // namespace

PetPerch::PetPerch(SessionContext &session, QWidget *host, QWidget *composer, QWidget *list, QString serverId,
                   QString channelId)
    : QWidget(host), m_session(&session), m_host(host), m_composer(composer), m_list(list),
      m_serverId(std::move(serverId)), m_channelId(std::move(channelId))
{
    setObjectName(QStringLiteral("pet-perch"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(kBoxWidth, kBoxHeight);
    AppContext &app = session.app();
    // The lambda shares ownership of the timer, so the elapsed time lives as long as the clock
    // function does and needs no member of its own.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_clock = [started] { return std::chrono::microseconds(started->nsecsElapsed() / 1000); };
    // The rules call through to m_clock each time instead of holding a copy, so a clock given to
    // setClock() later takes effect for them too.
    m_rules = std::make_unique<PetPerchRules>(
        app.timers(), [this] { return m_clock(); }, [this] { return head(); }, this);
    connect(m_rules.get(), &PetPerchRules::changed, this, [this] {
        syncTrick();
        syncPose(); // a new spot moves the box (and a tucked visitor) frame by frame
        update();
    });
    // m_heartsClock is read when the signal comes, not here. It is created further down, before
    // the pet state and the window's input are hooked up to the rules.
    connect(m_rules.get(), &PetPerchRules::heartsStarted, this, [this] { m_heartsClock->start(); });
    m_trickClock = new PetFrameClock(app, this, kPetFps, PetAnimation::kFrames, false);
    connect(m_trickClock, &PetFrameClock::frameChanged, this, qOverload<>(&QWidget::update));
    // The trick lasts as long as its animation: the end of the frames is what reports it to the
    // rules as done.
    connect(m_trickClock, &PetFrameClock::finished, this, [this] { m_rules->trickDone(); });
    m_spotClock = new PetFrameClock(app, this, kPoseFps, kSpotFrames, false);
    const auto moved = [this] {
        place(); // the hit area and a tucked visitor follow the box
        update();
    };
    // Both signals are needed. While the clock runs shownSpot() stops just short of the target,
    // and it gives the exact target only once the clock has stopped; without the second connection
    // the hit area would keep the last frame's place.
    connect(m_spotClock, &PetFrameClock::frameChanged, this, moved);
    connect(m_spotClock, &PetFrameClock::finished, this, moved);
    m_swatClock = new PetFrameClock(app, this, kPoseFps, kSwatFrames, false);
    connect(m_swatClock, &PetFrameClock::frameChanged, this, qOverload<>(&QWidget::update));
    connect(m_swatClock, &PetFrameClock::finished, this, qOverload<>(&QWidget::update));
    m_heartsClock = new PetFrameClock(app, this, kPerchHeartsFps, kPerchHeartsFrames, false);
    connect(m_heartsClock, &PetFrameClock::frameChanged, this, qOverload<>(&QWidget::update));
    connect(m_heartsClock, &PetFrameClock::finished, this, qOverload<>(&QWidget::update));
    // The parent is the host, since WA_TransparentForMouseEvents on the perch would shut its
    // children off from the mouse as well.
    m_hit = new PerchHit(this, app.timers(), host);
    m_hit->hide();
    app.focus().paused().listen(this, [this](const bool &paused) {
        if (paused)
            m_rules->rest();
    });
    for (QWidget *watched : {host, composer, list})
        if (watched)
            watched->installEventFilter(this);
    m_watch = session.pets().watch(m_serverId);
    m_watch->tricks().listen(this, [this](const PetTrickEvent &event) {
        m_rules->trickEvent(event);
        if (m_guest)
            m_guest->trick(event);
    });
    // Watched last: follow() uses the rules, the clocks and the hit area, and a pet that is known
    // already may be reported while the constructor still runs.
    m_watch->state().watch(this, [this](const PetLoad &load) { follow(load); });
}

PetPerch::~PetPerch()
{
    if (m_window)
        m_window->removeEventFilter(this);
    // Both are children of the host, so Qt does not delete them with the perch. A hit area left
    // behind would call a perch that is gone.
    delete m_hit;
    delete m_guest;
}

const PetPerchLayout &PetPerch::layout() const
{
    return petPerchLayout(m_host ? qreal(m_host->width()) : qQNaN());
}

void PetPerch::setClock(PetPerchRules::MicroClock clock)
{
    m_clock = std::move(clock);
}

bool PetPerch::homeHere() const
{
    // This is the guard for the unchecked uses of m_view->pet: targetSpot(), the rest of
    // syncPose() and the kitten's part of paintEvent() may run only after it has said yes.
    return petHomeHere(m_view, m_channelId);
}

void PetPerch::follow(const PetLoad &load)
{
    // The view is replaced before the rules are told anything, because their changed signal leads
    // straight into syncPose(), which reads it. m_show comes next, as the visitor, the reserve and
    // the placing depend on it.
    m_view = load.view;
    const std::optional<QString> visitorChannel = m_view ? m_view->visitorChannelId : std::nullopt;
    m_show = petPerchShow(m_view, m_channelId, visitorChannel);
    m_rules->setAsleep(m_view && m_view->asleep);
    if (m_view && m_view->pet) {
        const QString name = petName(m_view->pet);
        m_hit->setAccessibleName(
            i18n::trArgs(m_view->asleep ? QStringLiteral("pet_perch_asleep_label") : QStringLiteral("pet_perch_label"),
                         {{QStringLiteral("name"), name}}));
        m_hit->setAccessibleDescription(i18n::tr(QStringLiteral("pet_perch_tap_hint")) + QStringLiteral(". ") +
                                        i18n::tr(QStringLiteral("pet_perch_card_hint")));
    }
    if (!homeHere())
        m_rules->rest();
    syncPose();
    // The visitor is created or dropped before place(), which then gives a new one its position;
    // followGuest() itself does not place it.
    followGuest();
    updateReserve();
    place();
    update();
}

PetGuest *PetPerch::guest() const
{
    return m_guest;
}

std::optional<PetVisit> PetPerch::visitorHere() const
{
    // A view with no visitor channel also ends here, since an empty optional is unequal to
    // m_channelId. The visitor() returned below may be empty in turn, so callers test the result.
    if (!m_view || m_show != PetPerchShow::kitten || m_view->visitorChannelId != m_channelId)
        return std::nullopt;
    return m_view->visitor();
}

void PetPerch::followGuest()
{
    const std::optional<PetVisit> visit = visitorHere();
    const bool compact = layout().narrow;
    const bool tucked = homeHere();
    // Size and tucking are given to PetGuest at construction, so a change in either means a new
    // widget. Otherwise the existing one stays and just takes the new visit.
    if (m_guest && (!visit || m_guest->compact() != compact || m_guest->tucked() != tucked)) {
        delete m_guest;
        m_guest = nullptr;
    }
    if (!visit || !m_session || !m_host)
        return;
    if (m_guest) {
        m_guest->setVisit(*visit);
        return;
    }
    m_guest = new PetGuest(m_session->app(), *visit, compact, tucked, m_host);
    m_guest->setLayoutDirection(layoutDirection());
    // The visit is read at the moment of asking, not captured, because setVisit() may have changed
    // it since the connection was made.
    connect(m_guest, &PetGuest::tricksAsked, this, [this] {
        if (m_session && m_guest)
            openPetGuestTricks(m_guest, *m_session, m_serverId, m_guest->visit());
    });
}

QRectF PetPerch::guestBox() const
{
    if (!visitorHere())
        return {};
    const PetPerchLayout &l = layout();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal side = PetGuest::spriteSizeOf(l.narrow);
    if (homeHere()) {
        // Tucked against the kitten's start side, bottoms aligned: it takes less room than its
        // sprite, which reaches over the kitten's box.
        const QRectF box = kittenBox();
        // Say the sprite is 100 wide, takes 60, and the kitten's box starts at x 200: the sprite
        // runs from 140 to 240, its last 40 over the kitten. In RTL the same overlap lies at the
        // kitten's right edge.
        const qreal taken = PetGuest::takenWidthOf(l.narrow, true);
        return rtl ? QRectF(box.right() + taken - side, box.bottom() - side, side, side)
                   : QRectF(box.left() - taken, box.bottom() - side, side, side);
    }
    // Alone, at the end of its row (an away chip before it), shifted as the awake kitten.
    const QPointF a = anchor();
    // Only an inward shift is taken over. A dx of -12 puts the visitor's end edge 12 before the
    // anchor, while a dx of 5 leaves it on the anchor.
    const qreal shift = std::min(l.awake.dx, qreal(0));
    const qreal bottom = a.y() + l.awake.dy;
    return rtl ? QRectF(a.x() - shift, bottom - side, side, side)
               : QRectF(a.x() + shift - side, bottom - side, side, side);
}

void PetPerch::placeGuest()
{
    if (!m_guest)
        return;
    const QRectF box = guestBox();
    if (box.isEmpty() || !isVisible()) {
        m_guest->hide();
        return;
    }
    // The box is in the perch's coordinates and the visitor lives in the host's, hence pos(). The
    // perch must therefore have been moved before this runs.
    const QRect at = box.translated(pos()).toRect();
    if (m_guest->geometry() != at)
        m_guest->move(at.topLeft());
    m_guest->show();
    m_guest->raise();
}

void PetPerch::updateReserve()
{
    const int px = int(petPerchReserve(m_show, m_list ? qreal(m_list->width()) : qQNaN()));
    // Besides sparing listeners, this ends the round trip in which a changed reserve resizes the
    // list and the event filter comes back here.
    if (px == m_reserve)
        return;
    m_reserve = px;
    Q_EMIT reserveChanged(px);
}

QPointF PetPerch::anchor() const
{
    // The point, in perch coordinates, that place() lays on the composer's top end corner. Boxes
    // are measured from it; kEndRoom and kBelowRoom leave space to paint beyond it.
    return layoutDirection() == Qt::RightToLeft ? QPointF(kEndRoom, kBoxHeight - kBelowRoom)
                                                : QPointF(kBoxWidth - kEndRoom, kBoxHeight - kBelowRoom);
}

PetPerchSpot PetPerch::targetSpot() const
{
    // Batting is passed as false: a swat has its own clock and lift and must not start a slide of
    // the box.
    return petKittenPose(layout(), m_rules->petted(), m_rules->asleep(), m_view->pet->food, m_rules->laser().cell,
                         m_rules->tricks().current().has_value(), false)
        .spot;
}

PetPerchSpot PetPerch::shownSpot() const
{
    if (!m_spotKnown)
        return targetSpot();
    if (!m_spotClock->running())
        return m_spotTo; // kept current by syncPose, which every change and placing runs
    // Frame 4 of 8 is t = 0.5, eased to 0.875, so a box growing from 100 to 140 is 135 wide then.
    // Frame 7 reaches about 0.998; the stopped clock gives the rest.
    const qreal t = easeOut(qreal(m_spotClock->frame()) / kSpotFrames);
    return {towards(m_spotFrom.size, m_spotTo.size, t), towards(m_spotFrom.dx, m_spotTo.dx, t),
            towards(m_spotFrom.dy, m_spotTo.dy, t)};
}

qreal PetPerch::swatLift() const
{
    if (!m_swatClock->running())
        return m_swatTo;
    return towards(m_swatFrom, m_swatTo, easeOut(qreal(m_swatClock->frame()) / kSwatFrames));
}

void PetPerch::syncPose()
{
    if (!homeHere()) {
        // Nothing to move from: the kitten comes back straight at its spot.
        m_spotKnown = false;
        m_spotClock->stop();
        m_swatClock->stop();
        m_swatFrom = m_swatTo = 0;
        return;
    }
    // The box slides and grows to the pose's spot; a swat lifts and lets go.
    const PetPerchSpot to = targetSpot();
    // The first pose after an absence is taken over without a slide. After that a new target is
    // compared with the last target, not with what is shown: place() calls this on each frame of a
    // slide, and would otherwise restart it each time.
    if (!m_spotKnown) {
        m_spotFrom = m_spotTo = to;
        m_spotKnown = true;
    } else if (to.size != m_spotTo.size || to.dx != m_spotTo.dx || to.dy != m_spotTo.dy) {
        // Read before m_spotTo changes and the clock restarts. If the target turns to 120 while
        // the box is at 135 on its way to 140, the new slide starts from 135 and nothing jumps.
        m_spotFrom = shownSpot();
        m_spotTo = to;
        m_spotClock->start();
    }
    const PetKittenPose pose =
        petKittenPose(layout(), m_rules->petted(), m_rules->asleep(), m_view->pet->food, m_rules->laser().cell,
                      m_rules->tricks().current().has_value(), m_rules->laser().batting);
    const qreal swat = pose.batting ? 1 : 0;
    if (swat != m_swatTo) {
        // As with the spot, a swat let go halfway sinks from the lift it had reached, not from the
        // full one.
        m_swatFrom = swatLift();
        m_swatTo = swat;
        m_swatClock->start();
    }
}

QRectF PetPerch::kittenBox() const
{
    if (!homeHere())
        return {};
    // dx points towards the row's end and dy downwards. With the anchor at (280, 200), size 100,
    // dx -10 and dy 4, the box covers x 170 to 270 and y 104 to 204. RTL mirrors dx about the
    // anchor.
    const PetPerchSpot spot = shownSpot();
    const QPointF a = anchor();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal size = spot.size;
    const qreal bottom = a.y() + spot.dy;
    return rtl ? QRectF(a.x() - spot.dx, bottom - size, size, size)
               : QRectF(a.x() + spot.dx - size, bottom - size, size, size);
}

std::optional<QPointF> PetPerch::head() const
{
    const QRectF box = kittenBox();
    if (box.isEmpty() || !isVisible())
        return std::nullopt;
    // The head is taken at 42 % of the height: 146 for a box from 104 to 204. The result is in
    // window coordinates, the same as the pointer positions taken from the window's events.
    const QPointF local(box.left() + box.width() / 2, box.top() + 0.42 * box.height());
    return QPointF(mapTo(window(), QPoint(0, 0))) + local;
}

void PetPerch::place()
{
    if (!m_host || !m_composer)
        return;
    const bool shown = m_show != PetPerchShow::none && m_composer->isVisible();
    setVisible(shown);
    if (!shown) {
        m_hit->hide();
        if (m_guest)
            m_guest->hide();
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The composer's top end corner in host coordinates. QWidget::mapTo() requires the host to be
    // an ancestor of the composer.
    const QPoint corner = m_composer->mapTo(m_host, rtl ? QPoint(0, 0) : QPoint(m_composer->width(), 0));
    move(corner - anchor().toPoint());
    raise();
    const PetPerchLayout &l = layout();
    m_rules->setReach(l.near(), petPerchYaw(l, m_window ? std::optional<qreal>(m_window->width()) : std::nullopt));
    syncPose(); // a window crossing the narrow width moves the kitten to the other layout's spot
    if (m_guest && m_guest->compact() != l.narrow)
        followGuest(); // the window crossed the narrow width
    // The visitor is placed before the kitten's box is tested, because it can sit here while the
    // kitten is away.
    placeGuest();
    const QRectF box = kittenBox();
    if (box.isEmpty()) {
        m_hit->hide();
        return;
    }
    const QRectF hit = petSpriteHitRect(box.size()).translated(box.topLeft());
    // pos() is the place set by move() above. toAlignedRect() rounds outwards, so fractional edges
    // stay within the hit area.
    m_hit->setGeometry(hit.translated(pos()).toAlignedRect());
    m_hit->show();
    // Raised after the perch and the visitor, so where a tucked visitor's sprite reaches over the
    // kitten's hit area, the kitten gets the tap.
    m_hit->raise();
    hookWindow();
}

void PetPerch::hookWindow()
{
    // The native window may not exist yet, and a reparented chat gets another one, so this is
    // asked again on each show and placing. The filter sits on the window because it sees pointer
    // moves over other widgets too.
    QWindow *handle = window() ? window()->windowHandle() : nullptr;
    if (handle == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = handle;
    if (m_window)
        m_window->installEventFilter(this);
}

void PetPerch::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    hookWindow();
}

void PetPerch::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_rules->rest();
}

bool PetPerch::eventFilter(QObject *watched, QEvent *event)
{
    // The events are only observed; returning false here and below lets their receivers handle
    // them as usual.
    if (watched == m_window) {
        pointer(event);
        return false;
    }
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutDirectionChange:
        if (watched == m_list)
            updateReserve();
        // After the layout settles: the composer's place is known then.
        QMetaObject::invokeMethod(this, &PetPerch::place, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return false;
}

void PetPerch::pointer(QEvent *event)
{
    if (!homeHere() || !isVisible())
        return;
    const std::optional<QSizeF> size = m_window ? std::optional<QSizeF>(m_window->size()) : std::nullopt;
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Qt may also make mouse events out of touches. Taking them would steer twice, and could
        // set a mouse position again after touchUp().
        if (mouse->pointingDevice() && mouse->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen)
            return; // the touch events themselves steer
        const QPointF at = mouse->position();
        // A pointer on the window's edge counts as gone, the same as after Leave.
        m_rules->mouseAt(petPointerOnEdge(at, size) ? std::nullopt : std::optional<QPointF>(at));
        return;
    }
    case QEvent::Leave:
        m_rules->mouseAt(std::nullopt);
        return;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate: {
        auto *touch = static_cast<QTouchEvent *>(event);
        // With several fingers down, the first point alone steers.
        if (!touch->points().isEmpty())
            m_rules->touchAt(touch->points().constFirst().position());
        return;
    }
    case QEvent::TouchEnd:
        m_rules->touchUp();
        return;
    case QEvent::TouchCancel:
    case QEvent::Hide:
    case QEvent::FocusOut:
        m_rules->rest();
        return;
    default:
        return;
    }
}

void PetPerch::syncTrick()
{
    const auto &tricks = m_rules->tricks();
    if (!tricks.current()) {
        m_trickClock->stop();
        return;
    }
    // The changed signal also comes for reasons other than tricks, so a running trick must not
    // restart on it. Comparing the count of plays rather than the trick lets the same trick play
    // twice in a row.
    if (tricks.plays() != m_trickPlays) {
        m_trickPlays = tricks.plays();
        m_trickClock->start();
    }
}

void PetPerch::setHovered(bool on)
{
    if (m_hovered == on)
        return;
    m_hovered = on;
    update();
}

void PetPerch::pet()
{
    if (!homeHere() || !m_session)
        return;
    // The rules react to each tap at once, without waiting for the service. While a request is
    // under way further taps send no second one; petTask() sets the flag before its first wait.
    m_rules->pet();
    if (!m_petting)
        async::detach(this, petTask(), "perch pet");
}

QCoro::Task<> PetPerch::petTask()
{
    async::OwnerGuard guard(this);
    m_petting = true;
    SessionContext &session = *m_session;
    const QString serverId = m_serverId;
    const Caught<PetPetResult> result = co_await caught(session.pets().service().pet(serverId));
    // The perch may have been destroyed during the wait, so no member is touched before this test.
    if (!guard)
        co_return;
    // Cleared ahead of the failure branch, so that a refused request does not block the next tap.
    m_petting = false;
    if (result.failed()) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] perch pet: ") + async::describe(result.error);
        co_return;
    }
    const PetPetResult r = *result.value;
    session.pets().apply(serverId, [r](PetView &view) {
        // Only the member's own hearts and a waking are written. A result without `woke` leaves
        // the sleep state as it is.
        view.myHearts = r.hearts;
        if (r.woke)
            view.asleep = false;
    });
}

void PetPerch::openCard()
{
    if (m_session && homeHere())
        showPetCard(petHooks(m_session->app()), m_hit, m_serverId);
}

void PetPerch::paintEvent(QPaintEvent *)
{
    ++m_paints;
    if (!m_view || !m_session)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    PetPictures &pictures = m_session->app().ui().pets();
    const PetPerchLayout &l = layout();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal sign = rtl ? -1 : 1;
    const QPointF a = anchor();
    if (!homeHere()) {
        // The away chip; a visiting pet sitting here (its own view) stands at the row's end.
        if (m_view->pet && m_view->place.kind == PetPlaceKind::away) {
            const QString text =
                i18n::trArgs(QStringLiteral("pet_away_chip"), {{QStringLiteral("name"), petName(m_view->pet)}});
            QPointF corner = a + QPointF(sign * l.awayOffset.x(), l.awayOffset.y());
            // With a visitor at the row's end the chip moves 8 before its start side: a visitor
            // from x 150 puts the chip's right end at 142 in LTR.
            if (const QRectF guest = guestBox(); !guest.isEmpty())
                corner = QPointF(rtl ? guest.right() + 8 : guest.left() - 8, guest.bottom() + l.awayOffset.y());
            paintAwayChip(p, awayChipBox(text, corner, rtl), text, rtl);
        }
        return;
    }
    const PetRemote &pet = *m_view->pet;
    const PetCoat coat = petCoatOr(pet.coat);
    const bool trick = m_rules->tricks().current().has_value();
    const PetKittenPose pose = petKittenPose(l, m_rules->petted(), m_rules->asleep(), pet.food, m_rules->laser().cell,
                                             trick, m_rules->laser().batting);
    const QRectF box = kittenBox();
    p.save();
    if (const qreal lift = swatLift(); lift > 0) {
        // A swat: up to 4 % larger about the paws' line, raised by up to a nineteenth.
        const QPointF pivot(box.center().x(), box.top() + 0.92 * box.height());
        p.translate(0, -lift * box.height() / 19);
        p.translate(pivot);
        p.scale(1 + 0.04 * lift, 1 + 0.04 * lift);
        p.translate(-pivot);
    }
    // The second branch dereferences current() without a test, so a pose may lack a cell only
    // while a trick runs. A trick with no free row paints nothing here.
    if (pose.cell)
        paintPetCell(&p, box, pictures, coat, *pose.cell);
    else if (petFreeTrickRow(*m_rules->tricks().current()) >= 0)
        paintPetCell(&p, box, pictures, coat, PetCell::trick(*m_rules->tricks().current(), m_trickClock->frame()));
    p.restore();
    // The side element stands before a visiting pet tucked against the kitten.
    qreal start = rtl ? box.right() : box.left();
    if (const QRectF guest = guestBox(); !guest.isEmpty())
        start = rtl ? guest.right() : guest.left();
    // One side element at most, in this order: the bond card, the sleeping letters, the food chip.
    // A sleeping kitten under the pointer therefore shows no food.
    if (m_rules->bondShown()) {
        const int count = petBondHearts(m_view->myHearts);
        const QString title = i18n::tr(QStringLiteral("pet_bond_yours"));
        const QFont font = fontOf(14, 600);
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(title);
        // Five hearts have four gaps of 3 between them. With pad 14, title 80, gap 10 and hearts
        // of 16 the card is 210 wide; the last heart starts at 180 and ends at 196, leaving the
        // pad.
        const qreal width = 2 * l.bondPad + textWidth + l.bondGap + 5 * l.bondHeart + 4 * 3;
        const qreal height = l.bondHeart + 20;
        const qreal bottom = box.bottom() - l.bondBottom;
        const QRectF card = rtl ? QRectF(start + l.bondEnd, bottom - height, width, height)
                                : QRectF(start - l.bondEnd - width, bottom - height, width, height);
        QPainterPath path;
        path.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.fillPath(path, AppColors::cardBackground());
        p.setPen(QPen(AppColors::divider(), 1));
        p.drawPath(path);
        p.setPen(inkOnCard());
        p.setFont(font);
        const qreal textX = rtl ? card.right() - l.bondPad - textWidth : card.left() + l.bondPad;
        p.drawText(QRectF(textX, card.top(), textWidth + 1, card.height()), Qt::AlignVCenter, title);
        for (int i = 0; i < 5; ++i) {
            const qreal offset = l.bondPad + textWidth + l.bondGap + i * (l.bondHeart + 3);
            const qreal x = rtl ? card.right() - offset - l.bondHeart : card.left() + offset;
            const QRectF heart(x, card.center().y() - l.bondHeart / 2, l.bondHeart, l.bondHeart);
            paintPetGlyph(&p, heart, i < count ? PetGlyphKind::heart : PetGlyphKind::heartOutline,
                          i < count ? heartColor() : AppColors::onSurface24());
        }
    } else if (m_rules->asleep()) {
        const QFont font = fontOf(l.zSize, 900, 0.12 * l.zSize);
        p.setFont(font);
        p.setPen(AppColors::petLilac());
        const QString z = QStringLiteral("z z z");
        const qreal width = QFontMetricsF(font).horizontalAdvance(z) + 4;
        const QRectF zone = rtl ? QRectF(start + sign * l.zShift, box.top() + l.zTop, width, box.height())
                                : QRectF(start - width + sign * l.zShift, box.top() + l.zTop, width, box.height());
        p.drawText(zone, Qt::AlignTop | Qt::AlignHCenter, z);
    } else if (m_hovered && !l.narrow) {
        const QFont font = fontOf(13, 600);
        const QString label = i18n::tr(QStringLiteral("pet_food"));
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(label);
        // Padding, bowl, gap, label, gap, bar, padding: 124 plus the label. For a label of 30 the
        // chip is 154 wide, with the text at 38 and the bar from 76 to 140. The positions below
        // repeat these numbers and must change with them.
        const qreal width = 14 + 16 + 8 + textWidth + 8 + 64 + 14;
        // Moves the chip towards the kitten, over the margin of its box: 28 for a box 190 wide,
        // and in proportion for other sizes.
        const qreal shift = sign * (box.width() * 30 / 190 - 2);
        const qreal bottom = box.bottom() - 26;
        const QRectF chip =
            rtl ? QRectF(start + shift, bottom - 34, width, 34) : QRectF(start - width + shift, bottom - 34, width, 34);
        QPainterPath path;
        path.addRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
        p.fillPath(path, AppColors::cardBackground());
        p.setPen(QPen(AppColors::divider(), 1));
        p.drawPath(path);
        const qreal first = rtl ? chip.right() - 14 - 16 : chip.left() + 14;
        paintPetGlyph(&p, QRectF(first, chip.center().y() - 8, 16, 16), PetGlyphKind::bowl, inkOnCard());
        p.setPen(inkOnCard());
        p.setFont(font);
        const qreal textX = rtl ? first - 8 - textWidth : first + 16 + 8;
        p.drawText(QRectF(textX, chip.top(), textWidth + 1, chip.height()), Qt::AlignVCenter, label);
        const qreal barX = rtl ? textX - 8 - 64 : textX + textWidth + 8;
        const QRectF track(barX, chip.center().y() - 3, 64, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::onSurface10());
        p.drawRoundedRect(track, 3, 3);
        QRectF bar = track;
        // A fraction of 0.25 fills 16 of the 64. In RTL the bar is then pushed to the track's
        // right end, so it grows from the right.
        bar.setWidth(64 * petFoodFraction(pet.food));
        if (rtl)
            bar.moveRight(track.right());
        p.setBrush(AppColors::primaryLight());
        p.drawRoundedRect(bar, 3, 3);
    }
    if (m_heartsClock->running()) {
        const qreal t = qreal(m_heartsClock->frame()) / (kPerchHeartsFrames - 1);
        // Fades in over the first 15 % and out over the last 30 %: t = 0.85 gives 0.5. The clamp
        // catches rounding at both ends.
        const qreal opacity = std::clamp(t < 0.15 ? t / 0.15 : t > 0.7 ? (1 - t) / 0.3 : 1.0, 0.0, 1.0);
        // The hearts' places are given for a box of the happy pose's size. This factor scales them
        // to the box as shown, also in the middle of a slide.
        const qreal b = box.width() / l.happy.size;
        p.setOpacity(opacity);
        for (std::size_t i = 0; i < l.hearts.size(); ++i) {
            const PetPerchHeart &h = l.hearts[i];
            const qreal size = h.size * b;
            const qreal x = rtl ? box.right() - h.x * b - size : box.left() + h.x * b;
            // Each heart climbs from 12 below its place to 12 above it, and the later ones 2 more
            // per index, so they drift apart: heart 2 ends 16 above.
            const qreal top = box.top() + (h.y + 12 - 24 * t - 2 * qreal(i) * t) * b;
            paintPetGlyph(&p, QRectF(x, top, size, size), PetGlyphKind::heart, heartColor());
        }
        p.setOpacity(1);
    }
    if (m_hit->hasFocus()) {
        p.setPen(QPen(AppColors::primary(), 2));
        p.setBrush(Qt::NoBrush);
        const QRectF ring = petSpriteHitRect(box.size()).translated(box.topLeft());
        // The pen is 2 wide and straddles its line; the inset of 1 keeps the whole ring inside the
        // hit rectangle.
        p.drawRoundedRect(ring.adjusted(1, 1, -1, -1), 12, 12);
    }
}

PetPerch *attachPetPerch(SessionContext &session, QWidget *chatView, QWidget *composer, QWidget *list,
                         const QString &serverId, const QString &channelId, std::function<void(int)> setReserve)
{
    auto *perch = new PetPerch(session, chatView, composer, list, serverId, channelId);
    if (setReserve) {
        // The pet may be known already: the list hears the room it keeps now, then each change.
        setReserve(perch->reserve());
        QObject::connect(perch, &PetPerch::reserveChanged, chatView, std::move(setReserve));
    }
    return perch;
}

} // namespace pets_ui
