// The isolator record and the per-frame routine shared by both front ends.
#pragma once

#include "denoiser.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace silq {

enum class IsolatorMode : std::uint8_t {
    Denoise = 0,        // noise gate, then denoiser
    DenoiseVadGate = 1, // noise gate, denoiser, voice-activity gate
    GateOnly = 2,       // noise gate only; no denoiser state
};

// Maps the direct interface's mode number: 1 and 2 as themselves, anything
// else to Denoise.
IsolatorMode modeFromInt(std::int32_t mode) noexcept;

// Stored and handed back only; nothing in the processing reads it.
struct IsolatorConfig
{
    float value0 = 100.0f;
    float value1 = 0.02f;
    float value2 = -10.0f;

    friend bool operator==(const IsolatorConfig &, const IsolatorConfig &) = default;
};

class IsolatorError
{
public:
    enum class Kind { ModelLoad, FrameSizeMismatch, Inference };

    static IsolatorError modelLoad(std::string detail);
    static IsolatorError frameSizeMismatch(std::size_t expected, std::size_t actual);
    static IsolatorError inference(std::string detail);

    Kind kind() const { return m_kind; }
    std::size_t expected() const { return m_expected; }
    std::size_t actual() const { return m_actual; }
    std::string text() const;

private:
    IsolatorError(Kind kind, std::string detail, std::size_t expected, std::size_t actual);

    Kind m_kind;
    std::string m_detail;
    std::size_t m_expected = 0;
    std::size_t m_actual = 0;
};

// Tuning values every isolator starts with.
inline constexpr float kGateThreshold = 0.002f; // frame RMS, full scale 1.0
inline constexpr std::uint32_t kGateHoldFrames = 30;
inline constexpr float kVadThreshold = 0.85f; // voice probability
inline constexpr float kVadAttenuationDb = -30.0f;
inline constexpr std::uint32_t kVadHoldFrames = 20;
inline constexpr float kGatedScoreDb = -30.0f;   // score of a frame the noise gate silenced
inline constexpr float kMinProbability = 0.001f; // probability clamp before the score
inline constexpr float kMaxProbability = 0.999f;
inline constexpr float kToInt16Range = 32768.0f;   // float frame to the denoiser's range
inline constexpr float kFromInt16Range = 0x1p-15f; // and back

// One per handle; allocated once and never resized.
struct IsolatorState
{
    std::unique_ptr<Denoiser> denoiser; // null in GateOnly
    std::array<float, kFrameSamples> in_buf{};
    std::array<float, kFrameSamples> out_buf{};
    IsolatorConfig config;
    float gate_threshold = kGateThreshold;
    std::uint32_t gate_hold = kGateHoldFrames;
    float vad_threshold = kVadThreshold;
    float vad_atten_db = kVadAttenuationDb;
    std::uint32_t vad_hold = kVadHoldFrames;
    std::uint32_t gate_counter = 0;
    std::uint32_t vad_counter = 0;
    IsolatorMode mode = IsolatorMode::Denoise;
};

// Builds a state; modes other than GateOnly get a denoiser from `factory`.
// Returns null when memory or the denoiser cannot be had. Never throws.
std::unique_ptr<IsolatorState> createIsolatorState(IsolatorMode mode, const IsolatorConfig &config,
                                                   const DenoiserFactory &factory) noexcept;

struct FrameResult
{
    float score = 0.0f; // voice-activity score in dB, valid when ok()
    std::optional<IsolatorError> error;

    bool ok() const { return !error.has_value(); }
};

// Cleans one frame in place. A length other than kFrameSamples fails with
// FrameSizeMismatch and leaves the samples as they are. Non-finite samples are
// taken as silence. Allocates nothing on success. Exceptions of the denoiser
// pass through.
FrameResult processFrame(IsolatorState &state, float *samples, std::size_t count);

} // namespace silq

// The direct interface's handle.
struct silq_isolator
{
    silq::IsolatorState state;
};

namespace silq {

// silq_isolator_create with a chosen denoiser. Null on failure; never throws.
silq_isolator *createIsolator(std::int32_t mode, const DenoiserFactory &factory) noexcept;

} // namespace silq
