#include "core/services/community/server_service.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include "core/analytics/analytics.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/http.h"
#include "core/base/async.h"
#include "core/cache/cache_manager.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/models/record_rules.h"
#include "core/services/community/bot_service.h"
#include "core/services/community/community_support.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/services/pending_server_url.h"
#include "core/services/profile_service.h"
#include "core/utils/links/share_links.h"
#include "core/utils/profiles/channel_profile_merge.h"

using community::need;

struct ServerService::State
{
    QHash<QString, QString> ownersFromList;
    QHash<QString, bool> brazledSlugs;
    QHash<QString, async::SharedTask<std::optional<QString>>> subdomainSlugs;
    std::shared_ptr<OffgridServers> offgrid;
    std::function<QString(const QString &)> hostInfoUrl;
    std::optional<std::chrono::milliseconds> lookupTimeout;

    // The member list: one load in flight, the last list, and the reply kept for its ETag.
    async::SharedTask<QList<Member>> membersInFlight;
    std::optional<QString> membersInFlightKey;
    std::optional<QList<Member>> lastMembers;
    std::optional<QString> lastMembersKey;
    qint64 membersLastAtMs = 0;
    std::optional<QString> etagKey;
    std::optional<QString> etag;
    ServerService::MemberEntries etagEntries;
    // The members last built, with what they were built from.
    std::optional<ServerService::BuiltMembers> built;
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

QString seg(const QString &id)
{
    return api::pathSegment(id);
}

bool isStatus(std::exception_ptr error, qint64 status)
{
    const auto api = community::apiError(error);
    return api && api->status == status;
}

// Runs a write and treats 409 (already there) as success; other failures propagate.
QCoro::Task<> postIgnoring409(std::shared_ptr<ApiClient> client, QString path, std::optional<Json> body)
{
    std::exception_ptr error;
    try {
        co_await need(client)->post(path, std::move(body));
    } catch (...) {
        error = std::current_exception();
    }
    if (error && !isStatus(error, 409))
        std::rethrow_exception(error);
}

QCoro::Task<QList<Server>> fetchServerList(std::shared_ptr<ApiClient> core, std::shared_ptr<ServerService::State> state)
{
    const Json reply = co_await need(core)->get(QStringLiteral("/me/servers"));
    QList<Server> list = ServerService::parseServerList(reply);
    state->ownersFromList.clear();
    for (const Server &s : list)
        if (!s.ownerId().isEmpty())
            state->ownersFromList.insert(s.id(), s.ownerId());
    co_return list;
}

QCoro::Task<std::optional<QList<Server>>> putReorder(std::shared_ptr<ApiClient> core, Json body,
                                                     std::shared_ptr<ServerService::State> state)
{
    const Json reply = co_await need(core)->put(QStringLiteral("/me/servers/reorder"), std::move(body));
    QList<Server> list = ServerService::parseServerList(reply);
    state->ownersFromList.clear();
    for (const Server &s : list)
        if (!s.ownerId().isEmpty())
            state->ownersFromList.insert(s.id(), s.ownerId());
    co_return std::optional<QList<Server>>(std::move(list));
}

QCoro::Task<std::optional<Member>> fetchMember(std::shared_ptr<ApiClient> client)
{
    const Json reply = co_await need(client)->get(QStringLiteral("/members/me"));
    co_return std::optional<Member>(Member::fromJson(reply));
}

QCoro::Task<std::optional<Member>> patchMember(std::shared_ptr<ApiClient> client, Json fields)
{
    const Json reply = co_await need(client)->patch(QStringLiteral("/members/me"), std::move(fields));
    co_return std::optional<Member>(Member::fromJson(reply));
}

QCoro::Task<std::optional<Json>> getMap(std::shared_ptr<ApiClient> client, QString path, Params params = {})
{
    Json reply = co_await need(client)->get(path, params);
    co_return std::optional<Json>(std::move(reply));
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

// GET "<base>/info" without the session's token: a host named in a link is not trusted with it.
QCoro::Task<std::optional<QString>> fetchInfoServerId(QString baseUrl)
{
    QUrl url(baseUrl.endsWith(QLatin1Char('/')) ? baseUrl.chopped(1) + QStringLiteral("/info")
                                                 : baseUrl + QStringLiteral("/info"));
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        throw NetworkException(QStringLiteral("not a web address"));
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> client(
        http::createHttpClient(nullptr), [](QNetworkAccessManager *c) { c->deleteLater(); });
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    const http::Result reply =
        co_await http::send(client.get(), request, "GET", QByteArray(), std::chrono::milliseconds(15000));
    if (!reply.ok())
        throw NetworkException(reply.errorText);
    const Json body = ApiClient::decode(reply);
    co_return rules::text(body, "server_id");
}

QCoro::Task<std::optional<Server>> serverForHost(std::shared_ptr<ApiClient> core, QString baseUrl)
{
    const std::optional<QString> id = co_await fetchInfoServerId(baseUrl);
    if (!id || id->isEmpty())
        co_return std::nullopt;
    const Json reply = co_await need(core)->get(QStringLiteral("/servers/") + seg(*id));
    co_return std::optional<Server>(Server::fromJson(reply));
}

bool isServerHost(const QString &host)
{
    for (const QString &domain : links::serverBaseDomains()) {
        const QString suffix = QLatin1Char('.') + domain.toLower();
        if (host.size() > suffix.size() && host.endsWith(suffix)) {
            const QString label = host.left(host.size() - suffix.size());
            if (!label.contains(QLatin1Char('.')))
                return true;
        }
    }
    return false;
}

QCoro::Task<std::optional<QString>> lookUpSlug(std::shared_ptr<ApiClient> core, QString host, QString infoUrl,
                                               std::shared_ptr<ServerService::State> state)
{
    auto call = safeApiCall<std::optional<Server>>(
        std::nullopt, [core, infoUrl] { return serverForHost(core, infoUrl); },
        QStringLiteral("getServerInfoFromHostname"));
    const std::optional<Server> server = co_await std::move(call);
    std::optional<QString> slug;
    if (server && !server->slug().isEmpty() && QUrl(server->apiUrl()).host().toLower() == host)
        slug = server->slug();
    if (!slug)
        state->subdomainSlugs.remove(host);
    co_return slug;
}

QCoro::Task<JoinResult> joinSteps(std::shared_ptr<ApiClient> community, std::shared_ptr<ApiClient> core, QString code,
                                  QString serverId, QString source)
{
    const Json body0 = Json{{"code", code}};
    co_await postIgnoring409(community, QStringLiteral("/members/join"), body0);
    co_await postIgnoring409(core, QStringLiteral("/me/servers/") + seg(serverId), std::nullopt);
    async::detach(Analytics::instance().serverJoined(serverId, source), "join analytics");
    co_return JoinResult::ok(serverId);
}

ServerFetch fetchFailure(std::exception_ptr error)
{
    if (const auto api = community::apiError(error)) {
        if (api->status == 404)
            return ServerFetch::goneResult();
        community::log(QStringLiteral("API error in getServer: ") + QString::number(api->status) + QLatin1Char(' ') +
                       logsafe::text(api->error));
    } else {
        community::logFailure(QStringLiteral("Error in getServer: "), error);
    }
    return ServerFetch::failedResult();
}

JoinResult joinFailure(std::exception_ptr error, const QString &networkName, const QString &otherPrefix,
                       bool logMappedFailure = false)
{
    if (const auto api = community::apiError(error)) {
        JoinResult r = joinResultFromApiException(*api);
        if (logMappedFailure && r.kind == JoinResult::Kind::failed)
            community::logFailure(otherPrefix, error);
        return r;
    }
    if (community::isNetwork(error))
        community::logFailure(QStringLiteral("Network error in ") + networkName + QStringLiteral(": "), error);
    else
        community::logFailure(otherPrefix, error);
    return JoinResult::failed();
}

QCoro::Task<bool> removeOwnMembership(std::shared_ptr<ApiClient> client)
{
    std::exception_ptr error;
    try {
        co_await need(client)->del(QStringLiteral("/members/me"));
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        community::logFailure(QStringLiteral("Error leaving community server: "), error);
    co_return !error;
}

// ---- member list

// The entries of the member list: the kept ones when the server answers 304 to their ETag (they
// are never changed, so they are shared rather than copied), else the reply read afresh.
QCoro::Task<ServerService::MemberEntries> fetchMemberList(std::shared_ptr<ApiClient> client, QString key,
                                                          std::shared_ptr<ServerService::State> state)
{
    std::optional<QString> sent;
    if (state->etagKey == key)
        sent = state->etag;
    const ApiClient::EtagResult result = co_await need(client)->getIfChanged(sent);
    if (!result.body) {
        if (sent && state->etagKey == key && state->etagEntries) {
            qCDebug(lcCommunity).noquote() << QStringLiteral("[community] member list unchanged");
            // A local copy: QCoro's return_value moves from any lvalue it is given.
            ServerService::MemberEntries kept = state->etagEntries;
            co_return kept;
        }
        const Json plain = co_await need(client)->get(QStringLiteral("/members"));
        co_return std::make_shared<const QList<MemberListEntry>>(ServerService::readMemberList(plain));
    }
    auto entries = std::make_shared<const QList<MemberListEntry>>(ServerService::readMemberList(*result.body));
    if (result.etag && !result.etag->isEmpty()) {
        state->etagKey = key;
        state->etag = result.etag;
        state->etagEntries = entries;
    } else if (state->etagKey == key) {
        state->etagKey.reset();
        state->etag.reset();
        state->etagEntries.reset();
    }
    co_return entries;
}

std::optional<QString> lastKnownOwner(const ServerService::State &state, const QString &key)
{
    if (state.lastMembersKey != key || !state.lastMembers)
        return std::nullopt;
    for (const Member &m : *state.lastMembers)
        if (m.isOwner())
            return m.userId();
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> fetchOwnerId(std::shared_ptr<ApiClient> core, QString serverId)
{
    const Json reply = co_await need(core)->get(QStringLiteral("/servers/") + seg(serverId));
    co_return rules::text(reply, "owner_id");
}

// The owner of the server: the bookmark's in offgrid mode, else the central record's, falling
// back to the last list of the same key and then to the server list.
QCoro::Task<std::optional<QString>> findOwner(std::shared_ptr<ApiClient> core, std::shared_ptr<OffgridServers> offgrid,
                                              QString baseUrl, QString serverId, QString key,
                                              std::shared_ptr<ServerService::State> state)
{
    if (community::offgrid()) {
        std::optional<QString> owner = co_await offgrid->ownerForUrl(baseUrl);
        if (owner && owner->isEmpty())
            owner.reset();
        co_return owner;
    }
    std::optional<QString> owner;
    std::exception_ptr error;
    try {
        owner = co_await fetchOwnerId(core, serverId);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        co_return owner;
    community::logFailure(QStringLiteral("Error loading owner of ") + serverId + QStringLiteral(": "), error);
    if (auto last = lastKnownOwner(*state, key))
        co_return last;
    const auto it = state->ownersFromList.constFind(serverId);
    if (it != state->ownersFromList.cend())
        co_return std::optional<QString>(*it);
    co_return std::nullopt;
}

QCoro::Task<QList<Member>> buildMembers(QPointer<SessionContext> session, std::shared_ptr<ApiClient> community,
                                        std::shared_ptr<ApiClient> core, std::shared_ptr<OffgridServers> offgrid,
                                        QString baseUrl, QString serverId, QString key,
                                        std::shared_ptr<ServerService::State> state)
{
    const ServerService::MemberEntries entries = co_await fetchMemberList(community, key, state);
    if (entries->isEmpty())
        co_return QList<Member>();
    QStringList userIds;
    QStringList botIds;
    userIds.reserve(entries->size());
    for (const MemberListEntry &e : *entries) {
        userIds.push_back(e.userId);
        if (e.overlay.isBot)
            botIds.push_back(e.userId);
    }
    // The owner is asked while the profiles load.
    auto owner = async::SharedTask<std::optional<QString>>::start(
        findOwner(core, offgrid, baseUrl, serverId, key, state));
    if (!session)
        throw NetworkException(QStringLiteral("session closed"));
    const ProfileMap profiles = co_await session->profiles().getProfiles(userIds);
    const std::optional<QString> ownerId = co_await owner.result();
    if (!session)
        throw NetworkException(QStringLiteral("session closed"));
    if (!botIds.isEmpty()) {
        co_await session->bots().loadBotClans(botIds);
        if (!session)
            throw NetworkException(QStringLiteral("session closed"));
    }

    // A member built from these same entries with the same owner and the same profile object is
    // taken over as it is: an unchanged list (304) is not built again.
    const ServerService::BuiltMembers *previous =
        state->built && state->built->entries == entries && state->built->ownerId == ownerId ? &*state->built : nullptr;
    ServerService::BuiltMembers built{entries, ownerId, {}, {}};
    built.profiles.reserve(entries->size());
    built.members.reserve(entries->size());
    CacheManager &caches = session->caches();
    for (qsizetype i = 0; i < entries->size(); ++i) {
        const MemberListEntry &e = entries->at(i);
        if (!e.userId.isEmpty())
            caches.memberOverlays.put(CacheManager::overlayKey(baseUrl, e.userId), e.overlay);
        std::shared_ptr<const User> profile = profiles.value(e.userId);
        if (previous && previous->profiles.at(i) == profile) {
            const Member &same = previous->members.at(i);
            // The server avatar is remembered as the user's again, as a fresh build does.
            if (same.profile() && e.overlay.avatarUrl && !e.overlay.avatarUrl->isEmpty())
                WornCosmetics::instance().rememberAvatarUrl(e.userId, same.profile()->avatarUrl());
            built.members.push_back(same);
        } else {
            built.members.push_back(ServerService::memberOf(e, ownerId && *ownerId == e.userId, profile.get()));
        }
        built.profiles.push_back(std::move(profile));
    }
    QList<Member> list = built.members;
    state->built = std::move(built);
    profiles::notifyCommunityOverlaysChanged();
    co_return list;
}

QCoro::Task<QList<Member>> guardedMembers(QPointer<SessionContext> session, std::shared_ptr<ApiClient> community,
                                          std::shared_ptr<ApiClient> core, std::shared_ptr<OffgridServers> offgrid,
                                          QString baseUrl, QString serverId, QString key,
                                          std::shared_ptr<ServerService::State> state, qint64 startedAtMs,
                                          std::function<qint64()> now)
{
    QList<Member> fallback;
    if (state->lastMembersKey == key && state->lastMembers)
        fallback = *state->lastMembers;
    auto call = safeApiCall<QList<Member>>(
        fallback,
        [session, community, core, offgrid, baseUrl, serverId, key, state] {
            return buildMembers(session, community, core, offgrid, baseUrl, serverId, key, state);
        },
        QStringLiteral("loadMembers"));
    QList<Member> list = co_await std::move(call);
    Q_UNUSED(startedAtMs);
    state->lastMembers = list;
    state->lastMembersKey = key;
    state->membersLastAtMs = now();
    co_return list;
}

QCoro::Task<QList<Member>> awaitAndRelease(async::SharedTask<QList<Member>> load,
                                           std::shared_ptr<ServerService::State> state)
{
    std::exception_ptr error;
    QList<Member> list;
    try {
        list = co_await load.result();
    } catch (...) {
        error = std::current_exception();
    }
    if (state->membersInFlight.sameAs(load)) {
        state->membersInFlight = {};
        state->membersInFlightKey.reset();
    }
    if (error)
        std::rethrow_exception(error);
    co_return list;
}

} // namespace

// ---- free functions

QString toString(JoinResult::Kind kind)
{
    switch (kind) {
    case JoinResult::Kind::ok:
        return QStringLiteral("JoinOk");
    case JoinResult::Kind::inviteInvalid:
        return QStringLiteral("JoinInviteInvalid");
    case JoinResult::Kind::guestsNotAllowed:
        return QStringLiteral("JoinGuestsNotAllowed");
    case JoinResult::Kind::banned:
        return QStringLiteral("JoinBanned");
    case JoinResult::Kind::rateLimited:
        return QStringLiteral("JoinRateLimited");
    case JoinResult::Kind::failed:
        return QStringLiteral("JoinFailed");
    }
    return {};
}

JoinResult joinResultFromApiException(const ApiException &error)
{
    const QString lower = error.error.toLower();
    if (error.status == 409)
        return JoinResult::ok();
    if (error.status == 400 && lower.contains(QLatin1String("invite")))
        return JoinResult::of(JoinResult::Kind::inviteInvalid);
    if (error.status == 403 && error.error == QLatin1String("guests_not_allowed"))
        return JoinResult::of(JoinResult::Kind::guestsNotAllowed);
    if (error.status == 403 && lower.contains(QLatin1String("banned")))
        return JoinResult::of(JoinResult::Kind::banned);
    if (error.status == 429)
        return JoinResult::of(JoinResult::Kind::rateLimited);
    return JoinResult::failed(error.error);
}

std::optional<QString> normaliseJoinCode(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxJoinCodeLength)
        return std::nullopt;
    return trimmed;
}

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

// ---- the member list reader

QList<MemberListEntry> ServerService::readMemberList(const Json &reply)
{
    const Json members = community::strictList(reply, "members");
    QList<MemberListEntry> entries;
    entries.reserve(qsizetype(members.size()));
    for (const Json &m : members) {
        if (!m.is_object())
            throw std::runtime_error("type error: a member is not an object");
        MemberListEntry e;
        e.userId = rules::text(m, "user_id").value_or(QString());
        e.overlay.nickname = rules::text(m, "nickname");
        e.overlay.avatarUrl = rules::text(m, "avatar_url");
        e.overlay.isBot = rules::strictFlag(m, "is_bot", false);
        e.overlay.botOnline = rules::strictFlag(m, "bot_online", false);
        const Json *roles = json::member(m, "roles");
        e.fields = Json{{"user_id", e.userId},
                        {"member_id", rules::raw(m, "id")},
                        {"nickname", rules::raw(m, "nickname")},
                        {"avatar_url", rules::raw(m, "avatar_url")},
                        {"roles", roles && roles->is_array() ? *roles : Json::array()},
                        {"worn_hat_id", rules::raw(m, "worn_hat_id")},
                        {"is_bot", e.overlay.isBot},
                        {"bot_online", e.overlay.botOnline},
                        {"timed_out_until", rules::raw(m, "timed_out_until")},
                        {"joined_at", rules::text(m, "joined_at").value_or(QString())}};
        entries.push_back(std::move(e));
    }
    return entries;
}

Member ServerService::memberOf(const MemberListEntry &entry, bool isOwner, const User *profile)
{
    Json object = entry.fields;
    object["role"] = isOwner ? "owner" : "member";
    if (profile)
        object["profiles"] = profiles::buildChannelProfileMap(*profile, entry.overlay);
    else if (entry.overlay.isBot)
        object["profiles"] = profiles::buildBotProfileMap(entry.overlay);
    else
        object["profiles"] = Json::object();
    return Member::fromJson(object);
}

// ---- the service

QList<Server> ServerService::parseServerList(const Json &reply)
{
    QList<Server> list;
    for (const Json &entry : community::strictList(reply, "servers")) {
        const Json *server = json::member(entry, "server");
        if (!server || !server->is_object())
            throw std::runtime_error("type error: a server list entry has no server object");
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

ServerService::ServerService(SessionContext &session) : m_session(session), m_state(std::make_shared<State>())
{
    m_state->offgrid = std::make_shared<NoOffgridServers>();
    m_state->hostInfoUrl = [](const QString &host) { return QStringLiteral("https://") + host; };
}

ServerService::~ServerService() = default;

void ServerService::setOffgridServers(std::shared_ptr<OffgridServers> servers)
{
    m_state->offgrid = servers ? std::move(servers) : std::make_shared<NoOffgridServers>();
}

void ServerService::setLookupTimeout(std::optional<std::chrono::milliseconds> timeout)
{
    m_state->lookupTimeout = timeout;
}

void ServerService::setHostInfoUrl(std::function<QString(const QString &)> url)
{
    m_state->hostInfoUrl = std::move(url);
}

const QHash<QString, QString> &ServerService::ownersFromList() const
{
    return m_state->ownersFromList;
}

QCoro::Task<QList<Server>> ServerService::loadServers()
{
    if (community::offgrid()) {
        auto offgrid = m_state->offgrid;
        co_return co_await offgrid->servers();
    }
    auto core = m_session.api().coreApi;
    auto state = m_state;
    auto call = safeApiCall<QList<Server>>(
        QList<Server>(), [core, state] { return fetchServerList(core, state); }, QStringLiteral("loadServers"));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<QList<Server>>> ServerService::loadServersOrNull()
{
    if (community::offgrid()) {
        auto offgrid = m_state->offgrid;
        QList<Server> list = co_await offgrid->servers();
        co_return std::optional<QList<Server>>(std::move(list));
    }
    auto core = m_session.api().coreApi;
    auto state = m_state;
    std::optional<QList<Server>> result;
    std::exception_ptr error;
    try {
        QList<Server> list = co_await fetchServerList(core, state);
        result = std::move(list);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        community::logFailure(QStringLiteral("Error in loadServers: "), error);
    co_return result;
}

QCoro::Task<std::optional<QList<Server>>> ServerService::reorderServers(QStringList serverIds)
{
    if (serverIds.isEmpty())
        co_return std::optional<QList<Server>>(QList<Server>());
    auto core = m_session.api().coreApi;
    auto state = m_state;
    Json body{{"server_ids", rules::array(serverIds)}};
    auto call = safeApiCall<std::optional<QList<Server>>>(
        std::nullopt, [core, body, state] { return putReorder(core, body, state); }, QStringLiteral("reorderServers"));
    co_return co_await std::move(call);
}

QCoro::Task<ServerFetch> ServerService::getServerResult(QString serverId)
{
    if (community::offgrid()) {
        auto offgrid = m_state->offgrid;
        const std::optional<Server> found = co_await offgrid->byServerId(serverId);
        co_return found ? ServerFetch::found(*found) : ServerFetch::failedResult();
    }
    auto core = m_session.api().coreApi;
    const auto timeout = m_state->lookupTimeout;
    std::optional<Server> server;
    std::exception_ptr error;
    try {
        const Json reply = co_await need(core)->get(QStringLiteral("/servers/") + seg(serverId), {}, timeout);
        server = Server::fromJson(reply);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        co_return ServerFetch::found(*server);
    co_return fetchFailure(error);
}

QCoro::Task<std::optional<Server>> ServerService::getServer(QString serverId)
{
    const ServerFetch fetch = co_await getServerResult(serverId);
    co_return fetch.server;
}

QCoro::Task<bool> ServerService::leaveServer(QString serverId)
{
    if (community::offgrid()) {
        co_await forgetOffgridServerByUrlOf(serverId);
        co_return true;
    }
    auto core = m_session.api().coreApi;
    const std::optional<QString> unknownUrl;
    const bool membershipRemoved = co_await deleteCommunityMembership(serverId, unknownUrl);
    std::exception_ptr error;
    try {
        co_await need(core)->del(QStringLiteral("/me/servers/") + seg(serverId));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        community::logFailure(QStringLiteral("Error removing server from core: "), error);
        co_return false;
    }
    co_return membershipRemoved;
}

QCoro::Task<bool> ServerService::deleteServer(QString serverId)
{
    if (community::offgrid()) {
        co_await forgetOffgridServerByUrlOf(serverId);
        co_return true;
    }
    // The server's API address is read first: once the central record is gone it cannot be.
    auto core = m_session.api().coreApi;
    const std::optional<Server> server = co_await getServer(serverId);
    std::exception_ptr error;
    try {
        co_await need(core)->del(QStringLiteral("/servers/") + seg(serverId));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        community::logFailure(QStringLiteral("Error deleting server: "), error);
        co_return false;
    }
    const std::optional<QString> apiUrl(server ? server->apiUrl() : QString());
    co_await deleteCommunityMembership(serverId, apiUrl);
    co_return true;
}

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
    if (url.isEmpty() || isPendingUrl(url))
        co_return true;
    auto client = ApiConfig::apiClientFor(m_session.api(), url);
    const bool removed = co_await removeOwnMembership(client);
    co_return removed;
}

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

QCoro::Task<std::optional<Member>> ServerService::getMemberMe()
{
    auto client = ApiConfig::communityApi(m_session.api());
    auto call = safeApiCall<std::optional<Member>>(
        std::nullopt, [client] { return fetchMember(client); }, QStringLiteral("getMemberMe"));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<Member>> ServerService::patchMemberMe(Json fields)
{
    if (!fields.is_object() || fields.empty())
        co_return std::nullopt;
    auto client = ApiConfig::communityApi(m_session.api());
    auto call = safeApiCall<std::optional<Member>>(
        std::nullopt, [client, fields] { return patchMember(client, fields); }, QStringLiteral("patchMemberMe"));
    co_return co_await std::move(call);
}

// ---- joining and creating

QCoro::Task<JoinResult> ServerService::joinServer(QString code)
{
    const std::optional<QString> normal = normaliseJoinCode(code);
    if (!normal)
        co_return JoinResult::of(JoinResult::Kind::inviteInvalid);
    auto core = m_session.api().coreApi;
    std::optional<Json> invite;
    std::exception_ptr error;
    try {
        Json reply = co_await need(core)->get(QStringLiteral("/invites/") + seg(*normal));
        invite = std::move(reply);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (isStatus(error, 404))
            co_return JoinResult::of(JoinResult::Kind::inviteInvalid);
        co_return joinFailure(error, QStringLiteral("joinServer"), QStringLiteral("Error in joinServer: "));
    }
    const auto serverId = rules::text(*invite, "server_id");
    const auto apiUrl = rules::text(*invite, "api_url");
    if (!serverId || serverId->isEmpty() || !apiUrl || apiUrl->isEmpty())
        co_return JoinResult::of(JoinResult::Kind::inviteInvalid);
    const JoinResult joined = co_await joinServerWithParams(*apiUrl, *normal, *serverId, QStringLiteral("invite_code"));
    if (joined.kind == JoinResult::Kind::ok)
        co_return JoinResult::ok(*serverId, rules::text(*invite, "name"));
    co_return joined;
}

QCoro::Task<JoinResult> ServerService::joinServerWithParams(QString apiUrl, QString code, QString serverId,
                                                           QString source)
{
    const QString trimmed = code.trimmed();
    if (trimmed.size() > kMaxJoinCodeLength)
        co_return JoinResult::of(JoinResult::Kind::inviteInvalid);
    auto community = ApiConfig::apiClientFor(m_session.api(), apiUrl);
    auto core = m_session.api().coreApi;
    std::optional<JoinResult> result;
    std::exception_ptr error;
    try {
        JoinResult r = co_await joinSteps(community, core, trimmed, serverId, source);
        result = std::move(r);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        co_return *result;
    co_return joinFailure(error, QStringLiteral("joinServerWithParams"), QStringLiteral("Error in joinServerWithParams: "));
}

QCoro::Task<std::optional<QString>> ServerService::joinBySlug(QString slug)
{
    const std::optional<Json> preview = co_await fetchSlugPreview(slug);
    if (!preview)
        co_return std::nullopt;
    const QString serverId = rules::text(*preview, "server_id").value_or(QString());
    const QString apiUrl = rules::text(*preview, "api_url").value_or(QString());
    if (serverId.isEmpty())
        co_return std::nullopt;
    auto core = m_session.api().coreApi;
    if (!apiUrl.isEmpty() && !isPendingUrl(apiUrl)) {
        auto community = ApiConfig::apiClientFor(m_session.api(), apiUrl);
        const Json body1 = Json{{"code", ""}};
        co_await postIgnoring409(community, QStringLiteral("/members/join"), body1);
    }
    co_await postIgnoring409(core, QStringLiteral("/me/servers/") + seg(serverId), std::nullopt);
    async::detach(Analytics::instance().serverJoined(serverId, QStringLiteral("link")), "join analytics");
    co_return std::optional<QString>(serverId);
}

QCoro::Task<JoinResult> ServerService::joinPublicServer(QString apiUrl, QString serverId)
{
    auto community = ApiConfig::apiClientFor(m_session.api(), apiUrl);
    auto core = m_session.api().coreApi;
    std::exception_ptr error;
    try {
        co_await joinSteps(community, core, QString(), serverId, QStringLiteral("discovery"));
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        co_return JoinResult::ok();
    co_return joinFailure(error, QStringLiteral("joinPublicServer"), QStringLiteral("Error joining public server: "),
                          true);
}

QCoro::Task<std::optional<Json>> ServerService::fetchInvitePreview(QString code)
{
    const std::optional<QString> normal = normaliseJoinCode(code);
    if (!normal)
        co_return std::nullopt;
    auto core = m_session.api().coreApi;
    const QString path = QStringLiteral("/invites/") + seg(*normal);
    auto call = safeApiCall<std::optional<Json>>(
        std::nullopt, [core, path] { return getMap(core, path); }, QStringLiteral("fetchInvitePreview"));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<Json>> ServerService::fetchSlugPreview(QString slug)
{
    auto core = m_session.api().coreApi;
    auto state = m_state;
    const QString path = QStringLiteral("/j/") + seg(slug);
    auto call = safeApiCall<std::optional<Json>>(
        std::nullopt, [core, path] { return getMap(core, path); }, QStringLiteral("fetchSlugPreview"));
    std::optional<Json> preview = co_await std::move(call);
    if (preview)
        state->brazledSlugs.insert(slug.toLower(), isBrazledPreview(preview));
    co_return preview;
}

std::optional<bool> ServerService::knownBrazled(const QString &slug) const
{
    const auto it = m_state->brazledSlugs.constFind(slug.toLower());
    if (it == m_state->brazledSlugs.cend())
        return std::nullopt;
    return *it;
}

QCoro::Task<std::optional<QString>> ServerService::resolveSubdomainSlug(QString host)
{
    const QString lower = host.trimmed().toLower();
    if (!isServerHost(lower))
        co_return std::nullopt;
    auto state = m_state;
    auto found = state->subdomainSlugs.constFind(lower);
    async::SharedTask<std::optional<QString>> lookup;
    if (found != state->subdomainSlugs.cend()) {
        lookup = *found;
    } else {
        lookup = async::SharedTask<std::optional<QString>>::start(
            lookUpSlug(m_session.api().coreApi, lower, state->hostInfoUrl(lower), state));
        // A lookup that ended at once (and removed itself on a miss) is not stored over that.
        if (!lookup.isDone())
            state->subdomainSlugs.insert(lower, lookup);
    }
    co_return co_await lookup.result();
}

QCoro::Task<std::optional<Server>> ServerService::getServerInfoFromHostname(QString url)
{
    auto core = m_session.api().coreApi;
    auto call = safeApiCall<std::optional<Server>>(
        std::nullopt, [core, url] { return serverForHost(core, url); }, QStringLiteral("getServerInfoFromHostname"));
    co_return co_await std::move(call);
}

QCoro::Task<Json> ServerService::createServer(QString name, bool isPublic)
{
    const std::optional<QString> userId = m_session.app().tokens().currentUserId();
    if (!userId || userId->isEmpty())
        throw ApiException(401, QStringLiteral("not authenticated"));
    auto core = m_session.api().coreApi;
    const Json body2 = Json{{"name", name}, {"api_url", ""}, {"is_public", isPublic}};
    const Json reply =
        co_await need(core)->post(QStringLiteral("/servers"), body2);
    const Json *server = json::member(reply, "server");
    const Json *token = json::member(reply, "token");
    if (!server || !server->is_object() || !token || !token->is_string())
        throw ApiException(500, QStringLiteral("invalid server response"));
    const QString id = rules::text(*server, "id").value_or(QString());
    co_await postIgnoring409(core, QStringLiteral("/me/servers/") + seg(id), std::nullopt);
    const Json body3 = Json{{"server", *server}, {"token", *token}, {"owner_user_id", *userId}, {"api_url", ""}};
    co_return body3;
}

QCoro::Task<Json> ServerService::createFreeTierServer(QString name, std::optional<bool> isPublic)
{
    auto core = m_session.api().coreApi;
    Json body{{"name", name}, {"tier", "free"}};
    if (isPublic)
        body["is_public"] = *isPublic;
    const Json reply = co_await need(core)->post(QStringLiteral("/servers"), std::move(body));
    const Json *server = json::member(reply, "server");
    if (!server || !server->is_object())
        throw ApiException(500, QStringLiteral("invalid server response"));
    const QString id = rules::text(*server, "id").value_or(QString());
    co_await postIgnoring409(core, QStringLiteral("/me/servers/") + seg(id), std::nullopt);
    const Json body4 = Json{{"server", *server}, {"api_url", rules::lenientText(*server, "api_url").value_or(QString())}};
    co_return body4;
}

// ---- settings, profile, invites, discovery

QCoro::Task<std::optional<Json>> ServerService::getServerSettings()
{
    auto client = ApiConfig::communityApi(m_session.api());
    std::optional<Json> settings;
    try {
        Json reply = co_await need(client)->get(QStringLiteral("/settings"));
        settings = std::move(reply);
    } catch (...) {
        settings.reset(); // answered as none: the settings screen shows its own failure
    }
    co_return settings;
}

QCoro::Task<bool> ServerService::updateServerSettings(ServerSettingsPatch patch)
{
    Json body = patch.toJson();
    if (body.empty())
        co_return true;
    auto client = ApiConfig::communityApi(m_session.api());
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
    auto core = m_session.api().coreApi;
    const QString path = QStringLiteral("/servers/") + seg(serverId);
    const Json body = patch.toJson();
    auto call = safeApiCall<std::optional<Server>>(
        std::nullopt, [core, path, body] { return patchServer(core, path, body); }, QStringLiteral("updateServer"));
    co_return co_await std::move(call);
}

QCoro::Task<Server> ServerService::updateSlugStrict(QString serverId, QString slug)
{
    auto core = m_session.api().coreApi;
    const Json body5 = Json{{"slug", slug}};
    const Json reply = co_await need(core)->patch(QStringLiteral("/servers/") + seg(serverId), body5);
    co_return serverOfReply(reply);
}

QCoro::Task<Server> ServerService::setClanTag(QString serverId, QString clanTag)
{
    auto core = m_session.api().coreApi;
    const Json body6 = Json{{"clan_tag", clanTag}};
    const Json reply =
        co_await need(core)->patch(QStringLiteral("/servers/") + seg(serverId), body6);
    co_return serverOfReply(reply);
}

namespace {
QCoro::Task<std::optional<Json>> postInvite(std::shared_ptr<ApiClient> client, Json body)
{
    Json reply = co_await need(client)->post(QStringLiteral("/invites"), std::move(body));
    co_return std::optional<Json>(std::move(reply));
}

QCoro::Task<QList<Json>> getObjects(std::shared_ptr<ApiClient> client, QString path, Params params, const char *key)
{
    const Json reply = co_await need(client)->get(path, params);
    QList<Json> list;
    for (const Json &item : community::strictList(reply, key)) {
        if (!item.is_object())
            throw std::runtime_error("type error: a list element is not an object");
        list.push_back(item);
    }
    co_return list;
}

QCoro::Task<std::optional<QString>> getBotName(std::shared_ptr<ApiClient> client, QString path)
{
    const Json reply = co_await need(client)->get(path);
    co_return rules::text(reply, "name");
}

QCoro::Task<DiscoverPage> getDiscover(std::shared_ptr<ApiClient> core, Params params)
{
    const Json reply = co_await need(core)->get(QStringLiteral("/servers/discover"), params);
    DiscoverPage page;
    for (const Json &s : community::strictList(reply, "servers"))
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

QCoro::Task<std::optional<Json>> ServerService::createInvite(std::optional<QString> apiUrl,
                                                             std::optional<QString> expiresAt)
{
    auto client = apiUrl && !apiUrl->isEmpty() ? ApiConfig::apiClientFor(m_session.api(), *apiUrl)
                                               : ApiConfig::communityApi(m_session.api());
    Json body = Json::object();
    if (expiresAt && !expiresAt->isEmpty())
        body["expires_at"] = *expiresAt;
    auto call = safeApiCall<std::optional<Json>>(
        std::nullopt, [client, body] { return postInvite(client, body); }, QStringLiteral("createInvite"));
    co_return co_await std::move(call);
}

QCoro::Task<QList<Json>> ServerService::loadCommands(std::optional<QString> channelId)
{
    auto client = ApiConfig::communityApi(m_session.api());
    Params params;
    if (channelId && !channelId->isEmpty())
        params.append({QStringLiteral("channel_id"), *channelId});
    auto call = safeApiCall<QList<Json>>(
        QList<Json>(), [client, params] { return getObjects(client, QStringLiteral("/commands"), params, "commands"); },
        QStringLiteral("loadCommands"));
    co_return co_await std::move(call);
}

QCoro::Task<QList<Json>> ServerService::loadBots()
{
    auto client = ApiConfig::communityApi(m_session.api());
    auto call = safeApiCall<QList<Json>>(
        QList<Json>(), [client] { return getObjects(client, QStringLiteral("/bots"), {}, "bots"); },
        QStringLiteral("loadBots"));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<QString>> ServerService::loadBotName(QString botId)
{
    auto client = ApiConfig::communityApi(m_session.api());
    const QString path = QStringLiteral("/bots/") + seg(botId);
    auto call = safeApiCall<std::optional<QString>>(
        std::nullopt, [client, path] { return getBotName(client, path); }, QStringLiteral("loadBotName"));
    co_return co_await std::move(call);
}

QCoro::Task<DiscoverPage> ServerService::discoverServers(DiscoverQuery query)
{
    auto core = m_session.api().coreApi;
    const Params params = discoverQueryParams(query);
    auto call = safeApiCall<DiscoverPage>(
        DiscoverPage(), [core, params] { return getDiscover(core, params); }, QStringLiteral("discoverServers"));
    co_return co_await std::move(call);
}

QCoro::Task<DiscoveryFacets> ServerService::fetchDiscoveryFacets()
{
    auto core = m_session.api().coreApi;
    auto call = safeApiCall<DiscoveryFacets>(
        DiscoveryFacets(), [core] { return getFacets(core); }, QStringLiteral("fetchDiscoveryFacets"));
    co_return co_await std::move(call);
}

QCoro::Task<QList<Server>> ServerService::fetchTrendingServers()
{
    auto core = m_session.api().coreApi;
    auto call = safeApiCall<QList<Server>>(
        QList<Server>(), [core] { return getTrending(core); }, QStringLiteral("fetchTrendingServers"));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<Json>> ServerService::fetchServerModeration(QString serverId)
{
    auto core = m_session.api().coreApi;
    const QString path = QStringLiteral("/servers/") + seg(serverId) + QStringLiteral("/moderation");
    auto call = safeApiCall<std::optional<Json>>(
        std::nullopt, [core, path] { return getMap(core, path); }, QStringLiteral("fetchServerModeration"));
    co_return co_await std::move(call);
}

// ---- member list

QCoro::Task<QList<Member>> ServerService::loadMembers(QString serverId, std::chrono::milliseconds maxAge)
{
    auto state = m_state;
    const QString baseUrl = ApiConfig::currentCommunityBaseUrl(m_session.api());
    const QString key = baseUrl + QLatin1Char('|') + serverId;
    if (state->membersInFlight.isValid() && state->membersInFlightKey == key) {
        auto running = state->membersInFlight;
        co_return co_await running.result();
    }
    AppContext &app = m_session.app();
    if (maxAge > std::chrono::milliseconds::zero() && state->lastMembers && state->lastMembersKey == key &&
        !state->lastMembers->isEmpty() && app.nowMs() - state->membersLastAtMs <= maxAge.count())
        co_return QList<Member>(*state->lastMembers);

    QPointer<AppContext> appGuard(&app);
    std::function<qint64()> now = [appGuard] { return appGuard ? appGuard->nowMs() : 0; };
    auto load = async::SharedTask<QList<Member>>::start(
        guardedMembers(QPointer<SessionContext>(&m_session), ApiConfig::communityApi(m_session.api()),
                       m_session.api().coreApi, state->offgrid, baseUrl, serverId, key, state, app.nowMs(), now));
    if (!load.isDone()) {
        state->membersInFlight = load;
        state->membersInFlightKey = key;
    }
    co_return co_await awaitAndRelease(load, state);
}
