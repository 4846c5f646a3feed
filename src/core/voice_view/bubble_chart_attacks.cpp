// The chart's attack engine: own swings (target, combo, area), setting up any swing (direction,
// lunge, when its hits land), advancing it (lunge, bystanders shoved aside, trail, the slam's
// shockwave, hits), landing a hit, and the swings received from the room.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/voice_view/bubble_chart.h"
#include "core/voice_view/bubble_link.h"
#include "core/voice_view/bubble_weapons.h"

namespace voice_view {

namespace {

constexpr double kAtkPi = std::numbers::pi;
// At rest a weapon points up and to the left, at -118 degrees.
constexpr double kRestAngle = -2.0594885173533086;

double attackLength(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

double attackAngle(QPointF v)
{
    return std::atan2(v.y(), v.x());
}

// Caps a speed at 6 and keeps its direction: (9, 0) becomes (6, 0). A zero vector takes the other
// branch, so nothing is divided by zero.
QPointF attackClampSpeed(QPointF v)
{
    const double l = attackLength(v);
    return l > 6 ? v * (6 / l) : v;
}

} // namespace

// Makes the counter on first use. The reference points into m_comboCounters, so callers use it at
// once and don't hold it across another call that may insert.
BubbleComboCounter &BubbleChart::counterOf(const QString &id)
{
    auto it = m_comboCounters.find(id);
    if (it == m_comboCounters.end())
        it = m_comboCounters.insert(id, BubbleComboCounter());
    return *it;
}

// Does nothing without a local id or a link; the swing still runs on the local chart, because
// attackFromMe() starts it separately.
void BubbleChart::send(const BubbleSwing &swing)
{
    if (!localId() || !m_link)
        return;
    m_link->send(swing.encode(), true);
}

std::optional<QString> BubbleChart::nearest(const QString &me) const
{
    const auto mine = positionOf(me);
    if (!mine)
        return std::nullopt;
    std::optional<QString> best;
    double bestGap = 0;
    for (const BubbleParticipant &p : m_participants) {
        if (p.identity == me)
            continue;
        const auto pos = positionOf(p.identity);
        if (!pos)
            continue;
        const double gap = attackLength(*pos - *mine) - radiusFor(p.identity);
        if (!best || gap < bestGap) {
            best = p.identity;
            bestGap = gap;
        }
    }
    return best;
}

void BubbleChart::attackFromMe(std::optional<QString> target)
{
    const auto me = localId();
    if (!me)
        return;
    // Until the running swing has struck, a new press is only remembered. There is one slot, so a
    // later press replaces an earlier one. A press without a target is stored as a null string,
    // which keeps the optional set and so still marks a press as waiting.
    if (const BubbleAttack *mine = attackOf(*me); mine && !mine->struck()) {
        m_queuedTarget = target.value_or(QString());
        return;
    }
    // Aiming at nobody or at oneself falls back to the nearest bubble. That may still be nobody,
    // and then the swing goes out without a target.
    if (!target || *target == *me)
        target = nearest(*me);
    // Counted only after the queue check above, so a press that merely waits does not advance the
    // combo.
    const int combo = counterOf(*me).next(now());
    const BubbleSwingStyle style = bubbleSwingStyle(weaponOf(*me));
    QStringList area;
    if (isAreaStyle(style)) {
        const QPointF mine = positionOf(*me).value_or(center());
        QPointF c = mine;
        // The area is measured from where the lunge will end, not from where it begins. The
        // provisional attack exists only to ask strikePoint() for that place. With reduced motion
        // there is no lunge, so the attacker's own position stays the centre.
        if (!m_reducedMotion && target) {
            BubbleAttack provisional;
            provisional.attacker = *me;
            provisional.target = target;
            provisional.combo = combo;
            if (const auto s = strikePoint(provisional, mine))
                c = *s;
        }
        std::vector<std::pair<QString, QPointF>> positions;
        std::vector<std::pair<QString, double>> radii;
        for (const BubbleParticipant &p : std::as_const(m_participants)) {
            positions.emplace_back(p.identity, positionOf(p.identity).value_or(c));
            radii.emplace_back(p.identity, radiusFor(p.identity));
        }
        area = bubbleAreaTargets(c, positions, radii, *me, areaRadius(*me, style));
    }
    // The chosen ids travel with the swing, so receivers take their area targets from this list
    // instead of working them out from their own layout.
    send(BubbleSwing{target, combo, area});
    startAttack(*me, target, area, combo);
    rebuild();
}

// Lands whatever a replaced swing still had to land. Each hit is marked before land() runs, so it
// cannot count twice.
void BubbleChart::landPending(BubbleAttack &attack)
{
    for (BubblePendingHit &hit : attack.hits)
        if (!hit.landed) {
            hit.landed = true;
            land(attack, hit);
        }
}

void BubbleChart::startAttack(const QString &attacker, std::optional<QString> target, const QStringList &area,
                              int combo)
{
    // The old swing is moved out and erased before its hits land, because land() itself looks up
    // and erases entries of m_attacks. The hit stop those hits may set is then cleared, so it does
    // not hold up the new swing.
    if (const auto old = m_attacks.find(attacker); old != m_attacks.end()) {
        BubbleAttack previous = std::move(old->second);
        m_attacks.erase(old);
        landPending(previous);
        m_hitStop = 0;
    }
    const auto start = positionOf(attacker);
    if (!start)
        return;
    QPointF p = *start;
    // A target without a position is dropped here, and the swing goes on without one.
    std::optional<QPointF> t = target ? positionOf(*target) : std::nullopt;
    if (!t)
        target.reset();

    BubbleAttack a;
    a.attacker = attacker;
    a.target = target;
    a.combo = combo;
    a.weapon = weaponOf(attacker);
    a.style = bubbleSwingStyle(a.weapon);
    // The second swing of a combo is mirrored; the others use side 1.
    a.side = combo == 2 ? -1 : 1;
    a.duration = bubbleSwingDuration(a.style);
    // The direction is towards the target. Without one, or when both centres nearly coincide, it
    // is towards the chart's centre, and if the attacker is already there, to the right. The
    // length checks keep the divisions away from zero.
    const QPointF toTarget = t ? *t - p : QPointF();
    const QPointF toCenter = center() - p;
    if (t && attackLength(toTarget) > 0.1)
        a.dir = toTarget / attackLength(toTarget);
    else if (attackLength(toCenter) > 1)
        a.dir = toCenter / attackLength(toCenter);
    else
        a.dir = QPointF(1, 0);
    m_velocity.remove(attacker);

    if (target && !m_reducedMotion) {
        if (const auto s = strikePoint(a, p); s && attackLength(*s - p) > 2) {
            // Time grows with distance within limits. With a shorter side of 400 the pace is 1040,
            // so a lunge of 260 takes 0.25, while one of 52 would take 0.05 and is raised to 0.16.
            // The floor of 1 avoids dividing by zero on a chart with no size.
            a.lungeTime = std::clamp(attackLength(*s - p) / std::max(1.0, 2.6 * shorterSide()), 0.16, 0.34);
            a.origin = p;
            // From here on p is the end of the lunge, so the area hit times below are measured
            // from where the attacker will stand.
            p = *s;
        }
    }
    const std::vector<double> impacts = bubbleSwingImpacts(a.style);
    if (isAreaStyle(a.style)) {
        // An area swing begins a tenth of its duration before the lunge ends, but not before time
        // 0.
        a.start = std::max(0.0, a.lungeTime - 0.1 * a.duration);
        a.areaRadius = areaRadius(attacker, a.style);
        // The aimed target is added even when the given list leaves it out.
        QStringList set = area;
        if (target && !set.contains(*target))
            set << *target;
        for (const QString &id : std::as_const(set)) {
            if (id == attacker)
                continue;
            const auto q = positionOf(id);
            if (!q)
                continue;
            // bubbleAreaHitAt() gets the bystander's angle off the swing's direction and its
            // distance from the attacker's edge. Its result is a fraction of the swing, which the
            // duration and start turn into a time on the attack's clock.
            const double angle = attackAngle(*q - p) - attackAngle(a.dir);
            const double gap = std::max(0.0, attackLength(*q - p) - radiusFor(attacker));
            a.hits.push_back(
                {id, a.start + bubbleAreaHitAt(a.style, a.side, angle, gap, a.areaRadius) * a.duration, true});
        }
    } else if (target) {
        // Picks the start so that the first impact falls 0.02 after the lunge ends. With a lunge
        // of 0.25, a duration of 0.5 and a first impact at 0.4, the start is 0.07 and the hit
        // lands at 0.27. If the start would be negative it becomes 0 and the hit simply comes
        // later.
        a.start = std::max(0.0, a.lungeTime + 0.02 - impacts.front() * a.duration);
        // Only the final impact is marked last, so land() gives the full knock once and a light
        // flinch for those before it.
        for (std::size_t i = 0; i < impacts.size(); ++i)
            a.hits.push_back({*target, a.start + impacts[i] * a.duration, i + 1 == impacts.size()});
    }
    // stepAttack() lands hits in list order and may stop after one, so they must be sorted by
    // time. Equal times keep the order they were added in.
    std::stable_sort(a.hits.begin(), a.hits.end(),
                     [](const BubblePendingHit &x, const BubblePendingHit &y) { return x.at < y.at; });
    m_attacks.insert_or_assign(attacker, std::move(a));
    ensureMotion();
    Q_EMIT attackStarted(attacker);
}

// Where the attacker must stand to touch the target: on the line between them, 3 beyond the pair's
// distance. With a pair distance of 60, a target 200 away means moving 137 towards it. An attacker
// already within reach stays put. stepAttack() asks again on each lunge step, so the lunge follows
// a moving target.
std::optional<QPointF> BubbleChart::strikePoint(const BubbleAttack &attack, QPointF from) const
{
    if (!attack.target)
        return std::nullopt;
    const auto t = positionOf(*attack.target);
    if (!t)
        return std::nullopt;
    const QPointF d = *t - from;
    const double len = attackLength(d);
    if (len < 0.1)
        return from;
    const double reach = pairDistance(attack.attacker, *attack.target) + 3;
    if (len > reach)
        return *t - d / len * reach;
    return from;
}

// For a slam the larger of two sizes wins: with r = 40 and a shorter side of 400, 168 beats 144.
// Other styles depend on the weapon's length: with r = 40 and a held scale of 1 the result is
// about 141.
double BubbleChart::areaRadius(const QString &id, BubbleSwingStyle style) const
{
    const double r = radiusFor(id);
    const double l0 = 2 * r * 0.92 * heldScale(weaponOf(id));
    if (style == BubbleSwingStyle::slam)
        return std::max(3.6 * r, 0.42 * shorterSide());
    return 0.55 * r + l0 * 1.3 * 1.4 * 0.8 + 0.3 * r;
}

// Places the weapon at progress x by mixing its rest pose with its swing pose. Returns nothing
// outside the open range 0..1 (the negated test also turns away NaN), for an unknown weapon, or
// when the attacker has no position.
std::optional<BubbleWeaponGeom> BubbleChart::weaponGeomAt(const BubbleAttack &attack, double x) const
{
    if (!weaponById(attack.weapon) || !(x > 0 && x < 1))
        return std::nullopt;
    const auto at = positionOf(attack.attacker);
    if (!at)
        return std::nullopt;
    const QPointF p = *at;
    const double r = radiusFor(attack.attacker);
    const BubbleSwingPose pose = bubbleSwingPose(attack.style, x, attack.side, attack.combo > 2);
    const double held = heldScale(attack.weapon);
    const double k = m_reducedMotion ? 1 : 1.3;
    const double l0 = 2 * r * 0.92 * held;
    double phi = attackAngle(attack.dir) + pose.angle;
    // A lifted weapon turns straight up, unless it would then cross the chart's top edge at y = 0;
    // in that case it turns straight down. With r = 40 and g = 100 it needs 102 above the centre,
    // so an attacker at y = 90 holds it downwards.
    if (pose.lift > 0) {
        const double g = l0 * k * 1.55 * (attack.combo < 3 ? 1 : 1.2);
        const double up = p.y() - (0.45 * r + 0.84 * g) >= 0 ? -kAtkPi / 2 : kAtkPi / 2;
        phi = bubbleLerpAngle(phi, up, pose.lift);
    }
    const QPointF swingHand = p + QPointF(std::cos(phi), std::sin(phi)) * pose.reach * r;
    const QPointF restHand = p + QPointF(-0.8 * r, 0.72 * r);
    BubbleWeaponGeom g;
    // Hand, angle and length share one blend factor, so at 0 the weapon is exactly at rest and at
    // 1 fully in the swing, with no jump in between.
    g.hand = restHand + (swingHand - restHand) * pose.blend;
    g.angle = bubbleLerpAngle(kRestAngle, phi, pose.blend);
    g.length = l0 + (l0 * k * pose.scale - l0) * pose.blend;
    const QPointF along(std::cos(g.angle), std::sin(g.angle));
    g.tip = g.hand + along * 0.79 * g.length;
    g.inner = g.hand + along * (attack.style == BubbleSwingStyle::quick ? 0.4 : 0.6) * g.length;
    return g;
}

// Clears the lunge's path. The target is left alone, since the attacker is heading for it.
void BubbleChart::shoveAside(const BubbleAttack &attack)
{
    const auto at = positionOf(attack.attacker);
    if (!at)
        return;
    const QPointF p = *at;
    for (const BubbleParticipant &other : std::as_const(m_participants)) {
        const QString &id = other.identity;
        if (id == attack.attacker || (attack.target && id == *attack.target))
            continue;
        const auto q = positionOf(id);
        if (!q)
            continue;
        const double m = reachFor(attack.attacker) + reachFor(id) + 3;
        const QPointF rel = *q - p;
        if (attackLength(rel) >= m)
            continue;
        // Splits the offset into a part along the lunge and a part across it. The along part is
        // kept and the across part is set so that the distance becomes m: with m = 100 and 60
        // along, the bubble ends up 80 to the side.
        const double along = rel.x() * attack.dir.x() + rel.y() * attack.dir.y();
        QPointF w = rel - attack.dir * along;
        // A bubble right on the path has no side of its own, so it goes to a fixed perpendicular
        // of the direction.
        if (attackLength(w) < 0.5)
            w = QPointF(-attack.dir.y(), attack.dir.x());
        const QPointF side = w / attackLength(w);
        m_memory->positions.insert(id, p + attack.dir * along + side * std::sqrt(std::max(0.0, m * m - along * along)));
        if (!m_reducedMotion)
            m_velocity.insert(id, attackClampSpeed(m_velocity.value(id) + side * 0.5));
    }
}

void BubbleChart::stepAttack(BubbleAttack &attack)
{
    attack.elapsed += kStep;
    const auto at = positionOf(attack.attacker);
    if (!at)
        return;
    QPointF p = *at;
    // Keeps aiming at a target that moves. Closer than 1 the direction is unreliable, so the last
    // one stays.
    if (attack.target)
        if (const auto t = positionOf(*attack.target); t && attackLength(*t - p) > 1)
            attack.dir = (*t - p) / attackLength(*t - p);
    if (attack.origin && attack.lungeTime > 0) {
        if (const auto s = strikePoint(attack, *attack.origin)) {
            const double u = std::clamp(attack.elapsed / attack.lungeTime, 0.0, 1.0);
            double e = 0;
            // The first quarter of the lunge pulls back by up to 6% of the way, then the attacker
            // speeds off. Both formulas give 0 where they meet, so there is no jump; halfway
            // through the second part e is 0.4, and at its end 1.
            if (u < 0.25) {
                e = -0.06 * std::sin(kAtkPi * u / 0.25);
            } else {
                const double v = (u - 0.25) / 0.75;
                e = v * v * (2.2 - 1.2 * v);
            }
            p = *attack.origin + (*s - *attack.origin) * e;
            // Stored before shoveAside() runs, because that reads the attacker's position back
            // through positionOf().
            m_memory->positions.insert(attack.attacker, p);
            shoveAside(attack);
        }
        // Without an origin this block is skipped, so the finished lunge stops dictating the
        // attacker's position.
        if (attack.elapsed >= attack.lungeTime)
            attack.origin.reset();
    }
    const double x = attack.progress();
    if (x > 0 && x < 1 && weaponById(attack.weapon) && !m_reducedMotion) {
        const BubbleSwingPose pose = bubbleSwingPose(attack.style, x, attack.side, attack.combo > 2);
        if (pose.active) {
            const double from = attack.lastProgress.value_or(x);
            // The ribbon is shared between the attack and m_ribbons, so a trail can go on fading
            // after its attack is gone.
            if (!attack.ribbon) {
                attack.ribbon = attack.style == BubbleSwingStyle::quick
                                    ? std::make_shared<SwooshRibbon>(0.22, 1, QRgb(0xFFFF86B0))
                                    : std::make_shared<SwooshRibbon>(0.16, 0.55);
                if (std::find(m_ribbons.begin(), m_ribbons.end(), attack.ribbon) == m_ribbons.end())
                    m_ribbons.push_back(attack.ribbon);
            }
            // Fills in four poses per step so that a fast arc looks round rather than angular.
            // Each point gets the time it stands for: the first lies 0.75 of a step back, the
            // fourth is at m_clock.
            for (int i = 1; i <= 4; ++i) {
                const auto g = weaponGeomAt(attack, from + (x - from) * i / 4);
                if (!g)
                    continue;
                if (attack.lastTip)
                    trailSparks(m_sparks, attack.weapon, *attack.lastTip, g->tip, m_random, 0.004);
                attack.ribbon->points.push_back({m_clock - (1 - i / 4.0) * kStep, g->inner, g->tip});
                attack.lastTip = g->tip;
            }
        } else {
            // Letting go of the ribbon makes the next active phase start a new one instead of
            // joining on to the old. The tip is still followed, so trail sparks begin where the
            // weapon is now.
            attack.ribbon.reset();
            const auto g = weaponGeom(attack);
            attack.lastTip = g ? std::optional<QPointF>(g->tip) : std::nullopt;
        }
        attack.lastProgress = x;
    }
    // The fired flag makes the shockwave go off once, although x stays past 0.56 on later steps.
    if (attack.style == BubbleSwingStyle::slam && !attack.fired && x >= 0.56) {
        attack.fired = true;
        const QPointF c = positionOf(attack.attacker).value_or(p);
        m_shockwaves.push_back({c, attack.areaRadius, 0});
        if (!m_reducedMotion) {
            const double r = radiusFor(attack.attacker);
            // One spark every 10 degrees, shifted by less than that gap, so the ring stays even
            // without looking regular. The three colours get 12 sparks each.
            for (int i = 0; i < 36; ++i) {
                HitSpark s;
                s.kind = HitSparkKind::sparkle;
                const double theta = 2 * kAtkPi * i / 36 + 0.1 * m_random.uniform();
                const QPointF ray(std::cos(theta), std::sin(theta));
                s.pos = c + ray * r;
                s.vel = ray * (attack.areaRadius / 0.42 * (0.8 + 0.3 * m_random.uniform()));
                s.life = 0.5 + 0.2 * m_random.uniform();
                s.size = 7 + 4 * m_random.uniform();
                static constexpr QRgb kRing[] = {0xFFC58CFF, 0xFF7FE3FF, 0xFFFFFFFF};
                s.color = kRing[i % 3];
                m_sparks.push_back(s);
            }
            shake(5);
        }
    }
    // Index, not reference: landing may drop this attack's hits (a knock on its own attacker).
    for (std::size_t i = 0; i < attack.hits.size(); ++i) {
        if (attack.hits[i].landed || attack.hits[i].at > attack.elapsed)
            continue;
        // Marked before landing so that no later step lands it again; land() works on a copy that
        // does not depend on the list.
        attack.hits[i].landed = true;
        BubblePendingHit hit = attack.hits[i];
        land(attack, hit);
        // Other hits already due stay unlanded and follow on a later step, so each impact gets its
        // own pause.
        if (m_hitStop > 0)
            break;
    }
}

// Drops the swing without landing its remaining hits, unlike startAttack(), which lands them when
// it replaces a swing.
void BubbleChart::cancelAttack(const QString &attacker)
{
    m_attacks.erase(attacker);
}

// Applies one hit. The signal and the impact burst come with reduced motion too; knock, flinch,
// spin, daze, shake and combo label do not. Nothing happens if either side has no position.
void BubbleChart::land(BubbleAttack &attack, BubblePendingHit &hit)
{
    const auto a = positionOf(attack.attacker);
    const auto b = positionOf(hit.target);
    if (!a || !b)
        return;
    Q_EMIT hitLanded(attack.attacker, hit.target);
    const QPointF d = *b - *a;
    // The push goes from attacker to target. When the centres coincide, the swing's direction
    // stands in.
    const QPointF n = attackLength(d) >= 0.1 ? d / attackLength(d) : attack.dir;
    const double strength = bubbleKnockStrength(attack.weapon);
    const QPointF point = *b - n * radiusFor(hit.target);
    const bool finisher = attack.combo >= 3;
    const double m = finisher ? 1.6 : 1;
    impactBurst(m_sparks, point, n, m_random, (hit.last ? strength : 0.5 * strength) * m);
    if (m_reducedMotion)
        return;
    hitBurst(m_sparks, attack.weapon, point, n, !hit.last ? 14 : (finisher ? 44 : 30), m_random, m);
    // An earlier hit of several only nudges the target. It leaves the target's own swing running
    // and adds no daze or combo label.
    if (!hit.last) {
        m_velocity.insert(hit.target, attackClampSpeed(m_velocity.value(hit.target) + n * 0.35));
        m_flinch.insert(hit.target, {0, attackAngle(n)});
        m_hitStop = 0.03;
        shake(2.5);
        return;
    }
    const double size = bubbleSizeKnock(radiusFor(attack.attacker), radiusFor(hit.target));
    const double speed = bubbleKnockSpeed(attack.weapon);
    const double c = attack.combo == 2 ? 1.3 : (attack.combo >= 3 ? 2 : 1);
    // A full knock cancels the target's own swing. The address check spares the attack being
    // landed, since erasing that one would leave the reference in use dangling.
    if (const auto own = m_attacks.find(hit.target); own != m_attacks.end() && &own->second != &attack) {
        own->second.ribbon.reset();
        m_attacks.erase(own);
    }
    // Being knocked also cancels the local user's waiting press.
    if (localId() == hit.target)
        m_queuedTarget.reset();
    m_velocity.insert(hit.target, attackClampSpeed(m_velocity.value(hit.target) + n * speed * c * size));
    m_hitStop = finisher ? 0.14 : 0.075;
    shake((3 * strength + 3) * (finisher ? 1.8 : 1));
    m_flinch.insert(hit.target, {0, attackAngle(n)});
    // The sign of the cross product tells to which side of the swing the target is pushed, and it
    // spins that way. For a nearly straight hit the sign means little, so the swing's side
    // decides.
    const double k = attack.dir.x() * n.y() - attack.dir.y() * n.x();
    const double sense = std::abs(k) <= 0.05 ? attack.side : (k > 0 ? 1 : -1);
    // Keeps the current angle, so a bubble already spinning does not jump.
    m_spin.insert(hit.target, {m_spin.value(hit.target).angle, sense * (6 * strength + 9) * c * size});
    m_velocity.remove(attack.attacker);
    m_dazed.insert(hit.target, {0, finisher ? 2.2 : 0.25 * strength + 1.2});
    // The second hit shows "x2" and the third "x3!", 14 above the target's upper edge.
    if (attack.combo >= 2)
        m_comboPops.push_back({*b - QPointF(0, radiusFor(hit.target) + 14),
                               QStringLiteral("x%1%2").arg(attack.combo).arg(finisher ? QStringLiteral("!") : QString()),
                               finisher, 0});
}

// A weaker shake never cuts a stronger one short. An amplitude of 6 with 0.15 left counts as 3, so
// shake(2.5) stays at 3 and shake(5) raises it to 5. The time starts again either way.
void BubbleChart::shake(double amplitude)
{
    if (m_reducedMotion)
        return;
    const double running = m_shakeLeft > 0 ? m_shakeAmp * m_shakeLeft / 0.3 : 0;
    m_shakeAmp = std::max(amplitude, running);
    m_shakeLeft = 0.3;
}

// Own packets are ignored because attackFromMe() has already started that swing. Decoding and the
// target check come before the limiter, so a packet that fails them is never put to it.
void BubbleChart::onPacket(const QString &sender, const QString &text)
{
    const auto me = localId();
    if (!m_started || m_paused || !me || sender == *me || !present(sender))
        return;
    const auto swing = BubbleSwing::decode(text);
    if (!swing)
        return;
    // A swing without a target is accepted; one aimed at its sender or at someone not present is
    // dropped.
    if (swing->to && (*swing->to == sender || !present(*swing->to)))
        return;
    const double t = now();
    if (!m_limiter.allow(sender, t))
        return;
    QStringList area;
    // The sent list counts only if the sender's weapon, as known here, has an area style. Absent
    // ids and the sender are filtered out.
    if (isAreaStyle(bubbleSwingStyle(weaponOf(sender))))
        for (const QString &id : swing->area)
            if (id != sender && present(id))
                area << id;
    // The combo used is what the sender's counter makes of the claimed number, not the number
    // itself.
    const int combo = counterOf(sender).accept(swing->combo, t);
    startAttack(sender, swing->to, area, combo);
    rebuild();
}

} // namespace voice_view
