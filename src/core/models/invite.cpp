/*
 * Reads and writes an invite under the same keys, keeping an absent limit or expiry distinct from
 * a zero or empty one.
 */
#include "core/models/invite.h"

#include "core/base/json.h"
#include "core/models/record_rules.h"

Invite Invite::fromJson(const Json &object)
{
    Invite i;
    i.m_id = rules::text(object, "id", {});
    i.m_code = rules::text(object, "code", {});
    i.m_createdBy = rules::text(object, "created_by", {});
    // No fallback is given here, so a missing limit stays unset, while a missing use count becomes
    // 0.
    i.m_maxUses = rules::integer(object, "max_uses");
    i.m_uses = rules::integer(object, "uses", 0);
    i.m_expiresAt = rules::text(object, "expires_at");
    i.m_createdAt = rules::text(object, "created_at", {});
    return i;
}

Json Invite::toJson() const
{
    using rules::nullable;
    Json j = Json::object();
    j["id"] = m_id;
    j["code"] = m_code;
    j["created_by"] = m_createdBy;
    // The key is written even when there is no limit.
    j["max_uses"] = nullable(m_maxUses);
    j["uses"] = m_uses;
    j["expires_at"] = nullable(m_expiresAt);
    j["created_at"] = m_createdAt;
    return j;
}

QString Invite::toString() const
{
    return QStringLiteral("Invite(code: ") + m_code + QStringLiteral(", uses: ") + QString::number(m_uses) +
           QLatin1Char(')');
}
