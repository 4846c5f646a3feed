/*
 * Paints anti-aliased strokes, fills, rings and enlarged half-size layers into a picture of 32-bit
 * premultiplied pixels, stored by rows or transposed. begin() sets the target, the clip and the
 * mapping from points to pixels (scale * mirror * x + dx, scale * y + dy), and has to come before
 * any drawing. Graphs are painted one pixel column at a time: whole columns get their ink in
 * closed form from the heights at their two edges, while columns where the shape starts, ends or
 * crosses its baseline go through addSpan as four samples. transposeAndClear brings a picture
 * built in columns back to rows.
 */
#include "core/voice_view/wave_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace voice_wave {

namespace {

// Samples taken across a column that cannot be drawn in closed form; each stands for a quarter of
// its width.
constexpr int kSubColumns = 4;

// `color` at `alpha` (0 ... 1) over the pixel.
inline void blendAt(QRgb *pixel, QRgb color, double alpha)
{
    // Rounds to the nearest of 256 steps: 0.5 gives 128, and anything under about 0.002 gives 0
    // and leaves the pixel as it is.
    const unsigned a = unsigned(alpha * 255 + 0.5);
    if (!a)
        return;
    *pixel = waveOver(*pixel, a >= 255 ? color : waveByteMul(color, a));
}

// The integral of clamp(z, -h, h) from 0 to |z|: z^2 / 2 within h, h |z| - h^2 / 2 beyond (even in z).
inline double rampArea(double z, double h)
{
    // With z = 2 and h = 0.5, m is 0.5 and the area 0.5 * (2 - 0.25) = 0.875, the same as h |z| -
    // h^2 / 2. Taking m as the smaller of the two covers both cases without a branch.
    const double a = std::abs(z);
    const double m = std::min(a, h);
    return m * (a - 0.5 * m);
}
// A line steeper than this many times its width per pixel is drawn as if it were this steep.
constexpr double kMostStretch = 16;

} // namespace

// Lays one colour, or colors[i] for pixel i when `colors` is given, over `count` pixels that lie
// `step` bytes apart. A count of 0 or less does nothing, which callers rely on when a column has
// no whole rows.
void waveOverRun(uchar *pixel, int count, qsizetype step, QRgb color, const QRgb *colors)
{
    int i = 0;
#if defined(__SSE2__)
    // Only neighbouring pixels can be loaded four at a time; a run down a picture stored by rows
    // has a larger step and goes through the loop at the end.
    if (step == 4) {
        // Four pixels a step, each channel in 16 bits: (x (255 - a) + rounding) / 255 as in
        // waveByteMul, then the colour added.
        const __m128i zero = _mm_setzero_si128();
        const __m128i rounding = _mm_set1_epi16(0x80);
        const auto times = [&](__m128i x, __m128i a) {
            // The largest product, 255 * 255 = 65025, plus its high byte 254 and the rounding 128
            // is 65407, so the sum still fits an unsigned 16-bit lane. For x = 200 and a = 128:
            // (25600 + 100 + 128) >> 8 = 100.
            __m128i t = _mm_mullo_epi16(x, a);
            t = _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), rounding);
            return _mm_srli_epi16(t, 8);
        };
        const __m128i full = _mm_set1_epi16(255);
        const __m128i one = _mm_set1_epi32(int(color));
        // With a single colour the remaining share is the same for every pixel, so it is worked
        // out once before the loop.
        const __m128i oneLeft = _mm_sub_epi16(full, _mm_set1_epi16(short(qAlpha(color))));
        for (; i + 4 <= count; i += 4) {
            auto *at = reinterpret_cast<__m128i *>(pixel + i * 4);
            const __m128i below = _mm_loadu_si128(at);
            __m128i ink = one, leftLow = oneLeft, leftHigh = oneLeft;
            if (colors) {
                ink = _mm_loadu_si128(reinterpret_cast<const __m128i *>(colors + i));
                const __m128i a16 = _mm_packs_epi32(_mm_srli_epi32(ink, 24), zero); // a0 a1 a2 a3 0 ...
                // Doubling the alphas twice puts each pixel's alpha into all four of its channel
                // lanes, two pixels to a register.
                const __m128i pairs = _mm_unpacklo_epi16(a16, a16);                // a0 a0 a1 a1 ...
                leftLow = _mm_sub_epi16(full, _mm_unpacklo_epi32(pairs, pairs));
                leftHigh = _mm_sub_epi16(full, _mm_unpackhi_epi32(pairs, pairs));
            }
            const __m128i low = times(_mm_unpacklo_epi8(below, zero), leftLow);
            const __m128i high = times(_mm_unpackhi_epi8(below, zero), leftHigh);
            // The byte addition does not saturate. It relies on premultiplied colours: what is
            // left below is at most 255 - a and no ink channel exceeds a, so the sum stays within
            // 255.
            _mm_storeu_si128(at, _mm_add_epi8(_mm_packus_epi16(low, high), ink));
        }
    }
#endif
    // Takes the last one to three pixels after the four-wide loop, or the whole run when that loop
    // did not apply.
    for (; i < count; ++i) {
        auto *at = reinterpret_cast<QRgb *>(pixel + i * step);
        *at = waveOver(*at, colors ? colors[i] : color);
    }
}

// Composes two rows of premultiplied pixels into a third. Each step reads both inputs before it
// writes, so `out` may be the same array as `above` or `below`, but not one shifted against them.
void waveOverRuns(const QRgb *above, const QRgb *below, QRgb *out, int count)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), rounding = _mm_set1_epi16(0x80);
    const auto times = [&](__m128i x, __m128i a) {
        __m128i t = _mm_mullo_epi16(x, a);
        t = _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), rounding);
        return _mm_srli_epi16(t, 8);
    };
    for (; i + 4 <= count; i += 4) {
        const __m128i ink = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + i));
        const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i *>(below + i));
        const __m128i a16 = _mm_packs_epi32(_mm_srli_epi32(ink, 24), zero); // a0 a1 a2 a3 0 ...
        const __m128i pairs = _mm_unpacklo_epi16(a16, a16);                // a0 a0 a1 a1 ...
        const __m128i low = times(_mm_unpacklo_epi8(under, zero), _mm_sub_epi16(full, _mm_unpacklo_epi32(pairs, pairs)));
        const __m128i high = times(_mm_unpackhi_epi8(under, zero), _mm_sub_epi16(full, _mm_unpackhi_epi32(pairs, pairs)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_add_epi8(_mm_packus_epi16(low, high), ink));
    }
#endif
    for (; i < count; ++i)
        out[i] = waveOver(below[i], above[i]);
}

void WaveRaster::begin(QImage *image, const QRect &clip, double scale, double mirror, double dx, double dy,
                       bool transposed)
{
    if (!image) {
        // Without a picture the raster is still put into a defined state: the null bits make every
        // later drawing call return early.
        begin(nullptr, 0, QSize(), QRect(), scale, mirror, dx, dy, transposed);
        return;
    }
    begin(image->bits(), image->bytesPerLine(), image->size(), clip, scale, mirror, dx, dy, transposed);
}

void WaveRaster::begin(uchar *bits, qsizetype line, QSize size, const QRect &clip, double scale, double mirror,
                       double dx, double dy, bool transposed)
{
    m_bits = bits;
    m_transposed = transposed;
    // All pixel addresses are base + column * m_colStep + row * m_rowStep, so the drawing code is
    // the same for both layouts. In a transposed picture the rows of one column are neighbours in
    // memory, which opens the four-wide paths.
    m_rowStep = transposed ? 4 : line;
    m_colStep = transposed ? line : 4;
    // The clip is in picture coordinates, so the sides of a transposed buffer are swapped: one of
    // 40 x 100 pixels holds a picture 100 wide and 40 high.
    const QRect area = !bits ? QRect() : transposed ? QRect(0, 0, size.height(), size.width()) : QRect(QPoint(0, 0), size);
    // Cutting the clip to the buffer here is what keeps later writes inside it; the column and row
    // loops test against the clip alone.
    m_clip = bits ? clip.intersected(area) : QRect();
    m_scale = scale;
    // Only the sign of `mirror` counts; any enlargement has to come through `scale`.
    m_mirror = mirror < 0 ? -1 : 1;
    m_dx = dx;
    m_dy = dy;
    // The touched extent starts inside out, so the first coordinate taken in by a minimum or
    // maximum replaces these values.
    m_left = m_top = std::numeric_limits<int>::max();
    m_right = m_bottom = std::numeric_limits<int>::min();
}

// Inks one column from up to four sub-column spans, each a top and bottom in pixel rows.
// `rowColors`, when given, starts at the clip's top row and replaces `color` and `alpha`, so its
// entries must already carry their opacity.
void WaveRaster::addSpan(const Span (&spans)[kSubColumns], int column, QRgb color, double alpha,
                         const QRgb *rowColors)
{
    // The column's reach (the union of the sub-column spans) and the rows every drawn sub-column
    // covers whole (the intersection): those take one ink, the rows at either edge their share.
    double top = 0, bottom = 0, innerTop = 0, innerBottom = 0;
    int drawn = 0;
    for (const Span &s : spans) {
        if (!s.drawn)
            continue;
        // The first drawn span seeds all four limits; starting from the zeros would pull the union
        // up to row 0.
        top = drawn ? std::min(top, s.top) : s.top;
        bottom = drawn ? std::max(bottom, s.bottom) : s.bottom;
        innerTop = drawn ? std::max(innerTop, s.top) : s.top;
        innerBottom = drawn ? std::min(innerBottom, s.bottom) : s.bottom;
        ++drawn;
    }
    if (!drawn || column < m_clip.left() || column > m_clip.right())
        return;
    const int first = std::max(int(std::floor(top)), m_clip.top());
    // A bottom of 7.2 still reaches into row 7 (ceil 8, less 1), while a bottom of exactly 7 ends
    // with row 6.
    const int last = std::min(int(std::ceil(bottom)) - 1, m_clip.bottom());
    if (first > last)
        return;
    int wholeFrom = std::max(int(std::ceil(innerTop)), first);
    int wholeTo = std::min(int(std::floor(innerBottom)) - 1, last);
    // With no row covered whole, the range is set empty just past `last`, so the first edge loop
    // takes all rows and the second none. Otherwise a row could be inked twice.
    if (wholeFrom > wholeTo) {
        wholeFrom = last + 1;
        wholeTo = last;
    }
    uchar *const base = m_bits + qsizetype(column) * m_colStep;
    const QRgb *const rows = rowColors ? rowColors - m_clip.top() : nullptr; // by picture row
    // A row at an edge: each sub-column adds a quarter of its overlap with the row. Without a
    // branch per sub-column (an edge's overlaps follow no pattern a predictor could learn): a
    // sub-column that was not drawn lies far below every row and adds nothing.
    float tops[kSubColumns], bottoms[kSubColumns];
    for (int k = 0; k < kSubColumns; ++k) {
        // With 3e38 for both ends, an undrawn sub-column's overlap is hi - 3e38, which the maximum
        // with 0 turns into nothing.
        tops[k] = spans[k].drawn ? float(spans[k].top) : 3e38f;
        bottoms[k] = spans[k].drawn ? float(spans[k].bottom) : 3e38f;
    }
    const float alpha255 = float(alpha * 255);
    const auto edgeRow = [&](int r) {
        const float lo = float(r), hi = lo + 1;
        float cover = 0;
        for (int k = 0; k < kSubColumns; ++k)
            cover += std::max(0.0f, std::min(bottoms[k], hi) - std::max(tops[k], lo));
        cover = std::min(1.0f, cover * (1.0f / kSubColumns));
        auto *pixel = reinterpret_cast<QRgb *>(base + r * m_rowStep);
        // The coverage is scaled by `alpha` only for the flat colour. Row colours are multiplied
        // by the coverage alone.
        const unsigned a = unsigned(cover * (rows ? 255.0f : alpha255) + 0.5f);
        if (a)
            *pixel = waveOver(*pixel, a >= 255 ? (rows ? rows[r] : color) : waveByteMul(rows ? rows[r] : color, a));
    };
    for (int r = first; r < wholeFrom; ++r)
        edgeRow(r);
    if (wholeFrom <= wholeTo) {
        // A whole row is whole only for the sub-columns that were drawn: where a line ends halfway
        // through the column, two of four give 0.5.
        const double share = double(drawn) / kSubColumns;
        uchar *line = base + wholeFrom * m_rowStep;
        // At full share the row colours can be laid on as they are, without being multiplied
        // first.
        if (rows && drawn == kSubColumns) {
            for (int r = wholeFrom; r <= wholeTo; ++r, line += m_rowStep) {
                auto *pixel = reinterpret_cast<QRgb *>(line);
                *pixel = waveOver(*pixel, rows[r]);
            }
        } else if (rows) {
            for (int r = wholeFrom; r <= wholeTo; ++r, line += m_rowStep)
                blendAt(reinterpret_cast<QRgb *>(line), rows[r], share);
        } else {
            const unsigned a = unsigned(share * alpha * 255 + 0.5);
            const QRgb ink = a >= 255 ? color : waveByteMul(color, a);
            if (a)
                for (int r = wholeFrom; r <= wholeTo; ++r, line += m_rowStep) {
                    auto *pixel = reinterpret_cast<QRgb *>(line);
                    *pixel = waveOver(*pixel, ink);
                }
        }
    }
    for (int r = std::max(wholeTo + 1, wholeFrom); r <= last; ++r)
        edgeRow(r);
    touch(column, first, last);
}

#if defined(__SSE2__)
// Inks `count` consecutive rows of one column, numbered from 0. y0 and y1 are the centre line at
// the column's edges relative to the first of those rows, `half` its vertical half height, and
// `inverse` is 1 / (y1 - y0), or 0 for a level line.
void WaveRaster::strokeRun(QRgb *pixels, int count, float y0, float y1, float half, float inverse, QRgb color)
{
    // As strokeColumn's rows, four rows (consecutive pixels here) a step: each row's ink from
    // Q(r + 1) - Q(r), the colour at that ink laid over the pixel, channels in 16 bits.
    const __m128 h = _mm_set1_ps(half), c0 = _mm_set1_ps(y0), c1 = _mm_set1_ps(y1), invert = _mm_set1_ps(inverse);
    const __m128 halfOne = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const bool level = inverse == 0;
    const auto area = [&](__m128 z) {
        const __m128 a = _mm_and_ps(z, magnitude);
        // The same closed form as rampArea, on four values at once; clearing the sign bit gives
        // the absolute value.
        const __m128 m = _mm_min_ps(a, h);
        return _mm_mul_ps(m, _mm_sub_ps(a, _mm_mul_ps(halfOne, m)));
    };
    const auto q = [&](__m128 y) {
        // For a level line the average over the column is the clamp itself, and dividing by the
        // run would not be possible.
        if (level)
            return _mm_min_ps(_mm_max_ps(_mm_sub_ps(y, c0), _mm_sub_ps(zero, h)), h);
        return _mm_mul_ps(_mm_sub_ps(area(_mm_sub_ps(y, c0)), area(_mm_sub_ps(y, c1))), invert);
    };
    const __m128i zeroI = _mm_setzero_si128(), rounding = _mm_set1_epi16(0x80), full = _mm_set1_epi16(255);
    const auto times = [&](__m128i x, __m128i a) {
        __m128i t = _mm_mullo_epi16(x, a);
        t = _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), rounding);
        return _mm_srli_epi16(t, 8);
    };
    const __m128i ink = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), zeroI); // two pixels of the colour
    __m128 y = _mm_setr_ps(0, 1, 2, 3);
    // `above` holds Q at the top of four rows and `below` at their bottoms; their difference is
    // the ink. It is carried over to the next step as Q of the four rows that follow.
    __m128 above = q(y);
    for (int i = 0; i < count; i += 4, y = _mm_add_ps(y, _mm_set1_ps(4))) {
        const __m128 below = q(_mm_add_ps(y, one));
        // Rounding can push the difference slightly below 0 or above 1, and a negative one would
        // spoil the alpha arithmetic that follows.
        const __m128 cover = _mm_min_ps(_mm_max_ps(_mm_sub_ps(below, above), zero), one);
        above = q(_mm_add_ps(y, _mm_set1_ps(4)));
        // Each pixel's ink (0 ... 255), spread over its four channels' lanes.
        const __m128i a32 = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(cover, _mm_set1_ps(255.0f)), halfOne));
        const __m128i a16 = _mm_packs_epi32(a32, zeroI);
        const __m128i pairs = _mm_unpacklo_epi16(a16, a16);
        // The colour is scaled by the coverage first, all four channels alike, so the result stays
        // premultiplied and its own alpha tells how much of the pixel beneath remains.
        const __m128i inkLow = times(ink, _mm_unpacklo_epi32(pairs, pairs));
        const __m128i inkHigh = times(ink, _mm_unpackhi_epi32(pairs, pairs));
        // What is left of each pixel under its ink: 255 less the ink's alpha (lanes 3 and 7).
        const __m128i leftLow = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(inkLow, 0xFF), 0xFF));
        const __m128i leftHigh = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(inkHigh, 0xFF), 0xFF));
        QRgb tail[4] = {0, 0, 0, 0};
        const int n = std::min(4, count - i);
        QRgb *const at = n == 4 ? pixels + i : tail;
        // The last one to three pixels pass through a small buffer. Loading and storing four in
        // place would touch pixels after the run, which may lie outside the clip or in the next
        // line.
        if (n < 4)
            std::memcpy(tail, pixels + i, std::size_t(n) * 4);
        const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i low = _mm_add_epi16(times(_mm_unpacklo_epi8(under, zeroI), leftLow), inkLow);
        const __m128i high = _mm_add_epi16(times(_mm_unpackhi_epi8(under, zeroI), leftHigh), inkHigh);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at), _mm_packus_epi16(low, high));
        if (n < 4)
            std::memcpy(pixels + i, tail, std::size_t(n) * 4);
    }
}
#endif

// Strokes one whole column. `half` is measured vertically and must already include the stretch for
// the slope. A level line at y = 10 with half = 1.2 gives rows 8 to 11 the inks 0.2, 1, 1 and 0.2,
// together the full height of 2.4.
void WaveRaster::strokeColumn(int column, double y0, double y1, double half, QRgb color)
{
    // The line's centre runs from y0 to y1 across the column; each of its points inks the rows
    // within `half` of it. A row's ink is that overlap averaged over the column: Q(r + 1) - Q(r),
    // Q being the average of rampArea's slope (clamp(y - centre, -half, half)) over the centres.
    const double lo = std::min(y0, y1), hi = std::max(y0, y1);
    const int first = std::max(int(std::floor(lo - half)), m_clip.top());
    const int last = std::min(int(std::ceil(hi + half)) - 1, m_clip.bottom());
    if (first > last)
        return;
    // In floats from the column's first row: the row ys stay small, so float is exact enough.
    const float f0 = float(y0 - first), f1 = float(y1 - first), h = float(half);
    const float run = f1 - f0;
    const bool level = std::abs(run) < 1e-6f;
    // `inverse` of 0 doubles as the mark for a level line in strokeRun, so it has to be exactly 0
    // here.
    const float inverse = level ? 0.0f : 1.0f / run;
    const auto area = [h](float z) {
        const float a = std::abs(z);
        const float m = std::min(a, h);
        return m * (a - 0.5f * m);
    };
    const auto q = [&](float y) {
        // The integral of the clamp over the centres is the difference of two areas; dividing by
        // the run makes it the mean. The sign of the run cancels, so rising and falling lines need
        // no separate case.
        return level ? std::clamp(y - f0, -h, h) : (area(y - f0) - area(y - f1)) * inverse;
    };
    uchar *const base = m_bits + qsizetype(column) * m_colStep;
    const int top = first;
#if defined(__SSE2__)
    // Rows of this column are neighbours in memory, so the whole height goes through the four-wide
    // path without splitting off the fully covered rows.
    if (m_rowStep == 4) {
        strokeRun(reinterpret_cast<QRgb *>(base) + first, last - first + 1, f0, f1, h, inverse, color);
        touch(column, first, last);
        return;
    }
#endif
    // A row is covered whole when it lies within `half` of the centre at both ends of the column:
    // it starts at or below hi - half and ends at or above lo + half.
    int wholeFrom = std::max(int(std::ceil(hi - half)), first);
    int wholeTo = std::min(int(std::floor(lo + half)) - 1, last);
    if (wholeFrom > wholeTo) {
        wholeFrom = last + 1;
        wholeTo = last;
    }
    const auto edges = [&](int from, int to) {
        // Each row's lower Q is the next row's upper one, so one value is worked out per boundary,
        // not two.
        float above = q(float(from - top));
        uchar *pixel = base + from * m_rowStep;
        for (int r = from; r <= to; ++r, pixel += m_rowStep) {
            const float below = q(float(r + 1 - top));
            const unsigned a = unsigned(std::clamp(below - above, 0.0f, 1.0f) * 255.0f + 0.5f);
            above = below;
            if (a)
                *reinterpret_cast<QRgb *>(pixel) = waveOver(*reinterpret_cast<QRgb *>(pixel),
                                                            a >= 255 ? color : waveByteMul(color, a));
        }
    };
    edges(first, wholeFrom - 1);
    waveOverRun(base + wholeFrom * m_rowStep, wholeTo - wholeFrom + 1, m_rowStep, color, nullptr);
    edges(std::max(wholeTo + 1, wholeFrom), last);
    touch(column, first, last);
}

// Fills one whole column between two straight edges. The top edge must not lie below the bottom
// edge at either side, which is why callers swap the edges and keep crossing columns away.
// m_fillRows must be set, as fillRows does.
void WaveRaster::fillColumn(int column, double top0, double top1, double bottom0, double bottom1)
{
    // Each edge runs straight across the column; a row's ink is the mean of clamp(bottom - r, 0, 1)
    // less that of clamp(top - r, 0, 1), each mean taken in closed form (rampArea at a half).
    const int first = std::max(int(std::floor(std::min(top0, top1))), m_clip.top());
    const int last = std::min(int(std::ceil(std::max(bottom0, bottom1))) - 1, m_clip.bottom());
    if (first > last)
        return;
    // Rows between the lowest point of the top edge and the highest point of the bottom edge are
    // covered whole. For a top edge from 3 to 4 that starts at row 4.
    int wholeFrom = std::max(int(std::ceil(std::max(top0, top1))), first);
    int wholeTo = std::min(int(std::floor(std::min(bottom0, bottom1))) - 1, last);
    if (wholeFrom > wholeTo) {
        wholeFrom = last + 1;
        wholeTo = last;
    }
    const double topRun = std::abs(top1 - top0) < 1e-6 ? 0 : 1 / (top1 - top0);
    const double bottomRun = std::abs(bottom1 - bottom0) < 1e-6 ? 0 : 1 / (bottom1 - bottom0);
    // The mean of clamp(v - r, 0, 1) as v runs from v0 to v1 (`inverse` 1 / (v1 - v0), 0 when level).
    const auto below = [](double v0, double v1, double inverse, double r) {
        // Centring on the row's middle turns clamp(v - r, 0, 1) into a clamp at plus or minus a
        // half, plus 0.5. For a top edge from 3 to 4 and row 3 the two areas are equal, so the
        // mean is 0.5 and half the row is left to the fill.
        const double c = r + 0.5;
        if (inverse == 0)
            return std::clamp(v0 - c, -0.5, 0.5) + 0.5;
        return (rampArea(v1 - c, 0.5) - rampArea(v0 - c, 0.5)) * inverse + 0.5;
    };
    const QRgb *const rows = m_fillRows;
    uchar *const base = m_bits + qsizetype(column) * m_colStep;
    const auto edges = [&](int from, int to) {
        for (int r = from; r <= to; ++r)
            blendAt(reinterpret_cast<QRgb *>(base + r * m_rowStep), rows[r],
                    std::clamp(below(bottom0, bottom1, bottomRun, r) - below(top0, top1, topRun, r), 0.0, 1.0));
    };
    edges(first, wholeFrom - 1);
    // The colour 0 is ignored because row colours are passed; their pointer starts at the first
    // whole row.
    waveOverRun(base + wholeFrom * m_rowStep, wholeTo - wholeFrom + 1, m_rowStep, 0, rows + wholeFrom);
    edges(std::max(wholeTo + 1, wholeFrom), last);
    touch(column, first, last);
}

// Strokes the line through `points`, which must be ordered by x. `from` is a segment, counted in
// pixel order, where the walk may begin; since the walk only goes forward, that segment should not
// start right of the first column drawn.
void WaveRaster::strokeGraph(const QPointF *points, std::size_t count, double width, QRgb color, std::size_t from)
{
    waveCleanUpper();
    if (!m_bits || count < 2 || width <= 0 || !qAlpha(color))
        return;
    const double half = 0.5 * width * m_scale;
    // The points in pixels, in order of their pixel x.
    const auto at = [&](std::size_t j) {
        // Mirroring reverses the order in x, so the points are read from the end. For x = 0, 4, 8
        // with scale 1 and dx = 100, index 0 gives pixel 92 and index 2 gives 100.
        const QPointF &p = points[m_mirror > 0 ? j : count - 1 - j];
        return QPointF(m_scale * m_mirror * p.x() + m_dx, m_scale * p.y() + m_dy);
    };
    const double left = at(0).x(), right = at(count - 1).x();
    const int first = std::max(int(std::floor(left)), m_clip.left());
    const int last = std::min(int(std::ceil(right)) - 1, m_clip.right());
    // The line's y at an x, walking forward along the points.
    struct Cursor
    {
        std::size_t j = 0;
        QPointF a, b;
    };
    const auto yAt = [&](Cursor &k, double x, double *slope) {
        // The last segment is not left, so k.j + 1 stays a valid index; an x past the end is
        // answered from that segment's slope.
        while (k.b.x() < x && k.j + 2 < count) {
            ++k.j;
            k.a = k.b;
            k.b = at(k.j + 1);
        }
        const double run = k.b.x() - k.a.x();
        // A segment of no width has no slope. It answers with its end's y, which avoids dividing
        // by zero.
        const double s = run > 1e-9 ? (k.b.y() - k.a.y()) / run : 0;
        if (slope)
            *slope = s;
        return run > 1e-9 ? k.a.y() + (x - k.a.x()) * s : k.b.y();
    };
    // Leaves at least one segment after `from`, since both at(from) and at(from + 1) are read.
    from = std::min(from, count - 2);
    // Two cursors are needed because a column's right edge is looked up before its samples, and a
    // shared cursor could not step back to them.
    Cursor edge{from, at(from), at(from + 1)}, sample = edge;
    // A column the line starts or ends in: from samples of the part it covers.
    const auto sampled = [&](int c) {
        Span spans[kSubColumns];
        for (int k = 0; k < kSubColumns; ++k) {
            // The samples sit in the middle of each quarter: c + 0.125, 0.375, 0.625 and 0.875.
            // Those outside the line's ends stay undrawn, which fades the end by its share of the
            // column.
            const double x = c + (k + 0.5) / kSubColumns;
            if (x < left || x > right)
                continue;
            double slope = 0;
            const double y = yAt(sample, x, &slope);
            // A line of a given thickness reaches further vertically the steeper it is, by sqrt(1
            // + slope^2): at slope 1 a half width of 1.2 becomes about 1.7. The cap keeps
            // near-vertical segments from inking endless heights.
            const double h = half * std::min(std::sqrt(1 + slope * slope), kMostStretch);
            spans[k] = {y - h, y + h, true};
        }
        addSpan(spans, c, color, 1, nullptr);
    };
#if defined(__SSE2__)
    if (first <= last) {
        // The line's y at every column edge (m_colC, from `first`), each segment's slope worked
        // out once; then each column's half height across the line from its run, four at once.
        const std::size_t columns = std::size_t(last - first + 1);
        // One more entry than there are columns, because column i lies between the edges i and i +
        // 1.
        gatherColumns(columns + 1);
        float *const ys = m_colC.data();
        {
            std::size_t j = from;
            QPointF a = at(j), b = at(j + 1);
            double run = b.x() - a.x(), s = run > 1e-9 ? (b.y() - a.y()) / run : 0;
            // Edges advance steadily to the right, so the segment is changed only when an edge has
            // passed its end, and its slope is reused for every edge within it.
            for (std::size_t i = 0; i <= columns; ++i) {
                const double x = first + double(i);
                while (b.x() < x && j + 2 < count) {
                    ++j;
                    a = b;
                    b = at(j + 1);
                    run = b.x() - a.x();
                    s = run > 1e-9 ? (b.y() - a.y()) / run : 0;
                }
                ys[i] = float(run > 1e-9 ? a.y() + (x - a.x()) * s : b.y());
            }
        }
        float *const heights = m_colD.data();
        const __m128 one = _mm_set1_ps(1.0f), most = _mm_set1_ps(float(kMostStretch)), h = _mm_set1_ps(float(half));
        std::size_t i = 0;
        for (; i + 4 <= columns; i += 4) {
            // The difference of neighbouring edge heights is the slope, as a column is one pixel
            // wide. The highest index read is i + 4, at most `columns`, which is the extra entry.
            const __m128 rise = _mm_sub_ps(_mm_loadu_ps(ys + i + 1), _mm_loadu_ps(ys + i));
            const __m128 stretch = _mm_min_ps(_mm_sqrt_ps(_mm_add_ps(one, _mm_mul_ps(rise, rise))), most);
            _mm_storeu_ps(heights + i, _mm_mul_ps(h, stretch));
        }
        for (; i < columns; ++i) {
            const float rise = ys[i + 1] - ys[i];
            heights[i] = float(half) * std::min(std::sqrt(1 + rise * rise), float(kMostStretch));
        }
        // Only the outermost columns can be covered in part. When both are the same column, the
        // second pass finds the -1 and does not draw it again.
        for (const int c : {first, last}) {
            if ((c >= left && c + 1 <= right) || heights[std::size_t(c - first)] < 0)
                continue;
            heights[std::size_t(c - first)] = -1; // drawn from samples
            sampled(c);
        }
        // ys and ys + 1 are the same array seen as the left and the right edge of each column.
        strokeGroups(first, last, ys, ys + 1, heights, color);
        return;
    }
#endif
    double y0 = yAt(edge, first, nullptr);
    for (int c = first; c <= last; ++c) {
        const double y1 = yAt(edge, c + 1, nullptr);
        if (c >= left && c + 1 <= right) {
            // A whole column: the line straight from its left edge to its right.
            const double slope = y1 - y0;
            strokeColumn(c, y0, y1, half * std::min(std::sqrt(1 + slope * slope), kMostStretch), color);
            // This column's right edge is the next one's left, so each height is looked up once.
            y0 = y1;
            continue;
        }
        y0 = y1;
        sampled(c);
    }
}

// Writes one premultiplied colour per pixel row, out[0] belonging to row `top`. `rowAlpha` spreads
// its `rows` entries over the panel's height; without a usable table the strength is 1 in every
// row.
void waveFillColors(QRgb *out, int top, int bottom, QRgb color, double opacity, const float *rowAlpha, std::size_t rows,
                    double panelHeight, double scale, double dy)
{
    // Table entries per pixel row: 200 entries over a panel of 100 points at scale 1 make 2, so
    // with dy = 0 row 10 reads entry 21 (10.5 * 2). The clamp holds rows above or below the panel
    // at the table's ends.
    const double perRow = rowAlpha && rows && panelHeight > 0 ? double(rows) / (panelHeight * scale) : 0;
    for (int r = top; r <= bottom; ++r) {
        const double strength = perRow > 0 ? rowAlpha[std::size_t(std::clamp((r + 0.5 - dy) * perRow, 0.0,
                                                                               double(rows - 1)))]
                                           : 1.0;
        out[r - top] = waveByteMul(color, unsigned(std::clamp(opacity * strength, 0.0, 1.0) * 255 + 0.5));
    }
}

void WaveRaster::fillBetween(const QPointF *edge, const double *base, std::size_t count, QRgb color, double opacity,
                             const float *rowAlpha, std::size_t rows, double panelHeight)
{
    waveCleanUpper();
    if (!m_bits || count < 2 || opacity <= 0 || m_clip.isEmpty())
        return;
    // The colour of every pixel row at the gradient's strength there.
    const std::size_t height = std::size_t(m_clip.height());
    // The buffer only grows, with some slack, so that a clip changing by a few rows does not
    // allocate on every call.
    if (m_rowColors.size() < height)
        m_rowColors.resize(height + 64);
    waveFillColors(m_rowColors.data(), m_clip.top(), m_clip.bottom(), color, opacity, rowAlpha, rows, panelHeight,
                   m_scale, m_dy);
    // fillRows indexes colours by picture row, hence the pointer moved back by the clip's top.
    fillRows(edge, base, count, m_rowColors.data() - m_clip.top());
}

// Fills between the wave `edge` and its baseline `base`, matched by index and ordered by x.
// rowColors[r] belongs to picture row r and has to be filled for every row of the clip.
void WaveRaster::fillRows(const QPointF *edge, const double *base, std::size_t count, const QRgb *rowColors,
                          std::size_t from)
{
    waveCleanUpper();
    if (!m_bits || count < 2 || m_clip.isEmpty())
        return;
    m_fillRows = rowColors;
    const QRgb color = 0; // unused: each row's colour is given
    from = std::min(from, count - 2);
    // When mirrored, both arrays are read from the end so that pixel x still grows with j.
    const auto index = [&](std::size_t j) { return m_mirror > 0 ? j : count - 1 - j; };
    const auto px = [&](std::size_t j) { return m_scale * m_mirror * edge[index(j)].x() + m_dx; };
    const double left = px(0), right = px(count - 1);
    const int first = std::max(int(std::floor(left)), m_clip.left());
    const int last = std::min(int(std::ceil(right)) - 1, m_clip.right());
    // Both edges' ys at an x (e the wave, g its baseline), walking forward along the points.
    const auto at = [&](std::size_t &j, double x, double &e, double &g) {
        while (px(j + 1) < x && j + 2 < count)
            ++j;
        const double x0 = px(j), x1 = px(j + 1);
        // A segment of no width answers with its end (t = 1).
        const double t = x1 - x0 > 1e-9 ? (x - x0) / (x1 - x0) : 1;
        const std::size_t i0 = index(j), i1 = index(j + 1);
        e = m_scale * (edge[i0].y() + t * (edge[i1].y() - edge[i0].y())) + m_dy;
        g = m_scale * (base[i0] + t * (base[i1] - base[i0])) + m_dy;
    };
    // Edge lookups run ahead of the samples of the same column, so each has its own forward
    // position.
    std::size_t boundary = from, sample = from;
    // A column where the wave crosses its baseline, or where the fill starts or ends: from samples.
    const auto sampled = [&](int c) {
        Span spans[kSubColumns];
        for (int k = 0; k < kSubColumns; ++k) {
            const double x = c + (k + 0.5) / kSubColumns;
            if (x < left || x > right)
                continue;
            double e = 0, g = 0;
            at(sample, x, e, g);
            // The smaller y becomes the top sample by sample, so a column where the wave crosses
            // its baseline is filled on both sides of the crossing.
            spans[k] = {std::min(e, g), std::max(e, g), true};
        }
        // addSpan expects an array that starts at the clip's top row, so the shift by picture row
        // is undone here.
        addSpan(spans, c, color, 1, m_fillRows + m_clip.top());
    };
#if defined(__SSE2__)
    if (first <= last) {
        // Both edges' ys at every column edge, each segment's slopes worked out once; then each
        // whole column's top and bottom edge (m_colA ... m_colD), the rest from samples after.
        const std::size_t columns = std::size_t(last - first + 1);
        gatherColumns(columns + 1);
        float *const es = m_colE.data(), *const gs = m_colG.data();
        {
            std::size_t j = from;
            double x0 = 0, x1 = 0, ea = 0, ga = 0, se = 0, sg = 0;
            // Prepares the current segment: its pixel range, the starting heights of both edges
            // and their slopes. It must run again whenever j changes.
            const auto segment = [&] {
                x0 = px(j);
                x1 = px(j + 1);
                const std::size_t i0 = index(j), i1 = index(j + 1);
                const double e0 = m_scale * edge[i0].y() + m_dy, e1 = m_scale * edge[i1].y() + m_dy;
                const double g0 = m_scale * base[i0] + m_dy, g1 = m_scale * base[i1] + m_dy;
                const bool run = x1 - x0 > 1e-9;
                // A segment of no width stands for its end.
                ea = run ? e0 : e1;
                ga = run ? g0 : g1;
                se = run ? (e1 - e0) / (x1 - x0) : 0;
                sg = run ? (g1 - g0) / (x1 - x0) : 0;
            };
            segment();
            for (std::size_t i = 0; i <= columns; ++i) {
                const double x = first + double(i);
                if (x1 < x && j + 2 < count) {
                    while (px(j + 1) < x && j + 2 < count)
                        ++j;
                    segment();
                }
                es[i] = float(ea + (x - x0) * se);
                gs[i] = float(ga + (x - x0) * sg);
            }
        }
        for (std::size_t i = 0; i < columns; ++i) {
            const float e0 = es[i], e1 = es[i + 1], g0 = gs[i], g1 = gs[i + 1];
            // Decides which edge is the upper one for the whole column. Where the two only touch
            // at one side, the other side decides.
            const bool above = e0 <= g0 && e1 <= g1;
            m_colA[i] = above ? e0 : g0;
            m_colB[i] = above ? e1 : g1;
            m_colC[i] = above ? g0 : e0;
            m_colD[i] = above ? g1 : e1;
            // Opposite signs at the two sides mean a crossing: a wave from 10 to 14 over a
            // baseline at 12 gives -2 * 2 < 0.
            if ((e0 - g0) * (e1 - g1) < 0) {
                // A top below its bottom cannot occur in an ordinary column, so 1 over 0 serves as
                // the mark the loop below looks for.
                m_colA[i] = 1; // crosses: drawn from samples
                m_colC[i] = 0;
            }
        }
        for (const int c : {first, last}) {
            const std::size_t i = std::size_t(c - first);
            if (!(c >= left && c + 1 <= right)) {
                m_colA[i] = 1;
                m_colC[i] = 0;
            }
        }
        // Left to right, because the sampling position moves forward only.
        for (std::size_t i = 0; i < columns; ++i)
            if (m_colA[i] > m_colC[i])
                sampled(first + int(i));
        fillGroups(first, last);
        return;
    }
#endif
    double e0 = 0, g0 = 0;
    // The heights at the first column's left edge; after that each column hands its right edge on
    // to the next.
    at(boundary, first, e0, g0);
    for (int c = first; c <= last; ++c) {
        double e1 = 0, g1 = 0;
        at(boundary, c + 1, e1, g1);
        const bool whole = c >= left && c + 1 <= right;
        const bool crosses = (e0 - g0) * (e1 - g1) < 0;
        if (whole && !crosses) {
            // The edges straight across the column.
            if (e0 <= g0 && e1 <= g1)
                fillColumn(c, e0, e1, g0, g1);
            else
                fillColumn(c, g0, g1, e0, e1);
            e0 = e1;
            g0 = g1;
            continue;
        }
        e0 = e1;
        g0 = g1;
        sampled(c);
    }
}

// Strokes a ring by testing pixel centres against the circle. Mirroring moves only the centre, as
// the ring itself is symmetric.
void WaveRaster::strokeCircle(QPointF centre, double radius, double width, QRgb color)
{
    waveCleanUpper();
    if (!m_bits || radius <= 0 || width <= 0 || !qAlpha(color))
        return;
    const double cx = m_scale * m_mirror * centre.x() + m_dx;
    const double cy = m_scale * centre.y() + m_dy;
    const double r = radius * m_scale;
    const double half = 0.5 * width * m_scale;
    // One pixel of margin on both sides, more than the half pixel by which the soft edge reaches
    // beyond the stroke.
    const double outer = r + half + 1;
    const double inner = r - half - 1;
    // A ring thinner than a pixel cannot cover one fully: at a width of 0.5 pixels the ink is
    // capped at 0.5.
    const double thin = std::min(1.0, 2 * half);
    const int top = std::max(int(std::floor(cy - outer)), m_clip.top());
    const int bottom = std::min(int(std::ceil(cy + outer)), m_clip.bottom());
    for (int y = top; y <= bottom; ++y) {
        const double dy = y + 0.5 - cy;
        if (std::abs(dy) >= outer)
            continue;
        const double reach = std::sqrt(outer * outer - dy * dy);
        // The row's half width of empty middle, or -1 where the row passes above or below it and
        // has no gap.
        const double hole = inner > std::abs(dy) ? std::sqrt(inner * inner - dy * dy) : -1;
        const int from = std::max(int(std::floor(cx - reach)), m_clip.left());
        const int to = std::min(int(std::ceil(cx + reach)), m_clip.right());
        for (int x = from; x <= to; ++x) {
            const double dx = x + 0.5 - cx;
            if (hole > 0 && std::abs(dx) < hole) {
                // Jumps across the empty middle to one pixel before its far side, and the loop's
                // own step lands on it. With cx = 50 and hole = 20, x goes from 30 to 69 and then
                // 70. The maximum prevents a step backwards.
                x = std::max(x, int(std::floor(cx + hole)) - 1);
                continue;
            }
            const double d = std::sqrt(dx * dx + dy * dy);
            // Falls from full to none over one pixel around the stroke's edge; a centre exactly on
            // the edge gets 0.5, or `thin` if that is less.
            const double cover = std::clamp(half + 0.5 - std::abs(d - r), 0.0, thin);
            if (cover > 0)
                blendAt(pixelAt(x, y), color, cover);
        }
        // Marks the row's two ends, so the touched extent is a box around the ring and may include
        // pixels without ink.
        if (from <= to) {
            touch(from, y, y);
            touch(to, y, y);
        }
    }
}

// Lays `band` of a layer kept at half size over the picture. One layer pixel covers 2 x 2 points,
// that is 2 * scale pixels each way, and is enlarged by repeating the nearest one.
void WaveRaster::drawHalf(const QImage &half, const QRect &band)
{
    waveCleanUpper();
    const QRect from = band.intersected(half.rect());
    if (!m_bits || from.isEmpty())
        return;
    // The band's box in pixels here, and for each pixel row and column the layer's under it.
    const double xa = m_scale * m_mirror * 2 * from.left() + m_dx;
    const double xb = m_scale * m_mirror * 2 * (from.right() + 1) + m_dx;
    // Mirroring swaps the two sides, hence the minimum and maximum. toAlignedRect rounds outwards,
    // so pixels only partly under the band are included.
    const QRect target = QRectF(QPointF(std::min(xa, xb), m_scale * 2 * from.top() + m_dy),
                                QPointF(std::max(xa, xb), m_scale * 2 * (from.bottom() + 1) + m_dy))
                             .toAlignedRect()
                             .intersected(m_clip);
    if (target.isEmpty())
        return;
    const std::size_t width = std::size_t(target.width());
    if (m_columns.size() < width)
        m_columns.resize(width + 64);
    for (int x = target.left(); x <= target.right(); ++x) {
        const double point = (x + 0.5 - m_dx) / (m_scale * m_mirror);
        // At scale 2 with dx = 0, pixels 8 to 11 all read layer column 2 (9.5 / 2 / 2 = 2.375).
        // The clamp catches outer pixels whose centres lie just outside the band.
        m_columns[std::size_t(x - target.left())] = std::clamp(int(std::floor(point / 2)), from.left(), from.right());
    }
    const auto rowOf = [&](int y) {
        return std::clamp(int(std::floor((y + 0.5 - m_dy) / m_scale / 2)), from.top(), from.bottom());
    };
    if (!m_transposed) {
        // Each layer row spread over the pixel columns once, then laid over the rows under it.
        if (m_halfRow.size() < width)
            m_halfRow.resize(width + 64);
        int spread = -1;
        for (int y = target.top(); y <= target.bottom(); ++y) {
            const int row = rowOf(y);
            // Consecutive pixel rows often fall on the same layer row, and then the spread row is
            // used again.
            if (row != spread) {
                const auto *in = reinterpret_cast<const QRgb *>(half.constScanLine(row));
                for (std::size_t i = 0; i < width; ++i)
                    m_halfRow[i] = in[m_columns[i]];
                spread = row;
            }
            waveOverColors(pixelAt(target.left(), y), m_halfRow.data(), int(width));
        }
    } else {
        // A picture column at a time (contiguous here), over bands of rows so that the layer rows
        // read stay few.
        constexpr int kBand = 32;
        const std::size_t height = std::size_t(target.height());
        if (m_halfRows.size() < height)
            m_halfRows.resize(height + 64);
        // Looks up the layer line for every pixel row once; the column loops then only index into
        // the list.
        for (int y = target.top(); y <= target.bottom(); ++y)
            m_halfRows[std::size_t(y - target.top())] = reinterpret_cast<const QRgb *>(half.constScanLine(rowOf(y)));
        const QRgb *const *const halfRows = m_halfRows.data() - target.top();
        for (int y0 = target.top(); y0 <= target.bottom(); y0 += kBand) {
            const int y1 = std::min(y0 + kBand - 1, target.bottom());
            for (std::size_t i = 0; i < width; ++i) {
                QRgb *out = pixelAt(target.left() + int(i), y0);
                // Stepping `out` by one pixel moves down one picture row, which holds only because
                // the picture is transposed.
                for (int y = y0; y <= y1; ++y, ++out) {
                    const QRgb s = halfRows[y][m_columns[i]];
                    // A fully transparent premultiplied pixel adds nothing, so it is passed over.
                    if (s)
                        *out = waveOver(*out, s);
                }
            }
        }
    }
    // Two opposite columns over the full height are enough to take the whole target into the
    // extent.
    touch(target.left(), target.top(), target.bottom());
    touch(target.right(), target.top(), target.bottom());
}


// Copies `area` from a picture stored by columns into one stored by rows and zeroes it in the
// source, ready for the next drawing. Source line x, pixel y becomes line y, pixel x. The target
// is overwritten, not blended, and both need 32-bit pixels.
void transposeAndClear(QImage &columns, const QRect &area, QImage &rows)
{
    waveCleanUpper();
    // The sides of `columns` are swapped, as its lines are the picture's columns; the box is cut
    // to what both pictures hold.
    const QRect box = area.intersected(QRect(0, 0, columns.height(), columns.width())).intersected(rows.rect());
    if (box.isEmpty())
        return;
    // In tiles, so that both pictures' lines stay in the caches while a tile is copied.
    constexpr int kTile = 16;
    uchar *const from = columns.bits();
    const qsizetype fromLine = columns.bytesPerLine();
    uchar *const to = rows.bits();
    const qsizetype toLine = rows.bytesPerLine();
    for (int x0 = box.left(); x0 <= box.right(); x0 += kTile) {
        const int x1 = std::min(x0 + kTile - 1, box.right());
        for (int y0 = box.top(); y0 <= box.bottom(); y0 += kTile) {
            const int y1 = std::min(y0 + kTile - 1, box.bottom());
            // Declared outside the block loop so that the plain loop carries on where the blocks
            // stopped.
            int x = x0;
#if defined(__SSE2__)
            // Blocks of 4 x 4 pixels turned in registers.
            if (y1 - y0 == kTile - 1)
                for (; x + 3 <= x1; x += 4)
                    for (int y = y0; y <= y1; y += 4) {
                        // Register k takes four pixels of source line x + k, and that stretch is
                        // cleared right after it is read. After the turn it holds four
                        // neighbouring pixels of target row y + k. The float registers only move
                        // bits here; no arithmetic is done on them.
                        __m128 r[4];
                        for (int k = 0; k < 4; ++k) {
                            auto *in = reinterpret_cast<QRgb *>(from + (x + k) * fromLine) + y;
                            r[k] = _mm_loadu_ps(reinterpret_cast<const float *>(in));
                            _mm_storeu_ps(reinterpret_cast<float *>(in), _mm_setzero_ps());
                        }
                        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
                        for (int k = 0; k < 4; ++k)
                            _mm_storeu_ps(reinterpret_cast<float *>(reinterpret_cast<QRgb *>(to + (y + k) * toLine) + x), r[k]);
                    }
#endif
            // Takes up to three columns left over at the tile's right side, or the whole tile when
            // it has fewer than 16 rows.
            for (; x <= x1; ++x) {
                auto *in = reinterpret_cast<QRgb *>(from + x * fromLine) + y0;
                for (int y = y0; y <= y1; ++y, ++in) {
                    reinterpret_cast<QRgb *>(to + y * toLine)[x] = *in;
                    *in = 0;
                }
            }
        }
    }
}

} // namespace voice_wave
