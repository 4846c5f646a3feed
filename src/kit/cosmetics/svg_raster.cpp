#include "kit/cosmetics/svg_raster.h"

#include <QCache>

#include "core/cosmetics/hat_svg.h"
#include "core/cosmetics/weapon_geometry.h"
#include "core/services/cosmetics/cosmetics_catalog.h"

#pragma push_macro("signals")
#undef signals
#include <cairo.h>
#include <librsvg/rsvg.h>
#pragma pop_macro("signals")

namespace cosmetics {
namespace {

// The largest picture drawn (a big king's sword on a large profile avatar stays far below).
constexpr int kMaxSide = 4096;

QCache<QString, QImage> &cache()
{
    static QCache<QString, QImage> images(kSvgCacheEntries);
    return images;
}

QImage cached(const QString &key, QSize pixels, const std::function<QString()> &document)
{
    if (QImage *hit = cache().object(key))
        return *hit;
    QImage image = renderSvg(document(), pixels);
    if (image.isNull())
        return image;
    cache().insert(key, new QImage(image), 1);
    return image;
}

QString colourKey(const QColor &c)
{
    return QString::number(c.rgba(), 16);
}

} // namespace

QImage renderSvg(const QString &svg, QSize pixels)
{
    if (pixels.isEmpty() || pixels.width() > kMaxSide || pixels.height() > kMaxSide || svg.isEmpty())
        return {};
    const QByteArray bytes = svg.toUtf8();
    GError *error = nullptr;
    RsvgHandle *handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(bytes.constData()), gsize(bytes.size()), &error);
    if (!handle) {
        if (error)
            g_error_free(error);
        return {};
    }
    // Cairo's ARGB32 is premultiplied, native-endian 32-bit pixels: the same layout as Qt's.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    cairo_surface_t *surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, image.width(),
                                                                   image.height(), int(image.bytesPerLine()));
    cairo_t *cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, double(pixels.width()), double(pixels.height())};
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    if (error)
        g_error_free(error);
    return drawn ? image : QImage();
}

QImage hatImage(const Hat &hat, HatLayer layer, const QColor &primary, const QColor &secondary, int side)
{
    if (side <= 0)
        return {};
    if (layer == HatLayer::back ? !hat.back || hat.back->isEmpty() : hat.front.isEmpty())
        return {};
    const QString key = QStringLiteral("hat/%1/%2/%3/%4/%5")
                            .arg(hat.id)
                            .arg(int(layer))
                            .arg(colourKey(primary), colourKey(secondary))
                            .arg(side);
    return cached(key, QSize(side, side), [&] {
        switch (layer) {
        case HatLayer::front:
            return hatSvg(hat, primary, secondary);
        case HatLayer::back:
            return hatBackSvg(hat, primary, secondary).value_or(QString());
        case HatLayer::preview:
            break;
        }
        return hatPreviewSvg(hat, primary, secondary);
    });
}

QImage weaponImage(const Weapon &weapon, const QString &kingsSwordVariant, int side)
{
    if (side <= 0 || (weapon.art.isEmpty() && weapon.id != QLatin1String("kings_sword")))
        return {};
    const QString key = QStringLiteral("weapon/%1/%2/%3").arg(weapon.id, kingsSwordShown(kingsSwordVariant)).arg(side);
    return cached(key, QSize(side, side), [&] { return weaponSvg(weapon, kingsSwordVariant); });
}

int svgCacheSize()
{
    return int(cache().size());
}

void clearSvgCache()
{
    cache().clear();
}

} // namespace cosmetics
