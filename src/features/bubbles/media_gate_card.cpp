/*
 * Draws one gate card in a single pass: the background box, a square at the left edge, then a
 * title and subtitle to its right. The stage picks what the square holds and, through
 * gateSubtitle, the words of the second line, while the piece supplies the rectangle, title, count
 * and value. Nothing is kept between calls, and the painter's state is saved on entry and restored
 * at the end.
 */
#include "features/bubbles/media_gate_card.h"

#include <QFontMetricsF>

#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/theme/decoration_painter.h"

namespace bubbles {

namespace {

constexpr qreal kGateRadius = 8;      // px, the card's corners
constexpr qreal kGateTileRadius = 8;  // px, the square's corners
constexpr qreal kGateIconSize = 24;   // px
constexpr qreal kGateTitlePx = 14;    // px
constexpr qreal kGateSubtitlePx = 12; // px
constexpr qreal kGateLineGap = 2;     // px between title and subtitle
constexpr QRgb kGateIndigo = 0xFF3F51B5;
constexpr double kGateTileAlpha = 0.2;
constexpr Glyph kGateLock{0xe897};
constexpr Glyph kGatePlayCircle{0xe038};

QFont gateFont(qreal px, int weight)
{
    QFont f;
    f.setPixelSize(int(std::lround(px)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

} // namespace

void paintMediaGate(QPainter *p, const Piece &piece, GateStage stage)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(p, piece.rect, kGateRadius, AppColors::panelBackground());
    const QRectF square(piece.rect.left() + kGatePadding, piece.rect.center().y() - kGateSquare / 2, kGateSquare,
                        kGateSquare);
    if (stage == GateStage::loading) {
        // A still ring: the list repaints only what changes, so it does not turn.
        const QRectF ring(square.center() - QPointF(kGateSpinner, kGateSpinner) / 2,
                          QSizeF(kGateSpinner, kGateSpinner));
        p->setPen(QPen(AppColors::primary(), 2, Qt::SolidLine, Qt::RoundCap));
        p->setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // starts at twelve and runs 270 degrees clockwise to nine, leaving the top left quarter
        // open. The inset of 1 is half the pen's width, so the stroke stays inside the ring's box.
        p->drawArc(ring.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
    } else {
        decoration::paintBox(p, square, kGateTileRadius,
                             colors::withAlpha8(QColor::fromRgba(kGateIndigo), int(kGateTileAlpha * 255)));
        // A failed stage shows the lock whatever the count is. Otherwise a count of exactly 1 gets
        // the plain triangle and any other count, 0 included, the circled one.
        const Glyph icon = stage == GateStage::failed ? kGateLock
                           : piece.count == 1         ? glyphs::playArrow
                                                      : kGatePlayCircle;
        glyph::paint(p, square, icon, kGateIconSize, AppColors::primary());
    }
    const qreal textLeft = square.right() + kGateTextGap;
    // A card too narrow for the square and its gaps would give a negative width; it is held at 0.
    const qreal textWidth = std::max(0.0, piece.rect.right() - kGatePadding - textLeft);
    const QFont titleFont = gateFont(kGateTitlePx, 600);
    const QFont subtitleFont = gateFont(kGateSubtitlePx, 400);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const qreal block = titleMetrics.height() + kGateLineGap + subtitleMetrics.height();
    // The two lines are centred as one block: with heights of 17 and 15 the block is 34, so the
    // title starts 17 above the card's centre.
    const qreal top = piece.rect.center().y() - block / 2;
    p->setFont(titleFont);
    p->setPen(AppColors::onSurface());
    p->drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                titleMetrics.elidedText(piece.text, Qt::ElideMiddle, textWidth));
    p->setFont(subtitleFont);
    p->setPen(AppColors::onSurface60());
    p->drawText(QRectF(textLeft, top + titleMetrics.height() + kGateLineGap, textWidth, subtitleMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                subtitleMetrics.elidedText(gateSubtitle(stage, qint64(piece.value)), Qt::ElideRight, textWidth));
    p->restore();
}

} // namespace bubbles
