#pragma once
// The wave view's pixels: its lines, the fills under the waves and the rings, drawn straight into
// an ARGB32 premultiplied picture. Every long line of the view is a graph over x (one y per x: the
// waves, their lead-ins and the stems), so it is drawn a pixel column at a time with the exact
// vertical coverage of four sub-columns; rings are drawn by their distance to the circle. Nothing
// here allocates once its column buffer has grown to the picture's height, and no fill is split
// over threads (the painter's engine hands large antialiased fills to a thread pool and waits).
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>

#include <cstddef>
#include <vector>

namespace voice_wave {

// x (premultiplied ARGB) times a / 255, rounded, all four channels at once.
inline QRgb waveByteMul(QRgb x, unsigned a)
{
    unsigned t = (x & 0xff00ffu) * a;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
    x &= 0xff00ff00u;
    return x | t;
}

// `above` laid over `below`, both premultiplied.
inline QRgb waveOver(QRgb below, QRgb above)
{
    return above + waveByteMul(below, 255 - qAlpha(above));
}

class WaveRaster
{
public:
    // Draws into `image` (ARGB32 premultiplied) inside `clip` (its pixels); points map to pixels
    // as (scale x mirror x x + dx, scale x y + dy), mirror being -1 right to left.
    void begin(QImage *image, const QRect &clip, double scale, double mirror, double dx, double dy);
    void end() { m_image = nullptr; }

    // A line `width` wide (in point units) along points in order of x (mirrored: of -x); the
    // colour premultiplied, its alpha the line's opacity.
    void strokeGraph(const QPointF *points, std::size_t count, double width, QRgb color);
    // The area between two graphs over the same xs (the points of `edge` and the ys of `base`,
    // `count` each), in `color` (opaque) at `opacity` times the vertical gradient `rowAlpha`: a
    // table of `rows` values (0 ... 1) over the point ys 0 ... `panelHeight`.
    void fillBetween(const QPointF *edge, const double *base, std::size_t count, QRgb color, double opacity,
                     const float *rowAlpha, std::size_t rows, double panelHeight);
    // A circle's outline of `radius` and `width` about `centre`.
    void strokeCircle(QPointF centre, double radius, double width, QRgb color);
    // A half-size layer (a pixel per 2 x 2 points, from point 0, 0) laid over the picture, its
    // pixels inside `band` only, each over the pixels under it.
    void drawHalf(const QImage &half, const QRect &band);

    // The pixels drawn into since begin().
    QRect touched() const { return m_touched; }

private:
    struct Span
    {
        double top = 0;
        double bottom = 0;
        bool drawn = false;
    };
    // One pixel column's coverage from four sub-column spans, blended in `color` at `alpha`, or
    // in the colour of each row (`rowColors`, from the clip's top row) when given.
    void addSpan(const Span (&spans)[4], int column, QRgb color, double alpha, const QRgb *rowColors);

    QImage *m_image = nullptr;
    uchar *m_bits = nullptr;
    qsizetype m_stride = 0;
    QRect m_clip;
    double m_scale = 1;
    double m_mirror = 1;
    double m_dx = 0;
    double m_dy = 0;
    QRect m_touched;
    std::vector<float> m_cover; // one column's coverage, as differences from row to row
    std::vector<QRgb> m_rowColors; // fillBetween: the colour of each pixel row
    std::vector<int> m_columns; // drawHalf: the layer's column under each pixel column
};

} // namespace voice_wave
