/*
 * Runs numbered calls as jobs on a pool of worker threads and reports each result through the
 * caller's callback. A call is copied into a queue by submit, taken by a worker, matched to its
 * operation in run and turned into an Outcome, which becomes the result the callback sees.
 * Isolators are shared by reference count, and a queued job holds its own references until its
 * operation has ended. The settings for failure reports are global to the process and so common to
 * all runtimes.
 */
#include "bridge.h"

#include <execinfo.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <utility>

namespace silq::bridge {
namespace {

// Frames kept in a failure report's call stack.
constexpr int kMaxReportFrames = 64;
constexpr const char *kBacktraceVariable = "SILQ_BACKTRACE";
// int16 samples to float and back.
constexpr float kInt16Scale = 32767.0f;

// Both settings start off, so abnormal ends are not written anywhere until init() has run.
std::atomic<bool> g_stackCapture{false};
std::atomic<bool> g_hookInstalled{false};
std::mutex g_sinkMutex;
ReportSink g_sink; // guarded by g_sinkMutex

void writeReport(const std::string &text)
{
    // Held while the sink runs, so reports from several workers do not mix. A sink must not set a
    // new sink itself, as it would wait for this same lock.
    std::lock_guard lock(g_sinkMutex);
    if (g_sink) {
        g_sink(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}

// The failure hook: reports a job that ended abnormally. The stack is the
// worker's at the point the job's failure was caught.
void reportFailure(std::uint64_t job, std::uint32_t function, const std::string &what) noexcept
{
    if (!g_hookInstalled.load())
        return;
    // The function is noexcept, so an exception that left it, such as one from a failed
    // allocation, would end the process.
    try {
        std::string text = "[silq] job " + std::to_string(job) + " (function " + std::to_string(function) +
                           ") ended abnormally: " + what + "\n";
        if (g_stackCapture.load()) {
            std::array<void *, kMaxReportFrames> frames{};
            const int n = ::backtrace(frames.data(), kMaxReportFrames);
            // backtrace_symbols returns one allocated block that holds the strings too, so a
            // single free is enough. When it returns null, the report goes out without a stack.
            if (char **symbols = ::backtrace_symbols(frames.data(), n)) {
                for (int i = 0; i < n; ++i)
                    text += std::string("[silq]   ") + symbols[i] + "\n";
                std::free(symbols);
            }
        }
        writeReport(text);
    } catch (...) {
        // A report that cannot be written is dropped.
    }
}

// What an operation hands back to run(): either an error text or up to three values. The values
// may point into the caller's memory, and they are plain data that owns nothing.
struct Outcome
{
    bool ok = false;
    std::string error;
    std::array<silq_value, 3> values{};
    std::size_t count = 0;
    // Set only for a new isolator, so that run() can drop its reference when there is no callback
    // to receive it.
    silq_bridge_isolator *created = nullptr; // handed to the receiver of the result
};

Outcome failure(std::string text)
{
    Outcome out;
    out.error = std::move(text);
    return out;
}

// Takes at most three values, the size of the array in Outcome; the copy does not check this.
Outcome success(std::initializer_list<silq_value> values)
{
    Outcome out;
    out.ok = true;
    std::copy(values.begin(), values.end(), out.values.begin());
    out.count = values.size();
    return out;
}

silq_value f32Value(float v)
{
    silq_value value{};
    value.kind = SILQ_VALUE_F32;
    value.as.f32 = v;
    return value;
}

bool isF32(const silq_value &v)
{
    return v.kind == SILQ_VALUE_F32;
}

// A null isolator does not count as one. submit() retains and run() releases by this same test, so
// the two stay balanced as long as the job's arguments do not change in between.
bool isIsolator(const silq_value &v)
{
    return v.kind == SILQ_VALUE_ISOLATOR && v.as.isolator;
}

// Runs `op` on the isolator's record while holding its lock. A poisoned
// isolator fails at once; an exception out of `op` poisons it.
template <class Op> Outcome underLock(silq_bridge_isolator &isolator, Op &&op)
{
    std::lock_guard lock(isolator.mutex);
    // Looked at only under the lock, so a job that waited behind a failing one sees the mark.
    if (isolator.poisoned)
        return failure(kPoisonedText);
    try {
        return op(isolator.state);
    } catch (...) {
        // An exception may have left the state half changed, so it is not used again. A failure
        // that op returns, such as a wrong frame length, does not poison. The exception goes on to
        // run(), which makes the error text and the report.
        isolator.poisoned = true;
        throw;
    }
}

// Takes no lock around the factory, so several workers may call it at the same time.
Outcome isolatorNew(const std::vector<silq_value> &args, const DenoiserFactory &factory)
{
    if (args.size() != 4 || args[0].kind != SILQ_VALUE_BYTES || !isF32(args[1]) || !isF32(args[2]) || !isF32(args[3]))
        return failure("bad arguments: Isolator.new takes a byte sequence and three float32");
    // The byte sequence is not read: the denoiser has no model to load.
    const IsolatorConfig config{args[1].as.f32, args[2].as.f32, args[3].as.f32};
    // Held by a unique_ptr until the outcome is built, so every early return frees it.
    std::unique_ptr<silq_bridge_isolator> isolator(new (std::nothrow) silq_bridge_isolator());
    if (!isolator)
        return failure(IsolatorError::modelLoad("out of memory").text());
    isolator->state.mode = IsolatorMode::DenoiseVadGate;
    isolator->state.config = config;
    // A factory that throws is treated like one that returns null: the call fails with a text and
    // is not reported as an abnormal end.
    try {
        isolator->state.denoiser = factory();
    } catch (...) {
        isolator->state.denoiser = nullptr;
    }
    if (!isolator->state.denoiser)
        return failure(IsolatorError::modelLoad("denoiser state could not be created").text());
    silq_value value{};
    value.kind = SILQ_VALUE_ISOLATOR;
    value.as.isolator = isolator.get();
    Outcome out = success({value});
    // From here on the outcome carries the one owning pointer, and run() passes it on or releases
    // it.
    out.created = isolator.release();
    return out;
}

// The frame is rewritten in the caller's own memory, and the result repeats the same pointer and
// length. A null pointer is accepted here only with length 0; the length itself is left to
// processFrame.
Outcome processF32(const std::vector<silq_value> &args)
{
    if (args.size() != 2 || !isIsolator(args[0]) || args[1].kind != SILQ_VALUE_F32_SEQ ||
        (!args[1].as.f32_seq.data && args[1].as.f32_seq.len != 0))
        return failure("bad arguments: Isolator.process_frame_f32 takes an isolator and a float32 sequence");
    const silq_value seq = args[1];
    return underLock(*args[0].as.isolator, [&](IsolatorState &state) {
        const FrameResult result = processFrame(state, seq.as.f32_seq.data, seq.as.f32_seq.len);
        if (!result.ok())
            return failure(result.error->text());
        return success({seq, f32Value(result.score)});
    });
}

// The value must lie within the range of long, since converting a float beyond it is undefined.
// For example, -1.9 becomes -1 and 40000 becomes 32767.
std::int16_t toInt16(float v)
{
    // Truncation toward zero, then saturation.
    const long whole = static_cast<long>(v);
    return static_cast<std::int16_t>(std::clamp(whole, -32768L, 32767L));
}

Outcome processI16(const std::vector<silq_value> &args)
{
    if (args.size() != 2 || !isIsolator(args[0]) || args[1].kind != SILQ_VALUE_I16_SEQ ||
        (!args[1].as.i16_seq.data && args[1].as.i16_seq.len != 0))
        return failure("bad arguments: Isolator.process_frame_i16 takes an isolator and an int16 sequence");
    const silq_value seq = args[1];
    return underLock(*args[0].as.isolator, [&](IsolatorState &state) {
        std::int16_t *data = seq.as.i16_seq.data;
        // Checked before the copy below, which reads exactly kFrameSamples samples.
        if (seq.as.i16_seq.len != kFrameSamples)
            return failure(IsolatorError::frameSizeMismatch(kFrameSamples, seq.as.i16_seq.len).text());
        std::array<float, kFrameSamples> work;
        // Works on a copy, so the caller's samples stay as they were when processing fails.
        for (std::size_t i = 0; i < kFrameSamples; ++i)
            work[i] = static_cast<float>(data[i]) / kInt16Scale;
        const FrameResult result = processFrame(state, work.data(), work.size());
        if (!result.ok())
            return failure(result.error->text());
        // Full scale is 32767 both ways, so -32768 comes in just below -1 and can go out as -32767
        // at the lowest. A sample of 0.5 gives 16383.5 and is cut to 16383.
        for (std::size_t i = 0; i < kFrameSamples; ++i)
            data[i] = toInt16(std::clamp(work[i], -1.0f, 1.0f) * kInt16Scale);
        return success({seq, f32Value(result.score)});
    });
}

Outcome defaultConfig(const std::vector<silq_value> &args)
{
    if (!args.empty())
        return failure("bad arguments: default_config takes none");
    // The values come from the default-built configuration, so this call and such a configuration
    // cannot differ.
    const IsolatorConfig config;
    return success({f32Value(config.value0), f32Value(config.value1), f32Value(config.value2)});
}

Outcome initOperation(const std::vector<silq_value> &args)
{
    if (!args.empty())
        return failure("bad arguments: init takes none");
    init();
    return success({});
}

} // namespace

void retain(silq_bridge_isolator *isolator) noexcept
{
    // Relaxed order is enough, because whoever adds a reference already holds one that keeps the
    // isolator alive.
    if (isolator)
        isolator->refs.fetch_add(1, std::memory_order_relaxed);
}

void release(silq_bridge_isolator *isolator) noexcept
{
    // fetch_sub returns the count before the drop, so 1 means that this was the last reference.
    // The acquire and release order lets the deleting thread see what the other holders wrote
    // before they let go.
    if (isolator && isolator->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete isolator;
}

bool stackCaptureEnabled() noexcept
{
    return g_stackCapture.load();
}

bool failureHookInstalled() noexcept
{
    return g_hookInstalled.load();
}

void init() noexcept
{
    // Only read the environment: writing it races with every other thread
    // of the host that reads it.
    const char *setting = std::getenv(kBacktraceVariable);
    // Unset means on, and only the exact text "0" means off. It is stored before the hook flag, so
    // a failure that finds the hook installed also finds this setting.
    g_stackCapture.store(setting == nullptr || std::string_view(setting) != "0");
    g_hookInstalled.store(true);
}

void setReportSinkForTesting(ReportSink sink)
{
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

void resetProcessSettingsForTesting()
{
    g_stackCapture.store(false);
    g_hookInstalled.store(false);
    setReportSinkForTesting({});
}

Runtime::Runtime(DenoiserFactory factory) : m_denoiserFactory(std::move(factory)) {}

std::unique_ptr<Runtime> Runtime::start(Options options) noexcept
{
    try {
        unsigned threads = options.threads;
        if (threads == 0)
            threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDefaultThreads);
        DenoiserFactory factory = options.denoiserFactory;
        if (!factory)
            factory = [] { return createDefaultDenoiser(); };
        std::unique_ptr<Runtime> runtime(new Runtime(std::move(factory)));
        // The workers keep a plain pointer to the runtime. It stays good because the object lives
        // on the heap and its destructor joins them.
        for (unsigned i = 0; i < threads; ++i)
            runtime->m_workers.emplace_back([r = runtime.get()] { r->workerLoop(); });
        return runtime;
    } catch (...) {
        // The destructor of a half-built runtime joins the threads it has.
        return nullptr;
    }
}

// Blocks until the queue is empty and the last callback has returned. A worker that got here from
// a callback would be joining itself.
Runtime::~Runtime()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so a worker that has just found nothing to do cannot miss the
        // wake-up that follows.
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
}

std::uint64_t Runtime::submit(std::uint32_t function, const silq_value *args, std::size_t count,
                              silq_bridge_callback callback, void *userData) noexcept
{
    // A null array is fine with a count of 0, as for calls without arguments.
    if (count > 0 && !args)
        return 0;
    std::vector<silq_bridge_isolator *> retained;
    try {
        Job job;
        job.function = function;
        job.args.assign(args, args + count);
        job.callback = callback;
        job.userData = userData;
        // Room is made before any reference is taken, so noting a retained isolator below cannot
        // fail and lose it.
        retained.reserve(count);
        std::uint64_t id = 0;
        {
            std::lock_guard lock(m_mutex);
            // Nothing is retained yet, so there is nothing to give back.
            if (m_stopping)
                return 0;
            id = m_nextJob.fetch_add(1);
            job.id = id;
            for (const silq_value &arg : job.args) {
                if (isIsolator(arg)) {
                    // Done before the job can be seen in the queue. A worker might otherwise
                    // finish it and release a reference that was not yet taken.
                    retain(arg.as.isolator);
                    retained.push_back(arg.as.isolator);
                }
            }
            m_queue.push_back(std::move(job));
            // The queued job now owns these references and run() gives them back, so the handler
            // below must not.
            retained.clear();
        }
        m_wake.notify_one();
        return id;
    } catch (...) {
        for (silq_bridge_isolator *isolator : retained)
            release(isolator);
        return 0;
    }
}

void Runtime::workerLoop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // The wait ends on work or on stopping, so an empty queue here means stopping. Jobs
            // queued before the stop are still run.
            if (m_queue.empty())
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs without the queue's lock, so other workers and submit() go on during a long job.
        run(job);
    }
}

void Runtime::run(Job &job)
{
    Outcome out;
    try {
        // An operation that throws ends in the handlers below, so the callback still gets a result
        // and the worker lives on.
        switch (job.function) {
        case SILQ_FN_ISOLATOR_NEW:
            out = isolatorNew(job.args, m_denoiserFactory);
            break;
        case SILQ_FN_PROCESS_FRAME_F32:
            out = processF32(job.args);
            break;
        case SILQ_FN_PROCESS_FRAME_I16:
            out = processI16(job.args);
            break;
        case SILQ_FN_DEFAULT_CONFIG:
            out = defaultConfig(job.args);
            break;
        case SILQ_FN_INIT:
            out = initOperation(job.args);
            break;
        default:
            out = failure("unknown function: " + std::to_string(job.function));
            break;
        }
    } catch (const std::exception &e) {
        out = failure(std::string("isolator operation aborted: ") + e.what());
        reportFailure(job.id, job.function, e.what());
    } catch (...) {
        out = failure("isolator operation aborted: unknown error");
        reportFailure(job.id, job.function, "unknown error");
    }

    // The job's own references go before the caller hears of the result.
    for (const silq_value &arg : job.args) {
        // If the caller has already let go of its own reference, this one may be the last and free
        // the isolator before the callback runs.
        if (isIsolator(arg))
            release(arg.as.isolator);
    }

    if (!job.callback) {
        // Without a receiver a new isolator would stay allocated for good. For other outcomes the
        // pointer is null and release ignores it.
        release(out.created);
        return;
    }
    // The result points into out, a local of this function, so a callback that needs the text or
    // the values later must copy them.
    silq_result result{};
    result.job = job.id;
    result.ok = out.ok ? 1 : 0;
    result.error = out.ok ? nullptr : out.error.c_str();
    result.values = out.ok ? out.values.data() : nullptr;
    result.count = out.ok ? out.count : 0;
    try {
        job.callback(job.userData, &result);
    } catch (...) {
        // Nothing the callback throws may end a worker.
    }
}

} // namespace silq::bridge

extern "C" {

uint32_t silq_bridge_content_number(void)
{
    return SILQ_BRIDGE_CONTENT_NUMBER;
}

silq_bridge *silq_bridge_start(uint32_t threads)
{
    auto runtime = silq::bridge::Runtime::start({threads, {}});
    if (!runtime)
        return nullptr;
    // If this allocation fails, the initializer does not run and the local runtime still owns the
    // workers, which it stops on return.
    auto *bridge = new (std::nothrow) silq_bridge{std::move(runtime)};
    return bridge;
}

void silq_bridge_stop(silq_bridge *bridge)
{
    // Deleting the handle destroys its runtime, so this call waits for the jobs still queued.
    delete bridge;
}

uint64_t silq_bridge_call(silq_bridge *bridge, uint32_t function, const silq_value *args, size_t count,
                          silq_bridge_callback callback, void *user_data)
{
    if (!bridge)
        return 0;
    return bridge->runtime->submit(function, args, count, callback, user_data);
}

void silq_bridge_isolator_retain(silq_bridge_isolator *isolator)
{
    silq::bridge::retain(isolator);
}

void silq_bridge_isolator_release(silq_bridge_isolator *isolator)
{
    silq::bridge::release(isolator);
}

} // extern "C"
