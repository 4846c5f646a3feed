#pragma once
// Everything the voice room screen shows, as one plain value made from the voice session's record
// and what the window knows of the room (the channel's presence, pictures, names, the server's
// owner): the room and its flags, the user's own controls, the members and the room's moderation.
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "core/base/json.h"
#include "core/home/voice_room_feed.h"
#include "core/voice/voice_state.h"
#include "core/voice_view/member_list.h"
#include "core/voice_view/room_controls.h"

namespace voice_view {

struct RoomInputs
{
    QString channelId; // "dm:<conversation>" for a call
    QString channelName;
    bool showHeader = true;
    bool isServerChannel = true;
    bool isConnecting = false;
    bool isConnected = false;
    bool isReconnecting = false;
    bool audioBlocked = false;
    int connectAttempt = 1;
    int maxConnectAttempts = voice::VoiceSessionState::kConnectAttempts;
    std::optional<QList<Json>> presence;
    std::optional<QString> currentUserId;
    OwnVoice own;
    MemberInputs members;
    bool canDisconnectMembers = false;
    bool canMuteMembers = false;
    bool canDeafenMembers = false;
    bool canBlockSoundboard = false;
    bool isServerOwner = false;
    std::optional<QString> serverOwnerId;
    std::optional<QString> soundboardServerId; // while the session is connected to this channel
    std::optional<QString> petServerId;

    bool roomFace() const { return isConnected || isConnecting || isReconnecting; }
    friend bool operator==(const RoomInputs &, const RoomInputs &) = default;
};

// A server voice channel: the session's people, flags and banners only when the session is in
// this channel (the connecting flag also while the window joins it).
RoomInputs channelRoomInputs(const voice::VoiceSessionState &session, const voice_room::ChannelRoom &room,
                             const std::optional<QString> &serverId);
// The call of a conversation: no header, no presence, no moderation.
RoomInputs callRoomInputs(const voice::VoiceSessionState &session, const voice_room::CallRoom &room);

} // namespace voice_view
