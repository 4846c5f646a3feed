#pragma once
// The wave painter's geometry, in panel coordinates (x from 0 at the wave area's leading edge to its
// width, y from 0 at its top; a wave that starts at an avatar outside the area starts at a negative
// x): the per-width sample layout (kSampleStep px apart, an envelope that is 1 in the middle and 0 at both
// ends), the point list of one wave with its lead-in from an outside avatar, the baseline that
// bends from the avatar into the mid-line, the superposed sine shape, the stem from a legend chip
// up into its wave, and the rings around an avatar. Buffers grow with 64 points of slack and are
// never shrunk; the layout is redone only when the width changes.
#include <QPointF>
#include <QRectF>

#include <array>
#include <cstddef>
#include <vector>

#include "core/voice_view/wave_member.h"

namespace voice_wave {

inline constexpr std::size_t kPointSlack = 64;
// Points along a wave, a stem and a lead-in are this many pixels apart.
inline constexpr double kSampleStep = 4;

// clamp(sqrt(width / 900), 0.7, 1.2).
double widthScale(double width);
// t^2 (3 - 2t), t clamped to 0 ... 1.
double smoothStep(double t);
// (1 - d^2)^2.4 with d = |2x / width - 1|; 0 when d >= 1.
double envelopeAt(double x, double width);
// The strength of the fill under a wave at t = y / height of the panel: full down to 8 % and from
// 92 %, falling linearly to nothing at the middle between.
double fillAlphaAt(double t);

// How far a speaking wave's ink reaches from its lines (points): its glow's blur and the scales up
// of the pictures it is drawn in; a silent one's line; the rings round an avatar beyond its half
// height.
inline constexpr double kInkReach = 48;
inline constexpr double kQuietReach = 4;
inline constexpr double kRingReach = 20;
// The height of a wave at `level` in a panel whose middle is `mid`.
double waveAmplitude(double level, double mid);
// The rows a wave inks across a panel `width` wide: about its baseline (from where it starts to
// the middle), as far as its amplitude and glow reach.
QRectF waveRows(const VoiceWaveMember &m, double level, double amplitude, double mid, double width);

struct RingGeometry
{
    double radius = 0;
    double width = 0;
    double opacity = 0;
};
// The rings around an avatar of radius r at strength b and phase p: the halo, two travelling rings
// and the steady one; empty (drawn = false) when r or b is not above 0.
struct RingsGeometry
{
    bool drawn = false;
    RingGeometry halo;
    std::array<RingGeometry, 2> travelling;
    RingGeometry steady;
};
RingsGeometry ringsFor(double r, double b, double phase);

class WaveGeometry
{
public:
    // ---- layout
    void layout(double width);
    double laidOutWidth() const { return m_width; }
    double scale() const { return m_scale; }
    std::size_t sampleCount() const { return m_u.size(); }
    double sampleU(std::size_t i) const { return m_u[i]; }
    double sampleEnvelope(std::size_t i) const { return m_envelope[i]; }

    // ---- points of one wave
    void ensure(std::size_t n);
    std::size_t capacity() const { return m_x.size(); }
    // How many times the point buffers were replaced (tests, the benchmark).
    int growths() const { return m_growths; }
    double baselineAt(const VoiceWaveMember &m, double x, double mid, double ease) const;
    void buildPoints(const VoiceWaveMember &m, std::size_t samples, double width, double mid, double ease);
    std::size_t count() const { return m_count; }
    std::size_t startIndex() const { return m_start; }
    double x(std::size_t i) const { return m_x[i]; }
    double baseline(std::size_t i) const { return m_y[i]; }
    const double *baselines() const { return m_y.data(); }
    double weight(std::size_t i) const { return m_w[i]; }
    double u(std::size_t i) const { return m_pu[i]; }

    // sin(cycles x frequency of j x stretch x scale x 2 pi x (u + bend u^2) - phase of j).
    static double shapeAt(const VoiceWaveMember &m, std::size_t component, double u, double scale);

    // Points of component j from `from` to `to` (exclusive) at y = baseline - amplitude of j x a x
    // weight x shape (a = 0: the baseline), written into the polyline buffer; its point count.
    std::size_t polyline(const VoiceWaveMember &m, std::size_t component, double amplitude, std::size_t from,
                         std::size_t to);
    // The stem from a legend chip at (ax, ay) into the main wave; 0 points when it is not drawn.
    std::size_t stem(const VoiceWaveMember &m, double ax, double ay, double width, double mid, double amplitude,
                     double level);
    const QPointF *line() const { return m_line.data(); }
    std::size_t lineCapacity() const { return m_line.size(); }

    // Where the wave leaves an outside avatar and where it has turned towards the area: with
    // origin weight h, the avatar's centre x u (panel), centre y cy (from the area's top) and
    // half height r, sets the member's x0, y0, x1, y1 for a mid-line `mid`.
    static void placeStart(VoiceWaveMember &m, double h, double u, double cy, double r, double mid);

private:
    void ensureLine(std::size_t n);

    double m_width = -1;
    double m_scale = 1;
    std::vector<double> m_u;
    std::vector<double> m_envelope;
    std::vector<double> m_x, m_y, m_w, m_pu;
    std::size_t m_count = 0;
    std::size_t m_start = 0;
    int m_growths = 0;
    std::vector<QPointF> m_line;
};

} // namespace voice_wave
