/*
 * Finds the image behind a painter and cuts a pixel rectangle to what the painter may touch; a
 * null or false result means the pixels cannot be written directly.
 */
#include "features/voice/voice_surface.h"

#include <QImage>
#include <QPaintEngine>
#include <QRegion>

namespace voice_surface {

QImage *pictureOf(QPainter &p)
{
    QPaintEngine *engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() < 1)
        return nullptr;
    QPaintDevice *device = engine->paintDevice();
    // The cast below relies on this check, as a raster engine can also paint on devices that are
    // not a QImage.
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        return nullptr;
    return image;
}

bool clipTo(QPainter &p, const QImage &picture, QRect &pixels)
{
    if (p.hasClipping()) {
        const QRegion region = p.clipRegion();
        if (region.rectCount() > 1)
            return false;
        // The clip region is in logical coordinates and must be mapped to pixels; the system clip
        // is in device pixels already.
        pixels &= p.deviceTransform().mapRect(QRectF(region.boundingRect())).toAlignedRect();
    }
    const QRegion system = p.paintEngine()->systemClip();
    if (!system.isEmpty()) {
        if (system.rectCount() > 1)
            return false;
        pixels &= system.boundingRect();
    }
    pixels &= picture.rect();
    return !pixels.isEmpty();
}

} // namespace voice_surface
