/*
 * Builds a channel's icon from vector paths: the glyph first, then a badge if the visibility asks
 * for one. paint() turns the visibility into a Badge, clips the glyph with badgeCutout() and draws
 * the badge at badgeRect(). Those two work out the badge's place separately, so a change to the
 * geometry of one has to be made in the other as well.
 */
#include "core/channel_list/channel_type_icon.h"

#include <QPainter>
#include <QPen>

namespace channel_icon {

namespace {

// Glyphs are drawn on a 24-unit grid and scaled to the box.
constexpr qreal kGrid = 24.0;

QPainterPath hashGlyph()
{
    QPainterPath p;
    p.moveTo(9.5, 3.5);
    p.lineTo(7.5, 20.5);
    p.moveTo(16.5, 3.5);
    p.lineTo(14.5, 20.5);
    p.moveTo(4.0, 9.0);
    p.lineTo(20.5, 9.0);
    p.moveTo(3.5, 15.0);
    p.lineTo(20.0, 15.0);
    return p;
}

QPainterPath speakerBody()
{
    QPainterPath p;
    p.moveTo(3.0, 9.0);
    p.lineTo(7.0, 9.0);
    p.lineTo(12.0, 4.5);
    p.lineTo(12.0, 19.5);
    p.lineTo(7.0, 15.0);
    p.lineTo(3.0, 15.0);
    p.closeSubpath();
    return p;
}

QPainterPath speakerWaves()
{
    QPainterPath p;
    // Moving to the arc's start first keeps arcTo() from drawing a line to it. The sweep runs
    // clockwise from 60 to -60 degrees, so the wave opens towards the speaker.
    p.arcMoveTo(QRectF(9.5, 8.5, 7, 7), 60);
    p.arcTo(QRectF(9.5, 8.5, 7, 7), 60, -120);
    p.arcMoveTo(QRectF(7.0, 5.0, 14, 14), 60);
    p.arcTo(QRectF(7.0, 5.0, 14, 14), 60, -120);
    return p;
}

void drawPadlock(QPainter &painter, const QColor &color)
{
    QPainterPath body;
    body.addRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
    painter.fillPath(body, color);
    QPainterPath shackle;
    shackle.moveTo(8, 10.5);
    shackle.lineTo(8, 8);
    // Goes clockwise from (8, 8) over the top at y 4 to (16, 8), where the right leg starts.
    shackle.arcTo(QRectF(8, 4, 8, 8), 180, -180);
    shackle.lineTo(16, 10.5);
    painter.strokePath(shackle, QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void drawHiddenEye(QPainter &painter, const QColor &color)
{
    const QPen pen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    QPainterPath eye;
    eye.moveTo(2.5, 12);
    // A quadratic curve reaches only halfway to its control point, so the upper lid peaks at y
    // 7.25, not 2.5.
    eye.quadTo(12, 2.5, 21.5, 12);
    eye.quadTo(12, 21.5, 2.5, 12);
    painter.strokePath(eye, pen);
    QPainterPath pupil;
    pupil.addEllipse(QPointF(12, 12), 3, 3);
    painter.fillPath(pupil, color);
    QPainterPath slash;
    slash.moveTo(3.5, 3.5);
    slash.lineTo(20.5, 20.5);
    painter.strokePath(slash, pen);
}

void drawGlyph(QPainter &painter, bool isVoice, const QColor &color)
{
    const QPen pen(color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (isVoice) {
        painter.fillPath(speakerBody(), color);
        painter.strokePath(speakerWaves(), pen);
    } else {
        painter.strokePath(hashGlyph(), pen);
    }
}

} // namespace

Badge badgeFor(const QString &visibility)
{
    if (visibility == QLatin1String("private"))
        return Badge::padlock;
    if (visibility == QLatin1String("hidden"))
        return Badge::hidden;
    return Badge::none;
}

QPainterPath badgeCutout(qreal w, qreal h, qreal badgeSize, qreal overhang, bool rtl)
{
    const qreal r = badgeSize / 2;
    // At 18 px the badge is 11.16 wide with an overhang of 2.16, so the centre is 14.58 on both
    // axes, the centre of badgeRect() too; right-to-left moves x to 3.42.
    const QPointF centre(rtl ? r - overhang : w - r + overhang, h - r + overhang);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(0, 0, w, h));
    path.addEllipse(centre, r + kGapRatio * w, r + kGapRatio * w);
    return path;
}

QRectF badgeRect(qreal size, bool rtl)
{
    const qreal badge = size * kBadgeRatio;
    const qreal overhang = size * kOverhangRatio;
    const qreal x = rtl ? -overhang : size - badge + overhang;
    return QRectF(x, size - badge + overhang, badge, badge);
}

void paint(QPainter &painter, const QRectF &box, bool isVoice, const QString &visibility, const QColor &color, bool rtl)
{
    const qreal size = box.width();
    const Badge badge = badgeFor(visibility);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(box.topLeft());
    if (badge != Badge::none)
        painter.setClipPath(badgeCutout(size, size, size * kBadgeRatio, size * kOverhangRatio, rtl));
    // The inner save limits the grid scale to the glyph; the badge is then placed in box units
    // again.
    painter.save();
    painter.scale(size / kGrid, size / kGrid);
    drawGlyph(painter, isVoice, color);
    painter.restore();
    if (badge != Badge::none) {
        // The badge lies inside the notch, so with the clip still on most of it would be cut away.
        painter.setClipping(false);
        const QRectF rect = badgeRect(size, rtl);
        const qreal glyph = rect.width() * kBadgeGlyphRatio;
        painter.translate(rect.center() - QPointF(glyph / 2, glyph / 2));
        painter.scale(glyph / kGrid, glyph / kGrid);
        if (badge == Badge::padlock)
            drawPadlock(painter, color);
        else
            drawHiddenEye(painter, color);
    }
    painter.restore();
}

} // namespace channel_icon
