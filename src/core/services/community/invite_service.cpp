/*
 * Joins servers by invite code, by slug or from the public list, previews and creates invites, and
 * finds the server behind a host name. A join first posts to the community server and then records
 * the membership on the core service. Most joins turn a failure into a JoinResult, while
 * joinBySlug lets a failed post leave as an exception. Slug previews and host lookups share one
 * State, held by shared pointer so that a request still waiting can write to it after the service
 * is gone.
 */
#include "core/services/community/invite_service.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <limits>

#include "core/analytics/analytics.h"
#include "core/api/api_clients.h"
#include "core/api/community_target.h"
#include "core/api/http.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/models/record_rules.h"
#include "core/services/community/community_support.h"
#include "core/services/pending_server_url.h"
#include "core/utils/links/share_links.h"

using community::need;
using community::postIgnoring409;

// Both maps use lower-case keys, the slug for one and the host for the other. subdomainSlugs holds
// lookups still running as well as those that found a slug; misses are taken out again.
struct InviteService::State
{
    QHash<QString, bool> brazledSlugs;
    QHash<QString, async::SharedTask<std::optional<QString>>> subdomainSlugs;
    std::function<QString(const QString &)> hostInfoUrl;
};

namespace {

// GET "<base>/info" without the session's token: a host named in a link is not trusted with it.
QCoro::Task<std::optional<QString>> fetchInfoServerId(QString baseUrl)
{
    // One trailing slash is cut, so a base with or without it gives the same "/info" address.
    QUrl url(baseUrl.endsWith(QLatin1Char('/')) ? baseUrl.chopped(1) + QStringLiteral("/info")
                                                : baseUrl + QStringLiteral("/info"));
    // Throwing here keeps other schemes, such as a local file, from being requested at all.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        throw NetworkException(QStringLiteral("not a web address"));
    // deleteLater puts the destruction off until the event loop runs again, so a coroutine resumed
    // from one of the client's signals does not destroy it in the middle of that signal.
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

// The host supplies only an id; the server record itself comes from the core service. A missing or
// empty id gives none without a second request.
QCoro::Task<std::optional<Server>> serverForHost(std::shared_ptr<ApiClient> core, QString baseUrl)
{
    const std::optional<QString> id = co_await fetchInfoServerId(baseUrl);
    if (!id || id->isEmpty())
        co_return std::nullopt;
    const Json reply = co_await need(core)->get(QStringLiteral("/servers/") + api::pathSegment(*id));
    co_return std::optional<Server>(Server::fromJson(reply));
}

// Expects a lower-case host and accepts exactly one label before a base domain. With the base
// "d.e", "clan.d.e" passes, while "d.e" itself and "a.clan.d.e" do not.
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
                                               std::shared_ptr<InviteService::State> state)
{
    auto call = safeApiCall<std::optional<Server>>(
        std::nullopt, [core, infoUrl] { return serverForHost(core, infoUrl); },
        QStringLiteral("getServerInfoFromHostname"));
    const std::optional<Server> server = co_await std::move(call);
    std::optional<QString> slug;
    // A host can report any id in its info reply, so the slug counts only when the address in the
    // core service's record has the same host. Otherwise one host could pass for another's server.
    if (server && !server->slug().isEmpty() && QUrl(server->apiUrl()).host().toLower() == host)
        slug = server->slug();
    // A miss is forgotten, so the next call asks again, for instance after a connection failure. A
    // slug that was found stays stored.
    if (!slug)
        state->subdomainSlugs.remove(host);
    co_return slug;
}

// The analytics are the app context's: a join can outlive them (the context ends while the
// requests wait), so they are held by QPointer across the awaits.
QCoro::Task<JoinResult> joinSteps(QPointer<Analytics> analytics, std::shared_ptr<ApiClient> community,
                                  std::shared_ptr<ApiClient> core, QString code, QString serverId, QString source)
{
    const Json body0 = Json{{"code", code}};
    // The order matters: a refusal by the community server, such as a ban, throws before the core
    // service lists the membership. If only the second post fails, the join can be tried again,
    // because the first then answers 409 and that counts as success.
    co_await postIgnoring409(community, QStringLiteral("/members/join"), body0);
    co_await postIgnoring409(core, QStringLiteral("/me/servers/") + api::pathSegment(serverId), std::nullopt);
    if (analytics)
        async::detach(analytics->serverJoined(serverId, source), "join analytics");
    co_return JoinResult::ok(serverId);
}

// Turns any failure of a join into a result. A refusal is normally returned without a log line;
// with logMappedFailure set, one that maps to plain failed is logged too. A 403 for a ban
// therefore stays silent, while a lost connection is always logged.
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

// The refusal body's "limit": an integer, or text holding one.
std::optional<int> memberLimitOf(const std::optional<Json> &body)
{
    const Json *limit = body ? json::member(*body, "limit") : nullptr;
    if (!limit)
        return std::nullopt;
    if (limit->is_number_integer()) {
        const auto value = limit->get<long long>();
        // The range is checked before the narrowing cast, so 3000000000 gives no limit instead of
        // a wrapped number.
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return static_cast<int>(value);
        return std::nullopt;
    }
    if (limit->is_number_unsigned()) {
        const auto value = limit->get<unsigned long long>();
        return value <= static_cast<unsigned long long>(std::numeric_limits<int>::max())
                   ? std::optional<int>(static_cast<int>(value))
                   : std::nullopt;
    }
    if (limit->is_string()) {
        bool ok = false;
        // The whole trimmed text must be a number: " 50 " gives 50, "50 members" gives none.
        const int value = QString::fromStdString(limit->get<std::string>()).trimmed().toInt(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

} // namespace

// ---- free functions

QString toString(JoinResult::Kind kind)
{
    // Without a default label a compiler can warn when a new kind has no name here. The empty text
    // below is reached only by a value outside the enum.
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
    case JoinResult::Kind::full:
        return QStringLiteral("JoinFull");
    case JoinResult::Kind::failed:
        return QStringLiteral("JoinFailed");
    }
    return {};
}

// Maps by status first and then by the error text. The two codes compared as a whole are
// case-sensitive; the searches for "invite" and "banned" use the lower-case copy and match
// anywhere in the text. What matches no rule becomes failed and keeps the server's error text.
JoinResult joinResultFromApiException(const ApiException &error)
{
    const QString lower = error.error.toLower();
    // Already being a member counts as joined, the same rule postIgnoring409 applies.
    if (error.status == 409)
        return JoinResult::ok();
    if (error.status == 400 && lower.contains(QLatin1String("invite")))
        return JoinResult::of(JoinResult::Kind::inviteInvalid);
    if (error.status == 403 && error.error == QLatin1String("member_limit_reached"))
        return JoinResult::full(memberLimitOf(error.body));
    if (error.status == 403 && error.error == QLatin1String("guests_not_allowed"))
        return JoinResult::of(JoinResult::Kind::guestsNotAllowed);
    if (error.status == 403 && lower.contains(QLatin1String("banned")))
        return JoinResult::of(JoinResult::Kind::banned);
    if (error.status == 429)
        return JoinResult::of(JoinResult::Kind::rateLimited);
    return JoinResult::failed(error.error);
}

// The length is measured after trimming, in UTF-16 units, and a code of exactly kMaxJoinCodeLength
// still passes.
std::optional<QString> normaliseJoinCode(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxJoinCodeLength)
        return std::nullopt;
    return trimmed;
}

// ---- joining and creating

QCoro::Task<JoinResult> InviteService::joinServer(QString code)
{
    const std::optional<QString> normal = normaliseJoinCode(code);
    if (!normal)
        co_return JoinResult::of(JoinResult::Kind::inviteInvalid);
    auto core = m_api.coreApi;
    // Capturing by reference works because normal and core live in this coroutine's frame, which
    // stays until the call has been awaited.
    auto call = caught([&] { return need(core)->get(QStringLiteral("/invites/") + api::pathSegment(*normal)); });
    const Caught<Json> answer = co_await std::move(call);
    const std::exception_ptr error = answer.error;
    const std::optional<Json> &invite = answer.value;
    if (error) {
        // An unknown code is an ordinary answer, so it returns before joinFailure could treat it
        // as an error.
        if (community::isStatus(error, 404))
            co_return JoinResult::of(JoinResult::Kind::inviteInvalid);
        co_return joinFailure(error, QStringLiteral("joinServer"), QStringLiteral("Error in joinServer: "));
    }
    const auto serverId = rules::text(*invite, "server_id");
    const auto apiUrl = rules::text(*invite, "api_url");
    // Both fields are needed for the two posts of the join, so an invite without either one is
    // treated as invalid and nothing is posted.
    if (!serverId || serverId->isEmpty() || !apiUrl || apiUrl->isEmpty())
        co_return JoinResult::of(JoinResult::Kind::inviteInvalid);
    const JoinResult joined = co_await joinServerWithParams(*apiUrl, *normal, *serverId, QStringLiteral("invite_code"));
    // The result is built anew to add the server's name, which joinSteps does not have. Any other
    // outcome is passed on as it is.
    if (joined.kind == JoinResult::Kind::ok)
        co_return JoinResult::ok(*serverId, rules::text(*invite, "name"));
    co_return joined;
}

QCoro::Task<JoinResult> InviteService::joinServerWithParams(QString apiUrl, QString code, QString serverId,
                                                            QString source)
{
    // Unlike normaliseJoinCode this lets an empty code through, and it is then sent to the
    // community server as empty.
    const QString trimmed = code.trimmed();
    if (trimmed.size() > kMaxJoinCodeLength)
        co_return JoinResult::of(JoinResult::Kind::inviteInvalid);
    auto community = m_api.clientFor(apiUrl);
    auto core = m_api.coreApi;
    // The analytics object is fetched before the first wait and goes into a QPointer parameter, so
    // joinSteps can tell whether it still exists when the posts are done.
    auto call = caught(joinSteps(&m_analytics(), community, core, trimmed, serverId, source));
    const Caught<JoinResult> result = co_await std::move(call);
    if (!result.error)
        co_return *result.value;
    co_return joinFailure(result.error, QStringLiteral("joinServerWithParams"),
                          QStringLiteral("Error in joinServerWithParams: "));
}

// None means there was no preview or no server id in it. A post that fails with anything but 409
// leaves as an exception, so the caller must be ready to catch it.
QCoro::Task<std::optional<QString>> InviteService::joinBySlug(QString slug)
{
    const std::optional<Json> preview = co_await fetchSlugPreview(slug);
    if (!preview)
        co_return std::nullopt;
    const QString serverId = rules::text(*preview, "server_id").value_or(QString());
    const QString apiUrl = rules::text(*preview, "api_url").value_or(QString());
    if (serverId.isEmpty())
        co_return std::nullopt;
    auto core = m_api.coreApi;
    const QPointer<Analytics> analytics(&m_analytics());
    // With an empty or pending address there is no community server to post to, so that step is
    // left out and only the core service records the membership.
    if (!apiUrl.isEmpty() && !server_urls::isPendingUrl(apiUrl)) {
        auto community = m_api.clientFor(apiUrl);
        const Json body1 = Json{{"code", ""}};
        co_await postIgnoring409(community, QStringLiteral("/members/join"), body1);
    }
    co_await postIgnoring409(core, QStringLiteral("/me/servers/") + api::pathSegment(serverId), std::nullopt);
    if (analytics)
        async::detach(analytics->serverJoined(serverId, QStringLiteral("link")), "join analytics");
    co_return std::optional<QString>(serverId);
}

// Uses the same steps as a join by code, but with an empty code. Success carries no server id,
// since the caller passed it in; the last argument below has unspecific refusals logged as well.
QCoro::Task<JoinResult> InviteService::joinPublicServer(QString apiUrl, QString serverId)
{
    auto community = m_api.clientFor(apiUrl);
    auto core = m_api.coreApi;
    std::exception_ptr error;
    auto call = caught(
        [&] { return joinSteps(&m_analytics(), community, core, QString(), serverId, QStringLiteral("discovery")); });
    const auto called = co_await std::move(call);
    error = called.error;
    if (!error)
        co_return JoinResult::ok();
    co_return joinFailure(error, QStringLiteral("joinPublicServer"), QStringLiteral("Error joining public server: "),
                          true);
}

QCoro::Task<std::optional<Json>> InviteService::fetchInvitePreview(QString code)
{
    // The same trimming and length rule as in joinServer, so a preview and the join that follows
    // ask for the same path. An unusable code sends no request.
    const std::optional<QString> normal = normaliseJoinCode(code);
    if (!normal)
        co_return std::nullopt;
    auto core = m_api.coreApi;
    const QString path = QStringLiteral("/invites/") + api::pathSegment(*normal);
    auto call = safeApiCall<std::optional<Json>>(
        std::nullopt, [core, path] { return community::getObject(core, path); }, QStringLiteral("fetchInvitePreview"));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<Json>> InviteService::fetchSlugPreview(QString slug, QString code)
{
    auto core = m_api.coreApi;
    // Held by the frame, since the service may be gone when the preview arrives.
    auto state = m_state;
    const QString path = QStringLiteral("/j/") + api::pathSegment(slug);
    ApiClient::QueryParams query;
    // A code of blanks only counts as none and adds no query parameter.
    if (!code.trimmed().isEmpty())
        query.append({QStringLiteral("code"), code.trimmed()});
    auto call = safeApiCall<std::optional<Json>>(
        std::nullopt, [core, path, query] { return community::getObject(core, path, query); },
        QStringLiteral("fetchSlugPreview"));
    std::optional<Json> preview = co_await std::move(call);
    // Only a preview that arrived is recorded; a failed request leaves an earlier answer for this
    // slug in place.
    if (preview)
        state->brazledSlugs.insert(slug.toLower(), isBrazledPreview(preview));
    co_return preview;
}

// None means no preview of this slug has arrived yet, which is different from a known false. The
// lower-case key lets "Abc" and "abc" share one entry.
std::optional<bool> InviteService::knownBrazled(const QString &slug) const
{
    const auto it = m_state->brazledSlugs.constFind(slug.toLower());
    if (it == m_state->brazledSlugs.cend())
        return std::nullopt;
    return *it;
}

QCoro::Task<std::optional<QString>> InviteService::resolveSubdomainSlug(QString host)
{
    const QString lower = host.trimmed().toLower();
    // Tested before anything is stored or sent, so hosts outside the base domains cost no request.
    if (!isServerHost(lower))
        co_return std::nullopt;
    auto state = m_state;
    auto found = state->subdomainSlugs.constFind(lower);
    async::SharedTask<std::optional<QString>> lookup;
    if (found != state->subdomainSlugs.cend()) {
        // Callers asking for the same host share one task, whether it is still running or has
        // already found its slug, so the host is asked once.
        lookup = *found;
    } else {
        lookup = async::SharedTask<std::optional<QString>>::start(
            lookUpSlug(m_api.coreApi, lower, state->hostInfoUrl(lower), state));
        // A lookup that ended at once (and removed itself on a miss) is not stored over that.
        if (!lookup.isDone())
            state->subdomainSlugs.insert(lower, lookup);
    }
    // The local copy of the task is what is awaited, so lookUpSlug can remove the map's entry on a
    // miss without taking the result away from those waiting.
    co_return co_await lookup.result();
}

// Takes a full base address and neither stores the result nor compares hosts, unlike
// resolveSubdomainSlug.
QCoro::Task<std::optional<Server>> InviteService::getServerInfoFromHostname(QString url)
{
    auto core = m_api.coreApi;
    auto call = safeApiCall<std::optional<Server>>(
        std::nullopt, [core, url] { return serverForHost(core, url); }, QStringLiteral("getServerInfoFromHostname"));
    co_return co_await std::move(call);
}

namespace {
QCoro::Task<std::optional<Json>> postInvite(std::shared_ptr<ApiClient> client, Json body)
{
    Json reply = co_await need(client)->post(QStringLiteral("/invites"), std::move(body));
    co_return std::optional<Json>(std::move(reply));
}

} // namespace

// The invite is created on the client for the target, not on the core service. Without an expiry,
// or with an empty one, the "expires_at" key is left out rather than sent empty.
QCoro::Task<std::optional<Json>> InviteService::createInvite(const CommunityTarget &target,
                                                             std::optional<QString> expiresAt)
{
    auto client = m_api.clientFor(target);
    Json body = Json::object();
    if (expiresAt && !expiresAt->isEmpty())
        body["expires_at"] = *expiresAt;
    auto call = safeApiCall<std::optional<Json>>(
        std::nullopt, [client, body] { return postInvite(client, body); }, QStringLiteral("createInvite"));
    co_return co_await std::move(call);
}

// The analytics are taken as a function and asked for at each join, so the service keeps no
// reference to an object that may be replaced or end first.
InviteService::InviteService(ApiClients &api, std::function<Analytics &()> analytics)
    : m_api(api), m_analytics(std::move(analytics)), m_state(std::make_shared<State>())
{
    m_state->hostInfoUrl = [](const QString &host) { return QStringLiteral("https://") + host; };
}

// Lookups still waiting hold their own share of State, so destroying the service does not pull it
// from under them.
InviteService::~InviteService() = default;

// Applies to lookups started afterwards; a slug already found stays as it is. The function must
// not be empty, since resolveSubdomainSlug calls it unchecked and an empty std::function throws.
void InviteService::setHostInfoUrl(std::function<QString(const QString &)> url)
{
    m_state->hostInfoUrl = std::move(url);
}
