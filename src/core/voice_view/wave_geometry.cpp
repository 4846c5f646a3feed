/*
 * Works out the points of a member's waves, the stem and the rings around an avatar. layout fills
 * the tables that depend on the width, placeStart sets where a wave begins, buildPoints turns both
 * into baseline points, and polyline lifts those by one sine component. polyline and stem write
 * into the same m_line, so a line has to be used before the next is made. The points belong to the
 * member last given to buildPoints, and polyline must be called with that member.
 */
#include "core/voice_view/wave_geometry.h"

#include <algorithm>
#include <cmath>

namespace voice_wave {

// 1 at a width of 900; the limits are met at 441 (0.7) and 1296 (1.2).
double widthScale(double width)
{
    return std::clamp(std::sqrt(std::max(0.0, width) / 900.0), 0.7, 1.2);
}

// Level at both ends, so the pieces it joins meet without a kink; 0.25 gives about 0.156.
double smoothStep(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double envelopeAt(double x, double width)
{
    if (width <= 0)
        return 0;
    const double d = std::abs(2 * x / width - 1);
    // 0 at both edges, 1 in the middle and about 0.5 a quarter of the way in. The test for d >= 1
    // also keeps pow from a negative base, which would give NaN.
    return d >= 1 ? 0 : std::pow(1 - d * d, 2.4);
}

// 0 on the middle line and full from 0.42 away: t = 0.29 gives 0.5, t = 0.08 gives 1.
double fillAlphaAt(double t)
{
    const double d = std::abs(t - 0.5);
    return d >= 0.42 ? 1 : d / 0.42;
}

// With mid 100, level 0.5 gives about 46.6 and level 1 or more gives 84; the power below 1 lifts
// quiet levels a little.
double waveAmplitude(double level, double mid)
{
    return level <= 0 ? 0 : 0.84 * mid * (level >= 1 ? 1 : std::pow(level, 0.85));
}

QRectF waveRows(const VoiceWaveMember &m, double level, double amplitude, double mid, double width)
{
    const double reach = level > 0 ? kInkReach : kQuietReach;
    return QRectF(QPointF(std::min(0.0, m.x0) - reach, std::min({mid, m.y0, m.y1}) - amplitude - reach),
                  QPointF(width + reach, std::max({mid, m.y0, m.y1}) + amplitude + reach));
}

RingsGeometry ringsFor(double r, double b, double phase)
{
    RingsGeometry g;
    if (r <= 0 || b <= 0)
        return g;
    g.drawn = true;
    g.halo = {3 + r, 4, 0.45 * b};
    for (int i = 0; i < 2; ++i) {
        // The two rings run half a cycle apart: at phase 0.25, m is 0.25 and 0.75, so with r = 10
        // the radii are 13.5 and 16.5. The last figure falls to 0 as m nears 1, where the radius
        // jumps from r + 8 back to r + 2.
        const double m = std::fmod(0.5 * i + phase, 1.0);
        g.travelling[std::size_t(i)] = {r + 2 + 6 * m, (1 - m) + 0.8, (1 - m) * (1 - m) * 0.7 * b};
    }
    g.steady = {r + 2, 1.6, 0.9 * b};
    return g;
}

void WaveGeometry::layout(double width)
{
    if (width == m_width)
        return;
    m_width = width;
    m_scale = widthScale(width);
    // Rounded up, with the last sample held at the width: with a step of 4, say, a width of 10
    // samples 0, 4, 8 and 10.
    const std::size_t n = std::size_t(std::ceil(std::max(0.0, width) / kSampleStep));
    m_u.resize(n + 1);
    m_envelope.resize(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        const double x = std::min(kSampleStep * double(i), width);
        m_u[i] = width > 0 ? x / width - 0.5 : 0;
        m_envelope[i] = envelopeAt(x, width);
    }
}

// Growing wipes the points, so it must come before the first append. The four arrays are sized
// together, which lets m_x's size speak for all.
void WaveGeometry::ensure(std::size_t n)
{
    if (m_x.size() >= n)
        return;
    const std::size_t size = n + kPointSlack;
    m_x.assign(size, 0);
    m_y.assign(size, 0);
    m_w.assign(size, 0);
    m_pu.assign(size, 0);
    ++m_growths;
}

void WaveGeometry::ensureLine(std::size_t n)
{
    if (m_line.size() < n)
        m_line.resize(n + kPointSlack);
}

// The baseline rests on x0 <= x1 <= 0, as placeStart leaves them: it eases from y0 to y1 between
// the two, stays at y1 up to 0, then eases to mid over the length ease. When x0 equals x1 the
// middle piece is skipped, which avoids dividing by 0.
double WaveGeometry::baselineAt(const VoiceWaveMember &m, double x, double mid, double ease) const
{
    if (x >= m.x1)
        return x > 0 ? m.y1 + (mid - m.y1) * smoothStep(x / ease) : m.y1;
    if (m.x1 - m.x0 > 0)
        return m.y0 + (m.y1 - m.y0) * smoothStep((x - m.x0) / (m.x1 - m.x0));
    return m.y1;
}

void WaveGeometry::buildPoints(const VoiceWaveMember &m, std::size_t samples, double width, double mid, double ease)
{
    m_count = 0;
    long start = -1;
    // Points from x0 up to but not including 0, which the first sample supplies. With a step of 4
    // and x0 at -10 there are three: -10, -6.67 and -3.33. Their weight of 0 keeps the wave flat
    // there.
    const std::size_t lead = m.x0 >= 0 ? 0 : std::max<std::size_t>(1, std::size_t(std::ceil(-m.x0 / kSampleStep)));
    // The extra one is for the point added at x0 when it falls between samples.
    ensure(samples + lead + 1);
    const auto append = [&](double x, double w, double u) {
        m_x[m_count] = x;
        m_y[m_count] = baselineAt(m, x, mid, ease);
        m_w[m_count] = w;
        m_pu[m_count] = u;
        ++m_count;
    };
    for (std::size_t t = 0; t < lead; ++t) {
        const double x = m.x0 - double(t) * m.x0 / double(lead);
        append(x, 0, width > 0 ? x / width - 0.5 : 0);
    }
    bool first = true;
    for (std::size_t i = 0; i < samples && i < m_u.size(); ++i) {
        const double x = std::min(kSampleStep * double(i), width);
        if (x < m.x0)
            continue;
        if (first) {
            first = false;
            if (x > m.x0 && m.x0 > 0) {
                append(m.x0, 0, m.x0 / width - 0.5);
                if (start < 0)
                    start = long(m_count) - 1;
            }
        }
        if (start < 0 && x >= 0)
            start = long(m_count);
        append(x, m_envelope[i], m_u[i]);
    }
    // The index of the first point at or right of 0, or the last point when there is none.
    m_start = start < 0 ? (m_count > 0 ? m_count - 1 : 0) : std::size_t(start);
}

namespace {
// sin(x) to about 1e-7 (the waves' ys to well under a thousandth of a pixel), without a call and
// in a loop the compiler can keep in registers: x brought into [-pi, pi], folded into
// [-pi / 2, pi / 2] (sin(pi - a) = sin(a)) and the odd series to x^11.
inline double waveSin(double x)
{
    constexpr double kPi = kTwoPi / 2;
    // The nearest whole turn by truncation, inline (nearbyint is a library call here); the
    // waves' arguments stay far inside an int's range, and the loops over points stay vectors.
    const double turns = x * (1 / kTwoPi);
    // Adding half a turn away from zero before truncating rounds to the nearest: 2.7 turns becomes
    // 3, -2.7 becomes -3.
    const double r = x - kTwoPi * double(static_cast<int>(turns + (turns >= 0 ? 0.5 : -0.5)));
    const double a = std::abs(r);
    const double f = std::copysign(std::min(a, kPi - a), r);
    const double f2 = f * f;
    // 1 / 11!, followed by 9!, 7!, 5! and 3! with alternating signs, highest power first.
    const double p = 1.0 / 39916800;
    double s = -p;
    s = s * f2 + 1.0 / 362880;
    s = s * f2 - 1.0 / 5040;
    s = s * f2 + 1.0 / 120;
    s = s * f2 - 1.0 / 6;
    return f + f * f2 * s;
}
} // namespace

double WaveGeometry::shapeAt(const VoiceWaveMember &m, std::size_t j, double u, double scale)
{
    const double cycles = waveCyclesForPitch(m.pitchFollower.value);
    // With u in -0.5 to 0.5 the limit of 0.7 keeps the slope 1 + 2 * bend * u at 0.3 or more, so
    // the wave is squeezed or stretched but never runs backwards. polyline and stem repeat this
    // formula and have to change with it.
    const double bend = std::clamp(1.4 * m.pitchFollower.velocity, -0.7, 0.7);
    return std::sin(cycles * kComponents[j].frequency * m.stretch * scale * kTwoPi * (u + bend * u * u) - m.phases[j]);
}

// Covers the points from up to but not including to, and returns how many were written from the
// start of m_line.
std::size_t WaveGeometry::polyline(const VoiceWaveMember &m, std::size_t j, double amplitude, std::size_t from,
                                   std::size_t to)
{
    to = std::min(to, m_count);
    if (from >= to)
        return 0;
    ensureLine(to - from);
    const double a = kComponents[j].amplitude * amplitude;
    std::size_t n = 0;
    if (a == 0) {
        for (std::size_t i = from; i < to; ++i)
            m_line[n++] = QPointF(m_x[i], m_y[i]);
        return n;
    }
    // shapeAt's terms, once per line.
    const double cycles = waveCyclesForPitch(m.pitchFollower.value);
    const double bend = std::clamp(1.4 * m.pitchFollower.velocity, -0.7, 0.7);
    const double k = cycles * kComponents[j].frequency * m.stretch * m_scale * kTwoPi;
    const double phase = m.phases[j];
    for (std::size_t i = from; i < to; ++i) {
        const double u = m_pu[i];
        // Subtracted below because y grows downwards: a positive lift raises the line.
        const double lift = a * m_w[i] * waveSin(k * (u + bend * u * u) - phase);
        m_line[n++] = QPointF(m_x[i], m_y[i] - lift);
    }
    return n;
}

std::size_t WaveGeometry::stem(const VoiceWaveMember &m, double ax, double ay, double width, double mid,
                               double amplitude, double level)
{
    if (level <= 0)
        return 0;
    // 28 % of the width, at least 70, but never past the right edge: at width 400 that is 112, or
    // 50 when ax is 350.
    const double h = std::min(std::max(0.28 * width, 70.0), width - ax);
    if (h <= 2)
        return 0;
    const std::size_t n = std::max<std::size_t>(2, std::size_t(std::ceil(h / kSampleStep)));
    ensureLine(n + 1);
    // shapeAt's terms for the main component, once.
    const double cycles = waveCyclesForPitch(m.pitchFollower.value);
    const double bend = std::clamp(1.4 * m.pitchFollower.velocity, -0.7, 0.7);
    const double k = cycles * kComponents[0].frequency * m.stretch * m_scale * kTwoPi;
    for (std::size_t i = 0; i <= n; ++i) {
        const double f = double(i) / double(n);
        const double x = ax + h * f;
        const double e = envelopeAt(x, width);
        const double u = x / width - 0.5;
        const double shape = waveSin(k * (u + bend * u * u) - m.phases[0]);
        // Starts exactly at ay, where smoothStep is 0, and ends fully on the wave, where it is 1.
        const double y = ay + (mid - e * amplitude * shape - ay) * smoothStep(f);
        m_line[i] = QPointF(x, y);
    }
    return n + 1;
}

void WaveGeometry::placeStart(VoiceWaveMember &m, double h, double u, double cy, double r, double mid)
{
    m.x0 = m.x1 = 0;
    m.y0 = m.y1 = (1 - h) * mid;
    if (h <= 0)
        return;
    // Capped at 0, and x0 below is capped at the knee, which gives the order baselineAt needs.
    // With h = 1, u = -40 and r = 14, x1 is -19 and x0 about -29.9; a smaller h draws both towards
    // 0 and the ys towards mid.
    const double knee = std::min(u + r + 7, 0.0);
    m.x1 += h * knee;
    m.x0 += h * std::min(u + 0.72 * r, knee);
    m.y0 += h * (cy + 0.7 * r);
    m.y1 += h * (cy + r + 4);
}

} // namespace voice_wave
