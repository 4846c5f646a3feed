/*
 * Builds the preview record of an image or video and converts it to and from JSON. An image is
 * decoded at reduced size on a worker thread and hashed there; the record or an error text returns
 * to the waiting coroutine, which logs the error and gives none. A video first yields one frame as
 * encoded bytes, which then take the image path. Values read from JSON pass range and length
 * checks before they enter a record.
 */
#include "core/utils/media/attachment_preview.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <cmath>
#include <variant>

#include "core/base/async.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/utils/media/thumbhash.h"
#include "core/utils/media/video_frame.h"

namespace {

using namespace std::chrono_literals;

constexpr int kPreviewSide = 100;        // pixels: the longer side of the decoded picture
constexpr double kMaxDimension = 20000;  // pixels: larger dimensions in a received preview are dropped
constexpr int kMaxThumbHashLength = 64;  // characters
constexpr auto kVideoPreviewLimit = 12s; // the whole video path

std::optional<qint64> readDimension(const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    if (!v || !v->is_number())
        return std::nullopt;
    const double d = v->get<double>();
    // Written as a negation so that NaN is rejected too. The upper bound is tested before the cast
    // below, which keeps the conversion to an integer in range.
    if (!(d > 0) || d > kMaxDimension)
        return std::nullopt;
    const auto truncated = qint64(std::trunc(d));
    // A fraction such as 0.5 passes the first test but truncates to 0, so zero is tested again;
    // 640.9 becomes 640.
    if (truncated <= 0)
        return std::nullopt;
    return truncated;
}

using PreviewResult = std::variant<AttachmentPreview, QString>; // the preview or the failure

PreviewResult previewBlocking(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation metadata while reading. The size reported by the reader still
    // describes the stored, unturned picture, which is why the two sides may need swapping further
    // down.
    reader.setAutoTransform(true);
    QSize intrinsic = reader.size();
    QImage frame;
    if (intrinsic.isValid() && intrinsic.width() > 0 && intrinsic.height() > 0) {
        const auto target = media::previewDecodeSize(intrinsic.width(), intrinsic.height());
        // Must be set before read(): the decoder then delivers the small picture directly, for
        // example 100 x 75 for a 4000 x 3000 source.
        reader.setScaledSize(QSize(target.width, target.height));
        frame = reader.read();
    } else {
        // A decoder that cannot tell the size up front: decode, then scale with the same rounding.
        frame = reader.read();
        if (!frame.isNull()) {
            intrinsic = frame.size();
            const auto target = media::previewDecodeSize(intrinsic.width(), intrinsic.height());
            frame = frame.scaled(target.width, target.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    if (frame.isNull())
        return reader.errorString();
    qint64 w = intrinsic.width();
    qint64 h = intrinsic.height();
    if (w <= 0 || h <= 0)
        return QStringLiteral("the image has no size");
    frame = frame.convertToFormat(QImage::Format_RGBA8888);
    const int fw = frame.width();
    const int fh = frame.height();
    QByteArray rgba;
    // Rows are copied one by one into a tightly packed buffer of fw * fh * 4 bytes, whatever the
    // stride of the image.
    rgba.reserve(qsizetype(fw) * fh * 4);
    for (int y = 0; y < fh; ++y)
        rgba.append(reinterpret_cast<const char *>(frame.constScanLine(y)), qsizetype(fw) * 4);
    frame = QImage();

    // The decoder may have turned the picture (orientation metadata); keep the stored size in step.
    const bool frameLandscape = fw > fh;
    const bool sizeLandscape = w > h;
    // A 4000 x 3000 photo with a quarter turn arrives here as a 75 x 100 frame: the frame is
    // portrait, the size landscape, so the stored size becomes 3000 x 4000. Squares have no
    // orientation to compare and are left alone.
    if (frameLandscape != sizeLandscape && fw != fh && w != h)
        std::swap(w, h);

    AttachmentPreview preview;
    preview.width = w;
    preview.height = h;
    preview.thumbhash = media::encodeThumbHash(fw, fh, rgba);
    return preview;
}

} // namespace

Json AttachmentPreview::toJson() const
{
    Json out = Json::object();
    if (width && height && *width > 0 && *height > 0) {
        out["width"] = *width;
        out["height"] = *height;
    }
    if (thumbhash)
        out["thumbhash"] = *thumbhash;
    return out;
}

// A bad field is dropped without rejecting the rest. A record with a ThumbHash and one valid
// dimension is accepted and keeps that lone dimension, which toJson() then leaves out.
std::optional<AttachmentPreview> AttachmentPreview::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    AttachmentPreview preview;
    preview.width = readDimension(value, "width");
    preview.height = readDimension(value, "height");
    if (const Json *t = json::member(value, "thumbhash")) {
        auto text = json::text(*t);
        if (text && !text->isEmpty() && text->size() <= kMaxThumbHashLength)
            preview.thumbhash = *text;
    }
    const bool hasSize = preview.width && preview.height;
    if (!hasSize && !preview.thumbhash)
        return std::nullopt;
    return preview;
}

namespace media {

PreviewDecodeSize previewDecodeSize(int width, int height)
{
    // The cap of 1.0 prevents enlarging: 50 x 20 stays as it is. The lower bound of 1 keeps thin
    // pictures decodable: 5000 x 10 scales to 100 x 0.2, which would round to a height of 0.
    const double scale = std::min(1.0, double(kPreviewSide) / std::max(width, height));
    return {std::max(1, int(std::round(width * scale))), std::max(1, int(std::round(height * scale)))};
}

QCoro::Task<std::optional<AttachmentPreview>> previewForImage(QByteArray bytes)
{
    PreviewResult result;
    try {
        // The worker holds its own reference to the bytes, so it does not depend on this
        // coroutine's frame.
        auto future = QtConcurrent::run([bytes] { return previewBlocking(bytes); });
        result = co_await future;
    } catch (const std::exception &e) {
        result = QString::fromUtf8(e.what());
    }
    if (const auto *failure = std::get_if<QString>(&result)) {
        qCDebug(lcAttachments).noquote() << "[attachment] no preview:" << *failure;
        co_return std::nullopt;
    }
    co_return std::get<AttachmentPreview>(result);
}

QCoro::Task<std::optional<AttachmentPreview>> previewForVideo(QByteArray bytes, QString name)
{
    auto frameTask = async::SharedTask<std::optional<QByteArray>>::start(firstVideoFrame(bytes, name));
    const auto frame = co_await async::withTimeout(frameTask, kVideoPreviewLimit);
    // Two layers can be empty, that of the timed wait and that of the frame extraction; either one
    // means no preview.
    if (!frame || !*frame)
        co_return std::nullopt;
    auto imageTask = previewForImage(**frame);
    auto preview = co_await std::move(imageTask);
    co_return preview;
}

} // namespace media
