#pragma once
// The signal that the home window really shows a server (its channel list has loaded with at
// least one channel), for whoever waits to uncover it: the show that opens a new server. A signal
// that nobody waited for is kept for a short while, so a wait that starts just after it still
// sees it. One per application (AppContext::serverEntry()); memory only.
#include <QHash>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class TimerHandle;
class TimerSource;

namespace async {
class CompletionSignal;
}

namespace servers {

class ServerEntry
{
public:
    // How long a wait lasts at most, and how old an unclaimed signal may be to count.
    static constexpr std::chrono::milliseconds kWaitLimit{8000};
    static constexpr std::chrono::milliseconds kMarkKept{2000};

    // `timers` is asked each time a wait starts (tests replace the source).
    ServerEntry(const Clock &clock, std::function<TimerSource &()> timers);
    ~ServerEntry();
    ServerEntry(const ServerEntry &) = delete;
    ServerEntry &operator=(const ServerEntry &) = delete;

    // The view of server `id` is ready: ends the waits for it, or, with none, is kept as the last
    // mark (replacing an earlier one).
    void markReady(const QString &id);
    // Ends when the view of server `id` is ready, or after kWaitLimit; never fails. A mark for `id`
    // younger than kMarkKept ends it at once and is used up. Waits for one id share one waiter.
    QCoro::Task<> waitReady(QString id);

    bool isWaiting(const QString &id) const { return m_waiting.contains(id); }
    // The server of the kept mark, if any.
    std::optional<QString> markedServer() const;

private:
    struct Waiter
    {
        std::shared_ptr<async::CompletionSignal> done;
        std::shared_ptr<TimerHandle> limit;
    };
    struct Mark
    {
        QString id;
        qint64 atMs = 0;
    };

    const Clock &m_clock;
    std::function<TimerSource &()> m_timers;
    QObject m_timerContext; // the time-outs end with the entry
    QHash<QString, Waiter> m_waiting;
    std::optional<Mark> m_lastMark;
};

} // namespace servers
