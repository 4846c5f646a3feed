// The soundboard's view of the call: the engine hands its link the call's server, channel and
// room, deafen and server mute after every change of its state.
#include "core/soundboard/soundboard_voice_link.h"
#include "core/voice/voice_engine.h"

namespace voice {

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
    if (!m_soundboard) {
        // Nothing to tell before the first channel call.
        soundboard::SoundboardService *service = call.serverId ? m_services.soundboard() : nullptr;
        if (!service)
            return;
        m_soundboard = std::make_unique<soundboard::SoundboardVoiceLink>(*service);
    }
    m_soundboard->sync(call);
}

} // namespace voice
