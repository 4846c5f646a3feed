#pragma once
// Wraps an avatar and strikes it with a short bolt of lightning each time its play counter rises:
// the bolt draws itself down onto the avatar's centre with a fork, a white and gold flash bursts,
// the avatar pops and sixteen spark lines fly out (core/cosmetics/avatar_strike has the timeline
// and the shapes). The effect is drawn on a layer over the window, so the bolt, which starts 2.4
// sizes above the centre, is not cut off by the avatar's box; between plays there is no layer and
// the avatar is shown as is. Frames come from a FrameTicker; reduced motion is read at each play.
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "core/cosmetics/avatar_strike.h"

class Clock;
class FrameTicker;
class QGraphicsOpacityEffect;
class TimerSource;

namespace cosmetics {

class LightningStrike : public QWidget
{
    Q_OBJECT

public:
    // `child` (made a child of this view) is the avatar of `size` px; nothing plays for `trigger`.
    LightningStrike(QWidget *child, int size, int trigger, TimerSource &timers, const Clock &clock,
                    QWidget *parent = nullptr);
    ~LightningStrike() override;

    // A counter above the previous one plays the strike (from the start, with a new bolt, if one
    // plays); an equal or lower one does nothing.
    void setTrigger(int trigger);
    int trigger() const { return m_timeline.trigger(); }
    // Rests the play where it is; its frame stays shown until a new play.
    void stop();

    bool playing() const { return m_timeline.playing(); }
    double t() const { return m_timeline.t(); }
    int effectSize() const { return m_size; }
    QWidget *child() const { return m_child; }
    // The layer the strike is drawn on while it plays (none between plays); for tests.
    QWidget *layer() const { return m_layer; }
    // The avatar's box inside the child (an avatar with room for a hat around it), in the child's
    // coordinates; the strike lands on its centre. None: the whole child.
    void setAvatarBox(const std::optional<QRectF> &box) { m_avatarBox = box; }
    // Where the bolt starts and the avatar's centre, in this view's coordinates.
    QPointF boltTop() const { return m_shape.bolt.front() - m_centre + centre(); }
    QPointF centre() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class StrikeLayer;
    void frame(double dt);
    void placeLayer();
    void endPlay();
    void setChildHidden(bool hidden);
    void paintLayer(QPainter &p);
    void ensureGlows(const QColor &color);

    QWidget *m_child;
    int m_size;
    avatar_strike::Timeline m_timeline;
    FrameTicker *m_ticker;
    QPointer<QWidget> m_layer;
    // The play's shapes around m_centre, the centre in the layer's coordinates when they were made.
    avatar_strike::Shape m_shape;
    QPointF m_centre;
    // Made once per play, size and colour and only composited per frame.
    struct Glow
    {
        QImage image;
        QPointF at; // its top left in the layer's coordinates
    };
    Glow m_boltGlow;
    Glow m_forkGlow;
    QRgb m_glowColor = 0;
    bool m_glowsMade = false;
    QImage m_flash;   // the flash at its largest radius
    QPixmap m_popped; // the avatar as it was when its pop began
    // Hides the avatar under its popped picture.
    QPointer<QGraphicsOpacityEffect> m_hider;
    std::optional<QRectF> m_avatarBox;
};

} // namespace cosmetics
