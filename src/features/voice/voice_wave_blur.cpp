/*
 * Blurs a half-size premultiplied image in place with three rounds of a horizontal and a vertical
 * box pass. A caller takes the image from begin, draws into it and hands the drawn rectangle to
 * finish, or to finishTogether to spread up to two layers over workers; absorb then merges one
 * finished layer into another. m_band, the drawn rectangle plus the blur's reach, ties these steps
 * together: the passes stay inside it, absorb merges it, and the next begin clears it. Per-row ink
 * extents let the row passes skip clear pixels, so they are brought up to date after each pass.
 * The vector and plain paths round alike, so the choice between them does not change the pixels.
 */
#include "features/voice/voice_wave_blur.h"

#include "core/base/avx2_section.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/base/strip_workers.h"
#include "core/voice_view/wave_raster.h"

namespace {

// The radius of each of three box passes that together blur like a Gaussian of `sigma` px.
int waveBoxRadius(double sigma)
{
    // Three boxes of width w have a joint variance of 3 * (w * w - 1) / 12; this is that equation
    // solved for w. A sigma of 6 gives sqrt(145) = 12.04, then 11.04 / 2 = 5.52, so radius 6 and a
    // window of 13 pixels.
    const double width = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    // At least 1, even for a tiny sigma: radius 0 would make the scale of the passes 65536, which
    // does not fit their 16-bit lanes.
    return std::max(1, int(std::lround((width - 1) / 2)));
}

// One box pass over `count` pixels `stride` apart, into the `count` pixels of `out` (transparent
// beyond the ends). The mean of a window is its sum times 65536 / span, rounded.
void waveBoxPass(const std::uint32_t *in, std::uint32_t *out, int count, int stride, int radius)
{
    const std::uint32_t span = std::uint32_t(2 * radius + 1);
    // Rounded to the nearest integer. For radius 6 the span is 13 and the scale 5041; a window
    // full of 255 sums to 3315, and (3315 * 5041 + 32768) >> 16 is 255 again, so a solid area
    // keeps its value.
    const std::uint32_t scale = (65536 + span / 2) / span;
    std::uint32_t a = 0, r = 0, g = 0, b = 0;
    const auto add = [&](std::uint32_t p) {
        a += p >> 24;
        r += (p >> 16) & 0xFF;
        g += (p >> 8) & 0xFF;
        b += p & 0xFF;
    };
    const auto remove = [&](std::uint32_t p) {
        a -= p >> 24;
        r -= (p >> 16) & 0xFF;
        g -= (p >> 8) & 0xFF;
        b -= p & 0xFF;
    };
    const auto mean = [scale](std::uint32_t sum) { return std::min<std::uint32_t>(255, (sum * scale + 32768) >> 16); };
    // Primes the window with the pixels before `radius`; the loop below adds the pixel at i +
    // radius before it takes the mean. So at i = 0 the window holds pixels 0 to radius, and the
    // missing ones to the left count as clear while the divisor stays the full span.
    for (int i = 0; i < std::min(radius, count); ++i)
        add(in[i * stride]);
    for (int i = 0; i < count; ++i) {
        if (i + radius < count)
            add(in[(i + radius) * stride]);
        // Reads a pixel whose output was already written, which is why `out` must not overlap
        // `in`: subtracting a blurred value instead of the one added would corrupt the sum for the
        // rest of the run.
        if (i - radius - 1 >= 0)
            remove(in[(i - radius - 1) * stride]);
        out[i] = (mean(a) << 24) | (mean(r) << 16) | (mean(g) << 8) | mean(b);
    }
}

#if defined(__SSE2__)
// The SIMD passes keep each channel's window sum in 16 bits: a window of at most 257 pixels.
constexpr int kMostSimdRadius = 128;

// The rounded means of 8 channel sums: (sum x scale + 32768) >> 16, from the product's two halves.
inline __m128i waveMeans(__m128i sums, __m128i scale)
{
    // Adding 32768 before the shift carries into the high half exactly when bit 15 of the low half
    // is set, so that bit is added instead of widening to 32 bits. A product of 0x18000 has high 1
    // and low 0x8000, giving 2, as (0x18000 + 0x8000) >> 16 does.
    const __m128i high = _mm_mulhi_epu16(sums, scale);
    const __m128i low = _mm_mullo_epi16(sums, scale);
    return _mm_add_epi16(high, _mm_srli_epi16(low, 15));
}

// Two pixels' channels (bytes) as 16-bit lanes: the first in lanes 0-3, the second in 4-7.
inline __m128i wavePair(std::uint32_t first, std::uint32_t second)
{
    const __m128i both = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(first)), _mm_cvtsi32_si128(int(second)));
    return _mm_unpacklo_epi8(both, _mm_setzero_si128());
}

// waveBoxPass over two rows at once (`second` may be `first`), into `outFirst` and `outSecond`.
void waveBoxPassPair(const std::uint32_t *first, const std::uint32_t *second, std::uint32_t *outFirst,
                     std::uint32_t *outSecond, int count, int radius)
{
    const std::uint32_t span = std::uint32_t(2 * radius + 1);
    // The widest window allowed, 257 pixels of 255, sums to 65535, the largest value a lane holds.
    // The sums are therefore unsigned and need the unsigned high multiply in waveMeans.
    const __m128i scale = _mm_set1_epi16(short((65536 + span / 2) / span));
    __m128i sums = _mm_setzero_si128();
    for (int i = 0; i < std::min(radius, count); ++i)
        sums = _mm_add_epi16(sums, wavePair(first[i], second[i]));
    for (int i = 0; i < count; ++i) {
        if (i + radius < count)
            sums = _mm_add_epi16(sums, wavePair(first[i + radius], second[i + radius]));
        if (i - radius - 1 >= 0)
            sums = _mm_sub_epi16(sums, wavePair(first[i - radius - 1], second[i - radius - 1]));
        // The means are at most 255, so the pack to bytes loses nothing; the first row's pixel
        // lands in the low four bytes and the second row's in the next four.
        const __m128i packed = _mm_packus_epi16(waveMeans(sums, scale), _mm_setzero_si128());
        outFirst[i] = std::uint32_t(_mm_cvtsi128_si32(packed));
        outSecond[i] = std::uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
    }
}
#if defined(__x86_64__)
VEBRIN_AVX2_BEGIN
// waveBoxPass over four rows at once (`in[k]` into `out[k]`), a row's four channels to each
// quarter of the 16-bit sums.
void waveBoxPassFour(const std::uint32_t *const in[4], std::uint32_t *const out[4], int count, int radius)
{
    const std::uint32_t span = std::uint32_t(2 * radius + 1);
    const __m256i scale = _mm256_set1_epi16(short((65536 + span / 2) / span));
    // _mm_set_epi32 takes its highest element first, so row 0 ends up lowest. Widened to 16 bits,
    // rows 0 and 1 fill the low 128-bit half and rows 2 and 3 the high one, the order the
    // unpacking below relies on.
    const auto column = [&](int i) {
        return _mm256_cvtepu8_epi16(_mm_set_epi32(int(in[3][i]), int(in[2][i]), int(in[1][i]), int(in[0][i])));
    };
    __m256i sums = _mm256_setzero_si256();
    for (int i = 0; i < std::min(radius, count); ++i)
        sums = _mm256_add_epi16(sums, column(i));
    for (int i = 0; i < count; ++i) {
        if (i + radius < count)
            sums = _mm256_add_epi16(sums, column(i + radius));
        if (i - radius - 1 >= 0)
            sums = _mm256_sub_epi16(sums, column(i - radius - 1));
        const __m256i means = _mm256_add_epi16(_mm256_mulhi_epu16(sums, scale),
                                               _mm256_srli_epi16(_mm256_mullo_epi16(sums, scale), 15));
        const __m256i packed = _mm256_packus_epi16(means, means); // rows 0, 1 | 2, 3 in each half's low 8 bytes
        const __m128i low = _mm256_castsi256_si128(packed), high = _mm256_extracti128_si256(packed, 1);
        out[0][i] = std::uint32_t(_mm_cvtsi128_si32(low));
        out[1][i] = std::uint32_t(_mm_extract_epi32(low, 1));
        out[2][i] = std::uint32_t(_mm_cvtsi128_si32(high));
        out[3][i] = std::uint32_t(_mm_extract_epi32(high, 1));
    }
    // Clears the upper register halves so that SSE code run afterwards does not pay for mixing the
    // two instruction sets.
    _mm256_zeroupper();
}

// blurColumns' vector pass eight pixels a step (see there): the sums as 16-bit lanes, a pixel's
// four channels side by side; the byte unpacks and the pack back work within each 128-bit half,
// so every half keeps its four pixels in order.
void waveColumnsEight(uchar *bits, qsizetype line, int top, int left, std::size_t width, int count, int radius,
                      std::uint32_t *ring, std::size_t ringRows, std::uint32_t *sumsRoom)
{
    // Rounded up, so a last partial step covers the leftover columns: a width of 13 takes 2 steps,
    // the second with 5 real pixels and 3 clear ones. Each step owns two registers of sums.
    const std::size_t steps = (width + 7) / 8;
    // The aligned loads and stores behind `sums` need a 32-byte boundary, so the start is moved up
    // to one; the caller allots 8 extra words for this shift.
    auto *sums = reinterpret_cast<__m256i *>((reinterpret_cast<std::uintptr_t>(sumsRoom) + 31) & ~std::uintptr_t(31));
    std::fill(sums, sums + 2 * steps, _mm256_setzero_si256());
    const std::uint32_t span = std::uint32_t(2 * radius + 1);
    const __m256i scale = _mm256_set1_epi16(short((65536 + span / 2) / span));
    const __m256i zero = _mm256_setzero_si256();
    const auto rowAt = [&](int i) { return reinterpret_cast<std::uint32_t *>(bits + qsizetype(top + i) * line) + left; };
    // Row i shares its slot with row i - radius - 1, the one that leaves the window at step i.
    // With radius 2 there are 3 slots: step 5 subtracts row 2 from slot 2 and only then stores row
    // 5 there.
    const auto kept = [&](int i) { return ring + std::size_t(i) % ringRows * width; };
    const auto load = [&](const std::uint32_t *in, std::size_t k) {
        const std::size_t x = 8 * k;
        if (x + 8 <= width)
            return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + x));
        // Copies just the remaining pixels instead of reading past the strip: the pixels to the
        // right may belong to another worker's run of columns, or lie beyond the row.
        std::uint32_t tail[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        std::memcpy(tail, in + x, (width - x) * 4);
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(tail));
    };
    const auto means = [&](__m256i sum) {
        return _mm256_add_epi16(_mm256_mulhi_epu16(sum, scale), _mm256_srli_epi16(_mm256_mullo_epi16(sum, scale), 15));
    };
    const auto add = [&](const std::uint32_t *in) {
        for (std::size_t k = 0; k < steps; ++k) {
            const __m256i v = load(in, k);
            sums[2 * k] = _mm256_add_epi16(sums[2 * k], _mm256_unpacklo_epi8(v, zero));
            sums[2 * k + 1] = _mm256_add_epi16(sums[2 * k + 1], _mm256_unpackhi_epi8(v, zero));
        }
    };
    const auto remove = [&](const std::uint32_t *in) {
        for (std::size_t k = 0; k < steps; ++k) {
            const __m256i v = load(in, k);
            sums[2 * k] = _mm256_sub_epi16(sums[2 * k], _mm256_unpacklo_epi8(v, zero));
            sums[2 * k + 1] = _mm256_sub_epi16(sums[2 * k + 1], _mm256_unpackhi_epi8(v, zero));
        }
    };
    for (int i = 0; i < std::min(radius, count); ++i)
        add(rowAt(i));
    for (int i = 0; i < count; ++i) {
        if (i + radius < count)
            add(rowAt(i + radius));
        // Must come before the copy into kept(i), which overwrites this very slot.
        if (i - radius - 1 >= 0)
            remove(kept(i - radius - 1));
        std::uint32_t *out = rowAt(i);
        // Saves the row unblurred before the results go over it. Rows still to enter the window
        // lie below row i, so they can be read straight from the image, while those leaving it
        // have to come from the ring.
        std::memcpy(kept(i), out, width * 4);
        for (std::size_t k = 0; k < steps; ++k) {
            const __m256i v = _mm256_packus_epi16(means(sums[2 * k]), means(sums[2 * k + 1]));
            const std::size_t x = 8 * k;
            // A full store in the last partial step would write clear pixels over columns outside
            // the strip, so that step goes through a small buffer.
            if (x + 8 <= width) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), v);
            } else {
                std::uint32_t tail[8];
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(tail), v);
                std::memcpy(out + x, tail, (width - x) * 4);
            }
        }
    }
    _mm256_zeroupper();
}
VEBRIN_AVX2_END
#endif
#endif

} // namespace

// Returns the layer's own image to draw into, half the given size rounded up (a width of 101 gives
// 51). What is drawn has to be reported through finish or finishTogether before the next begin,
// because only the band recorded there is cleared when the size stays the same.
QImage *WaveBlurLayer::begin(const QSize &size)
{
    voice_wave::waveCleanUpper();
    const QSize half((size.width() + 1) / 2, (size.height() + 1) / 2);
    if (m_image.size() != half) {
        m_image = QImage(half, QImage::Format_ARGB32_Premultiplied);
        // A newly made QImage has undefined pixels, so all of it is cleared, not just a band.
        m_image.fill(Qt::transparent);
    } else if (!m_band.isEmpty()) {
        // Between frames of one size only the old band can hold ink, which keeps the clearing in
        // proportion to what was drawn and not to the whole image.
        for (int y = m_band.top(); y <= m_band.bottom(); ++y)
            std::memset(m_image.scanLine(y) + m_band.left() * 4, 0, std::size_t(m_band.width()) * 4);
    }
    m_band = {};
    return &m_image;
}

// The sigma is halved because the image has half the pixels each way: an m_sigma of 12 is blurred
// as 6, which gives radius 6.
int WaveBlurLayer::radius() const
{
    return waveBoxRadius(m_sigma / 2);
}

// Sets up the state both finish methods share: the band, the raw pixel pointer and the ink
// extents. `drawn` is in the half-size image's pixels. Returns false when there is nothing to
// blur, and m_band is then empty, so absorb and the next begin skip this layer too.
bool WaveBlurLayer::startFinish(const QRect &drawn)
{
    voice_wave::waveCleanUpper();
    // Each of the three rounds spreads ink by the radius, so the reach is three radii, plus 2
    // pixels of margin. With radius 6 the band extends 20 pixels beyond the drawing on each side,
    // cut at the image's edge.
    const int pad = 3 * radius() + 2;
    m_band = drawn.isEmpty() ? QRect() : drawn.adjusted(-pad, -pad, pad, pad).intersected(m_image.rect());
    if (m_band.isEmpty())
        return false;
    // The passes (on helper threads too) write through this: detached once, here.
    m_bits = m_image.bits();
    m_line = m_image.bytesPerLine();
    // Each row's inked pixels (from, to), so that a row pass runs only over them and the pixels
    // they reach: the rest of the row is clear and stays clear (a mean of clear pixels). A row
    // pass widens a row's reach by the radius, a column pass gives each row the reach of the rows
    // within the radius.
    const std::size_t rows = std::size_t(m_band.height());
    // The buffers only grow, with room to spare, so a band whose height changes a little from
    // frame to frame does not reallocate. m_reach holds two arrays, the new starts and the new
    // ends.
    if (m_inkFrom.size() < rows) {
        m_inkFrom.resize(rows + 64);
        m_inkTo.resize(rows + 64);
        m_reach.resize(2 * (rows + 64));
    }
    for (int y = m_band.top(); y <= m_band.bottom(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(m_image.constScanLine(y));
        // Extents are image columns, both ends included. In a band from 10 to 19 with ink at 12
        // and 15 they become 12 and 15, the gap counted as inked. A clear row ends with from = 20
        // and to = 19; from > to is the mark of an empty row everywhere below.
        int from = m_band.left(), to = m_band.right();
        while (from <= to && !row[from])
            ++from;
        while (to >= from && !row[to])
            --to;
        m_inkFrom[std::size_t(y - m_band.top())] = from;
        m_inkTo[std::size_t(y - m_band.top())] = to;
    }
    return true;
}

// Records what a row pass did to the extents, with the same clipping to the band, so it belongs
// after blurRows, which adds the radius on its own. Empty rows are left out: widening their
// crossed ends would make them look inked.
void WaveBlurLayer::widenRows()
{
    const int r = radius();
    for (std::size_t i = 0; i < std::size_t(m_band.height()); ++i)
        if (m_inkFrom[i] <= m_inkTo[i]) {
            m_inkFrom[i] = std::max(m_band.left(), m_inkFrom[i] - r);
            m_inkTo[i] = std::min(m_band.right(), m_inkTo[i] + r);
        }
}

// Gives each row the union of the extents within `radius` rows of it, matching the vertical spread
// of blurColumns. With radius 1, a clear row between one inked from 5 to 8 and one inked from 7 to
// 12 becomes 5 to 12.
void WaveBlurLayer::reachDown()
{
    const std::size_t rows = std::size_t(m_band.height()), r = std::size_t(radius());
    int *const from = m_reach.data(), *const to = from + rows;
    for (std::size_t i = 0; i < rows; ++i) {
        // If no row in reach has ink these values survive, and from > to keeps the row marked
        // empty.
        int f = INT_MAX, t = INT_MIN;
        const std::size_t a = i >= r ? i - r : 0;
        const std::size_t b = std::min(rows - 1, i + r);
        for (std::size_t k = a; k <= b; ++k)
            if (m_inkFrom[k] <= m_inkTo[k]) {
                f = std::min(f, m_inkFrom[k]);
                t = std::max(t, m_inkTo[k]);
            }
        from[i] = f;
        to[i] = t;
    }
    // Copied back only once all rows are done: updating in place would let row i read the already
    // widened row i - 1 and spread ink further than the column pass does.
    std::copy(from, from + rows, m_inkFrom.begin());
    std::copy(to, to + rows, m_inkTo.begin());
}

void WaveBlurLayer::finish(const QRect &drawn)
{
    if (!startFinish(drawn))
        return;
    const int r = radius();
    // The order matters: blurRows trusts the extents to cover all ink, so skipping an update would
    // make the next round cut off or miss blurred pixels.
    for (int pass = 0; pass < 3; ++pass) {
        blurRows(m_band.top(), m_band.bottom(), m_band.left(), m_band.right(), r, m_scratch);
        widenRows();
        blurColumns(m_band.top(), m_band.bottom(), m_band.left(), m_band.right(), r, m_scratch);
        reachDown();
    }
}

// Gives the same result as calling finish on each layer, with the work split into runs. It handles
// two layers at most; entries past the second are not touched.
void WaveBlurLayer::finishTogether(WaveBlurLayer *const *layers, const QRect *drawn, int count, StripWorkers &workers)
{
    constexpr int kMost = 2;
    WaveBlurLayer *active[kMost] = {};
    int n = 0;
    // Layers with nothing to blur drop out here, so slot 0 of `active` may hold the caller's
    // second layer.
    for (int i = 0; i < std::min(count, kMost); ++i)
        if (layers[i]->startFinish(drawn[i]))
            active[n++] = layers[i];
    if (n == 0)
        return;
    // Each layer gets one scratch per worker, so concurrent runs do not share buffers. The list is
    // sized before the run starts, since resizing it during the run would move scratches in use.
    for (int i = 0; i < n; ++i)
        if (int(active[i]->m_workerScratch.size()) < workers.workers())
            active[i]->m_workerScratch.resize(std::size_t(workers.workers()));
    // One run of twelve phases: per pass, the runs of rows of the first layer and then of the
    // second, each layer's row reach widened, the runs of columns, each layer's reach carried
    // down. The widths are the bands' and stay as they are through the passes.
    const auto runsOf = [&](int i, bool rows) {
        // Rounded up, so a short last run takes the remainder: a band of 3 * kRowRun + 1 rows
        // makes 4 runs.
        const QRect &b = active[i]->m_band;
        return rows ? (b.height() + kRowRun - 1) / kRowRun : (b.width() + kColumnRun - 1) / kColumnRun;
    };
    const int firstRows = runsOf(0, true), firstColumns = runsOf(0, false);
    int counts[12];
    for (int pass = 0; pass < 3; ++pass) {
        counts[4 * pass] = firstRows + (n > 1 ? runsOf(1, true) : 0);
        counts[4 * pass + 1] = n;
        counts[4 * pass + 2] = firstColumns + (n > 1 ? runsOf(1, false) : 0);
        counts[4 * pass + 3] = n;
    }
    // A phase needs the one before it complete: the extents may change only when no row run is
    // reading them, and a column run reads rows written by several row runs. Within a phase the
    // items are independent, as each writes its own rows, its own columns or its own layer's
    // extents.
    workers.runPhases(counts, 12, [&](int worker, int phase, int item) {
        voice_wave::waveCleanUpper();
        const int step = phase % 4;
        if (step == 1) {
            active[item]->widenRows();
            return;
        }
        if (step == 3) {
            active[item]->reachDown();
            return;
        }
        const bool rows = step == 0;
        const int first = rows ? firstRows : firstColumns;
        // Items are numbered through both layers. With 5 row runs in the first layer, item 6 is
        // run 1 of the second.
        WaveBlurLayer &layer = *active[item < first ? 0 : 1];
        const int k = item < first ? item : item - first;
        const QRect &b = layer.m_band;
        Scratch &scratch = layer.m_workerScratch[std::size_t(worker)];
        if (rows) {
            const int top = b.top() + k * kRowRun;
            layer.blurRows(top, std::min(b.bottom(), top + kRowRun - 1), b.left(), b.right(), layer.radius(), scratch);
        } else {
            const int left = b.left() + k * kColumnRun;
            layer.blurColumns(b.top(), b.bottom(), left, std::min(b.right(), left + kColumnRun - 1), layer.radius(), scratch);
        }
    });
}

// Merges the band of `under` into this image and leaves `under` unchanged. Both layers should be
// finished first, as the band is known only then. Images of different sizes have no common pixel
// grid, so nothing is done for them.
void WaveBlurLayer::absorb(const WaveBlurLayer &under)
{
    voice_wave::waveCleanUpper();
    if (under.m_band.isEmpty() || under.m_image.size() != m_image.size())
        return;
    const QRect &b = under.m_band;
    for (int y = b.top(); y <= b.bottom(); ++y) {
        const auto *low = reinterpret_cast<const QRgb *>(under.m_image.constScanLine(y)) + b.left();
        auto *top = reinterpret_cast<QRgb *>(m_image.scanLine(y)) + b.left();
        voice_wave::waveOverRuns(top, low, top, b.width());
    }
    // Takes in the other band so that the next begin clears the merged pixels as well. If this
    // layer had no band of its own, it simply gets the other one.
    m_band = m_band.united(b);
}

// Blurs rows `top` to `bottom`, which may be one worker's share of the band. Each group of rows is
// blurred into scratch.line and then copied back, since a box pass cannot run in place.
void WaveBlurLayer::blurRows(int top, int bottom, int bandLeft, int bandRight, int radius, Scratch &scratch)
{
    const int most = bandRight - bandLeft + 1;
    if (int(scratch.line.size()) < 4 * most)
        scratch.line.resize(4 * std::size_t(most) + 64);
    // The rows y0 ... y1 (clipped to the band) as one run: their inked pixels and what the pass
    // reaches from them; false when all are clear.
    int left = bandLeft, count = most;
    const auto span = [&](int y0, int y1) {
        int from = INT_MAX, to = INT_MIN;
        for (int y = y0; y <= std::min(y1, bottom); ++y) {
            // Extents are indexed from the band's first row, not from `top`, which differs in all
            // but the first run.
            const std::size_t i = std::size_t(y - m_band.top());
            if (m_inkFrom[i] <= m_inkTo[i]) {
                from = std::min(from, m_inkFrom[i]);
                to = std::max(to, m_inkTo[i]);
            }
        }
        if (from > to)
            return false;
        // With ink from 12 to 15, radius 3 and a band from 10 to 40, the run starts at 10 and
        // covers 9 pixels, up to 18.
        left = std::max(bandLeft, from - radius);
        count = std::min(bandRight, to + radius) - left + 1;
        return true;
    };
    // Uses the `left` set by the last span call, so span has to succeed for a group before its row
    // pointers are taken.
    const auto rowAt = [&](int y) { return reinterpret_cast<std::uint32_t *>(m_bits + qsizetype(y) * m_line) + left; };
#if defined(__SSE2__)
#if defined(__x86_64__)
    if (radius <= kMostSimdRadius && voice_wave::waveLanes() == 8) {
        // Four rows at a time (the last group repeats its last row, written back once).
        if (int(scratch.line.size()) < 4 * count)
            scratch.line.resize(4 * std::size_t(count) + 64);
        // Grouped rows share the union of their extents; where a row has no ink nearby, its mean
        // is simply clear. For 10 rows the last group reads rows 8, 9, 9, 9 and writes back two.
        for (int y = top; y <= bottom; y += 4) {
            if (!span(y, y + 3))
                continue;
            const std::uint32_t *in[4];
            std::uint32_t *out[4];
            for (int k = 0; k < 4; ++k) {
                in[k] = rowAt(std::min(y + k, bottom));
                out[k] = scratch.line.data() + std::size_t(k) * std::size_t(count);
            }
            waveBoxPassFour(in, out, count, radius);
            for (int k = 0; k < 4 && y + k <= bottom; ++k)
                std::memcpy(rowAt(y + k), out[k], std::size_t(count) * 4);
        }
        return;
    }
#endif
    if (radius <= kMostSimdRadius) {
        // Two rows at a time, one in each half of the sums.
        std::uint32_t *const one = scratch.line.data(), *const two = one + most;
        for (int y = top; y <= bottom; y += 2) {
            if (!span(y, y + 1))
                continue;
            // With an odd number of rows the last one is paired with itself, and its second result
            // is dropped.
            std::uint32_t *a = rowAt(y), *b = y < bottom ? rowAt(y + 1) : a;
            waveBoxPassPair(a, b, one, two, count, radius);
            std::memcpy(a, one, std::size_t(count) * 4);
            if (b != a)
                std::memcpy(b, two, std::size_t(count) * 4);
        }
        return;
    }
#endif
    // Taken for radii beyond the 16-bit sums, or in builds without SSE2; the 32-bit sums of
    // waveBoxPass have room for wider windows.
    for (int y = top; y <= bottom; ++y) {
        if (!span(y, y))
            continue;
        std::uint32_t *row = rowAt(y);
        waveBoxPass(row, scratch.line.data(), count, 1, radius);
        std::memcpy(row, scratch.line.data(), std::size_t(count) * 4);
    }
}

// Blurs columns `left` to `right` over the rows given. It goes through clear rows as well and does
// not consult the extents. Only pixels in those columns are read or written, which lets workers
// take neighbouring strips at once.
void WaveBlurLayer::blurColumns(int top, int bottom, int left, int right, int radius, Scratch &scratch)
{
    // Every column at once, a row at a time: a running sum per column and channel, the rows that
    // leave the window kept (unblurred) in a ring of radius + 1 rows, as the rows are written over.
    const int count = bottom - top + 1;
    const std::size_t width = std::size_t(right - left + 1);
    const std::size_t ringRows = std::size_t(radius) + 1;
    if (scratch.ring.size() < ringRows * width)
        scratch.ring.resize(ringRows * width + 64);
    const auto rowAt = [&](int i) { return reinterpret_cast<std::uint32_t *>(m_bits + qsizetype(top + i) * m_line) + left; };
    const auto kept = [&](int i) { return scratch.ring.data() + std::size_t(i) % ringRows * width; };
#if defined(__SSE2__)
#if defined(__x86_64__)
    if (radius <= kMostSimdRadius && voice_wave::waveLanes() == 8) {
        // Two registers of 8 words per step, plus 8 words for the alignment shift: a width of 13
        // takes 2 steps and so 40 words.
        const std::size_t room = 16 * ((width + 7) / 8) + 8;
        if (scratch.sums.size() < room)
            scratch.sums.resize(room + 64);
        waveColumnsEight(m_bits, m_line, top, left, width, count, radius, scratch.ring.data(), ringRows,
                         scratch.sums.data());
        return;
    }
#endif
    if (radius <= kMostSimdRadius) {
        // The sums as 16-bit lanes, a pixel's four channels side by side, four pixels a step.
        const std::size_t steps = (width + 3) / 4;
        if (scratch.sums.size() < 8 * steps + 8)
            scratch.sums.resize(8 * steps + 16);
        // 16-byte aligned.
        auto *sums = reinterpret_cast<__m128i *>((reinterpret_cast<std::uintptr_t>(scratch.sums.data()) + 15) & ~std::uintptr_t(15));
        // The scratch still holds the sums of an earlier call, so they have to start from zero.
        std::fill(sums, sums + 2 * steps, _mm_setzero_si128());
        const std::uint32_t span = std::uint32_t(2 * radius + 1);
        const __m128i scale = _mm_set1_epi16(short((65536 + span / 2) / span));
        const __m128i zero = _mm_setzero_si128();
        // Four pixels from `in` at step k (fewer at the end: the rest read as clear).
        const auto load = [&](const std::uint32_t *in, std::size_t k) {
            const std::size_t x = 4 * k;
            if (x + 4 <= width)
                return _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x));
            std::uint32_t tail[4] = {0, 0, 0, 0};
            std::memcpy(tail, in + x, (width - x) * 4);
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(tail));
        };
        const auto add = [&](const std::uint32_t *in) {
            for (std::size_t k = 0; k < steps; ++k) {
                const __m128i v = load(in, k);
                sums[2 * k] = _mm_add_epi16(sums[2 * k], _mm_unpacklo_epi8(v, zero));
                sums[2 * k + 1] = _mm_add_epi16(sums[2 * k + 1], _mm_unpackhi_epi8(v, zero));
            }
        };
        const auto remove = [&](const std::uint32_t *in) {
            for (std::size_t k = 0; k < steps; ++k) {
                const __m128i v = load(in, k);
                sums[2 * k] = _mm_sub_epi16(sums[2 * k], _mm_unpacklo_epi8(v, zero));
                sums[2 * k + 1] = _mm_sub_epi16(sums[2 * k + 1], _mm_unpackhi_epi8(v, zero));
            }
        };
        for (int i = 0; i < std::min(radius, count); ++i)
            add(rowAt(i));
        for (int i = 0; i < count; ++i) {
            if (i + radius < count)
                add(rowAt(i + radius));
            if (i - radius - 1 >= 0)
                remove(kept(i - radius - 1));
            std::uint32_t *out = rowAt(i);
            std::memcpy(kept(i), out, width * 4);
            for (std::size_t k = 0; k < steps; ++k) {
                const __m128i v = _mm_packus_epi16(waveMeans(sums[2 * k], scale), waveMeans(sums[2 * k + 1], scale));
                const std::size_t x = 4 * k;
                if (x + 4 <= width) {
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), v);
                } else {
                    std::uint32_t tail[4];
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(tail), v);
                    std::memcpy(out + x, tail, (width - x) * 4);
                }
            }
        }
        return;
    }
#endif
    if (scratch.sums.size() < 4 * width)
        scratch.sums.resize(4 * width + 64);
    // Four arrays laid end to end, one sum per column for alpha, red, green and blue.
    std::uint32_t *const sa = scratch.sums.data(), *const sr = sa + width, *const sg = sr + width, *const sb = sg + width;
    std::fill(sa, sa + 4 * width, 0u);
    const auto add = [&](const std::uint32_t *in) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t p = in[x];
            sa[x] += p >> 24;
            sr[x] += (p >> 16) & 0xFF;
            sg[x] += (p >> 8) & 0xFF;
            sb[x] += p & 0xFF;
        }
    };
    // Everything subtracted here was added earlier with the same value, from the ring's unblurred
    // copy, so the unsigned sums do not drop below zero.
    const auto remove = [&](const std::uint32_t *in) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t p = in[x];
            sa[x] -= p >> 24;
            sr[x] -= (p >> 16) & 0xFF;
            sg[x] -= (p >> 8) & 0xFF;
            sb[x] -= p & 0xFF;
        }
    };
    const std::uint32_t span = std::uint32_t(2 * radius + 1);
    const std::uint32_t scale = (65536 + span / 2) / span;
    const auto mean = [scale](std::uint32_t sum) { return std::min<std::uint32_t>(255, (sum * scale + 32768) >> 16); };
    // When the strip has fewer rows than the radius, this takes them all in and the loop below
    // adds none.
    for (int i = 0; i < std::min(radius, count); ++i)
        add(rowAt(i));
    for (int i = 0; i < count; ++i) {
        if (i + radius < count)
            add(rowAt(i + radius));
        if (i - radius - 1 >= 0)
            remove(kept(i - radius - 1));
        std::uint32_t *out = rowAt(i);
        std::memcpy(kept(i), out, width * 4);
        for (std::size_t x = 0; x < width; ++x)
            out[x] = (mean(sa[x]) << 24) | (mean(sr[x]) << 16) | (mean(sg[x]) << 8) | mean(sb[x]);
    }
}
