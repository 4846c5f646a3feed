/*
 * Builds isolator records and cleans one 480-sample float frame at a time in place. Both creation
 * routes go through initState, which asks the factory for a denoiser unless the mode is GateOnly.
 * A frame then passes the noise gate, the denoiser, an optional voice gate and a clamp, and its
 * voice probability becomes a score in dB. Hold counters and denoiser history carry over between
 * frames, so the frames of one stream must come in order, and calls on one state must not overlap
 * because nothing here locks.
 */
#include "isolator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <utility>

namespace silq {

IsolatorMode modeFromInt(std::int32_t mode) noexcept
{
    switch (mode) {
    case 1:
        return IsolatorMode::DenoiseVadGate;
    case 2:
        return IsolatorMode::GateOnly;
    default:
        return IsolatorMode::Denoise;
    }
}

IsolatorError::IsolatorError(Kind kind, std::string detail, std::size_t expected, std::size_t actual)
    : m_kind(kind), m_detail(std::move(detail)), m_expected(expected), m_actual(actual)
{}

IsolatorError IsolatorError::modelLoad(std::string detail)
{
    return IsolatorError(Kind::ModelLoad, std::move(detail), 0, 0);
}

IsolatorError IsolatorError::frameSizeMismatch(std::size_t expected, std::size_t actual)
{
    return IsolatorError(Kind::FrameSizeMismatch, {}, expected, actual);
}

IsolatorError IsolatorError::inference(std::string detail)
{
    return IsolatorError(Kind::Inference, std::move(detail), 0, 0);
}

std::string IsolatorError::text() const
{
    switch (m_kind) {
    case Kind::ModelLoad:
        return "model load failed: " + m_detail;
    case Kind::FrameSizeMismatch:
        return "frame size mismatch: expected " + std::to_string(m_expected) + ", got " + std::to_string(m_actual);
    case Kind::Inference:
        return "inference failed: " + m_detail;
    }
    return {};
}

namespace {

bool initState(IsolatorState &state, IsolatorMode mode, const IsolatorConfig &config,
               const DenoiserFactory &factory) noexcept
{
    state.mode = mode;
    state.config = config;
    if (mode == IsolatorMode::GateOnly)
        return true;
    try {
        // Calling an empty std::function would throw, so an empty factory is turned into the same
        // null as a factory that fails.
        state.denoiser = factory ? factory() : nullptr;
    } catch (...) {
        // This function is noexcept, so an exception let through would end the process.
        state.denoiser = nullptr;
    }
    return state.denoiser != nullptr;
}

} // namespace

std::unique_ptr<IsolatorState> createIsolatorState(IsolatorMode mode, const IsolatorConfig &config,
                                                   const DenoiserFactory &factory) noexcept
{
    std::unique_ptr<IsolatorState> state(new (std::nothrow) IsolatorState());
    if (!state || !initState(*state, mode, config, factory))
        return nullptr;
    return state;
}

silq_isolator *createIsolator(std::int32_t mode, const DenoiserFactory &factory) noexcept
{
    std::unique_ptr<silq_isolator> isolator(new (std::nothrow) silq_isolator());
    if (!isolator || !initState(isolator->state, modeFromInt(mode), IsolatorConfig{}, factory))
        return nullptr;
    // The caller now owns the record and gives it back through silq_isolator_destroy. On the
    // failure path above, the unique_ptr frees it.
    return isolator.release();
}

FrameResult processFrame(IsolatorState &state, float *samples, std::size_t count)
{
    if (count != kFrameSamples)
        return {0.0f, IsolatorError::frameSizeMismatch(kFrameSamples, count)};

    // NaN or infinity would poison the denoiser's history for good; take such
    // samples as silence. (fabs(x) <= FLT_MAX is false for both.)
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
        if (!(std::fabs(samples[i]) <= FLT_MAX))
            samples[i] = 0.0f;
    }

    if (state.gate_threshold > 0.0f) {
        float sum = 0.0f;
        for (std::size_t i = 0; i < kFrameSamples; ++i)
            sum += samples[i] * samples[i];
        const float rms = std::sqrt(sum / static_cast<float>(kFrameSamples));
        if (rms >= state.gate_threshold) {
            // With a hold of 30, the 30 quiet frames after a loud one still pass and the 31st is
            // silenced. The counter starts at 0, so a stream that opens quietly is silenced from
            // its first frame.
            state.gate_counter = state.gate_hold;
        } else if (state.gate_counter == 0) {
            std::fill(samples, samples + kFrameSamples, 0.0f);
            // Leaving here skips the denoiser, so its history and `vad_counter` stand still while
            // the gate is shut.
            return {kGatedScoreDb, std::nullopt};
        } else {
            --state.gate_counter;
        }
    }

    if (!state.denoiser) {
        // Gate only: the frame passes as it came, held to the output range
        // (a no-op for samples already within it).
        for (std::size_t i = 0; i < kFrameSamples; ++i)
            samples[i] = std::clamp(samples[i], -1.0f, 1.0f);
        return {0.0f, std::nullopt};
    }

    for (std::size_t i = 0; i < kFrameSamples; ++i)
        state.in_buf[i] = samples[i] * kToInt16Range;

    // If this throws, `samples` still holds the input, but the noise gate's counter may already
    // have moved.
    const float p = state.denoiser->processFrame(state.in_buf.data(), state.out_buf.data());

    float gain = 1.0f;
    if (state.mode == IsolatorMode::DenoiseVadGate) {
        if (p >= state.vad_threshold) {
            state.vad_counter = state.vad_hold;
        } else if (state.vad_counter > 0) {
            --state.vad_counter;
        } else {
            // At -30 dB this is 10^-1.5, about 0.032. The voice gate also starts closed, so frames
            // are attenuated until one reaches the threshold.
            gain = std::pow(10.0f, state.vad_atten_db / 20.0f);
        }
    }

    if (std::fabs(gain - 1.0f) < FLT_EPSILON) {
        for (std::size_t i = 0; i < kFrameSamples; ++i)
            samples[i] = std::clamp(state.out_buf[i] * kFromInt16Range, -1.0f, 1.0f);
    } else {
        for (std::size_t i = 0; i < kFrameSamples; ++i)
            samples[i] = std::clamp(gain * (state.out_buf[i] * kFromInt16Range), -1.0f, 1.0f);
    }

    // The clamp keeps the logarithm finite: 0 scores about -60 dB, 0.5 scores 0 and 1 about +60.
    const float q = std::clamp(p, kMinProbability, kMaxProbability);
    return {20.0f * std::log10(q / (1.0f - q)), std::nullopt};
}

} // namespace silq
