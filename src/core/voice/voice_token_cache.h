#pragma once
// The media-room credentials of voice channels, kept per server, room and name until the token's
// own expiry (at most 3000 s), so joining the same channel again soon asks the community server
// nothing. Each grant is fetched from, kept for and forgotten with the server the call names,
// whichever server is open. Emptied when the session leaves the signed-in state. One per session
// context (`SessionContext::voiceTokens()`).
#include <QHash>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/voice/voice_targets.h"

class ApiClient;
class Clock;
enum class AuthStatus;

namespace voice {

class VoiceTokenCache : public QObject
{
    Q_OBJECT
public:
    // The longest a grant is kept; one whose token expires sooner is kept until then.
    static constexpr std::chrono::seconds kLifetime{3000};
    // `server`'s answer for a room and name (the whole map), none when it refused.
    using Fetch =
        std::function<QCoro::Task<std::optional<Json>>(CommunityTarget server, QString roomName, QString username)>;

    // `clock` outlives the cache; `auth` (optional) is the session's sign-in stream.
    VoiceTokenCache(const Clock &clock, Fetch fetch, reactive::Broadcast<AuthStatus> *auth = nullptr,
                    QObject *parent = nullptr);

    // A kept grant of `server` that has not expired at once, else the server's; none (and nothing
    // kept) for an answer without a token or an address. Transport failures reach the caller.
    QCoro::Task<std::optional<MediaGrant>> getOrFetch(CommunityTarget server, QString roomName, QString username);
    // Forgets every name's grant of that room on `server` (the other servers' stay).
    void invalidate(const CommunityTarget &server, const QString &roomName);
    void clear() { m_entries.clear(); }

    static QString keyOf(const CommunityTarget &server, const QString &roomName, const QString &username);
    // Until when (ms since the epoch) a grant fetched at `nowMs` is kept: the token's own expiry
    // ("exp" of its claims), at most kLifetime from now.
    static qint64 keptUntilMs(const MediaGrant &grant, qint64 nowMs);

    // POST "/livekit/token" {"room", "username"} on `client`: the answer, none when refused or
    // incomplete; a refusal for good (401, 403, 404) throws MediaTokenRefused, a transport
    // failure is thrown as it came.
    static QCoro::Task<std::optional<Json>> fetchFrom(std::shared_ptr<ApiClient> client, QString roomName,
                                                      QString username);

private:
    struct Entry
    {
        MediaGrant grant;
        qint64 expiresAtMs = 0;
    };

    const Clock &m_clock;
    Fetch m_fetch;
    QHash<QString, Entry> m_entries;
    reactive::Subscription m_authSub;
};

} // namespace voice
