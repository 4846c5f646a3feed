#include "core/voice_view/wave_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// WaveRaster's whole columns, four at a time (see strokeGroups and fillGroups in the header).

namespace voice_wave {

namespace {

#if defined(__SSE2__)
// (x a + rounding) / 255 in 16-bit lanes, as waveByteMul.
inline __m128i waveTimes(__m128i x, __m128i a)
{
    __m128i t = _mm_mullo_epi16(x, a);
    t = _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80));
    return _mm_srli_epi16(t, 8);
}

// Two pixels of `color`, a channel to a 16-bit lane.
inline __m128i waveInk16(QRgb color)
{
    return _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), _mm_setzero_si128());
}

// `ink` (waveInk16) at the four coverages `cover` (0 ... 1) over the four pixels at `at`.
inline void waveCoverFour(QRgb *at, __m128 cover, __m128i ink)
{
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
    cover = _mm_min_ps(_mm_max_ps(cover, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i a32 = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(cover, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i a16 = _mm_packs_epi32(a32, zero);
    const __m128i pairs = _mm_unpacklo_epi16(a16, a16);
    const __m128i inkLow = waveTimes(ink, _mm_unpacklo_epi32(pairs, pairs));
    const __m128i inkHigh = waveTimes(ink, _mm_unpackhi_epi32(pairs, pairs));
    // What is left of each pixel under its ink: 255 less the ink's alpha (lanes 3 and 7).
    const __m128i leftLow = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(inkLow, 0xFF), 0xFF));
    const __m128i leftHigh = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(inkHigh, 0xFF), 0xFF));
    const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i low = _mm_add_epi16(waveTimes(_mm_unpacklo_epi8(under, zero), leftLow), inkLow);
    const __m128i high = _mm_add_epi16(waveTimes(_mm_unpackhi_epi8(under, zero), leftHigh), inkHigh);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(at), _mm_packus_epi16(low, high));
}

// `color` (premultiplied) whole over the four pixels at `at`.
inline void waveOverFour(QRgb *at, QRgb color)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i left = _mm_set1_epi16(short(255 - qAlpha(color)));
    const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i low = waveTimes(_mm_unpacklo_epi8(under, zero), left);
    const __m128i high = waveTimes(_mm_unpackhi_epi8(under, zero), left);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(at),
                     _mm_add_epi8(_mm_packus_epi16(low, high), _mm_set1_epi32(int(color))));
}

// The four pixels from `at` on, `step` bytes apart, drawn by `draw` (on four pixels side by side):
// in place, or through a copy when they are not side by side or fewer than four are there.
template <typename Draw>
inline void waveFour(uchar *at, int count, qsizetype step, Draw &&draw)
{
    if (count >= 4 && step == 4) {
        draw(reinterpret_cast<QRgb *>(at));
        return;
    }
    QRgb four[4] = {0, 0, 0, 0};
    for (int k = 0; k < count; ++k)
        std::memcpy(four + k, at + k * step, 4);
    draw(four);
    for (int k = 0; k < count; ++k)
        std::memcpy(at + k * step, four + k, 4);
}

// The integral of clamp(z, -h, h) from 0 to |z| (rampArea), four at once.
inline __m128 waveRamp4(__m128 z, __m128 h)
{
    const __m128 a = _mm_and_ps(z, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 m = _mm_min_ps(a, h);
    return _mm_mul_ps(m, _mm_sub_ps(a, _mm_mul_ps(_mm_set1_ps(0.5f), m)));
}

// The run of a column's edge from its left to its right, at least a sliver so that its inverse
// stays finite: a level edge is drawn as one that falls 1/64 px about the same middle, whose mean
// ink is the level one's (but within 1/256 px of where the ink stops growing).
inline void waveRun(float &from, float &to)
{
    constexpr float kLeast = 1.0f / 64;
    if (std::abs(to - from) < kLeast) {
        const float middle = 0.5f * (from + to);
        from = middle - 0.5f * kLeast;
        to = middle + 0.5f * kLeast;
    }
}
#endif

} // namespace

void WaveRaster::gatherColumns(std::size_t count)
{
    if (m_colA.size() < count) {
        for (auto *v : {&m_colA, &m_colB, &m_colC, &m_colD})
            v->resize(count + 64);
    }
}

#if defined(__SSE2__)
void WaveRaster::strokeGroups(int first, int last, QRgb color)
{
    // Four neighbouring columns a step: each lane one column's line (from its centre's y at the
    // column's left to its right, `half` each way, as strokeColumn), rows from the highest reach
    // of the four to the lowest; a row's ink is Q(r + 1) - Q(r) in each lane.
    const __m128i ink = waveInk16(color);
    const __m128 one = _mm_set1_ps(1.0f);
    for (int c = first; c <= last; c += 4) {
        const int n = std::min(4, last + 1 - c);
        alignas(16) float a[4], b[4], h[4];
        float lo = 3e38f, hi = -3e38f, ref = 0;
        int drawn = 0;
        for (int k = 0; k < n; ++k) {
            const std::size_t i = std::size_t(c - first + k);
            if (m_colD[i] < 0)
                continue;
            a[k] = m_colA[i];
            b[k] = m_colB[i];
            h[k] = m_colD[i];
            lo = std::min(lo, std::min(a[k], b[k]) - h[k]);
            hi = std::max(hi, std::max(a[k], b[k]) + h[k]);
            ref = a[k];
            ++drawn;
        }
        if (!drawn)
            continue;
        const int top = std::max(int(std::floor(lo)), m_clip.top());
        const int bottom = std::min(int(std::ceil(hi)) - 1, m_clip.bottom());
        if (top > bottom)
            continue;
        for (int k = 0; k < 4; ++k) {
            // A lane without a line (drawn otherwise, or past the end) has no width: no ink.
            if (k >= n || m_colD[std::size_t(c - first + k)] < 0) {
                a[k] = b[k] = ref;
                h[k] = 0;
            }
            a[k] -= float(top);
            b[k] -= float(top);
            waveRun(a[k], b[k]);
        }
        const __m128 c0 = _mm_load_ps(a), c1 = _mm_load_ps(b), hv = _mm_load_ps(h);
        const __m128 inverse = _mm_div_ps(one, _mm_sub_ps(c1, c0));
        const auto q = [&](__m128 y) {
            return _mm_mul_ps(_mm_sub_ps(waveRamp4(_mm_sub_ps(y, c0), hv), waveRamp4(_mm_sub_ps(y, c1), hv)), inverse);
        };
        uchar *line = m_bits + qsizetype(top) * m_rowStep + qsizetype(c) * m_colStep;
        __m128 y = _mm_setzero_ps();
        __m128 above = q(y);
        for (int r = top; r <= bottom; ++r, line += m_rowStep) {
            y = _mm_add_ps(y, one);
            const __m128 below = q(y);
            const __m128 cover = _mm_sub_ps(below, above);
            above = below;
            if (!_mm_movemask_ps(_mm_cmpgt_ps(cover, _mm_set1_ps(0.5f / 255))))
                continue;
            waveFour(line, n, m_colStep, [&](QRgb *at) { waveCoverFour(at, cover, ink); });
        }
        touch(c, top, bottom);
        touch(c + n - 1, top, bottom);
    }
}

void WaveRaster::fillGroups(int first, int last)
{
    // Four neighbouring columns a step, each lane one column's fill between its top edge (m_colA
    // at the left, m_colB at the right) and its bottom edge (m_colC, m_colD), as fillColumn: the
    // rows all four cover whole take the row's colour at once, those at the edges their share.
    const QRgb *const rows = m_rowColors.data() - m_clip.top();
    const __m128 one = _mm_set1_ps(1.0f), halfOne = _mm_set1_ps(0.5f);
    for (int c = first; c <= last; c += 4) {
        const int n = std::min(4, last + 1 - c);
        alignas(16) float t0[4], t1[4], b0[4], b1[4];
        float lo = 3e38f, hi = -3e38f, innerTop = -3e38f, innerBottom = 3e38f, ref = 0;
        int drawn = 0;
        for (int k = 0; k < 4; ++k) {
            const std::size_t i = std::size_t(c - first + k);
            if (k >= n || m_colA[i] > m_colC[i]) {
                innerTop = 3e38f; // a lane without fill: no row is whole in all four
                continue;
            }
            t0[k] = m_colA[i];
            t1[k] = m_colB[i];
            b0[k] = m_colC[i];
            b1[k] = m_colD[i];
            lo = std::min(lo, std::min(t0[k], t1[k]));
            hi = std::max(hi, std::max(b0[k], b1[k]));
            innerTop = std::max(innerTop, std::max(t0[k], t1[k]));
            innerBottom = std::min(innerBottom, std::min(b0[k], b1[k]));
            ref = t0[k];
            ++drawn;
        }
        if (!drawn)
            continue;
        const int top = std::max(int(std::floor(lo)), m_clip.top());
        const int bottom = std::min(int(std::ceil(hi)) - 1, m_clip.bottom());
        if (top > bottom)
            continue;
        int wholeFrom = innerTop > 1e37f ? bottom + 1 : std::max(int(std::ceil(innerTop)), top);
        int wholeTo = innerTop > 1e37f ? bottom : std::min(int(std::floor(innerBottom)) - 1, bottom);
        if (wholeFrom > wholeTo) {
            wholeFrom = bottom + 1;
            wholeTo = bottom;
        }
        for (int k = 0; k < 4; ++k) {
            const std::size_t i = std::size_t(c - first + k);
            if (k >= n || m_colA[i] > m_colC[i])
                t0[k] = t1[k] = b0[k] = b1[k] = ref; // no height: no ink
            for (float *v : {t0 + k, t1 + k, b0 + k, b1 + k})
                *v -= float(top);
            waveRun(t0[k], t1[k]);
            waveRun(b0[k], b1[k]);
        }
        const __m128 tl = _mm_load_ps(t0), tr = _mm_load_ps(t1), bl = _mm_load_ps(b0), br = _mm_load_ps(b1);
        const __m128 topInverse = _mm_div_ps(one, _mm_sub_ps(tr, tl));
        const __m128 bottomInverse = _mm_div_ps(one, _mm_sub_ps(br, bl));
        // The mean of clamp(v - r, 0, 1) as the edge v runs across the column, less the top's.
        const auto cover = [&](int r) {
            const __m128 centre = _mm_set1_ps(float(r - top) + 0.5f);
            const __m128 bottomPart = _mm_mul_ps(
                _mm_sub_ps(waveRamp4(_mm_sub_ps(br, centre), halfOne), waveRamp4(_mm_sub_ps(bl, centre), halfOne)),
                bottomInverse);
            const __m128 topPart = _mm_mul_ps(
                _mm_sub_ps(waveRamp4(_mm_sub_ps(tr, centre), halfOne), waveRamp4(_mm_sub_ps(tl, centre), halfOne)),
                topInverse);
            return _mm_sub_ps(bottomPart, topPart);
        };
        const auto edges = [&](int from, int to) {
            uchar *line = m_bits + qsizetype(from) * m_rowStep + qsizetype(c) * m_colStep;
            for (int r = from; r <= to; ++r, line += m_rowStep) {
                const __m128 share = cover(r);
                if (!_mm_movemask_ps(_mm_cmpgt_ps(share, _mm_set1_ps(0.5f / 255))))
                    continue;
                const __m128i ink = waveInk16(rows[r]);
                waveFour(line, n, m_colStep, [&](QRgb *at) { waveCoverFour(at, share, ink); });
            }
        };
        edges(top, wholeFrom - 1);
        uchar *line = m_bits + qsizetype(wholeFrom) * m_rowStep + qsizetype(c) * m_colStep;
        for (int r = wholeFrom; r <= wholeTo; ++r, line += m_rowStep)
            waveFour(line, n, m_colStep, [&](QRgb *at) { waveOverFour(at, rows[r]); });
        edges(std::max(wholeTo + 1, wholeFrom), bottom);
        touch(c, top, bottom);
        touch(c + n - 1, top, bottom);
    }
}
#else
void WaveRaster::strokeGroups(int, int, QRgb) {}
void WaveRaster::fillGroups(int, int) {}
#endif

} // namespace voice_wave
