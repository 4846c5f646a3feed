#pragma once
// A card that sells one Sparks pack: its prize art (a spark on a glow, with ornaments that grow
// with the pack's tier), the Sparks it holds, an optional chip of the plan days it buys and a buy
// bar with the price. Four looks by the pack's place in its list; the third is raised and framed.
// The art of every look but the first breathes with the shine while the tile is on screen; a
// hovered tile grows a little and lights up over 160 ms. Without motion nothing animates.
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/sparks/sparks_records.h"

class AppContext;
class FrameTicker;
class QPainter;
class SparksShine;

namespace sparks {

// The art of a pack tier (0..3) in `box` (drawn on a grid 100 units wide), breathing with `phase`
// (0..1, twice a cycle). Its glow is a picture made once per size and colour, only faded.
void paintPackPrize(QPainter &painter, const QRectF &box, int tier, const QColor &color, double phase);
// The glow's opacity at its middle: 0.32 + 0.08 x tier + 0.08 x |sin(2 pi phase)|.
double prizeGlowAlpha(int tier, double phase);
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
    static constexpr int kHoverMs = 160;
    static constexpr double kHoverGrowth = 0.04;

    SparksPackTile(AppContext &app, const SparksPack &pack, int index, std::function<void()> onTap,
                   QWidget *parent = nullptr);
    ~SparksPackTile() override;

    void setBusy(bool busy);
    void setDaysLabel(const std::optional<QString> &label);
    const std::optional<QString> &daysLabel() const { return m_days; }
    // The shine's phase (0..1); tiles of a single look and reduced motion keep 0.
    void setPhase(double phase);
    double phase() const { return m_phase; }
    // Whether the art breathes with a shine of its own (not the first look, not without motion,
    // not while busy), and whether that shine is running now.
    bool shines() const;
    bool shineRunning() const;
    // How far the hover has come, 0 (resting) .. 1 (hovered); the card is 1 + 0.04 x this large.
    double hoverProgress() const { return m_hoverAt; }
    double scale() const;
    int tier() const { return m_tier; }
    bool featured() const { return m_index == 2; }
    QString barText() const;
    // The busy spinner's turn in degrees, and whether it is turning (only while busy and shown,
    // never without motion).
    double spinnerAngle() const { return m_spinAngle; }
    bool spinning() const;
    static constexpr double kSpinTurnMs = 1000;
    // The card glows blurred so far, for all tiles (one per size, colour and tier).
    static int glowsMade() { return s_glowsMade; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void hoverTo(bool hover);
    void hoverFrame(double dt);
    void syncShine();
    void syncSpinner();
    QRectF artRect() const;
    const QImage &glowPicture(const QSizeF &card, const QColor &look);

    SparksPack m_pack;
    int m_index;
    int m_tier;
    std::function<void()> m_onTap;
    std::optional<QString> m_days;
    bool m_busy = false;
    bool m_hover = false;
    bool m_still;         // reduced motion, read once
    double m_hoverAt = 0; // 0..1
    double m_phase = 0;
    FrameTicker *m_hoverTicker;
    FrameTicker *m_spinTicker = nullptr; // none without motion
    double m_spinAngle = 0;
    SparksShine *m_shine = nullptr;
    static inline int s_glowsMade = 0;
};
