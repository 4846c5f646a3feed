#pragma once
// The short lightning strike that lands on an avatar each time its play counter rises: its
// 1400 ms timeline and, as pure functions of the timeline value and the avatar's size, the bolt
// and its fork, the draw and fade of the bolt, the white and gold flash, the avatar's pop and the
// sixteen spark lines. The drawing lives in kit/cosmetics/lightning_strike.
#include <QColor>
#include <QList>
#include <QPointF>

#include <array>
#include <optional>

namespace cosmetics::avatar_strike {

inline constexpr double kPlayMs = 1400;
// Reduced motion shows the end of a play: from 0.42 to 1 in 350 ms.
inline constexpr double kReducedFrom = 0.42;
inline constexpr double kReducedMs = 350;
inline constexpr int kSparkCount = 16;
inline constexpr QRgb kGold = 0xFFE8C98A;

// Where a play stands: the timeline value t (0 to 1) and whether it runs. Nothing plays for the
// counter the view starts with, only for a later one above the one before it.
class Timeline
{
public:
    explicit Timeline(int trigger) : m_trigger(trigger) {}

    // A counter above the previous one starts a play (again from the start if one runs) and
    // answers true; an equal or lower one only becomes the previous one.
    bool setTrigger(int trigger, bool reducedMotion);
    // Moves a running play on by `ms`; it stops at 1.
    void advance(double ms);
    // Rests where it is: a play stopped halfway keeps showing its frame.
    void stop() { m_running = false; }

    int trigger() const { return m_trigger; }
    double t() const { return m_t; }
    bool running() const { return m_running; }
    // Running, or resting strictly between 0 and 1.
    bool playing() const { return m_running || (m_t > 0 && m_t < 1); }

private:
    int m_trigger;
    double m_t = 0;
    double m_perMs = 1 / kPlayMs;
    bool m_running = false;
};

struct SparkLine
{
    double angle = 0;  // radians
    double length = 0; // x size: 0.6 .. 1.5
};

// One play's shapes, the same in every frame of it, around the centre `c` of an avatar of `size`.
struct Shape
{
    std::array<QPointF, 9> bolt; // from 2.4 sizes above the centre down to it
    std::array<QPointF, 3> fork; // from the bolt's fourth point
    std::array<SparkLine, kSparkCount> sparks;
};
// From a generator seeded with trigger * 7919 + 13.
Shape shapeFor(int trigger, QPointF c, double size);

// How much of the bolt is drawn, 0..1 (all of it from t = 0.28), and of the fork.
double drawFraction(double t);
double forkFraction(double t);
// The bolt's opacity: 1 until t = 0.45, then down to 0 at t = 0.7.
double boltFade(double t);
// The avatar's scale about its centre: 1 + 0.12 sin(...) between t = 0.28 and 0.62, else 1.
double popScale(double t);

struct Flash
{
    double radius = 0;  // px
    double opacity = 0; // of white 0.9 in the middle and gold 0.45 halfway
};
// Between t = 0.26 and 0.7.
std::optional<Flash> flash(double t, double size);

struct SparkStroke
{
    QPointF from;
    QPointF to;
    double width = 0;   // px
    double opacity = 0; // of white (odd lines) or gold (even lines)
};
// The spark lines from t = 0.3 on; none before.
QList<SparkStroke> sparkStrokes(const Shape &shape, double t, QPointF c, double size);

} // namespace cosmetics::avatar_strike
