#pragma once
// The picture a user picks as a voice room's background is made smaller before it is stored.
#include <QByteArray>
#include <qcoro/qcorotask.h>

#include <optional>

namespace media {

inline constexpr qsizetype kShrinkThresholdBytes = 614400; // larger inputs are shrunk
inline constexpr int kBackgroundMaxWidth = 1920;           // pixels
inline constexpr int kBackgroundMaxHeight = 1080;          // pixels
inline constexpr int kBackgroundJpegQuality = 88;

// JPEG bytes within 1920 x 1080 when they come out smaller than the input; none means "store the
// input as it is" (small, undecodable, or no gain). Decodes and encodes on a worker thread.
QCoro::Task<std::optional<QByteArray>> shrinkBackgroundImage(QByteArray bytes);

} // namespace media
