#pragma once
// The colour and icon a member shows: those of the member's most important role that has one.
#include <QList>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"

class Server;

namespace display {

struct RoleColorInput
{
    QString color; // "#RRGGBB" or blank
    int position = 0;
};

struct RoleIconInput
{
    std::optional<QString> iconUrl;
    QString name;
    int position = 0;
};

struct RoleIcon
{
    QString iconUrl; // trimmed
    QString roleName;
    friend bool operator==(const RoleIcon &, const RoleIcon &) = default;
};

// The colour (untrimmed) of the highest-positioned role whose colour is not blank; among roles of
// the same position the first one given wins.
std::optional<QString> highestRoleColorHex(const QList<RoleColorInput> &roles);
// The same choice among roles with a non-blank icon URL.
std::optional<RoleIcon> highestRoleIcon(const QList<RoleIconInput> &roles);
// As highestRoleIcon over a JSON list of role objects ("position", "name", "icon_url"); elements
// that are not objects are skipped.
std::optional<RoleIcon> highestRoleIconOfMaps(const Json &roleMaps);
// Whether role icons are shown for a server: whenever there is one.
bool roleIconsShown(const Server *server);

} // namespace display
