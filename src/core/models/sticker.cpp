/*
 * Reads stickers from JSON, writes the form a message carries, and filters them by a search query.
 * Parsing goes through fromJson; tryParse adds the demand for an id and a URL.
 */
#include "core/models/sticker.h"

#include "core/base/json.h"
#include "core/models/record_rules.h"

Sticker Sticker::fromJson(const Json &o)
{
    Sticker s;
    s.m_id = rules::text(o, "id", QString());
    s.m_name = rules::text(o, "name", QString());
    s.m_url = rules::text(o, "url", QString());
    s.m_animated = rules::flag(o, "animated");
    s.m_emoji = rules::text(o, "emoji", QString());
    s.m_serverId = rules::lenientText(o, "server_id");
    s.m_width = rules::numberAsInteger(o, "width", 0);
    s.m_height = rules::numberAsInteger(o, "height", 0);
    return s;
}

std::optional<Sticker> Sticker::tryParse(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    Sticker s = fromJson(value);
    if (s.m_id.isEmpty() || s.m_url.isEmpty())
        return std::nullopt;
    return s;
}

// Emoji, width and height are not written, so a sticker read back from this form has lost them.
Json Sticker::toJson() const
{
    Json j = Json::object();
    j["id"] = m_id;
    if (m_serverId)
        j["server_id"] = *m_serverId;
    j["name"] = m_name;
    j["url"] = m_url;
    j["animated"] = m_animated;
    return j;
}

bool Sticker::matches(const QString &query) const
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return true;
    // The query " Cat " finds the name "bobcat"; the emoji is compared whole, so part of an emoji
    // sequence does not match.
    return m_name.toLower().contains(trimmed.toLower()) || (!m_emoji.isEmpty() && m_emoji == trimmed);
}

QString Sticker::toString() const
{
    return QStringLiteral("Sticker(id: %1, name: %2)").arg(m_id, m_name);
}
