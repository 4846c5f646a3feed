#pragma once
// A moderator's act on a member in voice: server mute or deafen (with the new state), disconnect,
// or a move to another voice channel of the same server.
#include <QString>

namespace voice {

struct MemberAction
{
    enum class Kind { serverMute, serverDeafen, disconnect, move };
    Kind kind = Kind::disconnect;
    QString userId;
    bool on = false;   // serverMute, serverDeafen: the new state
    QString channelId; // move: the channel the member goes to

    static MemberAction serverMute(QString userId, bool muted)
    {
        return {Kind::serverMute, std::move(userId), muted, {}};
    }
    static MemberAction serverDeafen(QString userId, bool deafened)
    {
        return {Kind::serverDeafen, std::move(userId), deafened, {}};
    }
    static MemberAction disconnect(QString userId) { return {Kind::disconnect, std::move(userId), false, {}}; }
    static MemberAction move(QString userId, QString channelId)
    {
        return {Kind::move, std::move(userId), false, std::move(channelId)};
    }
};

} // namespace voice
