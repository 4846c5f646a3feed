/*
 * Keeps the layout and animation state of the bubbles and advances it on two self-re-arming
 * timers. tick() turns speech into energy, drops members who left, places newcomers and lets
 * simulate() pull bubbles to the centre and push them apart. motionStep() advances swings,
 * flights, spins and effects, then uses the same repelOnce() and keepInside() to settle overlaps
 * and walls. Both write the positions in the shared memory; a bubble with a velocity or an attack
 * is exempt from the tick's pull, so the two do not fight over it. Physics waits until setBox()
 * has given a centre.
 */
#include "core/voice_view/bubble_chart.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/base/clock.h"
#include "core/voice_view/bubble_link.h"

namespace voice_view {

namespace {

double chartLength(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

QPointF clampSpeed(QPointF v)
{
    const double l = chartLength(v);
    return l > 6 ? v * (6 / l) : v;
}

} // namespace

bool BubbleAttack::struck() const
{
    // With no hits at all this is true, so a swing that strikes nobody expires on its time alone.
    return std::all_of(hits.begin(), hits.end(), [](const BubblePendingHit &h) { return h.landed; });
}

// A null memory is replaced by a fresh one, which is why the rest of the class dereferences
// m_memory without a check.
BubbleChart::BubbleChart(TimerSource &timers, const Clock &clock, std::shared_ptr<BubbleMemory> memory,
                         QObject *parent)
    : QObject(parent), m_timers(timers), m_clock0(clock), m_startedMs(clock.nowMs()),
      m_memory(memory ? std::move(memory) : std::make_shared<BubbleMemory>())
{
    // Room for a busy room's effects, so a burst does not reallocate mid-swing.
    m_sparks.reserve(1024);
    m_ribbons.reserve(32);
    m_shockwaves.reserve(8);
    m_comboPops.reserve(16);
    m_before.reserve(64);
    m_pass.reserve(64);
}

BubbleChart::~BubbleChart()
{
    stop();
}

// Only the list and its identity set change here. Energy, positions, attacks and the other entries
// of departed members stay until the next tick() prunes them.
void BubbleChart::setParticipants(QList<BubbleParticipant> participants)
{
    m_participants = std::move(participants);
    m_here.clear();
    for (const BubbleParticipant &p : std::as_const(m_participants))
        m_here.insert(p.identity);
}

void BubbleChart::setWeaponOf(std::function<std::optional<QString>(const QString &)> weaponOf)
{
    m_weaponOf = std::move(weaponOf);
}

void BubbleChart::setLink(std::unique_ptr<ActivityLink> link)
{
    if (m_link)
        m_link->close();
    m_link = std::move(link);
    if (m_link)
        m_link->setReceiver([this](const QString &sender, const QString &text) { onPacket(sender, text); });
}

// Only the centre is kept; the box size is read back as twice the centre. Before the first call
// both are 0, which tick() and motionStep() take as no box yet.
void BubbleChart::setBox(QSizeF box)
{
    m_centerX = box.width() / 2;
    m_centerY = box.height() / 2;
}

void BubbleChart::setRadii(double minRadius, double maxRadius)
{
    m_minRadius = minRadius;
    m_maxRadius = maxRadius;
}

void BubbleChart::setLabelHalfWidth(const QString &identity, double halfWidth)
{
    m_labelHalfWidth.insert(identity, halfWidth);
}

// Example: 400 x 300 with 4 members gives 90 and 16.2. From 9 members on both shrink in
// proportion, so 16 members get 45 and 8.1, below the lower clamp limits. The pair comes largest
// first, whereas setRadii() takes the smallest first.
std::pair<double, double> BubbleChart::radiiFor(QSizeF box, int count)
{
    const double side = std::min(box.width(), box.height());
    double maxR = std::clamp(side * 0.3, 40.0, 140.0);
    double minR = std::clamp(maxR * 0.18, 14.0, 26.0);
    if (count > 8) {
        maxR *= 8.0 / count;
        minR *= 8.0 / count;
    }
    return {maxR, minR};
}

// --- lifecycle ---

void BubbleChart::start()
{
    m_started = true;
    if (!m_paused)
        startTicker();
}

void BubbleChart::stop()
{
    m_started = false;
    if (m_tickTimer)
        m_tickTimer->cancel();
    if (m_motionTimer)
        m_motionTimer->cancel();
    m_tickTimer.reset();
    m_motionTimer.reset();
    if (m_link)
        m_link->close();
}

// Before start() only the flag changes, and start() then leaves the ticker off. Pausing drops the
// timers but no state, so flights and swings go on from where they stood.
void BubbleChart::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (paused) {
        if (m_tickTimer)
            m_tickTimer->cancel();
        if (m_motionTimer)
            m_motionTimer->cancel();
        m_tickTimer.reset();
        m_motionTimer.reset();
        return;
    }
    if (!m_started)
        return;
    startTicker();
    ensureMotion();
}

bool BubbleChart::ticking() const
{
    return m_tickTimer && m_tickTimer->isActive();
}

bool BubbleChart::moving() const
{
    return m_motionTimer && m_motionTimer->isActive();
}

void BubbleChart::startTicker()
{
    if (m_tickTimer)
        m_tickTimer->cancel();
    armTick();
}

void BubbleChart::armTick()
{
    // Arms the next firing before doing the work, so that a stop or pause reached from tick()
    // through the rebuild hook cancels the new timer. In the other order the ticker would come
    // back to life.
    m_tickTimer = m_timers.start(this, kTick, [this] {
        armTick();
        tick();
    });
}

void BubbleChart::ensureMotion()
{
    if (moving() || m_paused || !m_started || !anyMotion())
        return;
    armMotion();
}

void BubbleChart::armMotion()
{
    // Armed before the step for the same reason, and because motionStep() itself cancels the timer
    // once nothing moves.
    m_motionTimer = m_timers.start(this, kMotion, [this] {
        armMotion();
        motionStep();
    });
}

void BubbleChart::rebuild()
{
    if (m_rebuild)
        m_rebuild();
}

// --- reads ---

std::optional<QString> BubbleChart::localId() const
{
    for (const BubbleParticipant &p : m_participants)
        if (p.local)
            return p.identity;
    return std::nullopt;
}

// Seconds since construction by the injected clock. Unlike m_clock, it keeps running through hit
// stops and pauses.
double BubbleChart::now() const
{
    return double(m_clock0.nowMs() - m_startedMs) / 1000.0;
}

double BubbleChart::radiusFor(const QString &id) const
{
    return m_minRadius + (m_maxRadius - m_minRadius) * energyOf(id);
}

// The distance kept free around the centre: the radius, or the way to a label corner w to the side
// and r + 2 below the centre if that is longer. With r = 30 and w = 24 it is sqrt(24² + 32²) = 40.
double BubbleChart::reachFor(const QString &id) const
{
    const double r = radiusFor(id);
    const double w = m_labelHalfWidth.value(id, 0);
    if (w <= 0)
        return r;
    return std::max(r, std::sqrt(w * w + (r + 2) * (r + 2)));
}

std::optional<QPointF> BubbleChart::positionOf(const QString &id) const
{
    const auto it = m_memory->positions.constFind(id);
    if (it == m_memory->positions.cend())
        return std::nullopt;
    return *it;
}

std::optional<QPointF> BubbleChart::velocityOf(const QString &id) const
{
    const auto it = m_velocity.constFind(id);
    if (it == m_velocity.cend())
        return std::nullopt;
    return *it;
}

// The pointer leads into m_attacks and dies with its entry, so it must not be kept across a tick
// or a motion step.
const BubbleAttack *BubbleChart::attackOf(const QString &id) const
{
    const auto it = m_attacks.find(id);
    return it == m_attacks.end() ? nullptr : &it->second;
}

void BubbleChart::forEachAttack(const std::function<void(const BubbleAttack &)> &fn) const
{
    for (const BubbleParticipant &p : m_participants)
        if (const BubbleAttack *a = attackOf(p.identity))
            fn(*a);
}

std::optional<QString> BubbleChart::weaponOf(const QString &id) const
{
    return m_weaponOf ? m_weaponOf(id) : std::nullopt;
}

bool BubbleChart::anyMotion() const
{
    return !m_velocity.isEmpty() || !m_attacks.empty() || !m_sparks.empty() || !m_ribbons.empty() ||
           !m_shockwaves.empty() || !m_comboPops.empty() || !m_dazed.isEmpty() || !m_spin.isEmpty() ||
           !m_flinch.isEmpty() || m_hitStop > 0 || m_shakeLeft > 0;
}

bool BubbleChart::speaks(const BubbleParticipant &p) const
{
    const bool flag = p.local ? m_localSpeaking : m_speaking.value(p.identity, false);
    return flag || p.speaking || p.audioLevel > 0.01;
}

// A loose bubble is moved by its flight or its swing; simulate() does not pull it to the centre,
// though it still takes part in the pushing.
bool BubbleChart::loose(const QString &id) const
{
    return m_attacks.count(id) > 0 || m_velocity.contains(id);
}

bool BubbleChart::present(const QString &id) const
{
    return m_here.contains(id);
}

// --- the tick ---

void BubbleChart::tick()
{
    bool anybody = false;
    for (const BubbleParticipant &p : std::as_const(m_participants))
        anybody = anybody || speaks(p);
    bool changed = false;
    for (const BubbleParticipant &p : std::as_const(m_participants)) {
        const double e = energyOf(p.identity);
        double next = e;
        // A speaker grows from 0 to 1 in 40 ticks, 2 seconds; a silent member needs about 4.2
        // seconds to shrink back, and only while somebody else speaks. In a silent room all sizes
        // hold.
        if (speaks(p))
            next = std::clamp(e + 0.025, 0.0, 1.0);
        else if (anybody)
            next = std::clamp(e - 0.012, 0.0, 1.0);
        // At either end of the range the clamp leaves no difference, so a full or empty bubble
        // causes no repaint.
        if (std::abs(next - e) > 0.001) {
            m_memory->energy.insert(p.identity, next);
            changed = true;
        }
    }
    // Every map the chart keeps per member (the memory's too: it follows the room).
    const auto gone = [this](const QString &id) { return !m_here.contains(id); };
    const auto prune = [&gone](auto &map) {
        for (auto it = map.begin(); it != map.end();)
            it = gone(it.key()) ? map.erase(it) : std::next(it);
    };
    prune(m_memory->energy);
    prune(m_memory->positions);
    prune(m_labelHalfWidth);
    prune(m_velocity);
    prune(m_dazed);
    prune(m_spin);
    prune(m_flinch);
    prune(m_comboCounters);
    for (auto it = m_attacks.begin(); it != m_attacks.end();)
        it = gone(it->first) ? m_attacks.erase(it) : std::next(it);
    m_limiter.retain(m_here);
    for (const BubbleParticipant &p : std::as_const(m_participants)) {
        if (m_memory->positions.contains(p.identity))
            continue;
        // Newcomers start within 5 px of the centre on each axis. The scatter gives the repulsion
        // a direction to push in. This comes after the pruning, so somebody who left and came back
        // starts here again.
        const double u = m_random.uniform();
        const double v = m_random.uniform();
        m_memory->positions.insert(p.identity, QPointF(m_centerX + (u - 0.5) * 10, m_centerY + (v - 0.5) * 10));
        changed = true;
    }
    bool moved = false;
    if (m_centerX > 0 && m_centerY > 0 && !(m_hitStop > 0)) {
        m_before.clear();
        for (const BubbleParticipant &p : std::as_const(m_participants))
            m_before.push_back(positionOf(p.identity).value_or(QPointF()));
        // simulate() has to run first, as it moves the bubbles that movedVisibly() compares with
        // m_before. Its own result is true for even tiny shifts.
        moved = simulate() && movedVisibly();
    }
    if (moved || changed)
        rebuild();
}

bool BubbleChart::movedVisibly() const
{
    // A room at rest still trades hundredths of a pixel between its pull and its pushes; that is
    // not worth a frame.
    for (qsizetype i = 0; i < m_participants.size() && std::size_t(i) < m_before.size(); ++i) {
        const QPointF now = positionOf(m_participants.at(i).identity).value_or(QPointF());
        if (chartLength(now - m_before[std::size_t(i)]) > 0.05)
            return true;
    }
    return false;
}

bool BubbleChart::simulate()
{
    if (m_participants.isEmpty())
        return false;
    const QPointF c(m_centerX, m_centerY);
    // A lone bubble covers a fifth of its way each tick, 50 px becoming 40, and rests within half
    // a pixel of the centre.
    if (m_participants.size() == 1) {
        const QString &id = m_participants.first().identity;
        if (loose(id))
            return keepInside();
        const auto pos = positionOf(id);
        if (!pos)
            return false;
        const QPointF d = c - *pos;
        if (chartLength(d) <= 0.5)
            return false;
        m_memory->positions.insert(id, *pos + 0.2 * d);
        return true;
    }
    bool moved = false;
    for (const BubbleParticipant &p : std::as_const(m_participants)) {
        const auto pos = positionOf(p.identity);
        if (!pos || loose(p.identity))
            continue;
        const QPointF d = c - *pos;
        if (chartLength(d) > 1) {
            m_memory->positions.insert(p.identity, *pos + 0.03 * d);
            moved = true;
        }
    }
    // Parting one pair can push a bubble into a third, hence several passes. The call stands left
    // of the || so that it runs even when something has already moved.
    for (int i = 0; i < 5; ++i)
        moved = repelOnce() || moved;
    moved = keepInside() || moved;
    return moved;
}

bool BubbleChart::repelOnce()
{
    // Reaches and attacks do not change during a pass; positions are read afresh for every pair.
    const qsizetype n = m_participants.size();
    // The entries point into the positions hash, so nothing may insert into or remove from it
    // until the pass ends. collide() changes velocities only.
    m_pass.clear();
    for (qsizetype i = 0; i < n; ++i) {
        const QString &id = m_participants.at(i).identity;
        const auto pos = m_memory->positions.find(id);
        m_pass.push_back({pos == m_memory->positions.end() ? nullptr : &*pos, reachFor(id), m_attacks.count(id) > 0});
    }
    bool touched = false;
    for (qsizetype i = 0; i < n; ++i) {
        const PassEntry &a = m_pass[std::size_t(i)];
        if (!a.pos)
            continue;
        for (qsizetype j = i + 1; j < n; ++j) {
            const PassEntry &b = m_pass[std::size_t(j)];
            if (!b.pos)
                continue;
            const double m = a.reach + b.reach + 3;
            const QPointF delta = *a.pos - *b.pos;
            // Far apart on either axis: no need for the distance.
            if (std::abs(delta.x()) >= m || std::abs(delta.y()) >= m)
                continue;
            double dist = chartLength(delta);
            QPointF nrm;
            // Nearly coincident centres give no usable direction, and dividing by their distance
            // could divide by zero, so a random direction is taken.
            if (dist < 0.1) {
                const double theta = m_random.uniform() * 2 * std::numbers::pi;
                nrm = QPointF(std::cos(theta), std::sin(theta));
                dist = 0.1;
            } else {
                nrm = delta / dist;
            }
            if (dist >= m)
                continue;
            touched = true;
            // The share of the overlap that a moves; b takes the rest. An attacker is not pushed
            // off its swing by an idle bubble, which gives way fully. Otherwise an overlap of 10
            // px moves each by 5.
            const double f = a.busy && !b.busy ? 0 : (b.busy && !a.busy ? 1 : 0.5);
            *a.pos += nrm * (m - dist) * f;
            *b.pos -= nrm * (m - dist) * (1 - f);
            if (!m_velocity.isEmpty())
                collide(m_participants.at(i).identity, m_participants.at(j).identity, nrm, a.busy, b.busy);
        }
    }
    return touched;
}

// n is the unit vector from b to a, so a negative rel means they are closing in; bubbles already
// parting are left alone. Members without a velocity count as standing still.
void BubbleChart::collide(const QString &a, const QString &b, QPointF n, bool aBusy, bool bBusy)
{
    const QPointF va = m_velocity.value(a);
    const QPointF vb = m_velocity.value(b);
    if (va.isNull() && vb.isNull())
        return;
    const QPointF dv = va - vb;
    const double rel = dv.x() * n.x() + dv.y() * n.y();
    if (rel >= 0)
        return;
    double sa = 0;
    double sb = 0;
    if (aBusy == bBusy) {
        // The faster bubble takes a quarter of the impulse and the slower one three quarters, so a
        // hit sends the resting one off. A tie counts a as the faster.
        const bool aFaster = chartLength(va) >= chartLength(vb);
        sa = aFaster ? 0.25 : 0.75;
        sb = aFaster ? 0.75 : 0.25;
    } else {
        sa = aBusy ? 0 : 1;
        sb = aBusy ? 1 : 0;
    }
    // The shares add up to 1, so the pair parts at 0.8 of its closing speed, before cap and
    // cutoff. With a at (-2, 0), b at rest and n = (1, 0), c is 3.6, a goes on at -1.1 and b
    // leaves at -2.7.
    const double c = -rel * 1.8;
    const auto store = [this](const QString &id, QPointF v) {
        // Removing a crawling velocity, rather than storing it, ends the flight: the bubble is no
        // longer loose and the pull to the centre resumes.
        if (chartLength(v) < 0.03)
            m_velocity.remove(id);
        else
            m_velocity.insert(id, v);
    };
    if (sa > 0)
        store(a, clampSpeed(va + n * c * sa));
    if (sb > 0)
        store(b, clampSpeed(vb - n * c * sb));
}

bool BubbleChart::keepInside()
{
    bool moved = false;
    for (const BubbleParticipant &p : std::as_const(m_participants)) {
        const auto it = m_memory->positions.find(p.identity);
        if (it == m_memory->positions.end())
            continue;
        const double r = radiusFor(p.identity);
        const QPointF old = *it;
        // A box narrower than the bubble centres it. The check also keeps std::clamp from getting
        // a lower bound above the upper one, which is undefined.
        const double x = 2 * m_centerX < 2 * r ? m_centerX : std::clamp(old.x(), r, 2 * m_centerX - r);
        const double y = 2 * m_centerY < 2 * r ? m_centerY : std::clamp(old.y(), r, 2 * m_centerY - r);
        if (x == old.x() && y == old.y())
            continue;
        *it = QPointF(x, y);
        moved = true;
        const auto v = m_velocity.find(p.identity);
        if (v == m_velocity.end())
            continue;
        double vx = v->x();
        double vy = v->y();
        // Only a velocity heading into the wall is turned, keeping three quarters of it; one
        // already leading away stays as it is.
        if ((x > old.x() && vx < 0) || (x < old.x() && vx > 0))
            vx *= -0.75;
        if ((y > old.y() && vy < 0) || (y < old.y() && vy > 0))
            vy *= -0.75;
        *v = QPointF(vx, vy);
        const auto s = m_spin.find(p.identity);
        if (s != m_spin.end())
            s->speed *= -0.8;
    }
    return moved;
}

// --- the motion step ---

void BubbleChart::motionStep()
{
    // Counted down ahead of the hit stop, so the shake plays on while everything else is frozen.
    if (m_shakeLeft > 0)
        m_shakeLeft = std::max(0.0, m_shakeLeft - kStep);
    // The freeze returns before m_clock advances, so swings, flights and ribbons do not age during
    // it. The repaint is still needed for the shake.
    if (m_hitStop > 0) {
        m_hitStop = std::max(0.0, m_hitStop - kStep);
        rebuild();
        return;
    }
    m_clock += kStep;
    const double L = shorterSide();

    // m_attacks has no defined order, so the swings are stepped in participant order.
    for (const BubbleParticipant &p : std::as_const(m_participants)) {
        const auto it = m_attacks.find(p.identity);
        if (it != m_attacks.end())
            stepAttack(it->second);
    }
    for (auto it = m_attacks.begin(); it != m_attacks.end();) {
        const BubbleAttack &a = it->second;
        if (a.elapsed >= a.start + a.duration && a.struck())
            it = m_attacks.erase(it);
        else
            ++it;
    }

    if (const auto me = localId(); me && m_queuedTarget) {
        const BubbleAttack *mine = attackOf(*me);
        // A queued swing begins once all hits of the current one have landed, without waiting for
        // the rest of its animation. The queue is cleared before the call, and an empty string is
        // passed on as no target.
        if (!mine || mine->struck()) {
            const QString queued = *m_queuedTarget;
            m_queuedTarget.reset();
            attackFromMe(queued.isEmpty() ? std::nullopt : std::optional<QString>(queued));
        }
    }

    if (L > 0 && !m_velocity.isEmpty()) {
        // Leaves 12 % of the speed after a second, about 0.967 per step. A flight started at speed
        // 1 falls below the 0.03 cutoff after 104 steps, roughly 1.7 seconds.
        const double k = std::pow(0.12, kStep);
        for (const BubbleParticipant &p : std::as_const(m_participants)) {
            const auto v = m_velocity.find(p.identity);
            if (v == m_velocity.end())
                continue;
            const auto pos = m_memory->positions.find(p.identity);
            // An attacking bubble loses its velocity, so flight and swing never move it at once.
            if (pos == m_memory->positions.end() || m_attacks.count(p.identity) > 0) {
                m_velocity.erase(v);
                continue;
            }
            *pos += *v * L * kStep;
            const QPointF slowed = *v * k;
            if (chartLength(slowed) < 0.03)
                m_velocity.erase(v);
            else
                *v = slowed;
        }
    }
    if (L > 0) {
        repelOnce();
        repelOnce();
        // Last, because the pushes before it can move a bubble over the edge.
        keepInside();
    }

    const double q = std::exp(-1.8 * kStep);
    for (auto it = m_spin.begin(); it != m_spin.end();) {
        BubbleSpin s = *it;
        s.speed *= q;
        s.angle += s.speed * kStep;
        // Once the flight is over and the spin is below 3 radians per second, the angle eases to
        // the nearest whole turn so the bubble ends upright: 6.0 heads for 6.283 and becomes 6.051
        // in one step. The entry goes within 0.01 radians, where the snap does not show.
        if (!m_velocity.contains(it.key()) && std::abs(s.speed) < 3) {
            const double g = std::round(s.angle / (2 * std::numbers::pi)) * 2 * std::numbers::pi;
            s.angle += (g - s.angle) * 0.18;
            if (std::abs(g - s.angle) < 0.01) {
                it = m_spin.erase(it);
                continue;
            }
            s.speed *= 0.7;
        }
        *it = s;
        ++it;
    }
    for (auto it = m_flinch.begin(); it != m_flinch.end();) {
        it->age += kStep;
        it = it->age > 0.32 ? m_flinch.erase(it) : std::next(it);
    }
    for (auto it = m_dazed.begin(); it != m_dazed.end();) {
        if (it->t + kStep >= it->total) {
            it = m_dazed.erase(it);
            continue;
        }
        it->t += kStep;
        ++it;
    }
    for (HitSpark &s : m_sparks)
        s.step();
    compactInPlace(m_sparks, [](const HitSpark &s) { return s.dead(); });
    // A ribbon goes only when prune() returns false and no running attack still holds it; a swing
    // may hold one that is empty for now.
    compactInPlace(m_ribbons, [this](const std::shared_ptr<SwooshRibbon> &r) {
        if (r->prune(m_clock))
            return false;
        for (const auto &entry : m_attacks)
            if (entry.second.ribbon == r)
                return false;
        return true;
    });
    for (Shockwave &w : m_shockwaves)
        w.age += kStep;
    compactInPlace(m_shockwaves, [](const Shockwave &w) { return w.age >= 0.54; });
    for (ComboPop &p : m_comboPops)
        p.age += kStep;
    compactInPlace(m_comboPops, [](const ComboPop &p) { return p.age >= 0.85; });

    // Cancels the timer that armMotion() set just before this step. Motion added later needs
    // ensureMotion() to start it again. The repaint below still follows, so the last effects
    // vanish from the picture.
    if (!anyMotion()) {
        if (m_motionTimer)
            m_motionTimer->cancel();
        m_motionTimer.reset();
    }
    rebuild();
}

} // namespace voice_view
