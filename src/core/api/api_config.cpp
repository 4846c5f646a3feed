/*
 * Builds and re-aims the REST clients and sockets of a session. The boot step writes the settings
 * first and renews the session after, because a client set reads them once, in its constructor.
 * Community REST clients then come from a bounded registry, where a lookup refreshes an entry's
 * place and an insertion may push out the oldest. The community socket is replaced, not
 * redirected, when its address changes, and an epoch counter announces the new one. Closing a set
 * marks it closed before anything else, so that a client made later is closed at birth.
 */
#include "core/api/api_config.h"

#include "core/api/api_clients.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QStringList>

#include "core/api/api_client.h"
#include "core/api/community_target.h"
#include "core/api/http_owners.h"
#include "core/api/request_failure.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/cache/cache_manager.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/models/attachment_url.h"
#include "core/services/env.h"
#include "core/services/offgrid_server_store.h"

namespace {
constexpr int kRegistryLimit = 12; // community REST clients kept at once

void configLog(const QString &line)
{
    qCInfo(lcApi).noquote() << QStringLiteral("[ApiConfig] ") + line;
}

// Loads the stored session and logs how it ended. Never throws; may end long after the boot
// stopped waiting for it (the status stream then announces the session).
QCoro::Task<bool> restoreSession(AppContext &app)
{
    // The load may outlast the app, so the guard is asked after the wait and before `app` is
    // touched again.
    async::OwnerGuard guard(&app);
    std::exception_ptr failure;
    auto call = caught([&] { return app.tokens().loadFromStorage(true); });
    const auto called = co_await std::move(call);
    failure = called.error;
    if (!guard)
        co_return false;
    if (failure) {
        configLog(QStringLiteral("session restore failed, starting signed out: ") +
                  logsafe::text(async::describe(failure)));
        configLog(QStringLiteral("(no stack trace available)"));
        co_return false;
    }
    // A load without failure may still leave nobody signed in. The task returns true in both
    // cases: the result says that the load ended normally, not that there is a session.
    const bool authenticated = app.tokens().isAuthenticated();
    configLog(QStringLiteral("session restore done, status=") +
              toString(authenticated ? AuthStatus::authenticated : AuthStatus::unauthenticated));
    co_return true;
}

bool isPlaceholder(const QString &url)
{
    // Both parts must occur: "pending-7.local" is a placeholder, while "nas.local" is an ordinary
    // server.
    return url.contains(QLatin1String("pending-")) && url.contains(QLatin1String(".local"));
}

QString withoutTrailingSlashes(QString url)
{
    // Takes off every slash at the end, so "host//" becomes "host" and a text of slashes alone
    // becomes empty.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// The open server's requests go ahead of the other servers' in the shared HTTP client's queue.
void applyPriority(const ApiClients &s, ApiClient &client)
{
    // The handed address may still end in a slash, since it is only trimmed of whitespace, so it
    // is normalised before the comparison. The empty check keeps the disabled client with no
    // address from counting as the open server.
    const QString current = s.communitySocketBase();
    const bool open = !current.isEmpty() && withoutTrailingSlashes(current) == client.baseUrl();
    client.setPriority(open ? QNetworkRequest::HighPriority : QNetworkRequest::NormalPriority);
}

ApiClient::ReachHook reachHookOf(const std::shared_ptr<reactive::Broadcast<RequestReach>> &reach)
{
    return [reach](const QString &baseUrl, bool answered) { reach->add(RequestReach{baseUrl, answered}); };
}

std::shared_ptr<ApiClient> registryClient(ApiClients &s, const QString &key,
                                          const std::function<std::shared_ptr<ApiClient>()> &make)
{
    // A closed client is never handed out from here: it fails this test and is replaced under the
    // same key below.
    auto it = s.communityApis.find(key);
    if (it != s.communityApis.end() && !(*it)->closed()) {
        // Moving the key to the end marks it as the most recently used. The order list and the
        // hash must hold the same keys, or the eviction below would take the wrong client or none.
        s.communityApiOrder.removeOne(key);
        s.communityApiOrder.append(key);
        return *it;
    }
    auto client = make();
    client->setReachHook(reachHookOf(s.reach));
    applyPriority(s, *client);
    // A set that has ended still answers with a client, but a closed one, so late callers get
    // failures and not a null pointer.
    if (s.closed())
        client->close();
    s.communityApis.insert(key, client);
    s.communityApiOrder.removeOne(key);
    s.communityApiOrder.append(key);
    // With twelve clients kept, the thirteenth key pushes out the first in the list. The new key
    // was just appended, so it is never the one evicted.
    while (s.communityApiOrder.size() > kRegistryLimit) {
        const QString oldest = s.communityApiOrder.takeFirst();
        auto evicted = s.communityApis.take(oldest);
        if (evicted && !evicted->closed()) {
            if (evicted->inFlight() > 0) {
                // Closing a busy client now would fail requests that callers still wait for. The
                // weak reference lets closeAll() reach it without keeping it alive, and expired
                // entries are swept on the way so the list doesn't grow for the whole session.
                evicted->setCloseWhenIdle(true);
                std::erase_if(s.draining, [](const std::weak_ptr<ApiClient> &c) { return c.expired(); });
                s.draining.push_back(evicted);
            } else {
                evicted->close();
            }
        }
    }
    return client;
}
} // namespace

// ---- the session's client set ----------------------------------------------------------------

void ApiClients::HttpDeleter::operator()(QNetworkAccessManager *http) const
{
    // Its replies are finished or aborted by now; a reply's last signal may still be queued.
    http->deleteLater();
}

// `communityUrl` is copied into the socket target and only then moved into the session's own
// address. That is safe in this order because members are initialised in the order of their
// declaration.
ApiClients::ApiClients(AppContext &app, std::optional<QString> communityUrl)
    : communitySocketTarget(communityUrl), m_timers(app.timers()), m_clock(app.clock()), m_app(app),
      m_sessionCommunityUrl(std::move(communityUrl))
{
    const ApiSettings &settings = app.apiSettings();
    if (settings.initialised) {
        coreApi = std::make_shared<ApiClient>(m_app.tokens(), settings.coreUrl, std::nullopt, nullptr, &m_clock);
        coreApi->setReachHook(reachHookOf(reach));
        coreWs = makeSocket(settings.coreUrl);
        // The missing address is tested before the switch, so an unconfigured service reports that
        // reason even when it is switched off too.
        if (!settings.coreConfigured) {
            coreApi->setDisabled(true, QStringLiteral("core server not configured"));
            coreWs->setDisabled(true);
        } else if (settings.coreDisabled) {
            coreApi->setDisabled(true);
            coreWs->setDisabled(true);
        }
    }
    // The address is stored as the socket got it, since setCurrentCommunityBaseUrl() compares
    // against it to decide whether a new socket is needed. Nothing connects here.
    communityWsUrl = communitySocketBase();
    communityWs = makeSocket(communityWsUrl);
}

ApiClients::~ApiClients()
{
    // Runs while the members still exist, so the clients are closed before the HTTP client they
    // send through is given up. A second run after an explicit closeAll() finds the draining list
    // empty.
    closeAll();
}

QNetworkAccessManager *ApiClients::communityHttp()
{
    if (!m_communityHttp)
        m_communityHttp.reset(http::createHttpClient());
    return m_communityHttp.get();
}

QString ApiClients::fallbackCommunityUrl() const
{
    // Worked out at each call, so a change of mode or settings shows at once. Callers that need a
    // fixed address have to keep their own copy.
    return m_app.offgridMode() ? QString() : m_app.apiSettings().communityServerUrl;
}

void ApiClients::disposeCommunityClients()
{
    // A caller may still hold one of these clients, so each is closed and not merely dropped. The
    // next lookup of its address makes a new one. Clients already draining are left to finish.
    for (auto &client : communityApis)
        client->close();
    communityApis.clear();
    communityApiOrder.clear();
}

std::shared_ptr<WsClient> ApiClients::makeSocket(const QString &url, const std::optional<QString> &authBaseUrl)
{
    return std::shared_ptr<WsClient>(new WsClient(m_timers, m_app.tokens(), url, authBaseUrl),
                                     [](WsClient *ws) { ws->deleteLater(); });
}

void ApiClients::closeAll()
{
    // Set first, so a client asked for while the requests are ending is closed as soon as it is
    // made.
    m_closed = true;
    // All of the session's requests end together, so none still queued goes out on a connection
    // that another one's end frees.
    QList<const QObject *> owners;
    if (coreApi)
        owners.append(coreApi.get());
    for (const auto &client : std::as_const(communityApis))
        owners.append(client.get());
    // Evicted clients are no longer in the registry, yet their requests belong to this session and
    // have to end with the others.
    for (const auto &weak : std::as_const(draining))
        if (const auto client = weak.lock())
            owners.append(client.get());
    http::abortAll(owners);
    if (coreApi)
        coreApi->close();
    // Disabled sockets stay down: a late connect() on one of them does nothing.
    if (coreWs)
        coreWs->setDisabled(true);
    if (communityWs)
        communityWs->setDisabled(true);
    // The closed clients stay in the registry, which keeps the set readable after the end.
    for (auto &client : communityApis)
        client->close();
    for (const auto &weak : draining)
        if (const auto client = weak.lock())
            client->close();
    draining.clear();
}

// ---- ApiConfig ---------------------------------------------------------------------------------

QCoro::Task<> ApiConfig::initApiClients(AppContext &app, std::chrono::milliseconds sessionWait)
{
    async::OwnerGuard guard(&app);
    const QString url = env(QStringLiteral("CORE_SERVER_URL"));
    ApiSettings &config = app.apiSettings();
    // All settings are filled in before the session is renewed. Renewed earlier, its client set
    // would find `initialised` false and have no central clients.
    config.initialised = true;
    config.coreUrl = url;
    config.coreConfigured = !url.isEmpty();
    // Both services take their address from the same variable, but only the community one loses
    // its trailing slashes: "host/" gives the central address "host/" and the community address
    // "host".
    config.communityServerUrl = withoutTrailingSlashes(url);
    config.coreDisabled = false;
    app.renewSession();

    std::exception_ptr failure;
    try {
        auto &session = app.tokens();
        if (app.offgridMode()) {
            // Comes before initForServer(), so a context made by a change of identity finds the
            // central service already switched off in the settings.
            setCoreDisabled(app, true);
            auto last = app.offgridServers().lastSelectedUrlNow();
            if (!guard)
                co_return;
            if (last && last->isEmpty())
                last.reset();
            // The session's namespace is the selected server's; its context aims the community
            // clients at that server. A changed identity has made that context already.
            const SessionContext *before = &app.session();
            session.initForServer(last.value_or(QString()));
            // The same address means that no new context was made, so it is renewed here to have
            // its clients aimed at the selected server. A differing one is already right and a
            // second renewal would throw it away.
            if (&app.session() == before)
                app.renewSession();
        } else {
            session.init(url);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Without a namespace there is nothing to load from, so the step ends signed out and the boot
    // goes on.
    if (failure) {
        configLog(QStringLiteral("session restore failed, starting signed out: ") +
                  logsafe::text(async::describe(failure)));
        configLog(QStringLiteral("(no stack trace available)"));
        co_return;
    }
    // Started as a shared task so that the load runs on when the wait below gives up.
    auto restore = async::SharedTask<bool>::start(restoreSession(app));
    const std::optional<bool> finished = co_await async::withTimeout(restore, sessionWait);
    // Only an empty result means that the time ran out. A load that ended in failure gives a
    // present `false`, which restoreSession() has already logged.
    if (!finished)
        configLog(QStringLiteral("session restore still waiting after %1ms (secret store locked?), starting signed "
                                 "out; the session follows when it loads")
                      .arg(sessionWait.count()));
}

QString ApiClients::baseUrlOf(const CommunityTarget &target) const
{
    return target.isValid() ? target.baseUrl : withoutTrailingSlashes(fallbackCommunityUrl());
}

std::shared_ptr<ApiClient> ApiClients::clientFor(const CommunityTarget &target)
{
    // A server listed without an API address of its own is served by the configured community
    // server (none in offgrid mode: the client is then disabled).
    const QString url = baseUrlOf(target);
    // The address alone is the key, so targets with different server ids but one address share a
    // client, and so do all targets that use the fallback.
    return registryClient(*this, url, [&url, this] {
        auto client = std::make_shared<ApiClient>(m_app.tokens(), url, std::nullopt, communityHttp(), &m_clock);
        client->setDisabled(url.isEmpty(), QStringLiteral("no community server selected"));
        return client;
    });
}

std::shared_ptr<ApiClient> ApiClients::clientFor(const QString &baseUrl, const std::optional<QString> &authBaseUrl)
{
    if (!authBaseUrl)
        return clientFor(CommunityTarget::atUrl(baseUrl));
    const QString url = CommunityTarget::atUrl(baseUrl).baseUrl;
    // The auth base is part of the key because a client is made for one auth base. The same server
    // asked for with and without one gets two clients, so their credentials don't mix.
    const QString key = url + QStringLiteral("|auth=") + *authBaseUrl;
    return registryClient(*this, key, [&] {
        return std::make_shared<ApiClient>(m_app.tokens(), url, authBaseUrl, communityHttp(), &m_clock);
    });
}

std::shared_ptr<ApiClient> ApiConfig::apiClientFor(ApiClients &session, const QString &baseUrl,
                                                   const std::optional<QString> &authBaseUrl)
{
    return session.clientFor(baseUrl, authBaseUrl);
}

void ApiConfig::disposeCommunityApis(ApiClients &session)
{
    session.disposeCommunityClients();
}

QCoro::Task<> ApiConfig::setCurrentCommunityBaseUrl(SessionContext &session, std::optional<QString> url,
                                                    bool isServerOnline)
{
    auto &s = session.api();
    std::optional<QString> u = url ? std::optional<QString>(url->trimmed()) : std::nullopt;
    // An empty or placeholder address counts as no address, which leads to the fallback.
    if (u && (u->isEmpty() || isPlaceholder(*u)))
        u.reset();
    const QString target = u ? *u : s.fallbackCommunityUrl();
    // The target is stored before the priorities are set, since applyPriority() reads it. Both
    // happen ahead of the early return, as the clients' priorities have to be right even when the
    // socket can stay.
    s.communitySocketTarget = u;
    for (const auto &client : std::as_const(s.communityApis))
        applyPriority(s, *client);
    if (target == s.communityWsUrl)
        co_return;

    session.caches().memberOverlays.clear();
    // Others may still hold the old socket, so it is disconnected explicitly and not left to end
    // with its last reference.
    s.communityWs->disconnect();
    s.communityWs = s.makeSocket(target);
    s.communityWsUrl = target;
    // Raised last, so a listener that reacts to the new epoch finds the new socket and its address
    // in place.
    s.communityWsEpoch.set(s.communityWsEpoch.value() + 1);
    // `target` may be the fallback, which the placeholder test above did not see. A server that is
    // offline gets its socket too, but no connect attempt.
    if (!target.isEmpty() && isServerOnline && !isPlaceholder(target)) {
        std::shared_ptr<WsClient> socket = s.communityWs; // kept alive until its attempt ends
        try {
            // The session may end during this wait, so nothing after it touches `session` or `s`.
            co_await socket->connect();
        } catch (const std::exception &e) {
            configLog(QStringLiteral("community socket could not connect: ") +
                      logsafe::text(QString::fromUtf8(e.what())));
        }
    }
}

void ApiConfig::setCoreDisabled(AppContext &app, bool disabled)
{
    // The setting serves the sessions made later and the calls below the current one. Before the
    // boot step has run there are no central clients, hence the null checks.
    app.apiSettings().coreDisabled = disabled;
    auto &s = app.session().api();
    if (s.coreApi)
        s.coreApi->setDisabled(disabled);
    if (s.coreWs)
        s.coreWs->setDisabled(disabled);
}

QString ApiConfig::resolveAttachmentUrl(const QString &path, const QString &base)
{
    return models::resolveAttachmentUrl(path, base);
}
