/*
 * Reads channels and threads from JSON, writes them back and makes moved copies. Both kinds share
 * one record, and the parent channel's id is what marks a thread: it decides whether the pin and
 * archive flags are written.
 */
#include "core/models/channel.h"

#include "core/base/json.h"

namespace {
// The two kinds a user can create; "game" channels of older servers are shown as text.
QString channelType(const Json &object)
{
    // Any type other than "game" is passed on as sent.
    const auto type = rules::text(object, "type");
    if (!type || *type == QLatin1String("game"))
        return QStringLiteral("text");
    return *type;
}
} // namespace

Channel Channel::fromJson(const Json &object)
{
    Channel c;
    c.m_id = rules::text(object, "id", {});
    c.m_categoryId = rules::text(object, "category_id");
    c.m_name = rules::text(object, "name", {});
    c.m_type = channelType(object);
    c.m_visibility = rules::text(object, "visibility", QStringLiteral("public"));
    c.m_position = rules::integer(object, "position", 0);
    c.m_createdAt = rules::text(object, "created_at");
    // No default is given, so a server that says nothing about access stays distinct from one that
    // answers false.
    c.m_hasAccess = rules::strictFlag(object, "has_access");
    c.m_topic = rules::text(object, "topic", {});
    c.m_parentChannelId = rules::text(object, "parent_channel_id");
    c.m_threadStarterMessageId = rules::text(object, "thread_starter_message_id");
    c.m_threadCreatorId = rules::text(object, "thread_creator_id");
    c.m_lastActivityAt = rules::text(object, "last_activity_at");
    // The two defaults differ: a record without these keys counts as pinned and not archived.
    c.m_isPinned = rules::strictFlag(object, "is_pinned", true);
    c.m_isArchived = rules::strictFlag(object, "is_archived", false);
    return c;
}

Json Channel::toJson() const
{
    using rules::nullable;
    Json j = Json::object();
    j["id"] = m_id;
    j["category_id"] = nullable(m_categoryId);
    j["name"] = m_name;
    j["type"] = m_type;
    j["visibility"] = m_visibility;
    j["position"] = m_position;
    j["created_at"] = nullable(m_createdAt);
    j["topic"] = m_topic;
    // Written only when known, so that reading the result back does not turn "not said" into an
    // answer.
    if (m_hasAccess)
        j["has_access"] = *m_hasAccess;
    if (m_parentChannelId)
        j["parent_channel_id"] = *m_parentChannelId;
    if (m_threadStarterMessageId)
        j["thread_starter_message_id"] = *m_threadStarterMessageId;
    if (m_threadCreatorId)
        j["thread_creator_id"] = *m_threadCreatorId;
    if (m_lastActivityAt)
        j["last_activity_at"] = *m_lastActivityAt;
    // Only threads carry the pin and archive flags.
    if (m_parentChannelId) {
        // Without a parent the flags are dropped here, and reading the record back gives the
        // defaults, true and false.
        j["is_pinned"] = m_isPinned;
        j["is_archived"] = m_isArchived;
    }
    return j;
}

Channel Channel::copyWith(const Changes &changes) const
{
    Channel c = *this;
    // The category needs three cases, keep, replace and clear, because a channel may move out of
    // every category. A position cannot be cleared, so a plain optional is enough for it.
    c.m_categoryId = changes.categoryId.applyTo(m_categoryId);
    c.m_position = rules::keepOr(changes.position, m_position);
    return c;
}

QString Channel::toString() const
{
    return QStringLiteral("Channel(id: ") + m_id + QStringLiteral(", name: ") + m_name + QStringLiteral(", type: ") +
           m_type + QLatin1Char(')');
}
