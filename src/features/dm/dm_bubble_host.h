#pragma once
// What the bubbles of a direct conversation do on it: reactions and edits through the
// conversation's state, the cards as a channel's list draws them (a sealed message's previews wait
// for the user), invites handed to the window, author cards, sealed files. A reply and a forward
// go to the view.
#include <functional>

#include "features/bubbles/bubble_list.h"

class ChatListView;
class ChatMessage;
class SessionContext;

namespace dm {
class DmChatState;
}

namespace dm_view {

struct DmBubbleActions
{
    std::function<void(const ChatMessage &)> reply;
    std::function<void(const ChatMessage &)> forward;
};

// The host of the bubbles of `list`, showing `state`.
bubbles::BubbleListHost dmBubbleHost(SessionContext &session, dm::DmChatState &state, ChatListView &list,
                                     DmBubbleActions actions);

} // namespace dm_view
