/*
 * Builds each glyph as a path in a fixed 24-unit square and lets the painter's transform fit it to
 * the target box, so the shapes hold no pixel sizes. The curves that come from SVG-style arcs go
 * through arcTo, which turns end points and a radius into the centre and angles Qt wants. PetGlyph
 * wraps the painting in a widget and asks for its colour on each paint.
 */
#include "kit/pets/pet_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

constexpr qreal kDesign = 24;
constexpr qreal kStroke = 2.2;

// An arc of radius r from the path's current point to `to`, the way an SVG arc command reads:
// clockwise on screen (y down) or counter-clockwise, the short or the long way round.
void arcTo(QPainterPath &path, QPointF to, qreal r, bool large, bool clockwise)
{
    const QPointF from = path.currentPosition();
    const QPointF mid = (from + to) / 2;
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    if (len == 0)
        return;
    // A radius too small to span the two points grows to half their distance, as in SVG. The
    // heart's first arc spans about 7.43 units, so its radius of 4 is enough and stays.
    r = std::max(r, len / 2);
    const qreal h = std::sqrt(std::max<qreal>(0, r * r - len * len / 4));
    const QPointF perp(-d.y() / len, d.x() / len);
    // Two circles of this radius pass through both points, one centred on each side of the chord.
    // The one kept is that whose sweep in the asked direction is short or long as asked.
    for (int side : {1, -1}) {
        const QPointF c = mid + perp * (h * side);
        const qreal a0 = std::atan2(from.y() - c.y(), from.x() - c.x());
        const qreal a1 = std::atan2(to.y() - c.y(), to.x() - c.x());
        // The difference lies between -2π and 2π, so adding 4π keeps fmod's input positive and the
        // result within 0 to 2π.
        qreal cw = std::fmod(a1 - a0 + 4 * M_PI, 2 * M_PI); // on screen, angles grow clockwise
        const qreal sweep = clockwise ? cw : 2 * M_PI - cw;
        // When the chord is a diameter both centres coincide and the sweep is a half turn, neither
        // short nor long, so the first is taken. The bowl does this: 16 units across with a radius
        // of 8.
        if ((sweep > M_PI + 1e-9) != large && h > 1e-9)
            continue;
        // Qt's angles grow counter-clockwise on screen.
        path.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -qRadiansToDegrees(a0),
                   qRadiansToDegrees(clockwise ? -sweep : sweep));
        return;
    }
}

QPainterPath heartPath()
{
    QPainterPath p(QPointF(12, 20));
    p.cubicTo(QPointF(12, 20), QPointF(5, 15.4), QPointF(5, 10));
    arcTo(p, QPointF(12, 7.5), 4, false, true);
    arcTo(p, QPointF(19, 10), 4, false, true);
    p.cubicTo(QPointF(19, 15.4), QPointF(12, 20), QPointF(12, 20));
    p.closeSubpath();
    return p;
}

} // namespace

QPainterPath petGlyphPath(PetGlyphKind kind)
{
    QPainterPath p;
    switch (kind) {
    case PetGlyphKind::heart:
    // Both hearts share one path; paintPetGlyph makes the difference by filling only one of them.
    case PetGlyphKind::heartOutline:
        return heartPath();
    case PetGlyphKind::paw:
        p.addEllipse(QPointF(12, 16.2), 4.2, 5.2);
        for (QPointF c : {QPointF(5.6, 10.4), QPointF(18.4, 10.4), QPointF(9.4, 6.0), QPointF(14.6, 6.0)})
            p.addEllipse(c, 2.6, 2);
        return p;
    case PetGlyphKind::bowl:
        p.moveTo(4, 12);
        p.lineTo(20, 12);
        arcTo(p, QPointF(4, 12), 8, false, true);
        p.closeSubpath();
        // Each moveTo begins a separate open line, so the two wisps are not joined to the closed
        // bowl.
        p.moveTo(9, 8);
        p.cubicTo(QPointF(9, 6.5), QPointF(10.5, 6.5), QPointF(10.5, 5));
        p.moveTo(13.5, 8);
        p.cubicTo(QPointF(13.5, 6.5), QPointF(15, 6.5), QPointF(15, 5));
        return p;
    case PetGlyphKind::moon:
        p.moveTo(20, 14);
        // Both arcs join the same two points with the same radius: the short one is the crescent's
        // inner edge, the long one back its outer edge.
        arcTo(p, QPointF(10, 4), 8, false, true);
        arcTo(p, QPointF(20, 14), 8, true, false);
        p.closeSubpath();
        return p;
    case PetGlyphKind::shield:
        p.moveTo(12, 3);
        p.lineTo(20, 6);
        p.lineTo(20, 12);
        p.cubicTo(QPointF(20, 17), QPointF(16.5, 20), QPointF(12, 21));
        p.cubicTo(QPointF(7.5, 20), QPointF(4, 17), QPointF(4, 12));
        p.lineTo(4, 6);
        p.closeSubpath();
        return p;
    }
    return p;
}

void paintPetGlyph(QPainter *painter, const QRectF &box, PetGlyphKind kind, const QColor &color)
{
    if (box.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(box.topLeft());
    // The pen is scaled too, so in a 48 px box the 2.2-unit stroke is 4.4 px wide. A box that is
    // not square stretches the glyph.
    painter->scale(box.width() / kDesign, box.height() / kDesign);
    const QPainterPath path = petGlyphPath(kind);
    const bool fill = kind == PetGlyphKind::heart || kind == PetGlyphKind::paw;
    const bool stroke = kind != PetGlyphKind::paw;
    if (fill) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawPath(path);
    }
    if (stroke) {
        painter->setPen(QPen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
    }
    painter->restore();
}

void paintPetDashedRect(QPainter *painter, const QRectF &box, qreal radius, const QColor &color)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1);
    // Dash patterns are in pen widths: 5 on, 4 off.
    pen.setDashPattern({5, 4});
    // Qt's default square cap would add half a pen width to both ends of a dash, turning 5 on and
    // 4 off into 6 on and 3 off.
    pen.setCapStyle(Qt::FlatCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter->restore();
}

PetGlyph::PetGlyph(PetGlyphKind kind, ColorRole color, int size, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_color(std::move(color)), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PetGlyph::setKind(PetGlyphKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    update();
}

void PetGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // An empty colour function falls back to the palette's text colour.
    paintPetGlyph(&p, QRectF(rect()), m_kind, m_color ? m_color() : palette().color(QPalette::WindowText));
}
