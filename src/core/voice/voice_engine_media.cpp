// The engine's side of its media controls: the playout watch, the device routing and the camera
// act on the session through these hosts (the room, the media-room client, the record, the
// saved settings).
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/log.h"
#include "core/voice/voice_engine.h"

namespace voice {

// Gives three media controls a narrow view of the engine and keeps them fed with device changes.
// Each host holds a plain reference to the engine and looks up the room and record on each call,
// so it follows a session change without being told. makeMediaControls() pairs hosts with controls
// and hooks the media client's callbacks. startMediaWatch() then opens a session's watching,
// devicesChanged() passes listings to the routing while it watches, and stopMediaWatch() ends it
// during teardown. Coroutines that await the room copy its shared_ptr first, because teardown
// empties m_room while they are suspended.
class EnginePlayoutHost final : public PlayoutHost
{
public:
    explicit EnginePlayoutHost(VoiceEngine &engine) : e(engine) {}

    // Serial 0 means no room. startMediaWatch() raises the serial before the playout watch starts,
    // so a real room reads 1 or more and two sessions in a row can be told apart.
    quint64 room() const override { return e.m_room ? e.m_roomSerial : 0; }
    bool connected() const override
    {
        // Both must agree: the record has to say connected and the room itself has to be in its
        // Connected state, so a room that is still connecting or has dropped reads as false.
        return e.state().connected && e.m_room && e.m_room->state() == VoiceRoom::State::Connected;
    }
    bool deafened() const override { return e.state().deafened; }
    bool leaving() const override { return e.m_guard.userLeaving(); }
    // Asks the engine's own target, the one startAutoRejoin() below hands on, not the copy in the
    // record.
    bool hasTarget() const override { return bool(e.m_target); }
    QCoro::Task<PlayoutSamples> collectSamples() override
    {
        const std::shared_ptr<VoiceRoom> room = e.m_room;
        if (!room)
            co_return PlayoutSamples{};
        // The engine can be destroyed while the statistics are being read. After the await, e may
        // only be touched once this pointer has been checked; if it is null the samples go back
        // without speaking marks.
        const QPointer<VoiceEngine> engine(&e);
        auto reading = room->receiveStats();
        PlayoutSamples samples = co_await std::move(reading);
        if (!engine)
            co_return samples;
        // Whose track is marked speaking (the server's talking events), as the record has it now.
        for (const VoiceParticipant &p : e.state().participants)
            if (!p.local && !p.micTrackId.isEmpty())
                if (const auto it = samples.find(p.micTrackId); it != samples.end())
                    it->speaking = p.speaking && p.micEnabled;
        co_return samples;
    }
    QString outputDeviceId() const override { return e.m_routing->outputDeviceId(); }
    bool outputFollowsDefault() const override { return e.m_routing->outputFollowsDefault(); }
    QCoro::Task<bool> audioOutputPresent(QString deviceId) override
    {
        auto listing = e.m_media.audioOutputs();
        const QStringList outputs = co_await std::move(listing);
        co_return outputs.contains(deviceId);
    }
    QCoro::Task<> selectAudioOutput(QString deviceId) override { return e.m_media.selectAudioOutput(std::move(deviceId)); }
    QCoro::Task<> startAutoRejoin() override
    {
        // This is a plain function, not a coroutine, so both paths must return a task. Without a
        // target the caller gets one that is already finished and can await it as usual.
        if (!e.m_target)
            return []() -> QCoro::Task<> { co_return; }();
        return e.startAutoRejoin(e.m_target);
    }
    void capture(const QString &event, const Json &properties) override { e.m_services.capture(event, properties); }
    void showNotice(const QString &key) override { e.m_services.showSnack({key, {}}); }
    // No room counts as playable: with nothing to play, nothing is blocked.
    bool canPlaybackAudio() const override { return !e.m_room || e.m_room->canPlaybackAudio(); }
    QCoro::Task<> startAudio() override
    {
        const std::shared_ptr<VoiceRoom> room = e.m_room;
        if (!room)
            co_return;
        auto starting = room->startAudio();
        co_await std::move(starting);
    }
    void setAudioPlaybackBlocked(bool blocked) override
    {
        // The record is only touched when the value differs, so repeated reports of the same state
        // cause no update.
        if (e.state().audioPlaybackBlocked != blocked)
            e.apply([&](VoiceSessionState &s) { s.audioPlaybackBlocked = blocked; });
    }

private:
    VoiceEngine &e;
};

class EngineDeviceHost final : public DeviceHost
{
public:
    explicit EngineDeviceHost(VoiceEngine &engine) : e(engine) {}

    // False as soon as the user starts leaving, even while the room still exists and the record
    // still says connected.
    bool active() const override { return e.state().connected && e.m_room && !e.m_guard.userLeaving(); }
    QCoro::Task<QList<AudioDevice>> listDevices() override { return e.m_media.devices(); }
    QCoro::Task<std::optional<QString>> savedOutputId() override
    {
        auto reading = e.m_services.settings();
        const VoiceSettings saved = co_await std::move(reading);
        co_return saved.outputDeviceId;
    }
    QCoro::Task<std::optional<QString>> savedInputId() override
    {
        auto reading = e.m_services.settings();
        const VoiceSettings saved = co_await std::move(reading);
        co_return saved.inputDeviceId;
    }
    QCoro::Task<std::optional<QString>> historyFallback(QString kind, QString missingId, QStringList availableIds) override
    {
        return e.m_services.deviceFallback(std::move(kind), std::move(missingId), std::move(availableIds));
    }
    // Takes a new listing instead of reading m_systemDefaultOutput, which is empty until the first
    // listing of a session has come back.
    QCoro::Task<std::optional<QString>> defaultOutputIdForCall() override
    {
        auto listing = e.m_media.devices();
        const QList<AudioDevice> devices = co_await std::move(listing);
        co_return systemDefaultOutput(devices);
    }
    QCoro::Task<> selectAudioOutput(QString deviceId) override { return e.m_media.selectAudioOutput(std::move(deviceId)); }
    bool hasPublishedMic() const override { return e.m_room && e.m_room->publishedMic(); }
    QString micDeviceId() const override { return e.m_room ? e.m_room->micDeviceId() : QString(); }
    QCoro::Task<> restartMic(std::optional<QString> deviceId) override
    {
        const std::shared_ptr<VoiceRoom> room = e.m_room;
        // A missing room is a failure here, while setSubscribed() below just finishes. The
        // exception is kept in the task and reaches the caller when it awaits.
        if (!room)
            throw std::runtime_error("no voice room");
        auto restarting = room->restartMic(std::move(deviceId));
        co_await std::move(restarting);
    }
    void afterMicRestart() override { e.m_mic->micRestarted(); }
    // Returns the first remote track, in the room's order, whose audio is enabled. With t1
    // disabled and t2 and t3 enabled the answer is t2; with no room, no tracks or all of them
    // disabled it is empty.
    std::optional<QString> playingPublication() const override
    {
        if (!e.m_room)
            return std::nullopt;
        for (const RemoteAudioTrack &track : e.m_room->remoteAudio())
            if (e.m_room->remoteEnabled(track.trackId))
                return track.trackId;
        return std::nullopt;
    }
    QCoro::Task<> setSubscribed(QString publicationId, bool subscribed) override
    {
        const std::shared_ptr<VoiceRoom> room = e.m_room;
        if (!room)
            co_return;
        auto switching = room->setSubscribed(std::move(publicationId), subscribed);
        co_await std::move(switching);
    }

private:
    VoiceEngine &e;
};

class EngineCameraHost final : public CameraHost
{
public:
    explicit EngineCameraHost(VoiceEngine &engine) : e(engine) {}

    bool hasRoom() const override { return bool(e.m_room); }
    bool hasLocalParticipant() const override { return e.m_room && e.m_room->hasLocalParticipant(); }
    bool canUseCamera() const override { return e.state().canUseCamera(); }
    // Camera state flows one way, from the camera controls into the record, and only when the two
    // differ.
    void refresh() override
    {
        const bool on = e.m_camera->cameraEnabled();
        if (e.state().cameraEnabled != on)
            e.apply([&](VoiceSessionState &s) { s.cameraEnabled = on; });
    }
    QCoro::Task<std::optional<QString>> savedCameraDeviceId() override { return e.m_services.savedCameraDeviceId(); }
    QCoro::Task<> saveCameraDeviceId(QString deviceId) override
    {
        return e.m_services.saveCameraDeviceId(std::move(deviceId));
    }
    QCoro::Task<QString> savedBackgroundEffect() override { return e.m_services.savedBackgroundEffect(); }
    QCoro::Task<std::optional<QString>> savedBackgroundImage() override { return e.m_services.savedBackgroundImage(); }
    std::optional<CameraTrack> publishedCameraTrack() const override
    {
        return e.m_room ? e.m_room->publishedCamera() : std::nullopt;
    }
    QCoro::Task<> setCameraEnabled(bool enabled, std::optional<CameraCapture> capture) override
    {
        const std::shared_ptr<VoiceRoom> room = e.m_room;
        // Throws so that switching the camera without a room shows up as an error to whoever
        // awaits, not as a silent success.
        if (!room)
            throw std::runtime_error("no voice room");
        auto switching = room->setCameraEnabled(enabled, std::move(capture));
        co_await std::move(switching);
    }
    QCoro::Task<> retargetCapture(QString trackId, std::optional<QString> deviceId, CameraPosition position) override
    {
        const std::shared_ptr<VoiceRoom> room = e.m_room;
        if (!room)
            throw std::runtime_error("no voice room");
        auto moving = room->retargetCamera(std::move(trackId), std::move(deviceId), position);
        co_await std::move(moving);
    }
    QCoro::Task<QHash<QString, QString>> cameraLabels() override { return e.m_media.cameraLabels(); }
    QCoro::Task<bool> effectsSupported() override { return e.m_media.effectsSupported(); }
    QCoro::Task<bool> applyEffect(QString trackId, BackgroundEffect effect) override
    {
        return e.m_media.applyEffect(std::move(trackId), std::move(effect));
    }
    QCoro::Task<bool> confirmCameraWithoutEffect(QString reasonKey) override
    {
        // Without a confirm callback the answer is no, so the camera is not confirmed without its
        // effect when nobody could be asked.
        if (!e.m_cameraConfirm)
            return []() -> QCoro::Task<bool> { co_return false; }();
        return e.m_cameraConfirm(std::move(reasonKey));
    }
    void showCameraError(const QString &error) override
    {
        e.m_services.showSnack({QStringLiteral("camera_error"), {{QStringLiteral("error"), error}}});
    }
    void sendCameraUpdate(bool cameraEnabled) override
    {
        const VoiceSessionState &s = e.state();
        // Only a connected channel session reports its camera; a call sends nothing here. The new
        // camera value comes from the argument and the rest from the record, so the message is
        // right even if refresh() has not run yet. The braces fill the fields by position, so
        // their order matters.
        if (s.connected && s.target && !s.target->isCall())
            e.m_services.sendVoiceStateUpdate(
                {s.target->id, s.micEnabled, s.deafened, s.screenSharing, cameraEnabled, s.pttActive});
    }

private:
    VoiceEngine &e;
};

// Each host is built before its control, whose constructor takes a reference to it. The camera
// host's refresh() reads m_camera, so it must not be called before that pointer is assigned.
void VoiceEngine::makeMediaControls()
{
    m_playoutHost = std::make_unique<EnginePlayoutHost>(*this);
    m_playout = std::make_unique<PlayoutWatch>(*m_playoutHost, m_timers, m_clock, this);
    m_deviceHost = std::make_unique<EngineDeviceHost>(*this);
    m_routing = std::make_unique<DeviceRouting>(*m_deviceHost, m_timers, this);
    m_cameraHost = std::make_unique<EngineCameraHost>(*this);
    m_camera = std::make_unique<CameraControls>(*m_cameraHost, this);
    // The callback holds a QPointer, so a device change arriving after the engine is gone does
    // nothing. Changes outside a watched session are dropped, since startMediaWatch() takes its
    // own listing.
    m_media.setDevicesChanged([self = QPointer<VoiceEngine>(this)] {
        if (self && self->m_routing->watching())
            async::detach(self.data(), self->devicesChanged(false), "voice devices");
    });
    m_media.setMediaFaults([self = QPointer<VoiceEngine>(this)](const MediaFault &fault) {
        if (self)
            self->mediaFault(fault);
    });
}

QCoro::Task<> VoiceEngine::devicesChanged(bool initial)
{
    QPointer<VoiceEngine> self(this);
    auto listing = caught(m_media.devices());
    const Caught<QList<AudioDevice>> listed = co_await std::move(listing);
    // The self check must come first, because m_routing belongs to the engine. The watch may also
    // have been stopped during the await, and then this listing no longer matters.
    if (!self || !m_routing->watching())
        co_return;
    // A failed listing leaves the known default as it was, so the next good one is still compared
    // with the last value seen.
    if (listed.error) {
        qCWarning(lcVoice).noquote() << "[voice] devices not listed: " + async::describe(listed.error);
        co_return;
    }
    const QList<AudioDevice> &devices = *listed.value;
    // Reports a change of system default, not its first sighting. After the reset in
    // startMediaWatch(), a listing with default A is only stored; a later one with B stores B and
    // reports it; B again does nothing, and a listing with no default keeps B.
    if (const std::optional<QString> moved = systemDefaultOutput(devices); moved && moved != m_systemDefaultOutput) {
        const bool first = !m_systemDefaultOutput;
        // Stored before the routing is told, so another listing that arrives during that work does
        // not report the same default twice.
        m_systemDefaultOutput = moved;
        if (!first)
            async::detach(this, m_routing->defaultOutputChanged(*moved), "voice default output");
    }
    // The first listing only learns the default: the join chose the devices already.
    if (!initial)
        m_routing->deviceEvent(devices);
}

// Order matters. The serial goes up before the playout watch starts, so the watch sees the new
// room's number. The old default is forgotten so the first listing counts as first. The routing
// must be watching before devicesChanged() runs, or that listing would be discarded.
void VoiceEngine::startMediaWatch()
{
    ++m_roomSerial;
    m_systemDefaultOutput.reset();
    m_routing->startWatch();
    m_playout->start();
    async::detach(this, devicesChanged(true), "voice devices");
}

// Teardown calls this after emptying m_room but before clearing the record, so the controls stop
// with hasRoom() false and room() at 0. A device listing still in flight ends at its watching()
// check.
void VoiceEngine::stopMediaWatch()
{
    m_playout->stop();
    m_routing->stopWatch();
    m_camera->sessionLeft();
}

// Does not wait for the camera: the caller gets control back while the switch carries on as a
// detached task.
void VoiceEngine::toggleCamera()
{
    async::detach(m_camera.get(), m_camera->toggleCamera(), "voice camera");
}

} // namespace voice
