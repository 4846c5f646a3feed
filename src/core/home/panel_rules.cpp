/*
 * Turns plain values into what three small panels draw, keeping no state between calls. The
 * account strip picks its first line from nickname, username or a translated placeholder, then
 * fills the second from what the first left open. The game library folds two lists into one
 * through a name index, then sorts. The status and refusal helpers return translation keys, not
 * translated text.
 */
#include "core/home/panel_rules.h"

#include <QHash>

#include <algorithm>

#include "core/l10n/translations.h"
#include "core/services/activity/activity_service.h"

namespace home {

QString statusLabelKey(const QString &status)
{
    if (status == QLatin1String("busy"))
        return QStringLiteral("status_busy");
    if (status == QLatin1String("away"))
        return QStringLiteral("status_away");
    if (status == QLatin1String("offline"))
        return QStringLiteral("status_invisible");
    return QStringLiteral("status_online");
}

bool looksOnline(const QString &status)
{
    return status != QLatin1String("busy") && status != QLatin1String("away") && status != QLatin1String("offline");
}

UserPanelLines userPanelLines(const UserPanelInputs &in)
{
    UserPanelLines out;
    // An empty nickname counts as none, so a username, if there is one, takes the first line and
    // the status the second.
    const bool hasNickname = in.nickname && !in.nickname->isEmpty();
    const std::optional<QString> shownName = hasNickname ? in.nickname : in.username;
    out.noIdentity = !shownName && in.offgrid;
    out.shownAvatar = in.serverAvatarUrl ? in.serverAvatarUrl : in.avatarUrl;
    out.hasServerAvatar = in.serverAvatarUrl && !in.serverAvatarUrl->isEmpty();
    out.avatarName = shownName.value_or(QStringLiteral("U"));
    if (shownName)
        out.first = *shownName;
    else
        out.first = i18n::tr(out.noIdentity ? QStringLiteral("offgrid_no_identity") : QStringLiteral("user"));
    // Nickname "Neo" with username "Anna" gives "Neo" over "Anna"; a nickname without a username
    // falls through to the status, as `noIdentity` needs both names missing.
    if (hasNickname && in.username) {
        out.second = *in.username;
        out.secondIsAccountName = true;
    } else if (out.noIdentity) {
        out.second = i18n::tr(QStringLiteral("offgrid_mode_label"));
    } else {
        out.second = i18n::tr(statusLabelKey(in.status));
        out.secondIsSuccess = looksOnline(in.status);
    }
    return out;
}

QList<GameRow> buildGameRows(const std::vector<std::pair<QString, QString>> &added,
                             const QList<PlaytimeRecord> &playtime)
{
    QList<GameRow> rows;
    QHash<QString, qsizetype> byKey;
    const auto merge = [&rows, &byKey](GameRow row) {
        const QString key = games::gameNameKey(row.name);
        const auto at = byKey.constFind(key);
        if (at == byKey.constEnd()) {
            // Stores the row's index, not a pointer, since appending may move the rows. The
            // indexes hold only until the sort below, after which nothing looks them up.
            byKey.insert(key, rows.size());
            rows.append(std::move(row));
            return;
        }
        GameRow &present = rows[*at];
        if (!present.process)
            present.process = row.process;
        // The larger value, not the sum: an added "Chess" at 0 with play time entries "chess" at
        // 30 and 50 ends as one "Chess" row at 50.
        present.minutes = std::max(present.minutes, row.minutes);
    };
    for (const auto &[process, name] : added)
        merge({name, process, 0});
    for (const PlaytimeRecord &entry : playtime)
        merge({entry.game, std::nullopt, entry.minutes});
    std::stable_sort(rows.begin(), rows.end(), [](const GameRow &a, const GameRow &b) {
        if (a.minutes != b.minutes)
            return a.minutes > b.minutes;
        const int byLower = QString::compare(a.name.toLower(), b.name.toLower());
        if (byLower != 0)
            return byLower < 0;
        return a.name < b.name;
    });
    return rows;
}

QString gameRefusalKey(GameAddRefusal refusal)
{
    switch (refusal) {
    case GameAddRefusal::emptyName:
        return QStringLiteral("game_name_required");
    case GameAddRefusal::alreadyAdded:
        return QStringLiteral("game_already_added");
    case GameAddRefusal::emptyProcess:
    case GameAddRefusal::unreportableProcess:
        break;
    }
    return QStringLiteral("game_process_unreportable");
}

QStringList availableHats(QList<Role> roles)
{
    // `roles` is a copy, so the caller's order stays. Roles of equal position keep the order they
    // came in.
    std::stable_sort(roles.begin(), roles.end(),
                     [](const Role &a, const Role &b) { return a.position() > b.position(); });
    QStringList hats;
    for (const Role &role : roles)
        if (role.hatId() && !role.hatId()->isEmpty())
            hats.append(*role.hatId());
    return hats;
}

} // namespace home
