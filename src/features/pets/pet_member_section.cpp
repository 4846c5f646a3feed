/*
 * Paints one pet row of the member list and supplies the geometry and colour of its food bar.
 * Boxes are first worked out left to right and then flipped inside the row for right-to-left
 * layouts, so one set of offsets serves both directions. The row has two forms: with an away line
 * it ends after that text, otherwise the food bar takes the same place.
 */
#include "features/pets/pet_member_section.h"

#include <QPainter>

#include "core/pets/pet_cells.h"
#include "core/pets/pet_voice.h"
#include "core/theme/app_colors.h"
#include "kit/pets/pet_avatar.h"
#include "kit/pets/pet_list_parts.h"

namespace {

constexpr int kMemberSide = 12;
constexpr int kFoodBar = 6;
constexpr int kFoodBarMax = 140;

QFont memberNameFont()
{
    QFont font;
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont memberNoteFont()
{
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

QRectF mirrored(const QRect &rect, const QRectF &box, bool rtl)
{
    // Reflects the box about the row's middle. QRect::right() is one less than the true edge,
    // hence the + 1: in a row from 0, 240 wide, a box at 12, 40 wide, moves to 0 + 239 + 1 - 52 =
    // 188.
    if (!rtl)
        return box;
    return {rect.left() + rect.right() + 1 - box.right(), box.top(), box.width(), box.height()};
}

qreal textLeft(const QRect &rect)
{
    return rect.left() + kMemberSide + kPetMemberAvatar + 12;
}

} // namespace

QColor petMemberFoodColor(qint64 food)
{
    if (food < 1)
        return AppColors::isLight() ? QColor(0xFFB42318) : QColor(0xFFF44336);
    return AppColors::primaryLight();
}

QRectF petMemberFoodBar(const QRect &rect, bool rtl)
{
    const qreal x = textLeft(rect);
    // A row 240 wide leaves 240 - 12 - 64 = 164, cut to 140; one narrower than 76 would give a
    // negative width and gets 0.
    const qreal width = std::clamp<qreal>(rect.right() + 1 - kMemberSide - x, 0, kFoodBarMax);
    return mirrored(rect, QRectF(x, rect.top() + 40, width, kFoodBar), rtl);
}

void paintPetMemberRow(QPainter &p, const QRect &rect, const member_rows::PetRow &pet, PetPictures &pictures, bool rtl,
                       bool hovered)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::onSurface10());
        p.drawRoundedRect(QRectF(rect).adjusted(4, 2, -4, -2), 8, 8);
    }
    const QRectF avatar(rect.left() + kMemberSide, rect.top() + (rect.height() - kPetMemberAvatar) / 2.0,
                        kPetMemberAvatar, kPetMemberAvatar);
    paintPetAvatar(&p, mirrored(rect, avatar, rtl), pictures, std::nullopt, petCoatOr(pet.coat),
                   PetCell{QStringLiteral("front"), pet.cellColumn, 0}, pet.away);
    const qreal x = textLeft(rect);
    const qreal width = std::max<qreal>(0, rect.right() + 1 - kMemberSide - x);
    const Qt::Alignment side = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    p.setFont(memberNameFont());
    p.setPen(PetType::strongText());
    p.drawText(mirrored(rect, QRectF(x, rect.top() + 12, width, 20), rtl), side,
               QFontMetrics(memberNameFont()).elidedText(pet.name, Qt::ElideRight, int(width)));
    if (!pet.awayLine.isEmpty()) {
        p.setFont(memberNoteFont());
        p.setPen(AppColors::textTertiary());
        p.drawText(mirrored(rect, QRectF(x, rect.top() + 34, width, 18), rtl), side,
                   QFontMetrics(memberNoteFont()).elidedText(pet.awayLine, Qt::ElideRight, int(width)));
        // This early exit needs its own restore() to match the save() at the top.
        p.restore();
        return;
    }
    const QRectF track = petMemberFoodBar(rect, rtl);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::onSurface10());
    p.drawRoundedRect(track, kFoodBar / 2.0, kFoodBar / 2.0);
    if (const qreal fill = pet_member::foodFill(pet.food); fill > 0) {
        // setWidth() keeps the left edge, so a right-to-left bar is moved back to the track's
        // right end and empties towards the left.
        QRectF bar = track;
        bar.setWidth(track.width() * fill);
        if (rtl)
            bar.moveRight(track.right());
        p.setBrush(petMemberFoodColor(pet.food));
        p.drawRoundedRect(bar, kFoodBar / 2.0, kFoodBar / 2.0);
    }
    p.restore();
}
