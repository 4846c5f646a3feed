/*
 * Reads single fields out of a bot's JSON without trusting their types, and builds the lists the
 * add flow works with. botId() is the base: botName() falls back to it, and botCandidates()
 * compares bots by it. offeredBotBits() then narrows a bot's requested bits to those the server's
 * mode offers.
 */
#include "core/server_settings/bot_rules.h"

#include "core/services/app_mode.h"
#include "core/utils/permissions/permissions.h"

namespace server_settings {

namespace {
// The bits under `key`: a whole number, else 0 (never throws).
qint64 botBits(const Json &bot, const char *key)
{
    // A missing key, a fraction such as 3.5 or a number written as text all give 0, so a malformed
    // entry reads as having no permissions.
    const Json *value = json::member(bot, key);
    return value && value->is_number_integer() ? value->get<qint64>() : 0;
}
} // namespace

QString botId(const Json &bot)
{
    const Json *id = json::member(bot, "id");
    if (!id)
        return {};
    if (id->is_string())
        return json::text(*id).value_or(QString());
    if (id->is_number_integer())
        return QString::number(id->get<qint64>());
    if (id->is_number_unsigned())
        return QString::number(id->get<quint64>());
    return {};
}

QString botName(const Json &bot)
{
    const Json *value = json::member(bot, "name");
    const QString name = value ? json::text(*value).value_or(QString()) : QString();
    // An absent, non-text or empty name falls back to the id, which may itself be empty.
    return name.isEmpty() ? botId(bot) : name;
}

qint64 botRequestedBits(const Json &bot)
{
    return botBits(bot, "requested_permissions");
}

qint64 botGrantedBits(const Json &bot)
{
    return botBits(bot, "permissions");
}

BotCandidates botCandidates(const QList<Json> &mine, const QList<Json> &publicBots)
{
    // With own bots 1 and 2 and public bots 2 and 3, the result is 1, 2, 3 and ownIds holds 1 and
    // 2. Repeats within either list are not removed.
    BotCandidates c;
    for (const Json &bot : mine) {
        c.bots << bot;
        // A bot without an id is still offered but not recorded, so an empty id never marks a
        // public bot as owned.
        if (const QString id = botId(bot); !id.isEmpty())
            c.ownIds.insert(id);
    }
    for (const Json &bot : publicBots) {
        if (!bot.is_object() || bot.empty())
            continue;
        const QString id = botId(bot);
        // Without an id there is nothing to compare, so such a public bot is kept.
        if (!id.isEmpty() && c.ownIds.contains(id))
            continue;
        c.bots << bot;
    }
    return c;
}

QList<qint64> offeredBotBits(qint64 requested, bool offgrid)
{
    QList<qint64> bits;
    const AppMode mode = offgrid ? AppMode::offgrid : AppMode::core;
    // Walking the catalogue rather than the bits fixes the order and drops requested bits that
    // have no entry there; a negative or stray value can't add unknown ones.
    for (const permissions::PermissionInfo &info : permissions::permissionCatalogue())
        if ((requested & info.bit) != 0 && permissions::permissionOffered(info, mode))
            bits << info.bit;
    return bits;
}

} // namespace server_settings
