#pragma once
// Where shared content goes, as the share destination sheet answers it: a channel of a joined
// server, a conversation, or the user's own conversation, which may not exist yet.
#include "core/models/channel.h"
#include "core/models/conversation.h"
#include "core/models/server.h"

namespace home {

struct ShareDestination
{
    enum class Kind { channel, conversation, toSelf };
    Kind kind = Kind::toSelf;
    Server server;             // Kind::channel
    Channel channel;           // Kind::channel
    Conversation conversation; // Kind::conversation

    static ShareDestination toChannel(Server server, Channel channel)
    {
        return {Kind::channel, std::move(server), std::move(channel), {}};
    }
    static ShareDestination toConversation(Conversation conversation)
    {
        return {Kind::conversation, {}, {}, std::move(conversation)};
    }
    static ShareDestination toOwnConversation() { return {}; }
};

} // namespace home
