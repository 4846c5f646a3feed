#pragma once
// Message links: a join link that also names a channel and a message ("/j/<slug>?channel=..&
// message=.."). Opening one takes a member straight to the message.
#include <QString>

#include <optional>

namespace links {

struct MessageLink
{
    QString slug;
    QString channel;
    QString message;
    friend bool operator==(const MessageLink &, const MessageLink &) = default;
};

// A message link when `text` (trimmed) is an http or https address on one of the app's own hosts
// (isAppLinkHost) whose path is exactly "j" and a slug and whose "channel" and "message" query
// values are both non-empty; else none. Never throws.
std::optional<MessageLink> parseMessageLink(const QString &text);

} // namespace links
