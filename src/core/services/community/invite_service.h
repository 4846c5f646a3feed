#pragma once
// Getting into community servers: joins by invite code, by link slug and from discovery, the
// previews of invites and slugs, the slug of a server's own host name, and making an invite. One
// per session context (SessionContext::invites()). Every operation answers its fallback instead of
// raising unless its comment says otherwise.
#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/models/server.h"

class ApiException;
struct CommunityTarget;
class Analytics;
class ApiClients;

// The outcome of a join.
struct JoinResult
{
    enum class Kind { ok, inviteInvalid, guestsNotAllowed, banned, rateLimited, full, failed };
    Kind kind = Kind::failed;
    std::optional<QString> serverId; // ok
    std::optional<QString> name;     // ok
    std::optional<QString> error;    // failed: the server's error text, when there was one
    std::optional<int> limit;        // full: the server's member limit, when it said

    static JoinResult ok(std::optional<QString> id = std::nullopt, std::optional<QString> n = std::nullopt)
    {
        return JoinResult{Kind::ok, std::move(id), std::move(n), std::nullopt};
    }
    static JoinResult of(Kind k) { return JoinResult{k, std::nullopt, std::nullopt, std::nullopt}; }
    static JoinResult failed(std::optional<QString> e = std::nullopt)
    {
        return JoinResult{Kind::failed, std::nullopt, std::nullopt, std::move(e)};
    }
    static JoinResult full(std::optional<int> memberLimit = std::nullopt)
    {
        return JoinResult{Kind::full, std::nullopt, std::nullopt, std::nullopt, memberLimit};
    }
};
QString toString(JoinResult::Kind kind);
// A refusal of a join request as a join outcome (409 counts as already joined).
JoinResult joinResultFromApiException(const ApiException &error);

// A join code as sent: trimmed; none when empty or longer than kMaxJoinCodeLength.
inline constexpr int kMaxJoinCodeLength = 64;
std::optional<QString> normaliseJoinCode(const QString &code);

class InviteService
{
public:
    InviteService(ApiClients &api, std::function<Analytics &()> analytics);
    ~InviteService();
    InviteService(const InviteService &) = delete;
    InviteService &operator=(const InviteService &) = delete;

    // The URL asked for a server host's "/info" (tests point it at a local peer); default
    // "https://" + host.
    void setHostInfoUrl(std::function<QString(const QString &host)> url);

    // ---- joining
    QCoro::Task<JoinResult> joinServer(QString code);
    QCoro::Task<JoinResult> joinServerWithParams(QString apiUrl, QString code, QString serverId,
                                                 QString source = QStringLiteral("link"));
    // The server id joined, or none; raises ApiException / NetworkException on refusals.
    QCoro::Task<std::optional<QString>> joinBySlug(QString slug);
    QCoro::Task<JoinResult> joinPublicServer(QString apiUrl, QString serverId);

    // ---- previews and links
    QCoro::Task<std::optional<Json>> fetchInvitePreview(QString code);
    // A private server's address previews only with its invite: `code`, when given, goes with it.
    QCoro::Task<std::optional<Json>> fetchSlugPreview(QString slug, QString code = QString());
    static bool isBrazledPreview(const std::optional<Json> &preview) { return preview.has_value(); }
    std::optional<bool> knownBrazled(const QString &slug) const;
    // The slug of a server host "<slug>.<base domain>"; none for other hosts. Shared per host;
    // a found slug is kept, a miss is asked again next time.
    QCoro::Task<std::optional<QString>> resolveSubdomainSlug(QString host);
    QCoro::Task<std::optional<Server>> getServerInfoFromHostname(QString url);

    // ---- making an invite on the server `target` names
    QCoro::Task<std::optional<Json>> createInvite(const CommunityTarget &target,
                                                  std::optional<QString> expiresAt = std::nullopt);

    struct State;

private:
    ApiClients &m_api;
    std::function<Analytics &()> m_analytics;
    std::shared_ptr<State> m_state;
};
