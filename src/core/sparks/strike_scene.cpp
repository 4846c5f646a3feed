/*
 * Builds a tier's lightning once as plain geometry with start times, then tells for a given moment
 * how bright a bolt is and where a particle flies. The bolts are made before the particles, which
 * take their launch times from them. One seeded generator feeds everything in sequence, so adding,
 * removing or reordering a draw changes what is made after it. Scenes keeps the results, and the
 * functions used per frame draw no random numbers.
 */
#include "core/sparks/strike_scene.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/cosmetics/lightning.h"
#include "core/sparks/sparks_strike.h"
#include "core/voice_view/bubble_curves.h"

namespace sparks::scene {

namespace {

constexpr quint32 kSeedStep = 7919;
constexpr double kTop = -0.03;
// With kGrowMs (200) this lands the main bolt 260 ms after the charge, which equals kImpactMs,
// when the strike sound and the shake begin. Change these values together.
constexpr int kBoltLeadMs = 60;     // after the charge
constexpr int kSecondaryGapMs = 28; // between the secondary bolts' starts
constexpr int kGatherMs = 380;
constexpr double kGravity = 1.05; // window heights per second squared, halved
constexpr double kGroundSlackPx = 4;

class Draws
{
public:
    explicit Draws(quint32 seed) : m_generator(seed) {}
    double r() { return m_generator.generateDouble(); }
    int pick(int n) { return int(m_generator.bounded(n)); }
    QRandomGenerator &generator() { return m_generator; }

private:
    QRandomGenerator m_generator;
};

Bolt makeBolt(Draws &d, int side, bool secondary, int start, double width)
{
    Bolt bolt;
    bolt.startMs = start;
    bolt.width = width;
    // The main bolt starts 0.05 to 0.17 from the centre and secondary ones 0.22 to 0.50, so they
    // stay apart at the top and meet at the impact point.
    const double x = secondary ? 0.22 + 0.28 * d.r() : 0.05 + 0.12 * d.r();
    bolt.path = cosmetics::lightningJag(d.generator(), QPointF(side * x, kTop), kImpact, kBoltDepth, 0.42);
    const int n = 2 + d.pick(2);
    for (int i = 0; i < n; ++i) {
        Branch branch;
        // Spreads the forks down the bolt: two of them leave at 0.18 to 0.30 and 0.43 to 0.55.
        // With three, the last stays below 0.64, so the index taken from it is within the path; on
        // 65 points, 0.5 gives point 32.
        branch.at = 0.18 + i * 0.5 / n + 0.12 * d.r();
        const QPointF from = bolt.path[qsizetype(std::lround((bolt.path.size() - 1) * branch.at))];
        const int direction = d.pick(2) == 1 ? -1 : 1;
        const double dx = direction * (0.07 + 0.12 * d.r());
        const double dy = 0.08 + 0.14 * d.r();
        branch.path = cosmetics::lightningJag(d.generator(), from, from + QPointF(dx, dy), 4, 0.5);
        branch.width = 0.55;
        // The share and the middle point are copied out before the branch is moved into the list,
        // since the sub-branch still needs them.
        const double at = branch.at;
        const QPointF middle = branch.path[branch.path.size() / 2];
        bolt.branches.append(std::move(branch));
        if (d.r() < 0.5) {
            Branch sub;
            const double sx = direction * (0.03 + 0.05 * d.r());
            const double sy = 0.04 + 0.05 * d.r();
            sub.path = cosmetics::lightningJag(d.generator(), middle, middle + QPointF(sx, sy), 3, 0.5);
            sub.at = at + 0.06;
            sub.width = 0.35;
            bolt.branches.append(std::move(sub));
        }
    }
    return bolt;
}

} // namespace

Scene build(const SparksStrikeTier &tier)
{
    Scene scene;
    scene.tier = tier.index;
    Draws d(quint32(tier.index + 1) * kSeedStep);
    const int T = tier.chargeMs;
    scene.bolts.append(makeBolt(d, 1, false, T + kBoltLeadMs, tier.boltWidth));
    // Secondary bolts alternate sides, beginning opposite the main one. On tier 3 the fifth starts
    // at 1850 + 60 + 5 * 28 = 2050 ms.
    for (int i = 1; i < tier.bolts; ++i) {
        const double w = (0.55 + 0.25 * d.r()) * (tier.index == 3 ? 1.35 : 1.0);
        scene.bolts.append(makeBolt(d, i % 2 == 1 ? -1 : 1, true, T + kBoltLeadMs + kSecondaryGapMs * i, w));
    }
    const int n = tier.flickers;
    for (int i = 0; i < n; ++i) {
        Flicker f;
        // The share rises with i and stays between 0 and 1, so flickers start in order, from 120
        // ms up to 260 ms before the charge ends, and grow stronger. This needs a charge longer
        // than 380 ms; the tier without a charge has no flickers.
        const double share = (i + 0.3 + 0.5 * d.r()) / (n + 0.2);
        f.startMs = std::pow(share, 0.8) * (T - 380) + 120;
        f.x = (2 * d.r() - 1) * 0.4;
        const double endX = f.x + (2 * d.r() - 1) * 0.08;
        const double endY = 0.14 + 0.16 * d.r();
        f.path = cosmetics::lightningJag(d.generator(), QPointF(f.x, kTop), QPointF(endX, endY), 5, 0.45);
        f.strength = 0.55 + 0.45 * share;
        scene.flickers.append(std::move(f));
    }
    const int N = tier.particles;
    const auto bolts = int(scene.bolts.size());
    for (int i = 0; i < N; ++i) {
        Particle p;
        // Every third particle comes from a secondary bolt, taken in turn: with six bolts,
        // particle 2 uses bolt 1 and particle 5 uses bolt 2. The check for two bolts also prevents
        // a remainder by zero.
        const int source = (i % 3 == 2 && bolts >= 2) ? 1 + (i / 3) % (bolts - 1) : 0;
        // Since y grows downwards, minus a quarter turn points up; particles fan out by up to 1.15
        // radians to either side.
        const double theta = (2 * d.r() - 1) * 1.15 - std::numbers::pi / 2;
        const double s = (0.55 + 0.75 * d.r()) * tier.particleSpeed;
        p.launchMs = scene.bolts[source].startMs + kGrowMs + 70 * d.r();
        p.vx = s * std::cos(theta);
        p.vy = s * std::sin(theta);
        p.size = 16 + 18 * d.r();
        p.twinkle = 3 + 5 * d.r();
        p.phase = 2 * std::numbers::pi * d.r();
        // Particles leave for the counter one after another within 260 ms. With the 380 ms flight
        // the last arrives before T + 1890, just ahead of the end of the count at T + 1900.
        p.gatherMs = T + 1250 + 260.0 * i / N;
        p.kind = (tier.index == 3 && i % 3 == 0) ? Particle::Gold
                 : i % 5 == 0                    ? Particle::CoreColor
                                                 : Particle::PackColor;
        scene.particles.append(p);
    }
    return scene;
}

// The index alone picks the slot, so the first tier passed for an index decides its scene. A built
// scene is not replaced, and the reference stays valid as long as this object.
const Scene &Scenes::forTier(const SparksStrikeTier &tier)
{
    auto &slot = m_scenes[size_t(std::clamp(tier.index, 0, 3))];
    if (!slot)
        slot = std::make_unique<Scene>(build(tier));
    return *slot;
}

// Times before the strike (negative s) give 1, so a bolt that is still growing is fully bright.
// The closing fade starts at 0.8 and passes 0.4 at 290 ms; its 200 is kBoltMs less 190.
double boltAlpha(double s)
{
    if (s < 50)
        return 1;
    if (s < 90)
        return 0.3;
    if (s < 150)
        return 0.95;
    if (s < 190)
        return 0.45;
    if (s < kBoltMs)
        return 0.8 * (1 - (s - 190) / 200);
    return 0;
}

ParticleState particleAt(const Particle &particle, double ms, double width, double height)
{
    ParticleState state;
    const double tau = (ms - particle.launchMs) / 1000;
    if (tau < 0)
        return state;
    const QPointF impact(width / 2 + kImpact.x() * height, kImpact.y() * height);
    // With vy -1 and a height of 1000, half a second puts the particle at 720 - 500 + 262.5 =
    // 482.5. The next line stops it 4 px below the impact point, so it slides along the ground
    // instead of falling on.
    QPointF at = impact + QPointF(particle.vx * tau * height, (particle.vy * tau + kGravity * tau * tau) * height);
    at.setY(std::min(at.y(), impact.y() + kGroundSlackPx));
    double growth = std::min(1.0, tau / 0.08);
    double alpha = 1;
    // While gathering, the flight goes on underneath and is blended towards the counter, so there
    // is no jump when h leaves 0. The particle shrinks to half and fades over the last quarter: at
    // h 0.9 alpha is 0.4.
    const double h = std::clamp((ms - particle.gatherMs) / kGatherMs, 0.0, 1.0);
    if (h > 0) {
        const double e = voice_view::curves::easeInOutCubic(h);
        const QPointF counter(width / 2, kCounterY * height);
        at = at + (counter - at) * e;
        if (h > 0.75)
            alpha = 1 - (h - 0.75) / 0.25;
        growth *= 1 - 0.5 * e;
    }
    state.at = at;
    state.alpha = alpha;
    state.growth = growth;
    return state;
}

} // namespace sparks::scene
