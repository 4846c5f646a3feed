/*
 * Measures the boot against two start times, one fixed at construction and one reset by each step,
 * and formats the log lines from them.
 */
#include "app/boot/boot_trace.h"

#include "core/base/log.h"

BootTrace::BootTrace(TimerSource &timers, const Clock &clock)
    : m_timers(timers), m_clock(clock), m_bootStartMs(m_clock.nowMs()), m_stepStartMs(m_bootStartMs)
{}

QString BootTrace::step(const QString &name)
{
    m_label = name;
    m_stepStartMs = m_clock.nowMs();
    return QStringLiteral("[boot] %1 (+%2ms)").arg(name).arg(sinceStartMs());
}

std::optional<QString> BootTrace::stalledFor() const
{
    // The threshold is inclusive: 7999 ms gives nothing, 8000 ms gives the label.
    if (m_firstFrame || elapsedMs() < kStallAfterMs)
        return std::nullopt;
    return m_label;
}

QString BootTrace::stallLine() const
{
    // Whole seconds, rounded down: 9900 ms prints as 9s.
    return QStringLiteral("[boot] still in \"%1\" after %2s").arg(m_label).arg(elapsedMs() / 1000);
}

void bootLog(const QString &line)
{
    qCInfo(lcBoot).noquote() << line;
}
