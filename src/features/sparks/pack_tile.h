#pragma once
// A card that sells one Sparks pack: its prize art (a spark on a glow, with ornaments that grow
// with the pack's tier), the Sparks it holds, an optional chip of the plan days it buys and a buy
// bar with the price. Four looks by the pack's place in its list; the third is raised and framed.
#include <QWidget>

#include <functional>
#include <optional>

#include "core/sparks/sparks_records.h"

class QPainter;

namespace sparks {

// The art of a pack tier (0..3) in `box` (drawn on a grid 100 units wide), breathing with `phase`
// (0..1, twice a cycle).
void paintPackPrize(QPainter &painter, const QRectF &box, int tier, const QColor &color, double phase);
// The ribbon over a tile: "sparks_popular" for "m", "sparks_best_value" for "xl", with " · +N%"
// for a bonus of 5 % or more, or the bonus alone; empty for neither.
QString packRibbon(const SparksPack &pack);

} // namespace sparks

class SparksPackTile : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kArtWidth = 150;
    static constexpr int kArtHeight = 129;
    static constexpr int kBarHeight = 56;
    static constexpr int kRaisePx = 10;

    SparksPackTile(const SparksPack &pack, int index, std::function<void()> onTap, QWidget *parent = nullptr);

    void setBusy(bool busy);
    void setDaysLabel(const std::optional<QString> &label);
    // The shine's phase (0..1); tiles of a single look and reduced motion keep 0.
    void setPhase(double phase);
    int tier() const { return m_tier; }
    bool featured() const { return m_index == 2; }
    QString barText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SparksPack m_pack;
    int m_index;
    int m_tier;
    std::function<void()> m_onTap;
    std::optional<QString> m_days;
    bool m_busy = false;
    bool m_hover = false;
    double m_phase = 0;
};
