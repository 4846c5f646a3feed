/*
 * Re-encodes a large picture as a JPEG that fits the maximum width and height, keeping its
 * proportions. Small inputs return at once without being decoded; others are decoded, reduced by
 * box averaging if needed, and encoded on a worker thread. Failures and results that save nothing
 * all give none.
 */
#include "core/utils/media/background_image_shrink.h"

#include <QBuffer>
#include <QImage>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace media {

namespace {

// Shrinks by averaging every source pixel into its box of the smaller picture.
QImage boxResize(const QImage &source, int width, int height)
{
    // A fixed 32-bit format lets the rows be read as QRgb values below.
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    QImage out(width, height, QImage::Format_ARGB32);
    const double sx = double(src.width()) / width;
    const double sy = double(src.height()) / height;
    for (int y = 0; y < height; ++y) {
        const int y0 = int(y * sy);
        // Each box covers at least one source pixel, so the divisor n cannot be zero. At a ratio
        // of 1.5, output row 0 averages source row 0 and output row 1 averages rows 1 and 2.
        const int y1 = std::max(y0 + 1, std::min(src.height(), int((y + 1) * sy)));
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int x0 = int(x * sx);
            const int x1 = std::max(x0 + 1, std::min(src.width(), int((x + 1) * sx)));
            quint64 a = 0, r = 0, g = 0, b = 0;
            for (int yy = y0; yy < y1; ++yy) {
                const auto *row = reinterpret_cast<const QRgb *>(src.constScanLine(yy));
                for (int xx = x0; xx < x1; ++xx) {
                    const QRgb p = row[xx];
                    a += qAlpha(p);
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                }
            }
            const quint64 n = quint64(y1 - y0) * quint64(x1 - x0);
            dst[x] = qRgba(int(r / n), int(g / n), int(b / n), int(a / n));
        }
    }
    return out;
}

std::optional<QByteArray> shrinkBlocking(const QByteArray &bytes, int maxWidth, int maxHeight)
{
    QImage image;
    if (!image.loadFromData(bytes))
        return std::nullopt;
    const qint64 w = image.width();
    const qint64 h = image.height();
    if (w > maxWidth || h > maxHeight) {
        // Compares the aspect ratios by cross-multiplying, without division. For 4000 x 3000 the
        // products are 4,320,000 and 5,760,000, so the height is the tighter limit and the result
        // is 1440 x 1080.
        if (w * maxHeight >= qint64(maxWidth) * h)
            image = boxResize(image, maxWidth, std::max<int>(1, int(std::round(double(h) * maxWidth / w))));
        else
            image = boxResize(image, std::max<int>(1, int(std::round(double(w) * maxHeight / h))), maxHeight);
    }
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "JPEG", kBackgroundJpegQuality) || jpeg.isEmpty())
        return std::nullopt;
    // Pictures already within the limits are re-encoded too, so the output may gain nothing; an
    // equal size also counts as no gain.
    if (jpeg.size() >= bytes.size())
        return std::nullopt;
    return jpeg;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> shrinkBackgroundImage(QByteArray bytes)
{
    if (bytes.size() <= kShrinkThresholdBytes)
        co_return std::nullopt;
    try {
        auto future =
            QtConcurrent::run([bytes] { return shrinkBlocking(bytes, kBackgroundMaxWidth, kBackgroundMaxHeight); });
        auto result = co_await future;
        co_return result;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace media
