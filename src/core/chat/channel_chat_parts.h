#pragma once
// What the parts of ChannelChatState (opening and loading, paging, the send lane, live frames)
// share besides the class itself.
#include <QString>

#include <optional>
#include <string_view>

#include "core/base/json.h"
#include "core/models/chat_message.h"

namespace channel_chat {

// A line of the events log.
void chatLog(const QString &line);
// An id given as text or as a whole number; empty otherwise.
QString idText(const Json &object, std::string_view key);
// A temporary message of an own send (its id starts with "temp_").
bool isTemp(const ChatMessage &m);
// A message of a frame or an answer; none (logged) when it does not parse or has no id.
std::optional<ChatMessage> parseMessage(const Json &object);

} // namespace channel_chat
