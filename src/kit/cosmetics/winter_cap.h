#pragma once
// The cap of settled snow on the avatar of an author who wears no hat: its shape drawn from a
// seed (the same seed, the same cap), 13 px high, in the season's snow colour with a short shadow.
// WinterCap is the view; painted lists call paintSnowCap.
#include <QPainterPath>
#include <QWidget>

class WinterSnow;

namespace cosmetics {

inline constexpr double kSnowCapHeight = 13; // px

// The cap's outline for a box `width` wide, from its top-left corner.
QPainterPath snowCapPath(double width, int seed);
// The cap in the top of `box` (its width), with its shadow, for a light or dark palette.
void paintSnowCap(QPainter &p, const QRectF &box, int seed, bool light);

// A cap `width` wide: 13 px high while the snow shows (on and in season), else no height at all.
// It follows the switch; the season is read again whenever the switch changes.
class WinterCap : public QWidget
{
    Q_OBJECT

public:
    WinterCap(WinterSnow &snow, double width, int seed, QWidget *parent = nullptr);
    bool showing() const { return m_showing; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    WinterSnow &m_snow;
    double m_width;
    int m_seed;
    bool m_showing = false;
};

} // namespace cosmetics
