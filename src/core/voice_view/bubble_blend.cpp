/*
 * Blends rows of premultiplied 32-bit pixels over a destination row, and measures where a
 * picture's lines are clear. The three blend functions share one pattern: with SSE2 they take four
 * pixels at a time, skip groups that change nothing, and leave the last zero to three to a scalar
 * loop; without SSE2 that loop does the whole row. The vector helpers widen bytes to 16-bit
 * channels, scale them in times() and pack them again in over4(). Sources and inks must be
 * premultiplied, since the final addition does not saturate.
 */
#include "core/voice_view/bubble_blend.h"

#include <algorithm>
#include <cstring>

#include "core/voice_view/wave_raster.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace voice_view::blend {

#if defined(__SSE2__)
namespace {

// Each 16-bit channel of `x` times `a` (0 ... 255), divided by 255 as waveByteMul rounds.
inline __m128i times(__m128i x, __m128i a)
{
    // The largest sum, for 255 times 255, is 65025 + 254 + 128 = 65407, which still fits 16
    // unsigned bits; the shifts must be logical because such values exceed 32767. For 200 times
    // 128 the result is 25828 >> 8 = 100.
    const __m128i t = _mm_mullo_epi16(x, a);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
}

// Each pixel's alpha (16-bit channels, two pixels) over its four channels.
inline __m128i alphas(__m128i x)
{
    // Alpha is the top byte of a QRgb, so it is the fourth channel of each pixel here; the
    // selector 0xff copies that channel into all four.
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xff), 0xff);
}

// Four premultiplied pixels over four.
inline __m128i over4(__m128i below, __m128i above)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i lo = _mm_unpacklo_epi8(above, zero), hi = _mm_unpackhi_epi8(above, zero);
    const __m128i keepLo = _mm_sub_epi16(full, alphas(lo)), keepHi = _mm_sub_epi16(full, alphas(hi));
    const __m128i low = times(_mm_unpacklo_epi8(below, zero), keepLo);
    const __m128i high = times(_mm_unpackhi_epi8(below, zero), keepHi);
    // The byte addition cannot wrap for premultiplied input: a channel above is at most its alpha,
    // and the scaled one below at most 255 minus that alpha. Alpha 128 with red 128 over red 255
    // gives 128 + 127 = 255.
    return _mm_add_epi8(_mm_packus_epi16(low, high), above);
}

inline __m128i load(const QRgb *p)
{
    // Unaligned access, because a row may start at any pixel.
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

inline void store(QRgb *p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

inline bool allClear(__m128i v)
{
    // The whole pixel must be zero, not just its alpha; the mask is 0xffff only when all sixteen
    // bytes compared equal.
    return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) == 0xffff;
}

inline bool allOpaque(__m128i v)
{
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, opaque), opaque)) == 0xffff;
}

} // namespace
#endif

void over(QRgb *dst, const QRgb *src, int count)
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const __m128i s = load(src + i);
        if (allClear(s))
            continue;
        // Four opaque pixels replace the destination without reading it.
        if (allOpaque(s))
            store(dst + i, s);
        else
            store(dst + i, over4(load(dst + i), s));
    }
#endif
    for (; i < count; ++i)
        if (const QRgb s = src[i])
            dst[i] = qAlpha(s) == 255 ? s : voice_wave::waveOver(dst[i], s);
}

void overAt(QRgb *dst, const QRgb *src, int count, unsigned alpha)
{
    if (alpha >= 255) {
        over(dst, src, count);
        return;
    }
    if (!alpha)
        return;
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Here alpha is 1 to 254, so a faded pixel is never fully opaque and the shortcut of over()
    // would not apply.
    const __m128i a = _mm_set1_epi16(short(alpha));
    for (; i + 4 <= count; i += 4) {
        const __m128i s = load(src + i);
        if (allClear(s))
            continue;
        // Colour and alpha are scaled alike, which keeps the pixels premultiplied as over4 needs.
        const __m128i faded = _mm_packus_epi16(times(_mm_unpacklo_epi8(s, zero), a), times(_mm_unpackhi_epi8(s, zero), a));
        store(dst + i, over4(load(dst + i), faded));
    }
#endif
    for (; i < count; ++i)
        if (const QRgb s = voice_wave::waveByteMul(src[i], alpha))
            dst[i] = voice_wave::waveOver(dst[i], s);
}

void inkOver(QRgb *dst, const std::uint8_t *cover, int count, QRgb ink)
{
    if (!ink)
        return;
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i ink16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(ink)), zero); // the ink twice, 16-bit channels
    const __m128i inkAll = _mm_set1_epi32(int(ink));
    const bool opaque = qAlpha(ink) == 255;
    for (; i + 4 <= count; i += 4) {
        std::uint32_t four;
        // Copied rather than read through a cast pointer, since cover has no alignment guarantee.
        std::memcpy(&four, cover + i, 4);
        if (!four)
            continue;
        // Full cover needs no scaling, and an opaque ink then needs no blending either.
        if (four == 0xffffffffu) {
            store(dst + i, opaque ? inkAll : over4(load(dst + i), inkAll));
            continue;
        }
        const __m128i c16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero); // c0 ... c3
        const __m128i pairs = _mm_unpacklo_epi16(c16, c16);                          // c0 c0 c1 c1 ...
        // Doubling the pairs spreads each cover value over one pixel's four channels: lo gets c0
        // four times and c1 four times, hi gets c2 and c3 likewise.
        const __m128i lo = times(ink16, _mm_unpacklo_epi32(pairs, pairs));
        const __m128i hi = times(ink16, _mm_unpackhi_epi32(pairs, pairs));
        store(dst + i, over4(load(dst + i), _mm_packus_epi16(lo, hi)));
    }
#endif
    for (; i < count; ++i) {
        const unsigned c = cover[i];
        if (c)
            dst[i] = voice_wave::waveOver(dst[i], c >= 255 ? ink : voice_wave::waveByteMul(ink, c));
    }
}

} // namespace voice_view::blend

namespace voice_view {

void PictureRuns::measure(const QImage &picture)
{
    rows.resize(std::size_t(std::max(0, picture.height())));
    for (int y = 0; y < picture.height(); ++y) {
        // The picture must have 32 bits per pixel, because its lines are read as QRgb.
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        Row &row = rows[std::size_t(y)];
        // resize keeps existing rows, so the results of an earlier picture have to be cleared.
        row = Row();
        int first = 0, last = picture.width() - 1;
        while (first <= last && !line[first])
            ++first;
        while (last >= first && !line[last])
            --last;
        // A fully clear line is stored as 0 to -1, an inclusive range with nothing in it.
        if (first > last) {
            row.first = 0;
            row.last = -1;
            continue;
        }
        row.first = first;
        row.last = last;
        // The longest clear run inside.
        for (int x = first; x <= last;) {
            if (line[x]) {
                ++x;
                continue;
            }
            const int from = x;
            while (x <= last && !line[x])
                ++x;
            // Both ends are inclusive, hence the + 1. With pixels set at 2, 3 and 7, the line
            // spans 2 to 7 and its hole is 4 to 6. Of equally long runs the leftmost stays.
            if (x - from > row.holeTo - row.holeFrom + 1) {
                row.holeFrom = from;
                row.holeTo = x - 1;
            }
        }
    }
}

} // namespace voice_view
