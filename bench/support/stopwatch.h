#pragma once
// Wall time and this thread's processor time since start(): on a shared machine the second leaves
// out the time other programs held the processor, so a slow figure can be told apart from a
// descheduled one.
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
    }
    double wallMs() const { return m_wall.nsecsElapsed() / 1e6; }
    double cpuMs() const { return (cpuNs() - m_cpuNs) / 1e6; }

private:
    static qint64 cpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    QElapsedTimer m_wall;
    qint64 m_cpuNs = 0;
};

} // namespace benchsupport
