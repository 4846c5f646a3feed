#pragma once
// The geometry of a tier's lightning: bolts with their branches, sky flickers and spark
// particles, all drawn from a generator seeded by the tier, so a tier always looks the same. Made
// once per tier and kept by whoever paints it; a frame only reads it.
//
// Scene units: x in window heights from the horizontal centre, y in window heights from the top.
// Every bolt ends at the impact point (0, 0.72).
#include <QList>
#include <QPointF>

#include <array>
#include <memory>

struct SparksStrikeTier;

namespace sparks::scene {

inline constexpr QPointF kImpact{0, 0.72};
inline constexpr double kCounterY = 0.4; // the counter's centre, window heights
inline constexpr int kBoltDepth = 6;     // 65 points
inline constexpr int kGrowMs = 200;      // a bolt reaches the ground this long after it starts
inline constexpr int kBoltMs = 390;      // a bolt's flashes after it struck

struct Branch
{
    double at = 0; // share of the bolt's length where it leaves it, and of its growth
    QList<QPointF> path;
    double width = 0.55;
};

struct Bolt
{
    QList<QPointF> path;
    QList<Branch> branches;
    int startMs = 0;
    double width = 1;
};

struct Flicker
{
    double startMs = 0;
    double x = 0;
    QList<QPointF> path;
    double strength = 1;
};

struct Particle
{
    enum Kind { PackColor = 0, CoreColor = 1, Gold = 2 };
    double launchMs = 0;
    double vx = 0; // window heights per second
    double vy = 0;
    double size = 16;   // px
    double twinkle = 3; // cycles per second
    double phase = 0;
    double gatherMs = 0;
    int kind = PackColor;
};

struct Scene
{
    int tier = 0;
    QList<Bolt> bolts; // the main bolt first
    QList<Flicker> flickers;
    QList<Particle> particles;
};

Scene build(const SparksStrikeTier &tier);

// The scenes built so far, one per tier, made on first use.
class Scenes
{
public:
    const Scene &forTier(const SparksStrikeTier &tier);

private:
    std::array<std::unique_ptr<Scene>, 4> m_scenes;
};

// The flash pattern of a bolt `s` ms after it struck: 1, 0.3, 0.95, 0.45, then a fade to 0 at
// 390 ms.
double boltAlpha(double s);

// Where a particle is at `ms` in a W x H window, with its alpha and drawn size before the
// twinkle; alpha 0 before launch.
struct ParticleState
{
    QPointF at;
    double alpha = 0;
    double growth = 0;
};
ParticleState particleAt(const Particle &particle, double ms, double width, double height);

} // namespace sparks::scene
