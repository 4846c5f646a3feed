#pragma once
// Wall time and this thread's processor time since start(): on a shared machine the second leaves
// out the time other programs held the processor, so a slow figure can be told apart from a
// descheduled one. The process's processor time counts every thread's (work handed to helpers).
#include <QElapsedTimer>

#include <ctime>

namespace benchsupport {

class Stopwatch
{
public:
    void start()
    {
        m_wall.start();
        m_cpuNs = cpuNs();
        m_processNs = cpuNs(CLOCK_PROCESS_CPUTIME_ID);
    }
    double wallMs() const { return m_wall.nsecsElapsed() / 1e6; }
    double cpuMs() const { return (cpuNs() - m_cpuNs) / 1e6; }
    double processCpuMs() const { return (cpuNs(CLOCK_PROCESS_CPUTIME_ID) - m_processNs) / 1e6; }

private:
    static qint64 cpuNs(clockid_t clock = CLOCK_THREAD_CPUTIME_ID)
    {
        timespec ts{};
        clock_gettime(clock, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    QElapsedTimer m_wall;
    qint64 m_cpuNs = 0;
    qint64 m_processNs = 0;
};

} // namespace benchsupport
