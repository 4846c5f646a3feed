/*
 * Draws the crop timeline and turns pointer, wheel and pinch input into requests to the owner.
 * Input never alters the stored times: a drag, zoom or pan calls back, and the picture follows
 * once the owner calls setTimes. Painting, hit testing and dragging all map time to pixels through
 * span(), so what is drawn and what can be grabbed stay in step. A press fixes the grip and the
 * window at that moment, moves are worked out from that snapshot, and the release ends the drag.
 */
#include "features/soundboard/crop_window.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

#include "core/theme/app_colors.h"

using soundboard::CropGrip;

namespace {

constexpr qreal kStripRadius = 10;
constexpr qreal kBoxRadius = 8;
constexpr qreal kBarRadius = 2;
constexpr qreal kGripWidth = 6;
constexpr qreal kStripAlpha = 0.55;
constexpr qreal kSelectedAlpha = 0.75;
constexpr qreal kBoxAlpha = 0.13;
constexpr qreal kWheelStep = 120; // angle units of one wheel notch
constexpr qreal kPixelsPerNotch = 40;

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(alpha);
    return c;
}

} // namespace

CropWindow::CropWindow(Callbacks callbacks, QWidget *parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("add_sound_wave"));
    setMouseTracking(true);
    setMinimumHeight(92);
    setLayoutDirection(Qt::LeftToRight);
    setAttribute(Qt::WA_AcceptTouchEvents);
}

// Stores the times as given, without checking their order or range. The drag snapshot in m_begun
// is left alone, so the owner can call this from within the changed callback while a drag goes on.
void CropWindow::setTimes(qint64 total, qint64 windowStart, qint64 windowEnd, qint64 viewStart, qint64 viewEnd)
{
    m_total = total;
    m_start = windowStart;
    m_end = windowEnd;
    m_viewStart = viewStart;
    m_viewEnd = viewEnd;
    update();
}

void CropWindow::setBars(std::optional<QList<qreal>> bars)
{
    m_bars = std::move(bars);
    update();
}

QRectF CropWindow::windowBox() const
{
    const qreal w = width();
    const qreal a = span().xOf(m_start, w);
    const qreal b = span().xOf(m_end, w);
    // Widens a very short window to the right so it can still be seen and grabbed: ends at x 100
    // and 100.5 give a box from 100 to 102.
    return {a, 0, std::max(b - a, 2.0), qreal(height())};
}

// Gives the area that grabs one end, over the full height of the strip. There is none for the move
// grip or for an end that handleShown rejects; gripAt and paintEvent both rely on this, so a
// handle that is not drawn cannot be grabbed either.
std::optional<QRectF> CropWindow::handleRect(CropGrip grip) const
{
    const qreal w = width();
    const qreal a = span().xOf(m_start, w);
    const qreal b = span().xOf(m_end, w);
    const qreal x = grip == CropGrip::start ? a : b;
    if (grip == CropGrip::move || !soundboard::handleShown(x, w))
        return std::nullopt;
    const soundboard::HandleArea area = soundboard::handleArea(grip, x, (a + b) / 2, w);
    return QRectF(area.left, 0, area.right - area.left, height());
}

std::optional<CropGrip> CropWindow::gripAt(const QPointF &p) const
{
    // Handles are tried before the box, since they can overlap it. Where both handles cover the
    // point, the end handle wins because it comes first in this list.
    for (const CropGrip grip : {CropGrip::end, CropGrip::start})
        if (const std::optional<QRectF> r = handleRect(grip); r && r->contains(p))
            return grip;
    if (windowBox().contains(p))
        return CropGrip::move;
    return std::nullopt;
}

void CropWindow::updateCursor(const QPointF &p)
{
    // During a drag the held grip decides the cursor, so it does not flicker when the pointer
    // leaves the handle or the box.
    const std::optional<CropGrip> grip = m_grip ? m_grip : gripAt(p);
    if (!grip)
        unsetCursor();
    else if (*grip == CropGrip::move)
        setCursor(m_grip ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    else
        setCursor(Qt::SplitHCursor);
}

void CropWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_grip = gripAt(event->position());
    if (!m_grip)
        return QWidget::mousePressEvent(event);
    // The snapshot for the whole drag: mouseMoveEvent applies the distance from m_pressX to this
    // window, not to the current one.
    m_begun = {m_start, m_end};
    m_pressX = event->position().x();
    updateCursor(event->position());
    event->accept();
}

void CropWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_grip) {
        updateCursor(event->position());
        return QWidget::mouseMoveEvent(event);
    }
    // Measured from where the drag began, so the window never drifts from the pointer.
    const soundboard::CropWindowMs next =
        soundboard::dragWindow(*m_grip, m_begun, event->position().x() - m_pressX, width(), span());
    // Calls back only for a real change, so pointer moves that leave the window as it is cost the
    // owner nothing.
    if ((next.start != m_start || next.end != m_end) && m_callbacks.changed)
        m_callbacks.changed(next.start, next.end);
    event->accept();
}

void CropWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_grip && event->button() == Qt::LeftButton) {
        // The grip is cleared before the cursor is updated, otherwise updateCursor would still
        // show the closed hand or the handle cursor of the finished drag.
        m_grip.reset();
        updateCursor(event->position());
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CropWindow::wheelEvent(QWheelEvent *event)
{
    // Qt's angle grows as the wheel turns away from the user; the rules count towards the user.
    QPointF delta = event->pixelDelta();
    // Devices that report no pixels fall back to the angle: a full notch of 120 units counts as 40
    // px, half a notch as 20.
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / kWheelStep * kPixelsPerNotch;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const soundboard::CropSignal signal = soundboard::wheelSignal(
        event->position().x(), width(), span(), -delta.x(), -delta.y(), mods & (Qt::ControlModifier | Qt::MetaModifier),
        mods & Qt::ShiftModifier, bool(m_callbacks.zoom));
    if (signal.zoom && m_callbacks.zoom) {
        m_callbacks.zoom(*signal.zoom, signal.anchor);
        event->accept();
        return;
    }
    // A pan is accepted even without a pan callback, so the enclosing view does not scroll on the
    // same gesture.
    if (signal.panMs) {
        if (m_callbacks.pan)
            m_callbacks.pan(*signal.panMs);
        event->accept();
        return;
    }
    event->ignore(); // the enclosing view scrolls
}

bool CropWindow::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // Qt reports the step of the pinch; the scale is one more than it.
            const soundboard::CropSignal signal = soundboard::pinchSignal(gesture->position().x(), width(), span(),
                                                                          1 + gesture->value(), bool(m_callbacks.zoom));
            // A pinch that gives no zoom falls through to the base class, like all other events.
            if (signal.zoom && m_callbacks.zoom) {
                m_callbacks.zoom(*signal.zoom, signal.anchor);
                return true;
            }
        }
    }
    return QWidget::event(event);
}

void CropWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const qreal h = height();
    const QColor accent = AppColors::soundboard();
    const QColor plain = withAlpha(AppColors::textTertiary(), kStripAlpha);
    const QColor selected = withAlpha(accent, kSelectedAlpha);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kStripRadius, kStripRadius);
    p.setClipPath(clip);
    p.fillRect(rect(), AppColors::deepBackground());

    // A width of 1 makes xOf return the ends as shares of the strip, the form in which barSelected
    // takes them.
    const qreal from = span().xOf(m_start, 1);
    const qreal to = span().xOf(m_end, 1);
    const qreal mid = h / 2;
    if (m_bars && !m_bars->isEmpty()) {
        const int n = int(m_bars->size());
        // Leaves 8 px free at each side. At a width of 480, 58 bars get a pitch of 464 / 58 = 8
        // px: 6 px of bar and 2 px of gap. With very many bars the bar width stops at 1 px.
        const qreal pitch = (w - 16) / n;
        const qreal barWidth = std::max<qreal>(pitch - 2, 1);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < n; ++i) {
            // At a height of 92 a level of 0.5 gives a bar of 38 px; silence still shows as 4 px.
            const qreal barHeight = std::max<qreal>(m_bars->at(i) * (h - 16), 4);
            p.setBrush(soundboard::barSelected(i, n, w, from, to) ? selected : plain);
            p.drawRoundedRect(QRectF(8 + i * pitch, mid - barHeight / 2, barWidth, barHeight), kBarRadius, kBarRadius);
        }
    } else {
        // An empty list of bars is drawn like a missing one, as a centre line with ticks.
        p.setPen(QPen(plain, 2));
        p.drawLine(QPointF(0, mid), QPointF(w, mid));
        p.setPen(QPen(plain, 1.5));
        for (const qint64 t : soundboard::tickTimes(span())) {
            const qreal x = span().xOf(t, w);
            p.drawLine(QPointF(x, mid - 8), QPointF(x, mid + 8));
        }
    }

    const QRectF box = windowBox();
    p.setPen(QPen(accent, 2));
    p.setBrush(withAlpha(accent, kBoxAlpha));
    // Pulled in by 1 px, half the pen's width, so the outline is not cut off at the edges of the
    // widget.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), kBoxRadius, kBoxRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    for (const CropGrip grip : {CropGrip::start, CropGrip::end}) {
        if (!handleRect(grip))
            continue;
        const qreal x = span().xOf(grip == CropGrip::start ? m_start : m_end, w);
        // Keeps the whole grip visible at the edges: at a width of 480 its centre stays within 3
        // to 477. The inner max keeps the upper bound from falling below the lower one in a very
        // narrow widget, which std::clamp does not allow.
        const qreal centre = std::clamp<qreal>(x, kGripWidth / 2, std::max<qreal>(w - kGripWidth / 2, kGripWidth / 2));
        p.drawRoundedRect(QRectF(centre - kGripWidth / 2, h * 0.3, kGripWidth, h * 0.4), 3, 3);
    }
}
