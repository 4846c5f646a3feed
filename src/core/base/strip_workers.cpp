/*
 * Splits a job into numbered items that the caller and a set of helper threads draw from one
 * shared counter. runJob writes the job into the members, then moves the generation on under the
 * mutex, which is what wakes the helpers; the caller works too, as worker 0, and returns once each
 * helper has left the run. The members hold one job at a time, so a second run must not start
 * before the first returns.
 */
#include "core/base/strip_workers.h"

#include <QThread>

#include <algorithm>

int StripWorkers::defaultHelpers()
{
    return std::clamp(QThread::idealThreadCount() - 1, 0, 7);
}

StripWorkers::StripWorkers(int helpers) : m_helpers(std::max(0, helpers)) {}

StripWorkers::~StripWorkers()
{
    if (m_threads.empty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    // Joining here matters: the mutex and condition variables are declared after the threads, so
    // they would otherwise be destroyed first, while helpers still use them.
    m_threads.clear(); // joins
}

void StripWorkers::start()
{
    m_threads.reserve(std::size_t(m_helpers));
    for (int i = 1; i <= m_helpers; ++i)
        m_threads.emplace_back([this, i] { helperLoop(i); });
}

void StripWorkers::helperLoop(int worker)
{
    // Threads start before the first generation is counted, so a helper that reaches its wait late
    // still sees 1 against 0 and joins the run.
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_quit || m_generation != seen; });
            if (m_quit)
                return;
            seen = m_generation;
        }
        takeItems(worker);
        const std::lock_guard lock(m_mutex);
        if (--m_working == 0)
            m_done.notify_one();
    }
}

void StripWorkers::takeItems(int worker)
{
    for (int item = m_next.fetch_add(1, std::memory_order_relaxed); item < m_count;
         item = m_next.fetch_add(1, std::memory_order_relaxed)) {
        // Finds the phase by its bounds and skips empty ones: counts 3, 0, 2 give bounds 0, 3, 3,
        // 5, so item 3 is item 0 of phase 2.
        int phase = 0;
        while (item >= m_firstItem[phase + 1])
            ++phase;
        // Items are taken in order: the phases before this one are all taken, by threads at work.
        for (int spins = 0; m_finished.load(std::memory_order_acquire) < m_firstItem[phase]; ++spins)
            if (spins > 64)
                std::this_thread::yield();
        m_call(m_context, worker, phase, item - m_firstItem[phase]);
        // The release pairs with the acquire above: a later phase sees everything that earlier
        // phases wrote.
        m_finished.fetch_add(1, std::memory_order_release);
    }
}

void StripWorkers::runJob(const int *counts, int phases, int least, Call call, void *context)
{
    phases = std::clamp(phases, 0, int(kMostPhases));
    int count = 0;
    m_firstItem[0] = 0;
    for (int k = 0; k < phases; ++k) {
        count += std::max(0, counts[k]);
        m_firstItem[k + 1] = count;
    }
    if (count <= 0)
        return;
    // A `least` below 2 counts as 2, so a single item never wakes a helper.
    if (m_helpers == 0 || count < std::max(2, least)) {
        for (int k = 0; k < phases; ++k)
            for (int item = 0; item < counts[k]; ++item)
                call(context, 0, k, item);
        return;
    }
    m_call = call;
    m_context = context;
    m_count = count;
    m_next.store(0, std::memory_order_relaxed);
    m_finished.store(0, std::memory_order_relaxed);
    if (m_threads.empty())
        start();
    {
        const std::lock_guard lock(m_mutex);
        m_working = m_helpers;
        ++m_generation;
    }
    m_wake.notify_all();
    takeItems(0);
    std::unique_lock lock(m_mutex);
    // Waits for the helpers and not just the items: a helper that found nothing to take may still
    // be reading the job's members, which the next run overwrites.
    m_done.wait(lock, [&] { return m_working == 0; });
}
