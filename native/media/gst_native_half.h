#pragma once
// The media plug-in's native half on GStreamer: capture, encoding, peer connections (webrtcbin),
// data channels, remote playout and renderers, behind media::NativeHalf. This header holds no
// GStreamer type; everything GStreamer lives in the engine behind it.
#include <QString>

#include <map>
#include <memory>
#include <vector>

#include "core/media/plugin/mic_gate.h"
#include "core/media/plugin/native_half.h"

namespace media {

namespace gst {
struct Engine;
}

class GstNativeHalf final : public NativeHalf, public MicGate
{
public:
    struct Options
    {
        // Accepts the devices only tests use: microphones "test:tone:<Hz>" (a sine), cameras
        // "test:camera" (a moving pattern), and keeps the decoded samples of remote audio for
        // remoteAudioSamples().
        bool testDevices = false;
        // ICE gathers on 127.0.0.1 only, for a media server on this machine.
        bool loopbackIce = false;
        // The jitter buffer of received media: the delay held against network jitter.
        int jitterBufferMs = 50;
    };

    explicit GstNativeHalf(Options options);
    ~GstNativeHalf() override;
    GstNativeHalf(const GstNativeHalf &) = delete;
    GstNativeHalf &operator=(const GstNativeHalf &) = delete;

    void invoke(const QString &method, Json arguments, Done done) override;
    void setEventSink(EventSink sink) override;
    void setFrameSink(FrameSink sink) override;
    MicGate *micGate() override { return this; }
    // mic_gate.cpp: the microphone's volume element, set at once.
    void setMicGateOpen(const QString &trackId, bool open, double gain) override;

    // Test half only: the newest samples (48 kHz mono, after the track's volume) a remote audio
    // track played, oldest first, at most `most`; empty for an unknown track.
    std::vector<float> remoteAudioSamples(const QString &trackId, std::size_t most) const;
    // How many samples a remote audio track has played so far (0 for an unknown track).
    qint64 remoteAudioSampleCount(const QString &trackId) const;
    // Test half only: holds the sound output as a stalled sound server would (nothing is
    // consumed while held).
    void holdOutput(bool held);
    // Test half only: every video encoder takes `msPerFrame` longer per frame (0: as fast as it
    // is), as an encoder too slow for its frame rate would; the senders' statistics show it.
    void setSlowEncoder(int msPerFrame);
    // What the pipeline holds now: its elements, those inside bins as well, counted by factory
    // name ("tee", "videotestsrc", ...); empty before the pipeline exists. Tests compare it before
    // and after whatever ends something.
    std::map<QString, int> pipelineElements() const;
    // The delay the running pipeline adds between a sample reaching the mixer and its playout
    // (jitter buffer, mixer and sound-output latency), in ms; -1 when it cannot tell.
    double playoutLatencyMs() const;

private:
    std::unique_ptr<gst::Engine> m_engine;
};

} // namespace media
