/*
 * Reads and changes the user's servers through the central API, and settings and membership
 * through the API of the community server itself. Listing, looking up, leaving and deleting first
 * ask the app mode and go to the off-grid store instead when it is on. Methods copy the client and
 * the shared State into locals or lambdas before they suspend, so a running request does not
 * depend on the service for them. Failures take one of two routes: most methods log or swallow
 * them and answer with none, false or a failure value, while creating a server and setting its
 * slug or clan tag let the exception reach the caller.
 */
#include "core/services/community/server_service.h"

#include <algorithm>
#include <limits>

#include "core/api/api_clients.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/api/token_manager.h"
#include "core/models/record_rules.h"
#include "core/services/app_mode.h"
#include "core/services/community/community_support.h"
#include "core/services/pending_server_url.h"

using community::need;
using community::postIgnoring409;

// Shared with the coroutines that fetch or reorder the list, which write the owners into it when
// the reply arrives, possibly after the service has been destroyed.
struct ServerService::State
{
    QHash<QString, QString> ownersFromList;
    std::shared_ptr<OffgridServers> offgrid;
    std::optional<std::chrono::milliseconds> lookupTimeout;
};

namespace {

using Params = ApiClient::QueryParams;

class NoOffgridServers : public OffgridServers
{
public:
    QCoro::Task<QList<Server>> servers() override { co_return QList<Server>(); }
    QCoro::Task<std::optional<Server>> byServerId(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> ownerForUrl(QString) override { co_return std::nullopt; }
    QCoro::Task<> forgetByUrl(QString) override { co_return; }
};

// The servers of a list reply; their owners are noted for the member list's owner fallback.
QList<Server> readServerList(const Json &reply, ServerService::State &state)
{
    // Parsed before the old owners are cleared: if the reply is malformed, the exception leaves
    // the earlier map intact. After a good reply the map holds just the servers of that reply,
    // leaving out those with an empty owner id.
    QList<Server> list = ServerService::parseServerList(reply);
    state.ownersFromList.clear();
    for (const Server &s : list)
        if (!s.ownerId().isEmpty())
            state.ownersFromList.insert(s.id(), s.ownerId());
    return list;
}

QCoro::Task<QList<Server>> fetchServerList(std::shared_ptr<ApiClient> core, std::shared_ptr<ServerService::State> state)
{
    const Json reply = co_await need(core)->get(QStringLiteral("/me/servers"));
    co_return readServerList(reply, *state);
}

// The reorder reply has the same shape as the list reply, so it passes through the same reader and
// refreshes the noted owners too.
QCoro::Task<std::optional<QList<Server>>> putReorder(std::shared_ptr<ApiClient> core, Json body,
                                                     std::shared_ptr<ServerService::State> state)
{
    const Json reply = co_await need(core)->put(QStringLiteral("/me/servers/reorder"), std::move(body));
    co_return std::optional<QList<Server>>(readServerList(reply, *state));
}

QCoro::Task<std::optional<Server>> patchServer(std::shared_ptr<ApiClient> core, QString path, Json body)
{
    const Json reply = co_await need(core)->patch(path, std::move(body));
    co_return std::optional<Server>(Server::fromJson(reply));
}

// {"server": {...}} or the server object itself.
Server serverOfReply(const Json &reply)
{
    if (const Json *inner = json::member(reply, "server"); inner && inner->is_object())
        return Server::fromJson(*inner);
    return Server::fromJson(reply);
}

// Separates a server that no longer exists (404) from one that could not be reached or read.
// Callers rely on this: deleteCommunityMembership treats the first as nothing left to do and the
// second as an error. Only the second is logged.
ServerFetch fetchFailure(std::exception_ptr error)
{
    const RequestFailure failure = describeFailure(error);
    if (failure.isRefusal(404))
        return ServerFetch::goneResult();
    community::log(QStringLiteral("getServer: ") + failure.logText());
    return ServerFetch::failedResult();
}

// Deletes the signed-in user's membership on the community server that the client speaks to. An
// exception is logged and becomes false, so callers can go on with their next step.
QCoro::Task<bool> removeOwnMembership(std::shared_ptr<ApiClient> client)
{
    std::exception_ptr error;
    auto call = caught([&] { return need(client)->del(QStringLiteral("/members/me")); });
    const auto called = co_await std::move(call);
    error = called.error;
    if (error)
        community::logFailure(QStringLiteral("Error leaving community server: "), error);
    co_return !error;
}

} // namespace

// Writes only the fields that are set, so settings the user did not touch are absent from the
// request. A patch with nothing set gives an empty object, which updateServerSettings takes as a
// reason to send no request.
Json ServerSettingsPatch::toJson() const
{
    Json j = Json::object();
    auto put = [&j](const char *key, const auto &value) {
        if (value)
            j[key] = *value;
    };
    put("server_name", serverName);
    put("server_icon_url", serverIconUrl);
    put("registration_mode", registrationMode);
    put("push_notifications_enabled", pushNotificationsEnabled);
    put("push_content_enabled", pushContentEnabled);
    put("push_sender_name_enabled", pushSenderNameEnabled);
    put("show_voice_activity", showVoiceActivity);
    put("allow_external_emojis", allowExternalEmojis);
    put("allow_personal_emojis", allowPersonalEmojis);
    put("allow_guest_join", allowGuestJoin);
    put("guest_autokick_days", guestAutokickDays);
    put("spam_max_messages_per_minute", spamMaxMessagesPerMinute);
    put("spam_timeout_seconds", spamTimeoutSeconds);
    put("welcome_enabled", welcomeEnabled);
    put("welcome_channel_id", welcomeChannelId);
    put("welcome_message", welcomeMessage);
    // The image list and the overlay map below need converting to JSON first, so they cannot go
    // through put. A list that is set but empty is still written, which differs from one that is
    // not set.
    if (welcomeImageUrls)
        j["welcome_image_urls"] = rules::array(*welcomeImageUrls);
    put("welcome_mode", welcomeMode);
    if (welcomeImageOverlays) {
        Json overlays = Json::object();
        for (const auto &[url, overlay] : *welcomeImageOverlays)
            overlays[url.toStdString()] = overlay.toJson();
        j["welcome_image_overlays"] = std::move(overlays);
    }
    return j;
}

// Unlike the settings patch, name, description, tags and category have their key in every body,
// with unset tags sent as null. A caller that changes one field must therefore fill in the current
// values of these four as well. The other fields are left out when unset.
Json ServerProfilePatch::toJson() const
{
    Json j{{"name", name}, {"description", rules::nullable(description)}};
    if (iconUrl)
        j["icon_url"] = *iconUrl;
    if (bannerUrl)
        j["banner_url"] = *bannerUrl;
    if (isPublic)
        j["is_public"] = *isPublic;
    j["tags"] = tags ? rules::array(*tags) : Json();
    j["category"] = rules::nullable(category);
    if (searchIndexing)
        j["search_indexing"] = *searchIndexing;
    if (nameColor)
        j["name_color"] = *nameColor;
    if (bannerPosition)
        j["banner_position"] = *bannerPosition;
    return j;
}

// Sends a filter only where it departs from the default. A query with limit 20, offset 40,
// onlineOnly set and everything else empty or off gives just limit=20 and offset=40; clearing
// onlineOnly adds online=false. Tags are joined with commas into one parameter.
ApiClient::QueryParams discoverQueryParams(const DiscoverQuery &q)
{
    ApiClient::QueryParams params{{QStringLiteral("limit"), QString::number(q.limit)},
                                  {QStringLiteral("offset"), QString::number(q.offset)}};
    if (!q.query.isEmpty())
        params.append({QStringLiteral("q"), q.query});
    if (!q.category.isEmpty())
        params.append({QStringLiteral("category"), q.category});
    if (!q.tags.isEmpty())
        params.append({QStringLiteral("tags"), q.tags.join(QLatin1Char(','))});
    if (!q.sort.isEmpty() && q.sort != QLatin1String("relevant"))
        params.append({QStringLiteral("sort"), q.sort});
    if (!q.onlineOnly)
        params.append({QStringLiteral("online"), QStringLiteral("false")});
    if (q.officialOnly)
        params.append({QStringLiteral("official"), QStringLiteral("true")});
    return params;
}

// ---- the service

QList<Server> ServerService::parseServerList(const Json &reply)
{
    QList<Server> list;
    for (const Json &entry : community::strictList(reply, "servers")) {
        const Json *server = json::member(entry, "server");
        // One bad entry fails the whole list instead of being dropped, so a damaged reply shows up
        // as a failed load and not as a server missing from the list.
        if (!server || !server->is_object())
            throw std::runtime_error("type error: a server list entry has no server object");
        // Position, last channel and join time stand beside the server object in the entry, not
        // inside it. They are copied in, replacing any values of the same name, because
        // Server::fromJson reads a single object.
        Json copy = *server;
        copy["position"] = rules::raw(entry, "position");
        copy["last_channel_id"] = rules::raw(entry, "last_channel_id");
        copy["joined_at"] = rules::raw(entry, "joined_at");
        list.push_back(Server::fromJson(copy));
    }
    return list;
}

bool ServerService::isPendingUrl(const QString &url)
{
    return server_urls::isPendingUrl(url);
}

ServerService::ServerService(ApiClients &api, const AppModeState &mode, TokenManager &tokens)
    : m_api(api), m_mode(mode), m_tokens(tokens), m_state(std::make_shared<State>())
{
    m_state->offgrid = std::make_shared<NoOffgridServers>();
}

ServerService::~ServerService() = default;

// A null pointer brings back the empty store, which keeps the pointer in State non-null for the
// methods that call through it.
void ServerService::setOffgridServers(std::shared_ptr<OffgridServers> servers)
{
    m_state->offgrid = servers ? std::move(servers) : std::make_shared<NoOffgridServers>();
}

void ServerService::setLookupTimeout(std::optional<std::chrono::milliseconds> timeout)
{
    m_state->lookupTimeout = timeout;
}

std::shared_ptr<OffgridServers> ServerService::offgridServers() const
{
    return m_state->offgrid;
}

// The reference points into the shared State, and its contents are replaced by the next successful
// list or reorder reply. Copy what must last across a co_await.
const QHash<QString, QString> &ServerService::ownersFromList() const
{
    return m_state->ownersFromList;
}

QCoro::Task<ListLoad<Server>> ServerService::loadServers()
{
    if (m_mode.offgrid()) {
        // A local copy keeps this store alive during the call even if setOffgridServers replaces
        // it meanwhile.
        auto offgrid = m_state->offgrid;
        QList<Server> saved = co_await offgrid->servers();
        co_return ListLoad<Server>::loaded(std::move(saved));
    }
    auto core = m_api.coreApi;
    auto state = m_state;
    auto load = loadList<Server>([core, state] { return fetchServerList(core, state); }, QStringLiteral("loadServers"));
    co_return co_await std::move(load);
}

QCoro::Task<std::optional<QList<Server>>> ServerService::reorderServers(QStringList serverIds)
{
    // An empty order sends no request and answers with an empty list, which callers can tell from
    // the none of a failed request.
    if (serverIds.isEmpty())
        co_return std::optional<QList<Server>>(QList<Server>());
    auto core = m_api.coreApi;
    auto state = m_state;
    Json body{{"server_ids", rules::array(serverIds)}};
    auto call = safeApiCall<std::optional<QList<Server>>>(
        std::nullopt, [core, body, state] { return putReorder(core, body, state); }, QStringLiteral("reorderServers"));
    co_return co_await std::move(call);
}

// Looks a server up and keeps the outcomes found, gone and failed apart. In off-grid mode an
// unknown id is reported as failed, not as gone, since no central service has said that the server
// was removed.
QCoro::Task<ServerFetch> ServerService::getServerResult(QString serverId)
{
    if (m_mode.offgrid()) {
        auto offgrid = m_state->offgrid;
        const std::optional<Server> found = co_await offgrid->byServerId(serverId);
        co_return found ? ServerFetch::found(*found) : ServerFetch::failedResult();
    }
    auto core = m_api.coreApi;
    // The configured time limit applies to this lookup alone; the other requests here do not pass
    // one. Leaving and deleting use the lookup too, so the limit also bounds that step of theirs.
    const auto timeout = m_state->lookupTimeout;
    auto call =
        caught([&] { return need(core)->get(QStringLiteral("/servers/") + api::pathSegment(serverId), {}, timeout); },
               [](const Json &reply) { return Server::fromJson(reply); });
    const Caught<Server> server = co_await std::move(call);
    if (!server.error)
        co_return ServerFetch::found(*server.value);
    co_return fetchFailure(server.error);
}

// For callers that need just the server: the reason for a missing one, gone or failed, is dropped
// here. Use getServerResult where the difference matters.
QCoro::Task<std::optional<Server>> ServerService::getServer(QString serverId)
{
    const ServerFetch fetch = co_await getServerResult(serverId);
    co_return fetch.server;
}

// Leaves in two steps, first on the community server and then in the central list. The second step
// runs even if the first failed, so an unreachable community server does not keep the entry in the
// user's list; the result is true only when both succeeded.
QCoro::Task<bool> ServerService::leaveServer(QString serverId)
{
    if (m_mode.offgrid()) {
        co_await forgetOffgridServerByUrlOf(serverId);
        co_return true;
    }
    auto core = m_api.coreApi;
    // Left without a value on purpose: that makes deleteCommunityMembership look the address up
    // itself. An empty string would mean a known but missing address and skip the request.
    const std::optional<QString> unknownUrl;
    const bool membershipRemoved = co_await deleteCommunityMembership(serverId, unknownUrl);
    std::exception_ptr error;
    auto call = caught([&] { return need(core)->del(QStringLiteral("/me/servers/") + api::pathSegment(serverId)); });
    const auto called = co_await std::move(call);
    error = called.error;
    if (error) {
        community::logFailure(QStringLiteral("Error removing server from core: "), error);
        co_return false;
    }
    co_return membershipRemoved;
}

QCoro::Task<bool> ServerService::deleteServer(QString serverId)
{
    if (m_mode.offgrid()) {
        co_await forgetOffgridServerByUrlOf(serverId);
        co_return true;
    }
    // The server's API address is read first: once the central record is gone it cannot be.
    auto core = m_api.coreApi;
    const std::optional<Server> server = co_await getServer(serverId);
    std::exception_ptr error;
    auto call = caught([&] { return need(core)->del(QStringLiteral("/servers/") + api::pathSegment(serverId)); });
    const auto called = co_await std::move(call);
    error = called.error;
    // If the central record could not be deleted, the membership is left untouched and the user
    // remains a member of a server that still exists.
    if (error) {
        community::logFailure(QStringLiteral("Error deleting server: "), error);
        co_return false;
    }
    // Always holds a value, empty if the lookup found nothing. This stops
    // deleteCommunityMembership from looking up a record that has just been deleted; with an empty
    // address it returns without a request.
    const std::optional<QString> apiUrl(server ? server->apiUrl() : QString());
    // The result is ignored: the server is already deleted centrally, so a membership that could
    // not be removed does not turn the deletion into a failure.
    co_await deleteCommunityMembership(serverId, apiUrl);
    co_return true;
}

// Without knownApiUrl the address is looked up first. A failed lookup gives false, since a
// membership may still exist there; a server that is gone leaves the address empty and gives true.
QCoro::Task<bool> ServerService::deleteCommunityMembership(QString serverId, std::optional<QString> knownApiUrl)
{
    QString url;
    if (knownApiUrl) {
        url = *knownApiUrl;
    } else {
        const ServerFetch fetch = co_await getServerResult(serverId);
        if (fetch.failed) {
            community::log(QStringLiteral("Error leaving community server: the server could not be looked up"));
            co_return false;
        }
        if (fetch.server)
            url = fetch.server->apiUrl();
    }
    // A server with an empty or pending address has no community API to call, so there is no
    // membership to remove and this counts as success.
    if (url.isEmpty() || isPendingUrl(url))
        co_return true;
    auto client = m_api.clientFor(url);
    const bool removed = co_await removeOwnMembership(client);
    co_return removed;
}

// The off-grid store forgets by address while callers hold an id, so the id is translated first.
// An unknown id does nothing, and leaving or deleting still reports success.
QCoro::Task<> ServerService::forgetOffgridServerByUrlOf(QString serverId)
{
    auto offgrid = m_state->offgrid;
    const std::optional<Server> server = co_await offgrid->byServerId(serverId);
    if (server)
        co_await offgrid->forgetByUrl(server->apiUrl());
}

QCoro::Task<> ServerService::forgetOffgridServerByUrl(QString url)
{
    auto offgrid = m_state->offgrid;
    co_await offgrid->forgetByUrl(url);
}

// Creates a server, adds it to the user's own list and returns the server, its token, the owner id
// and an empty api_url. Every failure is thrown; without a signed-in user that happens before any
// request is made.
QCoro::Task<Json> ServerService::createServer(QString name, bool isPublic)
{
    const std::optional<QString> userId = m_tokens.currentUserId();
    if (!userId || userId->isEmpty())
        throw ApiException(401, QStringLiteral("not authenticated"));
    auto core = m_api.coreApi;
    const Json body2 = Json{{"name", name}, {"api_url", ""}, {"is_public", isPublic}};
    const Json reply = co_await need(core)->post(QStringLiteral("/servers"), body2);
    const Json *server = json::member(reply, "server");
    const Json *token = json::member(reply, "token");
    // Both parts are checked before the server is added to the user's list, so an incomplete reply
    // ends here and the caller never gets a result without a token.
    if (!server || !server->is_object() || !token || !token->is_string())
        throw ApiException(500, QStringLiteral("invalid server response"));
    const QString id = rules::text(*server, "id").value_or(QString());
    // A 409 means that the server is already in the list, which is the state wanted here, so it
    // does not count as a failure. Other errors end the creation with an exception, although the
    // server itself already exists by then.
    co_await postIgnoring409(core, QStringLiteral("/me/servers/") + api::pathSegment(id), std::nullopt);
    const Json body3 = Json{{"server", *server}, {"token", *token}, {"owner_user_id", *userId}, {"api_url", ""}};
    co_return body3;
}

// Asks for the free tier and, unlike createServer, needs neither a user id nor a token in the
// reply. is_public is sent only when the caller chose a value, which leaves the default to the
// server.
QCoro::Task<Json> ServerService::createFreeTierServer(QString name, std::optional<bool> isPublic)
{
    auto core = m_api.coreApi;
    Json body{{"name", name}, {"tier", "free"}};
    if (isPublic)
        body["is_public"] = *isPublic;
    const Json reply = co_await need(core)->post(QStringLiteral("/servers"), std::move(body));
    const Json *server = json::member(reply, "server");
    if (!server || !server->is_object())
        throw ApiException(500, QStringLiteral("invalid server response"));
    const QString id = rules::text(*server, "id").value_or(QString());
    co_await postIgnoring409(core, QStringLiteral("/me/servers/") + api::pathSegment(id), std::nullopt);
    // The address is repeated at the top level so that callers need not search the server object;
    // it is empty when the reply has none.
    const Json body4 =
        Json{{"server", *server}, {"api_url", rules::lenientText(*server, "api_url").value_or(QString())}};
    co_return body4;
}

namespace {
// Forces a count into the range of int: -3 becomes 0, 5000000000 becomes 2147483647, and a missing
// or unusable value becomes 0. Without the clamp the cast could wrap a large number into a
// negative one.
int countOf(const Json &object, const char *key)
{
    const std::optional<qint64> value = rules::looseInteger(object, key);
    return value ? static_cast<int>(std::clamp<qint64>(*value, 0, std::numeric_limits<int>::max())) : 0;
}
} // namespace

FreeTierQuota FreeTierQuota::fromJson(const Json &free)
{
    FreeTierQuota quota;
    if (!free.is_object())
        return quota;
    quota.used = countOf(free, "used");
    quota.max = countOf(free, "max");
    quota.canCreate = rules::flag(free, "can_create");
    return quota;
}

// None means that the quota is unknown, because the request failed or the reply had no "free"
// object; both cases are logged. It does not mean a quota of zero.
QCoro::Task<std::optional<FreeTierQuota>> ServerService::loadFreeTierQuota()
{
    auto core = m_api.coreApi;
    auto call = caught([&] { return need(core)->get(QStringLiteral("/me/server-quota")); },
                       [](const Json &reply) {
                           std::optional<FreeTierQuota> quota;
                           const Json *free = json::member(reply, "free");
                           if (free && free->is_object())
                               quota = FreeTierQuota::fromJson(*free);
                           else
                               community::log(QStringLiteral("loadFreeTierQuota: no \"free\" object in the reply"));
                           return quota;
                       });
    const Caught<std::optional<FreeTierQuota>> quota = co_await std::move(call);
    if (quota.error) {
        community::logFailure(QStringLiteral("Error in loadFreeTierQuota: "), quota.error);
        co_return std::nullopt;
    }
    // Caught wraps an optional here, so this unwraps only the outer layer; the inner one may still
    // be none for a reply without "free".
    co_return *quota.value;
}

// ---- settings, profile, invites, discovery

QCoro::Task<std::optional<Json>> ServerService::getServerSettings(const CommunityTarget &target)
{
    // target is a reference and is read before the first suspension only, so the caller's object
    // need not outlive the request.
    auto client = m_api.clientFor(target);
    std::optional<Json> settings;
    try {
        Json reply = co_await need(client)->get(QStringLiteral("/settings"));
        settings = std::move(reply);
    } catch (...) {
        settings.reset(); // answered as none: the settings screen shows its own failure
    }
    co_return settings;
}

QCoro::Task<bool> ServerService::updateServerSettings(const CommunityTarget &target, ServerSettingsPatch patch)
{
    auto client = m_api.clientFor(target);
    Json body = patch.toJson();
    // Nothing was changed, so there is nothing to send and the update counts as done.
    if (body.empty())
        co_return true;
    bool ok = true;
    try {
        co_await need(client)->patch(QStringLiteral("/settings"), std::move(body));
    } catch (...) {
        ok = false; // answered as false; the settings screen says so
    }
    co_return ok;
}

QCoro::Task<std::optional<Server>> ServerService::updateServer(QString serverId, ServerProfilePatch patch)
{
    auto core = m_api.coreApi;
    const QString path = QStringLiteral("/servers/") + api::pathSegment(serverId);
    const Json body = patch.toJson();
    auto call = safeApiCall<std::optional<Server>>(
        std::nullopt, [core, path, body] { return patchServer(core, path, body); }, QStringLiteral("updateServer"));
    co_return co_await std::move(call);
}

// Lets the exception through, unlike updateServer, so the caller can see why the slug was refused.
// setClanTag does the same for the tag.
QCoro::Task<Server> ServerService::updateSlugStrict(QString serverId, QString slug)
{
    auto core = m_api.coreApi;
    const Json body5 = Json{{"slug", slug}};
    const Json reply = co_await need(core)->patch(QStringLiteral("/servers/") + api::pathSegment(serverId), body5);
    co_return serverOfReply(reply);
}

QCoro::Task<Server> ServerService::setClanTag(QString serverId, QString clanTag)
{
    auto core = m_api.coreApi;
    const Json body6 = Json{{"clan_tag", clanTag}};
    const Json reply = co_await need(core)->patch(QStringLiteral("/servers/") + api::pathSegment(serverId), body6);
    co_return serverOfReply(reply);
}

namespace {
QCoro::Task<DiscoverPage> getDiscover(std::shared_ptr<ApiClient> core, Params params, int limit)
{
    const Json reply = co_await need(core)->get(QStringLiteral("/servers/discover"), params);
    DiscoverPage page;
    // Keeps at most limit servers even if the reply holds more. With limit 2 and three servers in
    // a reply without a total, the page has two servers and a total of 2, because the fallback
    // counts the servers kept.
    for (const Json &s : community::strictList(reply, "servers"))
        if (page.servers.size() < limit)
            page.servers.push_back(Server::fromJson(s));
    page.total = rules::integer(reply, "total").value_or(page.servers.size());
    co_return page;
}

QCoro::Task<DiscoveryFacets> getFacets(std::shared_ptr<ApiClient> core)
{
    const Json reply = co_await need(core)->get(QStringLiteral("/servers/categories"));
    co_return DiscoveryFacets::fromJson(reply);
}

QCoro::Task<QList<Server>> getTrending(std::shared_ptr<ApiClient> core)
{
    Params params;
    params.append({QStringLiteral("limit"), QStringLiteral("16")});
    const Json reply = co_await need(core)->get(QStringLiteral("/servers/discover/trending"), params);
    QList<Server> list;
    for (const Json &s : community::strictList(reply, "servers"))
        list.push_back(Server::fromJson(s));
    co_return list;
}
} // namespace
QCoro::Task<DiscoverPage> ServerService::discoverServers(DiscoverQuery query)
{
    auto core = m_api.coreApi;
    const Params params = discoverQueryParams(query);
    // A negative limit becomes 0, which keeps no servers from the reply.
    const int limit = std::max(query.limit, 0);
    auto call = caught([core, params, limit] { return getDiscover(core, params, limit); });
    Caught<DiscoverPage> loaded = co_await std::move(call);
    if (!loaded.error)
        co_return std::move(*loaded.value);
    safe_call_detail::logFailure(QStringLiteral("discoverServers"), loaded.error, false);
    // The failure travels inside an otherwise empty page, so a caller can tell a failed search
    // from one without matches.
    DiscoverPage failed;
    failed.failure = describeFailure(loaded.error);
    co_return failed;
}

QCoro::Task<DiscoveryFacets> ServerService::fetchDiscoveryFacets()
{
    auto core = m_api.coreApi;
    auto call = safeApiCall<DiscoveryFacets>(
        DiscoveryFacets(), [core] { return getFacets(core); }, QStringLiteral("fetchDiscoveryFacets"));
    co_return co_await std::move(call);
}

// Answers with an empty list when the request fails, so callers cannot tell that from having no
// trending servers; fetchDiscoveryFacets likewise falls back to default facets.
QCoro::Task<QList<Server>> ServerService::fetchTrendingServers()
{
    auto core = m_api.coreApi;
    auto call = safeApiCall<QList<Server>>(
        QList<Server>(), [core] { return getTrending(core); }, QStringLiteral("fetchTrendingServers"));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<Json>> ServerService::fetchServerModeration(QString serverId)
{
    auto core = m_api.coreApi;
    const QString path = QStringLiteral("/servers/") + api::pathSegment(serverId) + QStringLiteral("/moderation");
    // The path is built beforehand and captured by value along with the client, so the request
    // does not refer to this object. A failure gives none.
    auto call = safeApiCall<std::optional<Json>>(
        std::nullopt, [core, path] { return community::getObject(core, path); },
        QStringLiteral("fetchServerModeration"));
    co_return co_await std::move(call);
}
