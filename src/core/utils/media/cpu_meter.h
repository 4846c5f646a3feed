#pragma once
// CPU use of this process (share of all cores) and of the whole machine between two reads, for
// the screen-share statistics log.
#include <QString>

#include <functional>
#include <optional>

namespace media {

class CpuMeter
{
public:
    struct MachineTicks
    {
        qint64 busy = 0;
        qint64 total = 0;
    };
    struct Reading
    {
        double app = 0;                // percent of all cores, 0..100
        std::optional<double> machine; // percent, 0..100
    };
    // Where the samples come from; the defaults read the running system.
    struct Sources
    {
        std::function<std::optional<qint64>()> processCpuMicros; // user + system time
        std::function<qint64()> wallMicros;                      // a stopwatch
        std::function<std::optional<QString>()> procStatLine;    // first line of /proc/stat
        int cores = 0;
    };

    CpuMeter();
    explicit CpuMeter(Sources sources);

    int cores() const { return m_sources.cores; }
    // None on the first read and whenever the process time or wall-time progress is missing.
    std::optional<Reading> read();

    // The "cpu" line: busy and total ticks of its first eight numbers; none when unreadable.
    static std::optional<MachineTicks> parseProcStatLine(const QString &line);
    static Sources systemSources();

private:
    Sources m_sources;
    std::optional<qint64> m_lastAppMicros;
    std::optional<qint64> m_lastWallMicros;
    std::optional<MachineTicks> m_lastMachine;
};

} // namespace media
