/*
 * Draws a worn hat in two widgets, one for a part behind the wearer and one for the front, and
 * keeps margins free around a child for what is worn. The hat widgets only resize themselves;
 * their position is left to the owner, who can read it from placement(). The front also plays
 * tips: one animation from 0 to 1 goes through tipCurve() and tipTransform() on each paint.
 * Setters, hover and presses ask for tips, and a tip queued while hidden waits for the show event.
 */
#include "kit/cosmetics/hat_views.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/theme/app_colors.h"
#include "kit/cosmetics/worn_painter.h"

namespace cosmetics {
namespace {

QColor primaryOf(const std::optional<HatTint> &tint)
{
    return tint ? tint->primary : AppColors::primary();
}
QColor secondaryOf(const std::optional<HatTint> &tint)
{
    return tint ? tint->secondary : AppColors::secondary();
}

QRectF placementOf(const Hat *hat, double size)
{
    if (!hat)
        return {};
    const HatPlacement p = wornPlacement(*hat, size);
    return QRectF(p.left, p.top, p.size, p.size);
}

// Applies the size only and ignores the rectangle's position. Sizes round up, so 40.2 takes 41
// pixels, and an empty rectangle still gives a widget of 1 by 1.
void placeIn(QWidget *w, const QRectF &place)
{
    w->resize(std::max(1, int(std::ceil(place.width()))), std::max(1, int(std::ceil(place.height()))));
}

} // namespace

// Goes there and back in one run: the result climbs to 1 while the eased progress reaches 0.5,
// then falls to 0, so eased values of 0.25 and 0.75 both give 0.5. The hat therefore ends where it
// began.
double tipCurve(double progress)
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.3, 0.5), QPointF(0.25, 1.0), QPointF(1, 1));
        return c;
    }();
    const double eased = curve.valueForProgress(std::clamp(progress, 0.0, 1.0));
    return eased < 0.5 ? eased * 2 : (1 - eased) * 2;
}

// At a size of 100 and a full tip, a big tip lifts the hat by 22 and turns it by -18 degrees, a
// small one by 9 and -9. A hat with a back part is lifted by 5 and not turned at all, so popRotate
// has no effect on it.
QTransform tipTransform(const Hat &hat, double size, bool big, double tip, double popScale, double popRotate)
{
    const HatPlacement p = wornPlacement(hat, size);
    const bool back = hat.back.has_value();
    const double k = back ? 0.05 : (big ? 0.22 : 0.09);
    const double tilt = back ? 0 : popRotate - (big ? 18 : 9) * tip;
    QTransform t;
    // The last call acts on the picture first: the origin point moves to zero, then come scale,
    // turn, lift and the way back. With this order the lift goes straight up and not along the
    // tilt.
    t.translate(p.origin.x(), p.origin.y());
    t.translate(0, -k * size * tip);
    t.rotate(tilt);
    t.scale(popScale, popScale);
    t.translate(-p.origin.x(), -p.origin.y());
    return t;
}

HatBackdrop::HatBackdrop(QWidget *parent) : QWidget(parent)
{
    // Lets mouse events through to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void HatBackdrop::setHat(double size, const std::optional<QString> &hatId, const std::optional<HatTint> &tint)
{
    m_size = size;
    m_hatId = hatId;
    m_tint = tint;
    placeIn(this, placement());
    update();
}

// Empty for a hat without a back part; setHat() then shrinks the widget to one pixel and
// paintEvent() draws nothing.
QRectF HatBackdrop::placement() const
{
    const Hat *hat = hatById(m_hatId);
    return hat && hat->back ? placementOf(hat, m_size) : QRectF();
}

void HatBackdrop::paintEvent(QPaintEvent *)
{
    const Hat *hat = hatById(m_hatId);
    if (!hat || !hat->back)
        return;
    QPainter p(this);
    paintHatPicture(&p, QRectF(QPointF(), placement().size()), *hat, HatLayer::back, primaryOf(m_tint),
                    secondaryOf(m_tint));
}

HatOverlay::HatOverlay(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_tip.setDuration(kTipMs);
    m_tip.setStartValue(0.0);
    m_tip.setEndValue(1.0);
    connect(&m_tip, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void HatOverlay::setHat(double size, const std::optional<QString> &hatId, const std::optional<HatTint> &tint)
{
    m_size = size;
    m_hatId = hatId;
    m_tint = tint;
    const QRectF place = placement();
    // A shifted picture spills into one more column or row: 40 by 40 with an offset of (0.5, 0)
    // needs 41 by 40. setSubpixelOffset() does the same sum, so the two setters can come in either
    // order.
    placeIn(this, QRectF(place.topLeft(), place.size() + QSizeF(m_offset.x() ? 1 : 0, m_offset.y() ? 1 : 0)));
    update();
}

void HatOverlay::setSubpixelOffset(QPointF offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    const QRectF place = placement();
    placeIn(this, QRectF(place.topLeft(), place.size() + QSizeF(offset.x() ? 1 : 0, offset.y() ? 1 : 0)));
    update();
}

void HatOverlay::setTipNow(bool tipNow)
{
    // Only the change from off to on starts a tip; repeating true has no effect until a false has
    // come in between.
    const bool rising = tipNow && !m_tipNow;
    m_tipNow = tipNow;
    if (!rising)
        return;
    if (isVisible())
        playTip(true);
    else
        queueFirstTip();
}

void HatOverlay::setInteractive(bool interactive)
{
    m_interactive = interactive;
    setCursor(Qt::ArrowCursor);
    // Asks for a tip on each call with true, even when the hat is interactive already.
    if (interactive)
        queueFirstTip();
}

void HatOverlay::setGlow(bool glow)
{
    m_glow = glow;
    update();
}

void HatOverlay::setTipOnHover(bool tipOnHover)
{
    m_tipOnHover = tipOnHover;
}

QRectF HatOverlay::placement() const
{
    return placementOf(hatById(m_hatId), m_size);
}

void HatOverlay::playTip(bool big)
{
    m_big = big;
    ++m_tipsPlayed;
    m_tip.stop();
    m_tip.start();
}

QTransform HatOverlay::currentTransform() const
{
    const Hat *hat = hatById(m_hatId);
    if (!hat)
        return {};
    // Between tips the progress is taken as 0 and not as the animation's last value, so the hat
    // has neither lift nor tilt from a tip.
    const double progress = tipping() ? m_tip.currentValue().toDouble() : 0.0;
    return tipTransform(*hat, m_size, m_big, tipCurve(progress));
}

// The zero timer lets the current event finish first. Several calls may start several timers, but
// the first to run clears the flag and the rest find nothing to do. While hidden only the flag is
// set, and showEvent() comes back here.
void HatOverlay::queueFirstTip()
{
    m_firstTipQueued = true;
    if (isVisible())
        QTimer::singleShot(0, this, [this] {
            if (m_firstTipQueued && isVisible()) {
                m_firstTipQueued = false;
                playTip(true);
            }
        });
}

void HatOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstTipQueued)
        queueFirstTip();
}

void HatOverlay::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // An interactive hat makes the big tip, one that only tips on hover the small one.
    if (m_interactive || m_tipOnHover)
        playTip(m_interactive);
}

void HatOverlay::mousePressEvent(QMouseEvent *event)
{
    // The base class ignores the press, so it goes on to the parent widget.
    if (!m_interactive) {
        QWidget::mousePressEvent(event);
        return;
    }
    playTip(true);
    event->accept();
}

void HatOverlay::paintEvent(QPaintEvent *)
{
    const Hat *hat = hatById(m_hatId);
    if (!hat)
        return;
    QPainter p(this);
    // The offset is multiplied on the right and so acts after the tip; it is neither turned nor
    // scaled with the hat.
    p.setTransform(currentTransform() * QTransform::fromTranslate(m_offset.x(), m_offset.y()));
    paintHatPicture(&p, QRectF(QPointF(), placement().size()), *hat, HatLayer::front, primaryOf(m_tint),
                    secondaryOf(m_tint), m_glow);
}

HatRoom::HatRoom(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

void HatRoom::setCosmetics(double size, const std::optional<QString> &hatId, const std::optional<QString> &weaponId)
{
    m_room = hatRoomFor(hatId, true, Insets(), weaponId, size);
    // Layout margins are whole pixels and the cast drops the fraction, so 12.7 becomes 12, while
    // m_room keeps the exact values.
    layout()->setContentsMargins(int(m_room.left()), int(m_room.top()), int(m_room.right()), int(m_room.bottom()));
}

} // namespace cosmetics
