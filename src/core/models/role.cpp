/*
 * Converts community roles between JSON and Role values and works out which role-granted hat a
 * member wears. Role::fromJson turns an empty hat id into none, and legacyResolveWornHat relies on
 * that when it takes the presence of a hat id to mean that the role grants one.
 */
#include "core/models/role.h"

#include <algorithm>

#include "core/base/json.h"
#include "core/models/record_rules.h"

namespace {
// Folds an empty text into none, so callers need to test only whether a value is present.
std::optional<QString> nonEmptyText(const Json &object, const char *key)
{
    auto t = rules::text(object, key);
    return t && !t->isEmpty() ? t : std::nullopt;
}
} // namespace

Role Role::fromJson(const Json &object)
{
    Role r;
    r.m_id = rules::text(object, "id", {});
    r.m_name = rules::text(object, "name", {});
    r.m_color = rules::text(object, "color", {});
    r.m_position = rules::integer(object, "position", 0);
    r.m_permissions = rules::integer(object, "permissions", 0);
    r.m_isDefault = rules::flag(object, "is_default");
    r.m_hatId = nonEmptyText(object, "hat_id");
    r.m_iconUrl = nonEmptyText(object, "icon_url");
    r.m_createdAt = rules::text(object, "created_at");
    return r;
}

Json Role::toJson() const
{
    using rules::nullable;
    Json j = Json::object();
    j["id"] = m_id;
    j["name"] = m_name;
    j["color"] = m_color;
    j["position"] = m_position;
    j["permissions"] = m_permissions;
    j["is_default"] = m_isDefault;
    // A hat that arrived as an empty text was parsed to none, so it is written as none, not as the
    // empty text received.
    j["hat_id"] = nullable(m_hatId);
    j["icon_url"] = nullable(m_iconUrl);
    j["created_at"] = nullable(m_createdAt);
    return j;
}

QString Role::toString() const
{
    return QStringLiteral("Role(id: ") + m_id + QStringLiteral(", name: ") + m_name + QLatin1Char(')');
}

std::optional<QString> legacyResolveWornHat(const QList<Role> &roles, const std::optional<QString> &chosenHatId)
{
    QList<const Role *> granting;
    for (const Role &role : roles)
        if (role.hatId())
            granting.append(&role);
    // Stable, so roles at the same position keep their order in the given list and the fallback
    // hat stays predictable. Sorting pointers leaves the caller's list untouched and copies no
    // roles.
    std::stable_sort(granting.begin(), granting.end(),
                     [](const Role *a, const Role *b) { return a->position() > b->position(); });
    if (chosenHatId) {
        for (const Role *role : granting)
            if (*role->hatId() == *chosenHatId)
                return chosenHatId;
        // An empty choice means no hat and must not reach the fallback. With hat A at position 5
        // and hat B at 9, choosing A gives A, an empty text gives none, and an ungranted C or no
        // choice gives B.
        if (chosenHatId->isEmpty())
            return std::nullopt;
    }
    return granting.isEmpty() ? std::nullopt : granting.first()->hatId();
}
