/*
 * Converts friend records, and the profile nested in them, between JSON and value objects. Each
 * record reads its own keys and writes them back under the same names; the friend leaves the
 * nested profile to the profile's own reader and writer. Texts that must exist fall back to a
 * default, while the optional ones stay unset so that writing can tell them from empty ones.
 */
#include "core/models/friend.h"

#include "core/base/json.h"

FriendProfile FriendProfile::fromJson(const Json &o)
{
    FriendProfile p;
    p.m_id = rules::text(o, "id", QString());
    p.m_username = rules::text(o, "username", QString());
    p.m_tag = rules::text(o, "tag");
    p.m_displayName = rules::text(o, "display_name");
    p.m_avatarUrl = rules::text(o, "avatar_url");
    p.m_status = rules::text(o, "status", QStringLiteral("offline"));
    p.m_lastSeen = rules::timeText(o, "last_seen", QString());
    p.m_statusMessage = rules::text(o, "status_message");
    return p;
}

Json FriendProfile::toJson() const
{
    Json j = Json::object();
    j["id"] = m_id;
    j["username"] = m_username;
    // An unset tag or status message leaves its key out, whereas the display name and avatar keys
    // are written in either case.
    if (m_tag)
        j["tag"] = *m_tag;
    j["display_name"] = rules::nullable(m_displayName);
    j["avatar_url"] = rules::nullable(m_avatarUrl);
    j["status"] = m_status;
    j["last_seen"] = m_lastSeen;
    if (m_statusMessage)
        j["status_message"] = *m_statusMessage;
    return j;
}

QString FriendProfile::toString() const
{
    // Both values go into one arg() call, which replaces the markers in a single pass; with
    // chained calls an id containing "%2" would be filled with the username.
    return QStringLiteral("FriendProfile(id: %1, username: %2)").arg(m_id, m_username);
}

Friend Friend::fromJson(const Json &o)
{
    Friend f;
    f.m_id = rules::text(o, "id", QString());
    f.m_userId = rules::text(o, "user_id", QString());
    f.m_friendId = rules::text(o, "friend_id", QString());
    f.m_status = rules::text(o, "status", QString());
    f.m_createdAt = rules::timeText(o, "created_at", QString());
    f.m_friend = rules::nestedRecord<FriendProfile>(o, "friend");
    return f;
}

Json Friend::toJson() const
{
    Json j = Json::object();
    j["id"] = m_id;
    j["user_id"] = m_userId;
    j["friend_id"] = m_friendId;
    j["status"] = m_status;
    j["created_at"] = m_createdAt;
    // Without a profile the key is left out rather than written as null.
    if (m_friend)
        j["friend"] = m_friend->toJson();
    return j;
}

QString Friend::toString() const
{
    return QStringLiteral("Friend(id: %1, friendId: %2)").arg(m_id, m_friendId);
}
