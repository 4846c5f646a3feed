#pragma once
// Horizontal swipes that open side drawers: a mouse drag across the window, or a sideways
// touchpad scroll (a horizontal wheel). Areas that need horizontal drags for themselves (an
// embedded activity) sit inside a DrawerSwipeExclusion, which claims the pointers that go down
// in it, except near the window's left and right edges.
#include <QPointF>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class TimerHandle;
class TimerSource;
class QPointerEvent;
class QWheelEvent;

// An id for the pointer of an event: the device and the touch point (0 for a mouse).
qint64 pointerIdOf(const QPointerEvent *event);

class DrawerSwipeExclusion : public QWidget
{
    Q_OBJECT
public:
    explicit DrawerSwipeExclusion(QWidget *child, qreal edgeMargin = kEdgeMargin, QWidget *parent = nullptr);
    ~DrawerSwipeExclusion() override;

    // Whether an exclusion area holds that pointer.
    static bool claims(qint64 pointerId);
    static int claimedCount();
    // Whether a sideways scroll at `windowX` of `receiver`'s window, inside `receiver`, belongs
    // to an exclusion area.
    static bool excludesWheel(const QWidget *receiver, qreal windowX);

    static constexpr qreal kEdgeMargin = 20; // px

private:
    bool inClaimZone(qreal windowX) const;

    qreal m_edgeMargin;
    std::vector<qint64> m_mine;
};

// Turns pointer and wheel events into one drawer swipe at a time.
class DrawerSwipeRecognizer
{
public:
    // A sideways scroll ends after a quiet spell on `timers` (not owned; it outlives the recognizer).
    explicit DrawerSwipeRecognizer(TimerSource &timers) : m_timers(timers) {}

    std::function<void(QPointF startWindowPos)> onStart;
    // Horizontal velocity in px/s; positive to the right.
    std::function<void(qreal velocity)> onEnd;

    // False for a pointer an exclusion area holds.
    bool isPointerAllowed(qint64 pointerId) const;

    void pointerDown(qint64 id, QPointF windowPos, quint64 timestampMs);
    void pointerMove(qint64 id, QPointF windowPos, quint64 timestampMs);
    void pointerUp(qint64 id, QPointF windowPos, quint64 timestampMs);
    void pointerCancel(qint64 id);
    // A step of `dx` px of a sideways scroll, positive when it pushes the content to the right as
    // a drag to the right would (Qt's sign for a scroll to the left); `ended` closes the scroll.
    void wheel(qreal dx, QPointF windowPos, quint64 timestampMs, bool ended, QObject *timerContext);

    bool isActive() const { return m_started; }

    static constexpr qreal kSlop = 18;                           // px before a drag counts
    static constexpr std::chrono::milliseconds kWheelQuiet{150}; // a scroll ends after this pause
    static constexpr quint64 kVelocityWindowMs = 100;

private:
    struct Sample
    {
        qreal x;
        quint64 t;
    };
    void addSample(qreal x, quint64 t);
    qreal velocity() const;
    void finish();

    TimerSource &m_timers;
    bool m_down = false;
    bool m_started = false;
    bool m_wheel = false;
    qint64 m_pointer = -1;
    QPointF m_startPos;
    std::vector<Sample> m_samples;
    qreal m_wheelX = 0;
    std::shared_ptr<TimerHandle> m_wheelTimer;
};

class DrawerSwipeDetector : public QWidget
{
    Q_OBJECT
public:
    DrawerSwipeDetector(TimerSource &timers, QWidget *child, std::function<void(QPointF startWindowPos)> onStart,
                        std::function<void(qreal velocity)> onEnd, QWidget *parent = nullptr);
    ~DrawerSwipeDetector() override;

    DrawerSwipeRecognizer &recognizer() { return *m_recognizer; }

private:
    bool handle(QWidget *receiver, QEvent *event);

    std::unique_ptr<DrawerSwipeRecognizer> m_recognizer;
};
