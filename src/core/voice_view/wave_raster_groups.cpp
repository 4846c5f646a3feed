/*
 * Blends strokes and fills into 32-bit premultiplied pixels, a group of neighbouring columns at a
 * time. strokeGroups and fillGroups copy the raster's picture, clip and edge arrays into a
 * WaveGroupTarget, run the kernel of the width waveLanes() picks, and hand the extents it leaves
 * to touch(). The kernels reach the hardware mostly through a Lanes struct, so four::Lanes and
 * eight::Lanes have to keep the same names and meanings. waveOverColors is a separate path, for a
 * run of pixels with a colour each. Calls into `eight` stay behind waveEightLanes(), since a
 * processor without AVX2 cannot run its instructions.
 */
#include "core/voice_view/wave_raster.h"

#include "core/base/avx2_section.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

// WaveRaster's whole columns, several at a time (see strokeGroups and fillGroups in the header):
// the kernels of wave_raster_lanes.h built over four SSE2 lanes, and over eight AVX2 lanes (in a
// part built for AVX2, used only when the processor has it).

namespace voice_wave {

namespace {

#if defined(__SSE2__)
// What the kernels draw into and from.
struct WaveGroupTarget
{
    uchar *bits = nullptr;
    // Both in bytes: a pixel is at bits + row * rowStep + column * colStep. A full group with a
    // colStep of 4 is drawn in place, others through a small copy.
    qsizetype rowStep = 0, colStep = 0;
    // Both ends are included, here and in the columns below, so the defaults are empty ranges and
    // a target left as made draws nothing.
    int clipTop = 0, clipBottom = -1;
    int first = 0, last = -1;
    // Entry 0 belongs to column `first`, not to picture column 0. A stroke sets a, b and d and
    // leaves c null; a fill sets all four.
    const float *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    // Indexed by the picture's own row, not from clipTop, so it needs an entry for each row a fill
    // can reach.
    const QRgb *rows = nullptr; // a fill's colour by picture row
    // These start inside out, so that min and max with the first group give that group's bounds;
    // left > right afterwards means nothing was drawn.
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN; // drawn
};

namespace four {
struct Lanes
{
    static constexpr int N = 4;
    using F = __m128;
    using I = __m128i;
    static F set(float v) { return _mm_set1_ps(v); }
    // Needs p on a 16-byte boundary; the kernels use loadu, which takes any address.
    static F load(const float *p) { return _mm_load_ps(p); }
    static F add(F x, F y) { return _mm_add_ps(x, y); }
    static F sub(F x, F y) { return _mm_sub_ps(x, y); }
    static F mul(F x, F y) { return _mm_mul_ps(x, y); }
    static F div(F x, F y) { return _mm_div_ps(x, y); }
    static F min(F x, F y) { return _mm_min_ps(x, y); }
    static F abs(F x) { return _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
    static bool anyAbove(F x, float v) { return _mm_movemask_ps(_mm_cmpgt_ps(x, _mm_set1_ps(v))) != 0; }
    static F loadu(const float *p) { return _mm_loadu_ps(p); }
    static F max(F x, F y) { return _mm_max_ps(x, y); }
    static F less(F x, F y) { return _mm_cmplt_ps(x, y); }
    static F andNot(F m, F x) { return _mm_andnot_ps(m, x); }
    // Picks bit by bit, so each lane of m has to be all ones or all zeros, as less and below make
    // them: x where set, y where clear.
    static F select(F m, F x, F y) { return _mm_or_ps(_mm_and_ps(m, x), _mm_andnot_ps(m, y)); }
    static int bits(F m) { return _mm_movemask_ps(m); }
    // The first n lanes set: n = 3 compares 0, 1, 2, 3 with 3 and gives set, set, set, clear. The
    // kernels switch off the lanes past the last column with it.
    static F below(int n) { return _mm_cmplt_ps(_mm_setr_ps(0, 1, 2, 3), _mm_set1_ps(float(n))); }
    // Folds the upper two lanes onto the lower two, then lane 1 onto lane 0: (3, 1, 4, 2) becomes
    // (3, 1) and then 1.
    static float lowest(F x)
    {
        x = _mm_min_ps(x, _mm_movehl_ps(x, x));
        return _mm_cvtss_f32(_mm_min_ss(x, _mm_shuffle_ps(x, x, 1)));
    }
    static float highest(F x)
    {
        x = _mm_max_ps(x, _mm_movehl_ps(x, x));
        return _mm_cvtss_f32(_mm_max_ss(x, _mm_shuffle_ps(x, x, 1)));
    }
    // (x a + rounding) / 255 in 16-bit lanes, as waveByteMul.
    __attribute__((always_inline)) static I times(I x, I a)
    {
        // With x and a at most 255, the product and both additions fit 16 unsigned bits: 255 * 255
        // = 65025, and 65025 + 254 + 128 = 65407, which shifts down to 255. The shifts have to be
        // logical ones, as such values have the top bit set.
        I t = _mm_mullo_epi16(x, a);
        t = _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80));
        return _mm_srli_epi16(t, 8);
    }
    // Two pixels of `color`, a channel to a 16-bit lane.
    static I ink(QRgb color) { return _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), _mm_setzero_si128()); }
    // `ink` at the coverages `cover` (0 ... 1) over the pixels at `at`.
    __attribute__((always_inline)) static void cover(QRgb *at, F cover, I ink)
    {
        const I zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
        // Clamped first, because `times` only holds for coverages that become 0 ... 255.
        cover = _mm_min_ps(_mm_max_ps(cover, _mm_setzero_ps()), _mm_set1_ps(1.0f));
        // Adding 0.5 before the truncation rounds to nearest: a cover of 0.5 gives 127.5 + 0.5 =
        // 128.
        const I a32 = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(cover, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
        // Coverages a b c d become a a b b c c d d here, and the 32-bit unpacks below make that
        // four of each: a and b for pixels 0-1, c and d for pixels 2-3.
        const I pairs = _mm_unpacklo_epi16(_mm_packs_epi32(a32, zero), _mm_packs_epi32(a32, zero));
        const I inkLow = times(ink, _mm_unpacklo_epi32(pairs, pairs));
        const I inkHigh = times(ink, _mm_unpackhi_epi32(pairs, pairs));
        // What is left of each pixel under its ink: 255 less the ink's alpha (lanes 3 and 7).
        const I leftLow = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(inkLow, 0xFF), 0xFF));
        const I leftHigh = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(inkHigh, 0xFF), 0xFF));
        const I under = _mm_loadu_si128(reinterpret_cast<const I *>(at));
        // The ink is already scaled by its cover, so it is added as it stands. Opaque ink with a
        // channel of 255 at cover 128, over 200: 200 * 127 / 255 gives 100, and 100 + 128 = 228.
        const I low = _mm_add_epi16(times(_mm_unpacklo_epi8(under, zero), leftLow), inkLow);
        const I high = _mm_add_epi16(times(_mm_unpackhi_epi8(under, zero), leftHigh), inkHigh);
        _mm_storeu_si128(reinterpret_cast<I *>(at), _mm_packus_epi16(low, high));
    }
    // `color` (premultiplied) whole over the pixels at `at`.
    __attribute__((always_inline)) static void over(QRgb *at, QRgb color)
    {
        const I zero = _mm_setzero_si128();
        const I left = _mm_set1_epi16(short(255 - qAlpha(color)));
        const I under = _mm_loadu_si128(reinterpret_cast<const I *>(at));
        const I low = times(_mm_unpacklo_epi8(under, zero), left);
        const I high = times(_mm_unpackhi_epi8(under, zero), left);
        // The byte add wraps instead of saturating, so no channel of `color` may exceed its alpha:
        // with alpha 128, 255 underneath falls to 127, and 127 + 128 just reaches 255.
        _mm_storeu_si128(reinterpret_cast<I *>(at), _mm_add_epi8(_mm_packus_epi16(low, high), _mm_set1_epi32(int(color))));
    }
};
#include "core/voice_view/wave_raster_lanes.h"
} // namespace four

#if defined(__x86_64__)
// Code that other processors must run has to stay outside this section. The kernels are included
// again inside it so that they are built for AVX2 too.
VEBRIN_AVX2_BEGIN
namespace eight {
// As four::Lanes a 256-bit register at a time; the byte and word shuffles work within each
// 128-bit half, which holds pixels 0-3 and 4-7 alike, so each half is four::Lanes' picture.
struct Lanes
{
    static constexpr int N = 8;
    using F = __m256;
    using I = __m256i;
    static F set(float v) { return _mm256_set1_ps(v); }
    // The boundary needed here is 32 bytes.
    static F load(const float *p) { return _mm256_load_ps(p); }
    static F add(F x, F y) { return _mm256_add_ps(x, y); }
    static F sub(F x, F y) { return _mm256_sub_ps(x, y); }
    static F mul(F x, F y) { return _mm256_mul_ps(x, y); }
    static F div(F x, F y) { return _mm256_div_ps(x, y); }
    static F min(F x, F y) { return _mm256_min_ps(x, y); }
    static F abs(F x) { return _mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF))); }
    static bool anyAbove(F x, float v) { return _mm256_movemask_ps(_mm256_cmp_ps(x, _mm256_set1_ps(v), _CMP_GT_OQ)) != 0; }
    static F loadu(const float *p) { return _mm256_loadu_ps(p); }
    static F max(F x, F y) { return _mm256_max_ps(x, y); }
    static F less(F x, F y) { return _mm256_cmp_ps(x, y, _CMP_LT_OQ); }
    static F andNot(F m, F x) { return _mm256_andnot_ps(m, x); }
    // The blend looks only at each lane's sign bit, which gives the same result as four::Lanes for
    // masks whose lanes are all ones or all zeros.
    static F select(F m, F x, F y) { return _mm256_blendv_ps(y, x, m); }
    static int bits(F m) { return _mm256_movemask_ps(m); }
    static F below(int n) { return less(_mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_ps(float(n))); }
    // Once the upper half is folded onto the lower, four lanes are left and the steps are those of
    // four::Lanes.
    static float lowest(F x)
    {
        __m128 v = _mm_min_ps(_mm256_castps256_ps128(x), _mm256_extractf128_ps(x, 1));
        v = _mm_min_ps(v, _mm_movehl_ps(v, v));
        return _mm_cvtss_f32(_mm_min_ss(v, _mm_shuffle_ps(v, v, 1)));
    }
    static float highest(F x)
    {
        __m128 v = _mm_max_ps(_mm256_castps256_ps128(x), _mm256_extractf128_ps(x, 1));
        v = _mm_max_ps(v, _mm_movehl_ps(v, v));
        return _mm_cvtss_f32(_mm_max_ss(v, _mm_shuffle_ps(v, v, 1)));
    }
    __attribute__((always_inline)) static I times(I x, I a)
    {
        I t = _mm256_mullo_epi16(x, a);
        t = _mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80));
        return _mm256_srli_epi16(t, 8);
    }
    static I ink(QRgb color) { return _mm256_unpacklo_epi8(_mm256_set1_epi32(int(color)), _mm256_setzero_si256()); }
    __attribute__((always_inline)) static void cover(QRgb *at, F cover, I ink)
    {
        const I zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
        cover = _mm256_min_ps(_mm256_max_ps(cover, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
        const I a32 = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(cover, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
        // Each pixel's ink spread over its channels' 16-bit lanes, and the ink's alpha over them:
        // a byte shuffle each, where four::Lanes takes two or three unpacks and word shuffles.
        const I spreadLow = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1, //
                                             0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1);
        // A coverage is at most 255, so the lowest byte of its 32-bit lane (0, 4, 8 or 12 in each
        // half) holds all of it; -1 writes a zero byte, which makes each copy a 16-bit value.
        const I spreadHigh = _mm256_setr_epi8(8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1, //
                                              8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1);
        // Bytes 6-7 and 14-15 of each half are its 16-bit lanes 3 and 7, the two alphas.
        const I alphas = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, //
                                          6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
        const I inkLow = times(ink, _mm256_shuffle_epi8(a32, spreadLow));
        const I inkHigh = times(ink, _mm256_shuffle_epi8(a32, spreadHigh));
        const I leftLow = _mm256_sub_epi16(full, _mm256_shuffle_epi8(inkLow, alphas));
        const I leftHigh = _mm256_sub_epi16(full, _mm256_shuffle_epi8(inkHigh, alphas));
        const I under = _mm256_loadu_si256(reinterpret_cast<const I *>(at));
        const I low = _mm256_add_epi16(times(_mm256_unpacklo_epi8(under, zero), leftLow), inkLow);
        const I high = _mm256_add_epi16(times(_mm256_unpackhi_epi8(under, zero), leftHigh), inkHigh);
        // `low` holds pixels 0, 1, 4, 5 and `high` 2, 3, 6, 7; the pack works by halves as well,
        // which puts them back in order.
        _mm256_storeu_si256(reinterpret_cast<I *>(at), _mm256_packus_epi16(low, high));
    }
    __attribute__((always_inline)) static void over(QRgb *at, QRgb color)
    {
        const I zero = _mm256_setzero_si256();
        const I left = _mm256_set1_epi16(short(255 - qAlpha(color)));
        const I under = _mm256_loadu_si256(reinterpret_cast<const I *>(at));
        const I low = times(_mm256_unpacklo_epi8(under, zero), left);
        const I high = times(_mm256_unpackhi_epi8(under, zero), left);
        _mm256_storeu_si256(reinterpret_cast<I *>(at),
                            _mm256_add_epi8(_mm256_packus_epi16(low, high), _mm256_set1_epi32(int(color))));
    }
};
#include "core/voice_view/wave_raster_lanes.h"
void stroke(WaveGroupTarget &t, QRgb color)
{
    lanesStroke(t, color);
    // Clears the upper register halves on the way out, as SSE code run after this can be slowed
    // while they are in use.
    _mm256_zeroupper();
}
void fill(WaveGroupTarget &t)
{
    lanesFill(t);
    _mm256_zeroupper();
}
// colors[i] over pixels[i], eight at a time; eight clear colours leave their pixels alone.
int overRun(QRgb *pixels, const QRgb *colors, int count)
{
    using I = Lanes::I;
    const I zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
    int i = 0;
    // Whole groups only; the result tells the caller where to go on, so a count of 21 returns 16.
    for (; i + 8 <= count; i += 8) {
        const I ink = _mm256_loadu_si256(reinterpret_cast<const I *>(colors + i));
        // True when all 256 bits are zero. The skip only saves work: a clear colour in a mixed
        // group multiplies its pixel by 255 / 255 and adds 0.
        if (_mm256_testz_si256(ink, ink))
            continue;
        const I under = _mm256_loadu_si256(reinterpret_cast<const I *>(pixels + i));
        // Each pixel has its own alpha here, unlike in over(): it is taken from the top byte, then
        // repeated over the pixel's four 16-bit lanes.
        const I a16 = _mm256_packs_epi32(_mm256_srli_epi32(ink, 24), zero);
        const I pairs = _mm256_unpacklo_epi16(a16, a16);
        const I low = Lanes::times(_mm256_unpacklo_epi8(under, zero), _mm256_sub_epi16(full, _mm256_unpacklo_epi32(pairs, pairs)));
        const I high = Lanes::times(_mm256_unpackhi_epi8(under, zero), _mm256_sub_epi16(full, _mm256_unpackhi_epi32(pairs, pairs)));
        // This add wraps too, so the colours have to be premultiplied.
        _mm256_storeu_si256(reinterpret_cast<I *>(pixels + i), _mm256_add_epi8(_mm256_packus_epi16(low, high), ink));
    }
    _mm256_zeroupper();
    return i;
}
} // namespace eight
VEBRIN_AVX2_END
#endif

#endif

int g_waveLanes = 0; // 0: by the processor

bool waveEightLanes()
{
    return waveLanes() == 8;
}

} // namespace

int waveLanes()
{
#if defined(__SSE2__) && defined(__x86_64__)
    // The processor is asked once, at the first call, but g_waveLanes is read at each call, so a
    // change by setWaveLanes counts from the next stroke, fill or run.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && g_waveLanes != 4 ? 8 : 4;
#else
    return 4;
#endif
}

// Only 4 changes anything, by holding the kernels to four lanes. Other values, 8 included, leave
// the choice to the processor.
void setWaveLanes(int lanes)
{
    g_waveLanes = lanes;
}

void waveOverColors(QRgb *pixels, const QRgb *colors, int count)
{
    int done = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    if (waveEightLanes())
        done = eight::overRun(pixels, colors, count);
#endif
    // Takes what the eight-lane loop left, or the whole run when that loop was not used: of 21
    // pixels, the 5 from index 16 on.
    waveOverRun(reinterpret_cast<uchar *>(pixels + done), count - done, 4, 0, colors + done);
}

// The six arrays grow together, so m_colA's size stands for all. Asking for 100 makes 164 entries,
// and later requests up to 164 resize nothing. Growing can move the arrays, so pointers into them
// have to be taken afterwards.
void WaveRaster::gatherColumns(std::size_t count)
{
    if (m_colA.size() < count) {
        for (auto *v : {&m_colA, &m_colB, &m_colC, &m_colD, &m_colE, &m_colG})
            v->resize(count + 64);
    }
}

#if defined(__SSE2__)
// y0[0], y1[0] and half[0] belong to column `first`, and a negative half leaves its column out.
// The kernel loads whole groups, so the arrays have to be readable up to a multiple of the lane
// count: 10 columns read 16 floats with eight lanes.
void WaveRaster::strokeGroups(int first, int last, const float *y0, const float *y1, const float *half, QRgb color)
{
    WaveGroupTarget t;
    t.bits = m_bits;
    t.rowStep = m_rowStep;
    t.colStep = m_colStep;
    t.clipTop = m_clip.top();
    t.clipBottom = m_clip.bottom();
    t.first = first;
    t.last = last;
    t.a = y0;
    t.b = y1;
    t.d = half;
#if defined(__x86_64__)
    if (waveEightLanes())
        eight::stroke(t, color);
    else
#endif
        four::lanesStroke(t, color);
    // The two end columns with the full row range are enough to take in the whole box. It covers
    // whole groups, so it can be larger than the ink.
    if (t.left <= t.right) {
        touch(t.left, t.top, t.bottom);
        touch(t.right, t.top, t.bottom);
    }
}

// Expects the edges in the column arrays, entry 0 for column `first`: the top's left and right y
// in m_colA and m_colB, the bottom's in m_colC and m_colD. A bottom above its top at the left
// leaves the column out. The colours in m_fillRows have to be premultiplied, as rows covered whole
// go through over().
void WaveRaster::fillGroups(int first, int last)
{
    WaveGroupTarget t;
    t.bits = m_bits;
    t.rowStep = m_rowStep;
    t.colStep = m_colStep;
    t.clipTop = m_clip.top();
    t.clipBottom = m_clip.bottom();
    t.first = first;
    t.last = last;
    t.a = m_colA.data();
    t.b = m_colB.data();
    t.c = m_colC.data();
    t.d = m_colD.data();
    t.rows = m_fillRows;
#if defined(__x86_64__)
    if (waveEightLanes())
        eight::fill(t);
    else
#endif
        four::lanesFill(t);
    if (t.left <= t.right) {
        touch(t.left, t.top, t.bottom);
        touch(t.right, t.top, t.bottom);
    }
}
#else
// Without SSE2 these draw nothing and touch nothing, although waveLanes() still answers 4.
void WaveRaster::strokeGroups(int, int, const float *, const float *, const float *, QRgb) {}
void WaveRaster::fillGroups(int, int) {}
#endif

} // namespace voice_wave
