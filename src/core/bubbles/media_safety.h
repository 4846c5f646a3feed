#pragma once
// Guards for media that come from other people: which addresses load without asking, which go
// to the desktop's launcher, how a picture is decoded within a memory bound, what name a file is
// offered under, and how a media address is written to the log.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace bubbles {

// Pixels of one untrusted picture (about 64 MiB of 32-bit pixels).
inline constexpr qint64 kMaxDecodePixels = 16LL * 1024 * 1024;
inline constexpr int kMaxDecodeSide = 16384; // px
inline constexpr int kMaxSaveNameBytes = 200;

// Only http and https addresses are handed to the desktop's launcher.
bool launcherAccepts(const QUrl &url);

// An attachment loads by itself only from the servers the message came through (same scheme,
// host and port as one of `trustedBases`), or when it is a relative path of that server. Any
// other host waits for the user to ask.
bool loadsWithoutAsking(const QString &attachmentUrl, const QStringList &trustedBases);

struct DecodedImage
{
    QImage image;
    QSize size;           // as the file declares it
    bool refused = false; // larger than the bound, nothing was decoded
};
// Decodes `bytes` when the declared size is within kMaxDecodePixels and kMaxDecodeSide; a larger
// or unreadable picture gives a null image (refused set for the former) without allocating it.
DecodedImage decodeBounded(const QByteArray &bytes, qint64 maxPixels = kMaxDecodePixels);

// The last path segment of `proposed` without directory parts, control characters, characters
// file managers reject, leading dots and trailing blanks or dots, cut to 200 UTF-8 bytes without
// splitting a character (the extension kept); `fallback` when nothing usable is left.
QString safeSaveName(const QString &proposed, const QString &fallback);

// The address without its query, fragment and user info, for logs.
QString urlForLog(const QString &url);

} // namespace bubbles
