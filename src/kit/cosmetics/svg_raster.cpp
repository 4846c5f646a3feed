/*
 * Turns SVG text into premultiplied images and keeps them for repeated painting. hatImage() and
 * weaponImage() refuse missing art, build a text key and go through cached(), which on a miss
 * builds the document and has renderSvg() draw it. renderSvg() reaches librsvg and cairo through
 * the function table that rsvg() fills once. A failure at any step comes out as a null image. The
 * picture cache and the function table are statics shared by the whole process, and the cache has
 * no lock.
 */
#include "kit/cosmetics/svg_raster.h"

#include <QCache>
#include <QLibrary>

#include "core/base/log.h"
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
    // The cost limit counts pictures, not bytes, because cached() inserts each one at cost 1.
    static QCache<QString, QImage> images(kSvgCacheEntries);
    return images;
}

// The document comes as a callback so that a hit builds no SVG text.
QImage cached(const QString &key, QSize pixels, const std::function<QString()> &document)
{
    // The cache owns the object behind this pointer and may delete it on a later insert, so a copy
    // is handed out. Copies share the pixels and the cacheKey() that glowOf() relies on.
    if (QImage *hit = cache().object(key))
        return *hit;
    QImage image = renderSvg(document(), pixels);
    // A null image is not stored, so the next request tries again.
    if (image.isNull())
        return image;
    cache().insert(key, new QImage(image), 1);
    return image;
}

// librsvg (with cairo, pango and the rest it brings, a dozen libraries) is opened on the first
// picture drawn, not at start: only its headers are used at build time. Its dependencies answer
// for cairo's, GLib's and GObject's functions.
struct RsvgCalls
{
    decltype(&::rsvg_handle_new_from_data) handleNewFromData = nullptr;
    decltype(&::rsvg_handle_render_document) renderDocument = nullptr;
    decltype(&::cairo_image_surface_create_for_data) surfaceForData = nullptr;
    decltype(&::cairo_create) create = nullptr;
    decltype(&::cairo_destroy) destroy = nullptr;
    decltype(&::cairo_surface_flush) surfaceFlush = nullptr;
    decltype(&::cairo_surface_destroy) surfaceDestroy = nullptr;
    decltype(&::g_object_unref) objectUnref = nullptr;
    decltype(&::g_error_free) errorFree = nullptr;
    bool loaded = false;
};

const RsvgCalls &rsvg()
{
    // A cache of what the machine answers: the library, opened once for the process.
    static const RsvgCalls calls = [] {
        RsvgCalls c;
        // Static, so the library object lives as long as the pointers resolved from it.
        static QLibrary lib(QStringLiteral("rsvg-2"), 2);
        if (!lib.load()) {
            qCWarning(lcImages).noquote() << "[images] the SVG library could not be loaded:" << lib.errorString();
            return c;
        }
        bool all = true;
        const auto resolve = [&](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(lib.resolve(name));
            // One missing name leaves `all` false for good, while the remaining names are still
            // looked up.
            all = all && fn != nullptr;
        };
        resolve(c.handleNewFromData, "rsvg_handle_new_from_data");
        resolve(c.renderDocument, "rsvg_handle_render_document");
        resolve(c.surfaceForData, "cairo_image_surface_create_for_data");
        resolve(c.create, "cairo_create");
        resolve(c.destroy, "cairo_destroy");
        resolve(c.surfaceFlush, "cairo_surface_flush");
        resolve(c.surfaceDestroy, "cairo_surface_destroy");
        resolve(c.objectUnref, "g_object_unref");
        resolve(c.errorFree, "g_error_free");
        c.loaded = all;
        if (!all)
            qCWarning(lcImages).noquote() << "[images] the SVG library lacks an expected function";
        // A failed result is kept too: the static is set once, so later calls neither reload nor
        // warn again.
        return c;
    }();
    return calls;
}

QString colourKey(const QColor &c)
{
    // The alpha is part of the text: opaque red gives "ffff0000", and the same red at another
    // opacity gets another key.
    return QString::number(c.rgba(), 16);
}

} // namespace

QImage renderSvg(const QString &svg, QSize pixels)
{
    // The side limit is checked before anything is allocated: 4096 × 4096 at 4 bytes a pixel is
    // already 64 MiB.
    if (pixels.isEmpty() || pixels.width() > kMaxSide || pixels.height() > kMaxSide || svg.isEmpty())
        return {};
    const RsvgCalls &calls = rsvg();
    if (!calls.loaded)
        return {};
    const QByteArray bytes = svg.toUtf8();
    // GLib expects the error pointer to be null on entry. A successful parse leaves it null, so
    // the render call below can use it again.
    GError *error = nullptr;
    RsvgHandle *handle =
        calls.handleNewFromData(reinterpret_cast<const guint8 *>(bytes.constData()), gsize(bytes.size()), &error);
    if (!handle) {
        if (error)
            calls.errorFree(error);
        return {};
    }
    // Cairo's ARGB32 is premultiplied, native-endian 32-bit pixels: the same layout as Qt's.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the drawing covers only part of them.
    image.fill(Qt::transparent);
    // Cairo draws straight into the image's memory, so the image must outlive the surface. The
    // stride comes from Qt, so both agree on where each row starts.
    cairo_surface_t *surface = calls.surfaceForData(image.bits(), CAIRO_FORMAT_ARGB32, image.width(), image.height(),
                                                    int(image.bytesPerLine()));
    cairo_t *cr = calls.create(surface);
    const RsvgRectangle viewport{0, 0, double(pixels.width()), double(pixels.height())};
    const bool drawn = calls.renderDocument(handle, cr, &viewport, &error);
    // The context goes before its surface, and the flush completes pending drawing into the
    // image's memory before anyone reads it.
    calls.destroy(cr);
    calls.surfaceFlush(surface);
    calls.surfaceDestroy(surface);
    calls.objectUnref(handle);
    if (error)
        calls.errorFree(error);
    // A partly drawn picture is dropped rather than returned.
    return drawn ? image : QImage();
}

QImage hatImage(const Hat &hat, HatLayer layer, const QColor &primary, const QColor &secondary, int side)
{
    if (side <= 0)
        return {};
    // Only the back layer looks at hat.back; the front and the preview both need a front.
    if (layer == HatLayer::back ? !hat.back || hat.back->isEmpty() : hat.front.isEmpty())
        return {};
    // Everything that changes the pixels is in the key: front layer, red and blue at 64 pixels for
    // an id "cap" gives "hat/cap/0/ffff0000/ff0000ff/64".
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
            // A missing back becomes an empty text, which renderSvg() answers with a null image.
            return hatBackSvg(hat, primary, secondary).value_or(QString());
        case HatLayer::preview:
            break;
        }
        return hatPreviewSvg(hat, primary, secondary);
    });
}

QImage weaponImage(const Weapon &weapon, const QString &kingsSwordVariant, int side)
{
    // Empty art ends here except for kings_sword, whose text is left to weaponSvg() and the
    // variant.
    if (side <= 0 || (weapon.art.isEmpty() && weapon.id != QLatin1String("kings_sword")))
        return {};
    // The variant enters as kingsSwordShown() returns it, so variants it maps to one name share a
    // picture.
    const QString key = QStringLiteral("weapon/%1/%2/%3").arg(weapon.id, kingsSwordShown(kingsSwordVariant)).arg(side);
    return cached(key, QSize(side, side), [&] { return weaponSvg(weapon, kingsSwordVariant); });
}

int svgCacheSize()
{
    return int(cache().size());
}

void clearSvgCache()
{
    // Pictures already handed out stay valid, since each QImage copy holds its own reference to
    // the pixels.
    cache().clear();
}

} // namespace cosmetics
