/*
 * Resolves embed pictures to signed URLs of one server and batches the questions. A call is
 * answered at once from the stored signatures or the set of servers that do not sign; otherwise it
 * parks on a waiter and one queued flush is scheduled. The flush takes the whole queue, groups it
 * by server, sends it in chunks, records what it learned and wakes the waiters. The queue, the
 * signatures and the flag carry no lock, so calls belong on the thread of the object's event loop.
 */
#include "core/services/media/embed_image_proxy.h"

#include <QMetaObject>
#include <QUrl>

#include <utility>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/services/media/link_preview_service.h"

namespace {
void embedLog(const QString &line)
{
    qCInfo(lcMedia).noquote() << QStringLiteral("[embeds] ") + line;
}

// Lets a URL without a port equal one that spells out the default: https with no port and https
// with port 443 both compare as 443. Other schemes give 0.
int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : 0;
}

// The two unsuccessful outcomes differ in effect: after notSigning the flush remembers the server
// and falls back to pictures on its host, while failed leaves the chunk's pictures empty and
// records nothing, so a later resolve asks again.
enum class ChunkOutcome { answered, notSigning, failed };

struct ChunkResult
{
    ChunkOutcome outcome = ChunkOutcome::failed;
    QHash<QString, QString> signedUrls;
};

// Takes its arguments by value because they must outlive the suspension. A failed request comes
// back as an outcome, not an exception, so the flush can go on to wake its waiters.
QCoro::Task<ChunkResult> signChunk(std::shared_ptr<ApiClient> client, QStringList urls, QString base)
{
    ChunkResult result;
    Json list = Json::array();
    for (const QString &url : urls)
        list.push_back(url);
    auto request = caught(client->post(QStringLiteral("/unfurl/sign"), Json{{"urls", list}}));
    const Caught<Json> answer = co_await std::move(request);
    if (answer.error) {
        const RequestFailure failure = describeFailure(answer.error);
        // These two statuses are read as a missing route; other refusals and transport failures
        // are logged and keep the default outcome, failed.
        if (failure.isRefusal(404) || failure.isRefusal(405))
            result.outcome = ChunkOutcome::notSigning;
        else if (failure.kind == RequestFailure::Kind::refused)
            embedLog(QStringLiteral("signing failed: HTTP %1").arg(failure.status));
        else
            embedLog(QStringLiteral("signing failed: ") + logsafe::text(failureText(answer.error)));
        co_return result;
    }
    result.outcome = ChunkOutcome::answered;
    result.signedUrls = embed_images::signedUrlsOf(*answer.value, base);
    co_return result;
}
} // namespace

// Callers of one URL share its waiter, so the URL is sent once.
struct EmbedImageProxy::Waiter
{
    QString base; // the server asked
    QString url;
    async::CompletionSignal done;
    // Must be set before done is completed, since resolve reads it as soon as it wakes.
    Answer answer;
};

QHash<QString, QString> embed_images::signedUrlsOf(const Json &answer, const QString &baseUrl)
{
    QHash<QString, QString> out;
    const Json *urls = json::member(answer, "urls");
    if (!urls || !urls->is_object())
        return out;
    // The key is the URL as the flush looks it up, so it has to match the text that was sent
    // exactly. An entry dropped here ends as the empty box.
    for (auto it = urls->begin(); it != urls->end(); ++it) {
        if (!it.value().is_string())
            continue;
        const QString signedUrl = QString::fromStdString(it.value().get<std::string>());
        // Only a picture of the answering server, over its own scheme, is ever loaded.
        if (LinkPreviewService::isProxiedImage(signedUrl, baseUrl))
            out.insert(QString::fromStdString(it.key()), signedUrl);
    }
    return out;
}

bool embed_images::isOnHost(const QString &pictureUrl, const QString &baseUrl)
{
    const QUrl picture(pictureUrl);
    const QUrl base(baseUrl);
    if (!picture.isValid() || !base.isValid() || picture.host().isEmpty())
        return false;
    const QString scheme = picture.scheme().toLower();
    if ((scheme != QLatin1String("https") && scheme != QLatin1String("http")) || scheme != base.scheme().toLower())
        return false;
    // Both sides use the picture's default port, which works because the schemes were found equal
    // above. With a base on https and port 8443, a picture on the same host without a port
    // compares 443 to 8443 and is rejected.
    return picture.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
           picture.port(defaultPort(scheme)) == base.port(defaultPort(scheme));
}

EmbedImageProxy::EmbedImageProxy(ApiClients &api, const Clock &clock, QObject *parent)
    : QObject(parent), m_api(api), m_clock(clock)
{
}

// The two layers of optional mean different things: an outer none says the server must be asked,
// while a present but empty Answer is final and draws the empty box.
std::optional<EmbedImageProxy::Answer> EmbedImageProxy::resolveNow(const CommunityTarget &server, const QString &url)
{
    const QString &base = server.baseUrl;
    if (const auto signature = m_signed.get(signatureKey(base, url))) {
        // An age of exactly 5 hours (18,000,000 ms) no longer counts, and the call falls through
        // as if nothing were stored.
        if (m_clock.nowMs() - signature->storedAtMs < kSignatureLife.count())
            return Answer(signature->signedUrl);
    }
    if (m_nonSigningBases.contains(base))
        return embed_images::isOnHost(url, base) ? Answer(url) : Answer();
    return std::nullopt;
}

QCoro::Task<EmbedImageProxy::Answer> EmbedImageProxy::resolve(CommunityTarget server, QString url)
{
    if (std::optional<Answer> now = resolveNow(server, url))
        co_return std::move(*now);
    const QString key = signatureKey(server.baseUrl, url);
    // A second caller for the same URL and server finds this waiter and adds nothing to the order,
    // so the queue holds each key once.
    std::shared_ptr<Waiter> waiter = m_pending.value(key);
    if (!waiter) {
        waiter = std::make_shared<Waiter>();
        waiter->base = server.baseUrl;
        waiter->url = url;
        m_pending.insert(key, waiter);
        m_pendingOrder.append(key);
    }
    scheduleFlush();
    // The local shared pointer keeps the waiter alive after the flush has let go of its table.
    co_await waiter->done.wait();
    co_return Answer(waiter->answer);
}

void EmbedImageProxy::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    // Queued rather than called directly, so that further resolve calls made in the same turn of
    // the event loop join the batch.
    QMetaObject::invokeMethod(
        this, [this] { async::detach(this, flush(), "signing embed pictures"); }, Qt::QueuedConnection);
}

QCoro::Task<> EmbedImageProxy::flush()
{
    async::OwnerGuard guard(this);
    // Cleared before the first suspension: a resolve that arrives while requests are running lands
    // in the emptied queue and schedules a flush of its own.
    m_flushScheduled = false;
    const QStringList order = std::exchange(m_pendingOrder, {});
    const QHash<QString, std::shared_ptr<Waiter>> waiters = std::exchange(m_pending, {});

    // The pictures of each server go to that server, servers in the order they were first asked.
    QStringList bases;
    QHash<QString, QStringList> urlsOf;
    for (const QString &key : order) {
        const std::shared_ptr<Waiter> &waiter = waiters.value(key);
        if (!urlsOf.contains(waiter->base))
            bases.append(waiter->base);
        urlsOf[waiter->base].append(waiter->url);
    }

    for (const QString &current : std::as_const(bases)) {
        const QStringList urls = urlsOf.value(current);
        const std::shared_ptr<ApiClient> client = m_api.clientFor(CommunityTarget::atUrl(current));
        // 70 URLs go out as chunks of 32, 32 and 6, each awaited before the next is sent.
        for (qsizetype start = 0; start < urls.size(); start += kChunkSize) {
            const QStringList chunk = urls.mid(start, kChunkSize);
            ChunkResult result;
            // Without a client or a base URL the result stays failed, and the waiters below are
            // still completed with none.
            if (client && !current.isEmpty()) {
                auto signing = signChunk(client, chunk, current);
                result = co_await std::move(signing);
            }
            // The object may have gone during the await. The stored signatures and the server set
            // are written only while it lives, but the waiters are completed either way, or their
            // callers would stay suspended.
            const bool alive = bool(guard);
            if (alive && result.outcome == ChunkOutcome::notSigning) {
                embedLog(QStringLiteral("server does not sign pictures: ") + logsafe::url(current));
                m_nonSigningBases.insert(current);
            }
            const qint64 now = alive ? m_clock.nowMs() : 0; // only kept while alive
            for (const QString &url : chunk) {
                Answer answer;
                if (result.outcome == ChunkOutcome::answered) {
                    // A URL the server left out keeps the empty answer and is not stored, so the
                    // next resolve asks for it again.
                    if (const auto it = result.signedUrls.constFind(url); it != result.signedUrls.constEnd()) {
                        answer = it.value();
                        if (alive)
                            m_signed.put(signatureKey(current, url), Signature{now, it.value()});
                    }
                } else if (result.outcome == ChunkOutcome::notSigning && embed_images::isOnHost(url, current)) {
                    answer = url;
                }
                const std::shared_ptr<Waiter> &waiter = waiters.value(signatureKey(current, url));
                waiter->answer = answer;
                waiter->done.complete();
            }
        }
    }
}
