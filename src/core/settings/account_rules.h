#pragma once
// Rules of the account tab without widgets: the name it shows, the "@name · #tag" line, the texts
// of a refused username change, and the avatar picture (read at most 2048 px on a side, cropped
// square to a 512 px PNG).
#include <QByteArray>
#include <QImage>
#include <QString>

#include <exception>
#include <optional>

#include "core/services/profile_service.h"

namespace user_settings {

// The display name, trimmed, or the username when it is empty.
QString shownName(const QString &displayName, const QString &username);
// "@" + username, then " · #" + tag when the tag is not empty.
QString handleLine(const QString &username, const std::optional<QString> &tag);
// The translation key of a refused or failed username change.
QString usernameFailureKey(UsernameChangeError error);
// What a failed change raised: the refusal of a UsernameChangeException, else a failure.
UsernameChangeError usernameErrorOf(std::exception_ptr error);

// Pictures larger than this are refused before they are read.
constexpr qint64 kAvatarFileLimit = 10 * 1024 * 1024;
// A picture is read scaled down to at most this many pixels on its longer side.
constexpr int kAvatarReadSide = 2048;
// The uploaded avatar: a square PNG of this side.
constexpr int kAvatarSide = 512;

// What reading a picked picture gave: the picture, or the translation key of why not.
struct PickedPicture
{
    QImage image;
    QString errorKey;
};
// Reads the file at `path`: refused when larger than `limit` bytes (checked before reading) or
// not a picture; a large picture is decoded scaled to at most kAvatarReadSide.
PickedPicture readPickedPicture(const QString &path, qint64 limit = kAvatarFileLimit);
// The same for bytes already in memory (a drop); `bytes` larger than `limit` are refused.
PickedPicture readPictureBytes(const QByteArray &bytes, qint64 limit = kAvatarFileLimit);
// A picked file's bytes for the avatar editor, with the type its name gives, or the translation
// key of why not (no file, or larger than `limit`, checked before reading).
struct PickedFile
{
    QByteArray bytes;
    std::optional<QString> mimeType;
    QString fileName;
    QString errorKey;
};
PickedFile readPickedFile(const QString &path, qint64 limit = kAvatarFileLimit);
// The picture type a file name's extension gives ("image/…"), or none.
std::optional<QString> pictureMimeFor(const QString &fileName);
// The centre square of `image`, scaled to `side`, as PNG.
QByteArray squarePng(const QImage &image, int side = kAvatarSide);

} // namespace user_settings
