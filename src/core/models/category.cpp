/*
 * Reads a channel category from JSON, writes it back under the same keys and makes copies with a
 * changed position.
 */
#include "core/models/category.h"

#include "core/base/json.h"
#include "core/models/record_rules.h"

Category Category::fromJson(const Json &object)
{
    Category c;
    c.m_id = rules::text(object, "id", {});
    c.m_name = rules::text(object, "name", {});
    c.m_position = rules::integer(object, "position", 0);
    c.m_createdAt = rules::text(object, "created_at");
    return c;
}

Json Category::toJson() const
{
    Json j = Json::object();
    j["id"] = m_id;
    j["name"] = m_name;
    j["position"] = m_position;
    // The key is written even without a creation time, unlike the optional keys of a channel.
    j["created_at"] = rules::nullable(m_createdAt);
    return j;
}

Category Category::copyWith(const Changes &changes) const
{
    Category c = *this;
    // An unset change keeps the old position, while 0 is a real position and replaces it.
    c.m_position = rules::keepOr(changes.position, m_position);
    return c;
}

QString Category::toString() const
{
    return QStringLiteral("Category(id: ") + m_id + QStringLiteral(", name: ") + m_name + QLatin1Char(')');
}
