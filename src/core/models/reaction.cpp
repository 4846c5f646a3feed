/*
 * Parses reactions and hat tips, and cuts reaction lists down to the limits a message may hold.
 * Both forms of kept() end in the JSON one, which limits the number of entries and passes their
 * name lists through named(). The counts are never recomputed, so a count may exceed the names
 * listed beside it.
 */
#include "core/models/reaction.h"

#include <algorithm>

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
    // Leaving the key out loses nothing, because fromJson reads a missing list as empty.
    if (!m_people.isEmpty())
        j["people"] = rules::array(m_people);
    return j;
}

QString Reaction::toString() const
{
    return QStringLiteral("Reaction(emoji: ") + m_emoji + QStringLiteral(", count: ") + QString::number(m_count) +
           QLatin1Char(')');
}

namespace reactions {
namespace {
// `names` cut to kNamed entries; with `ownId` among them when the full list held it.
Json named(const Json &names, const QString &ownId)
{
    if (!names.is_array() || qsizetype(names.size()) <= kNamed)
        return names;
    Json out = Json::array();
    for (qsizetype i = 0; i < kNamed; ++i)
        out.push_back(names[std::size_t(i)]);
    if (ownId.isEmpty())
        return out;
    const std::string own = ownId.toStdString();
    // The string test must come first: get_ref throws on an element of another type.
    const auto isOwn = [&own](const Json &id) { return id.is_string() && id.get_ref<const std::string &>() == own; };
    // Own id at index 25 of 30 is past the cut, so it overwrites index 19 and the list stays at 20
    // entries; the name that stood there is dropped.
    if (std::none_of(out.begin(), out.end(), isOwn) && std::any_of(names.begin() + kNamed, names.end(), isOwn))
        out.back() = own;
    return out;
}
} // namespace

QList<Json> kept(const QList<Json> &list, const QString &ownId)
{
    QList<Json> out;
    out.reserve(std::min(list.size(), kKeptPerMessage));
    for (const Json &r : list) {
        if (out.size() == kKeptPerMessage)
            break;
        // Works on a copy, as the caller's list is const. An entry that is not an object passes
        // unchanged but still takes one of the places.
        Json entry = r;
        if (entry.is_object()) {
            if (auto it = entry.find("user_ids"); it != entry.end())
                *it = named(*it, ownId);
            if (auto it = entry.find("people"); it != entry.end())
                *it = named(*it, {});
        }
        out.append(std::move(entry));
    }
    return out;
}

QList<Json> kept(const QList<Reaction> &list, const QString &ownId)
{
    QList<Json> json;
    json.reserve(std::min(list.size(), kKeptPerMessage));
    for (const Reaction &r : list) {
        // Stops before serialising entries that the JSON form would drop anyway.
        if (json.size() == kKeptPerMessage)
            break;
        json.append(r.toJson());
    }
    return kept(json, ownId);
}
} // namespace reactions

Tipper Tipper::fromJson(const Json &object)
{
    Tipper t;
    // A numeric id is accepted too: 42 becomes "42". An empty hat id is treated like a missing
    // one.
    t.m_userId = rules::anyAsText(object, "user_id").value_or(QString());
    if (auto hat = rules::anyAsText(object, "hat_id"); hat && !hat->isEmpty())
        t.m_hatId = std::move(hat);
    return t;
}
