#pragma once
// The first frame of a video as an encoded still image, through the media player library
// (libmpv, loaded at run time) without any video or audio output.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace media {

// PNG bytes of the frame at 1 s (at the start for videos of at most 2 s), or none when the
// player cannot open the video within 8 s, cannot be loaded, or gives no picture. The bytes are
// written to a private throw-away file (extension from `name` when short and alphanumeric, else
// "mp4") that is removed on every path. Never fails.
QCoro::Task<std::optional<QByteArray>> firstVideoFrame(QByteArray bytes, QString name);

// The extension the throw-away file gets for a video named `name`.
QString videoFrameExtension(const QString &name);

// Whether the player library can be loaded here.
bool mediaPlayerAvailable();

// Tests: the wait for the video to open (8 s by default).
void setVideoOpenTimeoutForTesting(std::chrono::milliseconds timeout);

} // namespace media
