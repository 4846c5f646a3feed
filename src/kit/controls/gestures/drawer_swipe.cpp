/*
 * Recognises horizontal swipes from mouse drags and sideways scrolls and reports each as one
 * onStart and one onEnd with a velocity. The detector translates widget events to window
 * coordinates and feeds the recognizer, which follows one drag or scroll at a time. Exclusion
 * areas record the pointers pressed in them in a process-wide set, and the recognizer consults it
 * only when a drag passes the slop. By then the press has reached both sides, so their order of
 * delivery does not matter. Neither side consumes events.
 */
#include "kit/controls/gestures/drawer_swipe.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QSet>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "kit/controls/gestures/subtree_events.h"
#include "core/base/clock.h"

namespace {

QSet<qint64> &claimed()
{
    static QSet<qint64> set;
    return set;
}

QList<DrawerSwipeExclusion *> &exclusions()
{
    static QList<DrawerSwipeExclusion *> list;
    return list;
}

qreal windowXOf(const QWidget *receiver, const QSinglePointEvent *event)
{
    return receiver->mapTo(receiver->window(), event->position()).x();
}

} // namespace

qint64 pointerIdOf(const QPointerEvent *event)
{
    const qint64 device = event->pointingDevice() ? event->pointingDevice()->systemId() : 0;
    const qint64 point = event->pointCount() > 0 ? event->points().front().id() : 0;
    // Device in the upper 32 bits, point in the lower: device 3 with point 1 gives 3 * 2^32 + 1.
    // An event without a device or points uses 0 for that half.
    return (device << 32) ^ (point & 0xffffffff);
}

// ---- DrawerSwipeExclusion

DrawerSwipeExclusion::DrawerSwipeExclusion(QWidget *child, qreal edgeMargin, QWidget *parent)
    : QWidget(parent), m_edgeMargin(edgeMargin)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    new SubtreeEvents(this, [this](QWidget *receiver, QEvent *event) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const qint64 id = pointerIdOf(mouse);
            // A new press is judged afresh.
            claimed().remove(id);
            if (inClaimZone(windowXOf(receiver, mouse))) {
                claimed().insert(id);
                m_mine.push_back(id);
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // With several buttons down the claim lasts until the last one is released.
            if (mouse->buttons() == Qt::NoButton)
                claimed().remove(pointerIdOf(mouse));
        }
        return false; // translucent: the content gets every event
    });
    exclusions().append(this);
}

DrawerSwipeExclusion::~DrawerSwipeExclusion()
{
    exclusions().removeAll(this);
    // An area that goes away while a button is held lets go of its pointers.
    for (qint64 id : m_mine)
        claimed().remove(id);
}

bool DrawerSwipeExclusion::inClaimZone(qreal windowX) const
{
    const qreal width = window() ? window()->width() : std::numeric_limits<qreal>::infinity();
    // Both ends belong to the zone: with a margin of 20 in a window 800 px wide, x from 20 to 780
    // is claimed and the strips outside it stay free for drawers.
    return windowX >= m_edgeMargin && windowX <= width - m_edgeMargin;
}

bool DrawerSwipeExclusion::claims(qint64 pointerId)
{
    return claimed().contains(pointerId);
}

int DrawerSwipeExclusion::claimedCount()
{
    return int(claimed().size());
}

bool DrawerSwipeExclusion::excludesWheel(const QWidget *receiver, qreal windowX)
{
    // A scroll has no press that could have claimed a pointer, so the area is found from the
    // receiver's ancestors and the position at the time of the event.
    for (const DrawerSwipeExclusion *area : exclusions()) {
        if ((area == receiver || area->isAncestorOf(receiver)) && area->inClaimZone(windowX))
            return true;
    }
    return false;
}

// ---- DrawerSwipeRecognizer

bool DrawerSwipeRecognizer::isPointerAllowed(qint64 pointerId) const
{
    return !DrawerSwipeExclusion::claims(pointerId);
}

void DrawerSwipeRecognizer::pointerDown(qint64 id, QPointF windowPos, quint64 timestampMs)
{
    // A second press during a running swipe must not replace its pointer or start position, or the
    // first pointer's release would no longer end it.
    if (m_started)
        return;
    m_down = true;
    m_pointer = id;
    m_startPos = windowPos;
    m_samples.clear();
    addSample(windowPos.x(), timestampMs);
}

void DrawerSwipeRecognizer::pointerMove(qint64 id, QPointF windowPos, quint64 timestampMs)
{
    if (!m_down || id != m_pointer)
        return;
    addSample(windowPos.x(), timestampMs);
    if (m_started)
        return;
    const QPointF moved = windowPos - m_startPos;
    // Exactly 18 px is not enough yet. Vertical movement alone decides nothing; the direction is
    // judged only once the horizontal part passes the slop.
    if (std::abs(moved.x()) <= kSlop)
        return;
    // Asked once the press has been seen by every area inside the detector.
    if (std::abs(moved.x()) <= std::abs(moved.y()) || !isPointerAllowed(id)) {
        // Gives up on the whole press: after a move of (20, 25) the drag stays rejected even if it
        // turns horizontal later, while (20, 10) starts a swipe.
        m_down = false;
        return;
    }
    // Set before the callback so that isActive() is already true inside it. onStart gets the place
    // of the press, not the point where the slop was passed.
    m_started = true;
    if (onStart)
        onStart(m_startPos);
}

void DrawerSwipeRecognizer::pointerUp(qint64 id, QPointF windowPos, quint64 timestampMs)
{
    if (!m_down || id != m_pointer)
        return;
    addSample(windowPos.x(), timestampMs);
    m_down = false;
    if (m_started)
        finish();
}

void DrawerSwipeRecognizer::pointerCancel(qint64 id)
{
    if (id != m_pointer)
        return;
    m_down = false;
    // Without samples the velocity is 0, so a cancelled swipe still gets its onEnd but not as a
    // fling.
    m_samples.clear();
    if (m_started)
        finish();
}

void DrawerSwipeRecognizer::wheel(qreal dx, QPointF windowPos, quint64 timestampMs, bool ended, QObject *timerContext)
{
    // A pressed pointer has priority; scroll steps during it are dropped.
    if (m_down)
        return;
    if (!m_wheel) {
        // An end event or an empty step cannot open a swipe, so a late end after the quiet timer
        // has fired does nothing.
        if (ended || dx == 0)
            return;
        m_wheel = true;
        m_started = true;
        // The steps are summed into a position that starts at 0, which lets scrolls share the
        // sample list and velocity code with drags.
        m_wheelX = 0;
        m_samples.clear();
        addSample(0, timestampMs);
        if (onStart)
            onStart(windowPos);
    }
    m_wheelX += dx;
    addSample(m_wheelX, timestampMs);
    // Each step restarts the quiet spell; for devices that send no end phase this timer is what
    // closes the swipe.
    if (m_wheelTimer)
        m_wheelTimer->cancel();
    m_wheelTimer.reset();
    if (ended) {
        finish();
        return;
    }
    m_wheelTimer = m_timers.start(timerContext, kWheelQuiet, [this] {
        m_wheelTimer.reset();
        finish();
    });
}

void DrawerSwipeRecognizer::addSample(qreal x, quint64 t)
{
    m_samples.push_back({x, t});
    // Drops samples more than 100 ms older than the newest but keeps two, so a velocity can still
    // be formed. With samples at 0, 60 and 130 ms the first goes; with only 0 and 500 ms both
    // stay.
    while (m_samples.size() > 2 && t - m_samples.front().t > kVelocityWindowMs)
        m_samples.erase(m_samples.begin());
}

qreal DrawerSwipeRecognizer::velocity() const
{
    if (m_samples.size() < 2)
        return 0;
    const Sample &first = m_samples.front();
    const Sample &last = m_samples.back();
    // The floor of 16 ms prevents a division by zero and tames bursts: 40 px within one timestamp
    // gives 40 * 1000 / 16 = 2500 px/s.
    const quint64 dt = std::max<quint64>(last.t - first.t, 16);
    return (last.x - first.x) * 1000.0 / qreal(dt);
}

void DrawerSwipeRecognizer::finish()
{
    // Taken before the samples are cleared. The state is reset before onEnd runs, so the callback
    // finds the recognizer idle.
    const qreal v = velocity();
    m_started = false;
    m_wheel = false;
    m_samples.clear();
    if (m_wheelTimer)
        m_wheelTimer->cancel();
    m_wheelTimer.reset();
    if (onEnd)
        onEnd(v);
}

// ---- DrawerSwipeDetector

DrawerSwipeDetector::DrawerSwipeDetector(TimerSource &timers, QWidget *child, std::function<void(QPointF)> onStart,
                                         std::function<void(qreal)> onEnd, QWidget *parent)
    : QWidget(parent), m_recognizer(std::make_unique<DrawerSwipeRecognizer>(timers))
{
    m_recognizer->onStart = std::move(onStart);
    m_recognizer->onEnd = std::move(onEnd);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    new SubtreeEvents(this, [this](QWidget *receiver, QEvent *event) { return handle(receiver, event); });
}

DrawerSwipeDetector::~DrawerSwipeDetector() = default;

bool DrawerSwipeDetector::handle(QWidget *receiver, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Window coordinates, because successive events may come from different child widgets with
        // different origins.
        const QPointF pos = receiver->mapTo(window(), mouse->position());
        const qint64 id = pointerIdOf(mouse);
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
            m_recognizer->pointerDown(id, pos, mouse->timestamp());
        else if (event->type() == QEvent::MouseMove)
            m_recognizer->pointerMove(id, pos, mouse->timestamp());
        else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
            m_recognizer->pointerUp(id, pos, mouse->timestamp());
        return false; // translucent: the content keeps its clicks
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        // Touchpads that report pixels are used directly. Otherwise the angle, in eighths of a
        // degree, is taken as px: a usual wheel notch of 120 counts as 120 px.
        const qreal dx = !pixels.isNull() ? pixels.x() : angle.x();
        const qreal dy = !pixels.isNull() ? pixels.y() : angle.y();
        const bool ended = wheel->phase() == Qt::ScrollEnd;
        const QPointF pos = receiver->mapTo(window(), wheel->position());
        // Direction and exclusion decide only whether a scroll may start a swipe. Once one is
        // active every step goes through, including the closing event, which often carries no
        // movement and would fail the direction test.
        if (!m_recognizer->isActive() &&
            (std::abs(dx) <= std::abs(dy) || DrawerSwipeExclusion::excludesWheel(receiver, pos.x())))
            return false;
        m_recognizer->wheel(dx, pos, wheel->timestamp(), ended, this);
        return false;
    }
    default:
        return false;
    }
}
