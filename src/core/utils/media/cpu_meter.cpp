/*
 * Derives CPU percentages from the differences between successive samples of process time, a
 * stopwatch and the kernel's tick counters. Each read stores its samples as the baseline of the
 * next, so a reading covers the interval since the previous call. The samples come from
 * replaceable functions, and the defaults query the running system.
 */
#include "core/utils/media/cpu_meter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <memory>
#include <sys/resource.h>

namespace media {

namespace {

constexpr int kStatNumbers = 8; // user, nice, system, idle, iowait, irq, softirq, steal

std::optional<qint64> processCpuMicros()
{
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return std::nullopt;
    const auto micros = [](const timeval &t) { return qint64(t.tv_sec) * 1000000 + t.tv_usec; };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

std::optional<QString> readProcStatLine()
{
    QFile file(QStringLiteral("/proc/stat"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    return QString::fromLatin1(file.readLine());
}

} // namespace

CpuMeter::Sources CpuMeter::systemSources()
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // Copies of these sources share one stopwatch, so their wall times stay comparable.
    return Sources{processCpuMicros, [clock] { return clock->nsecsElapsed() / 1000; }, readProcStatLine,
                   QThread::idealThreadCount()};
}

CpuMeter::CpuMeter() : CpuMeter(systemSources()) {}

CpuMeter::CpuMeter(Sources sources) : m_sources(std::move(sources)) {}

std::optional<CpuMeter::MachineTicks> CpuMeter::parseProcStatLine(const QString &line)
{
    static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
    const QStringList parts = line.trimmed().split(kSpaces, Qt::SkipEmptyParts);
    QList<qint64> numbers;
    // Starts at 1 to skip the "cpu" label. The guest times after the eighth number are left out
    // because the kernel already counts them in the user time.
    for (qsizetype i = 1; i < parts.size() && numbers.size() < kStatNumbers; ++i) {
        bool ok = false;
        const qint64 v = parts.at(i).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        numbers.append(v);
    }
    if (numbers.size() < 4)
        return std::nullopt;
    qint64 total = 0;
    for (qint64 v : numbers)
        total += v;
    // Waiting for I/O counts as idle. For "cpu 100 0 50 800 50 0 0 0" the total is 1000, idle 850
    // and busy 150.
    const qint64 idle = numbers.at(3) + (numbers.size() >= 5 ? numbers.at(4) : 0);
    return MachineTicks{total - idle, total};
}

std::optional<CpuMeter::Reading> CpuMeter::read()
{
    const std::optional<qint64> app = m_sources.processCpuMicros ? m_sources.processCpuMicros() : std::nullopt;
    const qint64 wall = m_sources.wallMicros ? m_sources.wallMicros() : 0;
    std::optional<MachineTicks> machine;
    if (m_sources.procStatLine)
        if (const auto line = m_sources.procStatLine())
            machine = parseProcStatLine(*line);

    // The baselines move before any check, so a failed sample also empties the next reading
    // instead of stretching its interval.
    const auto prevApp = std::exchange(m_lastAppMicros, app);
    const auto prevWall = std::exchange(m_lastWallMicros, wall);
    const auto prevMachine = std::exchange(m_lastMachine, machine);

    if (!app || !prevApp || !prevWall || wall <= *prevWall || m_sources.cores <= 0)
        return std::nullopt;
    Reading reading;
    // Two seconds of CPU time in one second of wall time on 8 cores give 25 percent.
    reading.app =
        std::clamp(double(*app - *prevApp) / (double(wall - *prevWall) * m_sources.cores) * 100.0, 0.0, 100.0);
    // The machine share is optional by itself: without tick progress it stays unset, which also
    // avoids dividing by zero, and the process share is still returned.
    if (machine && prevMachine && machine->total - prevMachine->total >= 1)
        reading.machine =
            std::clamp(double(machine->busy - prevMachine->busy) / double(machine->total - prevMachine->total) * 100.0,
                       0.0, 100.0);
    return reading;
}

} // namespace media
