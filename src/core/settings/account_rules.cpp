/*
 * Turns account data into what the account tab shows and turns a picked or dropped picture into an
 * avatar. Files and in-memory bytes are checked against a size limit, then decoded by one shared
 * helper that bounds the picture's sides; squarePng later crops and encodes the result. Failures
 * travel as translation keys in the returned struct, with the picture or bytes left empty, so a
 * caller looks at errorKey first. Nothing is kept between calls.
 */
#include "core/settings/account_rules.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

namespace user_settings {

QString shownName(const QString &displayName, const QString &username)
{
    const QString name = displayName.trimmed();
    return name.isEmpty() ? username : name;
}

QString handleLine(const QString &username, const std::optional<QString> &tag)
{
    // Username "ana" with tag "0042" gives "@ana · #0042"; a missing or empty tag gives "@ana".
    QString line = QLatin1Char('@') + username;
    if (tag && !tag->isEmpty())
        line += QStringLiteral(" \u00b7 #") + *tag;
    return line;
}

QString usernameFailureKey(UsernameChangeError error)
{
    switch (error) {
    case UsernameChangeError::taken:
        return QStringLiteral("username_taken");
    case UsernameChangeError::invalid:
        return QStringLiteral("username_invalid_chars");
    case UsernameChangeError::reserved:
        return QStringLiteral("username_reserved");
    case UsernameChangeError::cooldown:
        return QStringLiteral("username_cooldown");
    case UsernameChangeError::unsupported:
        return QStringLiteral("username_change_unavailable");
    case UsernameChangeError::failed:
        break;
    }
    return QStringLiteral("username_change_failed");
}

UsernameChangeError usernameErrorOf(std::exception_ptr error)
{
    // Reading a caught failure: a plain call, so the try stays here.
    try {
        // A null pointer is not rethrown, because that is undefined behaviour; it counts as a
        // plain failure.
        if (error)
            std::rethrow_exception(error);
    } catch (const UsernameChangeException &refusal) {
        return refusal.error;
    } catch (...) {
    }
    return UsernameChangeError::failed;
}

namespace {

PickedPicture readFrom(QImageReader &reader)
{
    const QSize size = reader.size();
    // The scaled size has to be set before read(), so that the full-size picture need not be
    // handed back first. A 6000x3000 picture comes out as 2048x1024, and smaller ones are never
    // enlarged. The bound is a square, so a quarter turn applied by the reader still fits it. When
    // the format does not tell its size in advance, the picture is decoded unscaled.
    if (size.isValid() && (size.width() > kAvatarReadSide || size.height() > kAvatarReadSide))
        reader.setScaledSize(size.scaled(kAvatarReadSide, kAvatarReadSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {{}, QStringLiteral("avatar_not_a_picture")};
    return {std::move(image), {}};
}

} // namespace

PickedPicture readPickedPicture(const QString &path, qint64 limit)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {{}, QStringLiteral("avatar_not_a_picture")};
    if (info.size() > limit)
        return {{}, QStringLiteral("avatar_too_large")};
    QImageReader reader(path);
    // Applies the orientation stored in the picture, so a photo taken sideways comes out upright.
    // It must be set before the read.
    reader.setAutoTransform(true);
    return readFrom(reader);
}

PickedFile readPickedFile(const QString &path, qint64 limit)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {{}, std::nullopt, {}, QStringLiteral("avatar_not_a_picture")};
    if (info.size() > limit)
        return {{}, std::nullopt, {}, QStringLiteral("avatar_too_large")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, std::nullopt, {}, QStringLiteral("avatar_not_a_picture")};
    // The file can grow after its size was checked. Asking for one byte more than the limit
    // reveals that without reading the rest: with a limit of 100, getting 101 bytes means too
    // large.
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        return {{}, std::nullopt, {}, QStringLiteral("avatar_too_large")};
    return {std::move(bytes), pictureMimeFor(info.fileName()), info.fileName(), {}};
}

std::optional<QString> pictureMimeFor(const QString &fileName)
{
    // MatchExtension looks at the name alone and opens no file, so the type says nothing about the
    // content.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (type.isValid() && type.name().startsWith(QLatin1String("image/")))
        return type.name();
    return std::nullopt;
}

PickedPicture readPictureBytes(const QByteArray &bytes, qint64 limit)
{
    if (bytes.size() > limit)
        return {{}, QStringLiteral("avatar_too_large")};
    QBuffer buffer;
    buffer.setData(bytes);
    // The reader needs an open device; the buffer is declared before it and so outlives it.
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return readFrom(reader);
}

QByteArray squarePng(const QImage &image, int side)
{
    if (image.isNull())
        return {};
    // The shorter side sets the square: 1000x600 gives an edge of 600 starting at x 200, y 0. An
    // odd difference is rounded down, which puts the square one pixel nearer the top or left.
    const int edge = std::min(image.width(), image.height());
    const QRect square((image.width() - edge) / 2, (image.height() - edge) / 2, edge, edge);
    // The crop is already square, so ignoring the aspect ratio does not distort it. A picture
    // smaller than the wanted side is enlarged.
    const QImage cropped =
        image.copy(square).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    cropped.save(&buffer, "PNG");
    return png;
}

} // namespace user_settings
