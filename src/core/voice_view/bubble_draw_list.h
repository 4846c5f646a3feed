#pragma once
// A frame of the bubble chart as a list of BubbleRaster calls, kept so that it can be drawn more
// than once: each strip of rows replays the calls that reach it, in order, into its own raster.
// Every raster call draws a row from that row's own figures, so a frame drawn strip by strip is
// the frame drawn whole, to the bit.
//
// The list holds the pictures and runs it is given by address: they stay as they are until the
// list is cleared (the painter builds every kept picture before it records it, and clears the
// list once the frame is drawn). Recording allocates nothing once the list has held a frame as big.
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>
#include <QTransform>

#include <variant>
#include <vector>

#include "core/voice_view/bubble_raster.h"

namespace voice_view {

class BubbleDrawList
{
public:
    // Starts a frame whose points map to pixels as scale x point + (dx, dy).
    void begin(double scale, double dx, double dy);
    // Lets go of the pictures of the frame (kept for the next one: the room its calls took).
    void clear() { m_calls.clear(); }
    double scale() const { return m_scale; }
    double dx() const { return m_dx; }
    double dy() const { return m_dy; }
    QPointF pixelOf(QPointF point) const { return {m_scale * point.x() + m_dx, m_scale * point.y() + m_dy}; }
    bool empty() const { return m_calls.empty(); }
    int size() const { return int(m_calls.size()); }

    // As BubbleRaster's calls of the same names.
    void disc(QPointF c, double r, QRgb ink);
    void ring(QPointF c, double r, double width, QRgb ink);
    void softRing(QPointF c, double r, double width, double sigma, QRgb ink);
    void oval(QPointF c, double rx, double ry, double angle, QRgb ink);
    void roundLine(QPointF a, QPointF b, double width, QRgb ink);
    void glow(const QTransform &local, double radius, double flat, QRgb ink, double hole = 0);
    void rampQuad(const QPointF (&quad)[4], QPointF from, QPointF axis, QRgb ink);
    void picture(const QImage &picture, const QTransform &place, double opacity, const PictureRuns *runs = nullptr);
    void pictureAt(const QImage &picture, const PictureRuns &runs, QPoint at, double opacity);
    void half(const QImage &layer, const QRect &band);

    // Draws the calls that reach pixel rows `top` ... `bottom` into `raster` (begun on the frame's
    // pixels, at the list's scale and offset, clipped to at most those rows).
    void replay(BubbleRaster &raster, int top, int bottom) const;

private:
    struct Disc { QPointF c; double r; QRgb ink; };
    struct Ring { QPointF c; double r, width; QRgb ink; };
    struct SoftRing { QPointF c; double r, width, sigma; QRgb ink; };
    struct Oval { QPointF c; double rx, ry, angle; QRgb ink; };
    struct Line { QPointF a, b; double width; QRgb ink; };
    struct Glow { QTransform local; double radius, flat, hole; QRgb ink; };
    struct Quad { QPointF quad[4]; QPointF from, axis; QRgb ink; };
    struct Picture { const QImage *image; QTransform place; double opacity; const PictureRuns *runs; };
    struct PictureAt { const QImage *image; const PictureRuns *runs; QPoint at; double opacity; };
    struct Half { const QImage *layer; QRect band; };
    using Draw = std::variant<Disc, Ring, SoftRing, Oval, Line, Glow, Quad, Picture, PictureAt, Half>;
    struct Call
    {
        int top, bottom; // the pixel rows it may reach (at least)
        Draw draw;
    };
    // A call reaching the rows about (points) `from` ... `to`, widened by `pad` pixels.
    void add(double from, double to, double pad, Draw &&draw);

    double m_scale = 1, m_dx = 0, m_dy = 0;
    std::vector<Call> m_calls;
};

} // namespace voice_view
