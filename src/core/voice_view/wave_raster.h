#pragma once
// The wave view's pixels: its lines, the fills under the waves and the rings, drawn straight into
// an ARGB32 premultiplied picture. Every long line of the view is a graph over x (one y per x: the
// waves, their lead-ins and the stems), so it is drawn a pixel column at a time. Across a whole
// column the line is taken as straight (from its y at the column's left edge to its y at the
// right), and each row's ink is its area in closed form: the rows every point of the line covers
// take the ink at once, only the few at the edges are worked out. Columns where a line starts or
// ends, or where a fill's edges cross, are sampled at four sub-columns instead. The whole columns
// of a line or a fill are gathered first and drawn four neighbouring columns at once (eight where
// the processor has AVX2: a vector lane per column, a row of them per step), which in an ordinary
// picture is one load and one store of pixels side by side. Rings are drawn by their distance to the circle. A
// picture can also be held transposed (a column to a line); it takes the same pixels. Nothing
// here allocates once its buffers have grown to the picture, and no fill is split over threads
// (the painter's engine hands large antialiased fills to a thread pool and waits).
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace voice_wave {

// Marks the vector registers' upper halves clean where the processor has them. Some machines
// (virtual ones among them) hand a thread back with those halves marked in use; every plain SSE
// instruction then waits on them, which makes the drawing below two to three times slower. Each
// drawing call starts with this; it costs a cycle.
inline void waveCleanUpper()
{
#if defined(__x86_64__) && !defined(__AVX__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        asm volatile("vzeroupper" ::: "memory");
#endif
}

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

// `color` over each of the `count` pixels from `pixel` on, `step` bytes apart; `colors`, when given,
// a colour per pixel instead.
void waveOverRun(uchar *pixel, int count, qsizetype step, QRgb color, const QRgb *colors);
// colors[i] over pixels[i] for `count` pixels side by side (waveOverRun's colours, eight at a time
// where the processor has AVX2).
void waveOverColors(QRgb *pixels, const QRgb *colors, int count);
// out[i] = above[i] over below[i] for `count` pixels side by side (out may be either).
void waveOverRuns(const QRgb *above, const QRgb *below, QRgb *out, int count);

// How many neighbouring whole columns the raster draws at a time: 8 where the processor has AVX2,
// else 4. setWaveLanes(4) keeps it to four (tests compare the two), 0 goes back to the choice.
int waveLanes();
void setWaveLanes(int lanes);

// fillBetween's colour of pixel rows `top` ... `bottom` (into out[0] ...) for a picture whose
// points map to rows as scale x y + dy.
void waveFillColors(QRgb *out, int top, int bottom, QRgb color, double opacity, const float *rowAlpha, std::size_t rows,
                    double panelHeight, double scale, double dy);

class WaveRaster
{
public:
    // Draws into `image` (ARGB32 premultiplied) inside `clip` (its pixels); points map to pixels
    // as (scale x mirror x x + dx, scale x y + dy), mirror being -1 right to left. `transposed`:
    // the image holds the picture a column to a line (pixel x, y at line x, position y), which
    // keeps the column-at-a-time drawing in consecutive memory.
    void begin(QImage *image, const QRect &clip, double scale, double mirror, double dx, double dy,
               bool transposed = false);
    // The same into pixels at hand (`size` of them, lines `line` bytes apart), which it neither
    // owns nor detaches: how helper threads draw into one picture side by side.
    void begin(uchar *bits, qsizetype line, QSize size, const QRect &clip, double scale, double mirror, double dx,
               double dy, bool transposed = false);
    void end() { m_bits = nullptr; }

    // A line `width` wide (in point units) along points in order of x (mirrored: of -x); the
    // colour premultiplied, its alpha the line's opacity. `from`: a segment (in order of pixel x)
    // at or before the first one whose end reaches the clip's left edge; the walk along the
    // points starts there (a strip of columns far right need not walk the whole line).
    void strokeGraph(const QPointF *points, std::size_t count, double width, QRgb color, std::size_t from = 0);
    // The area between two graphs over the same xs (the points of `edge` and the ys of `base`,
    // `count` each), in `color` (opaque) at `opacity` times the vertical gradient `rowAlpha`: a
    // table of `rows` values (0 ... 1) over the point ys 0 ... `panelHeight`.
    void fillBetween(const QPointF *edge, const double *base, std::size_t count, QRgb color, double opacity,
                     const float *rowAlpha, std::size_t rows, double panelHeight);
    // fillBetween with the colour of each pixel row given (`rowColors[r]` for picture row r of
    // the clip: waveFillColors' table) and its walk starting at `from`, as strokeGraph's.
    void fillRows(const QPointF *edge, const double *base, std::size_t count, const QRgb *rowColors,
                  std::size_t from = 0);
    // A circle's outline of `radius` and `width` about `centre`.
    void strokeCircle(QPointF centre, double radius, double width, QRgb color);
    // A half-size layer (a pixel per 2 x 2 points, from point 0, 0) laid over the picture, its
    // pixels inside `band` only, each over the pixels under it.
    void drawHalf(const QImage &half, const QRect &band);

    // The pixels drawn into since begin().
    QRect touched() const
    {
        return m_left > m_right ? QRect() : QRect(QPoint(m_left, m_top), QPoint(m_right, m_bottom));
    }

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
    // A line's whole pixel column, its centre going straight from y0 to y1, `half` high each way.
    void strokeColumn(int column, double y0, double y1, double half, QRgb color);
    // strokeColumn's rows in a transposed picture: `count` consecutive pixels, the line's centre
    // at y0 to y1 from the first, `inverse` 1 / (y1 - y0) (0 when level).
    void strokeRun(QRgb *pixels, int count, float y0, float y1, float half, float inverse, QRgb color);
    // A fill's whole pixel column between two edges that go straight across it, top above bottom
    // at both sides, in the fill's row colours.
    void fillColumn(int column, double top0, double top1, double bottom0, double bottom1);
    // The whole columns a line or a fill gathered, drawn several columns at once (a row of
    // neighbouring pixels is one vector of ink): a line's centre at each column's left and right
    // edge and its half height across (negative for a column drawn otherwise); a fill's edges in
    // m_colA ... m_colD (an empty fill for a column drawn otherwise).
    void strokeGroups(int first, int last, const float *y0, const float *y1, const float *half, QRgb color);
    void fillGroups(int first, int last);
    void gatherColumns(std::size_t count);
    // Rows top ... bottom of a column were drawn into.
    void touch(int column, int top, int bottom)
    {
        m_left = std::min(m_left, column);
        m_right = std::max(m_right, column);
        m_top = std::min(m_top, top);
        m_bottom = std::max(m_bottom, bottom);
    }

    QRgb *pixelAt(int x, int y) const { return reinterpret_cast<QRgb *>(m_bits + x * m_colStep + y * m_rowStep); }

    uchar *m_bits = nullptr;
    bool m_transposed = false;
    qsizetype m_rowStep = 0; // bytes from a pixel to the one under it
    qsizetype m_colStep = 0; // bytes from a pixel to the one after it
    QRect m_clip;
    double m_scale = 1;
    double m_mirror = 1;
    double m_dx = 0;
    double m_dy = 0;
    int m_left = 0, m_top = 0, m_right = -1, m_bottom = -1; // the pixels drawn into
    std::vector<QRgb> m_rowColors; // fillBetween: the colour of each pixel row
    const QRgb *m_fillRows = nullptr; // the fill under way: its colour by picture row
    // strokeGraph: the line's y at each column edge (m_colC) and each column's half height
    // (m_colD); fillBetween: each whole column's top edge at its left and right (m_colA, m_colB)
    // and its bottom edge likewise (m_colC, m_colD).
    std::vector<float> m_colA, m_colB, m_colC, m_colD;
    std::vector<float> m_colE, m_colG; // fillBetween: the wave's and the baseline's y at each column edge
    std::vector<QRgb> m_halfRow; // drawHalf: one layer row spread over the pixel columns
    std::vector<int> m_columns; // drawHalf: the layer's column under each pixel column
    std::vector<const QRgb *> m_halfRows; // drawHalf: the layer's row under each pixel row
};

// Copies `area` (picture pixels) of a transposed drawing (see WaveRaster::begin) into the same
// pixels of `rows` (an ordinary picture), clearing it in `columns` for the next frame.
void transposeAndClear(QImage &columns, const QRect &area, QImage &rows);

} // namespace voice_wave
