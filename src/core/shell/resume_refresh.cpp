/*
 * Turns hide, resume and wake events into at most one signal on a channel shared by the whole
 * process. An event goes through feedResumeRefresh to the gate, which keeps the times, and a
 * granted refresh is then sent to the listeners. Times come from the caller, so one gate needs
 * them all from the same clock.
 */
#include "core/shell/resume_refresh.h"

#include "core/base/clock.h"

namespace {
struct Signal
{
    bool operator==(const Signal &) const = default;
};

struct ResumeChannel
{
    reactive::Broadcast<Signal> stream;
    bool closed = false;
};

std::unique_ptr<ResumeChannel> &channel()
{
    static std::unique_ptr<ResumeChannel> c = std::make_unique<ResumeChannel>();
    return c;
}
} // namespace

qint64 ResumeRefreshGate::hidden(qint64 nowMs)
{
    if (!m_hiddenSince)
        m_hiddenSince = nowMs;
    return *m_hiddenSince;
}

bool ResumeRefreshGate::visible(qint64 nowMs)
{
    const auto since = m_hiddenSince;
    // Cleared even when the refresh is refused, so a second resume without a new hide returns
    // false. Hidden at 1000, a return at 5999 is too short, while 6000 goes on to the spacing
    // check.
    m_hiddenSince.reset();
    if (!since || nowMs - *since < kMinHiddenMs)
        return false;
    return spaced(nowMs);
}

bool ResumeRefreshGate::wake(qint64 nowMs)
{
    // The hidden time stays, so the later resume still decides.
    if (m_hiddenSince)
        return false;
    return spaced(nowMs);
}

bool ResumeRefreshGate::spaced(qint64 nowMs)
{
    if (m_lastRefresh && nowMs - *m_lastRefresh < kMinSpacingMs)
        return false;
    // Only a granted refresh moves this time: after one at 20000, a request at 34999 is refused
    // without delaying the next, and 35000 passes.
    m_lastRefresh = nowMs;
    return true;
}

void AppResumeRefresh::notifyAppResumed()
{
    if (!channel()->closed)
        channel()->stream.add(Signal{});
}

reactive::Subscription AppResumeRefresh::listen(QObject *owner, std::function<void()> callback)
{
    return channel()->stream.listen(owner, [callback = std::move(callback)](const Signal &) { callback(); });
}

void AppResumeRefresh::close()
{
    // Listeners stay subscribed; only sending stops.
    channel()->closed = true;
}

int AppResumeRefresh::listenerCount()
{
    return channel()->stream.listenerCount();
}

void AppResumeRefresh::resetForTesting()
{
    channel() = std::make_unique<ResumeChannel>();
}

bool feedResumeRefresh(ResumeRefreshGate &gate, ResumeEvent event, qint64 now)
{
    bool refresh = false;
    switch (event) {
    case ResumeEvent::hidden:
    case ResumeEvent::paused:
        gate.hidden(now);
        return false;
    case ResumeEvent::resumed:
        refresh = gate.visible(now);
        break;
    case ResumeEvent::wokeFromSleep:
        refresh = gate.wake(now);
        break;
    }
    if (refresh)
        AppResumeRefresh::notifyAppResumed();
    return refresh;
}

bool feedResumeRefresh(ResumeRefreshGate &gate, Qt::ApplicationState state, qint64 nowMs)
{
    switch (state) {
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        return feedResumeRefresh(gate, ResumeEvent::hidden, nowMs);
    case Qt::ApplicationActive:
        return feedResumeRefresh(gate, ResumeEvent::resumed, nowMs);
    case Qt::ApplicationInactive:
        break;
    }
    return false;
}
