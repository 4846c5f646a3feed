// The engine's side of the microphone controls: MicControls acts on the session through this
// host (the room, the record, the reports to the channel, the saved switches).
#include "core/base/log.h"
#include "core/voice/voice_engine.h"

namespace voice {

class EngineMicHost final : public MicHost
{
public:
    explicit EngineMicHost(VoiceEngine &engine) : e(engine) {}

    bool hasRoom() const override { return bool(e.m_room); }
    bool hasLocalParticipant() const override { return e.m_room && e.m_room->hasLocalParticipant(); }
    bool connected() const override { return e.state().connected; }
    bool maySpeak() const override { return e.state().canSpeak(); }
    bool roomSettled() const override
    {
        return e.m_room && e.m_room->state() == VoiceRoom::State::Connected && !e.state().rejoining;
    }
    bool hasMicPublication() const override { return e.m_room && e.m_room->publishedMic(); }

    QCoro::Task<> setMicrophoneEnabled(bool enabled) override
    {
        const std::shared_ptr<VoiceRoom> room = e.m_room;
        if (!room)
            throw std::runtime_error("no voice room");
        auto switching = room->setMicrophoneEnabled(enabled);
        co_await std::move(switching);
    }
    void publishMicAfterReconnect() override { e.republishMic(e.m_guard.generation()); }
    QString micTrackId() const override
    {
        const std::shared_ptr<MicTrack> mic = e.m_room ? e.m_room->publishedMic() : nullptr;
        return mic ? mic->id() : QString();
    }
    void setMicTrackEnabled(bool enabled) override
    {
        if (e.m_room)
            e.m_room->setMicMediaEnabled(enabled);
    }
    void setMicTrackVolume(double gain) override
    {
        if (e.m_room)
            e.m_room->setMicVolume(gain);
    }
    void setPttTrack(const QString &trackId, double gain, bool cue) override
    {
        if (e.m_pttTrack)
            e.m_pttTrack(trackId, gain, cue);
    }
    // The volume rules are composed beside these controls; until then remote tracks keep theirs.
    void applyDeafenedToRemote() override {}
    void applyVolumesToRemote() override {}

    void refresh() override
    {
        const MicState &m = e.m_mic->state();
        e.apply([&](VoiceSessionState &s) {
            s.micEnabled = m.micEnabled;
            s.deafened = m.deafened;
            s.pushToTalk = m.pushToTalk;
            s.pttActive = m.pttActive;
            s.pttMuted = m.pttMuted;
            s.serverMuted = m.serverMuted;
            s.serverDeafened = m.serverDeafened;
            s.inputVolume = m.inputVolume;
        });
    }
    void play(SoundType sound) override { e.m_services.playSound(sound); }
    void sendStateUpdate(bool micEnabled, bool pttActive) override
    {
        const VoiceSessionState &s = e.state();
        if (s.connected && s.target && !s.target->isCall())
            e.m_services.sendVoiceStateUpdate(
                {s.target->id, micEnabled, s.deafened, s.screenSharing, s.cameraEnabled, pttActive});
    }
    void showError(const QString &key) override { e.m_services.showSnack({key, {}}); }
    void pttHotkeySync() override
    {
        if (e.m_pttHotkeySync)
            e.m_pttHotkeySync();
    }

    void saveMicEnabled(bool on) override { e.m_services.saveMicEnabled(on); }
    void saveDeafened(bool on) override { e.m_services.saveDeafened(on); }
    QCoro::Task<> savePushToTalk(bool on) override { return e.m_services.savePushToTalk(on); }
    QCoro::Task<> saveMuteSounds(bool on) override { return e.m_services.saveMuteSounds(on); }
    QCoro::Task<> saveInputVolume(double volume) override { return e.m_services.saveInputVolume(volume); }
    QCoro::Task<bool> savedMicEnabled() override { return e.m_services.savedMicEnabled(); }

private:
    VoiceEngine &e;
};

void VoiceEngine::makeMicControls()
{
    m_micHost = std::make_unique<EngineMicHost>(*this);
    m_mic = std::make_unique<MicControls>(*m_micHost, this);
}

void VoiceEngine::toggleMic()
{
    m_mic->toggleMic();
}

void VoiceEngine::toggleDeafen()
{
    m_mic->toggleDeafen();
}

} // namespace voice
