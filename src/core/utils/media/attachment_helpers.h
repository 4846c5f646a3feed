#pragma once
// Every file a user attaches passes through here before it is uploaded: the real format is read
// from the first bytes, image dimensions from the headers, a JPEG without its end marker is
// repaired, bitmaps become PNG and formats the client cannot decode are refused.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/models/dm_message.h"
#include "core/utils/media/attachment_preview.h"

// How a staged direct-message attachment was uploaded.
enum class PendingEncState { plaintextNoKey, sealed };

// One staged attachment of a composer. The composer owns it and fills the upload results.
class PendingAttachment
{
public:
    struct Options
    {
        bool isVideo = false;
        bool isAudio = false;
        bool isFile = false;
        std::optional<QString> remoteUrl;
        std::optional<QString> uploadedUrl;
        std::optional<QString> uploadedKey;
        PendingEncState encState = PendingEncState::plaintextNoKey;
    };

    // The bytes are repaired at construction (a JPEG without its end marker gets one).
    PendingAttachment(const QByteArray &bytes, QString name, std::optional<QString> mimeType = std::nullopt);
    PendingAttachment(const QByteArray &bytes, QString name, std::optional<QString> mimeType, const Options &options);

    QByteArray bytes;
    QString name;
    std::optional<QString> mimeType;
    bool isVideo = false;
    bool isAudio = false;
    bool isFile = false;
    std::optional<QByteArray> fileKey;
    PendingEncState encState = PendingEncState::plaintextNoKey;
    std::optional<QString> contentType;
    std::optional<qint64> plainSize;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<AttachmentPreview> preview;
    std::optional<QString> remoteUrl;
    std::optional<QString> uploadedUrl;
    std::optional<QString> uploadedKey;
    bool uploading = false;

    // `mimeType` when present and non-empty, else the type of the name's extension.
    QString effectiveMimeType() const;
    // The reference a sealed direct message carries; none when neither hosted nor uploaded.
    std::optional<AttachmentRef> toRef() const;
};

namespace media {

// One of "jpeg", "png", "gif", "webp", "bmp", "heic", "avif", "mp4", "unknown". Looks at no more
// than the first 18 bytes.
QString detectFileFormat(const QByteArray &bytes);

struct ImageSize
{
    qint64 width = 0;
    qint64 height = 0;
    friend bool operator==(const ImageSize &, const ImageSize &) = default;
};

// Dimensions from the PNG, GIF, WebP or JPEG headers; none for anything else or bad data.
std::optional<ImageSize> imageDimensions(const QByteArray &bytes);

// The same bytes, or for a JPEG without its end marker a copy ending FF D9. Truncated PNG and GIF
// data are logged and left as they are.
QByteArray repairTruncatedImage(const QByteArray &bytes);

struct UploadImage
{
    QByteArray bytes;
    QString ext; // "jpg", "png", "gif", "webp"
    QString mime;
};

// The bytes to upload for an image, or none when the image is refused. Never fails.
QCoro::Task<std::optional<UploadImage>> resolveImageUpload(QByteArray bytes);
// The translated refusal text for bytes that resolveImageUpload refused.
QString unsupportedImageMessage(const QByteArray &bytes);
// PNG bytes for a bitmap (the input when it will not convert); any other input unchanged.
QCoro::Task<QByteArray> normalizePastedImage(QByteArray bytes);
// "image/jpeg" for "jpg", ...; "application/octet-stream" for anything not in the table.
QString mimeTypeFromExt(const QString &ext);

// HEIC/HEIF photos as JPEG bytes, decoded by libheif on a worker thread within the
// untrusted-picture bound (rotation and mirroring applied, transparency on white); none when the
// bytes do not decode or the picture is larger than the bound.
QCoro::Task<std::optional<QByteArray>> convertHeicToJpegImpl(QByteArray bytes);

// The first frame of a bitmap as PNG; none when it will not decode or encode.
QCoro::Task<std::optional<QByteArray>> bitmapToPng(QByteArray bytes);

// Composer text sent as a file: UTF-8, "message.txt", "text/plain", a document.
PendingAttachment textFileAttachment(const QString &text);

} // namespace media
