// The per-frame chain and the direct interface, driven by a scripted
// denoiser so every gain and counter is exact.
#include "fake_denoiser.h"
#include "isolator.h"

#include <silq.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace silq {
namespace {

using testing::DenoiserScript;
using testing::fakeFactory;
using Frame = std::array<float, kFrameSamples>;

// Feeds frames to isolators whose denoiser follows a script, then reads the score, the changed
// samples, the state's counters and the script's call count. Chain ties these together: it owns
// the isolator, shares the script with the denoiser factory, and processes each frame in place.
// Constant frames are the usual input because their RMS is simply the size of the sample, which
// puts them clearly above or below the 0.002 gate threshold. State carries over from frame to
// frame, so the order of runs within a test matters, and a fresh Chain starts with both hold
// counters at zero.
Frame constantFrame(float v)
{
    Frame f;
    f.fill(v);
    return f;
}

// The frame RMS as the gate computes it.
float gateRms(const Frame &f)
{
    // Summed in float, in sample order: a double sum would round differently, and the threshold
    // search below depends on exact equality.
    float sum = 0.0f;
    for (float x : f)
        sum += x * x;
    return std::sqrt(sum / static_cast<float>(kFrameSamples));
}

bool allZero(const Frame &f)
{
    // Negative zero passes as zero here, while NaN does not.
    for (float x : f) {
        if (x != 0.0f)
            return false;
    }
    return true;
}

// An isolator of the direct interface with a scripted denoiser.
struct Chain
{
    // The default probability of 0.5 gives a score of exactly 0.
    explicit Chain(int mode, std::vector<float> probabilities = {0.5f})
    {
        script->probabilities = std::move(probabilities);
        handle = createIsolator(mode, fakeFactory(script));
    }
    // The body runs before the members go, so the isolator is destroyed while this Chain still
    // holds the script.
    ~Chain() { silq_isolator_destroy(handle); }
    // A copy would destroy the same handle twice.
    Chain(const Chain &) = delete;
    Chain &operator=(const Chain &) = delete;

    IsolatorState &state() { return handle->state; }
    // Goes past the C interface to get the score and the error object, where that interface gives
    // only a return code.
    FrameResult run(Frame &f) { return processFrame(handle->state, f.data(), f.size()); }

    // Shared, so a test can still change the script or read its counters after the isolator has
    // been built.
    std::shared_ptr<DenoiserScript> script = std::make_shared<DenoiserScript>();
    silq_isolator *handle = nullptr;
};

TEST(IsolatorCreate, ModeNumbersAndInitialRecord)
{
    // Only 1 and 2 select a gating mode; 0, negative and unknown numbers all give plain denoising.
    const struct
    {
        int32_t number;
        IsolatorMode mode;
    } rows[] = {{1, IsolatorMode::DenoiseVadGate}, {2, IsolatorMode::GateOnly}, {0, IsolatorMode::Denoise},
                {3, IsolatorMode::Denoise},        {-1, IsolatorMode::Denoise}, {7, IsolatorMode::Denoise}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.number);
        Chain chain(row.number);
        ASSERT_NE(chain.handle, nullptr);
        const IsolatorState &s = chain.state();
        EXPECT_EQ(s.mode, row.mode);
        // Compares two truth values: the denoiser is missing exactly when the mode is gate-only.
        EXPECT_EQ(s.denoiser == nullptr, row.mode == IsolatorMode::GateOnly);
        EXPECT_EQ(s.config, (IsolatorConfig{100.0f, 0.02f, -10.0f}));
        EXPECT_EQ(s.gate_threshold, 0.002f);
        EXPECT_EQ(s.gate_hold, 30u);
        EXPECT_EQ(s.vad_threshold, 0.85f);
        EXPECT_EQ(s.vad_atten_db, -30.0f);
        EXPECT_EQ(s.vad_hold, 20u);
        EXPECT_EQ(s.gate_counter, 0u);
        EXPECT_EQ(s.vad_counter, 0u);
    }
}

TEST(IsolatorCreate, FailsWithNullWhenNoDenoiserCanBeHad)
{
    EXPECT_EQ(createIsolator(0, [] { return std::unique_ptr<Denoiser>(); }), nullptr);
    // The exception must end inside createIsolator and come out as null, like the factory that
    // returns nothing.
    EXPECT_EQ(createIsolator(1, []() -> std::unique_ptr<Denoiser> { throw std::bad_alloc(); }), nullptr);
    // Gate-only needs no denoiser at all.
    silq_isolator *gateOnly = createIsolator(2, [] { return std::unique_ptr<Denoiser>(); });
    EXPECT_NE(gateOnly, nullptr);
    silq_isolator_destroy(gateOnly);
    silq_isolator_destroy(nullptr);
}

TEST(DirectInterface, ReturnCodes)
{
    Chain chain(0);
    Frame loud = constantFrame(0.1f);
    EXPECT_EQ(silq_isolator_process_frame_f32(nullptr, loud.data(), 5), SILQ_ERR_NULL_ARGUMENT);
    EXPECT_EQ(silq_isolator_process_frame_f32(chain.handle, nullptr, kFrameSamples), SILQ_ERR_NULL_ARGUMENT);
    EXPECT_EQ(silq_isolator_process_frame_f32(chain.handle, loud.data(), kFrameSamples), SILQ_OK);

    for (std::size_t count : {std::size_t{479}, std::size_t{481}, std::size_t{0}}) {
        SCOPED_TRACE(count);
        // Always 481 samples, so the longest count tried still lies within the buffer.
        std::vector<float> samples(481);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.3f * std::sin(0.1f * static_cast<float>(i));
        const std::vector<float> before = samples;
        // The successful call above has already used the denoiser, so the count is compared with a
        // saved value and not with zero.
        const int callsBefore = chain.script->calls;
        EXPECT_EQ(silq_isolator_process_frame_f32(chain.handle, samples.data(), count), SILQ_ERR_FRAME_LENGTH);
        EXPECT_EQ(std::memcmp(samples.data(), before.data(), samples.size() * sizeof(float)), 0);
        EXPECT_EQ(chain.script->calls, callsBefore);
    }

    Chain failing(0);
    // Calls count from 0, so the first one throws. The frame must be loud to get there: a silenced
    // frame never reaches the denoiser.
    failing.script->throwOnCall = 0;
    EXPECT_EQ(silq_isolator_process_frame_f32(failing.handle, loud.data(), kFrameSamples), SILQ_ERR_PROCESSING);

    EXPECT_EQ(silq_frame_samples(), 480u);
    EXPECT_EQ(silq_sample_rate(), 48000u);
    EXPECT_EQ(silq_c_api_keep_symbols(), reinterpret_cast<void *>(&silq_isolator_create));
}

TEST(FrameRoutine, WrongLengthReportsMismatch)
{
    Chain chain(0);
    std::vector<float> samples(100, 0.5f);
    const FrameResult r = processFrame(chain.state(), samples.data(), samples.size());
    // Stops the test here on success, because the next lines dereference the error.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->kind(), IsolatorError::Kind::FrameSizeMismatch);
    EXPECT_EQ(r.error->expected(), 480u);
    EXPECT_EQ(r.error->actual(), 100u);
    EXPECT_EQ(r.error->text(), "frame size mismatch: expected 480, got 100");
    EXPECT_EQ(samples, std::vector<float>(100, 0.5f));
}

TEST(FrameRoutine, ErrorTexts)
{
    EXPECT_EQ(IsolatorError::modelLoad("no file").text(), "model load failed: no file");
    EXPECT_EQ(IsolatorError::inference("bad shape").text(), "inference failed: bad shape");
    EXPECT_EQ(IsolatorError::frameSizeMismatch(480, 0).text(), "frame size mismatch: expected 480, got 0");
}

TEST(NoiseGate, FirstQuietFrameIsSilencedWithoutTheDenoiser)
{
    Chain chain(1);
    Frame zeros = constantFrame(0.0f);
    const FrameResult r = chain.run(zeros);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.score, -30.0f);
    EXPECT_TRUE(allZero(zeros));
    // No call at all shows that the gate decides before the denoiser runs.
    EXPECT_EQ(chain.script->calls, 0);
}

TEST(NoiseGate, HoldsThirtyQuietFramesAfterTheLastLoudOne)
{
    Chain chain(0);
    Frame first = constantFrame(0.01f);
    ASSERT_TRUE(chain.run(first).ok());
    EXPECT_EQ(chain.state().gate_counter, 30u);
    EXPECT_EQ(chain.script->calls, 1);

    // Frame 1 set the counter to 30. Frame 2 leaves 29, frame 31 leaves 0, and each still passes;
    // frame 32 finds 0 and is silenced.
    for (int frame = 2; frame <= 31; ++frame) {
        SCOPED_TRACE(frame);
        Frame quiet = constantFrame(0.001f);
        const FrameResult r = chain.run(quiet);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(chain.script->calls, frame); // went through the denoiser
        // Exact equality works because the scripted denoiser hands back its input and scaling by
        // 32768, a power of two, loses no bits here.
        EXPECT_EQ(quiet, constantFrame(0.001f));
        EXPECT_EQ(chain.state().gate_counter, static_cast<std::uint32_t>(31 - frame));
    }

    Frame last = constantFrame(0.001f);
    const FrameResult r = chain.run(last);
    EXPECT_EQ(r.score, -30.0f);
    EXPECT_TRUE(allZero(last));
    EXPECT_EQ(chain.script->calls, 31);

    // A loud frame opens it again at once.
    Frame loud = constantFrame(0.01f);
    chain.run(loud);
    EXPECT_EQ(loud, constantFrame(0.01f));
    EXPECT_EQ(chain.script->calls, 32);
}

// A frame whose first `count` samples are `v` and the rest zero.
Frame leadingFrame(std::size_t count, float v)
{
    Frame f{};
    std::fill(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(count), v);
    return f;
}

TEST(NoiseGate, RmsEqualToTheThresholdCountsAsOpen)
{
    // Find a frame whose RMS, as the gate computes it, is exactly the
    // threshold, and the same frame scaled to the largest value below it.
    Frame atThreshold{};
    Frame below{};
    bool found = false;
    // With count samples of v, the RMS is v * sqrt(count / 480), so v starts near 0.002 for 480
    // samples and near 0.004 for 120. Rounding may miss the threshold for one count, hence the
    // search over many.
    for (std::size_t count = 1; count <= kFrameSamples && !found; ++count) {
        float v = kGateThreshold * std::sqrt(static_cast<float>(kFrameSamples) / static_cast<float>(count));
        // Backs off 64 floats, so the 128 steps that follow cover both sides of the estimate.
        for (int step = 0; step < 64; ++step)
            v = std::nextafter(v, 0.0f);
        for (int step = 0; step < 128 && !found; ++step, v = std::nextafter(v, 1.0f)) {
            if (gateRms(leadingFrame(count, v)) != kGateThreshold)
                continue;
            found = true;
            atThreshold = leadingFrame(count, v);
            float lower = v;
            // Neighbouring values of v can round to the same RMS, so a single step down may not be
            // enough.
            while (gateRms(leadingFrame(count, lower)) >= kGateThreshold)
                lower = std::nextafter(lower, 0.0f);
            below = leadingFrame(count, lower);
        }
    }
    // Without a match both frames would still be all zero and prove nothing about the threshold.
    ASSERT_TRUE(found);

    Chain open(0);
    Frame f = atThreshold;
    open.run(f);
    EXPECT_EQ(f, atThreshold);
    EXPECT_EQ(open.state().gate_counter, 30u);
    EXPECT_EQ(open.script->calls, 1);

    Chain closed(0);
    Frame g = below;
    closed.run(g);
    EXPECT_TRUE(allZero(g));
    EXPECT_EQ(closed.script->calls, 0);
}

TEST(NoiseGate, SilencedFrameLeavesTheVoiceCounter)
{
    Chain chain(1, {0.9f});
    // Set by hand, so the test sees that a silenced frame neither uses up nor resets the voice
    // hold.
    chain.state().vad_counter = 5;
    Frame quiet = constantFrame(0.0f);
    chain.run(quiet);
    EXPECT_EQ(chain.state().vad_counter, 5u);
    EXPECT_EQ(chain.script->calls, 0);
}

TEST(GateOnly, PassesLoudFramesBitForBitAndSilencesAfterTheHold)
{
    Chain chain(2);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Frame loud;
    for (float &x : loud)
        x = dist(rng);
    // Negative zero and the smallest denormal would show up a path that does arithmetic on the
    // samples; memcmp also sees the sign of zero, which == ignores.
    loud[0] = -0.0f;
    loud[1] = 1.0f;
    loud[2] = -1.0f;
    loud[3] = std::numeric_limits<float>::denorm_min();
    const Frame before = loud;

    const FrameResult r = chain.run(loud);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.score, 0.0f);
    EXPECT_EQ(std::memcmp(loud.data(), before.data(), sizeof(Frame)), 0);

    // These 30 frames use up the hold, and the one after them is silenced.
    for (int i = 0; i < 30; ++i) {
        Frame quiet = constantFrame(0.0005f);
        EXPECT_EQ(chain.run(quiet).score, 0.0f);
        EXPECT_EQ(quiet, constantFrame(0.0005f));
    }
    Frame quiet = constantFrame(0.0005f);
    EXPECT_EQ(chain.run(quiet).score, -30.0f);
    EXPECT_TRUE(allZero(quiet));
}

TEST(VoiceGate, HoldsTwentyFramesThenAttenuatesByThirtyDb)
{
    // Call 0 is voice at exactly the threshold; every later call is not.
    Chain chain(1, {0.85f, 0.84999f});
    const float kAttenuation = std::pow(10.0f, -30.0f / 20.0f);
    EXPECT_NEAR(kAttenuation, 0.0316228f, 1e-7f);

    Frame voice = constantFrame(0.25f);
    chain.run(voice);
    EXPECT_EQ(chain.state().vad_counter, 20u);
    EXPECT_EQ(voice, constantFrame(0.25f));

    // The voice frame set the counter to 20, so frames 1 to 20 pass unchanged and frame 21 is the
    // first to be attenuated.
    for (int frame = 1; frame <= 20; ++frame) {
        SCOPED_TRACE(frame);
        Frame f = constantFrame(0.25f);
        chain.run(f);
        EXPECT_EQ(f, constantFrame(0.25f));
    }
    for (int frame = 21; frame <= 23; ++frame) {
        Frame f = constantFrame(0.25f);
        chain.run(f);
        // 0.25 becomes about 0.0079. The match is exact, so the factor must be computed in float
        // as it is above.
        EXPECT_EQ(f, constantFrame(kAttenuation * 0.25f));
    }
}

TEST(VoiceGate, VoiceReopensAtOnceAndOtherModesNeverAttenuate)
{
    Chain gated(1, {0.1f, 0.1f, 0.95f});
    Frame f = constantFrame(0.5f);
    gated.run(f); // no voice yet: attenuated
    // The exponent is -30 / 20, so 0.5 becomes about 0.0158, which is also why 0.02 serves as the
    // limit below.
    EXPECT_EQ(f[0], std::pow(10.0f, -1.5f) * 0.5f);
    f = constantFrame(0.5f);
    gated.run(f);
    EXPECT_LT(f[0], 0.02f);
    f = constantFrame(0.5f);
    gated.run(f);
    EXPECT_EQ(f, constantFrame(0.5f));

    // Forty frames at probability 0 outlast the voice hold of 20, so any attenuation in this mode
    // would show.
    Chain plain(0, {0.0f});
    for (int i = 0; i < 40; ++i) {
        Frame g = constantFrame(0.5f);
        plain.run(g);
        EXPECT_EQ(g, constantFrame(0.5f));
    }
}

TEST(FrameRoutine, ScoreFromProbability)
{
    // The score is 20 * log10(p / (1 - p)): 0.2 gives 20 * log10(0.25) = -12.0412. At the ends p
    // is limited to 0.001 and 0.999, so 0 and 0.0005 share one score and no logarithm of zero
    // occurs.
    const struct
    {
        float p;
        float score;
    } rows[] = {{0.0f, -59.9913f},    {1.0f, 59.9913f},  {0.5f, 0.0f},
                {0.0005f, -59.9913f}, {0.85f, 15.0666f}, {0.2f, -12.0412f}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.p);
        Chain chain(0, {row.p});
        Frame f = constantFrame(0.1f);
        const FrameResult r = chain.run(f);
        ASSERT_TRUE(r.ok());
        EXPECT_NEAR(r.score, row.score, 1e-3f);
    }
}

TEST(FrameRoutine, OutputIsClampedAndScaledThroughTheSixteenBitRange)
{
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        // 0.99 is above the voice threshold, so mode 1 does not attenuate and all three modes can
        // expect the same output.
        Chain chain(mode, {0.99f});
        Frame f = constantFrame(0.5f);
        f[0] = 2.0f;
        f[1] = -3.0f;
        f[2] = 1.0f;
        ASSERT_TRUE(chain.run(f).ok());
        EXPECT_EQ(f[0], 1.0f);
        EXPECT_EQ(f[1], -1.0f);
        EXPECT_EQ(f[2], 1.0f);
        EXPECT_EQ(f[3], 0.5f);
        // Gate-only has no denoiser, so there is no recorded input to look at.
        if (mode != 2) {
            std::lock_guard lock(chain.script->lastMutex);
            // 2.0 arrives as 65536, not cut to 32768: clamping happens after the denoiser, not
            // before it.
            EXPECT_EQ(chain.script->lastIn[0], 65536.0f);
            EXPECT_EQ(chain.script->lastIn[2], 32768.0f);
            EXPECT_EQ(chain.script->lastIn[3], 16384.0f);
        }
    }
}

TEST(FrameRoutine, NonFiniteSamplesAreSilenceAndNeverReachTheDenoiser)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        Chain chain(mode, {0.99f});
        // The remaining samples at 0.2 keep the frame loud enough to open the gate once the three
        // bad ones count as zero.
        Frame f = constantFrame(0.2f);
        f[0] = kNaN;
        f[1] = kInf;
        f[2] = -kInf;
        ASSERT_TRUE(chain.run(f).ok());
        EXPECT_FALSE(chain.script->sawNonFinite);
        EXPECT_EQ(f[0], 0.0f);
        EXPECT_EQ(f[1], 0.0f);
        EXPECT_EQ(f[2], 0.0f);
        EXPECT_EQ(f[3], 0.2f);

        // A frame of nothing but NaN is a quiet frame for the gate.
        Chain fresh(mode);
        // Needs the fresh isolator: the loud frame above started a hold in the other one, which
        // would let this frame through instead of silencing it.
        Frame nan = constantFrame(kNaN);
        EXPECT_EQ(fresh.run(nan).score, -30.0f);
        EXPECT_TRUE(allZero(nan));
    }
}

} // namespace
} // namespace silq
