#pragma once
// The bubble chart's pixels, drawn straight into an ARGB32 premultiplied picture: discs, rings,
// ovals, round-capped lines and the ribbons' ramped quads by their distance to the shape (the edge
// pixel's ink is how far the shape reaches into it), glows by their radial profile, and pictures
// (avatars, weapon art, sprites, labels) laid over with bilinear sampling under any placement, or
// copied where they land on whole pixels. Points map to pixels as scale x point + (dx, dy).
// Nothing here allocates once its picture exists, and nothing is handed to another thread.
//
// The pixels drawn into are kept per band of rows (from the left of the leftmost to the right of
// the rightmost drawn pixel), so that a frame can be laid on its surface and cleared band by band.
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>
#include <QTransform>

#include <array>
#include <cstdint>
#include <vector>

#include "core/voice_view/bubble_blend.h"
#include "core/voice_view/wave_raster.h"

namespace voice_view {

// A colour (not premultiplied) at an opacity (0 ... 1), premultiplied.
QRgb bubbleInk(QRgb rgb, double alpha);

class BubbleRaster
{
public:
    static constexpr int kBand = 64; // rows per band

    // Draws into `image`, inside `clip` (its pixels; the whole picture when null).
    void begin(QImage *image, double scale, double dx, double dy, const QRect &clip = QRect());
    // The same into pixels at hand (`size` of them, rows `stride` bytes apart), which it neither
    // owns nor detaches: how helper threads draw into one picture side by side.
    void begin(uchar *bits, qsizetype stride, QSize size, double scale, double dx, double dy, const QRect &clip);
    // Draws inside `clip` from here on (within the picture), keeping what was drawn so far.
    void setClip(const QRect &clip);
    void end() { m_bits = nullptr; }
    bool active() const { return m_bits != nullptr; }
    double scale() const { return m_scale; }

    // A disc of radius `r` about `c`.
    void disc(QPointF c, double r, QRgb ink);
    // A circle's outline: `width` wide about radius `r` (a line's flat-capped stroke of it).
    void ring(QPointF c, double r, double width, QRgb ink);
    // A ring `width` wide about radius `r` as a blur of `sigma` leaves it: across the radius, the
    // stroke's box under a Gaussian (for a ring wider than the blur, what blurring its picture gives).
    void softRing(QPointF c, double r, double width, double sigma, QRgb ink);
    // An oval of half axes `rx`, `ry`, turned by `angle` (radians) about `c`.
    void oval(QPointF c, double rx, double ry, double angle, QRgb ink);
    // A line from `a` to `b`, `width` wide, with round caps.
    void roundLine(QPointF a, QPointF b, double width, QRgb ink);
    // A glow: `ink` full within `flat` of `radius` (0 ... 1), fading straight to nothing at it,
    // round the origin of `local` (a placement in points; its shape follows any squash or turn).
    // Nothing is drawn within `hole` of the radius (what will lie under an opaque picture).
    void glow(const QTransform &local, double radius, double flat, QRgb ink, double hole = 0);
    // A four-cornered polygon in `ink` whose strength falls from 1 at the line through `from`
    // across `axis` to 0 at `from` + `axis` (a ribbon's quad: bright at the blade's tip).
    void rampQuad(const QPointF (&quad)[4], QPointF from, QPointF axis, QRgb ink);
    // `picture` (premultiplied) placed by `place` (its pixels to points) at `opacity`, sampled
    // bilinearly; where `place` only moves and scales by the raster's own scale, copied or
    // blended as it lies.
    // `runs`, when given (measured of `picture`), keeps each row to the part that samples ink.
    void picture(const QImage &picture, const QTransform &place, double opacity, const PictureRuns *runs = nullptr);
    // `picture` with its top left on pixel `at`, as it is, at `opacity`.
    void pictureAt(const QImage &picture, QPoint at, double opacity);
    // The same, reading only the runs measured of it.
    void pictureAt(const QImage &picture, const PictureRuns &runs, QPoint at, double opacity);
    QPointF pixelOf(QPointF point) const { return {m_scale * point.x() + m_dx, m_scale * point.y() + m_dy}; }
    // A half-size layer (a pixel per 2 x 2 points from point 0, 0) laid over the picture inside
    // `band` (its pixels).
    void half(const QImage &layer, const QRect &band);

    // The pixels drawn into since begin().
    QRect touched() const;
    // The drawn part of band `i` (empty when nothing was drawn in it); bands() of them.
    QRect band(int i) const;
    int bands() const { return int(m_bandLeft.size()); }

private:
    void mark(int left, int top, int right, int bottom);
    // The pixel rows `top` ... `bottom` and columns within the picture.
    QRect clipped(double left, double top, double right, double bottom) const;
    // Narrows a row's [from, to] (pixels sampling picture points (u0 + du x, v0 + dv x)) to where
    // the samples take ink by `runs`; false when none do.
    bool inkedPart(const PictureRuns &runs, double u0, double du, double v0, double dv, double &from, double &to) const;
    void copyPicture(const QImage &picture, int x, int y, int fx, int fy, unsigned alpha);

    uchar *m_bits = nullptr;
    qsizetype m_stride = 0;
    int m_width = 0, m_height = 0;
    QRect m_clip;
    double m_scale = 1, m_dx = 0, m_dy = 0;
    std::vector<int> m_bandLeft, m_bandRight;
    std::vector<QRgb> m_samples;        // a row of a turned picture's samples
    std::vector<std::uint8_t> m_cover; // a row of covers (glows, quads, soft rings)
    std::vector<std::uint8_t> m_profile; // a soft ring's cover by distance
    std::vector<QRgb> m_halfRow;  // half(): a layer row spread over the pixel columns
    std::vector<int> m_columns;   // half(): the layer's column under each pixel column
};

} // namespace voice_view
