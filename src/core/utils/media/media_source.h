#pragma once
// Decrypted audio and video of sealed direct messages reach the players as throw-away files in
// the private media folder.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace media {

struct MediaSource
{
    QString path;
    bool isLocalFile = true;
};

// Writes the bytes to a new file with a random name (extension from the MIME type when known).
// File-system errors fail the task (PrivateFileError).
QCoro::Task<MediaSource> createMediaSource(QByteArray bytes, QString mimeType);
// Deletes the file; never fails.
QCoro::Task<> disposeMediaSource(MediaSource source);
// Deletes everything in the media folder (at start-up and when encryption is locked); never fails.
QCoro::Task<> purgeMediaSources();

} // namespace media
