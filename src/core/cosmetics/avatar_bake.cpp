/*
 * Turns picked picture bytes into what is uploaded as an avatar. decodeForPlacement reads the
 * first frame for the editor, and avatarUploadFor then chooses between the original bytes, a GIF
 * from the callback it is given and a PNG from bakeAvatar. The GIF path runs from
 * bakeAnimatedAvatar through bakeGif to bakeFrames, which decodes the bytes again frame by frame.
 * Both bakes draw through paintPlacedImage, so still and moving results place the picture alike.
 */
#include "core/cosmetics/avatar_bake.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/bubbles/media_safety.h"

namespace cosmetics {

namespace {

// The reader's declared size when it is within the untrusted-picture bound (and the reader then
// allocates no more than that); invalid otherwise, before anything is decoded. Qt's GIF reader
// declares its first frame's size but draws every frame onto the file's whole screen, which may
// be larger: the larger of the two counts.
QSize boundedSize(QImageReader &reader, const QByteArray &bytes)
{
    reader.setDecideFormatFromContent(true);
    QSize declared = reader.size();
    if (declared.isValid() && bytes.size() >= 10 && bytes.startsWith("GIF8")) {
        // A GIF stores its screen width and height low byte first at offsets 6 and 8: bytes 0x2C
        // 0x01 read as 44 + 256 = 300. The second read ends at byte 9, hence the minimum of 10
        // bytes.
        const auto le16 = [&](int at) { return int(uchar(bytes[at])) | (int(uchar(bytes[at + 1])) << 8); };
        declared = declared.expandedTo(QSize(le16(6), le16(8)));
    }
    if (!declared.isValid() || declared.isEmpty())
        return {};
    const qint64 pixels = qint64(declared.width()) * declared.height();
    if (pixels > bubbles::kMaxDecodePixels || declared.width() > bubbles::kMaxDecodeSide ||
        declared.height() > bubbles::kMaxDecodeSide)
        return {};
    reader.setAllocationLimit(int(std::max<qint64>(1, pixels * 4 / (1024 * 1024) + 1)));
    return declared;
}

// Each frame's delay in milliseconds as a GIF's own blocks give it (Qt's reader stretches short
// delays to 100 ms, as browsers do; the bake keeps them and raises them to 20 ms only). Empty for
// anything that is not a well-formed GIF up to its last frame.
QList<int> gifDelaysMs(const QByteArray &gif)
{
    if (!gif.startsWith("GIF8"))
        return {};
    const qsizetype n = gif.size();
    // Reads past the end give 0, which also looks like a closing sub-block, so a cut-off file ends
    // the loops instead of being indexed out of range.
    const auto at = [&](qsizetype i) { return i < n ? int(uchar(gif[i])) : 0; };
    const auto skipSubBlocks = [&](qsizetype i) {
        while (i < n && at(i) != 0)
            i += at(i) + 1;
        return i + 1;
    };
    QList<int> delays;
    int pending = 0;
    // Six header bytes and seven of screen descriptor come first. If the top bit of byte 10 is
    // set, a global colour table follows: low bits of 7 give 3 << 8 = 768 bytes, 256 colours of
    // three bytes.
    qsizetype i = 13;
    if (at(10) & 0x80)
        i += qsizetype(3) << ((at(10) & 7) + 1);
    while (i < n && at(i) != 0x3b && delays.size() < avatar_bake::kMaxFrames) {
        if (at(i) == 0x21) {
            // A graphic control block gives the delay, in hundredths of a second, of the image
            // that follows it, so the value waits in pending until that image is met.
            if (at(i + 1) == 0xf9 && at(i + 2) >= 4)
                pending = at(i + 4) | (at(i + 5) << 8);
            i = skipSubBlocks(i + 2);
        } else if (at(i) == 0x2c) {
            // The image descriptor takes 10 bytes with its flags in the last. After an optional
            // local colour table, one more byte, the LZW code size, is stepped over to reach the
            // data blocks.
            const int flags = at(i + 9);
            i += 10;
            if (flags & 0x80)
                i += qsizetype(3) << ((flags & 7) + 1);
            i = skipSubBlocks(i + 1);
            delays.append(pending * 10);
            // Cleared so that an image without its own control block gets 0 rather than the delay
            // of the frame before.
            pending = 0;
        } else {
            // An unknown block ends the walk; bakeFrames asks the reader for the delays of frames
            // not covered.
            break;
        }
    }
    return delays;
}

} // namespace

void paintPlacedImage(QPainter &p, const QRectF &rect, const QImage &image, const AvatarPlacement &placement)
{
    const double w = image.width();
    const double h = image.height();
    if (image.isNull() || !(rect.width() > 0))
        return;
    const double side = rect.width();
    // Output pixels per picture pixel: a 400 × 200 picture at zoom 1 on a side of 100 gives 1 /
    // 200 * 100 = 0.5, so it is drawn 200 × 100 and its shorter side fills the square.
    const double s = placement.zoom / std::min(w, h) * side;
    if (!std::isfinite(s) || !(s > 0))
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // Painter transforms act on the picture in reverse of the calls: it is mirrored and scaled
    // about its centre, then turned, then moved. The offset is therefore in unturned output sides,
    // whatever the zoom.
    p.translate(rect.center() + placement.offset * side);
    p.rotate(placement.rotation * 180 / std::numbers::pi);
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
        // The scope ends the painter before the image is saved.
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
    const QSize declared = boundedSize(reader, bytes);
    if (!declared.isValid())
        return std::nullopt;
    const QSize target = placementDecodeSize(declared);
    if (target != declared)
        reader.setScaledSize(target);
    PlacementPicture out;
    out.animated = reader.imageCount() > 1;
    out.image = reader.read();
    if (out.image.isNull())
        return std::nullopt;
    return out;
}

std::optional<QList<GifFrame>> bakeFrames(const QByteArray &bytes, const AvatarPlacement &placement, int side)
{
    if (side <= 0)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize declared = boundedSize(reader, bytes);
    if (!declared.isValid())
        return std::nullopt;
    const QSize target = bakeDecodeSize(declared, placement.zoom, side);
    if (target != declared)
        reader.setScaledSize(target);
    const int count = reader.imageCount();
    // A reader that cannot count its frames is read until it gives none, up to the same limit.
    // Each frame costs its declared pixels to decode, whatever size it is scaled to after.
    const int wanted =
        framesWithinPixels(declared, framesToBake(count > 0 ? count : avatar_bake::kMaxFrames));
    const QList<int> ownDelays = gifDelaysMs(bytes);
    QList<GifFrame> frames;
    for (int i = 0; i < wanted; ++i) {
        const QImage frame = reader.read();
        if (frame.isNull())
            break; // a broken tail is left out
        QImage out(side, side, QImage::Format_RGBA8888_Premultiplied);
        out.fill(Qt::transparent);
        {
            QPainter p(&out);
            paintPlacedImage(p, QRectF(0, 0, side, side), frame, placement);
        }
        // The reader's fallback delay is asked for after read(), so it belongs to the frame just
        // drawn. A delay of 50 ms stays 50, and 0 becomes 20 in bakedFrameMs.
        const int delay = i < ownDelays.size() ? ownDelays[i] : reader.nextImageDelay();
        frames.append(GifFrame{std::move(out), bakedFrameMs(delay)});
    }
    if (frames.isEmpty())
        return std::nullopt;
    return frames;
}

std::optional<QByteArray> bakeGif(const QByteArray &bytes, const AvatarPlacement &placement, int side)
{
    const std::optional<QList<GifFrame>> frames = bakeFrames(bytes, placement, side);
    if (!frames)
        return std::nullopt;
    QByteArray gif = encodeGif(*frames);
    if (gif.isEmpty())
        return std::nullopt;
    return gif;
}

std::optional<QByteArray> bakeAnimatedAvatar(const QByteArray &bytes, const AvatarPlacement &placement)
{
    // Each side tried decodes and draws the animation again from the bytes, up to three times for
    // one picture.
    return firstGifThatFits([&](int side) { return bakeGif(bytes, placement, side); });
}

bool gifPassesAsPicked(const QByteArray &bytes)
{
    if (bytes.size() > avatar_bake::kMaxGifBytes)
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = boundedSize(reader, bytes);
    if (reader.format() != "gif")
        return false;
    const int side = avatar_bake::kGifSides[0];
    return size.isValid() && size.width() <= side && size.height() <= side &&
           reader.imageCount() <= avatar_bake::kMaxFrames;
}

std::optional<AvatarEditResult> avatarUploadFor(const QByteArray &bytes, const PlacementPicture &picture,
                                                const AvatarPlacement &placement,
                                                const std::optional<QString> &mimeType, const QString &fileName,
                                                const std::function<std::optional<QByteArray>()> &bakeGif)
{
    // Only an exact identity placement may keep the original bytes, since a move, zoom, turn or
    // mirroring has to be drawn in.
    if (picture.animated && placement.isIdentity() && gifPassesAsPicked(bytes))
        return AvatarEditResult{bytes, mimeType, fileName, false};
    // The parameter hides the function of the same name here. An empty callback, no result and
    // empty bytes all fall through to the PNG below.
    if (picture.animated && bakeGif) {
        if (std::optional<QByteArray> gif = bakeGif(); gif && !gif->isEmpty())
            return AvatarEditResult{*gif, QStringLiteral("image/gif"), QStringLiteral("avatar.gif"), false};
    }
    QByteArray png = bakeAvatar(picture.image, placement);
    if (png.isEmpty())
        return std::nullopt;
    // A moving picture that gets this far has lost its animation, which the last field reports;
    // for a still one it is false.
    return AvatarEditResult{std::move(png), QStringLiteral("image/png"), QStringLiteral("avatar.png"),
                            picture.animated};
}

} // namespace cosmetics
