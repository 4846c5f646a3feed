#pragma once
// The client side of offgrid mode: one self-hosted community server used alone, with an account
// that exists only there. Reads a server's public info before anyone is signed in, signs in and
// registers there, switches the whole app between the central service and a self-hosted server
// (app mode, session tokens, sockets, bookmark), forgets what the app kept about a server's
// account, probes the certificate of the server's media endpoint and splits a pasted invite.
//
// Requests made before a session exists open their own HTTP client from http::createHttpClient
// (so the certificate pins apply) and close it when the request ends. Once a session is active the
// server is the current community server, reached through the session's clients.
//
// Switches run in one order, each step finished before the next: app mode, central client and
// socket, bookmark and last selection, tokens in the server's own namespace, current community
// server and its socket, and last the app-mode notification observers rebuild on.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/api/api_errors.h"
#include "core/api/community_target.h"
#include "core/api/trust_store.h"
#include "core/base/json.h"
#include "core/models/offgrid_server_info.h"

// A request to a self-hosted server failed before the server answered as expected.
class OffgridConnectException : public std::exception
{
public:
    OffgridConnectException(NetworkFailureKind kind, QString detail);

    NetworkFailureKind kind;
    // The failure's own text, "HTTP " and the status (with ": " and the server's message), or the
    // server address.
    QString detail;

    // "OffgridConnectException(NetworkFailureKind.timeout: detail)".
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

// The time limits of the requests made before a session exists.
struct OffgridLimits
{
    std::chrono::milliseconds request{10000};
    std::chrono::milliseconds mediaProbe{8000};
};

class AppContext;

// One per application context (`AppContext::offgrid()`).
class OffgridService
{
public:
    explicit OffgridService(AppContext &app);
    OffgridService(const OffgridService &) = delete;
    OffgridService &operator=(const OffgridService &) = delete;

    // GET "/info" of the normalised address. Throws OffgridConnectException only: a value of the
    // wrong JSON type in the document is `notVebrin` like any other answer of a foreign server.
    QCoro::Task<OffgridServerInfo> fetchInfo(QString url);
    // POST "/auth/login" on `url` as given; the answer object unchanged. Throws
    // OffgridConnectException (transport, answer not JSON) or ApiException (the server refused).
    QCoro::Task<Json> login(QString url, QString username, QString password);
    // POST "/auth/register"; "invite_code" and "claim_token" are sent only when not empty.
    QCoro::Task<Json> registerAccount(QString url, QString username, QString password, QString inviteCode,
                                      QString claimToken);
    // POST "/auth/change-password" on `server` (the account's) with the session's tokens.
    // Throws ApiException (the server refused, e.g. INVALID_CREDENTIALS) or NetworkException.
    QCoro::Task<> changePassword(CommunityTarget server, QString currentPassword, QString newPassword);

    // Enters offgrid mode on `info`'s server with a new session. The user name of the account that
    // was signed in on that server before, when it was another account ("" when its name is not
    // known); none otherwise. When a step fails the switch is undone (back to the mode and session
    // the app had, and to `communityBefore`, the community server the caller was using) and the
    // failure is thrown on.
    QCoro::Task<std::optional<QString>> activateSession(OffgridServerInfo info, QString accessToken,
                                                        QString refreshToken, QString userId, QString username,
                                                        QString communityBefore);
    // Offgrid mode without a session (the user picks or adds a server next).
    QCoro::Task<> enterOffgridMode();
    // Back to the central service and its stored session.
    QCoro::Task<> exitToCore();
    // Forgets the stored session and every per-server state of a self-hosted server: its tokens,
    // then each registered forgetter in rank order, then its pooled socket.
    QCoro::Task<> purgeOffgridServerState(QString url);

    // A service that keeps state per server registers what forgets it (read state ranks 10,
    // mention patterns 20). A later registration under the same name replaces the earlier one.
    using ServerStateForgetter = std::function<QCoro::Task<>(QString url)>;
    void registerServerStateForgetter(QString name, int rank, ServerStateForgetter forget);
    void unregisterServerStateForgetter(const QString &name);
    QStringList serverStateForgetters() const;

    // The pin refusal of the media endpoint's certificate, when its host refused it; none without
    // a request for an empty URL or a scheme other than "wss" and "https". Never throws.
    QCoro::Task<std::optional<RejectedCertificate>> probeMediaCertificate(QString mediaUrl);
    // The probe's target: "https" to the URL's host and port (443 unless given), path "/"; empty
    // when the URL is not probed.
    static QUrl mediaProbeTarget(const QString &mediaUrl);

    // (address, invite code); the code is empty when there is none.
    static std::pair<QString, QString> splitInvite(const QString &text);

    const OffgridLimits &limits() const { return m_limits; }
    void setLimits(OffgridLimits limits) { m_limits = limits; }

    // The shared request step: a fresh client, the time limit, the answer read as below. Public
    // for the readers' tests and fuzzing through readAnswer.
    QCoro::Task<Json> send(QByteArray verb, QString url, std::optional<Json> body);
    // Reads one answer: a JSON object of a 2xx status, else throws as the request step does.
    static Json readAnswer(int status, const QByteArray &body);
    // Reads an /info document of `url` (already normalised): throws OffgridConnectException.
    static OffgridServerInfo readInfo(const QString &url, const Json &document);

private:
    struct Forgetter
    {
        QString name;
        int rank = 0;
        ServerStateForgetter forget;
    };
    struct SwitchState;

    SwitchState takeSwitchState(const QString &community) const;
    QCoro::Task<> restoreSwitch(SwitchState before);
    QCoro::Task<> activateSteps(OffgridServerInfo info, QString accessToken, QString refreshToken, QString userId,
                                QString username, std::shared_ptr<std::optional<QString>> displaced);
    // The status last sent to a self-hosted server is forgotten on every switch, so the next
    // status is sent again to whichever server is in use.
    void forgetOffgridStatus();

    AppContext &m_app;
    OffgridLimits m_limits;
    std::vector<Forgetter> m_forgetters; // by rank
};

// Entering a session from an authentication answer, without the screens' navigation.
namespace offgrid_session {

// The result handed to an in-app caller.
struct OffgridSessionResult
{
    QString serverId;
    QString url;
    bool mustChangePassword = false;
    // Set when this sign-in replaced a different stored account on that server.
    std::optional<QString> displacedUsername;
};

// What a login or registration answer carries.
struct AuthAnswer
{
    QString accessToken;
    QString refreshToken;
    QString userId; // "user.id", else the access token's subject, else ""
    bool mustChangePassword = false;
};

// Throws ApiException(500, "invalid auth response") without both tokens.
AuthAnswer readAuthAnswer(const Json &answer);
// The "sub" claim of a token read as a JSON Web Token (unpadded base64url payload); none when the
// token has not three segments, the payload is not a JSON object, or "sub" is not a non-empty text.
std::optional<QString> subjectOf(const QString &token);
// `info` when it names an owner; else the info fetched again when its server id is the same; else
// `info`. Never throws.
QCoro::Task<OffgridServerInfo> infoAfterAuth(OffgridService &offgrid, OffgridServerInfo info);
// Reads the answer, refreshes the info, and unless `isCancelled()` then holds, activates the
// session (`communityBefore` as OffgridService::activateSession takes it). None when cancelled
// (nothing changed). Throws what readAuthAnswer and OffgridService::activateSession throw.
QCoro::Task<std::optional<OffgridSessionResult>> enterOffgridSession(OffgridService &offgrid,
                                                                     std::function<bool()> isCancelled,
                                                                     OffgridServerInfo info, Json answer,
                                                                     QString username, QString communityBefore);
// Disconnects the pooled community sockets of the current session, then OffgridService::exitToCore().
QCoro::Task<> leaveOffgrid(AppContext &app);

} // namespace offgrid_session
