#pragma once
// A press of the left button held still for half a second: the desktop's long press. The owner
// feeds it its mouse events; when the hold completes it calls `onHeld`, and the release that
// ends that press is swallowed so it does not count as a click as well. Moving further than the
// drag distance, releasing early or a second button cancels the hold.
#include <QObject>
#include <QPointF>

#include <chrono>
#include <functional>
#include <memory>

class QMouseEvent;
class TimerHandle;
class TimerSource;

class HeldPress : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHoldDelay{500};

    // The hold is timed on `timers` (not owned; it outlives the press).
    HeldPress(TimerSource &timers, std::function<void()> onHeld, QObject *parent = nullptr);
    ~HeldPress() override;

    // A left press starts the hold; any other button cancels it.
    void press(const QMouseEvent &event);
    void move(const QMouseEvent &event);
    // True when this release ends a press whose hold completed: the owner drops the click.
    bool release(const QMouseEvent &event);
    void cancel();

    bool holding() const;

private:
    TimerSource &m_timers;
    std::function<void()> m_onHeld;
    std::shared_ptr<TimerHandle> m_timer;
    QPointF m_pressGlobal;
    bool m_fired = false;
};
