// A scripted denoiser for tests: copies its input scaled by a gain, returns
// probabilities from a script, and records what it saw.
#pragma once

#include "denoiser.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace silq::testing {

struct DenoiserScript
{
    std::vector<float> probabilities{0.5f}; // one per call; the last repeats
    float outputGain = 1.0f;
    int throwOnCall = -1; // call index (0-based) that throws

    // What the denoiser saw.
    std::atomic<int> calls{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};
    std::atomic<bool> sawNonFinite{false};
    std::mutex lastMutex;
    std::vector<float> lastIn; // guarded by lastMutex
};

class FakeDenoiser final : public Denoiser
{
public:
    explicit FakeDenoiser(std::shared_ptr<DenoiserScript> script) : m_script(std::move(script)) {}
    ~FakeDenoiser() override { ++m_script->destroyed; }

    float processFrame(const float *in, float *out) override
    {
        const int depth = ++m_script->inFlight;
        int seen = m_script->maxInFlight.load();
        while (depth > seen && !m_script->maxInFlight.compare_exchange_weak(seen, depth)) {
        }
        const int call = m_script->calls++;
        if (call == m_script->throwOnCall) {
            --m_script->inFlight;
            throw std::runtime_error("scripted failure");
        }
        for (std::size_t i = 0; i < kFrameSamples; ++i) {
            if (!std::isfinite(in[i]))
                m_script->sawNonFinite = true;
            out[i] = in[i] * m_script->outputGain;
        }
        {
            std::lock_guard lock(m_script->lastMutex);
            m_script->lastIn.assign(in, in + kFrameSamples);
        }
        const auto &p = m_script->probabilities;
        const float probability = p[std::min<std::size_t>(static_cast<std::size_t>(call), p.size() - 1)];
        --m_script->inFlight;
        return probability;
    }

private:
    std::shared_ptr<DenoiserScript> m_script;
};

inline DenoiserFactory fakeFactory(std::shared_ptr<DenoiserScript> script)
{
    return [script] { return std::make_unique<FakeDenoiser>(script); };
}

} // namespace silq::testing
