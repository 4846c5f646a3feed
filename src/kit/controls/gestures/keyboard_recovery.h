#pragma once
// Pending re-focus timers per focus node: a widget that lost the keyboard to a passing overlay
// gets it back after a delay, unless the timer is cancelled first (the message composer cancels
// its own when it goes away).
#include <chrono>

class QWidget;
class QObject;
class TimerSource;

class KeyboardRecovery
{
public:
    // Gives `node` the keyboard focus after `delay` on `timers`, replacing a pending timer of the
    // node.
    static void schedule(TimerSource &timers, QWidget *node, std::chrono::milliseconds delay);
    // Removes and stops the node's pending timer; nothing when there is none.
    static void cancel(const QObject *node);
    static bool isPending(const QObject *node);
    static int pendingCount();
};
