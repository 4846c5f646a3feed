/*
 * Signs in to self-hosted servers and moves the application between the central service and
 * offgrid mode. Requests before a session go through `send`, `readAnswer` and `readInfo`, which
 * turn each failure into a typed exception. The sign-in path is `enterOffgridSession`: it reads
 * the answer, completes the server info and calls `activateSession`, which runs the switch and
 * undoes it on failure. Every switch changes the mode, the tokens and the current community, and
 * calls `notifySwitched` last, so that listeners find the new state complete.
 */
#include "core/shell/offgrid_service.h"

#include <QNetworkAccessManager>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/api/api_client.h"
#include "core/api/api_config.h"
#include "core/api/community_ws_pool.h"
#include "core/api/http.h"
#include "core/api/request_failure.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/models/record_rules.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/services/offgrid_server_store.h"
#include "core/services/presence_service.h"

namespace {
void authLog(const QString &line)
{
    qCInfo(lcAuth).noquote() << QStringLiteral("[auth] ") + line;
}

QString httpDetail(int status)
{
    return QStringLiteral("HTTP ") + QString::number(status);
}

// The socket is taken by value to keep it alive across the await. A failure is logged and
// swallowed, so a socket that cannot connect does not undo a switch.
QCoro::Task<> connectCommunitySocket(std::shared_ptr<WsClient> socket)
{
    auto connecting = caught([&socket] { return socket->connect(); });
    const Caught<void> connected = co_await std::move(connecting);
    const std::exception_ptr error = connected.error;
    if (error)
        authLog(QStringLiteral("community socket could not connect: ") + async::describe(error));
}

// Sorts a refusal of the info request: 503 or 429 means a server in trouble and becomes `http`,
// while 404 means another kind of server and becomes `notVebrin`. Errors of other types pass
// through unchanged.
std::exception_ptr infoFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        const bool serverSide = e.status >= 500 || e.status == 429;
        return std::make_exception_ptr(
            OffgridConnectException(serverSide ? NetworkFailureKind::http : NetworkFailureKind::notVebrin,
                                    httpDetail(int(e.status)) + QStringLiteral(": ") + e.error));
    } catch (...) {
        return error;
    }
}

// Lets a field be text or another JSON value: "42" and 42 both give the text 42. Missing and null
// both give none.
std::optional<QString> textForm(const Json *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_string())
        return json::text(*value);
    return json::dumpText(*value);
}
} // namespace

// ---- OffgridConnectException ---------------------------------------------------------------------

OffgridConnectException::OffgridConnectException(NetworkFailureKind k, QString d)
    : kind(k), detail(std::move(d)), m_what(toString().toUtf8())
{}

// The constructor calls this to fill `m_what`, so it must get by with `kind` and `detail`.
QString OffgridConnectException::toString() const
{
    return QStringLiteral("OffgridConnectException(") + ::toString(kind) + QStringLiteral(": ") + detail +
           QLatin1Char(')');
}

// ---- requests before a session -------------------------------------------------------------------

Json OffgridService::readAnswer(int status, const QByteArray &body)
{
    // Stays empty for an empty body, for broken JSON and for JSON that is not an object; the
    // branches below treat the three alike.
    std::optional<Json> object;
    if (!body.isEmpty())
        if (auto parsed = json::parse(body); parsed && parsed->is_object())
            object = std::move(parsed);
    // A success without a JSON object did not come from the expected kind of server, hence
    // `notVebrin` and not `http`.
    if (status >= 200 && status <= 299) {
        if (!object)
            throw OffgridConnectException(NetworkFailureKind::notVebrin, httpDetail(status));
        return std::move(*object);
    }
    if (!object)
        throw OffgridConnectException(NetworkFailureKind::http, httpDetail(status));
    const auto textOf = [&](const char *key) -> std::optional<QString> {
        const Json *v = json::member(*object, key);
        return v && v->is_string() ? json::text(*v) : std::nullopt;
    };
    // Only a refusal with a JSON object becomes an `ApiException`. Fields that are missing or not
    // text are left out, and the error text gets a default.
    throw ApiException(status, textOf("error").value_or(QStringLiteral("Request failed")), textOf("code"),
                       textOf("field"));
}

// Uses a network client of its own for one request, as there may be no session yet. A time-out or
// a transport failure throws `OffgridConnectException`; everything with a status goes on to
// `readAnswer`.
QCoro::Task<Json> OffgridService::send(QByteArray verb, QString url, std::optional<Json> body)
{
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    QNetworkRequest request{QUrl(url)};
    QByteArray payload;
    if (body) {
        request.setRawHeader("Content-Type", "application/json");
        payload = json::dump(*body);
    }
    const auto limit = limits().request;
    auto sending = http::send(client.get(), request, verb, payload, limit);
    const http::Result result = co_await std::move(sending);
    // The result is already copied out, so the client can be ended before any of the throws below.
    http::abortAll(client.get());
    client.reset();
    if (result.failure == http::Result::Failure::timeout)
        throw OffgridConnectException(NetworkFailureKind::timeout,
                                      QStringLiteral("TimeoutException after %1 ms: no answer").arg(limit.count()));
    if (result.failure == http::Result::Failure::transport)
        throw OffgridConnectException(classifyNetworkFailure(result.errorText), result.errorText);
    co_return readAnswer(result.status, result.body);
}

// Checks from the general to the particular: a `server_id` with text, fields of the right types,
// then the offgrid property. The first check that fails decides the kind, so a proper server that
// is not offgrid gets `notOffgrid`.
OffgridServerInfo OffgridService::readInfo(const QString &url, const Json &document)
{
    const Json *id = json::member(document, "server_id");
    if (!id || !id->is_string() || id->get_ref<const std::string &>().empty())
        throw OffgridConnectException(NetworkFailureKind::notVebrin, url);
    std::optional<OffgridServerInfo> info;
    try {
        info = OffgridServerInfo::fromJson(url, document);
    } catch (const RecordParseError &) {
        // A field of another type than this kind of server sends: not one of them.
        throw OffgridConnectException(NetworkFailureKind::notVebrin, url);
    }
    if (!info->offgrid())
        throw OffgridConnectException(NetworkFailureKind::notOffgrid, url);
    return std::move(*info);
}

QCoro::Task<OffgridServerInfo> OffgridService::fetchInfo(QString url)
{
    const QString normalized = OffgridServerStore::normalizeUrl(url);
    // A text that normalises to nothing cannot be asked, so it fails here, before any request,
    // with the text as the user gave it.
    if (normalized.isEmpty())
        throw OffgridConnectException(NetworkFailureKind::dns, url);
    auto getting = caught([this, &normalized] {
        return send(QByteArrayLiteral("GET"), normalized + QStringLiteral("/info"), std::nullopt);
    });
    const Caught<Json> got = co_await std::move(getting);
    // Only errors of the request are sorted by `infoFailure`; what `readInfo` throws below keeps
    // its own kind.
    if (got.error)
        std::rethrow_exception(infoFailure(got.error));
    co_return readInfo(normalized, *got.value);
}

QCoro::Task<Json> OffgridService::login(QString url, QString username, QString password)
{
    Json body{{"username", username}, {"password", password}};
    // `url` is joined as it stands, so it must be a base address without a trailing slash. A
    // refusal by the server reaches the caller as an `ApiException`.
    auto posting = send(QByteArrayLiteral("POST"), url + QStringLiteral("/auth/login"), std::move(body));
    co_return co_await std::move(posting);
}

QCoro::Task<Json> OffgridService::registerAccount(QString url, QString username, QString password, QString inviteCode,
                                                  QString claimToken)
{
    Json body{{"username", username}, {"password", password}};
    // Empty codes are left out of the body, so the server can tell "none given" from an empty
    // text.
    if (!inviteCode.isEmpty())
        body["invite_code"] = inviteCode;
    if (!claimToken.isEmpty())
        body["claim_token"] = claimToken;
    auto posting = send(QByteArrayLiteral("POST"), url + QStringLiteral("/auth/register"), std::move(body));
    co_return co_await std::move(posting);
}

QCoro::Task<> OffgridService::changePassword(CommunityTarget server, QString currentPassword, QString newPassword)
{
    // Goes through the session's client for `server` and not through `send`, since this request
    // belongs to an account that is signed in.
    std::shared_ptr<ApiClient> api = m_app.session().api().clientFor(server);
    auto posting = api->post(QStringLiteral("/auth/change-password"),
                             Json{{"current_password", currentPassword}, {"new_password", newPassword}});
    co_await std::move(posting);
}

// ---- switches ------------------------------------------------------------------------------------

// The state a switch changes, so a failed switch can be undone.
struct OffgridService::SwitchState
{
    AppMode mode = AppMode::core;
    bool coreDisabled = false;
    // The tokens themselves are not saved here. The base and the namespace are enough for
    // `restoreSwitch` to have them loaded again.
    std::optional<QString> tokenBase;
    std::optional<QString> tokenNamespace;
    std::optional<QString> community;
};

OffgridService::OffgridService(AppContext &app) : m_app(app) {}

void OffgridService::forgetOffgridStatus()
{
    m_app.session().presence().clearLastOffgridStatus();
}

// Must run before the first step of a switch, because the steps overwrite everything read here. An
// empty `community` is kept as none.
OffgridService::SwitchState OffgridService::takeSwitchState(const QString &community) const
{
    SwitchState s;
    s.mode = m_app.mode().value();
    s.coreDisabled = m_app.session().api().coreApi->disabled();
    const TokenManager &tokens = m_app.tokens();
    s.tokenBase = tokens.baseUrl();
    s.tokenNamespace = tokens.storageNamespace();
    if (!community.isEmpty())
        s.community = community;
    return s;
}

// Brings back mode, tokens and community in the order a switch sets them. Bookmarks written and
// server state purged by the failed switch are not part of it.
QCoro::Task<> OffgridService::restoreSwitch(SwitchState before)
{
    if (before.mode == AppMode::core)
        m_app.mode().exitToCore();
    else
        m_app.mode().enterOffgrid();
    ApiConfig::setCoreDisabled(m_app, before.coreDisabled);
    forgetOffgridStatus();
    TokenManager &tokens = m_app.tokens();
    // A namespace means that a server's tokens were in use, so the manager goes back to that
    // server. Without one they belonged to the central service.
    if (before.tokenNamespace) {
        auto switching = tokens.switchServer(before.tokenBase.value_or(QString()));
        co_await std::move(switching);
    } else {
        tokens.resetToCore(before.tokenBase.value_or(QString()));
        // Without a base there was no server to hold tokens for, which is how `enterOffgridMode`
        // leaves the manager, so nothing is loaded.
        if (before.tokenBase && !before.tokenBase->isEmpty()) {
            auto loading = tokens.loadFromStorage();
            co_await std::move(loading);
        }
    }
    auto pointing = ApiConfig::setCurrentCommunityBaseUrl(m_app.session(), before.community);
    co_await std::move(pointing);
    m_app.mode().notifySwitched();
}

// The steps of entering a server, in an order that matters; a throw at any point is left to
// `activateSession` to undo. `displaced` is filled on the way with the name of an account this
// sign-in replaces.
QCoro::Task<> OffgridService::activateSteps(OffgridServerInfo info, QString accessToken, QString refreshToken,
                                            QString userId, QString username,
                                            std::shared_ptr<std::optional<QString>> displaced)
{
    m_app.mode().enterOffgrid();
    ApiConfig::setCoreDisabled(m_app, true);
    forgetOffgridStatus();

    OffgridServerStore &store = m_app.offgridServers();
    const QString address = info.url();
    const auto existing = store.byUrlNow(address);
    // Another account counts as displaced only when both ids are known and differ: a stored "7"
    // and a new "9" do, a stored empty id does not. If the old name is unknown, `displaced`
    // becomes an empty text, which still differs from none.
    if (existing && !existing->userId.isEmpty() && !userId.isEmpty() && existing->userId != userId) {
        *displaced = existing->username.value_or(QString());
        // The old account's state is purged before the new tokens are stored. The purge clears the
        // tokens of this same address and would otherwise take the new ones too.
        auto purging = purgeOffgridServerState(address);
        co_await std::move(purging);
        store.clearAccountStateNow(address);
    }

    OffgridBookmark bookmark;
    bookmark.url = address;
    bookmark.serverId = info.serverId();
    bookmark.name = info.name();
    bookmark.ownerId = info.ownerId();
    // Set only when there is one, so that a server without an icon has none and not an empty
    // address.
    if (!info.iconUrl().isEmpty())
        bookmark.iconUrl = info.iconUrl();
    bookmark.userId = userId;
    bookmark.username = username;
    store.upsertNow(bookmark);
    store.setLastSelectedNow(address);

    TokenManager &tokens = m_app.tokens();
    // The manager is pointed at the server first, so that `setTokens` files the new pair under
    // that server.
    tokens.initForServer(address);
    auto storing = tokens.setTokens(accessToken, refreshToken);
    co_await std::move(storing);

    // Follows the tokens, so that what connects to the community from here on finds the new pair.
    auto pointing = ApiConfig::setCurrentCommunityBaseUrl(m_app.session(), address);
    co_await std::move(pointing);
    // The switch above connected it unless that failed; a connected socket is left as it is.
    auto connecting = connectCommunitySocket(m_app.session().api().communityWs);
    co_await std::move(connecting);

    m_app.mode().notifySwitched();
}

// Wraps `activateSteps` so that a failure leaves the previous session in place. Returns the name
// of the displaced account, or none when the sign-in replaced nobody.
QCoro::Task<std::optional<QString>> OffgridService::activateSession(OffgridServerInfo info, QString accessToken,
                                                                    QString refreshToken, QString userId,
                                                                    QString username, QString communityBefore)
{
    const SwitchState before = takeSwitchState(communityBefore);
    // Shared with the steps, so that what they recorded can be read here after they end.
    auto displaced = std::make_shared<std::optional<QString>>();
    auto steps = caught([&] { return activateSteps(info, accessToken, refreshToken, userId, username, displaced); });
    const Caught<void> stepped = co_await std::move(steps);
    // The error is carried as a value because C++ allows no `co_await` in a catch handler, and the
    // undoing has to be awaited.
    const std::exception_ptr error = stepped.error;
    if (!error)
        co_return std::optional<QString>(*displaced);
    authLog(
        QStringLiteral("entering %1 failed, switch undone: %2").arg(logsafe::url(info.url()), async::describe(error)));
    // Finished before the error is thrown on, so the caller sees the old state again. If the
    // undoing itself throws, that error is what the caller gets.
    auto undoing = restoreSwitch(before);
    co_await std::move(undoing);
    std::rethrow_exception(error);
}

// Switches the mode without a server: the central service is turned off and the community is none
// until `activateSession` sets one.
QCoro::Task<> OffgridService::enterOffgridMode()
{
    m_app.mode().enterOffgrid();
    ApiConfig::setCoreDisabled(m_app, true);
    forgetOffgridStatus();
    // No server yet: no namespace's tokens are in memory.
    m_app.tokens().resetToCore(QString());
    auto clearing = ApiConfig::setCurrentCommunityBaseUrl(m_app.session(), std::nullopt);
    co_await std::move(clearing);
    m_app.mode().notifySwitched();
}

QCoro::Task<> OffgridService::exitToCore()
{
    // The community socket is closed first, while mode and tokens still belong to the server it is
    // connected to.
    m_app.session().api().communityWs->disconnect();
    m_app.mode().exitToCore();
    forgetOffgridStatus();
    m_app.tokens().resetToCore(env(QStringLiteral("CORE_SERVER_URL")));
    // An unconfigured central service stays disabled.
    if (m_app.apiSettings().coreConfigured)
        ApiConfig::setCoreDisabled(m_app, false);
    auto clearing = ApiConfig::setCurrentCommunityBaseUrl(m_app.session(), std::nullopt);
    co_await std::move(clearing);
    // Comes before the core socket is connected, so that the stored tokens are in memory by then.
    auto loading = m_app.tokens().loadFromStorage();
    co_await std::move(loading);
    // Started but not awaited: leaving offgrid mode does not wait for the connection, and a
    // failure to connect does not stop it.
    if (const auto ws = m_app.session().api().coreWs)
        async::detach(ws->connect(), "core socket connect");
    m_app.mode().notifySwitched();
}

// ---- per-server state ----------------------------------------------------------------------------

void OffgridService::registerServerStateForgetter(QString name, int rank, ServerStateForgetter forget)
{
    // A name is held once, so registering it again replaces the earlier forgetter and may move it
    // to another rank.
    unregisterServerStateForgetter(name);
    // Keeps the list in ascending rank, with equal ranks in the order they were registered. With
    // 10, 20, 20 in the list, a new 20 goes to the end and a new 15 goes after the 10.
    const auto at = std::upper_bound(m_forgetters.begin(), m_forgetters.end(), rank,
                                     [](int r, const Forgetter &f) { return r < f.rank; });
    m_forgetters.insert(at, Forgetter{std::move(name), rank, std::move(forget)});
}

void OffgridService::unregisterServerStateForgetter(const QString &name)
{
    // An unknown name changes nothing, which `registerServerStateForgetter` relies on for a first
    // registration.
    std::erase_if(m_forgetters, [&](const Forgetter &f) { return f.name == name; });
}

QStringList OffgridService::serverStateForgetters() const
{
    QStringList names;
    for (const Forgetter &f : m_forgetters)
        names << f.name;
    return names;
}

// Clears the server's tokens, then runs the forgetters one at a time by rank, and drops the pooled
// connection last. Each forgetter is awaited before the next starts, so a higher rank can count on
// the lower ones being done.
QCoro::Task<> OffgridService::purgeOffgridServerState(QString url)
{
    auto clearing = m_app.tokens().clearTokensFor(url);
    co_await std::move(clearing);
    // A copy: a forgetter may register or drop others while it runs.
    const std::vector<Forgetter> list = m_forgetters;
    for (const Forgetter &f : list) {
        auto forgetting = f.forget(url);
        co_await std::move(forgetting);
    }
    m_app.session().communityPool().disconnectOne(url);
}

// ---- media certificate and invites ---------------------------------------------------------------

QUrl OffgridService::mediaProbeTarget(const QString &mediaUrl)
{
    if (mediaUrl.isEmpty())
        return {};
    const QUrl url(mediaUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only the TLS schemes have a certificate to look at, so "ws" and "http" give an empty target,
    // as do a missing host and malformed text.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("wss") && scheme != QLatin1String("https")))
        return {};
    // Built anew from host and port, so path, query and user part are dropped. A "wss" address
    // with port 7443 and a path becomes "https" with port 7443 and "/"; without a port it is 443.
    QUrl target;
    target.setScheme(QStringLiteral("https"));
    target.setHost(url.host());
    target.setPort(url.port(443));
    target.setPath(QStringLiteral("/"));
    return target;
}

// Finds out whether the media server's certificate is refused by making a request and looking at
// what the trust store recorded. The answer itself is not used; none means that no refusal was
// recorded for this host.
QCoro::Task<std::optional<RejectedCertificate>> OffgridService::probeMediaCertificate(QString mediaUrl)
{
    const QUrl target = mediaProbeTarget(mediaUrl);
    if (target.isEmpty())
        co_return std::nullopt;
    // An older rejection is taken out first, so that it is not mistaken for the outcome of this
    // request.
    TrustStore &trust = m_app.trustStore();
    (void)trust.takeRejection();
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    auto probing =
        http::send(client.get(), QNetworkRequest(target), QByteArrayLiteral("GET"), QByteArray(), limits().mediaProbe);
    co_await std::move(probing); // every failure but a pin refusal is ignored
    http::abortAll(client.get());
    client.reset();
    auto rejection = trust.takeRejection();
    // The trust store belongs to the whole application, so a rejection found now may come from
    // another request; the host tells them apart.
    if (rejection && rejection->host == target.host())
        co_return rejection;
    co_return std::nullopt;
}

// Cuts a pasted invite into address and code: "host:8080/abc" gives "host:8080" and "abc". A
// scheme is kept with the address, and no scheme is added when there is none.
std::pair<QString, QString> OffgridService::splitInvite(const QString &text)
{
    QString rest = text.trimmed();
    QString prefix;
    // The scheme is taken off before the search for a slash, which would otherwise stop at the
    // slashes of the scheme itself.
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
        if (rest.startsWith(scheme)) {
            prefix = scheme;
            rest = rest.mid(scheme.size());
            break;
        }
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {prefix + rest, QString()};
    QString code = rest.mid(slash + 1).trimmed();
    // A code is a single path segment. For "host/a/b" the address is still "host", but the code is
    // empty.
    if (code.contains(QLatin1Char('/')))
        code.clear();
    return {prefix + rest.left(slash), code};
}

// ---- entering a session from an answer -----------------------------------------------------------

namespace offgrid_session {

// Reads the "sub" field from the middle part of a three-part token. Each step that does not work
// out gives none and not an error, so callers can use it as a fallback.
std::optional<QString> subjectOf(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    // The decoder is told to stop at errors, since by default it skips characters that do not
    // belong to the alphabet and returns what is left.
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Stateless, so that a character cut off at the end counts as an error and is not held back
    // for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    const auto payload = json::parse(text.toUtf8());
    if (!payload || !payload->is_object())
        return std::nullopt;
    const Json *sub = json::member(*payload, "sub");
    if (!sub || !sub->is_string() || sub->get_ref<const std::string &>().empty())
        return std::nullopt;
    return json::text(*sub);
}

// Both tokens are required, and the rest is filled in as far as it is there. The user id comes
// from the "user" object, else from the access token, else it is empty.
AuthAnswer readAuthAnswer(const Json &answer)
{
    const auto access = textForm(json::member(answer, "access_token"));
    const auto refresh = textForm(json::member(answer, "refresh_token"));
    if (!access || !refresh)
        throw ApiException(500, QStringLiteral("invalid auth response"));
    AuthAnswer out;
    out.accessToken = *access;
    out.refreshToken = *refresh;
    const Json *user = json::member(answer, "user");
    if (user && user->is_object()) {
        // Only a JSON true asks for a new password; a missing field, null or another type counts
        // as false.
        const Json *must = json::member(*user, "must_change_password");
        out.mustChangePassword = must && must->is_boolean() && must->get<bool>();
        if (const auto id = textForm(json::member(*user, "id")))
            out.userId = *id;
        else
            out.userId = subjectOf(out.accessToken).value_or(QString());
    } else {
        out.userId = subjectOf(out.accessToken).value_or(QString());
    }
    return out;
}

namespace {
// Reads the info once more and turns a failure into none, because the sign-in has already
// succeeded and must not fail over this.
QCoro::Task<std::optional<OffgridServerInfo>> fetchAgain(OffgridService &offgrid, QString url)
{
    auto fetching = caught([&offgrid, &url] { return offgrid.fetchInfo(url); });
    Caught<OffgridServerInfo> fetched = co_await std::move(fetching);
    if (fetched.error)
        authLog(QStringLiteral("server info not refreshed after sign-in: ") + async::describe(fetched.error));
    co_return std::move(fetched.value);
}
} // namespace

QCoro::Task<OffgridServerInfo> infoAfterAuth(OffgridService &offgrid, OffgridServerInfo info)
{
    // An info that already names the owner is complete for the bookmark, so the second request is
    // saved.
    if (!info.ownerId().isEmpty())
        co_return info;
    auto fetching = fetchAgain(offgrid, info.url());
    const std::optional<OffgridServerInfo> fetched = co_await std::move(fetching);
    // The new info is taken only when it carries the same server id; otherwise the one the user
    // signed in with stays.
    if (fetched && fetched->serverId() == info.serverId())
        co_return *fetched;
    co_return info;
}

QCoro::Task<std::optional<OffgridSessionResult>> enterOffgridSession(OffgridService &offgrid,
                                                                     std::function<bool()> isCancelled,
                                                                     OffgridServerInfo info, Json answer,
                                                                     QString username, QString communityBefore)
{
    // Read first, so that an unusable answer throws before another request is made and before
    // anything is switched.
    const AuthAnswer auth = readAuthAnswer(answer);
    auto refreshing = infoAfterAuth(offgrid, info);
    const OffgridServerInfo fresh = co_await std::move(refreshing);
    // The last point at which the sign-in can be dropped without a trace; once the activation has
    // begun, cancelling is no longer looked at. An empty function means it cannot be cancelled.
    if (isCancelled && isCancelled())
        co_return std::nullopt;
    auto activating = offgrid.activateSession(fresh, auth.accessToken, auth.refreshToken, auth.userId, username,
                                              std::move(communityBefore));
    const std::optional<QString> displaced = co_await std::move(activating);
    co_return OffgridSessionResult{fresh.serverId(), fresh.url(), auth.mustChangePassword, displaced};
}

QCoro::Task<> leaveOffgrid(AppContext &app)
{
    // The pooled community connections are closed before the switch, while the session still
    // points at the server.
    app.session().communityPool().disconnectAll();
    auto leaving = app.offgrid().exitToCore();
    co_await std::move(leaving);
}

} // namespace offgrid_session
