// The soundboard's view of the call: the engine hands its link the call's server, channel and
// room, deafen and server mute, and what the clip needs of the room after every change of its
// state.
#include "core/soundboard/clip_controller.h"
#include "core/soundboard/clip_opt_out.h"
#include "core/soundboard/soundboard_voice_link.h"
#include "core/voice/voice_engine.h"

namespace voice {

namespace {

// The clip's view of the room. The native buffer knows the others' voices by the tracks it
// plays, so the voices allowed are named by their microphone tracks.
soundboard::ClipCall clipCallOf(const std::shared_ptr<VoiceRoom> &room, const VoiceSessionState &s,
                                std::optional<bool> allowSelf)
{
    soundboard::ClipCall call;
    if (!room || !s.connected)
        return call;
    call.room = room.get();
    const QHash<QString, QHash<QString, QString>> remote = room->remoteClipAttributes();
    QHash<QString, soundboard::ClipAttributes> byVoice;
    QList<soundboard::ClipAttributes> present;
    for (const VoiceParticipant &p : s.participants) {
        if (p.local)
            continue;
        const soundboard::ClipAttributes attributes = remote.value(p.identity);
        present << attributes;
        if (!p.micTrackId.isEmpty())
            byVoice.insert(p.micTrackId, attributes);
    }
    call.allowed = soundboard::clipAllowed(byVoice);
    call.othersClipping = soundboard::anyoneClipping(present);
    call.allowSelf = allowSelf;
    call.localMuted = s.rejoining || !s.micEnabled || (s.pushToTalk && (!s.pttActive || s.pttMuted));
    std::weak_ptr<VoiceRoom> weak = room;
    call.setAttributes = [weak](soundboard::ClipAttributes attributes) -> QCoro::Task<> {
        const std::shared_ptr<VoiceRoom> r = weak.lock();
        if (!r)
            throw std::runtime_error("the room is gone");
        r->setClipAttributes(attributes);
        co_return;
    };
    call.publisher = room.get();
    call.attributes = room->clipAttributes();
    return call;
}

} // namespace

void VoiceEngine::syncSoundboard()
{
    const VoiceSessionState &s = state();
    soundboard::SoundboardVoiceLink::CallState call;
    const CommunityTarget *server = m_target ? m_target->community() : nullptr;
    if (s.connected && server && !server->serverId.isEmpty()) {
        call.serverId = server->serverId;
        call.apiUrl = m_services.baseUrlOf(*server);
        call.channelId = s.channelId();
        call.room = m_room.get();
    }
    call.deafened = s.deafened;
    call.serverMuted = s.serverMuted;
    soundboard::ClipOptOut *consent = m_services.clipConsent();
    call.clip = clipCallOf(m_room, s, consent ? consent->allow().value() : std::nullopt);
    if (!m_soundboard) {
        // Nothing to tell before the first channel call.
        soundboard::SoundboardService *service = call.serverId ? m_services.soundboard() : nullptr;
        if (!service)
            return;
        m_soundboard = std::make_unique<soundboard::SoundboardVoiceLink>(*service, m_services.clipController());
        if (consent)
            m_clipConsent = consent->allow().listen(this, [this](const std::optional<bool> &) { syncSoundboard(); });
    }
    m_soundboard->sync(call);
}

} // namespace voice
