#pragma once
// How a picked picture sits in an avatar's crop: moved, zoomed, turned and mirrored, kept legal
// for the picture and the crop's shape, and the numbers behind the bakes (the decode bound, the
// frames kept, their delays, and the GIF side that fits the upload). Pure maths: the drawing and
// the encoders live in avatar_bake.h and gif_encoder.h.
#include <QByteArray>
#include <QMetaType>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace cosmetics {

enum class AvatarShape { circle, square };
QString toString(AvatarShape shape);

struct AvatarPlacement
{
    // Where the picture's centre lands from the output's centre, in output sides (x right, y down).
    QPointF offset{0, 0};
    // 1: the picture's shorter side spans the output exactly.
    double zoom = 1;
    // Radians, clockwise on screen.
    double rotation = 0;
    // Mirrored left to right in the picture's own frame.
    bool flipX = false;

    static constexpr double kMaxZoom = 6;

    // Exact comparisons throughout (QPointF's own == is fuzzy).
    bool isIdentity() const { return offset.x() == 0 && offset.y() == 0 && zoom == 1 && rotation == 0 && !flipX; }
    friend bool operator==(const AvatarPlacement &a, const AvatarPlacement &b)
    {
        return a.offset.x() == b.offset.x() && a.offset.y() == b.offset.y() && a.zoom == b.zoom &&
               a.rotation == b.rotation && a.flipX == b.flipX;
    }

    AvatarPlacement withOffset(QPointF value) const;
    AvatarPlacement withZoom(double value) const;
    AvatarPlacement withRotation(double value) const;
    AvatarPlacement withFlipX(bool value) const;

    // The smallest zoom that keeps the turned crop inside the picture.
    double minZoomFor(AvatarShape shape) const;
    // The nearest placement whose crop window stays inside a picture of `imageSize`: the zoom
    // clamped first, then the offset pulled back until the window touches the edge.
    AvatarPlacement legal(QSizeF imageSize, AvatarShape shape) const;

    static QPointF rotate(QPointF v, double angle);
};

size_t qHash(const AvatarPlacement &placement, size_t seed = 0);

namespace avatar_bake {
inline constexpr int kStillSide = 512;              // px, the PNG upload
inline constexpr int kDecodeBound = 2048;           // px, the editor's longer side
inline constexpr int kMaxFrames = 240;              // frames baked into a GIF
inline constexpr int kMinFrameMs = 20;              // the shortest frame a GIF keeps
inline constexpr qint64 kMaxGifBytes = 4'194'304;   // the largest GIF uploaded (4 MiB)
inline constexpr int kGifSides[] = {256, 192, 128}; // tried in this order
// Decoded pixels one GIF bake reads over all its frames (frames past it are left out).
inline constexpr qint64 kMaxBakePixels = 256LL * 1024 * 1024;
} // namespace avatar_bake

// The size a picture is decoded at for the editor: its own, or shrunk so its longer side is 2048.
QSize placementDecodeSize(QSize picture);
// The size a moving picture's frames are decoded at for a GIF of `side` px under `zoom`: its own,
// shrunk so its longer side is at most 2048 and its shorter side no more than twice what the
// output shows of it.
QSize bakeDecodeSize(QSize picture, double zoom, int side);
// How many of an animation's frames are baked: the first 240.
int framesToBake(int frameCount);
// How many frames of a picture that declares `picture` fit in kMaxBakePixels (at least one).
int framesWithinPixels(QSize picture, int frameCount);
// A frame's duration in a baked GIF: whole milliseconds, at least 20.
int bakedFrameMs(double durationMs);
// The GIF's delay of a frame in centiseconds (the remainder dropped).
int gifDelayCentiseconds(int frameMs);
// The first GIF of the sides 256, 192, 128 (baked by `bake`) that is at most 4 MiB; none when a
// bake fails (no smaller side is tried) or even the smallest is too large.
std::optional<QByteArray> firstGifThatFits(const std::function<std::optional<QByteArray>(int side)> &bake);

} // namespace cosmetics

Q_DECLARE_METATYPE(cosmetics::AvatarPlacement)
