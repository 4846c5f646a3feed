/*
 * Serves media-room grants from memory while they are valid and otherwise awaits the community
 * server's answer. getOrFetch looks up the key, calls m_fetch on a miss and stores the new grant
 * until the time keptUntilMs works out; invalidate and the sign-in listener take entries out
 * again. fetchFrom is a static request step that touches no cache state, so a Fetch can be built
 * on it. Both use grantIn, and so agree on what a complete answer is.
 */
#include "core/voice/voice_token_cache.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/api/token_manager.h"
#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/media/room/janus_frames.h"

namespace voice {

namespace {

std::optional<MediaGrant> grantIn(const std::optional<Json> &answer)
{
    // Any answer may come: one that is not an object has neither.
    const Json *tokenValue = answer ? json::member(*answer, "token") : nullptr;
    // Both values must be present as text; a token without an address, or the reverse, counts as
    // no grant.
    const Json *urlValue = answer ? json::member(*answer, "url") : nullptr;
    const std::optional<QString> token = tokenValue ? json::text(*tokenValue) : std::nullopt;
    const std::optional<QString> url = urlValue ? json::text(*urlValue) : std::nullopt;
    if (!token || !url)
        return std::nullopt;
    return MediaGrant{*token, *url};
}

} // namespace

VoiceTokenCache::VoiceTokenCache(const Clock &clock, Fetch fetch, reactive::Broadcast<AuthStatus> *auth,
                                 QObject *parent)
    : QObject(parent), m_clock(clock), m_fetch(std::move(fetch))
{
    // Without a sign-in stream nothing empties the cache by itself; its owner then has to call
    // clear().
    if (auth)
        m_authSub = auth->listen(this, [this](AuthStatus status) {
            if (status != AuthStatus::authenticated)
                clear();
        });
}

QString VoiceTokenCache::keyOf(const CommunityTarget &server, const QString &roomName, const QString &username)
{
    // A server listed without an address of its own is told apart by its id.
    return server.baseUrl + QLatin1Char('|') + server.serverId + QLatin1Char('|') + roomName + QLatin1Char('|') +
           username;
}

qint64 VoiceTokenCache::keptUntilMs(const MediaGrant &grant, qint64 nowMs)
{
    const qint64 longest = nowMs + std::chrono::milliseconds(kLifetime).count();
    const std::optional<media::room::Grant> claims = media::room::readGrant(grant.token);
    // A token with unreadable claims or no positive expiry gets the full lifetime. Otherwise the
    // earlier time wins: fetched at 1,000,000 ms the limit is 4,000,000, so an expiry of 2,500 s
    // gives 2,500,000.
    if (!claims || claims->expiresSecs <= 0)
        return longest;
    return std::min(longest, claims->expiresSecs * 1000);
}

QCoro::Task<std::optional<MediaGrant>> VoiceTokenCache::getOrFetch(CommunityTarget server, QString roomName,
                                                                   QString username)
{
    const QString key = keyOf(server, roomName, username);
    const auto kept = m_entries.constFind(key);
    if (kept != m_entries.cend() && m_clock.nowMs() < kept->expiresAtMs) {
        // Only the returned copy is marked; the stored entry keeps its flag false.
        MediaGrant grant = kept->grant;
        grant.kept = true;
        co_return grant;
    }
    // The cache may be destroyed during the await. The caller still gets its grant then, but no
    // member may be touched.
    QPointer<VoiceTokenCache> self(this);
    auto fetching = m_fetch(server, roomName, username);
    const std::optional<Json> answer = co_await std::move(fetching);
    const std::optional<MediaGrant> grant = grantIn(answer);
    if (!grant || !self)
        co_return grant;
    // The clock is read again because the fetch took time; a token already expired by now is
    // handed out but not kept.
    const qint64 now = m_clock.nowMs();
    if (const qint64 until = keptUntilMs(*grant, now); until > now)
        m_entries.insert(key, {*grant, until});
    else
        m_entries.remove(key);
    co_return grant;
}

void VoiceTokenCache::invalidate(const CommunityTarget &server, const QString &roomName)
{
    // With an empty name the key ends in the separator, so "channel_1|" does not also match the
    // entries of "channel_12|".
    const QString prefix = keyOf(server, roomName, QString());
    m_entries.removeIf([&](const auto &entry) { return entry.key().startsWith(prefix); });
}

QCoro::Task<std::optional<Json>> VoiceTokenCache::fetchFrom(std::shared_ptr<ApiClient> client, QString roomName,
                                                            QString username)
{
    auto posting = caught([&] {
        return client->post(QStringLiteral("/livekit/token"), Json{{"room", roomName}, {"username", username}});
    });
    const Caught<Json> posted = co_await std::move(posting);
    if (posted.error) {
        // Rethrown only to sort the failure by type. Handlers are tried in order, so the general
        // one stays last.
        try {
            std::rethrow_exception(posted.error);
        } catch (const ApiException &e) {
            if (e.status == 401 || e.status == 403 || e.status == 404)
                throw MediaTokenRefused(e.status);
            // Other statuses, such as 500, give none instead of the lasting refusal.
            co_return std::nullopt;
        } catch (const NetworkException &) {
            throw;
        } catch (const std::exception &e) {
            qCWarning(lcVoice).noquote() << "Error fetching a voice token: " + QString::fromUtf8(e.what());
            co_return std::nullopt;
        }
    }
    if (!grantIn(posted.value))
        co_return std::nullopt;
    co_return *posted.value;
}

} // namespace voice
