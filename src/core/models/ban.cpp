/*
 * Reads a ban from JSON and writes it back under the same keys, with the time kept as the text
 * that was sent.
 */
#include "core/models/ban.h"

#include "core/base/json.h"
#include "core/models/record_rules.h"

Ban Ban::fromJson(const Json &object)
{
    Ban b;
    b.m_id = rules::text(object, "id", {});
    b.m_userId = rules::text(object, "user_id", {});
    b.m_reason = rules::text(object, "reason");
    b.m_bannedBy = rules::text(object, "banned_by", {});
    b.m_createdAt = rules::text(object, "created_at", {});
    return b;
}

Json Ban::toJson() const
{
    Json j = Json::object();
    j["id"] = m_id;
    j["user_id"] = m_userId;
    // Only the reason may be absent; the other texts fall back to empty and are written as plain
    // strings.
    j["reason"] = rules::nullable(m_reason);
    j["banned_by"] = m_bannedBy;
    j["created_at"] = m_createdAt;
    return j;
}

QString Ban::toString() const
{
    return QStringLiteral("Ban(userId: ") + m_userId + QLatin1Char(')');
}
