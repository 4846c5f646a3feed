// The engine's answer to a fault of the media stack on one of the session's streams: the
// microphone starts again (on its device, else the default), the sound output is chosen again,
// a share ends and the camera goes out, each with a notice. Faults of other streams (a track of
// the microphone test, another member's playout, which the playout watch follows) change nothing.
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/voice/voice_engine.h"

namespace voice {

FaultResponse faultResponse(const MediaFault &fault, const FaultTracks &tracks)
{
    if (fault.part == MediaFault::Part::Output)
        return FaultResponse::ReselectOutput;
    if (fault.part == MediaFault::Part::Playout || fault.trackId.isEmpty())
        return FaultResponse::None;
    if (fault.trackId == tracks.mic)
        return FaultResponse::RestartMic;
    if (fault.trackId == tracks.shareVideo || fault.trackId == tracks.shareAudio)
        return FaultResponse::EndShare;
    if (fault.trackId == tracks.camera)
        return FaultResponse::CameraOff;
    return FaultResponse::None;
}

FaultTracks VoiceEngine::faultTracks() const
{
    FaultTracks tracks;
    if (!m_room)
        return tracks;
    if (const std::shared_ptr<MicTrack> mic = m_room->publishedMic())
        tracks.mic = mic->id();
    if (const std::optional<CameraTrack> camera = m_room->publishedCamera())
        tracks.camera = camera->trackId;
    if (m_share->isScreenSharing()) {
        if (const auto &video = m_share->videoCapture())
            tracks.shareVideo = video->videoTrackId();
        if (const auto &audio = m_share->audioCapture())
            tracks.shareAudio = audio->audioTrackId();
    }
    return tracks;
}

void VoiceEngine::mediaFault(const MediaFault &fault)
{
    // Only a call's streams: between calls nothing of the session runs.
    if (!m_room || !m_routing->watching() || m_guard.userLeaving())
        return;
    const FaultResponse response = faultResponse(fault, faultTracks());
    qCWarning(lcVoice).noquote() << "[VOICE] media fault on"
                                 << (fault.trackId.isEmpty() ? QStringLiteral("the output") : fault.trackId)
                                 << (fault.ended ? "ended" : "failed") << fault.message;
    const int generation = m_guard.generation();
    switch (response) {
    case FaultResponse::None:
        return;
    case FaultResponse::RestartMic:
        async::detach(this, restartMicAfterFault(generation), "voice mic fault");
        return;
    case FaultResponse::ReselectOutput:
        async::detach(this, reselectOutputAfterFault(generation), "voice output fault");
        return;
    case FaultResponse::EndShare:
        if (m_share->changeBusy())
            return; // a live change swaps the capture itself
        m_services.showSnack({QStringLiteral("voice_share_capture_ended"), {}});
        async::detach(this, m_share->toggleScreenShare(), "share fault");
        return;
    case FaultResponse::CameraOff:
        if (!m_camera->cameraEnabled() || m_camera->changing())
            return;
        m_services.showSnack({QStringLiteral("voice_camera_capture_ended"), {}});
        async::detach(m_camera.get(), m_camera->toggleCamera(), "camera fault");
        return;
    }
}

QCoro::Task<> VoiceEngine::restartMicAfterFault(int generation)
{
    QPointer<VoiceEngine> self(this);
    auto restarting = m_routing->restartMicAfterFault();
    const bool restarted = co_await std::move(restarting);
    if (!self || !m_guard.isCurrent(generation) || m_guard.userLeaving())
        co_return;
    if (!restarted) {
        showMicLost(generation);
        co_return;
    }
    m_services.showSnack({QStringLiteral("voice_mic_restarted"), {}});
}

QCoro::Task<> VoiceEngine::reselectOutputAfterFault(int generation)
{
    QPointer<VoiceEngine> self(this);
    auto choosing = m_routing->reselectOutput();
    const bool chosen = co_await std::move(choosing);
    if (!self || !m_guard.isCurrent(generation) || m_guard.userLeaving())
        co_return;
    m_services.showSnack(
        {chosen ? QStringLiteral("voice_output_restarted") : QStringLiteral("voice_output_failed"), {}});
}

} // namespace voice
