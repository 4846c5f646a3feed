#pragma once
// Whether anybody is looking at the program. Window focus, the application's state and pointer
// presses feed one signal, "paused": raised when the window has been without focus for a grace
// period and dropped at once when focus comes back. Animated images, the pet and other idle
// animations read it to rest while the program sits in the background.
#include <QObject>

#include <chrono>
#include <memory>

#include "core/base/async.h"
#include "core/base/reactive.h"

class TimerHandle;
class TimerSource;

// One per application context (AppContext::focus()); its grace period runs on the timers it is
// given.
class AppFocus : public QObject
{
    Q_OBJECT

public:
    // How long the window may be without focus before animations pause.
    static constexpr std::chrono::milliseconds kGracePeriod{800};

    explicit AppFocus(TimerSource &timers, QObject *parent = nullptr);
    // Nobody is left waiting on a tracker that is gone.
    ~AppFocus() override;

    // Follows the application's state and every pointer press from now on. Later calls do
    // nothing.
    void start();
    bool isStarted() const { return m_started; }

    // Focused: resumes at once. Unfocused: pauses after the grace period unless focus returns
    // first; a second unfocused report does not restart the wait.
    void report(bool focused);
    void reportFocused(bool focused) { report(focused); }

    bool isFocused() const { return m_focused; }
    bool isPaused() const { return m_paused.value(); }
    // The timer source this tracker runs its grace period on.
    TimerSource &timers() const { return m_timers; }
    reactive::ValueNotifier<bool> &paused() { return m_paused; }

    // Done when the program is active: already done unless paused, else the one signal that all
    // waiters share and that completes on the next focus.
    std::shared_ptr<async::CompletionSignal> whenActive();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onApplicationStateChanged(Qt::ApplicationState state);

    TimerSource &m_timers;
    bool m_started = false;
    bool m_focused = true;
    reactive::ValueNotifier<bool> m_paused{false};
    std::shared_ptr<TimerHandle> m_pending;
    std::shared_ptr<async::CompletionSignal> m_resumeWaiter;
};
