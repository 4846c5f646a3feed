#pragma once
// The media-room credentials of voice channels, kept 3000 s per server, room and name, so joining
// the same channel again soon asks the community server nothing. Emptied when the session leaves
// the signed-in state. One per session context (`SessionContext::voiceTokens()`).
#include <QHash>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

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
    static constexpr std::chrono::seconds kLifetime{3000};
    // The server's answer for a room and name (the whole map), none when it refused.
    using Fetch = std::function<QCoro::Task<std::optional<Json>>(QString roomName, QString username)>;
    using BaseUrl = std::function<QString()>;

    // `clock` outlives the cache; `auth` (optional) is the session's sign-in stream.
    VoiceTokenCache(const Clock &clock, BaseUrl baseUrl, Fetch fetch, reactive::Broadcast<AuthStatus> *auth = nullptr,
                    QObject *parent = nullptr);

    // A valid kept grant at once, else the server's; none (and nothing kept) for an answer without
    // a token or an address. Transport failures reach the caller.
    QCoro::Task<std::optional<MediaGrant>> getOrFetch(QString roomName, QString username);
    // Forgets every name's grant of that room on the current server.
    void invalidate(const QString &roomName);
    void clear() { m_entries.clear(); }

    static QString keyOf(const QString &baseUrl, const QString &roomName, const QString &username);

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
    BaseUrl m_baseUrl;
    Fetch m_fetch;
    QHash<QString, Entry> m_entries;
    reactive::Subscription m_authSub;
};

} // namespace voice
