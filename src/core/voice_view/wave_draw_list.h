#pragma once
// A pass of the wave view's frame as a list of WaveRaster calls, kept so that it can be drawn more
// than once: each strip of pixel columns replays the calls that reach it, in order, into its own
// raster. A raster draws a pixel column from that column's own figures (the lines' ys at its
// edges, a ring's distance, the layer's pixel under it), so a pass drawn strip by strip is the
// pass drawn whole, to the bit. A fill's colour per row is worked out once, as it is recorded.
//
// The points of lines and fills are copied into the list's own store (the view reuses its point
// buffers member after member); the store grows with slack and never shrinks, so recording a
// frame allocates nothing once the list has held one as big. A half-size layer is held by
// address and must stay as it is until the list is cleared.
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>

#include <cstddef>
#include <vector>

#include "core/voice_view/wave_raster.h"

namespace voice_wave {

class WaveDrawList
{
public:
    // Starts a pass into the pixels `clip` of a picture, its points mapping to pixels as
    // WaveRaster::begin's do (its calls' reach in columns and its fills' row colours are worked
    // out from these).
    void begin(const QRect &clip, double scale, double mirror, double dx, double dy);
    void clear();
    const QRect &clip() const { return m_clip; }
    double scale() const { return m_scale; }
    double mirror() const { return m_mirror; }
    double dx() const { return m_dx; }
    double dy() const { return m_dy; }
    bool empty() const { return m_calls.empty(); }
    int size() const { return int(m_calls.size()); }

    // As WaveRaster's calls of the same names.
    void strokeGraph(const QPointF *points, std::size_t count, double width, QRgb color);
    void fillBetween(const QPointF *edge, const double *base, std::size_t count, QRgb color, double opacity,
                     const float *rowAlpha, std::size_t rows, double panelHeight);
    void strokeCircle(QPointF centre, double radius, double width, QRgb color);
    void drawHalf(const QImage &half, const QRect &band);
    // As drawHalf, drawn before every call recorded so far (a layer finished after the calls
    // over it were recorded).
    void drawHalfUnder(const QImage &half, const QRect &band);

    // Draws the calls that reach pixel columns `left` ... `right` into `raster` (begun on the
    // pass's picture at the list's scale, mirror and offset, clipped to at most those columns).
    void replay(WaveRaster &raster, int left, int right) const;

private:
    enum class Kind : unsigned char { Graph, Fill, Circle, Half };
    struct Call
    {
        Kind kind;
        int left, right;   // the pixel columns it may reach (at least)
        std::size_t at;    // its first point in m_points (and base in m_bases)
        std::size_t count; // points
        std::size_t colors; // Fill: its row colours in m_colors
        bool sorted;        // its points' xs never fall (a strip's walk can start where it reaches)
        double a, b;       // Graph: width; Circle: radius, width
        QRgb color;
        QPointF centre;
        const QImage *half;    // Half
        QRect band;            // Half
    };
    void reach(Call &call, double from, double to, double pad);
    std::size_t keep(const QPointF *points, const double *bases, std::size_t count, bool &sorted);
    // A segment (in order of pixel x) at or before the first whose end reaches column `left`.
    std::size_t startOf(const Call &call, int left) const;

    QRect m_clip;
    double m_scale = 1, m_mirror = 1, m_dx = 0, m_dy = 0;
    std::vector<Call> m_calls;
    std::vector<QPointF> m_points; // the calls' points, m_used of them this pass
    std::vector<double> m_bases;   // a fill's baseline ys beside its points
    std::size_t m_used = 0;
    std::vector<QRgb> m_colors; // the fills' colours of the clip's rows, m_colorsUsed of them
    std::size_t m_colorsUsed = 0;
};

} // namespace voice_wave
