#pragma once
// A conversation as its opener (the sidebar, the friends view) hands it to the home window.
#include <optional>

#include "core/models/conversation.h"
#include "core/models/user.h"

namespace dm {

struct OpenedConversation
{
    Conversation conversation;
    // The other side as the opener shows them (a group under its title); none when it knows nobody.
    std::optional<User> partner;
    // Where the unread line starts: the sidebar's badge when the row opened; none: the record's
    // own count.
    std::optional<int> unread;
};

} // namespace dm
