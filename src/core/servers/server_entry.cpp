/*
 * Brings a ready signal and the waits for it together, whichever comes first. A wait puts a waiter
 * with a time-out into m_waiting and suspends; markReady takes that waiter out and completes it,
 * or leaves one time-stamped mark that a later wait for the same id can use up. Signal, time-out
 * and destructor all complete the same kind of signal, so a caller cannot tell from waitReady how
 * its wait ended.
 */
#include "core/servers/server_entry.h"

#include <utility>

#include "core/base/async.h"
#include "core/base/clock.h"

namespace servers {

ServerEntry::ServerEntry(const Clock &clock, std::function<TimerSource &()> timers)
    : m_clock(clock), m_timers(std::move(timers))
{
}

ServerEntry::~ServerEntry()
{
    // Waits still open end with the entry: their time-outs go with it, so nothing else would.
    const QHash<QString, Waiter> waiting = std::exchange(m_waiting, {});
    for (const Waiter &waiter : waiting) {
        if (waiter.limit)
            waiter.limit->cancel();
        waiter.done->complete();
    }
}

void ServerEntry::markReady(const QString &id)
{
    const auto it = m_waiting.find(id);
    if (it != m_waiting.end()) {
        // The copy keeps the signal and the time-out handle alive after the erase, and completing
        // comes last, when the map no longer holds this id.
        const Waiter waiter = *it;
        m_waiting.erase(it);
        if (waiter.limit)
            waiter.limit->cancel();
        if (!waiter.done->isDone()) {
            waiter.done->complete();
            return;
        }
    }
    m_lastMark = Mark{id, m_clock.nowMs()};
}

QCoro::Task<> ServerEntry::waitReady(QString id)
{
    // A mark set at 10000 ms still counts at 11999 and no longer at 12000.
    if (m_lastMark && m_lastMark->id == id &&
        m_clock.nowMs() - m_lastMark->atMs < qint64(kMarkKept.count())) {
        m_lastMark.reset();
        co_return;
    }
    auto it = m_waiting.find(id);
    if (it == m_waiting.end()) {
        Waiter waiter{std::make_shared<async::CompletionSignal>(), nullptr};
        const std::weak_ptr<async::CompletionSignal> weak = waiter.done;
        waiter.limit = m_timers().start(&m_timerContext, kWaitLimit, [this, id, weak] {
            // Another waiter may have taken this id since; comparing the signals keeps an old
            // time-out from removing it.
            const auto found = m_waiting.constFind(id);
            if (found != m_waiting.cend() && found->done == weak.lock())
                m_waiting.remove(id);
            if (const auto done = weak.lock())
                done->complete();
        });
        it = m_waiting.insert(id, waiter);
    }
    // The waiter is held by this frame, so an entry that goes first leaves it waiting, never
    // dangling.
    const std::shared_ptr<async::CompletionSignal> done = it->done;
    auto waiting = done->wait();
    co_await std::move(waiting);
}

std::optional<QString> ServerEntry::markedServer() const
{
    return m_lastMark ? std::optional<QString>(m_lastMark->id) : std::nullopt;
}

} // namespace servers
