#pragma once
// The views stacked around an avatar for its hat: the back layer (HatBackdrop), the front layer
// with its tip (HatOverlay), and HatRoom, which leaves the room hat and weapon need around an
// avatar. Both layers are placed by their parent at placement() (relative to the avatar's
// top-left corner) and draw cached pictures only.
#include <QPointer>
#include <QTransform>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

#include "core/cosmetics/hat_geometry.h"
#include "core/services/cosmetics/worn_cosmetics.h"

namespace cosmetics {

// The tip's strength at `progress` (0..1 of its 900 ms): the eased progress rising to 1 over its
// first half and back to 0 over its second.
double tipCurve(double progress);
// The tip transform of a hat layer drawn in a square of the placement's size, about the
// placement's origin: lifted, tilted (hats without a back layer only) and scaled.
QTransform tipTransform(const Hat &hat, double size, bool big, double tip, double popScale = 1, double popRotate = 0);

class HatBackdrop : public QWidget
{
    Q_OBJECT

public:
    explicit HatBackdrop(QWidget *parent = nullptr);
    void setHat(double size, const std::optional<QString> &hatId, const std::optional<HatTint> &tint);
    // Where the layer goes relative to the avatar's top-left corner; empty when nothing is drawn.
    QRectF placement() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size = 40;
    std::optional<QString> m_hatId;
    std::optional<HatTint> m_tint;
};

class HatOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTipMs = 900;

    explicit HatOverlay(QWidget *parent = nullptr);
    void setHat(double size, const std::optional<QString> &hatId, const std::optional<HatTint> &tint);
    // A false-to-true change plays a big tip.
    void setTipNow(bool tipNow);
    // Plays a big tip after appearing, on pointer entry and on a click.
    void setInteractive(bool interactive);
    void setGlow(bool glow);
    // Pointer entry plays a small tip even when not interactive.
    void setTipOnHover(bool tipOnHover);
    QRectF placement() const;
    // Draws the layer this much (each under a pixel) right of and below the view's corner, so a
    // parent that places the view on whole pixels keeps the placement's fraction.
    void setSubpixelOffset(QPointF offset);

    void playTip(bool big);
    bool tipping() const { return m_tip.state() == QAbstractAnimation::Running; }
    bool bigTip() const { return m_big; }
    int tipsPlayed() const { return m_tipsPlayed; }
    // The transform the front layer is drawn with now.
    QTransform currentTransform() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void queueFirstTip();

    double m_size = 40;
    std::optional<QString> m_hatId;
    std::optional<HatTint> m_tint;
    QPointF m_offset;
    bool m_tipNow = false;
    bool m_interactive = false;
    bool m_glow = false;
    bool m_tipOnHover = false;
    bool m_big = true;
    bool m_firstTipQueued = false;
    int m_tipsPlayed = 0;
    QVariantAnimation m_tip;
};

// Holds an avatar view with the room its hat and weapon need on every side.
class HatRoom : public QWidget
{
    Q_OBJECT

public:
    explicit HatRoom(QWidget *child, QWidget *parent = nullptr);
    void setCosmetics(double size, const std::optional<QString> &hatId, const std::optional<QString> &weaponId);
    Insets room() const { return m_room; }

private:
    Insets m_room;
};

} // namespace cosmetics
