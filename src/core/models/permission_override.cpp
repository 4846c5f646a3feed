/*
 * Converts a channel's permission override between JSON and a value object; toJson writes the same
 * six keys that fromJson reads, so the two must change together.
 */
#include "core/models/permission_override.h"

#include "core/base/json.h"
#include "core/models/record_rules.h"

PermissionOverride PermissionOverride::fromJson(const Json &object)
{
    PermissionOverride o;
    o.m_id = rules::text(object, "id", {});
    o.m_channelId = rules::text(object, "channel_id", {});
    o.m_targetType = rules::text(object, "target_type", {});
    o.m_targetId = rules::text(object, "target_id", {});
    // Missing bits read as 0, an empty set, for both allow and deny.
    o.m_allow = rules::integer(object, "allow", 0);
    o.m_deny = rules::integer(object, "deny", 0);
    return o;
}

Json PermissionOverride::toJson() const
{
    Json j = Json::object();
    j["id"] = m_id;
    j["channel_id"] = m_channelId;
    j["target_type"] = m_targetType;
    j["target_id"] = m_targetId;
    j["allow"] = m_allow;
    j["deny"] = m_deny;
    return j;
}

QString PermissionOverride::toString() const
{
    // Leaves out the channel and both bit sets, so two overrides printing alike may still differ.
    return QStringLiteral("PermissionOverride(id: ") + m_id + QStringLiteral(", targetType: ") + m_targetType +
           QStringLiteral(", targetId: ") + m_targetId + QLatin1Char(')');
}
