#pragma once
// The members of a voice room as the session's record lists them: the room's participants (the
// local one first, then the others in the room's order), each with the id of the microphone
// track the room sends or plays for them, so the views tap the track that really carries the
// member's voice. The engine puts a new list into the record only when it differs from the last:
// a member coming or going, a flag, a microphone published or dropped, a remote track subscribed
// or replaced (a new id) and the same people in another order all differ; a room event that
// changed none of it does not (levels are not in the list).
#include <QList>

#include "core/voice/voice_state.h"

namespace voice {

class VoiceRoom;

QList<VoiceParticipant> roomMembers(const VoiceRoom &room);

} // namespace voice
