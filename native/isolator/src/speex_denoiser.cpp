// The default denoiser: libspeexdsp's preprocessor (spectral noise
// suppression with a per-frame speech probability).
#include "denoiser.h"

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

namespace silq {
namespace {

// Largest attenuation of the noise estimate, in dB (the preprocessor's own
// default is -15).
constexpr int kNoiseSuppressDb = -30;

// The preprocessor runs on halves of a frame. Its overlap-add hands back each
// of its frames one frame late, and its gain takes a frame or two to open on
// a voice that starts: on 5 ms pieces a word comes through in the frame it was
// spoken in, where whole frames held it back 10 to 30 ms.
constexpr std::size_t kPieceSamples = kFrameSamples / 2;

spx_int16_t toInt16(float v)
{
    // Already finite here; round to nearest and saturate.
    return static_cast<spx_int16_t>(std::lrint(std::clamp(v, -32768.0f, 32767.0f)));
}

class SpeexDenoiser final : public Denoiser
{
public:
    explicit SpeexDenoiser(SpeexPreprocessState *state) : m_state(state) {}
    ~SpeexDenoiser() override { speex_preprocess_state_destroy(m_state); }
    SpeexDenoiser(const SpeexDenoiser &) = delete;
    SpeexDenoiser &operator=(const SpeexDenoiser &) = delete;

    float processFrame(const float *in, float *out) override
    {
        for (std::size_t i = 0; i < kFrameSamples; ++i)
            m_frame[i] = toInt16(in[i]);
        // The frame holds voice when either of its halves does.
        spx_int32_t percent = 0;
        for (std::size_t at = 0; at < kFrameSamples; at += kPieceSamples) {
            speex_preprocess_run(m_state, m_frame.data() + at);
            spx_int32_t piece = 0;
            speex_preprocess_ctl(m_state, SPEEX_PREPROCESS_GET_PROB, &piece);
            percent = std::max(percent, piece);
        }
        for (std::size_t i = 0; i < kFrameSamples; ++i)
            out[i] = static_cast<float>(m_frame[i]);
        return std::clamp(static_cast<float>(percent) / 100.0f, 0.0f, 1.0f);
    }

private:
    SpeexPreprocessState *m_state;
    std::array<spx_int16_t, kFrameSamples> m_frame{};
};

} // namespace

std::unique_ptr<Denoiser> createSpeexDenoiser(int noiseSuppressDb) noexcept
{
    SpeexPreprocessState *state =
        speex_preprocess_state_init(static_cast<int>(kPieceSamples), static_cast<int>(kSampleRateHz));
    if (!state)
        return nullptr;
    spx_int32_t on = 1;
    spx_int32_t off = 0;
    spx_int32_t suppress = noiseSuppressDb;
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppress);
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_AGC, &off);
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DEREVERB, &off);
    auto *denoiser = new (std::nothrow) SpeexDenoiser(state);
    if (!denoiser) {
        speex_preprocess_state_destroy(state);
        return nullptr;
    }
    return std::unique_ptr<Denoiser>(denoiser);
}

std::unique_ptr<Denoiser> createDefaultDenoiser() noexcept
{
    return createSpeexDenoiser(kNoiseSuppressDb);
}

} // namespace silq
