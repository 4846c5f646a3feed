#pragma once
// The bubble raster's row loops: premultiplied pixels laid over a row of premultiplied pixels,
// four at a time where the processor has SSE2. Each gives exactly what voice_wave::waveOver gives
// pixel by pixel (the same rounding), so a picture copied here and one blended one pixel at a time
// agree to the bit. PictureRuns: where a kept picture has ink, so that the rest is never read.
#include <QImage>
#include <QRgb>

#include <cstdint>
#include <vector>

namespace voice_view::blend {

// src[i] over dst[i] for `count` pixels: clear ones leave dst as it is, opaque ones replace it.
void over(QRgb *dst, const QRgb *src, int count);
// src[i] at `alpha` (0 ... 255) over dst[i].
void overAt(QRgb *dst, const QRgb *src, int count, unsigned alpha);
// `ink` (premultiplied) at cover[i] (0 ... 255) over dst[i].
void inkOver(QRgb *dst, const std::uint8_t *cover, int count, QRgb ink);

} // namespace voice_view::blend

namespace voice_view {

// Where a kept picture has ink, row by row: from its first to its last inked pixel, less the
// longest clear run between them (a glow's hole). Laid with it, a picture's clear corners and
// middle are neither read nor blended.
struct PictureRuns
{
    struct Row
    {
        int first = 0, holeFrom = 0, holeTo = -1, last = -1; // a clear row: last < first
    };
    std::vector<Row> rows;
    // Finds the runs of `picture` (its rows kept, so that measuring again allocates nothing).
    void measure(const QImage &picture);
};

} // namespace voice_view
