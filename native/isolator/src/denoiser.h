// The denoiser the isolator runs after its noise gate.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace silq {

inline constexpr std::size_t kFrameSamples = 480;
inline constexpr unsigned kSampleRateHz = 48000;

// One denoiser state. Frames are kFrameSamples values in the 16-bit sample
// range (full scale 32768). The state carries history from frame to frame.
class Denoiser
{
public:
    virtual ~Denoiser() = default;

    // Cleans `in` into `out` (both kFrameSamples long, may not alias) and
    // returns the probability, in [0, 1], that the frame holds voice.
    virtual float processFrame(const float *in, float *out) = 0;
};

// Makes a fresh denoiser state; returns null when it cannot.
using DenoiserFactory = std::function<std::unique_ptr<Denoiser>()>;

// libspeexdsp's preprocessor, attenuating noise by up to `noiseSuppressDb`
// (a negative dB figure). Null when the state cannot be allocated.
std::unique_ptr<Denoiser> createSpeexDenoiser(int noiseSuppressDb) noexcept;

// The library's denoiser: the speex preprocessor at its chosen setting. Null
// when the state cannot be allocated. Never throws.
std::unique_ptr<Denoiser> createDefaultDenoiser() noexcept;

} // namespace silq
