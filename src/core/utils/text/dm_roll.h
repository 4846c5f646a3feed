#pragma once
// Hidden rolls: a message content beginning with "[dmroll:" + user id + "]" is a roll that only
// its sender and that user (a game master) may read.
#include <QString>

#include <optional>

namespace messages {

// The text to show (or search) for a message content: unchanged when it is no hidden roll; "🔒 "
// and the rest after the prefix for the sender and the named user; the "hidden_roll" text for
// everyone else.
QString dmRollDisplay(const QString &content, bool isOwn, const std::optional<QString> &viewerId);

} // namespace messages
