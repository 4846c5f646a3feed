#pragma once
// The payload a system notification hands the main window when it opens it, read into what the
// window does with it. Reading never throws: a payload that is not an object, of another type or
// without the ids its type needs reads as `none`.
#include <QString>

#include "core/base/json.h"

namespace home {

struct PushPayload
{
    enum class Kind {
        none,
        dmCall,            // the call of a conversation, shown
        dmCallAccept,      // the same, accepted at once
        dm,                // a conversation ("conversation_id")
        friendRequest,     // the friends view on its pending tab
        sparksGift,        // a server's Sparks dialog ("server_id")
        quorinWorldResult, // a round result of the global game ("game_id", may be empty)
        channel,           // a server's channel, a voice channel on its chat
        voiceWaiting,      // a server's channel selected, never joined
    };

    Kind kind = Kind::none;
    QString conversationId;
    QString serverId;
    QString channelId;
    QString gameId;
    Json raw; // the whole payload, for the call service

    static PushPayload read(const Json &payload);
};

} // namespace home
