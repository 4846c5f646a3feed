// A candidate denoiser for comparison only: the noise suppressor of
// libwebrtc-audio-processing, with its speech probability.
#include "webrtc_denoiser.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <cmath>

namespace silq::bench {
namespace {

// Adapts the WebRTC audio processor to the Denoiser interface, one mono frame at a time.
// createWebrtcDenoiser configures the processor and hands it over, and the destructor deletes it.
// processFrame converts floats to 16-bit samples in a reused frame, processes that in place,
// converts back and returns a speech probability.
class WebrtcDenoiser final : public Denoiser
{
public:
    WebrtcDenoiser(webrtc::AudioProcessing *apm, bool binaryVad) : m_apm(apm), m_binaryVad(binaryVad)
    {
        m_frame.sample_rate_hz_ = static_cast<int>(kSampleRateHz);
        m_frame.num_channels_ = 1;
        m_frame.samples_per_channel_ = kFrameSamples;
    }
    ~WebrtcDenoiser() override { delete m_apm; }

    float processFrame(const float *in, float *out) override
    {
        // Samples are expected on the 16-bit scale, not as -1 to 1. Clamping comes before rounding
        // so the cast can't overflow: 40000 becomes 32767.
        for (std::size_t i = 0; i < kFrameSamples; ++i)
            m_frame.data_[i] = static_cast<int16_t>(std::lrint(std::clamp(in[i], -32768.0f, 32767.0f)));
        // Set again for each frame because the processor receives the frame by mutable pointer and
        // may alter its format.
        m_frame.sample_rate_hz_ = static_cast<int>(kSampleRateHz);
        m_frame.num_channels_ = 1;
        m_frame.samples_per_channel_ = kFrameSamples;
        m_apm->ProcessStream(&m_frame);
        for (std::size_t i = 0; i < kFrameSamples; ++i)
            out[i] = static_cast<float>(m_frame.data_[i]);
        // The yes/no decision is mapped to the ends of the probability range, so callers can
        // compare either kind with the same threshold.
        if (m_binaryVad)
            return m_apm->voice_detection()->stream_has_voice() ? 1.0f : 0.0f;
        return std::clamp(m_apm->noise_suppression()->speech_probability(), 0.0f, 1.0f);
    }

private:
    webrtc::AudioProcessing *m_apm;
    bool m_binaryVad;
    webrtc::AudioFrame m_frame;
};

} // namespace

std::unique_ptr<Denoiser> createWebrtcDenoiser(int level, bool binaryVad)
{
    webrtc::AudioProcessing *apm = webrtc::AudioProcessing::Create();
    if (!apm)
        return nullptr;
    static const webrtc::NoiseSuppression::Level kLevels[] = {
        webrtc::NoiseSuppression::kLow, webrtc::NoiseSuppression::kModerate, webrtc::NoiseSuppression::kHigh,
        webrtc::NoiseSuppression::kVeryHigh};
    // Out-of-range levels go to the nearest end: 7 selects very high.
    apm->noise_suppression()->set_level(kLevels[std::clamp(level, 0, 3)]);
    apm->noise_suppression()->Enable(true);
    apm->voice_detection()->set_frame_size_ms(10);
    apm->voice_detection()->Enable(true);
    return std::make_unique<WebrtcDenoiser>(apm, binaryVad);
}

} // namespace silq::bench
