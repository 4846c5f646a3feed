// The bridge runtime: numbered calls run as jobs on a worker pool against
// reference-counted isolators, each serialised by its own lock.
#pragma once

#include "isolator.h"

#include <silq.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A bridge isolator: one isolator record behind a lock that a failed
// operation poisons.
struct silq_bridge_isolator
{
    std::atomic<std::uint32_t> refs{1};
    std::mutex mutex;
    bool poisoned = false; // guarded by mutex
    silq::IsolatorState state;
};

namespace silq::bridge {

inline constexpr unsigned kMaxDefaultThreads = 8;
inline constexpr const char *kPoisonedText = "isolator lock poisoned";

class Runtime
{
public:
    struct Options
    {
        unsigned threads = 0;            // 0: one per core, at most kMaxDefaultThreads
        DenoiserFactory denoiserFactory; // empty: the library's denoiser
    };

    // Null when the worker threads cannot be started.
    static std::unique_ptr<Runtime> start(Options options) noexcept;

    // Runs the queued jobs, then joins the workers.
    ~Runtime();
    Runtime(const Runtime &) = delete;
    Runtime &operator=(const Runtime &) = delete;

    // 0 when the job was not queued.
    std::uint64_t submit(std::uint32_t function, const silq_value *args, std::size_t count,
                         silq_bridge_callback callback, void *userData) noexcept;

    unsigned threadCount() const { return static_cast<unsigned>(m_workers.size()); }

private:
    struct Job
    {
        std::uint64_t id = 0;
        std::uint32_t function = 0;
        std::vector<silq_value> args;
        silq_bridge_callback callback = nullptr;
        void *userData = nullptr;
    };

    explicit Runtime(DenoiserFactory factory);
    void workerLoop();
    void run(Job &job);

    DenoiserFactory m_denoiserFactory;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
    std::atomic<std::uint64_t> m_nextJob{1};
};

void retain(silq_bridge_isolator *isolator) noexcept;
void release(silq_bridge_isolator *isolator) noexcept;

// Process-wide settings that SILQ_FN_INIT turns on.
bool stackCaptureEnabled() noexcept;
bool failureHookInstalled() noexcept;
// Runs SILQ_FN_INIT's work directly.
void init() noexcept;

// Where the failure hook writes its reports; empty means standard error.
using ReportSink = std::function<void(std::string_view)>;
void setReportSinkForTesting(ReportSink sink);
// Returns the settings of init() to their state at load.
void resetProcessSettingsForTesting();

} // namespace silq::bridge

struct silq_bridge
{
    std::unique_ptr<silq::bridge::Runtime> runtime;
};
