#pragma once
// The preview record a posted image or video carries: the full-size width and height and a
// ThumbHash from which the message view draws a blurred placeholder.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/base/json_fwd.h"

class AttachmentPreview
{
public:
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<QString> thumbhash; // standard base64 with padding

    // "width" and "height" only when both are positive; "thumbhash" when present.
    Json toJson() const;
    // None for a non-object, and when neither both dimensions nor a ThumbHash are accepted.
    // Dimensions are numbers in 1..20000 (truncated); the ThumbHash a text of 1..64 characters.
    static std::optional<AttachmentPreview> fromJson(const Json &value);

    friend bool operator==(const AttachmentPreview &, const AttachmentPreview &) = default;
};

namespace media {

// Decodes the image at preview size (longer side at most 100 pixels) and hashes it. Never
// fails: any error gives none and a log line.
QCoro::Task<std::optional<AttachmentPreview>> previewForImage(QByteArray bytes);
// The preview of a video's first frame (at 1 s for videos over 2 s), within 12 s.
QCoro::Task<std::optional<AttachmentPreview>> previewForVideo(QByteArray bytes, QString name);

// The decoded size for an intrinsic size: the longer side scaled to at most 100 pixels.
struct PreviewDecodeSize
{
    int width = 0;
    int height = 0;
};
PreviewDecodeSize previewDecodeSize(int width, int height);

} // namespace media
