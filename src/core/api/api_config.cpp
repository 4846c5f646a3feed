#include "core/api/api_config.h"

#include <QDebug>
#include <QHash>
#include <QStringList>

#include "core/api/api_client.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/log_safe.h"
#include "core/cache/cache_manager.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/services/offgrid_server_store.h"

namespace {
constexpr int kRegistryLimit = 12; // community REST clients kept at once

// Sockets are deleted on the event loop: one may still be finishing a connect attempt.
std::shared_ptr<WsClient> makeSocket(const QString &url)
{
    return std::shared_ptr<WsClient>(new WsClient(url), [](WsClient *ws) { ws->deleteLater(); });
}

struct State
{
    std::shared_ptr<ApiClient> coreApi;
    std::unique_ptr<WsClient> coreWs;
    bool coreConfigured = false;
    QString communityServerUrl;
    std::optional<QString> currentCommunityUrl;
    std::shared_ptr<WsClient> communityWs = makeSocket(QString());
    QString communityWsUrl;
    reactive::ValueNotifier<qint64> communityWsEpoch{0};
    QHash<QString, std::shared_ptr<ApiClient>> communityApis;
    QStringList communityApiOrder;
};

std::unique_ptr<State> &state()
{
    static std::unique_ptr<State> s = std::make_unique<State>();
    return s;
}

void configLog(const QString &line) { qInfo().noquote() << QStringLiteral("[ApiConfig] ") + line; }

// Loads the stored session and logs how it ended. Never throws; may end long after the boot
// stopped waiting for it (the status stream then announces the session).
QCoro::Task<bool> restoreSession()
{
    std::exception_ptr failure;
    try {
        co_await TokenManager::instance().loadFromStorage(true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        configLog(QStringLiteral("session restore failed, starting signed out: ") +
                  logsafe::text(async::describe(failure)));
        configLog(QStringLiteral("(no stack trace available)"));
        co_return false;
    }
    const bool authenticated = TokenManager::instance().isAuthenticated();
    configLog(QStringLiteral("session restore done, status=") +
              toString(authenticated ? AuthStatus::authenticated : AuthStatus::unauthenticated));
    co_return true;
}

bool isPlaceholder(const QString &url)
{
    return url.contains(QLatin1String("pending-")) && url.contains(QLatin1String(".local"));
}

QString withoutTrailingSlashes(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString fallbackCommunityUrl()
{
    return AppModeController::current() == AppMode::offgrid ? QString() : state()->communityServerUrl;
}

std::shared_ptr<ApiClient> registryClient(const QString &key, const std::function<std::shared_ptr<ApiClient>()> &make)
{
    auto &s = *state();
    auto it = s.communityApis.find(key);
    if (it != s.communityApis.end() && !(*it)->closed()) {
        s.communityApiOrder.removeOne(key);
        s.communityApiOrder.append(key);
        return *it;
    }
    auto client = make();
    s.communityApis.insert(key, client);
    s.communityApiOrder.removeOne(key);
    s.communityApiOrder.append(key);
    while (s.communityApiOrder.size() > kRegistryLimit) {
        const QString oldest = s.communityApiOrder.takeFirst();
        auto evicted = s.communityApis.take(oldest);
        if (evicted && !evicted->closed()) {
            if (evicted->inFlight() > 0)
                evicted->setCloseWhenIdle(true);
            else
                evicted->close();
        }
    }
    return client;
}
} // namespace

QCoro::Task<> ApiConfig::initApiClients(std::chrono::milliseconds sessionWait)
{
    auto &s = *state();
    const QString url = env(QStringLiteral("CORE_SERVER_URL"));
    s.coreConfigured = !url.isEmpty();
    s.communityServerUrl = withoutTrailingSlashes(url);
    s.coreApi = std::make_shared<ApiClient>(url);
    s.coreWs = std::make_unique<WsClient>(url);
    s.currentCommunityUrl.reset();
    s.communityWs = makeSocket(s.communityServerUrl);
    s.communityWsUrl = s.communityServerUrl;
    if (!s.coreConfigured) {
        s.coreApi->setDisabled(true, QStringLiteral("core server not configured"));
        s.coreWs->setDisabled(true);
    }

    std::exception_ptr failure;
    try {
        auto &session = TokenManager::instance();
        if (AppModeController::current() == AppMode::offgrid) {
            setCoreDisabled(true);
            auto last = co_await OffgridServerStore::lastSelectedUrl();
            if (last && last->isEmpty())
                last.reset();
            state()->currentCommunityUrl = last;
            const QString server = last.value_or(QString());
            state()->communityWsUrl = server;
            state()->communityWs = makeSocket(server);
            session.initForServer(server);
        } else {
            session.init(url);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        configLog(QStringLiteral("session restore failed, starting signed out: ") +
                  logsafe::text(async::describe(failure)));
        configLog(QStringLiteral("(no stack trace available)"));
        co_return;
    }
    auto restore = async::SharedTask<bool>::start(restoreSession());
    const std::optional<bool> finished = co_await async::withTimeout(restore, sessionWait);
    if (!finished)
        configLog(QStringLiteral("session restore still waiting after %1ms (secret store locked?), starting signed "
                                 "out; the session follows when it loads")
                      .arg(sessionWait.count()));
}

ApiClient &ApiConfig::coreApi()
{
    Q_ASSERT_X(state()->coreApi, "ApiConfig", "coreApi read before initApiClients");
    return *state()->coreApi;
}

std::shared_ptr<ApiClient> ApiConfig::coreApiPtr() { return state()->coreApi; }
WsClient *ApiConfig::coreWs() { return state()->coreWs.get(); }
bool ApiConfig::coreConfigured() { return state()->coreConfigured; }
const QString &ApiConfig::communityServerUrl() { return state()->communityServerUrl; }

QString ApiConfig::currentCommunityBaseUrl()
{
    return state()->currentCommunityUrl ? *state()->currentCommunityUrl : fallbackCommunityUrl();
}

std::shared_ptr<ApiClient> ApiConfig::communityApi()
{
    const QString url = currentCommunityBaseUrl();
    return registryClient(url, [&url] {
        auto client = std::make_shared<ApiClient>(url);
        client->setDisabled(url.isEmpty(), QStringLiteral("no community server selected"));
        return client;
    });
}

std::shared_ptr<ApiClient> ApiConfig::apiClientFor(const QString &baseUrl, const std::optional<QString> &authBaseUrl)
{
    const QString key = authBaseUrl ? baseUrl + QStringLiteral("|auth=") + *authBaseUrl : baseUrl;
    return registryClient(key, [&] { return std::make_shared<ApiClient>(baseUrl, authBaseUrl); });
}

void ApiConfig::disposeCommunityApis()
{
    auto &s = *state();
    for (auto &client : s.communityApis)
        client->close();
    s.communityApis.clear();
    s.communityApiOrder.clear();
}

QCoro::Task<> ApiConfig::setCurrentCommunityBaseUrl(std::optional<QString> url, bool isServerOnline)
{
    auto &s = *state();
    std::optional<QString> u = url ? std::optional<QString>(url->trimmed()) : std::nullopt;
    if (u && (u->isEmpty() || isPlaceholder(*u)))
        u.reset();
    const QString target = u ? *u : fallbackCommunityUrl();
    s.currentCommunityUrl = u;
    if (target == s.communityWsUrl)
        co_return;

    CacheManager::instance().memberOverlays.clear();
    s.communityWs->disconnect();
    s.communityWs = makeSocket(target);
    s.communityWsUrl = target;
    s.communityWsEpoch.set(s.communityWsEpoch.value() + 1);
    if (!target.isEmpty() && isServerOnline && !isPlaceholder(target)) {
        std::shared_ptr<WsClient> socket = s.communityWs; // kept alive until its attempt ends
        try {
            co_await socket->connect();
        } catch (const std::exception &e) {
            configLog(QStringLiteral("community socket could not connect: ") +
                      logsafe::text(QString::fromUtf8(e.what())));
        }
    }
}

void ApiConfig::setCoreDisabled(bool disabled)
{
    auto &s = *state();
    if (s.coreApi)
        s.coreApi->setDisabled(disabled);
    if (s.coreWs)
        s.coreWs->setDisabled(disabled);
}

WsClient &ApiConfig::communityWs() { return *state()->communityWs; }
reactive::ValueNotifier<qint64> &ApiConfig::communityWsEpoch() { return state()->communityWsEpoch; }
bool ApiConfig::botsEnabled() { return AppModeController::current() != AppMode::offgrid; }

QString ApiConfig::resolveAttachmentUrl(const QString &path)
{
    const QString p = path.trimmed();
    if (p.startsWith(QLatin1String("http://")) || p.startsWith(QLatin1String("https://")))
        return p;
    const QString base = currentCommunityBaseUrl();
    if (base.isEmpty())
        return p;
    return p.startsWith(QLatin1Char('/')) ? base + p : base + QLatin1Char('/') + p;
}

QStringList ApiConfig::registryKeys() { return state()->communityApiOrder; }

void ApiConfig::resetForTesting()
{
    disposeCommunityApis();
    state() = std::make_unique<State>();
}
