#include "core/models/reaction.h"

#include "core/base/json.h"
#include "core/models/record_rules.h"

Reaction Reaction::fromJson(const Json &object)
{
    Reaction r;
    r.m_emoji = rules::text(object, "emoji", {});
    r.m_count = rules::integer(object, "count", 0);
    r.m_userIds = rules::textList(object, "user_ids");
    r.m_people = rules::textList(object, "people");
    return r;
}

Json Reaction::toJson() const
{
    Json j = Json::object();
    j["emoji"] = m_emoji;
    j["count"] = m_count;
    j["user_ids"] = rules::array(m_userIds);
    if (!m_people.isEmpty())
        j["people"] = rules::array(m_people);
    return j;
}

QString Reaction::toString() const
{
    return QStringLiteral("Reaction(emoji: ") + m_emoji + QStringLiteral(", count: ") + QString::number(m_count) +
           QLatin1Char(')');
}

Tipper Tipper::fromJson(const Json &object)
{
    Tipper t;
    t.m_userId = rules::anyAsText(object, "user_id").value_or(QString());
    if (auto hat = rules::anyAsText(object, "hat_id"); hat && !hat->isEmpty())
        t.m_hatId = std::move(hat);
    return t;
}
