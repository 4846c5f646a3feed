/*
 * Builds the card's translated line and paints the card in one pass. The egg's box and the text
 * column are both derived from the card's rectangle, so changing the card's insets moves
 * everything inside it. The paused flag switches wording, outline, egg look and pips together, and
 * the painter's state is restored at the end.
 */
#include "features/channel_list/pet_egg_side_card.h"

#include <QPainter>
#include <QPainterPath>

#include "core/l10n/translations.h"
#include "core/pets/pet_egg.h"
#include "core/theme/app_colors.h"
#include "kit/pets/pet_egg_pips.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/pets/pet_sprite.h"
#include "kit/theme/decoration_painter.h"

namespace {

constexpr int kCardRadius = 18;
constexpr int kEggPx = 48;
constexpr int kCardPadding = 8;

} // namespace

QString petEggSideLine(qint64 days, bool paused)
{
    const QString day = QString::number(petEggDaysClamped(days));
    return paused ? i18n::trArgs(QStringLiteral("pet_egg_side_paused"), {{QStringLiteral("day"), day}})
                  : i18n::trArgs(QStringLiteral("pet_egg_side"), {{QStringLiteral("day"), day}});
}

void paintPetEggSideCard(QPainter &p, const QRect &row, qint64 days, bool paused, bool hovered, bool rtl,
                         PetPictures &pictures)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // For a 240 by 78 row at the origin the insets leave 220 by 64, and the half-pixel trim 219 by
    // 63 from (10.5, 8.5). The 1 px dashed pen then covers whole pixels instead of straddling two.
    const QRectF card = QRectF(row.adjusted(rtl ? 10 : 10, 8, -10, -6)).adjusted(0.5, 0.5, -0.5, -0.5);
    decoration::paintBox(&p, card, kCardRadius, hovered ? AppColors::hover() : AppColors::cardBackground(),
                         paused ? std::nullopt : std::optional<BorderSide>(BorderSide{AppColors::divider()}));
    // The box above gets no border when paused, so the dashed outline replaces the solid one.
    if (paused) {
        QPen pen(AppColors::onSurfaceAlpha(0.24), 1);
        pen.setDashPattern({5, 4});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(decoration::roundedRect(card, kCardRadius));
    }
    const qreal eggX = rtl ? card.right() - kCardPadding - kEggPx : card.left() + kCardPadding;
    const QRectF egg(eggX, card.center().y() - kEggPx / 2.0, kEggPx, kEggPx);
    paintPetCell(&p, egg, pictures, PetCoat::ginger, PetCell::egg(petEggStageOf(days), 0),
                 paused ? PetLook::eggDim : PetLook::plain, paused ? PetEggImage::kDimOpacity : 1);
    // This is 66 px: on the card worked out above, the column starts at 76.5 and is 139 px wide.
    // Right to left it ends 10 px before the egg instead.
    const qreal textStart = kCardPadding + kEggPx + 10;
    const QRectF column = rtl ? QRectF(card.left() + 14, card.top(), card.width() - textStart - 14, card.height())
                              : QRectF(card.left() + textStart, card.top(), card.width() - textStart - 14,
                                       card.height());
    QFont f = p.font();
    f.setPixelSize(13);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(PetType::strongText());
    const QString line = QFontMetricsF(f).elidedText(petEggSideLine(days, paused), Qt::ElideRight, column.width());
    const QRectF lineBox(column.left(), column.center().y() - 18, column.width(), 18);
    p.drawText(lineBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), line);
    paintPetEggPips(&p, QRectF(column.left(), column.center().y() + 6, column.width(), 10), days, paused, 3);
    p.restore();
}
