#pragma once
// The boot step that makes a session's clients, and the steps that re-aim them: which community
// server the community socket follows and whether the central service is switched off. Each takes
// the context it works on; the clients themselves are the session's (ApiClients).
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class ApiClient;
class ApiClients;
class AppContext;
class SessionContext;

class ApiConfig
{
public:
    // The boot step "api clients": reads "CORE_SERVER_URL" into `app`'s settings, renews its
    // session so the clients are made from them, and restores the stored session. The session load
    // is waited for at most `sessionWait` (the secret store may hold it behind an unlock prompt);
    // after that the step ends and the session arrives on its own when it loads.
    static constexpr std::chrono::milliseconds kSessionLoadWait{3000};
    static QCoro::Task<> initApiClients(AppContext &app, std::chrono::milliseconds sessionWait = kSessionLoadWait);

    // The session's REST client for the server at `baseUrl` (and, for a self-hosted one, its
    // auth base).
    static std::shared_ptr<ApiClient> apiClientFor(ApiClients &session, const QString &baseUrl,
                                                   const std::optional<QString> &authBaseUrl = std::nullopt);
    // Closes and forgets every community REST client of the session.
    static void disposeCommunityApis(ApiClients &session);
    // Aims the session's community socket at `url` (none: the fallback) and reconnects it when
    // the server is online; that server's requests go first from now on. The home window calls
    // it with the server it opens (HomeController); nothing else of core reads it back.
    static QCoro::Task<> setCurrentCommunityBaseUrl(SessionContext &session, std::optional<QString> url,
                                                    bool isServerOnline = true);
    // Switches the central service's clients off or on, for `app`'s current session and every
    // session made after it.
    static void setCoreDisabled(AppContext &app, bool disabled);
    // An attachment path made absolute on the server at `baseUrl` (an http(s) URL, or any path
    // without a base, stays as it is).
    static QString resolveAttachmentUrl(const QString &path, const QString &baseUrl);
};
