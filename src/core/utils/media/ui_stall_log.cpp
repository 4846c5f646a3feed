#include "core/utils/media/ui_stall_log.h"

#include <QElapsedTimer>

#include "core/base/clock.h"
#include "core/base/log.h"

namespace media {

UiStallLog::UiStallLog(TimerSource &timers, Sink sink, Stopwatch stopwatch)
    : m_timers(timers), m_sink(std::move(sink)), m_stopwatch(std::move(stopwatch))
{
    if (!m_sink)
        m_sink = [](const QString &line) { qCDebug(lcShare).noquote() << line; };
    if (!m_stopwatch) {
        auto clock = std::make_shared<QElapsedTimer>();
        m_stopwatch = [clock] {
            if (!clock->isValid())
                clock->start();
            return clock->elapsed();
        };
    }
}

UiStallLog::~UiStallLog()
{
    if (m_timer)
        m_timer->cancel();
}

void UiStallLog::start()
{
    if (m_started)
        return;
    m_started = true;
    m_lastTickMs = m_stopwatch();
    schedule();
}

void UiStallLog::schedule()
{
    m_timer = m_timers.start(this, kInterval, [this] { tick(); });
}

void UiStallLog::tick()
{
    const qint64 now = m_stopwatch();
    const qint64 late = now - m_lastTickMs - kInterval.count();
    m_lastTickMs = now;
    if (late >= kThreshold.count())
        m_sink(QStringLiteral("[vebrin] ui stall: %1 ms").arg(late));
    schedule();
}

} // namespace media
