/*
 * Turns picked picture bytes and a placement into an avatar upload. decodeForPlacement() checks
 * the declared size before it decodes a bounded image, and paintPlacedImage() draws that image
 * under the placement, for bakeAvatar() among others. avatarUploadFor() then chooses the result:
 * the picked GIF unchanged, a newly baked GIF, or a still PNG as the last resort.
 */
#include "kit/cosmetics/avatar_bake.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/bubbles/media_safety.h"

namespace cosmetics {

void paintPlacedImage(QPainter &p, const QRectF &rect, const QImage &image, const AvatarPlacement &placement)
{
    const double w = image.width();
    const double h = image.height();
    // Written as a negation so that a NaN width is refused too.
    if (image.isNull() || !(rect.width() > 0))
        return;
    const double side = rect.width();
    // At zoom 1 the picture's shorter side fills the square: 400 × 200 in a square of 100 gives s
    // = 0.5, drawn 200 × 100.
    const double s = placement.zoom / std::min(w, h) * side;
    if (!std::isfinite(s) || !(s > 0))
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // The offset is a fraction of the side, so a placement looks the same at every size: 0.1 moves
    // the picture 10 px in a square of 100 and 51.2 in one of 512.
    p.translate(rect.center() + placement.offset * side);
    // The placement holds radians, QPainter takes degrees.
    p.rotate(placement.rotation * 180 / std::numbers::pi);
    // The flip is innermost: it mirrors the picture itself and does not reverse the direction of
    // the rotation.
    p.scale(placement.flipX ? -s : s, s);
    p.drawImage(QRectF(-w / 2, -h / 2, w, h), image, QRectF(0, 0, w, h));
    p.restore();
}

QByteArray bakeAvatar(const QImage &image, const AvatarPlacement &placement)
{
    if (image.isNull())
        return {};
    const int side = avatar_bake::kStillSide;
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is encoded.
        QPainter p(&out);
        paintPlacedImage(p, QRectF(0, 0, side, side), image, placement);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!out.save(&buffer, "PNG"))
        return {};
    return bytes;
}

std::optional<PlacementPicture> decodeForPlacement(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // A format that cannot tell its size before decoding gives an invalid one and is refused.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty())
        return std::nullopt;
    // Widened before multiplying, since the product of two large sides can overflow an int.
    const qint64 pixels = qint64(declared.width()) * declared.height();
    if (pixels > bubbles::kMaxDecodePixels || declared.width() > bubbles::kMaxDecodeSide ||
        declared.height() > bubbles::kMaxDecodeSide)
        return std::nullopt;
    // The limit is in MiB at 4 bytes a pixel, rounded down plus one: 1000 × 1000 gives 3 + 1 = 4.
    // It must not become 0, which would switch Qt's check off.
    reader.setAllocationLimit(int(std::max<qint64>(1, pixels * 4 / (1024 * 1024) + 1)));
    const QSize target = placementDecodeSize(declared);
    if (target != declared)
        reader.setScaledSize(target);
    PlacementPicture out;
    // A count of 0, for formats that do not tell, counts as still.
    out.animated = reader.imageCount() > 1;
    out.image = reader.read();
    if (out.image.isNull())
        return std::nullopt;
    return out;
}

bool gifPassesAsPicked(const QByteArray &bytes)
{
    if (bytes.size() > avatar_bake::kMaxGifBytes)
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (reader.format() != "gif")
        return false;
    const QSize size = reader.size();
    const int side = avatar_bake::kGifSides[0];
    return size.isValid() && size.width() <= side && size.height() <= side &&
           reader.imageCount() <= avatar_bake::kMaxFrames;
}

std::optional<AvatarEditResult> avatarUploadFor(const QByteArray &bytes, const PlacementPicture &picture,
                                                const AvatarPlacement &placement,
                                                const std::optional<QString> &mimeType, const QString &fileName,
                                                const std::function<std::optional<QByteArray>()> &bakeGif)
{
    // Sending the bytes as they are avoids encoding again and keeps the picked type and file name.
    if (picture.animated && placement.isIdentity() && gifPassesAsPicked(bytes))
        return AvatarEditResult{bytes, mimeType, fileName, false};
    if (picture.animated && bakeGif) {
        // A bake that fails or comes back empty falls through to the still PNG.
        if (std::optional<QByteArray> gif = bakeGif(); gif && !gif->isEmpty())
            return AvatarEditResult{*gif, QStringLiteral("image/gif"), QStringLiteral("avatar.gif"), false};
    }
    QByteArray png = bakeAvatar(picture.image, placement);
    if (png.isEmpty())
        return std::nullopt;
    // The last value is true when a moving picture ends up as a still.
    return AvatarEditResult{std::move(png), QStringLiteral("image/png"), QStringLiteral("avatar.png"),
                            picture.animated};
}

} // namespace cosmetics
