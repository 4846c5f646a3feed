#include "core/models/conversation.h"

#include "core/base/json.h"
#include "core/models/record_rules.h"

Participant Participant::fromJson(const Json &object)
{
    Participant p;
    p.m_userId = rules::text(object, "user_id", {});
    p.m_username = rules::text(object, "username", {});
    p.m_displayName = rules::text(object, "display_name");
    p.m_avatarUrl = rules::text(object, "avatar_url");
    p.m_lastReadAt = rules::text(object, "last_read_at");
    p.m_joinedAt = rules::text(object, "joined_at", {});
    p.m_status = rules::text(object, "status");
    p.m_lastSeen = rules::text(object, "last_seen");
    return p;
}

Json Participant::toJson() const
{
    using rules::nullable;
    Json j = Json::object();
    j["user_id"] = m_userId;
    j["username"] = m_username;
    j["display_name"] = nullable(m_displayName);
    j["avatar_url"] = nullable(m_avatarUrl);
    j["last_read_at"] = nullable(m_lastReadAt);
    j["joined_at"] = m_joinedAt;
    if (m_status)
        j["status"] = *m_status;
    if (m_lastSeen)
        j["last_seen"] = *m_lastSeen;
    return j;
}

QString Participant::toString() const
{
    return QStringLiteral("Participant(userId: ") + m_userId + QStringLiteral(", username: ") + m_username +
           QLatin1Char(')');
}

Conversation Conversation::fromJson(const Json &object)
{
    Conversation c;
    c.m_id = rules::text(object, "id", {});
    c.m_isGroup = rules::flag(object, "is_group");
    c.m_isSelf = rules::flag(object, "is_self");
    c.m_name = rules::text(object, "name");
    c.m_createdBy = rules::text(object, "created_by", {});
    c.m_createdAt = rules::text(object, "created_at", {});
    c.m_updatedAt = rules::text(object, "updated_at", {});
    c.m_participants = rules::recordList<Participant>(object, "participants");
    c.m_lastMessage = rules::nestedRecord<DmMessage>(object, "last_message");
    c.m_unreadCount = rules::integer(object, "unread_count", 0);
    c.m_e2eeSince = rules::text(object, "e2ee_since");
    c.m_requestPending = rules::flag(object, "request_pending");
    return c;
}

Json Conversation::toJson() const
{
    Json j = Json::object();
    j["id"] = m_id;
    j["is_group"] = m_isGroup;
    if (m_isSelf)
        j["is_self"] = true;
    j["name"] = rules::nullable(m_name);
    j["created_by"] = m_createdBy;
    j["created_at"] = m_createdAt;
    j["updated_at"] = m_updatedAt;
    Json participants = Json::array();
    for (const Participant &p : m_participants)
        participants.push_back(p.toJson());
    j["participants"] = std::move(participants);
    if (m_lastMessage)
        j["last_message"] = m_lastMessage->toJson();
    j["unread_count"] = m_unreadCount;
    if (m_e2eeSince)
        j["e2ee_since"] = *m_e2eeSince;
    if (m_requestPending)
        j["request_pending"] = true;
    return j;
}

Conversation Conversation::copyWith(const Changes &changes) const
{
    Conversation c = *this;
    c.m_lastMessage = changes.lastMessage.applyTo(m_lastMessage);
    return c;
}

QString Conversation::toString() const
{
    return QStringLiteral("Conversation(id: ") + m_id + QStringLiteral(", participants: ") +
           QString::number(m_participants.size()) + QLatin1Char(')');
}
