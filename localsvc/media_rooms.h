#pragma once
// Names of media rooms: "channel_<id>" for a community's voice channel, "call_<id>" for a call
// between users.
#include <QString>

#include <algorithm>
#include <optional>

namespace localsvc {

// The channel id a room name of a voice channel names; nullopt for any other text.
inline std::optional<QString> channelOfRoom(const QString &room)
{
    static const QLatin1String prefix("channel_");
    if (!room.startsWith(prefix))
        return std::nullopt;
    const QString id = room.mid(prefix.size());
    if (id.isEmpty() || id.size() > 64 ||
        std::any_of(id.cbegin(), id.cend(), [](QChar c) { return c.isSpace() || c == u'/' || c.unicode() < 0x20; }))
        return std::nullopt;
    return id;
}

// A share feed shows its owner's account id after this, as the program's room client names it.
inline constexpr char kShareDisplayPrefix[] = "screen_share:";

inline QString callRoom(const QString &callId)
{
    return QStringLiteral("call_") + callId;
}

} // namespace localsvc
