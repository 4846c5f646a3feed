#pragma once
// The clients of the current session context: the central service's REST client and socket, the
// socket of the community server the user is looking at, and a small registry of community REST
// clients keyed by base URL (at most 12, least recently used evicted). Each session context owns
// its own set (ApiClients); these functions forward to the current one.
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

#include "core/base/reactive.h"

class ApiClient;
class ApiClients;
class WsClient;

class ApiConfig
{
public:
    // The boot step "api clients": reads "CORE_SERVER_URL", makes the clients, restores the session.
    // The session load is waited for at most `sessionWait` (the secret store may hold it behind an
    // unlock prompt); after that the step ends and the session arrives on its own when it loads.
    static constexpr std::chrono::milliseconds kSessionLoadWait{3000};
    static QCoro::Task<> initApiClients(std::chrono::milliseconds sessionWait = kSessionLoadWait);

    static ApiClient &coreApi();
    static std::shared_ptr<ApiClient> coreApiPtr();
    static WsClient *coreWs();
    static bool coreConfigured();
    static const QString &communityServerUrl();

    static QString currentCommunityBaseUrl();
    static std::shared_ptr<ApiClient> communityApi();
    static std::shared_ptr<ApiClient> apiClientFor(const QString &baseUrl,
                                                   const std::optional<QString> &authBaseUrl = std::nullopt);
    // The same on a given session's client set (services bound to their session use these).
    static QString currentCommunityBaseUrl(const ApiClients &session);
    static std::shared_ptr<ApiClient> communityApi(ApiClients &session);
    static std::shared_ptr<ApiClient> apiClientFor(ApiClients &session, const QString &baseUrl,
                                                   const std::optional<QString> &authBaseUrl = std::nullopt);
    static void disposeCommunityApis();
    static QCoro::Task<> setCurrentCommunityBaseUrl(std::optional<QString> url, bool isServerOnline = true);
    static void setCoreDisabled(bool disabled);
    static WsClient &communityWs();
    static reactive::ValueNotifier<qint64> &communityWsEpoch();
    static bool botsEnabled();
    static QString resolveAttachmentUrl(const QString &path);
    // An attachment path made absolute on the server at `baseUrl` (an http(s) URL, or any path
    // without a base, stays as it is).
    static QString resolveAttachmentUrl(const QString &path, const QString &baseUrl);

    // The registry's keys, least recently used first (tests).
    static QStringList registryKeys();
};
