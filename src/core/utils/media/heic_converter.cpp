#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <libheif/heif.h>

#include <memory>

#include "core/base/log.h"
#include "core/bubbles/media_safety.h"
#include "core/utils/media/attachment_helpers.h"

namespace media {

namespace {

constexpr int kJpegQuality = 90;

struct HeifFree
{
    void operator()(heif_context *c) const { heif_context_free(c); }
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
    void operator()(heif_image *i) const { heif_image_release(i); }
    void operator()(heif_decoding_options *o) const { heif_decoding_options_free(o); }
};
template <typename T> using HeifPtr = std::unique_ptr<T, HeifFree>;

bool failed(const heif_error &error, const char *step)
{
    if (error.code == heif_error_Ok)
        return false;
    qCDebug(lcAttachments).noquote() << QStringLiteral("[attachment] HEIF %1 failed: code %2.%3")
                                            .arg(QLatin1String(step))
                                            .arg(int(error.code))
                                            .arg(int(error.subcode));
    return true;
}

std::optional<QByteArray> heicToJpegBlocking(const QByteArray &bytes)
{
    HeifPtr<heif_context> context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    heif_context_set_maximum_image_size_limit(context.get(), bubbles::kMaxDecodeSide);
    if (failed(heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()),
                                                          nullptr),
               "read"))
        return std::nullopt;
    heif_image_handle *rawHandle = nullptr;
    if (failed(heif_context_get_primary_image_handle(context.get(), &rawHandle), "primary image"))
        return std::nullopt;
    HeifPtr<heif_image_handle> handle(rawHandle);
    const qint64 width = heif_image_handle_get_width(handle.get());
    const qint64 height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0 || width > bubbles::kMaxDecodeSide || height > bubbles::kMaxDecodeSide ||
        width * height > bubbles::kMaxDecodePixels) {
        qCDebug(lcAttachments).noquote()
            << QStringLiteral("[attachment] HEIF picture of %1x%2 is past the decode bound").arg(width).arg(height);
        return std::nullopt;
    }
    HeifPtr<heif_decoding_options> options(heif_decoding_options_alloc());
    heif_image *rawImage = nullptr;
    if (failed(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                                 options.get()),
               "decode"))
        return std::nullopt;
    HeifPtr<heif_image> image(rawImage);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || w <= 0 || h <= 0)
        return std::nullopt;
    // The plane belongs to the libheif image; draw it onto white before that goes.
    const QImage decoded(plane, w, h, stride, QImage::Format_RGBA8888);
    QImage flat(w, h, QImage::Format_RGB32);
    if (flat.isNull())
        return std::nullopt;
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, decoded);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "JPEG", kJpegQuality))
        return std::nullopt;
    return jpeg;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> convertHeicToJpegImpl(QByteArray bytes)
{
    if (detectFileFormat(bytes) != QLatin1String("heic"))
        co_return std::nullopt;
    try {
        auto future = QtConcurrent::run([bytes] { return heicToJpegBlocking(bytes); });
        auto result = co_await future;
        co_return result;
    } catch (const std::exception &e) {
        qCDebug(lcAttachments).noquote() << "[attachment] HEIF would not convert:" << e.what();
        co_return std::nullopt;
    }
}

} // namespace media
