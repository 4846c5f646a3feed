#pragma once
// Tells an open view when a community server's bot commands changed: every "bot_commands_updated"
// frame on the community socket restarts a quiet period, and the view hears once when it ends,
// so a burst of frames (a bot re-registering all its commands) costs one reload. Destroying the
// refresh cancels both the listener and a pending call.
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

#include "core/base/reactive.h"

class QObject;
class TimerHandle;
class TimerSource;
class WsClient;

class CommandRefresh
{
public:
    static constexpr std::chrono::milliseconds kQuiet{300}; // after the last frame

    // Listens on `socket`; `onChanged` runs on `timers`, bound to `context` (it never runs once
    // `context` is gone).
    CommandRefresh(const std::shared_ptr<WsClient> &socket, TimerSource &timers, QObject *context,
                   std::function<void()> onChanged);
    ~CommandRefresh();
    CommandRefresh(const CommandRefresh &) = delete;
    CommandRefresh &operator=(const CommandRefresh &) = delete;

    // Whether this listens on `socket` (a replaced community socket needs a new refresh).
    bool listensOn(const std::shared_ptr<WsClient> &socket) const;
    bool isPending() const;

private:
    void onFrame();

    std::weak_ptr<WsClient> m_socket;
    TimerSource &m_timers;
    QPointer<QObject> m_context;
    std::function<void()> m_onChanged;
    reactive::Subscription m_subscription;
    std::shared_ptr<TimerHandle> m_timer;
};
