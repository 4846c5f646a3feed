#pragma once
// The simulcast layers' scaler on one image plane: each output sample is the mean of the 2x2 block
// of the source at its place (rounded half up). Where the output is half the source that is a box
// filter over the whole picture. No GStreamer here, so that tests read it alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace media::gst {

// The first source column of each output column's block (`to` columns out of `from`).
inline std::vector<int> blockColumns(int from, int to)
{
    std::vector<int> columns(std::size_t(std::max(0, to)));
    for (int x = 0; x < to; ++x)
        columns[std::size_t(x)] = std::clamp(int((std::int64_t(x) * from) / to), 0, std::max(0, from - 2));
    return columns;
}

// Shrinks a plane of `srcWidth` x `srcHeight` samples into one of `dstWidth` x `dstHeight` (each at
// most the source's and at least 1; the source at least 2 x 2). `columns`: blockColumns(srcWidth,
// dstWidth).
inline void shrinkPlane(const std::uint8_t *src, int srcStride, int srcWidth, int srcHeight, std::uint8_t *dst, int dstStride,
                        int dstWidth, int dstHeight, const std::vector<int> &columns)
{
    const bool halves = srcWidth == 2 * dstWidth;
    for (int y = 0; y < dstHeight; ++y) {
        const int sy = std::clamp(int((std::int64_t(y) * srcHeight) / dstHeight), 0, std::max(0, srcHeight - 2));
        const std::uint8_t *a = src + std::ptrdiff_t(sy) * srcStride;
        const std::uint8_t *b = a + (srcHeight > 1 ? srcStride : 0);
        std::uint8_t *o = dst + std::ptrdiff_t(y) * dstStride;
        if (halves) {
            for (int x = 0; x < dstWidth; ++x)
                o[x] = std::uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
        } else {
            for (int x = 0; x < dstWidth; ++x) {
                const int sx = columns[std::size_t(x)];
                o[x] = std::uint8_t((a[sx] + a[sx + 1] + b[sx] + b[sx + 1] + 2) >> 2);
            }
        }
    }
}

} // namespace media::gst
