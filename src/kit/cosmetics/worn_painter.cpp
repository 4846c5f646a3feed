/*
 * Paints hats and held weapons on an avatar from cached pictures rendered at the painter's real
 * pixel size. paintHatLayer() sets the placement and tilt and hands over to paintHatPicture(),
 * which may put a blurred halo from glowOf() behind the hat. paintHeldWeapon() places its picture
 * at the grip. Each paint function returns false when there is nothing to draw and leaves the
 * painter's state as it found it.
 */
#include "kit/cosmetics/worn_painter.h"

#include <QCache>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/cosmetics/hat_geometry.h"
#include "core/cosmetics/weapon_geometry.h"
#include "core/services/cosmetics/cosmetics_catalog.h"

namespace cosmetics {
namespace {

constexpr QRgb kGlowColour = 0xFFF4D06A;

// Device pixels per logical pixel of the painter's current drawing.
qreal devicePixels(QPainter *p)
{
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QTransform &t = p->worldTransform();
    // The root of the determinant is the mean scale and is unaffected by rotation: scales of 2 and
    // 3 give about 2.45.
    const qreal scale = std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
    return dpr * (scale > 0 ? scale : 1.0);
}

int sideFor(QPainter *p, qreal logical)
{
    // Rounded up so the picture is not stretched: 34.2 units at 2 pixels each give 69. The bounds
    // keep the side within what renderSvg() accepts.
    return std::clamp(int(std::ceil(logical * devicePixels(p))), 1, 4096);
}

// One horizontal then one vertical running-sum pass of radius `r` over premultiplied pixels.
void boxBlur(QImage &img, int r)
{
    if (r <= 0)
        return;
    const int w = img.width(), h = img.height();
    // Each row or column is copied here first, since the pass overwrites the pixels it still has
    // to subtract.
    std::vector<QRgb> line(size_t(std::max(w, h)));
    auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < length; ++j)
                line[size_t(j)] = *at(i, j);
            int sa = 0, sr = 0, sg = 0, sb = 0;
            auto add = [&](int j, int sign) {
                // Positions past the end add nothing but still count in the divisor, so the
                // picture fades out at its borders.
                if (j < 0 || j >= length)
                    return;
                const QRgb c = line[size_t(j)];
                sa += sign * qAlpha(c), sr += sign * qRed(c), sg += sign * qGreen(c), sb += sign * qBlue(c);
            };
            // Loads all of the first window but its last pixel, which the loop adds. At position j
            // the sums cover j - r to j + r, so the cost per pixel does not grow with r. With r =
            // 1, alphas 0, 255, 0 become 85, 85, 85.
            for (int j = -r; j < r; ++j)
                add(j, 1);
            const int n = 2 * r + 1;
            for (int j = 0; j < length; ++j) {
                add(j + r, 1);
                *at(i, j) = qRgba(sr / n, sg / n, sb / n, sa / n);
                add(j - r, -1);
            }
        }
    };
    // Rows first, then columns: `at` turns a line number and a position into a pixel, so one
    // routine serves both directions.
    pass(h, w, [&](int y, int x) { return reinterpret_cast<QRgb *>(img.scanLine(y)) + x; });
    pass(w, h, [&](int x, int y) { return reinterpret_cast<QRgb *>(img.scanLine(y)) + x; });
}

QCache<qint64, QImage> &glowCache()
{
    static QCache<qint64, QImage> glows(64);
    return glows;
}

} // namespace

bool hatHasArt(const Hat &hat)
{
    return !hat.front.isEmpty();
}

bool weaponHasArt(const QString &weaponId)
{
    const Weapon *weapon = weaponById(weaponId);
    return weapon && !weapon->art.isEmpty();
}

QImage glowOf(const QImage &picture, qreal sigma)
{
    if (picture.isNull())
        return {};
    // Copies from the picture cache share one cacheKey(), so repeated paints find their glow; a
    // picture rendered anew has a new key.
    if (QImage *hit = glowCache().object(picture.cacheKey()))
        return *hit;
    // Room for the blur to spread: sigma 5 gives a pad of 15, and the radius below is 5, so three
    // passes reach just 15 pixels.
    const int pad = int(std::ceil(3 * sigma));
    QImage glow(picture.size() + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    {
        // The block ends this painter before boxBlur() writes to the pixels directly.
        QPainter gp(&glow);
        gp.drawImage(pad, pad, picture);
        // Keeps the picture's alpha and replaces its colours, which leaves a golden silhouette.
        gp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        gp.fillRect(glow.rect(), QColor::fromRgb(kGlowColour));
    }
    // Three box passes of width w approximate a Gaussian: w = sqrt(12 sigma^2 / 3 + 1).
    const int radius = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int i = 0; i < 3; ++i)
        boxBlur(glow, radius);
    glowCache().insert(picture.cacheKey(), new QImage(glow), 1);
    return glow;
}

bool paintHatPicture(QPainter *p, const QRectF &target, const Hat &hat, HatLayer layer, const QColor &primary,
                     const QColor &secondary, bool glow)
{
    const QImage picture = hatImage(hat, layer, primary, secondary, sideFor(p, target.width()));
    if (picture.isNull())
        return false;
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    if (glow && layer == HatLayer::front && hat.rarity == HatRarity::legendary) {
        // Picture pixels per logical unit, so the glow looks equally wide on every screen. A
        // target of 40 with an 80-pixel picture gives 2: sigma is 10, the halo 140 pixels wide,
        // and the pad 15 units.
        const qreal px = picture.width() / target.width();
        const QImage halo = glowOf(picture, 5 * px);
        const qreal pad = (halo.width() - picture.width()) / 2.0 / px;
        p->setOpacity(0.75);
        p->drawImage(target.adjusted(-pad, -pad, pad, pad), halo);
        p->setOpacity(1);
    }
    p->drawImage(target, picture);
    p->restore();
    return true;
}

bool paintHatLayer(QPainter *p, const QRectF &box, const Hat &hat, HatLayer layer, const QColor &primary,
                   const QColor &secondary, qreal scale, qreal rotationDeg, bool glow)
{
    const HatPlacement place = wornPlacement(hat, box.width());
    const QRectF target(box.left() + place.left, box.top() + place.top, place.size, place.size);
    const QPointF origin = target.topLeft() + place.origin;
    p->save();
    // Turning and scaling happen about `origin`, which stays in place. The picture is asked for
    // after this, so its pixel size includes the scale.
    p->translate(origin);
    p->rotate(rotationDeg);
    p->scale(scale, scale);
    p->translate(-origin);
    const bool drawn = paintHatPicture(p, target, hat, layer, primary, secondary, glow);
    p->restore();
    return drawn;
}

bool paintHeldWeapon(QPainter *p, const QRectF &box, const QString &weaponId, bool lowGrip,
                     const QString &kingsSwordVariant)
{
    const Weapon *weapon = weaponById(weaponId);
    const auto place = weaponPlacement(weaponId, lowGrip, box.width(), kingsSwordVariant);
    // An unknown id, a missing placement or empty art ends here, before the painter is touched.
    if (!weapon || !place || !weaponHasArt(weaponId))
        return false;
    const QImage picture = weaponImage(*weapon, kingsSwordVariant, sideFor(p, place->art));
    if (picture.isNull())
        return false;
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    // Puts the grip at the origin, so the tilt turns the weapon about the hand.
    p->translate(box.topLeft() + place->pivot);
    p->rotate(place->tiltRad * 180 / std::numbers::pi);
    // The box's centre line passes through the grip, 84 % of the way down.
    const QPointF centre(0, place->box / 2 - 0.84 * place->box);
    p->drawImage(QRectF(centre.x() - place->art / 2, centre.y() - place->art / 2, place->art, place->art), picture);
    p->restore();
    return true;
}

} // namespace cosmetics
