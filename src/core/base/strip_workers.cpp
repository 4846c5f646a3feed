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
    m_quit.store(true, std::memory_order_relaxed);
    m_generation.fetch_add(1, std::memory_order_release);
    m_generation.notify_all();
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
    unsigned seen = 0;
    for (;;) {
        m_generation.wait(seen, std::memory_order_acquire);
        seen = m_generation.load(std::memory_order_acquire);
        if (m_quit.load(std::memory_order_relaxed))
            return;
        takeItems(worker);
        if (m_working.fetch_sub(1, std::memory_order_acq_rel) == 1)
            m_working.notify_one();
    }
}

void StripWorkers::takeItems(int worker)
{
    for (int item = m_next.fetch_add(1, std::memory_order_relaxed); item < m_count;
         item = m_next.fetch_add(1, std::memory_order_relaxed))
        m_call(m_context, worker, item);
}

void StripWorkers::runJob(int count, int least, Call call, void *context)
{
    if (count <= 0)
        return;
    m_call = call;
    m_context = context;
    m_count = count;
    m_next.store(0, std::memory_order_relaxed);
    if (m_helpers == 0 || count < std::max(2, least)) {
        takeItems(0);
        return;
    }
    if (m_threads.empty())
        start();
    m_working.store(m_helpers, std::memory_order_relaxed);
    m_generation.fetch_add(1, std::memory_order_release);
    m_generation.notify_all();
    takeItems(0);
    for (int left = m_working.load(std::memory_order_acquire); left != 0; left = m_working.load(std::memory_order_acquire))
        m_working.wait(left, std::memory_order_acquire);
}
