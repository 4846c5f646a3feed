#pragma once
// What the small panels of the home window show, worked out without widgets: the account strip's
// two lines, the rows of the game library and the hats a member may wear.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "core/models/role.h"
#include "core/services/games/game_names.h"

struct PlaytimeRecord;

namespace home {

// The account strip at the foot of the left panel.
struct UserPanelInputs
{
    std::optional<QString> username;        // the account's display name
    std::optional<QString> nickname;        // the name in the current community
    std::optional<QString> avatarUrl;       // the account's picture
    std::optional<QString> serverAvatarUrl; // the picture in the current community
    QString status;                         // "online", "busy", "away" or "offline"
    bool offgrid = false;
};

struct UserPanelLines
{
    QString first;
    QString second;
    // The second line is the account name under a community nickname (small, secondary colour).
    bool secondIsAccountName = false;
    // The second line is drawn in the success colour (an online-looking status).
    bool secondIsSuccess = false;
    // Offgrid without any name: a placeholder avatar, no taps, no banner.
    bool noIdentity = false;
    std::optional<QString> shownAvatar;
    // The community picture shows large with the account picture as a small badge.
    bool hasServerAvatar = false;
    QString avatarName; // the name the large avatar's initial comes from
};

// The label key of a status; anything unknown reads as online.
QString statusLabelKey(const QString &status);
// Every status but busy, away and offline looks online.
bool looksOnline(const QString &status);
UserPanelLines userPanelLines(const UserPanelInputs &in);

// One game of the library panel.
struct GameRow
{
    QString name;
    std::optional<QString> process; // set for a game the user added
    int minutes = 0;
    bool operator==(const GameRow &) const = default;
};

// Added games (process key, name, in the order added) and recent play time merged by name key
// (trimmed, lower case): the added row keeps its name and process, the larger minutes win. Most
// minutes first; equal minutes by lower-case name, then by name.
QList<GameRow> buildGameRows(const std::vector<std::pair<QString, QString>> &added,
                             const QList<PlaytimeRecord> &playtime);
// The translation key shown for a refused addition.
QString gameRefusalKey(GameAddRefusal refusal);

// The hats the member's roles grant (roles with a hat id), highest position first; a hat granted by
// two roles is listed twice.
QStringList availableHats(QList<Role> roles);

} // namespace home
