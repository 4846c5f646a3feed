#pragma once
// A worn clan tag next to a name: the three characters on a light wash of the theme's accent,
// sized by the name's font size, with "Clan tag of <server>" as its tooltip and its spoken name.
// Nothing at all without a clan.
#include <QWidget>

#include <optional>

#include "core/services/cosmetics/worn_cosmetics.h"

class QPainter;

namespace cosmetics {

// The chip's box for a tag of font size `fontSize` filling `box`: the accent's wash inside a
// 1 px line of it, corners of 0.35 × the size (painted lists draw the tag on it themselves).
void paintClanTagChipBox(QPainter &p, const QRectF &box, double fontSize);
// The whole chip of `tag` for painted lists: its size at font size `fontSize`, and the chip
// painted in `box` (a box of that size).
QSizeF clanTagChipSize(const QString &tag, double fontSize);
void paintClanTagChip(QPainter &p, const QRectF &box, const QString &tag, double fontSize);

class ClanTagChip : public QWidget
{
    Q_OBJECT

public:
    ClanTagChip(std::optional<ClanTag> clan, double fontSize, QWidget *parent = nullptr);

    void setClan(const std::optional<ClanTag> &clan);
    const std::optional<ClanTag> &clan() const { return m_clan; }
    double fontSize() const { return m_size; }
    // The inner margins (left/right, top/bottom) and the corner radius for the font size.
    QMarginsF padding() const;
    double radius() const { return 0.35 * m_size; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relabel();

    std::optional<ClanTag> m_clan;
    double m_size;
};

} // namespace cosmetics
