// The engine's side of its controls: MicControls and VolumeControls act on the session through
// these hosts (the room, the record, the reports to the channel, the saved switches).
#include <algorithm>

#include "core/base/log.h"
#include "core/voice/voice_engine.h"

namespace voice {

// Connects the microphone and volume controls to the live session. The controls own the switches
// and volumes; their calls go out through the hosts to the room, the saved settings and the
// channel, and each refresh() copies the controls' state back into the session record. The engine
// methods at the end are the entry points: they forward to a control, and the volume paths first
// renew the map from room identity to user id. Without a room, some host calls do nothing and
// others throw, so a caller must know which kind it uses.
class EngineMicHost final : public MicHost
{
public:
    explicit EngineMicHost(VoiceEngine &engine) : e(engine) {}

    bool hasRoom() const override { return bool(e.m_room); }
    bool hasLocalParticipant() const override { return e.m_room && e.m_room->hasLocalParticipant(); }
    bool connected() const override { return e.state().connected; }
    bool maySpeak() const override { return e.state().canSpeak(); }
    // Stricter than connected(): the room itself must be in its Connected state and no rejoin may
    // be under way.
    bool roomSettled() const override
    {
        return e.m_room && e.m_room->state() == VoiceRoom::State::Connected && !e.state().rejoining;
    }
    bool hasMicPublication() const override { return e.m_room && e.m_room->publishedMic(); }

    QCoro::Task<> setMicrophoneEnabled(bool enabled) override
    {
        const std::shared_ptr<VoiceRoom> room = e.m_room;
        // Reported as an exception when the task is awaited, unlike the track setters below, which
        // quietly skip a missing room.
        if (!room)
            throw std::runtime_error("no voice room");
        auto switching = room->setMicrophoneEnabled(enabled);
        co_await std::move(switching);
    }
    // Hands over the guard's generation as it is at this moment, which ties the request to the
    // present session.
    void publishMicAfterReconnect() override { e.republishMic(e.m_guard.generation()); }
    // An empty id stands for both no room and no published microphone.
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
    void applyDeafenedToRemote() override { e.applyDeafenedToRemote(); }
    void applyVolumesToRemote() override { e.applyVolumesToRemote(); }

    // Copies the eight fields in one apply(), so the record does not show half of a change. The
    // controls are the source: a value written to one of these fields only in the record is
    // overwritten by the next refresh().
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
    // The mic and push-to-talk values come from the caller, but deafened comes from the record. A
    // deafen change therefore has to pass through refresh() before this call, or the old value is
    // sent. Calls send no such update.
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

class EngineVolumeHost final : public VolumeHost
{
public:
    explicit EngineVolumeHost(VoiceEngine &engine) : e(engine) {}

    bool hasRoom() const override { return bool(e.m_room); }
    bool deafened() const override { return e.state().deafened; }
    // Groups the room's flat track list by identity, keeping the order of first appearance. Tracks
    // (u1, t1), (u2, t2), (u1, t3) give u1 with t1 and t3, then u2 with t2. No room gives an empty
    // list.
    std::vector<RemoteMember> remoteMembers() const override
    {
        std::vector<RemoteMember> members;
        if (!e.m_room)
            return members;
        for (const RemoteAudioTrack &track : e.m_room->remoteAudio()) {
            auto it = std::find_if(members.begin(), members.end(),
                                   [&](const RemoteMember &m) { return m.identity == track.identity; });
            // Inserting can move the vector's storage, so the iterator is replaced by the one
            // insert() returns before it is used below.
            if (it == members.end())
                it = members.insert(members.end(), RemoteMember{track.identity, 0.0, {}});
            it->audio.push_back({track.trackId, false});
        }
        return members;
    }
    void setTrackVolume(const QString &trackId, double volume) override
    {
        if (e.m_room)
            e.m_room->setRemoteVolume(trackId, volume);
    }
    bool trackEnabled(const QString &trackId) const override
    {
        // Neither true nor false would be a fair answer without a room, so this throws. It is not
        // a coroutine, so the exception reaches the caller at once.
        if (!e.m_room)
            throw std::runtime_error("no voice room");
        return e.m_room->remoteEnabled(trackId);
    }
    void setTrackEnabled(const QString &trackId, bool enabled) override
    {
        if (!e.m_room)
            throw std::runtime_error("no voice room");
        e.m_room->setRemoteEnabled(trackId, enabled);
    }
    void setPublicationEnabled(const QString &identity, const QString &trackId, bool enabled) override
    {
        if (e.m_room)
            e.m_room->setPublicationEnabled(identity, trackId, enabled);
    }
    // Takes both values from the controls first and writes them in one apply(), so the record gets
    // user and output volumes together.
    void refresh() override
    {
        const QHash<QString, double> volumes = e.m_volumes->userVolumes();
        const double output = e.m_volumes->outputVolume();
        e.apply([&](VoiceSessionState &s) {
            s.userVolumes = volumes;
            s.outputVolume = output;
        });
    }
    QCoro::Task<> saveOutputVolume(double volume) override { return e.m_services.saveOutputVolume(volume); }

private:
    VoiceEngine &e;
};

// Hosts come first because the controls take references to them. Both refresh() methods read m_mic
// or m_volumes, so neither may run until that pointer is assigned. The save callback holds the
// engine as a plain pointer and must not be called after the engine is gone.
void VoiceEngine::makeControls()
{
    m_micHost = std::make_unique<EngineMicHost>(*this);
    m_mic = std::make_unique<MicControls>(*m_micHost, this);
    m_volumeHost = std::make_unique<EngineVolumeHost>(*this);
    m_volumes = std::make_unique<VolumeControls>(
        *m_volumeHost, m_timers,
        [this](const QString &userId, double volume) { m_services.saveUserVolume(userId, volume); }, this);
}

QCoro::Task<bool> VoiceEngine::moderateMember(MemberAction action)
{
    // Moderation exists only for a community target; a call or no session returns false without
    // sending anything. The pointer leads into m_target, which teardown can reset during the
    // await, so it is not used after that point.
    const CommunityTarget *server = m_target ? m_target->community() : nullptr;
    if (!server)
        co_return false;
    auto sending = m_services.moderate(*server, std::move(action));
    co_return co_await std::move(sending);
}

// The map is renewed before the tracks are touched, because people may have joined since it was
// last set and teardown leaves it empty.
void VoiceEngine::applyDeafenedToRemote()
{
    m_volumes->setIdentityToUserId(identityToUserId());
    m_volumes->applyDeafenedToRemoteTracks();
}

void VoiceEngine::applyVolumesToRemote()
{
    m_volumes->setIdentityToUserId(identityToUserId());
    m_volumes->applyVolumeToRemoteTracks();
}

// The volume is stored under the user id, then applied to the room's tracks, then copied to the
// record. The record takes what the controls now hold, not the argument, so it shows the value
// they kept.
void VoiceEngine::setUserVolume(const QString &userId, double volume)
{
    m_volumes->setIdentityToUserId(identityToUserId());
    m_volumes->setUserVolume(userId, volume);
    applyVolumesToRemote();
    const QHash<QString, double> volumes = m_volumes->userVolumes();
    apply([&](VoiceSessionState &s) { s.userVolumes = volumes; });
}

// Only forwards; the outcome reaches the record through EngineMicHost::refresh(), so nothing is
// written here.
void VoiceEngine::toggleMic()
{
    m_mic->toggleMic();
}

void VoiceEngine::toggleDeafen()
{
    m_mic->toggleDeafen();
}

} // namespace voice
