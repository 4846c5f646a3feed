/*
 * Picks the colour or icon of the highest-positioned role that has one. The roles may come in any
 * order: each selection is a single pass that skips blank texts, and the JSON variant first
 * converts its elements, then uses the same icon selection.
 */
#include "core/utils/format/role_look.h"

#include <cmath>

#include "core/base/json.h"
#include "core/utils/text/text_basics.h"

namespace display {
namespace {

bool blank(const QString &text)
{
    return text::trimmed(text).isEmpty();
}

int intOr(const Json *value, int fallback)
{
    if (!value)
        return fallback;
    // Clamped to the int range, so a position of 3000000000 becomes 2147483647 and does not wrap.
    if (value->is_number_integer())
        return int(std::clamp<qint64>(value->get<qint64>(), INT_MIN, INT_MAX));
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // NaN and infinities take the fallback; fractions are dropped.
        return std::isfinite(d) ? int(std::clamp(std::trunc(d), double(INT_MIN), double(INT_MAX))) : fallback;
    }
    return fallback;
}

} // namespace

std::optional<QString> highestRoleColorHex(const QList<RoleColorInput> &roles)
{
    const RoleColorInput *kept = nullptr;
    for (const RoleColorInput &role : roles) {
        if (blank(role.color))
            continue;
        // Strictly greater, so the first of several roles with equal positions is kept.
        if (!kept || role.position > kept->position)
            kept = &role;
    }
    return kept ? std::optional<QString>(kept->color) : std::nullopt;
}

std::optional<RoleIcon> highestRoleIcon(const QList<RoleIconInput> &roles)
{
    const RoleIconInput *kept = nullptr;
    for (const RoleIconInput &role : roles) {
        if (!role.iconUrl || blank(*role.iconUrl))
            continue;
        if (!kept || role.position > kept->position)
            kept = &role;
    }
    if (!kept)
        return std::nullopt;
    // The URL is trimmed here, whereas the colour above is returned as stored.
    return RoleIcon{text::trimmed(*kept->iconUrl), kept->name};
}

std::optional<RoleIcon> highestRoleIconOfMaps(const Json &roleMaps)
{
    if (!roleMaps.is_array() || roleMaps.empty())
        return std::nullopt;
    QList<RoleIconInput> roles;
    for (const Json &element : roleMaps) {
        if (!element.is_object())
            continue;
        RoleIconInput role;
        role.position = intOr(json::member(element, "position"), 0);
        // A name that is not a text becomes empty, and the role still competes for the icon.
        if (const Json *name = json::member(element, "name"))
            role.name = json::text(*name).value_or(QString());
        if (const Json *icon = json::member(element, "icon_url"))
            role.iconUrl = json::text(*icon);
        roles << role;
    }
    return highestRoleIcon(roles);
}

bool roleIconsShown(const Server *server)
{
    return server != nullptr;
}

} // namespace display
