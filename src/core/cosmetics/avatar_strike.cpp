/*
 * Turns a rising trigger counter into a short animation. Timeline holds the state that changes
 * between frames and moves t from 0 to 1; the free functions keep none and map t to fractions,
 * opacities, a scale and strokes. shapeFor fixes the random geometry of a play once, and
 * sparkStrokes then grows the sparks of that Shape for each t. The phases overlap, so the flash
 * begins just before the bolt is fully drawn.
 */
#include "core/cosmetics/avatar_strike.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cosmetics::avatar_strike {

namespace {

constexpr double kDrawEnd = 0.28;
constexpr double kForkFrom = 0.4; // of the bolt's draw
constexpr double kFadeFrom = 0.45;
constexpr double kFadeFor = 0.25;
constexpr double kPopFrom = 0.28;
constexpr double kPopFor = 0.34;
constexpr double kPopGrowth = 0.12;
constexpr double kFlashFrom = 0.26;
constexpr double kFlashFor = 0.44;
constexpr double kSparksFrom = 0.3;

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

} // namespace

bool Timeline::setTrigger(int trigger, bool reducedMotion)
{
    // Compared before m_trigger is overwritten. A drop lowers the bar too: after 5 and then 3, a 4
    // starts a play.
    const bool rose = trigger > m_trigger;
    m_trigger = trigger;
    if (!rose)
        return false;
    m_t = reducedMotion ? kReducedFrom : 0;
    // Progress per millisecond: 1/1400 for a full play, 0.58/350 for a reduced one, so both end at
    // 1.
    m_perMs = reducedMotion ? (1 - kReducedFrom) / kReducedMs : 1 / kPlayMs;
    m_running = true;
    return true;
}

void Timeline::advance(double ms)
{
    if (!m_running || ms <= 0)
        return;
    m_t = std::min(1.0, m_t + ms * m_perMs);
    if (m_t >= 1)
        m_running = false;
}

Shape shapeFor(int trigger, QPointF c, double b)
{
    // Widened to 64 bits before multiplying, so a large trigger cannot overflow int; the cast to
    // quint32 then wraps. The order of the draws below is part of the shape: moving one changes
    // every later value.
    QRandomGenerator random(quint32(qint64(trigger) * 7919 + 13));
    Shape s;
    const QPointF top(c.x() + (random.generateDouble() - 0.5) * 0.8 * b, c.y() - 2.4 * b);
    s.bolt[0] = top;
    for (int i = 1; i <= 7; ++i) {
        const QPointF on = top + (c - top) * (i / 8.0);
        s.bolt[i] = on + QPointF((random.generateDouble() - 0.5) * 0.5 * b, 0);
    }
    s.bolt[8] = c;
    const QPointF p = s.bolt[3];
    s.fork = {p, p + QPointF(0.35 * b, 0.25 * b), p + QPointF(0.55 * b, 0.6 * b)};
    for (SparkLine &line : s.sparks) {
        line.angle = 2 * std::numbers::pi * random.generateDouble();
        line.length = 0.6 + 0.9 * random.generateDouble();
    }
    return s;
}

double drawFraction(double t)
{
    return clamp01(t / kDrawEnd);
}

double forkFraction(double t)
{
    // The fork waits for 0.4 of the bolt: it starts at t = 0.112 and is complete with it at 0.28.
    return clamp01((drawFraction(t) - kForkFrom) / (1 - kForkFrom));
}

double boltFade(double t)
{
    return t < kFadeFrom ? 1.0 : clamp01(1 - (t - kFadeFrom) / kFadeFor);
}

double popScale(double t)
{
    if (t <= kPopFrom || t >= kPopFrom + kPopFor)
        return 1;
    // Half a sine wave, so the scale leaves and returns to 1 without a jump; the peak is 1.12 at t
    // = 0.45.
    return 1 + kPopGrowth * std::sin((t - kPopFrom) / kPopFor * std::numbers::pi);
}

std::optional<Flash> flash(double t, double b)
{
    if (t <= kFlashFrom || t >= kFlashFrom + kFlashFor)
        return std::nullopt;
    const double f = (t - kFlashFrom) / kFlashFor;
    return Flash{(0.5 + 0.9 * f) * b, 1 - f};
}

QList<SparkStroke> sparkStrokes(const Shape &shape, double t, QPointF c, double b)
{
    QList<SparkStroke> out;
    if (t <= kSparksFrom)
        return out;
    const double u = clamp01((t - kSparksFrom) / (1 - kSparksFrom));
    const double g = 1 - u;
    out.reserve(kSparkCount);
    for (const SparkLine &line : shape.sparks) {
        // Cubic ease-out: halfway, at u = 0.5, a spark already has 0.875 of its length.
        const double length = line.length * b * (1 - g * g * g);
        const QPointF dir(std::cos(line.angle), std::sin(line.angle));
        out.append(
            SparkStroke{c + dir * (0.45 * b + 0.7 * length), c + dir * (0.45 * b + length), 2.2 * (1 - 0.6 * u), g});
    }
    return out;
}

} // namespace cosmetics::avatar_strike
