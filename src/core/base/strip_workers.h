#pragma once
// A frame's work cut into items (strips of rows, runs of columns) done on the calling thread and
// helper threads of its own at once: run() returns when every item is done. Each thread takes the
// next item not yet taken, so one heavy item holds up no other. The helpers start with the first
// run that has items enough for them, sleep between runs (no processor time) and stop with this
// object. A run allocates nothing.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class StripWorkers
{
public:
    // How many helpers a frame painter takes when not told: the processors but one, at most 7.
    static int defaultHelpers();

    explicit StripWorkers(int helpers = defaultHelpers());
    ~StripWorkers();
    StripWorkers(const StripWorkers &) = delete;
    StripWorkers &operator=(const StripWorkers &) = delete;

    int helpers() const { return m_helpers; }
    // Threads that may take items: the caller's (worker 0) and the helpers (1 ... helpers()).
    int workers() const { return 1 + m_helpers; }
    // Calls job(worker, item) once for every item in [0, count). Fewer than `least` items are
    // all done on this thread (waking helpers would cost more than they save).
    template<class Job>
    void run(int count, Job &&job, int least = 3)
    {
        using Plain = std::remove_reference_t<Job>;
        runJob(&count, 1, least,
               [](void *context, int worker, int, int item) { (*static_cast<Plain *>(context))(worker, item); },
               const_cast<void *>(static_cast<const void *>(&job)));
    }
    // Phases of items in one run: job(worker, phase, item) for every item in [0, counts[phase]);
    // a phase's items start once every item of the phases before it is done (a thread that took
    // one waits for them; it is the last of them it waits for, never a sleeping helper). At most
    // kMostPhases phases.
    static constexpr int kMostPhases = 16;
    template<class Job>
    void runPhases(const int *counts, int phases, Job &&job, int least = 3)
    {
        using Plain = std::remove_reference_t<Job>;
        runJob(counts, phases, least,
               [](void *context, int worker, int phase, int item) {
                   (*static_cast<Plain *>(context))(worker, phase, item);
               },
               const_cast<void *>(static_cast<const void *>(&job)));
    }

private:
    using Call = void (*)(void *context, int worker, int phase, int item);
    void runJob(const int *counts, int phases, int least, Call call, void *context);
    void start();
    void helperLoop(int worker);
    void takeItems(int worker);

    int m_helpers = 0;
    std::vector<std::jthread> m_threads;
    // The run under way (written before the generation moves on, read after it did).
    Call m_call = nullptr;
    void *m_context = nullptr;
    int m_count = 0;                     // items of all phases
    int m_firstItem[kMostPhases + 1] = {}; // each phase's first item (and the count)
    std::atomic<int> m_next{0};     // the next item to take
    std::atomic<int> m_finished{0}; // items done
    std::mutex m_mutex;         // guards the three below
    std::condition_variable m_wake, m_done;
    unsigned m_generation = 0; // runs started
    int m_working = 0;         // helpers still in the run
    bool m_quit = false;
};
