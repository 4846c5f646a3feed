#pragma once
// Drawing a picture under its placement (the editor's stage, its previews and the bakes alike),
// the still bake (a 512 × 512 PNG), the moving bake (a GIF of 256, 192 or 128 px), and reading
// picked bytes for the editor: decoded no larger than 2048 px on the longer side, with whether
// they move.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>

#include <functional>
#include <optional>

#include "core/cosmetics/avatar_placement.h"
#include "core/cosmetics/gif_encoder.h"

class QPainter;

namespace cosmetics {

// Draws `image` into the square `rect` under `placement`; nothing is clipped.
void paintPlacedImage(QPainter &p, const QRectF &rect, const QImage &image, const AvatarPlacement &placement);

// The still upload: the placed picture on 512 × 512 transparent pixels as PNG; empty when the
// picture is null or encoding fails.
QByteArray bakeAvatar(const QImage &image, const AvatarPlacement &placement);

struct PlacementPicture
{
    bool animated = false; // more than one frame
    QImage image;          // the first frame
};
// None for bytes that are no picture, or whose declared size is beyond the decode bound (more
// than 16384 px a side or 16 Mi pixels): nothing that large is allocated.
std::optional<PlacementPicture> decodeForPlacement(const QByteArray &bytes);

// The frames a moving picture bakes into at `side` × `side`: the first 240, each drawn under
// `placement` and lasting its own whole milliseconds but at least 20. Frames are decoded within
// the untrusted-picture bound, at most 2048 px on the longer side (smaller where the output needs
// less), and only while their decoded pixels stay within kMaxBakePixels in all. None when the
// bytes are no picture or no frame decodes.
std::optional<QList<GifFrame>> bakeFrames(const QByteArray &bytes, const AvatarPlacement &placement, int side);
// Those frames as a GIF; none as above or when encoding fails. CPU-bound: run it on a worker.
std::optional<QByteArray> bakeGif(const QByteArray &bytes, const AvatarPlacement &placement, int side);
// The first of the 256, 192 and 128 px GIFs that is at most 4 MiB; none when the picture cannot
// be baked or even the smallest is too large. CPU-bound: run it on a worker.
std::optional<QByteArray> bakeAnimatedAvatar(const QByteArray &bytes, const AvatarPlacement &placement);

// Whether picked bytes may be uploaded as they are: a GIF of at most 256 × 256 pixels, 4 MiB and
// 240 frames (anything else moving is baked).
bool gifPassesAsPicked(const QByteArray &bytes);

struct AvatarEditResult
{
    QByteArray bytes;
    std::optional<QString> mimeType;
    QString fileName;
    // A moving picture that could only be uploaded as its first frame, still.
    bool stillFallback = false;
};
// What to upload for the picked bytes, decoded as `picture`, under `placement`: an untouched
// animation that passes as picked goes as it came (the caller's type and name); any other
// picture is baked: a moving one into a GIF when `bakeGif` gives one, else (and a still one)
// into the 512 px PNG. None when the PNG cannot be made.
std::optional<AvatarEditResult> avatarUploadFor(const QByteArray &bytes, const PlacementPicture &picture,
                                                const AvatarPlacement &placement,
                                                const std::optional<QString> &mimeType, const QString &fileName,
                                                const std::function<std::optional<QByteArray>()> &bakeGif = {});

} // namespace cosmetics
