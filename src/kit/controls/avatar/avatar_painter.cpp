/*
 * Paints a user's avatar layer by layer and keeps finished renderings for reuse. `paint` calls the
 * helpers in a fixed back-to-front order; `cachedAvatar` wraps it, sizing a pixmap with
 * `overflowOf`, painting on a miss and storing the result under a hash of the inputs. `reachOf`
 * feeds both the margin around the box and the shrinking in `fitIn`, so cosmetics either spill
 * into reserved room or the whole avatar shrinks to hold them. Hats and weapons use the
 * catalogue's drawn art first and fall back to the shapes in `hat_art`. The pixmap cache is shared
 * by all callers without a lock, so this belongs on the GUI thread.
 */
#include "kit/controls/avatar/avatar_painter.h"

#include <QCache>
#include <QCryptographicHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"
#include "core/theme/app_colors.h"
#include "core/cosmetics/hat_geometry.h"
#include "core/cosmetics/weapon_geometry.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/utils/text/text_cut.h"
#include "kit/cosmetics/worn_painter.h"

namespace avatar {
namespace {

// `colorForName` indexes this table by hash modulo its size, so reordering, adding or removing an
// entry changes the colour of existing users.
constexpr std::array<QRgb, 27> kNameColors = {
    0xFFBFBFBF, 0xFFA6A6A6, 0xFF8C8C8C, 0xFFA4F075, 0xFF85EB47, 0xFF67E619, 0xFFD3F688, 0xFFC2F359, 0xFFB0EF2A,
    0xFF7AFA82, 0xFF39F946, 0xFF07E816, 0xFFCCADFF, 0xFFB98FFF, 0xFF9D61FF, 0xFFFF8F8F, 0xFFFC6464, 0xFFF94343,
    0xFF78A6FC, 0xFF4C85FF, 0xFF1C5CFD, 0xFF69F7F2, 0xFF0AECF0, 0xFF07D9E8, 0xFFFFF833, 0xFFFFEE00, 0xFFF5DC01,
};

constexpr QRgb kOnline = 0xFF4CAF50;
constexpr QRgb kBusy = 0xFFF44336;
constexpr QRgb kAway = 0xFFFF9800;
constexpr QRgb kGrey = 0xFF9E9E9E;
// Gap between the box's bottom and end edges and the dot's (px, outward).
constexpr qreal kDotOutset = 2;
// The initial's colour on the circle: the colour scheme's default on-primary-container.
constexpr QRgb kInitialOnDark = 0xFFEADDFF;
constexpr QRgb kInitialOnLight = 0xFF21005D;
// Finished avatars kept for repainting (bytes of pixels).
constexpr qint64 kDefaultRenderCacheBytes = 24LL * 1024 * 1024;

// Costs are counted in KiB because QCache takes an int: the default of 24 MiB becomes 24576 units.
// The cache is built on first use, and `cachedAvatar` must state its costs in the same unit.
QCache<QByteArray, QPixmap> &renderCache()
{
    static QCache<QByteArray, QPixmap> cache(int(kDefaultRenderCacheBytes / 1024));
    return cache;
}

// Tests only that an id is set, not that a catalogue knows it.
bool weaponShown(const UserAvatarSpec &spec)
{
    return spec.weaponId && !spec.weaponId->isEmpty();
}

// The catalogue hat when it has drawn art; hats without art yet keep their painted shape.
const cosmetics::Hat *artHat(const UserAvatarSpec &spec)
{
    const cosmetics::Hat *hat = cosmetics::hatById(spec.hatId);
    return hat && cosmetics::hatHasArt(*hat) ? hat : nullptr;
}

// Whether the hat wants the weapon held in its alternative grip. Drawn art decides through its own
// flag; the painted shape is asked only when there is no art, and no hat at all gives false.
bool hatGrip(const UserAvatarSpec &spec)
{
    if (const cosmetics::Hat *art = artHat(spec))
        return art->lowGrip;
    const auto hat = hat_art::hatById(spec.hatId);
    return hat && hat->weaponGrip;
}

// A picture wins over the circle, whatever `showCircle` says. With neither, nothing is drawn,
// which leaves the place empty while a picture is awaited.
void paintBase(QPainter *p, const QRectF &box, const UserAvatarSpec &spec, const Frame &frame, qreal r)
{
    if (!frame.picture.isNull()) {
        // Cover: the picture's shorter side fills the box, the rest is cut off evenly.
        const QSizeF src = frame.picture.size();
        // The larger ratio makes the picture cover the box. A 200 × 100 picture in a box of 40
        // gives max(0.2, 0.4) = 0.4, so 100 × 100 source pixels are shown, starting at x = 50.
        const qreal scale = qMax(box.width() / src.width(), box.height() / src.height());
        const QSizeF shown(box.width() / scale, box.height() / scale);
        const QRectF from(QPointF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2), shown);
        QPainterPath clip;
        clip.addEllipse(box);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        // Intersecting keeps a clip the caller has already set, such as that of a list row.
        p->setClipPath(clip, Qt::IntersectClip);
        p->drawImage(box, frame.picture, from);
        p->restore();
        return;
    }
    if (!frame.showCircle)
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(circleColorOf(spec));
    p->drawEllipse(box);
    TextStyleSpec style;
    // Radius 20 gives 17 px; radius 10 would give 8.5 and is raised to 10, radius 60 would give 51
    // and is held at 42.
    style.size = std::clamp(0.85 * r, 10.0, 42.0);
    style.weight = 700;
    QFont font = style.font();
    font.setPixelSize(qMax(1, int(std::round(style.size))));
    p->setFont(font);
    p->setPen(initialColor());
    p->drawText(box, Qt::AlignCenter, text::initialOf(spec.name));
    p->restore();
}

// Half the box's width as corner radius turns each box shadow into a round one. It has to run
// before the base, which covers the glow's middle.
void paintRingGlow(QPainter *p, const QRectF &box, const AvatarRing &ring)
{
    for (const BoxShadow &shadow : ring.shadows)
        decoration::paintShadow(p, box, box.width() / 2, shadow);
}

void paintRingBorder(QPainter *p, const QRectF &box, const AvatarRing &ring)
{
    if (ring.width <= 0 || ring.color.alpha() == 0)
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(ring.color, ring.width));
    // A pen is centred on its path, so the ellipse moves in by half the width: a 2 px ring is
    // drawn 1 px inside and its outer edge touches the box.
    const qreal in = ring.width / 2;
    p->drawEllipse(box.adjusted(in, in, -in, -in));
    p->restore();
}

// The separator after each text keeps neighbouring fields apart; without it "ab" then "c" would
// hash like "a" then "bc".
void addKey(QCryptographicHash &h, const QString &text)
{
    h.addData(QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
    h.addData(QByteArrayView("\x1f", 1));
}

// The prefix tells a missing text from an empty one: "-" against a bare "+".
void addKey(QCryptographicHash &h, const std::optional<QString> &text)
{
    addKey(h, text ? QStringLiteral("+") + *text : QStringLiteral("-"));
}

// Hashes the raw bytes of the value, so pass only plain numbers, flags and the like. A struct with
// padding would give differing keys for equal values, and a type holding a pointer would hash the
// address.
template <typename T> void addPod(QCryptographicHash &h, const T &v)
{
    h.addData(QByteArrayView(reinterpret_cast<const char *>(&v), sizeof v));
}

void addRing(QCryptographicHash &h, const std::optional<AvatarRing> &ring)
{
    addPod(h, ring.has_value());
    if (!ring)
        return;
    addPod(h, ring->color.rgba());
    addPod(h, ring->width);
    for (const BoxShadow &s : ring->shadows) {
        addPod(h, s.color.rgba());
        addPod(h, s.offset.x());
        addPod(h, s.offset.y());
        addPod(h, s.blurRadius);
        addPod(h, s.spreadRadius);
    }
}

// Everything `paint` reads has to find its way into this key; an input left out would bring back a
// pixmap made for another look. The picture's URL is not needed, as the image itself is identified
// below.
QByteArray cacheKey(const UserAvatarSpec &spec, const Frame &frame, qreal dpr)
{
    QCryptographicHash h(QCryptographicHash::Md5);
    addKey(h, spec.name);
    addKey(h, spec.userId);
    addKey(h, spec.status);
    addKey(h, spec.hatId);
    addKey(h, spec.weaponId);
    // The tint is hashed after the theme's defaults are filled in, so a theme change gives a new
    // key for avatars without a tint of their own.
    const auto tint = hat_art::effectiveTint(spec.hatTint);
    const ThemePalette &palette = AppColors::palette();
    for (const QRgb v : {tint.primary.rgba(), tint.secondary.rgba(), palette.cardBackground.rgba(),
                         palette.primary.rgba(), QRgb(palette.isLight())})
        addPod(h, v);
    addRing(h, frame.ring);
    addPod(h, spec.radius);
    addPod(h, spec.fitCosmetics);
    addPod(h, spec.hatGlow);
    // QImage's key is shared by copies of one image and changes when its pixels are modified,
    // which avoids hashing the pixels.
    addPod(h, frame.picture.cacheKey());
    addPod(h, frame.showCircle);
    addPod(h, frame.hatScale);
    addPod(h, frame.hatRotation);
    addPod(h, int(frame.direction));
    addPod(h, frame.frontLayers);
    addPod(h, dpr);
    return h.result();
}

} // namespace

QColor colorForName(const QString &name)
{
    if (name.isEmpty())
        return QColor::fromRgba(kNameColors[0]);
    quint32 h = 5381;
    // Each step multiplies by 33, adds the code unit and keeps 31 bits; unsigned wrap-around is
    // harmless here. For "A": 5381 × 33 + 65 = 177638, and 177638 mod 27 = 5, the sixth colour.
    for (const QChar c : name)
        h = (h * 33 + c.unicode()) & 0x7FFFFFFFu;
    return QColor::fromRgba(kNameColors[h % kNameColors.size()]);
}

QColor colorForUser(const QString &userId)
{
    return colorForName(userId);
}

// An empty user id counts as none, so such avatars take their colour from the name.
QColor circleColorOf(const UserAvatarSpec &spec)
{
    return spec.userId && !spec.userId->isEmpty() ? colorForUser(*spec.userId) : colorForName(spec.name);
}

QColor initialColor()
{
    return QColor(AppColors::isLight() ? kInitialOnLight : kInitialOnDark);
}

qreal statusDotSize(qreal radius)
{
    if (radius >= 40)
        return 16;
    if (radius >= 18)
        return 12;
    return 10;
}

// Reach is taken as proportional to the box, so box and reach shrink together. The wider side
// counts twice because the avatar stays centred horizontally. Example: box 40 with 10 above and 5
// to the right gives 40 / 50 = 0.8 both ways, a side of 32 and an offset of (4, 8); the hat then
// takes 8 px above and just touches the top edge.
Fit fitIn(const hat_art::Reach &reach, qreal box)
{
    Fit fit;
    if (box <= 0)
        return fit;
    const qreal w = qMax(reach.left(), reach.right());
    const qreal t = reach.top();
    const qreal b = reach.bottom();
    fit.scale = std::min({box / (box + 2 * w), box / (box + t + b), 1.0});
    const qreal d = box * fit.scale;
    const qreal x = (box - d) / 2;
    const qreal low = t * fit.scale;
    // The upper bound is never below the lower one, even after rounding, as `std::clamp` requires.
    const qreal high = qMax(low, box - b * fit.scale - d);
    // The vertical inset starts out equal to the horizontal one and moves only as far as the room
    // above and below demands.
    fit.offset = QPointF(x, std::clamp(x, low, high));
    return fit;
}

// Hat and weapon are combined side by side with the larger value, not added, since both measure
// from the same box. Ring and presence dot are not part of it.
hat_art::Reach reachOf(const UserAvatarSpec &spec, qreal box)
{
    const cosmetics::Hat *art = artHat(spec);
    hat_art::Reach reach = art ? cosmetics::hatRoom(art, box) : hat_art::hatRoom(hat_art::hatById(spec.hatId), box);
    if (weaponShown(spec)) {
        const bool grip = hatGrip(spec);
        reach = hat_art::maxReach(reach, cosmetics::weaponHasArt(*spec.weaponId)
                                             ? cosmetics::weaponReach(*spec.weaponId, grip, box)
                                             : hat_art::weaponReach(*spec.weaponId, grip, box));
    }
    return reach;
}

// Fitted cosmetics need no room outside, so only ring glow and dot count then. The pixmap in
// `cachedAvatar` is sized from this, and whatever is painted beyond it is cut off.
QMarginsF overflowOf(const UserAvatarSpec &spec, Qt::LayoutDirection direction)
{
    const qreal box = 2 * spec.radius;
    QMarginsF out;
    if (!spec.fitCosmetics)
        out = reachOf(spec, box);
    if (spec.ring) {
        qreal glow = 0;
        // The glow is reserved equally on all four sides: blur 8, spread 2 and offset (0, 3) ask
        // for 13 px each.
        for (const BoxShadow &s : spec.ring->shadows)
            glow = qMax(glow, s.blurRadius + s.spreadRadius + qMax(qAbs(s.offset.x()), qAbs(s.offset.y())));
        out = hat_art::maxReach(out, QMarginsF(glow, glow, glow, glow));
    }
    if (spec.status) {
        // The same choice of side as in `statusDotRect`; change the two together, or the dot loses
        // its margin.
        const bool left = direction == Qt::RightToLeft && !weaponShown(spec);
        out = hat_art::maxReach(out, QMarginsF(left ? kDotOutset : 0, 0, left ? 0 : kDotOutset, kDotOutset));
    }
    return QMarginsF(std::ceil(out.left()), std::ceil(out.top()), std::ceil(out.right()), std::ceil(out.bottom()));
}

// The dot follows the reading direction, except that with a weapon it stays on the right. For a
// box from 0 to 40 and a dot of 12 it covers 30 to 42 on both axes.
QRectF statusDotRect(const QRectF &box, qreal dot, bool rightToLeft, bool weapon)
{
    const qreal bottom = box.bottom() + kDotOutset;
    if (rightToLeft && !weapon)
        return QRectF(box.left() - kDotOutset, bottom - dot, dot, dot);
    return QRectF(box.right() + kDotOutset - dot, bottom - dot, dot, dot);
}

// A status not listed here gets the grey dot with the card-coloured border, while "offline" swaps
// the two and looks hollow.
void paintStatusDot(QPainter *p, const QRectF &rect, const QString &status)
{
    const qreal size = rect.width();
    QColor fillColor(kGrey);
    QColor border = AppColors::cardBackground();
    if (status == QLatin1String("online")) {
        fillColor = QColor(kOnline);
    } else if (status == QLatin1String("busy")) {
        fillColor = QColor(kBusy);
    } else if (status == QLatin1String("away")) {
        fillColor = QColor(kAway);
    } else if (status == QLatin1String("offline")) {
        fillColor = AppColors::cardBackground();
        border = QColor(kGrey);
    }
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The border is a full disc with a smaller one on top: a dot of 12 has a rim of 1.8 px around
    // a disc of 8.4.
    const qreal bw = 0.15 * size;
    p->setPen(Qt::NoPen);
    p->setBrush(border);
    p->drawEllipse(rect);
    p->setBrush(fillColor);
    p->drawEllipse(rect.adjusted(bw, bw, -bw, -bw));
    if (status == QLatin1String("busy")) {
        const QSizeF bar(0.5 * size, 0.12 * size);
        p->setBrush(Qt::white);
        p->drawRoundedRect(QRectF(rect.center() - QPointF(bar.width() / 2, bar.height() / 2), bar), 1, 1);
    }
    p->restore();
}

// The order of the calls is the stacking order: glow, back of the hat, picture or circle, ring,
// front of the hat, weapon, dot. Moving a step changes what covers what.
void paint(QPainter *p, const QRectF &box, const UserAvatarSpec &spec, const Frame &frame)
{
    const qreal size = box.width();
    if (spec.fitCosmetics) {
        const hat_art::Reach reach = reachOf(spec, size);
        if (reach.left() > 0 || reach.top() > 0 || reach.right() > 0 || reach.bottom() > 0) {
            const Fit fit = fitIn(reach, size);
            UserAvatarSpec inner = spec;
            inner.radius = spec.radius * fit.scale;
            // Clearing the flag ends the recursion after one level; the inner call paints a plain
            // avatar in the smaller box.
            inner.fitCosmetics = false;
            const qreal d = size * fit.scale;
            paint(p, QRectF(box.topLeft() + fit.offset, QSizeF(d, d)), inner, frame);
            return;
        }
    }
    const qreal r = size / 2;
    const cosmetics::Hat *art = artHat(spec);
    const auto hat = art ? std::nullopt : hat_art::hatById(spec.hatId);
    const bool weapon = weaponShown(spec);
    const auto tint = hat_art::effectiveTint(spec.hatTint);
    if (frame.ring)
        paintRingGlow(p, box, *frame.ring);
    if (art)
        cosmetics::paintHatLayer(p, box, *art, cosmetics::HatLayer::back, tint.primary, tint.secondary);
    else if (hat)
        hat_art::paintHatBack(p, box, *hat, tint);
    paintBase(p, box, spec, frame, r);
    if (frame.ring)
        paintRingBorder(p, box, *frame.ring);
    // Without `frontLayers` only drawn art is left out; a painted hat is drawn here in either
    // case.
    if (art) {
        if (frame.frontLayers)
            cosmetics::paintHatLayer(p, box, *art, cosmetics::HatLayer::front, tint.primary, tint.secondary,
                                     frame.hatScale, frame.hatRotation, spec.hatGlow);
    } else if (hat) {
        hat_art::paintHat(p, box, *hat, tint, frame.hatScale, frame.hatRotation, spec.hatGlow);
    }
    // A weapon with art is skipped when `frontLayers` is off, one without art is not. The painted
    // shape steps in only when `paintHeldWeapon` returns false.
    if (weapon && (frame.frontLayers || !cosmetics::weaponHasArt(*spec.weaponId)) &&
        !cosmetics::paintHeldWeapon(p, box, *spec.weaponId, hatGrip(spec)))
        hat_art::paintWeapon(p, box, *spec.weaponId, hatGrip(spec));
    if (spec.status) {
        // The dot's size follows the radius actually painted: an avatar of radius 20 shrunk by 0.8
        // has radius 16 and gets a dot of 10 instead of 12.
        const qreal dot = statusDotSize(r);
        paintStatusDot(p, statusDotRect(box, dot, frame.direction == Qt::RightToLeft, weapon), *spec.status);
    }
}

QPixmap cachedAvatar(const UserAvatarSpec &spec, const Frame &frame, qreal dpr, QPointF *origin)
{
    const QMarginsF over = overflowOf(spec, frame.direction);
    const qreal box = 2 * spec.radius;
    // Set before the lookup, so the caller gets the offset on a hit as well.
    if (origin)
        *origin = QPointF(over.left(), over.top());
    const QByteArray key = cacheKey(spec, frame, dpr);
    if (QPixmap *hit = renderCache().object(key))
        return *hit;
    const QSizeF logical(box + over.left() + over.right(), box + over.top() + over.bottom());
    // At least one pixel each way, because a null pixmap cannot be painted on.
    QPixmap pixmap((logical * dpr).toSize().expandedTo(QSize(1, 1)));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the cache.
        QPainter p(&pixmap);
        paint(&p, QRectF(QPointF(over.left(), over.top()), QSizeF(box, box)), spec, frame);
    }
    // Four bytes a pixel, in KiB: 88 × 88 pixels cost 30 units. The minimum of 1 keeps tiny
    // avatars from being free and piling up without limit.
    const int cost = int(qMax<qint64>(1, qint64(pixmap.width()) * pixmap.height() * 4 / 1024));
    // The cache owns the copy and deletes it at once if it costs more than the limit, so the local
    // pixmap is returned, not the stored one.
    renderCache().insert(key, new QPixmap(pixmap), cost);
    return pixmap;
}

// Less than 1 KiB, zero and negative values all become a limit of one unit. Lowering the limit
// evicts entries right away.
void setRenderCacheLimit(qint64 bytes)
{
    renderCache().setMaxCost(int(qMax<qint64>(1, bytes / 1024)));
}

void clearRenderCache()
{
    renderCache().clear();
}

int renderCacheCount()
{
    return renderCache().count();
}

} // namespace avatar
