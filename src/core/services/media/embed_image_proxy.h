#pragma once
// Pictures of bot embeds load only through the community server of the message that shows them
// (the caller names it): their URLs are turned into signed URLs of that server (POST
// "/unfurl/sign"), gathered per turn of the event loop and sent per server in chunks of 32, one
// chunk after another. A signature is reused while younger than 5 hours
// (answered at once, so a view can draw it in the same frame). A server without the signing route
// (404 or 405) is remembered; its embeds then show only pictures on its own host, never a picture
// from an outside host. One per session context.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

#include "core/api/community_target.h"
#include "core/base/json_fwd.h"
#include "core/cache/lru_cache.h"

class ApiClient;
class ApiClients;
class Clock;

class EmbedImageProxy : public QObject
{
    Q_OBJECT
public:
    static constexpr int kChunkSize = 32;
    static constexpr std::chrono::milliseconds kSignatureLife = std::chrono::hours(5);
    static constexpr qint64 kMaxSignatures = 4096; // least recently used dropped beyond this

    // A picture's answer: the URL to load, or none for the empty box.
    using Answer = std::optional<QString>;

    EmbedImageProxy(ApiClients &api, const Clock &clock, QObject *parent = nullptr);

    // The answer when it is known without asking the server: a signature younger than 5 hours, or
    // for a server that does not sign, the URL itself when it lies on that server's host (else the
    // empty box). None when the next flush has to ask.
    std::optional<Answer> resolveNow(const CommunityTarget &server, const QString &url);
    // resolveNow's answer without suspending; else the answer of the next flush (none when the
    // server left the picture out, gave an unusable signed URL or the request failed).
    QCoro::Task<Answer> resolve(CommunityTarget server, QString url);

    // Servers known not to sign (tests).
    bool isNonSigning(const QString &baseUrl) const { return m_nonSigningBases.contains(baseUrl); }

private:
    struct Waiter;
    void scheduleFlush();
    QCoro::Task<> flush();
    static QString signatureKey(const QString &base, const QString &url) { return base + QLatin1Char('|') + url; }

    struct Signature
    {
        qint64 storedAtMs = 0;
        QString signedUrl;
    };

    ApiClients &m_api;
    const Clock &m_clock;
    LruCache<QString, Signature> m_signed{kMaxSignatures};
    QStringList m_pendingOrder;
    QHash<QString, std::shared_ptr<Waiter>> m_pending;
    QSet<QString> m_nonSigningBases;
    bool m_flushScheduled = false;
};

namespace embed_images {
// The signed URLs of a "/unfurl/sign" answer: the entries of its "urls" object whose key and value
// are texts and whose value is a signed picture of `baseUrl` (its scheme, host and port).
QHash<QString, QString> signedUrlsOf(const Json &answer, const QString &baseUrl);
// True for an http(s) picture on the host and port of `baseUrl`.
bool isOnHost(const QString &pictureUrl, const QString &baseUrl);
} // namespace embed_images
