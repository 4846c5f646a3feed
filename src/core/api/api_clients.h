#ifndef VEBRIN_CORE_API_API_CLIENTS_H
#define VEBRIN_CORE_API_API_CLIENTS_H
// The REST clients and sockets of one session context, and the settings they are made from. A
// session context owns one and closes it when the session ends.
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "core/base/reactive.h"

class Clock;
class TimerSource;
class ApiClient;
class AppContext;
struct CommunityTarget;
class QNetworkAccessManager;
class WsClient;

// What the boot step "api clients" found out; process-wide, so every new session's clients are
// made alike.
struct ApiSettings
{
    bool initialised = false; // the boot step has run: the central service's clients exist
    QString coreUrl;
    bool coreConfigured = false;
    QString communityServerUrl;
    bool coreDisabled = false;
};

// One request's outcome as the connection sees it: whether the server at `baseUrl` answered.
struct RequestReach
{
    QString baseUrl;
    bool answered = false;
};

class ApiClients
{
public:
    // The central service's clients (after the boot step) and the community socket, aimed at
    // `communityUrl` or, without one, the community server of `app`'s settings. The
    // sockets reconnect on `app`'s timers and the REST clients share requests by its clock (`app`
    // outlives the set).
    ApiClients(AppContext &app, std::optional<QString> communityUrl);
    ~ApiClients();
    ApiClients(const ApiClients &) = delete;
    ApiClients &operator=(const ApiClients &) = delete;

    // Closes every REST client and disconnects every socket; requests still running end with a
    // "closed" failure. The set stays readable (and closed) afterwards.
    void closeAll();
    bool closed() const { return m_closed; }

    // Where the community socket points when it is handed no server: nowhere in offgrid mode,
    // else the settings' community server.
    QString fallbackCommunityUrl() const;
    // The session's own community server, as it was when the set was made (the self-hosted server
    // in offgrid mode, else the fallback): what the sign-in flows resolve their uploads against,
    // whichever server the home window has opened since.
    QString sessionCommunityBase() const { return m_sessionCommunityUrl.value_or(fallbackCommunityUrl()); }
    bool hasSessionCommunity() const { return m_sessionCommunityUrl.has_value(); }
    // Sockets are deleted on the event loop: one may still be finishing a connect attempt.
    std::shared_ptr<WsClient> makeSocket(const QString &url, const std::optional<QString> &authBaseUrl = std::nullopt);

    std::shared_ptr<ApiClient> coreApi;
    std::shared_ptr<WsClient> coreWs;
    // The community socket, the server the home window handed it (ApiConfig::
    // setCurrentCommunityBaseUrl; none: the fallback) and the address it was made for. Which
    // server is open is the home window's to say (core/home reads it back); the set only keeps
    // its socket on it and its requests first.
    std::shared_ptr<WsClient> communityWs;
    std::optional<QString> communitySocketTarget;
    QString communityWsUrl;
    // The handed server's address, else the fallback's now.
    QString communitySocketBase() const { return communitySocketTarget.value_or(fallbackCommunityUrl()); }
    reactive::ValueNotifier<qint64> communityWsEpoch{0};
    // Every attempt of this set's REST clients that reached its server or could not. Shared with
    // the clients' hooks: a client may finish a request after the set is gone.
    const std::shared_ptr<reactive::Broadcast<RequestReach>> reach =
        std::make_shared<reactive::Broadcast<RequestReach>>();
    // Community REST clients keyed by base URL (and auth URL), least recently used first.
    QHash<QString, std::shared_ptr<ApiClient>> communityApis;
    QStringList communityApiOrder;
    // Clients pushed out of the registry while busy: they close when idle, or with the set.
    std::vector<std::weak_ptr<ApiClient>> draining;

    // The API base the calls to `target` go to: its own, else the fallback (without a trailing
    // slash).
    QString baseUrlOf(const CommunityTarget &target) const;
    // The REST client of the server `target` names, from the registry (made on first use). A
    // target that names no server answers a disabled client, whose every call fails.
    std::shared_ptr<ApiClient> clientFor(const CommunityTarget &target);
    // The same for a server known by its API base (and, for a self-hosted one, its auth base).
    std::shared_ptr<ApiClient> clientFor(const QString &baseUrl,
                                         const std::optional<QString> &authBaseUrl = std::nullopt);
    // Closes and forgets every community REST client.
    void disposeCommunityClients();

    // The one HTTP client (one network thread, one connection pool) every community REST client
    // of this set sends through, made on first use (so the certificate check the boot installs
    // applies to it); it goes with the set.
    QNetworkAccessManager *communityHttp();

private:
    struct HttpDeleter
    {
        void operator()(QNetworkAccessManager *http) const;
    };
    TimerSource &m_timers;
    const Clock &m_clock;
    std::unique_ptr<QNetworkAccessManager, HttpDeleter> m_communityHttp;
    AppContext &m_app;
    const std::optional<QString> m_sessionCommunityUrl;
    bool m_closed = false;
};

#endif // VEBRIN_CORE_API_API_CLIENTS_H
