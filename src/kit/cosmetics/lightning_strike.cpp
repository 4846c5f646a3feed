/*
 * Plays a lightning strike over an avatar, on a separate layer widget that belongs to the window.
 * A new trigger starts the timeline and the ticker; each tick advances the time and places the
 * layer, whose paint event calls back into paintLayer(). The shapes and glow pictures are made in
 * the layer's coordinates around m_centre, so following the avatar means moving the layer and not
 * rebuilding them. During the pop the avatar is drawn from a grabbed picture and the real one is
 * made transparent; endPlay() undoes both.
 */
#include "kit/cosmetics/lightning_strike.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "core/base/frame_ticker.h"
#include "core/cosmetics/lightning.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "kit/cosmetics/lightning_stroke.h"
#include "kit/desktop/reduced_motion.h"

namespace cosmetics {

namespace strike = avatar_strike;

namespace {

constexpr double kGlowWidth = 0.16; // x size
constexpr double kGlowAlpha = 0.55;
constexpr double kGlowSigma = 8;    // px
constexpr double kCoreWidth = 0.05; // x size
constexpr double kFlashMax = 1.4;   // x size: the flash's radius at its end
// How far the layer reaches from the avatar's centre, in sizes: the bolt's top, and the spark
// lines' reach on the other sides; plus the glow's soft edge in px.
constexpr double kReachUp = 2.4;
constexpr double kReachAround = 2.0;
// Three sigmas of blur and 4 px more: 3 * 8 + 4 = 28 px.
constexpr double kEdgePx = 3 * kGlowSigma + 4;

QList<QPointF> pointsOf(const auto &array)
{
    return QList<QPointF>(array.begin(), array.end());
}

} // namespace

// The layer over the window that the strike is painted on; it takes no input.
class StrikeLayer : public QWidget
{
public:
    // The window is the Qt parent, so the layer can be deleted with the window before its owner;
    // both sides therefore hold the other in a QPointer.
    StrikeLayer(LightningStrike *owner, QWidget *window) : QWidget(window), m_owner(owner)
    {
        setObjectName(QStringLiteral("lightning_strike_layer"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_owner)
            return;
        QPainter p(this);
        m_owner->paintLayer(p);
    }

private:
    QPointer<LightningStrike> m_owner;
};

// Takes over the child and prepares a first shape, so that boltTop() has a bolt to read before any
// play. The ticker is not started here. For size 40, m_centre is (2 * 40 + 28, 2.4 * 40 + 28) =
// (108, 124).
LightningStrike::LightningStrike(QWidget *child, int size, int trigger, TimerSource &timers, const Clock &clock,
                                 QWidget *parent)
    : QWidget(parent), m_child(child), m_size(std::max(1, size)), m_timeline(trigger),
      m_ticker(new FrameTicker(
          timers, clock, [this](double dt) { frame(dt); }, this))
{
    setObjectName(QStringLiteral("lightning_strike"));
    m_child->setParent(this);
    m_child->move(0, 0);
    m_child->show();
    const double reach = kReachAround * m_size + kEdgePx;
    m_centre = QPointF(reach, kReachUp * m_size + kEdgePx);
    m_shape = strike::shapeFor(trigger, m_centre, m_size);
}

LightningStrike::~LightningStrike()
{
    // The layer is the window's child, not this view's, so it would outlive the view. If the
    // window has already deleted it, the pointer is null and this does nothing.
    delete m_layer.data();
}

QSize LightningStrike::sizeHint() const
{
    return m_child->sizeHint();
}

QPointF LightningStrike::centre() const
{
    // The avatar box is in the child's coordinates; adding the child's position brings it into
    // this view's.
    const QRectF box = m_avatarBox ? m_avatarBox->translated(m_child->pos()) : QRectF(m_child->geometry());
    return box.center();
}

void LightningStrike::resizeEvent(QResizeEvent *event)
{
    m_child->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void LightningStrike::hideEvent(QHideEvent *event)
{
    // Hiding this view does not hide the layer, which hangs on the window. The ticker is left
    // alone, so the play's time goes on, and showEvent() joins it wherever it has got to.
    if (m_layer)
        m_layer->hide();
    QWidget::hideEvent(event);
}

void LightningStrike::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (playing())
        placeLayer();
}

void LightningStrike::setTrigger(int trigger)
{
    if (!m_timeline.setTrigger(trigger, desktop::reducedMotion()))
        return;
    m_shape = strike::shapeFor(trigger, m_centre, m_size);
    // ensureGlows() compares only the colour, so without this the new bolt would be drawn with the
    // glow of the old one.
    m_glowsMade = false;
    // An empty picture makes placeLayer() grab the avatar afresh when this play's pop begins.
    m_popped = QPixmap();
    setChildHidden(false);
    m_ticker->stop();
    m_ticker->start();
    // Shows the first frame at once, without waiting for a tick.
    placeLayer();
}

void LightningStrike::stop()
{
    m_timeline.stop();
    m_ticker->stop();
}

void LightningStrike::frame(double dt)
{
    m_timeline.advance(dt * 1000);
    // Running and playing are separate states: a play that no longer runs but still counts as
    // playing needs no more ticks, yet keeps its layer and its current frame.
    if (!m_timeline.running())
        m_ticker->stop();
    if (!m_timeline.playing()) {
        endPlay();
        return;
    }
    placeLayer();
}

void LightningStrike::endPlay()
{
    setChildHidden(false);
    m_popped = QPixmap();
    // The layer is hidden, not deleted; the next play in the same window uses it again.
    if (m_layer)
        m_layer->hide();
}

// Called at the start, on each frame of a play and when the view is shown again, so the layer
// follows an avatar that moves meanwhile.
void LightningStrike::placeLayer()
{
    if (!isVisible())
        return;
    QWidget *host = window();
    // The view may have been moved to another window. Deleting the layer clears the QPointer, and
    // the next test then makes one in the new window.
    if (m_layer && m_layer->parentWidget() != host)
        delete m_layer.data();
    if (!m_layer)
        m_layer = new StrikeLayer(this, host);
    // Puts m_centre of the layer on the avatar's centre. With the view at (300, 200) in the
    // window, its centre at (20, 20) and m_centre (108, 124), the layer starts at (212, 96).
    const QPointF origin = QPointF(mapTo(host, QPoint(0, 0))) + centre() - m_centre;
    const QRect box(origin.toPoint(), QSize(int(std::ceil(2 * m_centre.x())),
                                            int(std::ceil(m_centre.y() + kReachAround * m_size + kEdgePx))));
    if (m_layer->geometry() != box)
        m_layer->setGeometry(box);
    // Raised each time, as a sibling shown or raised since the last frame would cover the strike.
    m_layer->raise();
    m_layer->show();
    m_layer->update();
    // The avatar is drawn popped on the layer; underneath it is hidden until the pop ends.
    const bool popping = strike::popScale(t()) != 1;
    // Grabbed once, on the first frame of the pop. The hiding effect has to be off by then, or the
    // picture would come out transparent.
    if (popping && m_popped.isNull()) {
        setChildHidden(false);
        m_popped = m_child->grab();
    }
    setChildHidden(popping);
}

// Uses a zero opacity effect instead of hide(), so the child keeps its place and still gets input.
void LightningStrike::setChildHidden(bool hidden)
{
    // An avatar with an effect of its own keeps it (setting another would delete it) and stays
    // shown under its popped picture; only the effect set here is ever taken off again.
    QGraphicsEffect *current = m_child->graphicsEffect();
    // The QPointer turns null when the effect is deleted, so an effect set by someone else is not
    // taken for ours.
    const bool ours = m_hider && current == m_hider;
    if (hidden == ours || (current && !ours))
        return;
    if (hidden) {
        m_hider = new QGraphicsOpacityEffect(m_child);
        m_hider->setOpacity(0);
        m_child->setGraphicsEffect(m_hider);
    } else {
        // Qt deletes the effect it removes, which also clears m_hider.
        m_child->setGraphicsEffect(nullptr);
    }
}

void LightningStrike::ensureGlows(const QColor &color)
{
    if (m_glowsMade && m_glowColor == color.rgba())
        return;
    const auto make = [&](const QList<QPointF> &points) {
        // Room for half the stroke and the blur: 0.16 * 40 / 2 + 28 = 31.2 px at size 40.
        const double margin = kGlowWidth * m_size / 2 + kEdgePx;
        const QRectF box = QPolygonF(points).boundingRect().adjusted(-margin, -margin, margin, margin);
        Glow glow;
        glow.at = box.topLeft();
        // toSize() rounds, so the extra pixel keeps a box of 50.4 px from losing its last
        // fraction.
        glow.image = QImage(box.size().toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        glow.image.fill(Qt::transparent);
        QPainter p(&glow.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-box.topLeft());
        p.setPen(QPen(colors::withAlpha(color, kGlowAlpha), kGlowWidth * m_size, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.drawPath(lightningPath(points, 1));
        p.end();
        blurImage(glow.image, kGlowSigma);
        return glow;
    };
    m_boltGlow = make(pointsOf(m_shape.bolt));
    m_forkGlow = make(pointsOf(m_shape.fork));
    m_glowColor = color.rgba();
    m_glowsMade = true;
}

void LightningStrike::paintLayer(QPainter &p)
{
    if (!playing())
        return;
    const double t = this->t();
    const double b = m_size;
    const QPointF c = m_centre;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // The avatar, popped about its centre.
    if (!m_popped.isNull()) {
        const double scale = strike::popScale(t);
        // The child's box in the layer's coordinates. A child of 40 px at (0, 0) with its centre
        // at (20, 20) lands at (88, 104) when c is (108, 124).
        const QRectF box(c - centre() + QPointF(m_child->pos()), QSizeF(m_child->size()));
        p.save();
        p.translate(c);
        p.scale(scale, scale);
        p.translate(-c);
        // The source is the pixmap's full pixel rectangle, so a grab with more pixels than the
        // child's size is scaled into the box.
        p.drawPixmap(box, m_popped, QRectF(m_popped.rect()));
        p.restore();
    }

    // The bolt and its fork: the blurred glow laid on as far as the stroke has come, the core
    // stroked over it.
    if (const double fade = strike::boltFade(t); fade > 0) {
        // Must come before the parts are drawn, as it fills the glow pictures they refer to. A
        // changed theme colour remakes them here.
        ensureGlows(AppColors::primaryLight());
        const struct
        {
            const Glow &glow;
            QList<QPointF> points;
            double fraction;
        } parts[] = {{m_boltGlow, pointsOf(m_shape.bolt), strike::drawFraction(t)},
                     {m_forkGlow, pointsOf(m_shape.fork), strike::forkFraction(t)}};
        const QPen core(colors::withAlpha(Qt::white, fade), kCoreWidth * b, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        for (const auto &part : parts) {
            if (part.fraction <= 0)
                continue;
            p.save();
            const QPainterPath drawn = lightningPath(part.points, part.fraction);
            if (part.fraction < 1) {
                // While it grows, the glow is shown around the part drawn so far, out to where
                // its blur has all but faded.
                QPainterPathStroker around;
                // Three sigmas, 24 px, on either side of the stroke: 6.4 + 48 = 54.4 px at size
                // 40.
                around.setWidth(kGlowWidth * b + 6 * kGlowSigma);
                around.setCapStyle(Qt::RoundCap);
                around.setJoinStyle(Qt::RoundJoin);
                p.setClipPath(around.createStroke(drawn));
            }
            p.setOpacity(fade);
            p.drawImage(part.glow.at, part.glow.image);
            // Drops the clip and the opacity before the core is stroked; the core's pen already
            // carries the fade, which would otherwise count twice.
            p.restore();
            p.setPen(core);
            p.setBrush(Qt::NoBrush);
            p.drawPath(drawn);
        }
    }

    // The flash: one gradient picture per size, scaled and faded.
    if (const auto flash = strike::flash(t, b)) {
        const double largest = kFlashMax * b;
        // At size 40 the largest radius is 56 px and the picture 112 px wide. It is made at the
        // largest radius so that smaller flashes are scaled down from it.
        if (m_flash.isNull() || m_flash.width() != int(std::ceil(2 * largest))) {
            const int side = int(std::ceil(2 * largest));
            m_flash = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
            m_flash.fill(Qt::transparent);
            QPainter fp(&m_flash);
            fp.setRenderHint(QPainter::Antialiasing);
            QRadialGradient g(QPointF(side / 2.0, side / 2.0), side / 2.0);
            g.setColorAt(0, colors::withAlpha(Qt::white, 0.9));
            g.setColorAt(0.5, colors::withAlpha(QColor::fromRgba(strike::kGold), 0.45));
            g.setColorAt(1, Qt::transparent);
            fp.setPen(Qt::NoPen);
            fp.setBrush(g);
            fp.drawEllipse(QRectF(0, 0, side, side));
        }
        p.save();
        p.setOpacity(flash->opacity);
        p.drawImage(QRectF(c.x() - flash->radius, c.y() - flash->radius, 2 * flash->radius, 2 * flash->radius),
                    m_flash);
        p.restore();
    }

    // The spark lines: white for the odd ones, gold for the even ones.
    const QList<strike::SparkStroke> sparks = strike::sparkStrokes(m_shape, t, c, b);
    for (qsizetype i = 0; i < sparks.size(); ++i) {
        const strike::SparkStroke &s = sparks[i];
        // Counted from 1, so index 0 is odd and white.
        const QColor ink = (i + 1) % 2 == 1 ? QColor(Qt::white) : QColor::fromRgba(strike::kGold);
        p.setPen(QPen(colors::withAlpha(ink, s.opacity), s.width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(s.from, s.to);
    }
}

} // namespace cosmetics
