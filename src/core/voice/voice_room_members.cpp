/*
 * Builds the member list from a copy of the room's participants, matching each remote person to a
 * track by identity.
 */
#include "core/voice/voice_room_members.h"

#include "core/voice/voice_room.h"

namespace voice {

QList<VoiceParticipant> roomMembers(const VoiceRoom &room)
{
    QList<VoiceParticipant> members = room.participants();
    const QList<RemoteAudioTrack> remote = room.remoteAudio();
    const std::shared_ptr<MicTrack> mic = room.publishedMic();
    for (VoiceParticipant &p : members) {
        if (p.local) {
            p.micTrackId = mic ? mic->id() : QString();
            continue;
        }
        // A member subscribed again has its newest track last.
        p.micTrackId.clear();
        // The loop runs to the end, so the last match wins; without a match the id stays empty.
        for (const RemoteAudioTrack &track : remote)
            if (track.identity == p.identity)
                p.micTrackId = track.trackId;
    }
    return members;
}

} // namespace voice
