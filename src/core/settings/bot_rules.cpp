/*
 * Reads a bot from JSON without failing on bad fields, and works out the texts, permission groups
 * and clan decision of the bots screen. The small readers at the top replace a missing or wrongly
 * typed value with an empty text or zero, so BotRow::fromJson gives a usable row for any input.
 * The other functions depend on their arguments, the translations and the permission catalogue,
 * and can be called in any order.
 */
#include "core/settings/bot_rules.h"

#include <cmath>

#include "core/l10n/translations.h"
#include "core/services/community/bot_service.h"

namespace user_settings {
namespace {

QString textOf(const Json &bot, std::string_view key)
{
    const Json *v = json::member(bot, key);
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}

qint64 integerOf(const Json &bot, std::string_view key)
{
    const Json *v = json::member(bot, key);
    if (!v)
        return 0;
    if (v->is_number_integer())
        return v->get<qint64>();
    if (v->is_number_float()) {
        // The bound lies below 2^53, where a double still holds each whole number exactly, and
        // well inside qint64, so the cast is defined. 12.9 becomes 12 and -2.7 becomes -2.
        const double d = v->get<double>();
        // A real is cut toward zero; one out of range or not finite counts as missing.
        return std::isfinite(d) && std::fabs(d) < 9.0e15 ? qint64(d) : 0;
    }
    return 0;
}

} // namespace

BotRow BotRow::fromJson(const Json &bot)
{
    BotRow row;
    // An answer that is not an object gives the default row: empty texts, not public, zero counts.
    if (!bot.is_object())
        return row;
    row.id = textOf(bot, "id");
    row.name = textOf(bot, "name");
    row.description = textOf(bot, "description");
    row.usage = textOf(bot, "usage");
    row.iconUrl = textOf(bot, "icon_url").trimmed();
    const Json *isPublic = json::member(bot, "is_public");
    row.isPublic = isPublic && isPublic->is_boolean() && isPublic->get<bool>();
    row.serverCount = integerOf(bot, "server_count");
    row.requestedPermissions = integerOf(bot, "requested_permissions");
    return row;
}

QString botServerCountLabel(qint64 serverCount)
{
    // Zero also stands for a count that was missing or unreadable, so such a bot reads as not
    // added anywhere; negative counts do too.
    if (serverCount < 1)
        return i18n::tr(QStringLiteral("bot_server_count_none"));
    if (serverCount == 1)
        return i18n::tr(QStringLiteral("bot_server_count_one"));
    return i18n::trArgs(QStringLiteral("bot_server_count"), {{QStringLiteral("count"), QString::number(serverCount)}});
}

QString botServerCountLabel(const Json &bot)
{
    return botServerCountLabel(BotRow::fromJson(bot).serverCount);
}

QString botsNotOfferedBodyKey(const QString &reason)
{
    if (reason == QLatin1String("guest"))
        return QStringLiteral("bots_not_offered_guest");
    if (reason == QLatin1String("unconfirmed"))
        return QStringLiteral("bots_not_offered_unconfirmed");
    return QStringLiteral("bots_not_offered_body");
}

QString botRefusalText(const BotRefusal &refusal, qsizetype listedBots)
{
    // With no limit in the refusal, a user who has 5 bots listed is told the limit is 5.
    const qint64 limit = refusal.limit.value_or(qint64(listedBots));
    return i18n::tr(refusal.key).replace(QStringLiteral("{limit}"), QString::number(limit));
}

QList<BotPermissionGroup> botPermissionGroups(AppMode mode)
{
    QList<BotPermissionGroup> groups;
    for (const permissions::PermissionInfo &info : permissions::permissionCatalogue()) {
        if (!permissions::permissionOffered(info, mode))
            continue;
        // Entries of one group need not be adjacent in the catalogue: groups A, B, A give A with
        // two entries, then B. The linear search keeps the order of first appearance, which a map
        // sorted by label would lose.
        auto it = std::find_if(groups.begin(), groups.end(), [&info](const BotPermissionGroup &g) { return g.label == info.group; });
        if (it == groups.end()) {
            groups.append({info.group, {}});
            // Appending may move the list's storage, so the iterator is taken again before it is
            // used.
            it = groups.end() - 1;
        }
        it->entries.push_back(info);
    }
    return groups;
}

bool clanChoiceChanges(const QString &chosen, const std::optional<QString> &worn)
{
    // No clan worn and an empty choice compare equal, so choosing none while wearing none sends
    // nothing.
    return chosen != worn.value_or(QString());
}

} // namespace user_settings
