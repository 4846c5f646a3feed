#pragma once
// The one look of every item card (hats, weapons, vehicles): the surface, its border, the ring of
// the selected card, the check badge at its top end corner and the rarity label.
#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace cosmetics {

struct ItemCardStyle
{
    static constexpr double kRadius = 13;
    static constexpr double kRingWidth = 2;
    static constexpr double kBadge = 18; // px, the check badge's side
    static constexpr double kBadgeInset = 4;
    static constexpr double kRarityPx = 11;

    static QColor surface();
    static QColor border();
    static QColor muted();
    // The card's background: the surface inside a 1 px border.
    static void paintDecoration(QPainter &p, const QRectF &card);
    // The 2 px ring of a selected card; nothing otherwise.
    static void paintRing(QPainter &p, const QRectF &card, bool selected);
    // The primary circle with a white check mark, 4 px from the top and the end edge.
    static void paintCheckBadge(QPainter &p, const QRectF &card, bool rightToLeft);
    static QRectF checkBadgeRect(const QRectF &card, bool rightToLeft);
    // The rarity text in `colour`, bold, spaced, on one line, shrunk to fit `box`.
    static void paintRarityLabel(QPainter &p, const QRectF &box, const QString &text, const QColor &colour);
};

} // namespace cosmetics
