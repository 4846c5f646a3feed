/*
 * Creates the sparks of hits and swings and moves them step by step. The weapon's id selects a
 * kind and three colours, and the kind then sets gravity, drag and size. hitBurst() and
 * trailSparks() add nothing for a weapon without a set, while impactBurst() works for any hit. All
 * of them append to the caller's list, and step() only ages and moves a spark, so whoever holds
 * the list decides when to drop it.
 */
#include "core/voice_view/bubble_effects.h"

#include <algorithm>
#include <cmath>

namespace voice_view {

namespace {
// Each step() advances by this fixed time, whatever time has really passed, so the sparks' pace
// depends on how often it is called.
constexpr double kSparkStep = 0.016;
constexpr QRgb kSparkWhite = 0xFFFFFFFF;

double sparkAngle(QPointF v)
{
    return std::atan2(v.y(), v.x());
}
} // namespace

// Y grows downwards, so negative values rise: embers and sparkles float up, petals sink slowly and
// drops fall fast. The return after the switch covers a value outside the enum.
double bubbleSparkGravity(HitSparkKind kind)
{
    switch (kind) {
    case HitSparkKind::ember:
        return -60;
    case HitSparkKind::petal:
        return 45;
    case HitSparkKind::drop:
        return 520;
    case HitSparkKind::sparkle:
        return -20;
    case HitSparkKind::ring:
    case HitSparkKind::star:
        return 0;
    }
    return 0;
}

// A decay rate, not a factor: step() puts it through exp(), so a star at 4.0 keeps about 94% of
// its speed each step.
double bubbleSparkDrag(HitSparkKind kind)
{
    switch (kind) {
    case HitSparkKind::ember:
        return 2.2;
    case HitSparkKind::petal:
        return 2.6;
    case HitSparkKind::drop:
        return 0.6;
    case HitSparkKind::sparkle:
        return 3.2;
    case HitSparkKind::ring:
        return 0;
    case HitSparkKind::star:
        return 4.0;
    }
    return 0;
}

// Rings and stars return a fixed size and use up no random number; the other kinds use one.
double bubbleSparkSize(HitSparkKind kind, BubbleRandom &random)
{
    switch (kind) {
    case HitSparkKind::ember:
        return 3.2 + 2.8 * random.uniform();
    case HitSparkKind::petal:
        return 7 + 4 * random.uniform();
    case HitSparkKind::drop:
        return 3.4 + 2.4 * random.uniform();
    case HitSparkKind::sparkle:
        return 6.5 + 4.5 * random.uniform();
    case HitSparkKind::ring:
    case HitSparkKind::star:
        return 4;
    }
    return 4;
}

// Gravity is added before damping, and the position moves with the new speed. A drop at rest gains
// 8.32 downwards, keeps about 8.24 after drag and falls about 0.13 in its first step.
void HitSpark::step()
{
    age += kSparkStep;
    const double damp = std::exp(-bubbleSparkDrag(kind) * kSparkStep);
    vel = QPointF(vel.x(), vel.y() + bubbleSparkGravity(kind) * kSparkStep) * damp;
    pos += vel * kSparkStep;
    rot += spin * kSparkStep;
}

// Returns nothing for no weapon or an id not listed here, which is how the bursts know to stay
// out.
std::optional<SparkSet> hitSparksFor(const std::optional<QString> &weaponId)
{
    if (!weaponId)
        return std::nullopt;
    const QString &id = *weaponId;
    if (id == QLatin1String("flail"))
        return SparkSet{HitSparkKind::ember, {0xFFFFE08A, 0xFFFFA53A, 0xFFFF5A14}};
    if (id == QLatin1String("katana"))
        return SparkSet{HitSparkKind::petal, {0xFFFFB3CF, 0xFFFF86B0, 0xFFFFF0F5}};
    if (id == QLatin1String("trident"))
        return SparkSet{HitSparkKind::drop, {0xFF7FD4FF, 0xFF2F98E0, 0xFFE6F8FF}};
    if (id == QLatin1String("crystal_staff"))
        return SparkSet{HitSparkKind::sparkle, {0xFFC58CFF, 0xFF7FE3FF, kSparkWhite}};
    return std::nullopt;
}

void hitBurst(std::vector<HitSpark> &out, const std::optional<QString> &weaponId, QPointF point, QPointF dir,
              int count, BubbleRandom &random, double scale)
{
    const auto set = hitSparksFor(weaponId);
    if (!set)
        return;
    const double base = sparkAngle(dir);
    const int n = int(set->colors.size());
    for (int i = 0; i < count; ++i) {
        HitSpark s;
        s.kind = set->kind;
        // Spreads the sparks in a fan 2.6 radians wide around the hit's direction, 1.3 to each
        // side.
        const double theta = base + (random.uniform() - 0.5) * 2.6;
        const double speed = (300 * random.uniform() + 140) * scale;
        // Colours go round in turn, so 14 sparks in three colours split 5, 5 and 4.
        s.color = set->colors[std::size_t(i % n)];
        s.pos = point;
        s.vel = QPointF(std::cos(theta), std::sin(theta)) * speed;
        s.life = 0.6 + 0.45 * random.uniform();
        // Scale acts fully on speed but only a fifth on size: at 1.6 speeds run from 224 to 704,
        // while sizes grow by 12%.
        s.size = bubbleSparkSize(s.kind, random) * (0.8 + 0.2 * scale);
        s.spin = (random.uniform() - 0.5) * 12;
        out.push_back(s);
    }
}

void impactBurst(std::vector<HitSpark> &out, QPointF point, QPointF dir, BubbleRandom &random, double strength)
{
    // A hit of strength 2 gives x = 1.7 and a ring of size 71.4; even at strength 0 the burst
    // keeps 0.8 of its base size.
    const double x = 0.8 + 0.45 * strength;
    const double base = sparkAngle(dir);
    HitSpark ring;
    ring.kind = HitSparkKind::ring;
    ring.pos = point;
    ring.life = 0.34;
    ring.size = 42 * x;
    out.push_back(ring);
    for (int i = 0; i < 8; ++i) {
        HitSpark s;
        s.kind = HitSparkKind::star;
        s.pos = point;
        const double theta = base + (random.uniform() - 0.5) * 2.2;
        s.vel = QPointF(std::cos(theta), std::sin(theta)) * ((230 * random.uniform() + 170) * x);
        s.life = 0.32 + 0.16 * random.uniform();
        s.size = (6 + 4 * random.uniform()) * x;
        s.spin = (random.uniform() - 0.5) * 10;
        out.push_back(s);
    }
}

void trailSparks(std::vector<HitSpark> &out, const std::optional<QString> &weaponId, QPointF from, QPointF to,
                 BubbleRandom &random, double dt)
{
    const auto set = hitSparksFor(weaponId);
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    // Besides skipping a tip that hardly moved, this keeps len away from zero for the division
    // below.
    if (!set || len < 0.5)
        return;
    // About one spark per 7 of distance, between 1 and 4: a path of 20 gets 3.
    const int count = std::clamp(int(std::ceil(len / 7)), 1, 4);
    // The tip's speed over this stretch; without a positive dt it is zero and only the sideways
    // drift remains.
    const QPointF w = dt > 0 ? d / dt : QPointF();
    const QPointF n(-d.y() / len, d.x() / len);
    for (int i = 0; i < count; ++i) {
        HitSpark s;
        s.kind = set->kind;
        // Each spark falls at random within its own equal slice of the path, so they cover it
        // without clumping at one end.
        const double t = (i + random.uniform()) / count;
        const QPointF base = from + d * t;
        // The same number sets both the sideways offset and the sideways speed, so a spark drifts
        // away from the path on the side where it starts.
        const double j = random.uniform() - 0.5;
        switch (s.kind) {
        case HitSparkKind::ember:
            // Embers lag slightly behind the swing, petals are carried a little with it and drops
            // are flung forward the most; sparkles take none of its speed.
            s.vel = -0.08 * w + n * j * 60;
            s.life = 0.45 + 0.3 * random.uniform();
            break;
        case HitSparkKind::petal:
            s.vel = 0.12 * w + n * j * 90;
            s.life = 0.8 + 0.4 * random.uniform();
            break;
        case HitSparkKind::drop:
            s.vel = 0.35 * w + n * j * 120;
            s.life = 0.45 + 0.25 * random.uniform();
            break;
        default:
            s.vel = n * j * 50;
            s.life = 0.55 + 0.35 * random.uniform();
            break;
        }
        s.color = set->colors[std::size_t(random.below(int(set->colors.size())))];
        s.pos = base + n * j * 6;
        s.size = bubbleSparkSize(s.kind, random) * 0.85;
        s.spin = (random.uniform() - 0.5) * 12;
        out.push_back(s);
    }
}

// A point exactly as old as life is not yet over the limit. Returns false once no points are left,
// which tells the caller that the ribbon is finished.
bool SwooshRibbon::prune(double now)
{
    compactInPlace(points, [&](const RibbonPoint &p) { return now - p.at > life; });
    return !points.empty();
}

} // namespace voice_view
