/*
 * Works out what a channel's perch draws and runs the kitten's reactions to pointer, petting and
 * trick input. The free functions keep no state: they map a view, a width or a pointer offset to a
 * show value, a layout, a cell or a pose. PetPerchRules holds the moving state on top of them:
 * pointer and touch input goes through step(), which hands the stored LaserState and the elapsed
 * time to laserStep() and keeps the result. Timers call back into the same object to end a pose or
 * a game with a still dot. Call setReach() when the layout or window changes, since distances are
 * judged by its values.
 */
#include "core/pets/pet_perch.h"

#include <algorithm>
#include <cmath>

#include <QLineF>

#include "core/base/clock.h"
#include "core/pets/pet_tricks.h"

using std::chrono::microseconds;

QString petPerchShowName(PetPerchShow show)
{
    switch (show) {
    case PetPerchShow::kitten:
        return QStringLiteral("PetPerchShow.kitten");
    case PetPerchShow::away:
        return QStringLiteral("PetPerchShow.away");
    case PetPerchShow::none:
        break;
    }
    return QStringLiteral("PetPerchShow.none");
}

bool petHomeHere(const std::optional<PetView> &view, const QString &channelId)
{
    if (!view || !view->pet)
        return false;
    const PetPlace &place = view->place;
    // A text or voice place without an id matches no channel, because an empty optional is unequal
    // to any string.
    return (place.kind == PetPlaceKind::text || place.kind == PetPlaceKind::voice) && place.channelId == channelId;
}

PetPerchShow petPerchShow(const std::optional<PetView> &view, const QString &channelId,
                          const std::optional<QString> &visitorChannelId)
{
    if (!view)
        return PetPerchShow::none;
    // The visitor is tested before the server's own pet, so the kitten shows here even while that
    // pet is away or there is none. A visitor channel alone is not enough: an active incoming
    // visit must exist too.
    if (view->visitor() && visitorChannelId == channelId)
        return PetPerchShow::kitten;
    if (!view->pet)
        return PetPerchShow::none;
    if (view->place.kind == PetPlaceKind::away)
        return PetPerchShow::away;
    return petHomeHere(view, channelId) ? PetPerchShow::kitten : PetPerchShow::none;
}

qreal petPerchReserve(PetPerchShow show, qreal width)
{
    if (show == PetPerchShow::none)
        return 0;
    // This is the same comparison as in petPerchLayout(), so room and layout switch together:
    // 599.5 gives 76 and the narrow layout, 600 gives 58 and the wide one.
    return width < kPetPerchNarrowBelow ? 76 : 58;
}

const PetPerchLayout &petPerchLayout(qreal width)
{
    // Both layouts are built once and returned by reference, so a caller may keep the reference.
    // The values are positional: a field inserted in the struct shifts each value after it.
    static const PetPerchLayout narrow{true,
                                       {150, 24, 20},
                                       {130, 16, 14},
                                       {140, 16, 14},
                                       {-6, -12},
                                       18,
                                       4,
                                       10,
                                       4,
                                       30,
                                       12,
                                       8,
                                       17,
                                       {{{12, -32, 24}, {56, -54, 19}, {94, -26, 15}}}};
    static const PetPerchLayout wide{false,
                                     {132, -10, 12},
                                     {132, -10, 12},
                                     {150, -10, 12},
                                     {-14, -24},
                                     22,
                                     6,
                                     6,
                                     10,
                                     34,
                                     14,
                                     10,
                                     18,
                                     {{{16, -34, 26}, {64, -58, 20}, {104, -28, 16}}}};
    // A width that is no number compares false and takes the wide layout.
    return width < kPetPerchNarrowBelow ? narrow : wide;
}

qreal petPerchYaw(const PetPerchLayout &layout, std::optional<qreal> windowWidth)
{
    if (!layout.narrow)
        return 520;
    // A window 400 wide gives 240, so a dot 240 to the side of the head already turns the gaze to
    // its outermost column.
    return 0.6 * windowWidth.value_or(390);
}

bool petPointerOnEdge(const QPointF &p, const std::optional<QSizeF> &size)
{
    if (!size)
        return false;
    // In a window 800 wide, x = 799 is an edge and x = 798.9 is not.
    return p.x() <= 0.5 || p.y() <= 0.5 || p.x() >= size->width() - 1 || p.y() >= size->height() - 1;
}

QString LaserState::toString() const
{
    return QStringLiteral("LaserState(%1, batting: %2)")
        .arg(cell.toString(), batting ? QStringLiteral("true") : QStringLiteral("false"));
}

int petCrouchCol(qreal dx, qreal dy, qreal near)
{
    // With near = 118.8 the side limit is about 31.5 and the low limit about 35. An offset of dx =
    // 40, dy = -40 gives column 2, then 9; an offset exactly on a limit still counts as ahead or
    // as not low.
    int col = dx < -pet_laser::kSide * near ? 0 : dx > pet_laser::kSide * near ? 2 : 1;
    if (dy < -pet_laser::kLow * near)
        col += 7;
    return col;
}

PetCell lookCell(const QPointF &head, const QPointF &target, qreal near, qreal yaw)
{
    const qreal dx = target.x() - head.x();
    // Window y grows downward, so the operands are swapped to make "above the head" positive.
    // petCrouchCol() relies on this sign.
    const qreal dy = head.y() - target.y();
    const qreal dist = std::hypot(dx, dy);
    // Crouches use row 5, which the gaze below never reaches, so the two kinds of cell cannot be
    // confused.
    if (dist < near)
        return {QStringLiteral("look"), petCrouchCol(dx, dy, near), 5};
    // For yaw 520 and a dot 260 right of and 210 above the head, h is 0.5 and v is 0.5: 2.5 rounds
    // to 3, giving column 8, and 2 - 1 gives row 1. A far dot level with the head lands on row 2.
    const qreal h = std::clamp(dx / yaw, qreal(-1), qreal(1));
    const qreal v = dy >= 0 ? std::min(dy / 420, qreal(1)) : std::max(dy / 120, qreal(-1));
    // std::round takes halves away from zero.
    return {QStringLiteral("look"), int(std::round(5 * h)) + 5, int(std::round(2 - 2 * v))};
}

LaserState laserStep(const LaserState &prev, const QPointF &head, const std::optional<QPointF> &target, microseconds dt,
                     qreal near, qreal yaw)
{
    // Resting also puts strikeFor back to one second, which is past kFlip, so the first move near
    // the head flips to a swat at once.
    if (!target)
        return LaserState::resting();
    const qreal dx = target->x() - head.x();
    const qreal dy = head.y() - target->y();
    const qreal dist = std::hypot(dx, dy);
    const microseconds sinceFlip = prev.strikeFor + dt;
    LaserState next;
    next.target = target;
    // Outside the radius the swat phase is kept while its age goes on growing, so a dot that comes
    // back after 170 ms or more flips the phase on its first near step.
    if (dist >= near) {
        next.cell = lookCell(head, *target, near, yaw);
        next.stillFor = microseconds{0};
        next.strikeFor = sinceFlip;
        next.strike = prev.strike;
        return next;
    }
    // Near, or a distance that is no number.
    const bool moved = prev.target != target;
    // The phase flips only on movement. With moves every 100 ms after a flip, the first leaves the
    // phase alone at 100 ms and the second flips it at 200 ms.
    if (moved) {
        next.stillFor = microseconds{0};
        if (sinceFlip >= pet_laser::kFlip) {
            next.strike = !prev.strike;
            next.strikeFor = microseconds{0};
        } else {
            next.strike = prev.strike;
            next.strikeFor = sinceFlip;
        }
    } else {
        next.stillFor = prev.stillFor + dt;
        next.strike = prev.strike;
        next.strikeFor = sinceFlip;
    }
    // A dot still for 900 ms gets this fixed cell wherever it lies, without a swat. The target
    // stays stored, so the next different position counts as a move and clears stillFor.
    if (next.stillFor >= pet_laser::kGiveUp) {
        next.cell = {QStringLiteral("look"), 5, 5};
        return next;
    }
    const bool low = dy < -pet_laser::kLow * near;
    const bool right = dx >= 0;
    // A low dot straight below or to the right has no swat cell; it falls through to crouch column
    // 8 or 9 even in the strike phase.
    if (next.strike && !(low && right)) {
        next.batting = true;
        next.cell = {QStringLiteral("look"), low ? 10 : (right || std::isnan(dx)) ? 4 : 3, 5};
        return next;
    }
    next.cell = {QStringLiteral("look"), petCrouchCol(dx, dy, near), 5};
    return next;
}

std::pair<double, double> TiltTracker::add(std::chrono::milliseconds, double x, double y, double z)
{
    // The factors of a 33 ms step over 150 ms and 2 s, whatever step comes.
    static const double kFast = 1 - std::exp(-0.22);
    static const double kSlow = 1 - std::exp(-0.0165);
    // Both angles come from ratios of the axes, so the unit of the samples does not matter.
    const double roll = std::atan2(y, z);
    const double sideways = std::atan2(-x, std::sqrt(y * y + z * z));
    // The first sample becomes the baseline: deviation starts at zero, while the sideways angle is
    // returned unsmoothed.
    if (!m_baseline) {
        m_baseline = roll;
        m_deviation = 0;
        m_side = sideways;
        return {0.0, sideways};
    }
    // The deviation is measured before the baseline moves. A roll 0.1 below the baseline adds
    // about 0.02 on the first step, while the baseline follows by only about 0.0016; a tilt that
    // is held therefore fades back to zero.
    m_deviation += ((*m_baseline - roll) - m_deviation) * kFast;
    m_side += (sideways - m_side) * kFast;
    *m_baseline += (roll - *m_baseline) * kSlow;
    return {m_deviation, m_side};
}

// The first matching case wins: petting over sleep, sleep over a trick, a trick over the gaze.
// Batting is passed on only in the gaze case.
PetKittenPose petKittenPose(const PetPerchLayout &layout, bool petted, bool asleep, qint64 food, const PetCell &gaze,
                            bool trickPlaying, bool laserBatting)
{
    if (petted)
        return {layout.happy, PetCell{QStringLiteral("front"), 1, 0}, false};
    if (asleep)
        return {layout.rest, PetCell{QStringLiteral("front"), 3, 0}, false};
    if (trickPlaying)
        return {layout.awake, std::nullopt, false};
    // Without food the kitten stays in its resting spot until the gaze leaves the rest cell.
    if (food > 0 || gaze != PetCell::rest())
        return {layout.awake, gaze, laserBatting};
    return {layout.rest, PetCell{QStringLiteral("front"), 2, 0}, false};
}

PetPerchRules::PetPerchRules(TimerSource &timers, MicroClock clock, Head head, QObject *parent)
    : QObject(parent), m_timers(timers), m_clock(std::move(clock)), m_head(std::move(head))
{
    // The clock is read here so that the first step's dt counts from construction and not from
    // zero; the clock function must therefore be callable already.
    m_lastStep = m_clock();
}

PetPerchRules::~PetPerchRules()
{
    // The callbacks capture this, so pending timers must not outlive the object.
    for (auto *timer : {&m_giveUp, &m_touchRest, &m_pettedTimer, &m_bondTimer})
        cancel(*timer);
}

void PetPerchRules::cancel(std::shared_ptr<TimerHandle> &timer)
{
    if (timer)
        timer->cancel();
    timer.reset();
}

void PetPerchRules::setReach(qreal near, qreal yaw)
{
    m_near = near;
    m_yaw = yaw;
}

void PetPerchRules::mouseAt(const std::optional<QPointF> &point)
{
    step(point);
}

void PetPerchRules::touchAt(const QPointF &point)
{
    // A new touch stops the countdown of the previous lift, which would otherwise end the game
    // under the finger.
    cancel(m_touchRest);
    step(point);
}

void PetPerchRules::touchUp()
{
    cancel(m_touchRest);
    m_touchRest = m_timers.start(this, kTouchRest, [this] {
        // The handle is dropped first, so that rest() does not cancel the timer that is just
        // firing.
        m_touchRest.reset();
        rest();
    });
}

void PetPerchRules::rest()
{
    cancel(m_giveUp);
    cancel(m_touchRest);
    if (m_laser.isResting())
        return;
    m_laser = LaserState::resting();
    Q_EMIT changed();
}

void PetPerchRules::step(const std::optional<QPointF> &target)
{
    // Without a head position the step is skipped whole. m_lastStep stays as it was, so the next
    // dt covers the gap.
    const std::optional<QPointF> head = m_head ? m_head() : std::nullopt;
    if (!head)
        return;
    ++m_steps;
    const microseconds now = m_clock();
    const microseconds dt = now - m_lastStep;
    m_lastStep = now;
    LaserState next = laserStep(m_laser, *head, target, dt, m_near, m_yaw);
    cancel(m_giveUp);
    // A still pointer sends no events, so a timer repeats the step with the same target. After 910
    // ms without movement stillFor passes the 900 ms limit and the kitten gives up; once it has,
    // no further timer is started.
    if (target && QLineF(*head, *target).length() < m_near && next.stillFor < pet_laser::kGiveUp) {
        m_giveUp = m_timers.start(this, kGiveUpStep, [this] {
            m_giveUp.reset();
            if (m_laser.target)
                step(m_laser.target);
        });
    }
    const bool redraw = next.cell != m_laser.cell || next.batting != m_laser.batting;
    // The give-up timer passes m_laser.target by reference, so this assignment must stay after the
    // last use of target.
    m_laser = std::move(next);
    if (redraw)
        Q_EMIT changed();
}

void PetPerchRules::pet()
{
    cancel(m_pettedTimer);
    cancel(m_bondTimer);
    m_petted = true;
    m_bondShown = true;
    // Dropping the queue keeps an old trick from resuming when the happy pose ends.
    m_tricks.clear();
    m_pettedTimer = m_timers.start(this, kPetted, [this] {
        m_pettedTimer.reset();
        m_petted = false;
        Q_EMIT changed();
    });
    m_bondTimer = m_timers.start(this, kBond, [this] {
        m_bondTimer.reset();
        m_bondShown = false;
        Q_EMIT changed();
    });
    Q_EMIT heartsStarted();
    Q_EMIT changed();
}

void PetPerchRules::trickEvent(const PetTrickEvent &event)
{
    // Tricks that carry a visit or arrive during sleep are dropped, not kept for later.
    if (event.visit || m_asleep || !isFreePetTrick(event.trick))
        return;
    m_tricks.add(event.trick);
    Q_EMIT changed();
}

void PetPerchRules::trickDone()
{
    // An end reported after pet() or setAsleep() emptied the queue is ignored.
    if (!m_tricks.current())
        return;
    m_tricks.done();
    Q_EMIT changed();
}

void PetPerchRules::setAsleep(bool asleep)
{
    if (asleep == m_asleep)
        return;
    m_asleep = asleep;
    if (asleep)
        m_tricks.clear();
    Q_EMIT changed();
}
