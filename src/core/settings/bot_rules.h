#pragma once
// The personal bots screen's rules without widgets: a bot as the screen reads it from the central
// service's map, its server count label, the texts of the list's states and of a refused
// creation, the form's answer and its permission groups, and the clan choice that needs no
// request.
#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "core/base/json.h"
#include "core/services/app_mode.h"
#include "core/utils/permissions/permissions.h"

struct BotRefusal;

namespace user_settings {

// One bot of "/bots/mine", read leniently: a wrong kind counts as missing.
struct BotRow
{
    QString id;          // "" when missing
    QString name;        // "" when missing
    QString description; // the second line when not empty
    QString usage;
    QString iconUrl;
    bool isPublic = false; // only the JSON value true
    qint64 serverCount = 0;
    qint64 requestedPermissions = 0;

    static BotRow fromJson(const Json &bot);
};

// "Not added anywhere yet", "On 1 community" or "On {count} communities" (translated).
QString botServerCountLabel(qint64 serverCount);
QString botServerCountLabel(const Json &bot);

// The not-offered state's text for the server's reason: "guest", "unconfirmed", anything else.
QString botsNotOfferedBodyKey(const QString &reason);

// A refused creation's text: the refusal's key translated, every "{limit}" filled with the
// refusal's limit or, without one, the number of bots listed now.
QString botRefusalText(const BotRefusal &refusal, qsizetype listedBots);

// What the bot form answers: the texts trimmed.
struct BotFormResult
{
    QString name;
    QString description;
    QString usage;
    QString iconUrl;
    bool isPublic = false;
    qint64 requestedPermissions = 0;
    friend bool operator==(const BotFormResult &, const BotFormResult &) = default;
};

// The form's permission rows: the catalogue entries offered in `mode`, grouped by their group in
// the order of each group's first entry, entries in catalogue order.
struct BotPermissionGroup
{
    QString label;
    std::vector<permissions::PermissionInfo> entries;
};
QList<BotPermissionGroup> botPermissionGroups(AppMode mode);

// Whether a clan choice needs a request: not when it is the clan worn now ("" for none).
bool clanChoiceChanges(const QString &chosen, const std::optional<QString> &worn);

} // namespace user_settings
