/*
 * Draws the parts of an item card on the caller's painter, each placed from the rectangle passed
 * in. Colours are chosen at each call, from the theme when it is light and from fixed values for
 * the dark card, so a card follows a theme change at its next paint. The paint methods leave the
 * painter's state as they found it, and a later call covers an earlier one.
 */
#include "kit/cosmetics/item_card_style.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/theme/app_theme.h"

namespace cosmetics {

namespace {
constexpr Glyph kCardCheck{0xe5ca};
constexpr double kCheckPx = 12;
constexpr double kRaritySpacing = 0.5;
} // namespace

QColor ItemCardStyle::surface()
{
    return AppColors::isLight() ? AppColors::cardBackground() : QColor(0x12, 0x12, 0x14);
}

QColor ItemCardStyle::border()
{
    return AppColors::isLight() ? AppColors::divider() : QColor(0x2A, 0x2A, 0x32);
}

QColor ItemCardStyle::muted()
{
    return AppColors::isLight() ? AppColors::textSecondary() : QColor(0x9B, 0xA0, 0xAA);
}

void ItemCardStyle::paintDecoration(QPainter &p, const QRectF &card)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border(), 1));
    p.setBrush(surface());
    // Half a pixel in, the 1 px pen fills whole pixels inside the card: on a card from 0 to 100 it
    // covers 0 to 1 and 99 to 100.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.restore();
}

void ItemCardStyle::paintRing(QPainter &p, const QRectF &card, bool selected)
{
    if (!selected)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::primary(), kRingWidth));
    p.setBrush(Qt::NoBrush);
    const double inset = kRingWidth / 2;
    p.drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
    p.restore();
}

QRectF ItemCardStyle::checkBadgeRect(const QRectF &card, bool rightToLeft)
{
    // On a card from 0 to 100 the badge starts at 100 - 4 - 18 = 78, or at 4 when mirrored.
    const double x = rightToLeft ? card.left() + kBadgeInset : card.right() - kBadgeInset - kBadge;
    return QRectF(x, card.top() + kBadgeInset, kBadge, kBadge);
}

void ItemCardStyle::paintCheckBadge(QPainter &p, const QRectF &card, bool rightToLeft)
{
    const QRectF badge = checkBadgeRect(card, rightToLeft);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::primary());
    p.drawEllipse(badge);
    glyph::paint(&p, badge, kCardCheck, kCheckPx, QColor(Qt::white));
    p.restore();
}

void ItemCardStyle::paintRarityLabel(QPainter &p, const QRectF &box, const QString &text, const QColor &colour)
{
    QFont font = TextStyleSpec{kRarityPx, 700, kRaritySpacing}.font();
    const double wide = QFontMetricsF(font).horizontalAdvance(text);
    // Text 90 px wide in a box of 70 gets int(11 * 70 / 90) = 8 px. The floor of 6 px wins over
    // fitting the box.
    if (wide > box.width() && wide > 0)
        font.setPixelSize(std::max(6, int(kRarityPx * box.width() / wide)));
    p.save();
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
}

} // namespace cosmetics
