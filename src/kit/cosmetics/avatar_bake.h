#pragma once
// Drawing a picture under its placement (the editor's stage, its previews and the bakes alike),
// the still bake (a 512 × 512 PNG), and reading picked bytes for the editor: decoded no larger
// than 2048 px on the longer side, with whether they move.
#include <QByteArray>
#include <QImage>
#include <QRectF>

#include <optional>

#include "core/cosmetics/avatar_placement.h"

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

} // namespace cosmetics
