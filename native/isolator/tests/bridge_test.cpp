// The bridge runtime: numbered calls, reference counts, the per-isolator lock
// and its poisoning, the int16 path and init.
#include "bridge.h"
#include "fake_denoiser.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; environmentSnapshot walks the array up to its null
// entry.
extern char **environ;

namespace silq::bridge {
namespace {

using testing::DenoiserScript;
using testing::fakeFactory;

// Bounds the wait for a callback, so that a lost result fails the test instead of hanging it.
constexpr auto kWait = std::chrono::seconds(20);

// A copy of a result, taken inside the callback.
struct Received
{
    std::uint64_t job = 0;
    bool ok = false;
    std::string error;
    // These are shallow copies: a sequence still points into the caller's buffer, and a new
    // isolator comes with a reference that the test must release.
    std::vector<silq_value> values;
};

// Fits silq_bridge_callback; `userData` must be a live promise that has not been set yet. The
// promise is set last because that wakes the waiting test, which then owns the copy.
void collect(void *userData, const silq_result *result)
{
    Received r;
    r.job = result->job;
    r.ok = result->ok != 0;
    // A std::string must not be built from a null pointer, so the text is copied only when there
    // is one.
    if (result->error)
        r.error = result->error;
    r.values.assign(result->values, result->values + result->count);
    static_cast<std::promise<Received> *>(userData)->set_value(std::move(r));
}

silq_value f32(float v)
{
    silq_value value{};
    value.kind = SILQ_VALUE_F32;
    value.as.f32 = v;
    return value;
}

// Takes no reference of its own, so the caller must still hold one when it submits the value.
silq_value isolatorValue(silq_bridge_isolator *isolator)
{
    silq_value value{};
    value.kind = SILQ_VALUE_ISOLATOR;
    value.as.isolator = isolator;
    return value;
}

// Wraps the buffer without copying it. The job writes its result into the same memory, so the
// buffer must outlive the job.
silq_value f32Seq(float *data, std::size_t len)
{
    silq_value value{};
    value.kind = SILQ_VALUE_F32_SEQ;
    value.as.f32_seq.data = data;
    value.as.f32_seq.len = len;
    return value;
}

silq_value i16Seq(std::int16_t *data, std::size_t len)
{
    silq_value value{};
    value.kind = SILQ_VALUE_I16_SEQ;
    value.as.i16_seq.data = data;
    value.as.i16_seq.len = len;
    return value;
}

class BridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Three workers let jobs truly run side by side, which the overlap test needs. The factory
        // ties each fake denoiser to the shared `script`.
        runtime = Runtime::start({3, fakeFactory(script)});
        ASSERT_NE(runtime, nullptr);
    }

    // Makes an asynchronous job look like a plain call: it submits, waits for the callback and
    // checks that the result carries the id submit returned. On a timeout it records a failure and
    // returns a result with `ok` false.
    Received call(std::uint32_t function, std::vector<silq_value> args)
    {
        std::promise<Received> promise;
        auto future = promise.get_future();
        const std::uint64_t job = runtime->submit(function, args.data(), args.size(), collect, &promise);
        EXPECT_NE(job, 0u);
        if (job == 0 || future.wait_for(kWait) != std::future_status::ready) {
            // ASSERT_ macros work only in functions returning void, so the helpers record the
            // failure and return a fallback value.
            ADD_FAILURE() << "no result";
            return {};
        }
        Received r = future.get();
        EXPECT_EQ(r.job, job);
        return r;
    }

    // The caller owns the one reference returned and must release it. Null comes back only after a
    // failure has been recorded.
    silq_bridge_isolator *newIsolator(IsolatorConfig config = {})
    {
        const std::uint8_t bytes[] = {0xde, 0xad};
        silq_value blob{};
        blob.kind = SILQ_VALUE_BYTES;
        blob.as.bytes.data = bytes;
        blob.as.bytes.len = sizeof bytes;
        Received r = call(SILQ_FN_ISOLATOR_NEW, {blob, f32(config.value0), f32(config.value1), f32(config.value2)});
        EXPECT_TRUE(r.ok) << r.error;
        if (!r.ok || r.values.size() != 1 || r.values[0].kind != SILQ_VALUE_ISOLATOR)
            return nullptr;
        return r.values[0].as.isolator;
    }

    // Shared by the denoisers of all isolators in a test, so its counts are totals. It is declared
    // before `runtime`, so the workers are joined before the fixture lets go of it.
    std::shared_ptr<DenoiserScript> script = std::make_shared<DenoiserScript>();
    std::unique_ptr<Runtime> runtime;
};

TEST_F(BridgeTest, NewBuildsAVoiceGatedIsolatorWithTheGivenConfig)
{
    silq_bridge_isolator *isolator = newIsolator({1.5f, -2.0f, 3.25f});
    ASSERT_NE(isolator, nullptr);
    // The call carries no mode number; the bridge picks the voice-gated mode itself.
    EXPECT_EQ(isolator->state.mode, IsolatorMode::DenoiseVadGate);
    EXPECT_EQ(isolator->state.config, (IsolatorConfig{1.5f, -2.0f, 3.25f}));
    EXPECT_NE(isolator->state.denoiser, nullptr);
    EXPECT_EQ(isolator->state.gate_hold, 30u);
    // This single reference is the test's own: the finished job has kept none.
    EXPECT_EQ(isolator->refs.load(), 1u);

    // An empty byte sequence is as good as any.
    silq_value empty{};
    empty.kind = SILQ_VALUE_BYTES;
    Received r = call(SILQ_FN_ISOLATOR_NEW, {empty, f32(1), f32(2), f32(3)});
    ASSERT_TRUE(r.ok);
    release(r.values[0].as.isolator);
    release(isolator);
    EXPECT_EQ(script->destroyed, 2);
}

TEST_F(BridgeTest, DefaultConfigAndInitResults)
{
    Received config = call(SILQ_FN_DEFAULT_CONFIG, {});
    ASSERT_TRUE(config.ok);
    ASSERT_EQ(config.values.size(), 3u);
    // Exact comparison is fine because the values are only stored and handed back, never computed
    // with.
    EXPECT_EQ(config.values[0].as.f32, 100.0f);
    EXPECT_EQ(config.values[1].as.f32, 0.02f);
    EXPECT_EQ(config.values[2].as.f32, -10.0f);
    for (const silq_value &v : config.values)
        EXPECT_EQ(v.kind, SILQ_VALUE_F32);

    Received init = call(SILQ_FN_INIT, {});
    EXPECT_TRUE(init.ok);
    EXPECT_TRUE(init.values.empty());
    // Init changes process-wide settings, so they are put back for tests that run later in the
    // same process.
    resetProcessSettingsForTesting();
}

TEST_F(BridgeTest, ProcessF32RewritesTheCallersSamples)
{
    silq_bridge_isolator *isolator = newIsolator();
    // 0.5 / (1 - 0.5) is 1 and its logarithm is 0, so the score checked below is exactly 0 dB. It
    // is also under the 0.85 voice threshold, which leaves the voice gate closed.
    script->probabilities = {0.5f};
    std::vector<float> frame(kFrameSamples, 0.25f);
    Received r = call(SILQ_FN_PROCESS_FRAME_F32, {isolatorValue(isolator), f32Seq(frame.data(), frame.size())});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.values.size(), 2u);
    EXPECT_EQ(r.values[0].kind, SILQ_VALUE_F32_SEQ);
    // The same pointer comes back: the result refers to the caller's buffer, not to a copy.
    EXPECT_EQ(r.values[0].as.f32_seq.data, frame.data());
    EXPECT_EQ(r.values[0].as.f32_seq.len, kFrameSamples);
    EXPECT_EQ(r.values[1].kind, SILQ_VALUE_F32);
    EXPECT_EQ(r.values[1].as.f32, 0.0f);
    // No voice yet: the voice gate attenuates.
    EXPECT_EQ(frame[0], std::pow(10.0f, -1.5f) * 0.25f);
    release(isolator);
}

TEST_F(BridgeTest, WrongLengthsFailWithTheMismatchText)
{
    silq_bridge_isolator *isolator = newIsolator();
    std::vector<float> floats(100, 0.5f);
    std::vector<std::int16_t> ints(100, 1234);
    Received f = call(SILQ_FN_PROCESS_FRAME_F32, {isolatorValue(isolator), f32Seq(floats.data(), floats.size())});
    Received i = call(SILQ_FN_PROCESS_FRAME_I16, {isolatorValue(isolator), i16Seq(ints.data(), ints.size())});
    // Both sample formats must fail with the same text and return no values.
    for (const Received &r : {f, i}) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "frame size mismatch: expected 480, got 100");
        EXPECT_TRUE(r.values.empty());
    }
    EXPECT_EQ(floats, std::vector<float>(100, 0.5f));
    EXPECT_EQ(ints, std::vector<std::int16_t>(100, 1234));
    // The length is rejected before the denoiser runs, so a bad call leaves no trace in its
    // history.
    EXPECT_EQ(script->calls, 0);
    release(isolator);
}

TEST_F(BridgeTest, Int16ConversionTruncatesAndNeverWritesMinusFullScale)
{
    silq_bridge_isolator *isolator = newIsolator();
    // 0.99 is above the voice threshold, so the voice gate applies no gain and the halving below
    // comes from `outputGain` alone.
    script->probabilities = {0.99f};
    script->outputGain = 0.5f;

    std::vector<std::int16_t> frame(kFrameSamples, 1000);
    frame[0] = -32768;
    frame[1] = 3;
    frame[2] = -3;
    frame[3] = 32767;
    Received r = call(SILQ_FN_PROCESS_FRAME_I16, {isolatorValue(isolator), i16Seq(frame.data(), frame.size())});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.values.size(), 2u);
    EXPECT_EQ(r.values[0].as.i16_seq.data, frame.data());
    // The expected score is 20 * log10(99), about 39.9 dB; the tolerance covers float rounding in
    // 1 - q.
    EXPECT_NEAR(r.values[1].as.f32, 20.0f * std::log10(0.99f / 0.01f), 1e-3f);
    {
        // -32768 reads as -32768 / 32767, about -1.00003.
        std::lock_guard lock(script->lastMutex);
        // The denoiser's input is in the 16-bit range, so dividing by 32768 recovers the float
        // sample. It lies beyond -1, which shows that clamping happens only after the denoiser.
        EXPECT_FLOAT_EQ(script->lastIn[0] / 32768.0f, -1.0000305f);
    }
    EXPECT_EQ(frame[1], 1);     // 1.49996 toward zero
    EXPECT_EQ(frame[2], -1);    // -1.49996 toward zero
    EXPECT_EQ(frame[3], 16383); // 16383.5 toward zero

    // At full gain the largest magnitude written is 32767, in both signs.
    script->outputGain = 1.0f;
    std::vector<std::int16_t> extremes(kFrameSamples, -32768);
    extremes[1] = 32767;
    ASSERT_TRUE(
        call(SILQ_FN_PROCESS_FRAME_I16, {isolatorValue(isolator), i16Seq(extremes.data(), extremes.size())}).ok);
    // -32768 / 32767 is clamped to -1, which scales back to -32767, so the one value without a
    // positive counterpart is not written.
    EXPECT_EQ(extremes[0], -32767);
    EXPECT_EQ(extremes[1], 32767);
    for (std::int16_t s : extremes)
        EXPECT_NE(s, -32768);
    release(isolator);
}

TEST_F(BridgeTest, BadCallsAreReportedAsText)
{
    silq_bridge_isolator *isolator = newIsolator();
    std::vector<float> frame(kFrameSamples, 0.1f);
    // The rows cover unknown numbers, a wrong argument count, a null isolator, null data with a
    // nonzero length, and a sequence of the wrong kind.
    const struct
    {
        std::uint32_t function;
        std::vector<silq_value> args;
        std::string text;
    } rows[] = {
        {9, {}, "unknown function: 9"},
        {0, {}, "unknown function: 0"},
        {SILQ_FN_ISOLATOR_NEW, {f32(1), f32(2)}, "bad arguments: Isolator.new takes a byte sequence and three float32"},
        {SILQ_FN_PROCESS_FRAME_F32,
         {isolatorValue(nullptr), f32Seq(frame.data(), frame.size())},
         "bad arguments: Isolator.process_frame_f32 takes an isolator and a float32 sequence"},
        {SILQ_FN_PROCESS_FRAME_F32,
         {isolatorValue(isolator), f32Seq(nullptr, kFrameSamples)},
         "bad arguments: Isolator.process_frame_f32 takes an isolator and a float32 sequence"},
        {SILQ_FN_PROCESS_FRAME_I16,
         {isolatorValue(isolator), f32Seq(frame.data(), frame.size())},
         "bad arguments: Isolator.process_frame_i16 takes an isolator and an int16 sequence"},
        {SILQ_FN_DEFAULT_CONFIG, {f32(1)}, "bad arguments: default_config takes none"},
        {SILQ_FN_INIT, {f32(1)}, "bad arguments: init takes none"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        Received r = call(row.function, row.args);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, row.text);
    }
    // A null array with a nonzero count is refused at submission. No callback may follow:
    // `collect` would dereference the null `userData`.
    EXPECT_EQ(runtime->submit(SILQ_FN_DEFAULT_CONFIG, nullptr, 2, collect, nullptr), 0u);
    release(isolator);
}

TEST_F(BridgeTest, AnAbortedOperationPoisonsOnlyItsIsolator)
{
    silq_bridge_isolator *victim = newIsolator();
    silq_bridge_isolator *bystander = newIsolator();
    // The index counts from zero, so the first frame to reach the denoiser throws.
    script->throwOnCall = 0;
    std::vector<float> frame(kFrameSamples, 0.1f);

    Received first = call(SILQ_FN_PROCESS_FRAME_F32, {isolatorValue(victim), f32Seq(frame.data(), frame.size())});
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(first.error, "isolator operation aborted: scripted failure");

    std::vector<std::int16_t> ints(kFrameSamples, 100);
    for (int i = 0; i < 2; ++i) {
        Received f = call(SILQ_FN_PROCESS_FRAME_F32, {isolatorValue(victim), f32Seq(frame.data(), frame.size())});
        // Seven samples is also a wrong length, yet the poisoned text is expected: the lock's
        // state is checked before the arguments' length.
        Received s = call(SILQ_FN_PROCESS_FRAME_I16, {isolatorValue(victim), i16Seq(ints.data(), 7)});
        EXPECT_EQ(f.error, "isolator lock poisoned");
        EXPECT_EQ(s.error, "isolator lock poisoned");
    }
    EXPECT_EQ(script->calls, 1); // the poisoned isolator processed nothing more

    std::vector<float> other(kFrameSamples, 0.1f);
    // The same kind of call succeeds on the second isolator, so the poison belongs to one record
    // and not to the runtime.
    EXPECT_TRUE(call(SILQ_FN_PROCESS_FRAME_F32, {isolatorValue(bystander), f32Seq(other.data(), other.size())}).ok);
    release(victim);
    release(bystander);
}

TEST_F(BridgeTest, CallsOnOneIsolatorNeverOverlap)
{
    silq_bridge_isolator *isolator = newIsolator();
    constexpr int kJobs = 300;
    // Each job has its own buffer, leaving the isolator as the only thing shared. A level of 0.05
    // is well above the noise gate's 0.002, so all frames reach the denoiser and the call count
    // can equal kJobs.
    std::vector<std::vector<float>> frames(kJobs, std::vector<float>(kFrameSamples, 0.05f));
    std::vector<std::promise<Received>> promises(kJobs);
    for (int i = 0; i < kJobs; ++i) {
        // This array is gone after each pass, so submit has to copy the arguments into the job.
        silq_value args[] = {isolatorValue(isolator), f32Seq(frames[i].data(), kFrameSamples)};
        ASSERT_NE(runtime->submit(SILQ_FN_PROCESS_FRAME_F32, args, 2, collect, &promises[i]), 0u);
    }
    release(isolator); // the queued jobs keep it alive
    std::set<std::uint64_t> jobs;
    for (auto &promise : promises) {
        // Taking the future after submission is fine: a promise that is already set keeps its
        // value.
        auto future = promise.get_future();
        ASSERT_EQ(future.wait_for(kWait), std::future_status::ready);
        Received r = future.get();
        EXPECT_TRUE(r.ok) << r.error;
        jobs.insert(r.job);
    }
    EXPECT_EQ(jobs.size(), static_cast<std::size_t>(kJobs));
    EXPECT_EQ(script->calls, kJobs);
    EXPECT_EQ(script->maxInFlight, 1);
    // Nothing waits for the workers here, so this holds only if a job drops its reference before
    // it reports its result.
    EXPECT_EQ(script->destroyed, 1);
}

TEST_F(BridgeTest, TheLastReferenceFreesTheIsolator)
{
    silq_bridge_isolator *isolator = newIsolator();
    retain(isolator);
    retain(isolator);
    EXPECT_EQ(isolator->refs.load(), 3u);
    release(isolator);
    release(isolator);
    // Three references less two leaves one, so the denoiser must still be alive.
    EXPECT_EQ(script->destroyed, 0);
    release(isolator);
    EXPECT_EQ(script->destroyed, 1);
    retain(nullptr);
    release(nullptr);

    // Without a callback the new isolator is dropped at once.
    silq_value blob{};
    blob.kind = SILQ_VALUE_BYTES;
    silq_value args[] = {blob, f32(1), f32(2), f32(3)};
    ASSERT_NE(runtime->submit(SILQ_FN_ISOLATOR_NEW, args, 4, nullptr, nullptr), 0u);
    runtime.reset(); // drains the queue
    // One denoiser went with the isolator above, the other with the one nobody received.
    EXPECT_EQ(script->destroyed, 2);
}

TEST_F(BridgeTest, StoppingRunsEveryQueuedJobAndRefusesNewOnes)
{
    constexpr int kJobs = 100;
    std::atomic<int> done{0};
    // A lambda without captures converts to the C callback type, so the counter travels through
    // `userData`. It is atomic because several workers may raise it at once.
    auto count = [](void *userData, const silq_result *result) {
        if (result->ok)
            ++*static_cast<std::atomic<int> *>(userData);
    };
    for (int i = 0; i < kJobs; ++i)
        ASSERT_NE(runtime->submit(SILQ_FN_DEFAULT_CONFIG, nullptr, 0, count, &done), 0u);
    // The destructor returns only after the queue has run and the workers are joined, so `done`
    // can be read without waiting.
    runtime.reset();
    EXPECT_EQ(done, kJobs);
}

TEST(BridgeRuntime, CreationFailureIsReportedAsText)
{
    // The runtime starts even with a factory that yields null, because denoisers are made per
    // isolator; the failure appears only in the job's result.
    auto runtime = Runtime::start({1, [] { return std::unique_ptr<Denoiser>(); }});
    ASSERT_NE(runtime, nullptr);
    std::promise<Received> promise;
    silq_value blob{};
    blob.kind = SILQ_VALUE_BYTES;
    const silq_value args[] = {blob, f32(1), f32(2), f32(3)};
    ASSERT_NE(runtime->submit(SILQ_FN_ISOLATOR_NEW, args, 4, collect, &promise), 0u);
    Received r = promise.get_future().get();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "model load failed: denoiser state could not be created");
}

// Copies the strings themselves, since later changes to the environment could alter what the
// pointers refer to.
std::vector<std::string> environmentSnapshot()
{
    std::vector<std::string> entries;
    for (char **e = environ; *e; ++e)
        entries.emplace_back(*e);
    return entries;
}

TEST(BridgeInit, ReadsButNeverWritesTheEnvironment)
{
    ::unsetenv("SILQ_BACKTRACE");
    // An earlier test in this process may have run init, so the check that no hook is installed
    // needs the load-time state.
    resetProcessSettingsForTesting();
    EXPECT_FALSE(failureHookInstalled());
    const auto before = environmentSnapshot();
    init();
    EXPECT_EQ(environmentSnapshot(), before);
    EXPECT_TRUE(failureHookInstalled());
    // With the variable unset, stack capture is on; the second half shows that "0" turns it off
    // while the hook is still installed.
    EXPECT_TRUE(stackCaptureEnabled());

    ::setenv("SILQ_BACKTRACE", "0", 1);
    resetProcessSettingsForTesting();
    init();
    EXPECT_TRUE(failureHookInstalled());
    EXPECT_FALSE(stackCaptureEnabled());
    EXPECT_STREQ(std::getenv("SILQ_BACKTRACE"), "0");
    ::unsetenv("SILQ_BACKTRACE");
    resetProcessSettingsForTesting();
}

TEST(BridgeInit, TheFailureHookReportsAbortedJobsOnceInstalled)
{
    auto script = std::make_shared<DenoiserScript>();
    script->throwOnCall = 1;
    std::mutex reportsMutex;
    std::vector<std::string> reports;
    resetProcessSettingsForTesting();
    // The view is copied into a string because it need not outlive the call, and the lock is there
    // because the sink may run on a worker thread.
    setReportSinkForTesting([&](std::string_view text) {
        std::lock_guard lock(reportsMutex);
        reports.emplace_back(text);
    });

    auto runtime = Runtime::start({1, fakeFactory(script)});
    auto run = [&](std::uint32_t function, std::vector<silq_value> args) {
        std::promise<Received> promise;
        auto future = promise.get_future();
        EXPECT_NE(runtime->submit(function, args.data(), args.size(), collect, &promise), 0u);
        return future.get();
    };
    silq_value blob{};
    blob.kind = SILQ_VALUE_BYTES;
    // `at` throws if creation returned no value, which fails the test instead of reading past the
    // end.
    silq_bridge_isolator *a = run(SILQ_FN_ISOLATOR_NEW, {blob, f32(0), f32(0), f32(0)}).values.at(0).as.isolator;
    // A second isolator is needed because the first failure poisons `a`, whose later calls would
    // not reach the denoiser.
    silq_bridge_isolator *b = run(SILQ_FN_ISOLATOR_NEW, {blob, f32(0), f32(0), f32(0)}).values.at(0).as.isolator;
    std::vector<float> frame(kFrameSamples, 0.1f);

    script->throwOnCall = 0; // no hook yet: nothing reported
    EXPECT_FALSE(run(SILQ_FN_PROCESS_FRAME_F32, {isolatorValue(a), f32Seq(frame.data(), frame.size())}).ok);
    EXPECT_TRUE(reports.empty());

    ::setenv("SILQ_BACKTRACE", "1", 1);
    EXPECT_TRUE(run(SILQ_FN_INIT, {}).ok);
    // The failed frame on `a` was call 0, so the next frame to reach a denoiser, on `b`, is call
    // 1.
    script->throwOnCall = 1;
    const Received failed = run(SILQ_FN_PROCESS_FRAME_F32, {isolatorValue(b), f32Seq(frame.data(), frame.size())});
    EXPECT_FALSE(failed.ok);
    {
        std::lock_guard lock(reportsMutex);
        ASSERT_EQ(reports.size(), 1u);
        const std::string expected =
            "[silq] job " + std::to_string(failed.job) + " (function 2) ended abnormally: scripted failure\n";
        // Only the start is compared, since the call stack that follows differs between builds and
        // machines.
        EXPECT_EQ(reports[0].substr(0, expected.size()), expected);
        EXPECT_GT(reports[0].size(), expected.size()); // with a call stack
    }
    release(a);
    release(b);
    // Joins the worker first, so that no job is running while the environment and the settings are
    // put back.
    runtime.reset();
    ::unsetenv("SILQ_BACKTRACE");
    resetProcessSettingsForTesting();
}

} // namespace
} // namespace silq::bridge
