/*
 * Computes where a picture sits in the avatar crop and the limits the bakes work within, without
 * touching pixels. Placements are plain values: the with methods return changed copies and do not
 * clamp, so legal() has to follow to keep the crop inside the picture. The size, frame and delay
 * functions feed the decoding and the GIF bake, and firstGifThatFits drives a bake callback from
 * the largest side down.
 */
#include "core/cosmetics/avatar_placement.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace cosmetics {

QString toString(AvatarShape shape)
{
    return shape == AvatarShape::circle ? QStringLiteral("AvatarShape.circle") : QStringLiteral("AvatarShape.square");
}

AvatarPlacement AvatarPlacement::withOffset(QPointF value) const
{
    AvatarPlacement p = *this;
    p.offset = value;
    return p;
}

AvatarPlacement AvatarPlacement::withZoom(double value) const
{
    AvatarPlacement p = *this;
    p.zoom = value;
    return p;
}

AvatarPlacement AvatarPlacement::withRotation(double value) const
{
    AvatarPlacement p = *this;
    p.rotation = value;
    return p;
}

AvatarPlacement AvatarPlacement::withFlipX(bool value) const
{
    AvatarPlacement p = *this;
    p.flipX = value;
    return p;
}

QPointF AvatarPlacement::rotate(QPointF v, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // With y pointing down, a positive angle turns clockwise: (1, 0) by a quarter turn becomes (0,
    // 1), below the centre.
    return QPointF(v.x() * c - v.y() * s, v.x() * s + v.y() * c);
}

double AvatarPlacement::minZoomFor(AvatarShape shape) const
{
    // A turned circle is the same circle; a turned square needs its bounding box inside.
    if (shape == AvatarShape::circle || std::abs(rotation) < 1e-9)
        return 1;
    // The side of the turned unit square's bounding box: at 45 degrees 0.707 + 0.707, so the zoom
    // must be about 1.414 or more.
    return std::abs(std::cos(rotation)) + std::abs(std::sin(rotation));
}

AvatarPlacement AvatarPlacement::legal(QSizeF imageSize, AvatarShape shape) const
{
    const double w = imageSize.width();
    const double h = imageSize.height();
    if (!(w > 0) || !(h > 0))
        return *this;
    const double least = minZoomFor(shape);
    const double z = std::isfinite(zoom) ? std::clamp(zoom, least, std::max(least, kMaxZoom)) : least;
    const double s = z / std::min(w, h);
    const double spread =
        shape == AvatarShape::circle ? 1.0 : std::abs(std::cos(rotation)) + std::abs(std::sin(rotation));
    const double half = spread * 0.5 / s;
    // The crop's centre in the picture's own axes and pixels, where the limits are plain ranges. A
    // 400 × 200 picture at zoom 1 in a circle with offset (2, 0) has s = 1/200 and half = 100; c.x
    // is -400, is held at -100 and goes back as offset 0.5. flipX plays no part because the ranges
    // are symmetric.
    QPointF c = rotate(-offset, -rotation) / s;
    const double mx = std::max(w / 2 - half, 0.0);
    const double my = std::max(h / 2 - half, 0.0);
    c.setX(std::isfinite(c.x()) ? std::clamp(c.x(), -mx, mx) : 0.0);
    c.setY(std::isfinite(c.y()) ? std::clamp(c.y(), -my, my) : 0.0);
    AvatarPlacement out = *this;
    out.offset = -rotate(c * s, rotation);
    out.zoom = z;
    return out;
}

size_t qHash(const AvatarPlacement &p, size_t seed)
{
    return qHashMulti(seed, p.offset.x(), p.offset.y(), p.zoom, p.rotation, p.flipX);
}

QSize placementDecodeSize(QSize picture)
{
    const int longer = std::max(picture.width(), picture.height());
    if (longer <= avatar_bake::kDecodeBound)
        return picture;
    const double k = double(avatar_bake::kDecodeBound) / longer;
    return QSize(int(std::lround(picture.width() * k)), int(std::lround(picture.height() * k)));
}

QSize bakeDecodeSize(QSize picture, double zoom, int side)
{
    const int longer = std::max(picture.width(), picture.height());
    const int shorter = std::min(picture.width(), picture.height());
    if (shorter <= 0)
        return picture;
    // Side 256 at zoom 1 allows a shorter side of 512. For 4000 × 2000 the factors are then 0.512
    // and 0.256, and the smaller gives 1024 × 512.
    const double shown = 2.0 * side * std::clamp(std::isfinite(zoom) ? zoom : 1.0, 1.0, AvatarPlacement::kMaxZoom);
    const double k = std::min({1.0, double(avatar_bake::kDecodeBound) / longer, shown / shorter});
    if (k >= 1)
        return picture;
    return {std::max(1, int(std::lround(picture.width() * k))), std::max(1, int(std::lround(picture.height() * k)))};
}

int framesToBake(int frameCount)
{
    return std::clamp(frameCount, 0, avatar_bake::kMaxFrames);
}

int framesWithinPixels(QSize picture, int frameCount)
{
    const qint64 pixels = std::max<qint64>(1, qint64(picture.width()) * picture.height());
    // Frames of 2048 × 2048 allow 268435456 / 4194304 = 64 of them. The lower bound drops to 0 for
    // a count of 0, which keeps the clamp's bounds in order.
    return int(std::clamp<qint64>(avatar_bake::kMaxBakePixels / pixels, std::min(frameCount, 1), frameCount));
}

int bakedFrameMs(double durationMs)
{
    // A NaN or infinite duration becomes the minimum too.
    if (!std::isfinite(durationMs) || durationMs < avatar_bake::kMinFrameMs)
        return avatar_bake::kMinFrameMs;
    return int(std::min(durationMs, 655350.0)); // a GIF's delay field holds at most 65535 cs
}

int gifDelayCentiseconds(int frameMs)
{
    // A negative duration counts as 0; 25 ms gives 2.
    return std::max(frameMs, 0) / 10;
}

std::optional<QByteArray> firstGifThatFits(const std::function<std::optional<QByteArray>(int side)> &bake)
{
    for (const int side : avatar_bake::kGifSides) {
        std::optional<QByteArray> gif = bake(side);
        if (!gif)
            return std::nullopt;
        if (gif->size() <= avatar_bake::kMaxGifBytes)
            return gif;
    }
    return std::nullopt;
}

} // namespace cosmetics
