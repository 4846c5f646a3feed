#pragma once
// The short-lived particles of swings in the bubble chart: sparks that burst from hits and trail
// from some blades, the swoosh ribbon that follows a cutting blade and a slam's shockwave. The
// emitters append to the chart's own lists, which are reserved once and compacted in place.
#include <QPointF>
#include <QRgb>
#include <QString>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace voice_view {

// The chart's random source: uniform draws from [0, 1) and integer choices.
class BubbleRandom
{
public:
    BubbleRandom() : m_engine(std::random_device{}()) {}
    explicit BubbleRandom(std::uint32_t seed) : m_engine(seed) {}
    void seed(std::uint32_t seed) { m_engine.seed(seed); }
    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine); }
    int below(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(m_engine); }

private:
    std::mt19937 m_engine;
};

// Declaration order is the index.
enum class HitSparkKind { ember, petal, drop, sparkle, ring, star };

struct HitSpark
{
    HitSparkKind kind = HitSparkKind::star;
    QRgb color = 0xFFFFFFFF;
    QPointF pos;
    QPointF vel; // px/s
    double age = 0;
    double life = 0;
    double size = 0;
    double rot = 0;
    double spin = 0;
    // One 16 ms step: gravity and drag of the kind, then position and rotation.
    void step();
    bool dead() const { return age >= life; }
};

struct SparkSet
{
    HitSparkKind kind = HitSparkKind::ember;
    std::vector<QRgb> colors;
};

// The sparks a weapon makes; none for weapons without sparks.
std::optional<SparkSet> hitSparksFor(const std::optional<QString> &weaponId);
double bubbleSparkSize(HitSparkKind kind, BubbleRandom &random);
double bubbleSparkGravity(HitSparkKind kind);
double bubbleSparkDrag(HitSparkKind kind);

// The weapon's burst at a hit: `count` sparks in a fan around `dir`.
void hitBurst(std::vector<HitSpark> &out, const std::optional<QString> &weaponId, QPointF point, QPointF dir,
              int count, BubbleRandom &random, double scale);
// Every hit's ring and eight stars.
void impactBurst(std::vector<HitSpark> &out, QPointF point, QPointF dir, BubbleRandom &random, double strength);
// Sparks along the blade from the previous tip to the current one (`dt` seconds apart).
void trailSparks(std::vector<HitSpark> &out, const std::optional<QString> &weaponId, QPointF from, QPointF to,
                 BubbleRandom &random, double dt);

struct RibbonPoint
{
    double at = 0; // motion-clock time it was added
    QPointF inner;
    QPointF tip;
};

struct SwooshRibbon
{
    SwooshRibbon(double life, double opacity, std::optional<QRgb> glow = std::nullopt)
        : life(life), opacity(opacity), glow(glow)
    {
        points.reserve(64);
    }
    QRgb color = 0xFFFFFFFF;
    double life;
    double opacity;
    std::optional<QRgb> glow;
    std::vector<RibbonPoint> points;
    // Drops the points older than `life` at `now` (one exactly `life` old stays); whether any is left.
    bool prune(double now);
};

struct Shockwave
{
    QPointF center;
    double radius = 0;
    double age = 0;
};

struct ComboPop
{
    QPointF pos;
    QString text;
    bool big = false;
    double age = 0;
};

// Removes the elements `dead` answers for, keeping the others' order, without reallocating.
template <typename T, typename Dead> void compactInPlace(std::vector<T> &list, Dead dead)
{
    std::size_t keep = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!dead(list[i])) {
            if (keep != i)
                list[keep] = std::move(list[i]);
            ++keep;
        }
    list.resize(keep);
}

} // namespace voice_view
