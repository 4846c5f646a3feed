/*
 * Turns each operation on the bridge into one JSON request and reads the reply strictly. The
 * server-bound operations build a query or body and hand it to call(), which fetches the token,
 * adds the server's slug, sends the request and lets only a 2xx JSON object through. The bridge's
 * own description takes a separate path without a token and is cached after its first success, as
 * are the slugs. What needs the session comes in as hooks, which forSession() fills from a live
 * session. The service can be destroyed while a coroutine waits, so an OwnerGuard is checked after
 * an await before members are touched again.
 */
#include "discord_bridge_service.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include "core/api/community_target.h"
#include "core/api/http.h"
#include "core/api/token_manager.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/models/record_rules.h"
#include "core/models/server.h"
#include "core/services/community/bot_service.h"
#include "core/services/community/server_service.h"
#include "core/services/env.h"
#include "core/utils/links/open_link.h"
#include "core/utils/links/share_links.h"

namespace discord {
namespace {

// The QPointer covers a session that is gone before the task starts. After the await only the
// loaded list is used, so the session may also go away meanwhile.
QCoro::Task<QHash<QString, QString>> sessionSlugs(QPointer<SessionContext> session)
{
    QHash<QString, QString> slugs;
    if (!session)
        co_return slugs;
    // The list's failure is not passed on: without a slug, call() merely sends its request without
    // the "slug" parameter.
    const ListLoad<Server> servers = co_await session->servers().loadServers();
    for (const Server &s : servers.items)
        slugs.insert(s.id(), s.slug());
    co_return slugs;
}

// Installs the bridge's bot through the session's bot service; the refusal as a translation key.
QCoro::Task<std::optional<QString>> installBridgeBot(QPointer<SessionContext> session, QString apiUrl, QString botId,
                                                     std::optional<qint64> permissions)
{
    if (!session)
        co_return QStringLiteral("action_failed");
    // The bot goes onto the community server at `apiUrl`, which need not be the server the session
    // is currently showing.
    const std::optional<QString> refusal =
        co_await session->bots().installBotOnServer(CommunityTarget::atUrl(apiUrl), botId, permissions);
    if (!refusal)
        co_return std::nullopt;
    co_return installRefusalKey(*refusal);
}

} // namespace

// A configured value decides alone: when it is refused the result is "", with no fall back to the
// domain of `coreUrl`.
QString bridgeBaseUrlFrom(const QString &configured, const QString &coreUrl)
{
    const QString given = configured.trimmed();
    if (!given.isEmpty()) {
        const QString base = given.endsWith(QLatin1Char('/')) ? given.chopped(1) : given;
        return links::isSecureWebLink(QUrl(base, QUrl::StrictMode)) ? base : QString();
    }
    const QUrl core(coreUrl.trimmed());
    const QString host = core.isValid() ? core.host().toLower() : QString();
    if (host.isEmpty())
        return {};
    for (const char *domainText : links::kBuiltInBaseDomains) {
        const QString domain = QString::fromLatin1(domainText);
        if (host == domain || host.endsWith(QLatin1Char('.') + domain))
            return QStringLiteral("https://bridge.") + domain;
    }
    return {};
}

QString bridgeBaseUrl()
{
    return bridgeBaseUrlFrom(env(QStringLiteral("DISCORD_BRIDGE_URL")), env(QStringLiteral("CORE_SERVER_URL")));
}

// The "/" is part of the test because it ends the host name; without it a longer host that begins
// with the same text would match too.
bool isDiscordPageUrl(const QString &url)
{
    return url.startsWith(QString::fromLatin1(kDiscordOrigin) + QLatin1Char('/'));
}

// The `baseUrl` hook stays empty here, so the service falls back to bridgeBaseUrl().
BridgeHooks BridgeHooks::forSession(SessionContext &session)
{
    BridgeHooks hooks;
    AppContext *app = &session.app();
    // The application context is held by plain pointer and must outlive these hooks, while the
    // session is held by QPointer and may go first.
    hooks.accessToken = [app]() { return app->tokens().getValidAccessToken(); };
    QPointer<SessionContext> owner(&session);
    // This lambda and the next are not coroutines themselves: they pass their captures by value to
    // a free coroutine, whose frame keeps its own copies. A coroutine lambda would read its
    // captures from the lambda object, which would then have to outlive the task.
    hooks.loadSlugs = [owner] { return sessionSlugs(owner); };
    hooks.installBot = [owner](QString apiUrl, QString botId, std::optional<qint64> permissions) {
        return installBridgeBot(owner, apiUrl, botId, permissions);
    };
    // A coroutine, but without captures, so nothing in it depends on the lambda object staying
    // alive. An exception from the launcher counts as "not opened".
    hooks.openUrl = [](QUrl url) -> QCoro::Task<bool> {
        try {
            const bool opened = co_await links::launchExternal(url);
            co_return opened;
        } catch (...) {
            co_return false;
        }
    };
    return hooks;
}

// The HTTP client is created as a child of the service and is destroyed with it.
DiscordBridgeService::DiscordBridgeService(BridgeHooks hooks, QObject *parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_http(http::createHttpClient(this))
{}

DiscordBridgeService::~DiscordBridgeService() = default;

QString DiscordBridgeService::baseUrl() const
{
    return m_hooks.baseUrl ? m_hooks.baseUrl() : bridgeBaseUrl();
}

// A bridge counts as available once its "/info" was read, so after one success this answers from
// the cache without a request.
QCoro::Task<bool> DiscordBridgeService::available()
{
    const std::optional<BridgeInfo> i = co_await info();
    co_return i.has_value();
}

// There are three cases: a stored answer is returned at once, a running request is joined, and
// otherwise a new one starts. A failed result is not stored, so the next call finds the request
// done and starts another.
QCoro::Task<std::optional<BridgeInfo>> DiscordBridgeService::info()
{
    if (m_info)
        co_return std::optional<BridgeInfo>(m_info);
    if (!m_infoRequest.isValid() || m_infoRequest.isDone())
        m_infoRequest = async::SharedTask<std::optional<BridgeInfo>>::start(fetchInfo());
    // The wait runs on a local copy of the handle, since the member goes away with the service and
    // a later call may replace it.
    const auto request = m_infoRequest;
    async::OwnerGuard guard(this);
    const std::optional<BridgeInfo> result = co_await request.result();
    // The result still goes to the waiting caller when the service is gone; just the store into
    // the member is skipped.
    if (guard && result)
        m_info = result;
    co_return result;
}

// Sent without a token, so it works when nobody is signed in. Unlike call(), it takes status 200
// alone as success.
QCoro::Task<std::optional<BridgeInfo>> DiscordBridgeService::fetchInfo()
{
    const QString base = baseUrl();
    if (base.isEmpty())
        co_return std::nullopt;
    QNetworkRequest request{QUrl(base + QStringLiteral("/info"))};
    async::OwnerGuard guard(this);
    const QByteArray verb = QByteArrayLiteral("GET");
    const http::Result reply = co_await http::send(m_http, request, verb, QByteArray(), kInfoTimeout);
    if (!guard || !reply.ok() || reply.status != 200)
        co_return std::nullopt;
    const std::optional<Json> body = json::parse(reply.body);
    if (!body)
        co_return std::nullopt;
    co_return BridgeInfo::read(*body);
}

// A server missing from the cache, or held there with a null slug, makes the whole server list
// load again. A slug that is empty but not null counts as known. The result is null when the
// server is still not found, and call() then leaves the slug out.
QCoro::Task<QString> DiscordBridgeService::slugOf(QString serverId)
{
    if (const auto it = m_slugs.constFind(serverId); it != m_slugs.constEnd() && !it->isNull())
        co_return QString(*it);
    if (m_hooks.loadSlugs) {
        async::OwnerGuard guard(this);
        const QHash<QString, QString> slugs = co_await m_hooks.loadSlugs();
        if (!guard)
            co_return QString();
        // The loaded slugs are merged in: entries for servers absent from this load stay.
        for (auto it = slugs.constBegin(); it != slugs.constEnd(); ++it)
            m_slugs.insert(it.key(), it.value());
    }
    co_return m_slugs.value(serverId);
}

// The arguments are taken by value because they must survive several awaits in the coroutine's
// frame. No token, an empty token or no base URL ends the call before anything is sent.
QCoro::Task<std::optional<Json>> DiscordBridgeService::call(Verb method, QString path, std::optional<Json> body,
                                                            Query query, std::chrono::milliseconds timeout)
{
    async::OwnerGuard guard(this);
    std::optional<QString> token;
    if (m_hooks.accessToken)
        token = co_await m_hooks.accessToken();
    if (!guard)
        co_return std::nullopt;
    const QString base = baseUrl();
    if (!token || token->isEmpty() || base.isEmpty())
        co_return std::nullopt;

    // The server id comes from the query, or else from the body, so callers need not pass it
    // twice. A request that names no server, such as the staff switch for a user, gets no slug.
    QString serverId;
    for (const auto &[key, value] : query) {
        if (key == QLatin1String("server_id"))
            serverId = value;
    }
    if (serverId.isEmpty() && body) {
        if (const Json *v = rules::value(*body, "server_id"))
            serverId = rules::plainText(*v);
    }
    if (!serverId.isEmpty()) {
        const QString slug = co_await slugOf(serverId);
        if (!guard)
            co_return std::nullopt;
        // The slug travels in the query for POST requests too; the body stays as the caller built
        // it.
        if (!slug.isEmpty())
            query.append({QStringLiteral("slug"), slug});
    }

    QUrl url(base + path);
    if (!query.isEmpty()) {
        // Keys and values are encoded one by one before joining, so a separator inside a value
        // stays data: "a&b" is sent as "a%26b". The joined text is already encoded, which is why
        // it is set in strict mode.
        QByteArray q;
        for (const auto &[key, value] : query) {
            if (!q.isEmpty())
                q += '&';
            q += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        url.setQuery(QString::fromLatin1(q), QUrl::StrictMode);
    }
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const bool isGet = method == Verb::get;
    // A POST without a body sends an empty object, and a GET sends no payload even if a body was
    // passed.
    const QByteArray payload = isGet ? QByteArray() : json::dump(body.value_or(Json::object()));
    const QByteArray verb = isGet ? QByteArrayLiteral("GET") : QByteArrayLiteral("POST");
    const http::Result reply = co_await http::send(m_http, request, verb, payload, timeout);
    if (!guard || !reply.ok() || reply.status < 200 || reply.status > 299)
        co_return std::nullopt;
    // An empty reply or a JSON array counts as a failure even with a 2xx status, so callers can
    // read fields without checking the shape again.
    std::optional<Json> decoded = json::parse(reply.body);
    if (!decoded || !decoded->is_object())
        co_return std::nullopt;
    co_return decoded;
}

QCoro::Task<std::optional<LinkStatus>> DiscordBridgeService::status(QString serverId)
{
    Query query;
    query.append({QStringLiteral("server_id"), serverId});
    const std::optional<Json> reply =
        co_await call(Verb::get, QStringLiteral("/link/status"), std::nullopt, query, kDefaultTimeout);
    if (!reply)
        co_return std::nullopt;
    co_return LinkStatus::read(*reply);
}

// The order matters: the bridge's info supplies the bot id and permissions, the bot is installed
// next, and only then is the link started. A refused installation ends it with its own message and
// no link request; the other failures share one general key.
QCoro::Task<ConnectOutcome> DiscordBridgeService::connect(QString apiUrl, QString serverId,
                                                          std::optional<QString> channelId)
{
    const QString failed = QStringLiteral("discord_bridge_failed");
    async::OwnerGuard guard(this);
    const std::optional<BridgeInfo> bridge = co_await info();
    if (!guard || !bridge)
        co_return ConnectOutcome{.error = failed};
    // Without an install hook this step is skipped and linking goes on.
    if (m_hooks.installBot) {
        const std::optional<QString> refusal = co_await m_hooks.installBot(apiUrl, bridge->botId, bridge->permissions);
        if (!guard)
            co_return ConnectOutcome{.error = failed};
        if (refusal)
            co_return ConnectOutcome{.error = *refusal};
    }
    Json body{{"server_id", serverId}};
    if (channelId)
        body["channel_id"] = *channelId;
    const std::optional<Json> reply =
        co_await call(Verb::post, QStringLiteral("/link/start"), body, Query(), kStartTimeout);
    if (!guard || !reply)
        co_return ConnectOutcome{.error = failed};
    // A field of the wrong type fails the link as a whole.
    const Json *linked = rules::value(*reply, "linked");
    if (linked && !linked->is_boolean())
        co_return ConnectOutcome{.error = failed};
    // An existing link needs no browser. A reply without a guild name still sets `guildName`, to
    // "", so the caller can tell this outcome from the others.
    if (linked && linked->get<bool>()) {
        const Json *name = rules::value(*reply, "guild_name");
        if (name && !name->is_string())
            co_return ConnectOutcome{.error = failed};
        co_return ConnectOutcome{.guildName = name ? *json::text(*name) : QString()};
    }
    const Json *urlValue = rules::value(*reply, "url");
    if (!urlValue || !urlValue->is_string())
        co_return ConnectOutcome{.error = failed};
    const QString url = *json::text(*urlValue);
    if (!isDiscordPageUrl(url))
        co_return ConnectOutcome{.error = failed};
    // The page's address is reported only after the browser took it; a page that did not open is a
    // failure.
    const bool opened = co_await openDiscord(QUrl(url));
    if (!opened)
        co_return ConnectOutcome{.error = failed};
    co_return ConnectOutcome{.url = url};
}

// Catches for itself because the hook is supplied from outside and may throw where the one from
// forSession() does not.
QCoro::Task<bool> DiscordBridgeService::openDiscord(QUrl url)
{
    if (!m_hooks.openUrl)
        co_return false;
    try {
        const bool opened = co_await m_hooks.openUrl(url);
        co_return opened;
    } catch (...) {
        co_return false;
    }
}

// True means the bridge answered with a 2xx object; the reply's content is not read.
QCoro::Task<bool> DiscordBridgeService::disconnect(QString serverId)
{
    Json body = Json::object();
    body["server_id"] = serverId;
    const std::optional<Json> reply =
        co_await call(Verb::post, QStringLiteral("/link/remove"), body, Query(), kDefaultTimeout);
    co_return reply.has_value();
}

QCoro::Task<std::optional<Json>> DiscordBridgeService::pair(QString serverId, QList<ChannelPair> pairs, bool announce)
{
    // Starting from an array sends an empty pair list as [] and not as null.
    Json list = Json::array();
    for (const ChannelPair &p : pairs)
        list.push_back(Json{{"vebrin", p.vebrin}, {"discord", p.discord}});
    Json body{{"server_id", serverId}, {"announce", announce}, {"pairs", std::move(list)}};
    const std::optional<Json> reply =
        co_await call(Verb::post, QStringLiteral("/link/pairs"), body, Query(), kPairTimeout);
    co_return reply;
}

QCoro::Task<bool> DiscordBridgeService::unpair(QString serverId, QString channelId)
{
    Json body = Json::object();
    body["server_id"] = serverId;
    body["vebrin"] = channelId;
    const std::optional<Json> reply =
        co_await call(Verb::post, QStringLiteral("/link/unpair"), body, Query(), kDefaultTimeout);
    // A successful status is not enough here: the "removed" flag in the reply decides.
    co_return reply &&rules::flag(*reply, "removed");
}

// True says that the request was accepted, not that the messages have been copied.
QCoro::Task<bool> DiscordBridgeService::importHistory(QString serverId, QStringList discordChannelIds)
{
    Json ids = Json::array();
    for (const QString &id : discordChannelIds)
        ids.push_back(id);
    Json body = Json::object();
    body["server_id"] = serverId;
    body["discord_channel_ids"] = std::move(ids);
    const std::optional<Json> reply =
        co_await call(Verb::post, QStringLiteral("/import/history"), body, Query(), kDefaultTimeout);
    co_return reply.has_value();
}

QCoro::Task<std::optional<Json>> DiscordBridgeService::structure(QString serverId)
{
    Query query;
    query.append({QStringLiteral("server_id"), serverId});
    const std::optional<Json> reply =
        co_await call(Verb::get, QStringLiteral("/discord/structure"), std::nullopt, query, kStructureTimeout);
    co_return reply;
}

// Nullopt as a whole means there was no usable reply. A field that is absent or not a boolean
// stays unset on its own and does not spoil the other one.
QCoro::Task<std::optional<StaffState>> DiscordBridgeService::staffState(std::optional<QString> userId,
                                                                        std::optional<QString> serverId)
{
    // Checked before call(), so that without a bridge no access token is asked for.
    if (baseUrl().isEmpty())
        co_return std::nullopt;
    Query query;
    if (userId)
        query.append({QStringLiteral("user_id"), *userId});
    if (serverId)
        query.append({QStringLiteral("server_id"), *serverId});
    const std::optional<Json> reply =
        co_await call(Verb::get, QStringLiteral("/staff/state"), std::nullopt, query, kDefaultTimeout);
    if (!reply)
        co_return std::nullopt;
    StaffState state;
    if (const Json *v = json::member(*reply, "user_blocked"); v && v->is_boolean())
        state.userBlocked = v->get<bool>();
    if (const Json *v = json::member(*reply, "server_paused"); v && v->is_boolean())
        state.serverPaused = v->get<bool>();
    co_return state;
}

// Returns the state the bridge reports under `key`, not the one asked for: a request to block
// answered with false gives false. Callers must look at the value, not just at whether there is
// one.
QCoro::Task<std::optional<bool>> DiscordBridgeService::setFlag(QString path, Json body, std::string key)
{
    if (baseUrl().isEmpty())
        co_return std::nullopt;
    const std::optional<Json> reply = co_await call(Verb::post, path, body, Query(), kDefaultTimeout);
    if (!reply)
        co_return std::nullopt;
    const Json *v = json::member(*reply, key);
    if (!v || !v->is_boolean())
        co_return std::nullopt;
    co_return v->get<bool>();
}

QCoro::Task<std::optional<bool>> DiscordBridgeService::setUserBlocked(QString userId, bool blocked, QString reason)
{
    return setFlag(QStringLiteral("/staff/user"), Json{{"user_id", userId}, {"blocked", blocked}, {"reason", reason}},
                   std::string("user_blocked"));
}

QCoro::Task<std::optional<bool>> DiscordBridgeService::setServerPaused(QString serverId, bool paused, QString reason)
{
    return setFlag(QStringLiteral("/staff/server"),
                   Json{{"server_id", serverId}, {"paused", paused}, {"reason", reason}}, std::string("server_paused"));
}

// A pair the bridge leaves out of "linked" is simply absent here, so the caller finds the failed
// ones by comparison. For example [{"discord":"1"}, 5, {"discord":2}] gives just "1", since the
// last id is a number and not text.
QStringList DiscordBridgeService::confirmedDiscordIds(const std::optional<Json> &pairReply)
{
    QStringList out;
    if (!pairReply)
        return out;
    const Json *linked = json::member(*pairReply, "linked");
    if (!linked || !linked->is_array())
        return out;
    for (const Json &e : *linked) {
        if (!e.is_object())
            continue;
        const Json *d = json::member(e, "discord");
        if (d && d->is_string())
            out.append(*json::text(*d));
    }
    return out;
}

} // namespace discord
