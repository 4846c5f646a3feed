/*
 * Paints hats and held weapons from simple vector shapes and measures how far they stick out of
 * the avatar's box. Static tables map an id to a shape, a placement in box units and a tilt;
 * `pieceTransform` turns these into a coordinate frame that measuring and painting share, so the
 * two agree on where a piece sits. The shapes are then drawn in fractions of the piece's own width
 * and height, which lets them follow any avatar size. For hats with a back layer, the caller runs
 * `paintHatBack` before the avatar's base and `paintHat` after it.
 */
#include "kit/controls/avatar/cosmetics/hat_art.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>

#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/theme/app_colors.h"

namespace hat_art {
namespace {

constexpr QRgb kGold = 0xFFF4C542;
constexpr QRgb kSteel = 0xFFCFD8DC;
constexpr QRgb kWood = 0xFF8D6E63;
constexpr QRgb kLeaf = 0xFF66BB6A;
constexpr QRgb kPumpkin = 0xFFFF8F00;
constexpr QRgb kCloth = 0xFFF5F5F5;

// Placement from centre x, top, width and height (box units).
QRectF at(qreal cx, qreal top, qreal w, qreal h)
{
    // A negative top lies above the box: at(0.46, -0.42, 0.66, 0.66) spans x from 0.13 to 0.79 and
    // y from -0.42 to 0.24.
    return QRectF(cx - w / 2, top, w, h);
}

// One row of the hat table. The tilt is in degrees, clockwise when positive. The three flags stand
// side by side and are filled by position, so two swapped values still compile.
struct HatDef
{
    const char *id;
    HatShape shape;
    QRectF place;
    qreal tilt;
    bool back;
    bool grip;
    bool legendary;
};

// Built once, on first use. The catalogue is consulted only then, so a hat it learns of later does
// not appear here.
const QHash<QString, Hat> &hatTable()
{
    static const QHash<QString, Hat> table = [] {
        const HatDef defs[] = {
            {"fedora", HatShape::brim, at(0.48, -0.24, 0.82, 0.46), -8, false, false, false},
            {"sombrero", HatShape::brim, at(0.5, -0.26, 1.24, 0.5), -4, false, false, false},
            {"stetson", HatShape::brim, at(0.48, -0.26, 0.96, 0.5), -8, false, false, false},
            {"top_hat", HatShape::topHat, at(0.46, -0.42, 0.66, 0.66), -10, false, false, false},
            {"beret", HatShape::beanie, at(0.44, -0.16, 0.76, 0.34), -14, false, false, false},
            {"cap", HatShape::cap, at(0.52, -0.16, 0.84, 0.4), -6, false, false, false},
            {"cat_ears", HatShape::ears, at(0.5, -0.16, 0.9, 0.4), 0, false, false, false},
            {"crown", HatShape::crown, at(0.5, -0.26, 0.66, 0.44), -6, false, false, true},
            {"party_hat", HatShape::cone, at(0.46, -0.44, 0.46, 0.66), -12, false, false, false},
            {"graduation", HatShape::cap, at(0.5, -0.18, 0.86, 0.42), -4, false, false, false},
            {"beanie", HatShape::beanie, at(0.5, -0.2, 0.82, 0.48), -4, false, false, false},
            {"wizard", HatShape::cone, at(0.44, -0.6, 0.74, 0.84), -14, false, false, true},
            {"halo", HatShape::halo, at(0.5, -0.2, 0.8, 0.3), -6, true, false, true},
            {"pirate", HatShape::brim, at(0.5, -0.24, 0.9, 0.46), 0, false, false, false},
            {"viking", HatShape::helmet, at(0.5, -0.22, 0.96, 0.52), 0, false, true, false},
            {"santa", HatShape::cone, at(0.5, -0.4, 0.72, 0.62), 10, false, false, false},
            {"flower_crown", HatShape::laurel, at(0.5, -0.12, 0.86, 0.3), -4, false, false, false},
            {"hunter", HatShape::brim, at(0.48, -0.22, 0.84, 0.44), -10, false, false, false},
            {"chef", HatShape::chef, at(0.5, -0.42, 0.66, 0.64), -4, false, false, false},
            {"jester", HatShape::cone, at(0.5, -0.4, 0.92, 0.6), 0, false, false, false},
            {"pumpkin", HatShape::pumpkin, at(0.5, -0.3, 0.74, 0.5), -6, false, false, false},
            {"knight_helm", HatShape::helmet, at(0.5, -0.2, 0.9, 0.56), 0, false, true, false},
            {"kabuto", HatShape::helmet, at(0.5, -0.26, 1.0, 0.58), 0, false, true, false},
            {"astronaut", HatShape::helmet, at(0.5, -0.16, 1.12, 0.5), 0, true, false, true},
            {"scout_hood", HatShape::hood, at(0.5, -0.14, 1.08, 0.44), 0, true, false, false},
            {"shieldbearer_cap", HatShape::helmet, at(0.5, -0.18, 0.86, 0.46), -4, false, true, false},
            {"conqueror_helm", HatShape::helmet, at(0.5, -0.28, 0.96, 0.6), 0, false, true, true},
            {"victor_laurel", HatShape::laurel, at(0.5, -0.1, 0.94, 0.3), 0, false, false, true},
            {"explorer_hat", HatShape::brim, at(0.5, -0.22, 0.98, 0.44), -6, false, false, false},
            {"warlord_helm", HatShape::helmet, at(0.5, -0.3, 1.02, 0.62), 0, false, true, true},
            {"usurper_crown", HatShape::crown, at(0.5, -0.3, 0.74, 0.48), -10, false, false, true},
            {"broken_crown", HatShape::crown, at(0.5, -0.22, 0.66, 0.4), -16, false, false, false},
            {"queens_coronet", HatShape::crown, at(0.5, -0.2, 0.6, 0.36), -4, false, false, true},
            {"engineer", HatShape::cap, at(0.5, -0.18, 0.88, 0.44), -2, false, false, false},
        };
        QHash<QString, Hat> out;
        for (const HatDef &d : defs) {
            const QString id = QString::fromLatin1(d.id);
            // Art only for hats the catalogue knows.
            if (!cosmetics::inCatalog(cosmetics::CatalogKind::hat, id))
                continue;
            // The order differs from the row's: the flags come before placement and tilt.
            out.insert(id, Hat{id, d.shape, d.back, d.grip, d.legendary, d.place, d.tilt});
        }
        return out;
    }();
    return table;
}

struct WeaponDef
{
    QRectF place; // box units; the grip end is the bottom centre
    // Degrees, clockwise when positive, turning about the grip end, so a positive tilt leans the
    // tip outward to the right.
    qreal tilt;
};

enum class WeaponShape { sword, dagger, katana, spear, trident, axe, hammer, flail, staff, wrench };

WeaponShape weaponShape(const QString &id)
{
    static const QHash<QString, WeaponShape> shapes = {
        {QStringLiteral("wooden_sword"), WeaponShape::sword},
        {QStringLiteral("dagger"), WeaponShape::dagger},
        {QStringLiteral("sword"), WeaponShape::sword},
        {QStringLiteral("spear"), WeaponShape::spear},
        {QStringLiteral("axe"), WeaponShape::axe},
        {QStringLiteral("war_hammer"), WeaponShape::hammer},
        {QStringLiteral("kings_sword"), WeaponShape::sword},
        {QStringLiteral("flail"), WeaponShape::flail},
        {QStringLiteral("katana"), WeaponShape::katana},
        {QStringLiteral("trident"), WeaponShape::trident},
        {QStringLiteral("crystal_staff"), WeaponShape::staff},
        {QStringLiteral("usurper_sword"), WeaponShape::sword},
        {QStringLiteral("broken_sword"), WeaponShape::sword},
        {QStringLiteral("wrench"), WeaponShape::wrench},
    };
    // An id without an entry is drawn as a sword. A new catalogue weapon therefore shows up
    // without a change here, but needs a row to get another shape.
    return shapes.value(id, WeaponShape::sword);
}

// The top is derived from the length so that the grip end stays put: at 0.86 of the box with
// `grip`, at 1.04 without. A spear of 1.12 held with `grip` starts at 0.86 - 1.12 = -0.26, above
// the box. `grip` also holds the weapon more upright, 12° instead of 28°.
WeaponDef weaponPlace(const QString &id, bool grip)
{
    const WeaponShape shape = weaponShape(id);
    qreal length = 0.86;
    if (shape == WeaponShape::dagger || shape == WeaponShape::wrench)
        length = 0.56;
    else if (shape == WeaponShape::spear || shape == WeaponShape::trident || shape == WeaponShape::staff)
        length = 1.12;
    if (grip)
        return {at(0.96, 0.86 - length, 0.26, length), 12};
    return {at(0.98, 1.04 - length, 0.26, length), 28};
}

// The transform from the piece's own frame (origin at the bottom centre of its placement, x to
// the right, y down, in pixels) to the painter's frame.
QTransform pieceTransform(const QRectF &box, const QRectF &place, qreal tilt, qreal scale = 1)
{
    // The width serves as the unit on both axes, so the box has to be square.
    const qreal b = box.width();
    QTransform t;
    // Points pass through these steps in reverse: scaled, then turned, then moved. Scale and tilt
    // thus act about the bottom centre, and a growing hat keeps its seat on the head.
    t.translate(box.left() + (place.left() + place.width() / 2) * b, box.top() + place.bottom() * b);
    t.rotate(tilt);
    t.scale(scale, scale);
    return t;
}

// Maps the tilted placement to its upright bounding rectangle and keeps what sticks out on each
// side, never less than zero. Example: the "viking" placement, untilted, in a box of 100 covers x
// from 2 to 98 and y from -22 to 30, so only the top has a reach, 22.
Reach reachOfPiece(const QRectF &place, qreal tilt, qreal box)
{
    if (box <= 0)
        return {};
    const QRectF boxRect(0, 0, box, box);
    const QTransform t = pieceTransform(boxRect, place, tilt);
    const qreal w = place.width() * box;
    const qreal h = place.height() * box;
    const QRectF bounds = t.mapRect(QRectF(-w / 2, -h, w, h));
    return Reach(qMax<qreal>(0, -bounds.left()), qMax<qreal>(0, -bounds.top()), qMax<qreal>(0, bounds.right() - box),
                 qMax<qreal>(0, bounds.bottom() - box));
}

// Drawing helpers in the piece frame: fx in -0.5..0.5 across, fy 0 (bottom) to 1 (top).
struct Frame
{
    qreal w;
    qreal h;
    QPointF operator()(qreal fx, qreal fy) const { return QPointF(fx * w, -fy * h); }
    QRectF rect(qreal fx0, qreal fy0, qreal fx1, qreal fy1) const
    {
        // fy grows upward while y grows downward, so the top-left corner pairs fx0 with the larger
        // fy1. `normalized` also accepts the bounds in the opposite order.
        return QRectF((*this)(fx0, fy1), (*this)(fx1, fy0)).normalized();
    }
};

// The points are joined in the order given and the last is linked back to the first, so list them
// along the outline.
QPainterPath poly(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    path.closeSubpath();
    return path;
}

// An outline of 0 means no pen. The pen and brush stay set on the painter afterwards, so code that
// strokes a path itself has to set both again.
void fill(QPainter *p, const QPainterPath &path, const QColor &color, qreal outline)
{
    p->setPen(outline > 0 ? QPen(QColor(0, 0, 0, 80), outline) : Qt::NoPen);
    p->setBrush(color);
    p->drawPath(path);
}

QPainterPath ellipse(const QRectF &r)
{
    QPainterPath path;
    path.addEllipse(r);
    return path;
}

// The arc runs in a rectangle twice the dome's height, of which only the upper half is used: from
// 0.1 to 1.0 the rectangle reaches down to -0.8 and its centre lies on the base line at 0.1.
QPainterPath dome(const Frame &f, qreal fx0, qreal fx1, qreal fy0, qreal fy1)
{
    QPainterPath path;
    const QRectF r = f.rect(fx0, fy0 - (fy1 - fy0), fx1, fy1);
    path.moveTo(f(fx0, fy0));
    // Qt counts angles counter-clockwise, so starting at 180 and sweeping -180 goes from the left
    // end over the top to the right.
    path.arcTo(r, 180, -180);
    path.closeSubpath();
    return path;
}

// Expects the painter to be in the piece's frame already. Within a shape, later fills cover
// earlier ones, so the order of the calls matters. The tint is not used everywhere: crown, halo,
// pumpkin and chef have fixed main colours. `line` is the outline's width, 0 for none.
void paintShape(QPainter *p, const Hat &hat, const Frame &f, const HatTint &tint, qreal line)
{
    const QColor c1 = tint.primary;
    const QColor c2 = tint.secondary;
    const QColor dark = c1.darker(140);
    switch (hat.shape) {
    case HatShape::brim:
        // The brim goes first so that the body hides its middle; the band comes last, on top of
        // the body.
        fill(p, ellipse(f.rect(-0.5, 0.02, 0.5, 0.34)), dark, line);
        fill(p, poly({f(-0.3, 0.2), f(-0.25, 0.86), f(0, 0.76), f(0.25, 0.86), f(0.3, 0.2)}), c1, line);
        fill(p, poly({f(-0.3, 0.2), f(-0.29, 0.36), f(0.29, 0.36), f(0.3, 0.2)}), c2, 0);
        break;
    case HatShape::topHat:
        fill(p, ellipse(f.rect(-0.5, 0.0, 0.5, 0.2)), dark, line);
        {
            QPainterPath body;
            body.addRect(f.rect(-0.32, 0.1, 0.32, 1.0));
            fill(p, body, c1, line);
            QPainterPath band;
            band.addRect(f.rect(-0.32, 0.12, 0.32, 0.3));
            fill(p, band, c2, 0);
        }
        break;
    case HatShape::cap:
        fill(p, ellipse(f.rect(0.05, 0.0, 0.62, 0.24)), c2, line);
        fill(p, dome(f, -0.42, 0.42, 0.1, 1.0), c1, line);
        fill(p, ellipse(f.rect(-0.06, 0.86, 0.06, 1.0)), c2, 0);
        break;
    case HatShape::cone: {
        fill(p, poly({f(-0.42, 0.06), f(0, 0.92), f(0.42, 0.06)}), c1, line);
        QPainterPath band;
        band.addRoundedRect(f.rect(-0.5, 0.0, 0.5, 0.16), f.h * 0.06, f.h * 0.06);
        fill(p, band, c2, line);
        // Taken from the shorter side and used both ways, so the bobble stays a circle however the
        // hat is stretched. It is centred on the cone's tip.
        const qreal rr = qMin(f.w, f.h) * 0.12;
        fill(p, ellipse(QRectF(f(0, 0.92) - QPointF(rr, rr), QSizeF(2 * rr, 2 * rr))), c2.lighter(130), line);
        break;
    }
    case HatShape::crown: {
        // The body is gold whatever the tint, which shows only in the three gems.
        const QColor gold(kGold);
        fill(p,
             poly({f(-0.48, 0.0), f(-0.5, 0.95), f(-0.24, 0.5), f(0, 1.0), f(0.24, 0.5), f(0.5, 0.95), f(0.48, 0.0)}),
             gold, line);
        const qreal rr = qMin(f.w, f.h) * 0.09;
        fill(p, ellipse(QRectF(f(0, 0.3) - QPointF(rr, rr), QSizeF(2 * rr, 2 * rr))), c1, 0);
        fill(p, ellipse(QRectF(f(-0.3, 0.26) - QPointF(rr * 0.8, rr * 0.8), QSizeF(1.6 * rr, 1.6 * rr))), c2, 0);
        fill(p, ellipse(QRectF(f(0.3, 0.26) - QPointF(rr * 0.8, rr * 0.8), QSizeF(1.6 * rr, 1.6 * rr))), c2, 0);
        break;
    }
    case HatShape::helmet: {
        fill(p, dome(f, -0.44, 0.44, 0.08, 1.0), c1, line);
        QPainterPath band;
        band.addRoundedRect(f.rect(-0.48, 0.0, 0.48, 0.2), f.h * 0.05, f.h * 0.05);
        fill(p, band, dark, line);
        QPainterPath ridge;
        ridge.addRect(f.rect(-0.05, 0.2, 0.05, 0.98));
        fill(p, ridge, c2, 0);
        // The grip flag also decides the look: setting it for a helmet moves the weapon and adds
        // these two pieces.
        if (hat.weaponGrip) { // horns or crest
            fill(p, poly({f(-0.4, 0.5), f(-0.58, 1.0), f(-0.3, 0.66)}), QColor(kCloth), line);
            fill(p, poly({f(0.4, 0.5), f(0.58, 1.0), f(0.3, 0.66)}), QColor(kCloth), line);
        }
        break;
    }
    case HatShape::beanie:
        fill(p, dome(f, -0.46, 0.46, 0.06, 0.9), c1, line);
        {
            QPainterPath band;
            band.addRoundedRect(f.rect(-0.48, 0.0, 0.48, 0.26), f.h * 0.08, f.h * 0.08);
            fill(p, band, c2, line);
        }
        break;
    case HatShape::ears:
        fill(p, poly({f(-0.5, 0.0), f(-0.36, 1.0), f(-0.12, 0.1)}), c1, line);
        fill(p, poly({f(0.5, 0.0), f(0.36, 1.0), f(0.12, 0.1)}), c1, line);
        fill(p, poly({f(-0.4, 0.12), f(-0.35, 0.72), f(-0.2, 0.16)}), c2, 0);
        fill(p, poly({f(0.4, 0.12), f(0.35, 0.72), f(0.2, 0.16)}), c2, 0);
        break;
    case HatShape::halo: {
        // The front half of the ring.
        QPainterPath front;
        const QRectF r = f.rect(-0.5, 0.1, 0.5, 0.9);
        // From 180 through 270 to 360 is the lower half of the ellipse, the part nearest the
        // viewer. `paintHatBack` draws the upper half in the same rectangle with the same pen
        // width, so the two meet at the ends; change them together.
        front.arcMoveTo(r, 180);
        front.arcTo(r, 180, 180);
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(QColor(kGold), qMax<qreal>(1.5, f.h * 0.16), Qt::SolidLine, Qt::RoundCap));
        p->drawPath(front);
        break;
    }
    case HatShape::hood: {
        QPainterPath rim;
        rim.moveTo(f(-0.46, 0.0));
        // The curve does not reach its control points: at 1.1 they put the top of the rim at 0.75
        // × 1.1 = 0.825 of the height.
        rim.cubicTo(f(-0.46, 1.1), f(0.46, 1.1), f(0.46, 0.0));
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(c1, qMax<qreal>(2, f.h * 0.2), Qt::SolidLine, Qt::RoundCap));
        p->drawPath(rim);
        break;
    }
    case HatShape::pumpkin: {
        const QColor orange(kPumpkin);
        fill(p, ellipse(f.rect(-0.5, 0.0, 0.5, 0.84)), orange, line);
        fill(p, ellipse(f.rect(-0.18, 0.0, 0.18, 0.84)), orange.lighter(112), line);
        QPainterPath stem;
        stem.addRect(f.rect(-0.05, 0.8, 0.05, 1.0));
        fill(p, stem, QColor(kLeaf).darker(130), 0);
        break;
    }
    case HatShape::laurel: {
        const QColor leaf = hat.legendary ? QColor(kGold) : QColor(kLeaf);
        for (int i = 0; i < 5; ++i) {
            const qreal fx = -0.44 + i * 0.22;
            // The leaves follow an arch: the outer two sit at about 0.36 of the height, the middle
            // one at 0.6.
            const qreal fy = 0.25 + 0.35 * std::sin(M_PI * (i + 0.5) / 5.0);
            const qreal rw = f.w * 0.12;
            const qreal rh = f.h * 0.34;
            fill(p, ellipse(QRectF(f(fx, fy) - QPointF(rw / 2, rh / 2), QSizeF(rw, rh))), leaf, line);
            // Only the ordinary wreath carries flowers, alternating between the two tint colours
            // and starting with the secondary; the legendary one is plain gold leaves.
            if (!hat.legendary) {
                const qreal rr = qMin(f.w, f.h) * 0.1;
                fill(p, ellipse(QRectF(f(fx + 0.1, fy - 0.1) - QPointF(rr, rr), QSizeF(2 * rr, 2 * rr))),
                     i % 2 ? c1 : c2, 0);
            }
        }
        break;
    }
    case HatShape::chef: {
        const QColor white(kCloth);
        fill(p, ellipse(f.rect(-0.5, 0.4, 0.0, 0.96)), white, line);
        fill(p, ellipse(f.rect(0.0, 0.4, 0.5, 0.96)), white, line);
        fill(p, ellipse(f.rect(-0.26, 0.5, 0.26, 1.0)), white, line);
        QPainterPath body;
        // Drawn after the three puffs, so the straight body covers their lower edges.
        body.addRect(f.rect(-0.34, 0.0, 0.34, 0.56));
        fill(p, body, white, line);
        QPainterPath band;
        band.addRect(f.rect(-0.34, 0.0, 0.34, 0.12));
        fill(p, band, c1, 0);
        break;
    }
    }
}

} // namespace

// A missing, empty or unknown id gives no hat. So does an id the catalogue did not know when the
// table was built.
std::optional<Hat> hatById(const std::optional<QString> &id)
{
    if (!id || id->isEmpty())
        return std::nullopt;
    auto it = hatTable().constFind(*id);
    if (it == hatTable().constEnd())
        return std::nullopt;
    return *it;
}

// Measures the hat at rest; the scale and rotation that `paintHat` can be given while animating do
// not enter here. No hat needs no room.
Reach hatRoom(const std::optional<Hat> &hat, qreal box)
{
    if (!hat)
        return {};
    return reachOfPiece(hat->place, hat->tilt, box);
}

Reach weaponReach(const QString &weaponId, bool grip, qreal box)
{
    // The same test as in `paintWeapon`, so no room is kept for a weapon that would not be drawn.
    if (weaponId.isEmpty() || !cosmetics::inCatalog(cosmetics::CatalogKind::weapon, weaponId))
        return {};
    const WeaponDef def = weaponPlace(weaponId, grip);
    return reachOfPiece(def.place, def.tilt, box);
}

// The tilted hat's bounding rectangle in the coordinates of `box`. Unlike a reach it is not cut at
// the box's edges, so it covers the part over the avatar too.
QRectF hatBounds(const QRectF &box, const Hat &hat)
{
    const qreal w = hat.place.width() * box.width();
    const qreal h = hat.place.height() * box.width();
    return pieceTransform(box, hat.place, hat.tilt).mapRect(QRectF(-w / 2, -h, w, h));
}

// Takes the larger value for each side on its own: (0, 10, 5, 0) and (3, 4, 8, 0) give (3, 10, 8,
// 0).
Reach maxReach(const Reach &a, const Reach &b)
{
    return Reach(qMax(a.left(), b.left()), qMax(a.top(), b.top()), qMax(a.right(), b.right()),
                 qMax(a.bottom(), b.bottom()));
}

// Each colour falls back separately, so a tint with only one valid colour keeps that one and takes
// the other from the theme. The theme is read at each call, so a stored result goes stale when it
// changes.
HatTint effectiveTint(const std::optional<HatTint> &tint)
{
    HatTint out{AppColors::primary(), AppColors::secondary()};
    if (tint && tint->primary.isValid())
        out.primary = tint->primary;
    if (tint && tint->secondary.isValid())
        out.secondary = tint->secondary;
    return out;
}

void paintHatBack(QPainter *p, const QRectF &box, const Hat &hat, const HatTint &tint)
{
    if (!hat.backLayer)
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const qreal b = box.width();
    // `true` multiplies onto the painter's present transform instead of replacing it, so the
    // caller's own offset and scale still apply.
    p->setTransform(pieceTransform(box, hat.place, hat.tilt), true);
    const Frame f{hat.place.width() * b, hat.place.height() * b};
    switch (hat.shape) {
    case HatShape::halo: {
        QPainterPath back;
        const QRectF r = f.rect(-0.5, 0.1, 0.5, 0.9);
        back.arcMoveTo(r, 0);
        back.arcTo(r, 0, 180);
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(QColor(kGold).darker(115), qMax<qreal>(1.5, f.h * 0.16), Qt::SolidLine, Qt::RoundCap));
        p->drawPath(back);
        break;
    }
    case HatShape::hood: {
        // The cloth falls behind the head down to the shoulders.
        QPainterPath cloth;
        // Negative heights lie below the placement: for "scout_hood", 0.44 of the box high, the
        // cloth ends 1.9 × 0.44 = 0.84 box units under the hat's lower edge.
        cloth.moveTo(f(-0.5, -1.9));
        cloth.cubicTo(f(-0.56, 1.2), f(0.56, 1.2), f(0.5, -1.9));
        cloth.closeSubpath();
        fill(p, cloth, tint.primary.darker(125), 0);
        break;
    }
    // Any remaining shape with a back layer ends up here; in the present table that is only
    // "astronaut".
    default: {
        // A glass dome around the head.
        QColor glass = tint.secondary;
        glass.setAlpha(70);
        const qreal d = b * 1.12;
        p->resetTransform();
        fill(p, ellipse(QRectF(box.center() - QPointF(d / 2, d / 2), QSizeF(d, d))), glass, 0);
        break;
    }
    }
    p->restore();
}

// Nothing is checked against the catalogue here, because a `Hat` from `hatById` has already
// passed. `scale` and `rotation` are added to the resting pose and turn about the hat's bottom
// centre.
void paintHat(QPainter *p, const QRectF &box, const Hat &hat, const HatTint &tint, qreal scale, qreal rotation,
              bool glow)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const qreal b = box.width();
    p->setTransform(pieceTransform(box, hat.place, hat.tilt + rotation, scale), true);
    const Frame f{hat.place.width() * b, hat.place.height() * b};
    // Outlines grow with the avatar but stay visible on small ones: a box of 128 gives 2 px, a box
    // of 40 would give 0.625 and gets 0.75.
    const qreal line = qMax<qreal>(0.75, b / 64);
    if (glow && hat.legendary) {
        // A soft gold copy behind the hat: the same shapes, widened and faded in a few passes.
        QColor gold(kHatGlow);
        // The widest copy comes first, at 1.15 of the size, then 1.10 and 1.05, so the passes
        // overlap most close to the hat.
        for (int i = 3; i >= 1; --i) {
            gold.setAlphaF(0.75 / 4);
            const qreal grow = 1 + 0.05 * i;
            p->save();
            // Scaling grows the copy upward from its bottom edge, and this shift takes the same
            // amount back: for a hat 40 px high the third step adds 6 px and moves down 6 px, so
            // the copy widens at the sides and below.
            p->translate(0, f.h * 0.05 * i);
            p->scale(grow, grow);
            // Crown and halo paint their gold without looking at the tint, so it is this opacity
            // that fades them; the tint's alpha affects only the gems. `restore` brings the old
            // opacity back after each pass.
            p->setOpacity(0.75 / 3);
            const HatTint goldTint{gold, gold};
            Hat flat = hat;
            // The halo glows in its own outline; other legendary hats use the crown's, stretched
            // to their own placement.
            flat.shape = hat.shape == HatShape::halo ? hat.shape : HatShape::crown;
            paintShape(p, hat.shape == HatShape::halo ? hat : flat, f, goldTint, 0);
            p->restore();
        }
    }
    paintShape(p, hat, f, tint, line);
    p->restore();
}

// Returns false, with nothing painted and the painter untouched, for an empty id or one the
// catalogue lacks.
bool paintWeapon(QPainter *p, const QRectF &box, const QString &weaponId, bool grip)
{
    if (weaponId.isEmpty() || !cosmetics::inCatalog(cosmetics::CatalogKind::weapon, weaponId))
        return false;
    const WeaponDef def = weaponPlace(weaponId, grip);
    const WeaponShape shape = weaponShape(weaponId);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const qreal b = box.width();
    p->setTransform(pieceTransform(box, def.place, def.tilt), true);
    const Frame f{def.place.width() * b, def.place.height() * b};
    const qreal line = qMax<qreal>(0.75, b / 64);
    const QColor steel = weaponId == QLatin1String("wooden_sword") ? QColor(kWood).lighter(130) : QColor(kSteel);
    const QColor gold(kGold);
    const QColor wood(kWood);
    // The handle shared by the pole weapons and the flail, from the grip end up to `top`, a
    // fraction of the weapon's length. It goes first so that the head covers its upper end.
    auto shaft = [&](qreal top) {
        QPainterPath s;
        s.addRoundedRect(f.rect(-0.08, 0.0, 0.08, top), f.w * 0.05, f.w * 0.05);
        fill(p, s, wood, line);
    };
    switch (shape) {
    case WeaponShape::sword:
    case WeaponShape::dagger:
    case WeaponShape::katana: {
        const qreal half = shape == WeaponShape::katana ? 0.12 : 0.2;
        // The broken blade stops at 0.7 of the length and takes the jagged outline below instead
        // of the pointed one.
        const qreal tipY = weaponId == QLatin1String("broken_sword") ? 0.7 : 1.0;
        QPainterPath handle;
        handle.addRoundedRect(f.rect(-0.1, 0.0, 0.1, 0.22), f.w * 0.05, f.w * 0.05);
        fill(p, handle, wood.darker(120), line);
        QPainterPath guard;
        guard.addRoundedRect(f.rect(-0.5, 0.2, 0.5, 0.27), f.w * 0.05, f.w * 0.05);
        // The gold guard is chosen by the start of the id, so a new sword whose id begins with
        // "kings" or "usurper" gets it as well.
        fill(p, guard,
             weaponId.startsWith(QLatin1String("kings")) || weaponId.startsWith(QLatin1String("usurper"))
                 ? gold
                 : steel.darker(130),
             line);
        if (tipY < 1.0)
            fill(p,
                 poly({f(-half, 0.27), f(-half, tipY), f(0, tipY - 0.06), f(half * 0.4, tipY + 0.03),
                       f(half, tipY - 0.02), f(half, 0.27)}),
                 steel, line);
        else
            fill(p, poly({f(-half, 0.27), f(-half, 0.9), f(0, 1.0), f(half, 0.9), f(half, 0.27)}), steel, line);
        break;
    }
    case WeaponShape::spear:
        shaft(0.84);
        fill(p, poly({f(-0.2, 0.8), f(0, 1.0), f(0.2, 0.8), f(0, 0.74)}), steel, line);
        break;
    case WeaponShape::trident:
        shaft(0.8);
        fill(p,
             poly({f(-0.4, 0.78), f(-0.4, 1.0), f(-0.3, 0.9), f(-0.3, 0.84), f(-0.06, 0.84), f(0, 1.0), f(0.06, 0.84),
                   f(0.3, 0.84), f(0.3, 0.9), f(0.4, 1.0), f(0.4, 0.78)}),
             steel, line);
        break;
    case WeaponShape::axe:
        shaft(1.0);
        fill(p, poly({f(0.05, 0.66), f(0.5, 0.58), f(0.5, 0.98), f(0.05, 0.9)}), steel, line);
        break;
    case WeaponShape::hammer: {
        shaft(0.9);
        QPainterPath head;
        head.addRoundedRect(f.rect(-0.5, 0.74, 0.5, 1.0), f.w * 0.06, f.w * 0.06);
        fill(p, head, steel.darker(115), line);
        break;
    }
    case WeaponShape::flail: {
        shaft(0.5);
        // `fill` leaves its own pen behind, so the chain sets one. It is drawn before the ball,
        // which hides the chain's far end.
        p->setPen(QPen(steel.darker(140), line * 1.5, Qt::DotLine));
        p->drawLine(f(0, 0.5), f(0.1, 0.78));
        const qreal rr = f.w * 0.42;
        fill(p, ellipse(QRectF(f(0.1, 0.86) - QPointF(rr, rr), QSizeF(2 * rr, 2 * rr))), steel.darker(110), line);
        break;
    }
    case WeaponShape::staff: {
        shaft(0.82);
        fill(p, poly({f(0, 0.76), f(-0.36, 0.88), f(0, 1.0), f(0.36, 0.88)}), QColor(0xFF4DD0E1), line);
        break;
    }
    case WeaponShape::wrench: {
        QPainterPath body;
        body.addRoundedRect(f.rect(-0.12, 0.0, 0.12, 0.78), f.w * 0.08, f.w * 0.08);
        fill(p, body, steel.darker(110), line);
        // One outline for the whole head: the two jaws rise to 1.0 on either side of a gap whose
        // floor is at 0.86.
        fill(p,
             poly({f(-0.42, 0.72), f(-0.42, 1.0), f(-0.16, 1.0), f(-0.16, 0.86), f(0.16, 0.86), f(0.16, 1.0),
                   f(0.42, 1.0), f(0.42, 0.72)}),
             steel.darker(110), line);
        break;
    }
    }
    p->restore();
    return true;
}

} // namespace hat_art
