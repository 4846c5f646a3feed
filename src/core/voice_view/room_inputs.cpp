/*
 * Combines the session's record with what the window knows of a room into one RoomInputs value.
 * Two helpers copy the fields that channels and calls share; the channel function then decides by
 * channel id how much of the session applies, while the call function takes it as it is. People
 * are keyed by participant identity in the result, so the channel function translates to user ids
 * wherever the room's maps use them. The result is a snapshot and must be built again after a
 * change.
 */
#include "core/voice_view/room_inputs.h"

#include <algorithm>

#include "core/voice_view/member_menu.h"

namespace voice_view {

namespace {

// The three rights are asked of the session rather than copied from flags, so they are as current
// as the record passed in.
OwnVoice ownOf(const voice::VoiceSessionState &s)
{
    OwnVoice v;
    v.micEnabled = s.micEnabled;
    v.deafened = s.deafened;
    v.cameraOn = s.cameraEnabled;
    v.screenSharing = s.screenSharing;
    v.pttEnabled = s.pushToTalk;
    v.pttActive = s.pttActive;
    v.pttMuted = s.pttMuted;
    v.serverMuted = s.serverMuted;
    v.serverDeafened = s.serverDeafened;
    v.canSpeak = s.canSpeak();
    v.canUseCamera = s.canUseCamera();
    v.canStream = s.canStream();
    return v;
}

// Fills only what the session itself knows. The name and picture maps, and for a channel the
// presence maps, are added by the callers.
MemberInputs membersOf(const voice::VoiceSessionState &s)
{
    MemberInputs m;
    m.participants = s.participants;
    m.deafened = s.deafened;
    m.serverMuted = s.serverMuted;
    m.serverDeafened = s.serverDeafened;
    m.pttEnabled = s.pushToTalk;
    m.pttMuted = s.pttMuted;
    m.pttActive = s.pttActive;
    m.connectionQualities = s.connectionQualities;
    m.userVolumes = s.userVolumes;
    return m;
}

} // namespace

RoomInputs channelRoomInputs(const voice::VoiceSessionState &session, const voice_room::ChannelRoom &room,
                             const std::optional<QString> &serverId)
{
    RoomInputs in;
    in.channelId = room.channelId;
    in.channelName = room.channelName;
    in.showHeader = true;
    in.isServerChannel = true;
    in.presence = room.presence;
    if (!room.selfUserId.isEmpty())
        in.currentUserId = room.selfUserId;
    in.serverOwnerId = room.ownerId;
    // The owner is compared only when both ids are known; without the test for an empty own id, an
    // empty owner id would match it and mark the user as owner.
    in.isServerOwner = room.ownerId && !room.selfUserId.isEmpty() && *room.ownerId == room.selfUserId;
    const bool here = session.channelId() == room.channelId;
    // While the window is joining, the session may not carry this channel's id yet, so joiningHere
    // also counts. Connected requires that the session is not connecting, so the two flags are
    // never true together.
    in.isConnecting = session.connecting && (room.joiningHere || here);
    in.isConnected = here && session.connected && !session.connecting;
    in.isReconnecting = here && session.rejoining;
    in.audioBlocked = here && session.audioPlaybackBlocked;
    // An attempt number below 1 is shown as the first attempt.
    in.connectAttempt = std::max(1, session.connectAttempt);
    in.own = ownOf(session);
    in.canDisconnectMembers = session.canDisconnectMembers();
    in.canMuteMembers = session.canMuteMembers();
    in.canDeafenMembers = session.canDeafenMembers();
    in.canBlockSoundboard = soundboardBlockAllowed(session.permissions);
    // A session in another channel stops here. The user's own controls and moderation rights are
    // already filled in, but the member inputs stay at their defaults, so people from the other
    // channel do not appear.
    if (!here)
        return in;
    in.members = membersOf(session);
    in.members.identityToUserId = room.identityToUserId;
    const voice_room::PresenceMaps maps = voice_room::presenceMaps(room.presence);
    in.members.presenceDeafened = maps.deafened;
    in.members.presenceMicEnabled = maps.mic;
    in.members.presencePttActive = maps.pttActive;
    in.members.presenceServerMuted = maps.serverMuted;
    in.members.presenceServerDeafened = maps.serverDeafened;
    for (const voice::VoiceParticipant &p : session.participants) {
        // An identity missing from the map stands for itself as user id. Sounds, hats and member
        // names are looked up by user id, bot names by identity, and every result is stored by
        // identity.
        const QString userId = room.identityToUserId.value(p.identity, p.identity);
        if (const auto sound = room.soundboardPlaying.constFind(userId); sound != room.soundboardPlaying.cend())
            in.members.soundboardPlaying.insert(p.identity, *sound);
        // The picture under the identity is used only when the user id has no entry at all.
        const QString picture = room.avatars.value(userId, room.avatars.value(p.identity));
        if (!picture.isEmpty())
            in.members.avatarsByIdentity.insert(p.identity, picture);
        // Bots get no hat, and below no member name either. The name is the first found of the
        // bot's name, the member's name and the presence name; a bot without any of them gets one
        // from participantName, while another participant gets no entry.
        if (const QString hat = room.memberHats.value(userId); !hat.isEmpty() && !voice_room::isBotIdentity(p.identity))
            in.members.hatsByIdentity.insert(p.identity, hat);
        // The server's member list is read again after every change of a member, so its name
        // wins over the ones the presence and the room took when the member joined.
        if (const auto bot = room.botNames.constFind(p.identity); bot != room.botNames.cend())
            in.members.namesByIdentity.insert(p.identity, *bot);
        else if (const QString member = room.memberNames.value(userId);
                 !member.isEmpty() && !voice_room::isBotIdentity(p.identity))
            in.members.namesByIdentity.insert(p.identity, member);
        else if (const QString named = maps.names.value(userId); !named.isEmpty())
            in.members.namesByIdentity.insert(p.identity, named);
        else if (voice_room::isBotIdentity(p.identity))
            in.members.namesByIdentity.insert(p.identity, voice_room::participantName(p.identity, p.name, {}));
    }
    // Both ids stay unset while connecting or without a server, even when the session is already
    // in this channel.
    if (in.isConnected && serverId) {
        in.soundboardServerId = serverId;
        in.petServerId = serverId;
    }
    return in;
}

RoomInputs callRoomInputs(const voice::VoiceSessionState &session, const voice_room::CallRoom &room)
{
    RoomInputs in;
    in.channelId = QStringLiteral("dm:") + room.conversationId;
    in.channelName = room.title;
    in.showHeader = false;
    in.isServerChannel = false;
    if (!room.selfUserId.isEmpty())
        in.currentUserId = room.selfUserId;
    // No id is compared here, unlike for a channel, so the caller must pass the session that
    // belongs to this call.
    in.isConnecting = session.connecting;
    in.isConnected = session.connected && !session.connecting;
    in.isReconnecting = session.rejoining;
    in.audioBlocked = session.audioPlaybackBlocked;
    in.connectAttempt = std::max(1, session.connectAttempt);
    in.own = ownOf(session);
    in.members = membersOf(session);
    for (const voice::VoiceParticipant &p : session.participants) {
        // A call's maps are keyed by identity directly. People without a name or picture get no
        // entry rather than an empty one.
        const QString name = room.names.value(p.identity);
        if (!name.isEmpty())
            in.members.namesByIdentity.insert(p.identity, name);
        const QString picture = room.avatars.value(p.identity);
        if (!picture.isEmpty())
            in.members.avatarsByIdentity.insert(p.identity, picture);
    }
    return in;
}

} // namespace voice_view
