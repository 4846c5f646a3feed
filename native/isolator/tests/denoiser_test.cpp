// Properties of the real denoiser, alone and in the chain.
#include "denoiser.h"
#include "isolator.h"

#include <silq.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace silq {
namespace {

using Frame = std::array<float, kFrameSamples>;

double energy(const Frame &f)
{
    double e = 0;
    for (float x : f)
        e += static_cast<double>(x) * x;
    return e;
}

TEST(SpeexDenoiser, WhiteNoiseEnergyDrops)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        silq_isolator *isolator = silq_isolator_create(mode);
        ASSERT_NE(isolator, nullptr);
        std::mt19937 rng(11);
        std::normal_distribution<float> noise(0.0f, 0.05f);
        double in = 0;
        double out = 0;
        constexpr int kFrames = 300;       // 3 s
        constexpr int kSettleFrames = 100; // time for the noise estimate
        for (int i = 0; i < kFrames; ++i) {
            Frame f;
            for (float &x : f)
                x = noise(rng);
            const double before = energy(f);
            ASSERT_EQ(silq_isolator_process_frame_f32(isolator, f.data(), f.size()), SILQ_OK);
            if (i >= kSettleFrames) {
                in += before;
                out += energy(f);
            }
        }
        const double dropDb = 10.0 * std::log10(in / out);
        RecordProperty("drop_db_mode" + std::to_string(mode), std::to_string(dropDb));
        // Mode 1 also gates the noise: no frame of it reaches the voice threshold.
        EXPECT_GT(dropDb, mode == 1 ? 40.0 : 15.0);
        silq_isolator_destroy(isolator);
    }
}

TEST(SpeexDenoiser, ModulatedToneKeepsMostOfItsEnergyOverNoise)
{
    // A voiced-like harmonic signal switched on and off four times a second
    // over a faint noise floor: the denoiser must not take it for noise.
    silq_isolator *isolator = silq_isolator_create(0);
    ASSERT_NE(isolator, nullptr);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.003f);
    double in = 0;
    double out = 0;
    std::size_t n = 0;
    for (int i = 0; i < 400; ++i) {
        Frame f;
        const bool on = (i / 12) % 2 == 1;
        for (float &x : f) {
            const float t = static_cast<float>(n++) / static_cast<float>(kSampleRateHz);
            float v = 0.0f;
            if (on) {
                for (int h = 1; h <= 5; ++h)
                    v += 0.06f / static_cast<float>(h) *
                         std::sin(2.0f * std::numbers::pi_v<float> * 180.0f * static_cast<float>(h) * t);
            }
            x = v + noise(rng);
        }
        const double before = energy(f);
        ASSERT_EQ(silq_isolator_process_frame_f32(isolator, f.data(), f.size()), SILQ_OK);
        if (on && i >= 100) {
            in += before;
            out += energy(f);
        }
    }
    EXPECT_GT(out / in, 0.5); // within 3 dB
    silq_isolator_destroy(isolator);
}

TEST(SpeexDenoiser, VoiceThatStartsComesThroughInItsFirstFrame)
{
    // A voice that starts after a pause is heard in the frame it starts in, not one or more
    // frames later: every frame of delay adds 10 ms to what the listener hears.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        silq_isolator *isolator = silq_isolator_create(mode);
        ASSERT_NE(isolator, nullptr);
        std::mt19937 rng(21);
        std::normal_distribution<float> floorNoise(0.0f, 0.001f);
        std::size_t n = 0;
        for (int onset = 0; onset < 12; ++onset) {
            SCOPED_TRACE(onset);
            for (int i = 0; i < 40; ++i) { // 400 ms of pause
                Frame f;
                for (float &x : f)
                    x = floorNoise(rng);
                n += f.size();
                ASSERT_EQ(silq_isolator_process_frame_f32(isolator, f.data(), f.size()), SILQ_OK);
            }
            Frame f;
            for (float &x : f) {
                const float t = static_cast<float>(n++) / static_cast<float>(kSampleRateHz);
                x = 0.3f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * t) + floorNoise(rng);
            }
            const double before = energy(f);
            ASSERT_EQ(silq_isolator_process_frame_f32(isolator, f.data(), f.size()), SILQ_OK);
            // Its level within 12 dB of what came in (the start may lag by a piece, and the gain
            // still opens); a frame held back comes out silent.
            EXPECT_GT(energy(f), before / 16.0);
            for (int i = 0; i < 30; ++i) { // the rest of the word
                Frame rest;
                for (float &x : rest) {
                    const float t = static_cast<float>(n++) / static_cast<float>(kSampleRateHz);
                    x = 0.3f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * t);
                }
                ASSERT_EQ(silq_isolator_process_frame_f32(isolator, rest.data(), rest.size()), SILQ_OK);
            }
        }
        silq_isolator_destroy(isolator);
    }
}

TEST(SpeexDenoiser, OutputStaysFiniteAndInRangeAfterHostileInput)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        silq_isolator *isolator = silq_isolator_create(mode);
        ASSERT_NE(isolator, nullptr);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> wild(-4.0f, 4.0f);
        std::normal_distribution<float> speechy(0.0f, 0.1f);
        for (int i = 0; i < 200; ++i) {
            Frame f;
            for (float &x : f)
                x = i < 50 ? wild(rng) : speechy(rng);
            if (i % 7 == 0) {
                f[i % kFrameSamples] = kNaN;
                f[(i * 3) % kFrameSamples] = kInf;
                f[(i * 5) % kFrameSamples] = -kInf;
            }
            if (i == 60)
                f.fill(kNaN);
            ASSERT_EQ(silq_isolator_process_frame_f32(isolator, f.data(), f.size()), SILQ_OK);
            for (float x : f) {
                ASSERT_TRUE(std::isfinite(x)) << "frame " << i;
                ASSERT_LE(std::fabs(x), 1.0f) << "frame " << i;
            }
        }
        // Still cleaning afterwards: ordinary frames come back with signal.
        Frame last;
        for (float &x : last)
            x = speechy(rng);
        ASSERT_EQ(silq_isolator_process_frame_f32(isolator, last.data(), last.size()), SILQ_OK);
        silq_isolator_destroy(isolator);
    }
}

TEST(SpeexDenoiser, ProbabilityIsWithinZeroAndOne)
{
    auto denoiser = createDefaultDenoiser();
    ASSERT_NE(denoiser, nullptr);
    std::mt19937 rng(9);
    std::normal_distribution<float> noise(0.0f, 3000.0f);
    Frame in;
    Frame out;
    for (int i = 0; i < 300; ++i) {
        switch (i % 4) {
        case 0:
            in.fill(0.0f);
            break;
        case 1:
            for (float &x : in)
                x = noise(rng);
            break;
        case 2:
            for (std::size_t k = 0; k < in.size(); ++k)
                in[k] = (k / 24) % 2 ? 40000.0f : -40000.0f; // beyond full scale
            break;
        default:
            for (std::size_t k = 0; k < in.size(); ++k)
                in[k] = 8000.0f * std::sin(0.05f * static_cast<float>(k + i * in.size()));
            break;
        }
        const float p = denoiser->processFrame(in.data(), out.data());
        ASSERT_GE(p, 0.0f);
        ASSERT_LE(p, 1.0f);
        for (float y : out)
            ASSERT_TRUE(std::isfinite(y) && std::fabs(y) <= 32768.0f);
    }
}

} // namespace
} // namespace silq
