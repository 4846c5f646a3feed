// Built with -fsanitize=thread: several caller threads drive one bridge
// isolator (and hand its references around) while the pool's workers run
// the jobs. Exits non-zero on a wrong result; ThreadSanitizer fails the run
// on a data race.
#include "bridge.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kCallers = 6;
constexpr int kJobsPerCaller = 150;
constexpr unsigned kWorkers = 4;

struct Pending
{
    std::atomic<int> done{0};
    std::atomic<int> failed{0};
};

void onResult(void *userData, const silq_result *result)
{
    auto *pending = static_cast<Pending *>(userData);
    if (!result->ok || result->count != 2)
        ++pending->failed;
    ++pending->done;
}

void onNew(void *userData, const silq_result *result)
{
    auto *slot = static_cast<std::atomic<silq_bridge_isolator *> *>(userData);
    slot->store(result->ok ? result->values[0].as.isolator : nullptr);
}

} // namespace

int main()
{
    using silq::kFrameSamples;
    auto runtime = silq::bridge::Runtime::start({kWorkers, {}});
    if (!runtime) {
        std::fprintf(stderr, "runtime did not start\n");
        return 1;
    }

    std::atomic<silq_bridge_isolator *> slot{nullptr};
    silq_value newArgs[4] = {};
    newArgs[0].kind = SILQ_VALUE_BYTES;
    for (int i = 1; i < 4; ++i)
        newArgs[i].kind = SILQ_VALUE_F32;
    runtime->submit(SILQ_FN_ISOLATOR_NEW, newArgs, 4, onNew, &slot);
    while (!slot.load())
        std::this_thread::yield();
    silq_bridge_isolator *isolator = slot.load();

    // Every caller owns its buffers until all its jobs are done.
    Pending pending;
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        silq::bridge::retain(isolator);
        callers.emplace_back([&, c] {
            std::vector<std::vector<float>> floats(kJobsPerCaller / 2, std::vector<float>(kFrameSamples));
            std::vector<std::vector<std::int16_t>> ints(kJobsPerCaller / 2, std::vector<std::int16_t>(kFrameSamples));
            for (int j = 0; j < kJobsPerCaller / 2; ++j) {
                for (std::size_t i = 0; i < kFrameSamples; ++i) {
                    floats[j][i] = 0.1f * static_cast<float>((i * 7 + j + c) % 13) - 0.6f;
                    ints[j][i] = static_cast<std::int16_t>((i * 131 + j * 17 + c) % 20000 - 10000);
                }
                silq_value f[2] = {};
                f[0].kind = SILQ_VALUE_ISOLATOR;
                f[0].as.isolator = isolator;
                f[1].kind = SILQ_VALUE_F32_SEQ;
                f[1].as.f32_seq = {floats[j].data(), kFrameSamples};
                silq_value s[2] = {f[0], {}};
                s[1].kind = SILQ_VALUE_I16_SEQ;
                s[1].as.i16_seq = {ints[j].data(), kFrameSamples};
                runtime->submit(SILQ_FN_PROCESS_FRAME_F32, f, 2, onResult, &pending);
                runtime->submit(SILQ_FN_PROCESS_FRAME_I16, s, 2, onResult, &pending);
            }
            // This caller's reference goes while its jobs may still be queued.
            silq::bridge::release(isolator);
            // Keep the buffers alive until every job of every caller is done.
            while (pending.done.load() < kCallers * kJobsPerCaller)
                std::this_thread::yield();
        });
    }
    silq::bridge::release(isolator); // the creator's reference
    for (std::thread &t : callers)
        t.join();
    runtime.reset();

    const int done = pending.done.load();
    const int failed = pending.failed.load();
    std::printf("silq bridge under thread sanitizer: %d jobs, %d failed\n", done, failed);
    return done == kCallers * kJobsPerCaller && failed == 0 ? 0 : 1;
}
