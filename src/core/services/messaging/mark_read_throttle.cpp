/*
 * Limits how often a channel's read mark is sent, using one map entry and one timer per open
 * window. An entry in `m_held` means the window is open, and its `pending` flag means a later mark
 * is waiting. The map is always updated before the send callback runs, because that callback may
 * call back into this object.
 */
#include "core/services/messaging/mark_read_throttle.h"

#include <QList>

#include "core/base/clock.h"

MarkReadThrottle::MarkReadThrottle(Send send, std::chrono::milliseconds window, std::function<TimerSource &()> timers,
                                   QObject *context)
    : m_send(std::move(send)), m_window(window), m_timers(std::move(timers)), m_context(context)
{}

MarkReadThrottle::~MarkReadThrottle()
{
    // The timer callbacks capture `this`, so none may outlive the object. Waiting marks are
    // dropped unsent.
    for (Held &held : m_held)
        if (held.timer)
            held.timer->cancel();
}

QString MarkReadThrottle::keyOf(const QString &serverKey, const QString &channelId)
{
    return serverKey + QLatin1Char('|') + channelId;
}

bool MarkReadThrottle::isPending(const QString &serverKey, const QString &channelId) const
{
    const auto it = m_held.constFind(keyOf(serverKey, channelId));
    return it != m_held.constEnd() && it->pending;
}

std::shared_ptr<TimerHandle> MarkReadThrottle::startWindow(const QString &key)
{
    return m_timers().start(m_context, m_window, [this, key] { windowClosed(key); });
}

void MarkReadThrottle::mark(const QString &serverKey, const QString &channelId, const std::optional<QString> &messageId,
                            bool force)
{
    const QString key = keyOf(serverKey, channelId);
    auto it = m_held.find(key);
    if (it == m_held.end() || force) {
        // Without this the old timer would close the new window early, as windowClosed finds
        // entries by key alone. A forced mark also replaces a waiting one.
        if (it != m_held.end() && it->timer)
            it->timer->cancel();
        // The entry is in place before the send runs, so a send that marks again merges.
        m_held.insert(key, Held{serverKey, channelId, startWindow(key), false, std::nullopt});
        m_send(serverKey, channelId, messageId);
        return;
    }
    // The last mark wins: with a 1000 ms window, marks a, b and c at 0, 100 and 200 ms send a at 0
    // and c at 1000.
    it->pending = true;
    it->messageId = messageId;
}

void MarkReadThrottle::windowClosed(const QString &key)
{
    auto it = m_held.find(key);
    if (it == m_held.end())
        return;
    if (!it->pending) {
        m_held.erase(it);
        return;
    }
    // Copied out because the send may change the map and invalidate `it`.
    const QString serverKey = it->serverKey;
    const QString channelId = it->channelId;
    const std::optional<QString> messageId = it->messageId;
    it->pending = false;
    it->messageId.reset();
    it->timer = startWindow(key);
    m_send(serverKey, channelId, messageId);
}

void MarkReadThrottle::flush(const QString &serverKey, const QString &channelId)
{
    const auto it = m_held.find(keyOf(serverKey, channelId));
    if (it == m_held.end())
        return;
    const Held held = *it;
    // Erased before sending, so a mark made by the send itself finds no window and opens a new
    // one.
    m_held.erase(it);
    if (held.timer)
        held.timer->cancel();
    if (held.pending)
        m_send(held.serverKey, held.channelId, held.messageId);
}

void MarkReadThrottle::flushAll()
{
    // Works on a copy, so sends may add entries to the map during the loop; windows opened that
    // way stay open.
    const QList<Held> all = m_held.values();
    m_held.clear();
    for (const Held &held : all) {
        if (held.timer)
            held.timer->cancel();
        if (held.pending)
            m_send(held.serverKey, held.channelId, held.messageId);
    }
}

void MarkReadThrottle::cancel(const QString &serverKey, const QString &channelId)
{
    const auto it = m_held.find(keyOf(serverKey, channelId));
    if (it == m_held.end())
        return;
    if (it->timer)
        it->timer->cancel();
    m_held.erase(it);
}

void MarkReadThrottle::reset(const QString &serverKey)
{
    for (auto it = m_held.begin(); it != m_held.end();) {
        // Compares the stored server key, not a prefix of the map key, so resetting "s1" leaves
        // "s10" alone.
        if (it->serverKey == serverKey) {
            if (it->timer)
                it->timer->cancel();
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
}
