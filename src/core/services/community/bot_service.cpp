/*
 * Turns bot actions into HTTP requests and their failures into answers the interface can show. A
 * bot's own record (create, edit, secret, transfer, clan) goes through the core API client, while
 * installing, permissions and commands go through the client of the given community. Requests run
 * inside caught(), loadList() or safeApiCall(), and each method then decides whether a failure is
 * rethrown, becomes a message key or shrinks to an empty or false result. Clan tags and worn items
 * that arrive on the way are handed to the shared cosmetics store.
 */
#include "core/services/community/bot_service.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include "core/api/api_clients.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/models/member.h"
#include "core/models/record_rules.h"
#include "core/services/app_mode.h"
#include "core/services/community/community_support.h"
#include "core/services/community/role_service.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/utils/permissions/permissions.h"

using community::need;

namespace {

using Params = ApiClient::QueryParams;

QString seg(const QString &id)
{
    return api::pathSegment(id);
}

// The objects under `key` (missing or null: none); anything but a list of objects fails the read.
QList<Json> objectList(const Json &reply, const char *key)
{
    QList<Json> list;
    for (const Json &item : community::strictList(reply, key)) {
        // One bad element rejects the whole list, so a caller sees a failed load and not a list
        // that is silently shorter.
        if (!item.is_object())
            throw std::runtime_error(std::string("type error: an element of ") + key + " is not an object");
        list.push_back(item);
    }
    return list;
}

QList<Json> botList(const Json &reply)
{
    return objectList(reply, "bots");
}

// The client, path and parameters are taken by value because the coroutine still needs them after
// it suspends. `key` stays a bare pointer and is read after the reply, so it must outlive the
// request; the callers here pass string literals.
QCoro::Task<QList<Json>> getObjects(std::shared_ptr<ApiClient> client, QString path, Params params, const char *key)
{
    const Json reply = co_await need(client)->get(path, params);
    co_return objectList(reply, key);
}

QCoro::Task<std::optional<QString>> getBotName(std::shared_ptr<ApiClient> client, QString path)
{
    const Json reply = co_await need(client)->get(path);
    co_return rules::text(reply, "name");
}

// Only two refusals have a message of their own. Other API codes and non-API errors share the
// general key; the caller has already logged the error.
QString transferFailureKey(std::exception_ptr error)
{
    if (const auto api = community::apiError(error)) {
        if (api->code == QStringLiteral("no_such_account"))
            return QStringLiteral("bot_transfer_no_account");
        if (api->code == QStringLiteral("guest_account"))
            return QStringLiteral("bot_transfer_guest");
    }
    return QStringLiteral("action_failed");
}

// An API refusal is an answer about the bot or the community and is not logged here; only other
// errors, such as a lost connection, are. Both kinds still give the caller a key.
QString clanFailureKey(std::exception_ptr error)
{
    if (const auto api = community::apiError(error)) {
        if (api->code == QStringLiteral("CLAN_NO_TAG"))
            return QStringLiteral("bot_clan_refused_no_tag");
        if (api->code == QStringLiteral("BOT_NOT_IN_COMMUNITY"))
            return QStringLiteral("bot_clan_refused_not_in");
        return QStringLiteral("action_failed");
    }
    community::logFailure(QStringLiteral("Error setting bot clan: "), error);
    return QStringLiteral("action_failed");
}

// Gives a code, not a message key: installRefusalKey() does that translation. The server's code
// comes first, and its error text stands in when the code is missing or empty. "network" and
// "failed" are made here for errors that are no API answer.
QString installFailure(std::exception_ptr error)
{
    if (const auto api = community::apiError(error)) {
        community::logFailure(QStringLiteral("Error installing bot: "), error);
        return api->code && !api->code->isEmpty() ? *api->code : api->error;
    }
    if (community::isNetwork(error)) {
        community::logFailure(QStringLiteral("Network error in installBotOnServer: "), error);
        return QStringLiteral("network");
    }
    community::logFailure(QStringLiteral("Error installing bot: "), error);
    return QStringLiteral("failed");
}

} // namespace

MyBots MyBots::fromJson(const Json &reply)
{
    MyBots mine;
    mine.bots = botList(reply);
    // A reply that does not mention can_create counts as permission to create; a failed read, in
    // listMyBotsWithAccess(), counts as none.
    mine.canCreate = rules::strictFlag(reply, "can_create", true);
    mine.reason = rules::text(reply, "reason").value_or(QString());
    return mine;
}

BotDirectoryPage BotDirectoryPage::fromJson(const Json &reply)
{
    BotDirectoryPage page;
    page.bots = botList(reply);
    page.total = rules::integer(reply, "total", 0);
    return page;
}

// Reads leniently, unlike botList(): a choice that is no object, lacks a string id or tag, or has
// an invalid tag is skipped and the rest are kept. Of three entries with one bad tag, two remain.
// A missing server name becomes an empty string, and an empty worn id counts as none worn.
BotClanChoices BotClanChoices::fromJson(const Json &reply)
{
    BotClanChoices c;
    if (auto worn = rules::text(reply, "worn_server_id"); worn && !worn->isEmpty())
        c.wornServerId = worn;
    if (const Json *choices = json::member(reply, "choices"); choices && choices->is_array()) {
        for (const Json &e : *choices) {
            if (!e.is_object())
                continue;
            const Json *id = json::member(e, "server_id");
            const Json *tag = json::member(e, "clan_tag");
            if (!id || !id->is_string() || !tag || !tag->is_string())
                continue;
            const QString tagText = QString::fromStdString(tag->get<std::string>());
            if (!ClanTag::isValidTag(tagText))
                continue;
            c.choices.push_back(BotClanChoice{QString::fromStdString(id->get<std::string>()),
                                              rules::text(e, "server_name").value_or(QString()), tagText});
        }
    }
    return c;
}

// Meant for the exception that createBot() rethrows. The limit is tested before the status, so a
// 400 that carries too_many_bots is still reported as the limit and not as rejected input. With
// "limit": 5 in the body the result is bot_limit_reached and 5; without a numeric limit the number
// stays empty.
BotRefusal createRefusal(std::exception_ptr error)
{
    const auto api = community::apiError(error);
    if (!api)
        return BotRefusal{QStringLiteral("action_failed"), std::nullopt};
    if (api->code == QStringLiteral("too_many_bots") || api->error == QLatin1String("too_many_bots")) {
        std::optional<qint64> limit;
        if (api->body)
            if (const Json *l = json::member(*api->body, "limit"); l && l->is_number())
                limit = rules::truncToInteger(l->get<double>());
        return BotRefusal{QStringLiteral("bot_limit_reached"), limit};
    }
    if (api->status == 400)
        return BotRefusal{QStringLiteral("bot_create_rejected"), std::nullopt};
    return BotRefusal{QStringLiteral("action_failed"), std::nullopt};
}

// Takes what installBotOnServer() returned. Surrounding spaces are ignored, so " bot_is_private "
// still matches; the local codes "network" and "failed" end in the general key.
QString installRefusalKey(const QString &code)
{
    const QString c = code.trimmed();
    if (c == QLatin1String("bot_is_private"))
        return QStringLiteral("bot_install_private");
    if (c == QLatin1String("bots_not_enabled"))
        return QStringLiteral("bot_install_not_enabled");
    return QStringLiteral("action_failed");
}

// Has three outcomes: the new bot, an exception when the API refused, and an empty result for
// other failures. Callers must handle the exception, since it carries the reason that
// createRefusal() reads.
QCoro::Task<std::optional<Json>> BotService::createBot(QString name, QString description, QString usage,
                                                       QString iconUrl, bool isPublic, qint64 requestedPermissions)
{
    auto core = m_api.coreApi;
    Json body{{"name", name}};
    // Empty texts are left out of the request here, whereas updateBot() sends them.
    if (!description.isEmpty())
        body["description"] = description;
    if (!usage.isEmpty())
        body["usage"] = usage;
    if (!iconUrl.isEmpty())
        body["icon_url"] = iconUrl;
    body["is_public"] = isPublic;
    body["requested_permissions"] = requestedPermissions;
    // The request is built inside the lambda, so an exception thrown while building it also ends
    // up in `error`. Capturing by reference works because the call is awaited in this same
    // coroutine, whose locals live until it finishes.
    auto call = caught([&] { return need(core)->post(QStringLiteral("/bots"), std::move(body)); });
    Caught<Json> bot = co_await std::move(call); // holds the bot's secret: handed to the caller only
    const std::exception_ptr error = bot.error;
    if (!error)
        co_return std::move(bot.value);
    if (community::isApi(error)) {
        community::logFailure(QStringLiteral("Error creating bot: "), error);
        // Rethrown so the caller can tell a refusal from a lost connection, which gives an empty
        // result below.
        std::rethrow_exception(error);
    }
    if (community::isNetwork(error))
        community::logFailure(QStringLiteral("Network error in createBot: "), error);
    else
        community::logFailure(QStringLiteral("Error creating bot: "), error);
    co_return std::nullopt;
}

// Sends each field even when it is empty, so a description the user has erased reaches the server
// as "" and is not mistaken for one left alone. Failures split as in createBot(): API refusals are
// thrown, others give an empty result.
QCoro::Task<std::optional<Json>> BotService::updateBot(QString id, QString name, QString description, QString usage,
                                                       QString iconUrl, bool isPublic, qint64 requestedPermissions)
{
    auto core = m_api.coreApi;
    Json body{{"name", name},        {"description", description}, {"usage", usage},
              {"icon_url", iconUrl}, {"is_public", isPublic},      {"requested_permissions", requestedPermissions}};
    auto call = caught([&] { return need(core)->patch(QStringLiteral("/bots/") + seg(id), std::move(body)); });
    Caught<Json> bot = co_await std::move(call);
    const std::exception_ptr error = bot.error;
    if (!error)
        co_return std::move(bot.value);
    community::logFailure(QStringLiteral("Error updating bot: "), error);
    if (community::isApi(error))
        std::rethrow_exception(error);
    co_return std::nullopt;
}

// An empty result has two sources: a failure outside the API, or a reply in which no secret text
// was found. An API refusal is thrown. The secret itself is never put in a log line here.
QCoro::Task<std::optional<QString>> BotService::rotateSecret(QString id)
{
    auto core = m_api.coreApi;
    auto call =
        caught([&] { return need(core)->post(QStringLiteral("/bots/") + seg(id) + QStringLiteral("/rotate-secret")); },
               [](const Json &reply) { return rules::text(reply, "secret"); });
    const Caught<std::optional<QString>> secret = co_await std::move(call);
    const std::exception_ptr error = secret.error;
    if (!error)
        co_return *secret.value;
    community::logFailure(QStringLiteral("Error rotating bot secret: "), error);
    if (community::isApi(error))
        std::rethrow_exception(error);
    co_return std::nullopt;
}

QCoro::Task<bool> BotService::deleteBot(QString id)
{
    auto core = m_api.coreApi;
    std::exception_ptr error;
    auto call = caught([&] { return need(core)->del(QStringLiteral("/bots/") + seg(id)); });
    const auto called = co_await std::move(call);
    error = called.error;
    if (error)
        community::logFailure(QStringLiteral("Error deleting bot: "), error);
    co_return !error;
}

// The result is the failure's message key, so an empty result means success, the reverse of
// createBot() and getBot().
QCoro::Task<std::optional<QString>> BotService::transferBot(QString id, QString email)
{
    auto core = m_api.coreApi;
    auto call = caught([&] {
        return need(core)->post(QStringLiteral("/bots/") + seg(id) + QStringLiteral("/transfer"),
                                Json{{"email", email}});
    });
    const Caught<Json> done = co_await std::move(call);
    const std::exception_ptr error = done.error;
    if (!error)
        co_return std::nullopt;
    community::logFailure(QStringLiteral("Error transferring bot: "), error);
    co_return std::optional<QString>(transferFailureKey(error));
}

QCoro::Task<std::optional<Json>> BotService::getBot(QString id)
{
    // Without an id the path would name no bot, so no request is made.
    if (id.isEmpty())
        co_return std::nullopt;
    auto core = m_api.coreApi;
    auto call = caught([&] { return need(core)->get(QStringLiteral("/bots/") + seg(id)); });
    Caught<Json> bot = co_await std::move(call);
    if (bot.error)
        community::logFailure(QStringLiteral("Error loading bot ") + logsafe::text(id) + QStringLiteral(": "),
                              bot.error);
    co_return std::move(bot.value);
}

// Never passes a request failure on as an exception. Network and unexpected errors are logged
// here, while API refusals are turned into the fallback without a log line.
QCoro::Task<MyBots> BotService::listMyBotsWithAccess()
{
    auto core = m_api.coreApi;
    auto call = caught([&] { return need(core)->get(QStringLiteral("/bots/mine")); },
                       [](const Json &reply) { return MyBots::fromJson(reply); });
    const Caught<MyBots> mine = co_await std::move(call);
    const std::exception_ptr error = mine.error;
    if (!error)
        co_return *mine.value;
    if (community::isNetwork(error))
        community::logFailure(QStringLiteral("Network error in listMyBots: "), error);
    else if (!community::isApi(error))
        community::logFailure(QStringLiteral("Error listing my bots: "), error);
    // The fallback is no bots and no right to create. Its last member is set to true only here,
    // which lets a caller tell a failed load from an account that has no bots.
    co_return MyBots{{}, false, QString(), true};
}

// Drops that distinction: a failed load and an account without bots both give an empty list. Use
// listMyBotsWithAccess() where it matters.
QCoro::Task<QList<Json>> BotService::listMyBots()
{
    const MyBots mine = co_await listMyBotsWithAccess();
    co_return mine.bots;
}

// Pages by offset: limit 20 with offset 40 asks for the third page of twenty. An empty query is
// left out of the request. A failure gives a default page, which looks like a search without
// results.
QCoro::Task<BotDirectoryPage> BotService::discoverBots(QString query, int limit, int offset)
{
    auto core = m_api.coreApi;
    Params params{{QStringLiteral("limit"), QString::number(limit)},
                  {QStringLiteral("offset"), QString::number(offset)}};
    if (!query.isEmpty())
        params.append({QStringLiteral("q"), query});
    auto call = caught([&] { return need(core)->get(QStringLiteral("/bots/discover"), params); },
                       [](const Json &reply) { return BotDirectoryPage::fromJson(reply); });
    const Caught<BotDirectoryPage> page = co_await std::move(call);
    const std::exception_ptr error = page.error;
    if (!error)
        co_return *page.value;
    if (community::isNetwork(error))
        community::logFailure(QStringLiteral("Network error in discoverBots: "), error);
    else if (!community::isApi(error))
        community::logFailure(QStringLiteral("Error discovering bots: "), error);
    co_return BotDirectoryPage();
}

// Refreshes the clan tags of the given bots in the cosmetics store. It reports nothing back, so a
// caller cannot tell whether the store changed.
QCoro::Task<> BotService::loadBotClans(QStringList botIds)
{
    QStringList ids;
    QSet<QString> seen;
    // Drops empty and repeated ids but keeps the order: "a", "", "b", "a" becomes "a", "b".
    for (const QString &id : botIds)
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids.push_back(id);
        }
    // Checked after the clean-up, so a list of only empty ids costs no request; offgrid mode never
    // asks.
    if (ids.isEmpty() || m_mode.offgrid())
        co_return;
    auto core = m_api.coreApi;
    // The service's owner may be destroyed while the request runs. The store reference is
    // therefore taken now, no member of this object is read after the wait, and the store is
    // touched only if the owner still exists.
    QPointer<QObject> owner(&m_owner);
    WornCosmetics &cosmetics = m_cosmetics;
    auto call = caught(
        [&] {
            return need(core)->post(QStringLiteral("/bots/clans"), Json{{"bot_ids", rules::array(ids)}});
        },
        [](const Json &reply) { return rules::raw(reply, "clans"); });
    const Caught<Json> clans = co_await std::move(call);
    // A failed refresh is logged at debug level only and leaves the tags already in the store
    // untouched.
    if (clans.error) {
        qCDebug(lcCommunity).noquote() << QStringLiteral("[community] Error loading bot clans: ") +
                                              logsafe::text(failureText(clans.error));
        co_return;
    }
    if (owner)
        cosmetics.applyBotClans(ids, *clans.value);
}

// Here an empty result means that the load failed; a bot with nothing to choose from gives a value
// whose list is empty.
QCoro::Task<std::optional<BotClanChoices>> BotService::clanChoices(QString botId)
{
    auto core = m_api.coreApi;
    auto call = caught([&] { return need(core)->get(QStringLiteral("/bots/") + seg(botId) + QStringLiteral("/clan")); },
                       [](const Json &reply) { return BotClanChoices::fromJson(reply); });
    Caught<BotClanChoices> choices = co_await std::move(call);
    if (choices.error)
        qCDebug(lcCommunity).noquote() << QStringLiteral("[community] Error loading clan choices: ") +
                                              logsafe::text(failureText(choices.error));
    co_return std::move(choices.value);
}

// Returns a message key on failure and nothing on success, like transferBot().
QCoro::Task<std::optional<QString>> BotService::setBotClan(QString botId, QString serverId)
{
    auto core = m_api.coreApi;
    const QString path = QStringLiteral("/bots/") + seg(botId) + QStringLiteral("/clan");
    auto call = caught([&] {
        // An empty server id means wearing no clan tag, so the setting is deleted; otherwise it is
        // replaced.
        return serverId.isEmpty() ? need(core)->del(path) : need(core)->put(path, Json{{"server_id", serverId}});
    });
    const Caught<Json> done = co_await std::move(call);
    const std::exception_ptr error = done.error;
    if (!error) {
        QStringList one;
        one.push_back(botId);
        // Awaited before success is reported, so the refresh has been tried by the time the caller
        // continues. Its failure does not change the answer, because the new clan is already set
        // on the server.
        co_await loadBotClans(one);
        co_return std::nullopt;
    }
    co_return std::optional<QString>(clanFailureKey(error));
}

// Returns nothing on success, otherwise a code for installRefusalKey().
QCoro::Task<std::optional<QString>> BotService::installBotOnServer(const CommunityTarget &target, QString botId,
                                                                   std::optional<qint64> permissions)
{
    // `target` is a reference and is read only here, before the first wait; afterwards the
    // coroutine relies on its own copy of the client.
    auto client = m_api.clientFor(target);
    Json body{{"bot_id", botId}};
    // Tests whether a value was given, not whether it is zero: a permission set of 0 is sent, and
    // only a missing one is left out.
    if (permissions)
        body["permissions"] = *permissions;
    std::exception_ptr error;
    auto call = caught([&] { return need(client)->post(QStringLiteral("/bots/install"), std::move(body)); });
    const auto called = co_await std::move(call);
    error = called.error;
    if (!error)
        co_return std::nullopt;
    co_return std::optional<QString>(installFailure(error));
}

// Removes the bot from the target community only. deleteBot() sends the same kind of path to the
// core client and deletes the bot itself.
QCoro::Task<bool> BotService::uninstallBot(const CommunityTarget &target, QString botId)
{
    auto client = m_api.clientFor(target);
    std::exception_ptr error;
    auto call = caught([&] { return need(client)->del(QStringLiteral("/bots/") + seg(botId)); });
    const auto called = co_await std::move(call);
    error = called.error;
    if (error)
        community::logFailure(QStringLiteral("Error uninstalling bot: "), error);
    co_return !error;
}

QCoro::Task<ListLoad<Json>> BotService::listInstalledBots(const CommunityTarget &target)
{
    auto client = m_api.clientFor(target);
    // The lambda holds the client by value, so it does not depend on this coroutine's locals or on
    // `target`.
    auto load = loadList<Json>([client] { return getObjects(client, QStringLiteral("/bots"), {}, "bots"); },
                               QStringLiteral("listInstalledBots"));
    co_return co_await std::move(load);
}

// Replaces the whole permission value, so a caller that changes one bit must send the other bits
// along.
QCoro::Task<bool> BotService::setBotPermissions(const CommunityTarget &target, QString botId, qint64 permissions)
{
    auto client = m_api.clientFor(target);
    auto call = caught([&] {
        return need(client)->patch(QStringLiteral("/bots/") + seg(botId), Json{{"permissions", permissions}});
    });
    const Caught<Json> done = co_await std::move(call);
    const std::exception_ptr error = done.error;
    if (error)
        community::logFailure(QStringLiteral("Error changing bot permissions: "), error);
    co_return !error;
}

// Answers whether the user may add bots to the target. Doubt counts as no: a failed member
// request, or an owner object destroyed in the meantime, gives false.
QCoro::Task<bool> BotService::canInstallBotsOn(const CommunityTarget &target, QString ownerId)
{
    const std::optional<QString> me = m_tokens.currentUserId();
    // The community's owner needs no request. An empty owner id never matches, and neither does a
    // missing current user; both go on to the member check.
    if (!ownerId.isEmpty() && me && *me == ownerId)
        co_return true;
    auto client = m_api.clientFor(target);
    async::OwnerGuard guard(&m_owner);
    auto call = caught([&] { return need(client)->get(QStringLiteral("/members/me")); },
                       [](const Json &reply) { return Member::fromJson(reply); });
    const Caught<Member> member = co_await std::move(call);
    if (member.error) {
        community::logFailure(QStringLiteral("canInstallBotsOn check failed: "), member.error);
        co_return false;
    }
    // The wait above may have outlived the owner, so this check must come before the cosmetics and
    // role members are used.
    if (!guard)
        co_return false;
    // The member record was fetched for its permissions, but it also names what the user wears, so
    // that is kept as well.
    m_cosmetics.remember(member.value->worn());
    // The role every member has is in the role list, not in the member record.
    auto rolesLoading = m_roles.listRoles(target);
    const ListLoad<Role> roles = co_await std::move(rolesLoading);
    const qint64 bits = permissions::effectiveMemberPermissions(false, &*member.value, roles.items);
    // Either bit is enough: a member with manage-server but not administrator gets true, and one
    // with neither gets false.
    co_return (bits & (permissions::kAdministrator | permissions::kManageServer)) != 0;
}

// ---- the open community server's bots and commands

QCoro::Task<QList<Json>> BotService::loadCommands(const CommunityTarget &target, std::optional<QString> channelId)
{
    auto client = m_api.clientFor(target);
    Params params;
    // A missing and an empty channel id are treated alike: the parameter is left out and the
    // request is not tied to a channel.
    if (channelId && !channelId->isEmpty())
        params.append({QStringLiteral("channel_id"), *channelId});
    // The empty list is the fallback when the request or the reading of its reply fails, so a
    // failure looks like a community without commands.
    auto call = safeApiCall<QList<Json>>(
        QList<Json>(), [client, params] { return getObjects(client, QStringLiteral("/commands"), params, "commands"); },
        QStringLiteral("loadCommands"));
    co_return co_await std::move(call);
}

// Keeps only the items of loadBotList(), so whether the load failed is lost. Call that method
// directly where an error has to be shown.
QCoro::Task<QList<Json>> BotService::loadBots(const CommunityTarget &target)
{
    auto loading = loadBotList(target);
    ListLoad<Json> load = co_await std::move(loading);
    co_return std::move(load.items);
}

QCoro::Task<ListLoad<Json>> BotService::loadBotList(const CommunityTarget &target)
{
    auto client = m_api.clientFor(target);
    // Makes the same request as listInstalledBots(); only the label given to loadList() differs.
    auto load = loadList<Json>([client] { return getObjects(client, QStringLiteral("/bots"), {}, "bots"); },
                               QStringLiteral("loadBots"));
    co_return co_await std::move(load);
}

// An empty result means either that the request failed or that the reply held no name, so a caller
// needs a substitute name for both.
QCoro::Task<std::optional<QString>> BotService::loadBotName(const CommunityTarget &target, QString botId)
{
    auto client = m_api.clientFor(target);
    const QString path = QStringLiteral("/bots/") + seg(botId);
    auto call = safeApiCall<std::optional<QString>>(
        std::nullopt, [client, path] { return getBotName(client, path); }, QStringLiteral("loadBotName"));
    co_return co_await std::move(call);
}
