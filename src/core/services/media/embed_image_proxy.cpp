#include "core/services/media/embed_image_proxy.h"

#include <QMetaObject>
#include <QUrl>

#include <utility>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/context/session_context.h"
#include "core/services/media/link_preview_service.h"

namespace {
void embedLog(const QString &line)
{
    qCInfo(lcMedia).noquote() << QStringLiteral("[embeds] ") + line;
}

int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : 0;
}

enum class ChunkOutcome { answered, notSigning, failed };

struct ChunkResult
{
    ChunkOutcome outcome = ChunkOutcome::failed;
    QHash<QString, QString> signedUrls;
};

QCoro::Task<ChunkResult> signChunk(std::shared_ptr<ApiClient> client, QStringList urls, QString base)
{
    ChunkResult result;
    std::optional<Json> answer;
    try {
        Json list = Json::array();
        for (const QString &url : urls)
            list.push_back(url);
        auto request = client->post(QStringLiteral("/unfurl/sign"), Json{{"urls", list}});
        Json value = co_await std::move(request);
        answer.emplace(std::move(value));
    } catch (const ApiException &e) {
        if (e.status == 404 || e.status == 405)
            result.outcome = ChunkOutcome::notSigning;
        else
            embedLog(QStringLiteral("signing failed: HTTP %1").arg(e.status));
    } catch (...) {
        embedLog(QStringLiteral("signing failed: ") + logsafe::text(failureText(std::current_exception())));
    }
    if (answer) {
        result.outcome = ChunkOutcome::answered;
        result.signedUrls = embed_images::signedUrlsOf(*answer, base);
    }
    co_return result;
}
} // namespace

// Callers of one URL share its waiter, so the URL is sent once.
struct EmbedImageProxy::Waiter
{
    async::CompletionSignal done;
    Answer answer;
};

QHash<QString, QString> embed_images::signedUrlsOf(const Json &answer, const QString &baseUrl)
{
    QHash<QString, QString> out;
    const Json *urls = json::member(answer, "urls");
    if (!urls || !urls->is_object())
        return out;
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
    return picture.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
           picture.port(defaultPort(scheme)) == base.port(defaultPort(scheme));
}

EmbedImageProxy::EmbedImageProxy(SessionContext &session, QObject *parent) : QObject(parent), m_session(session) {}

EmbedImageProxy &EmbedImageProxy::instance()
{
    return SessionContext::current().embedImages();
}

QString EmbedImageProxy::base() const
{
    return ApiConfig::currentCommunityBaseUrl(m_session.api());
}

std::optional<EmbedImageProxy::Answer> EmbedImageProxy::resolveNow(const QString &url)
{
    const QString current = base();
    if (const auto signature = m_signed.get(signatureKey(current, url))) {
        if (Clock::nowMs() - signature->storedAtMs < kSignatureLife.count())
            return Answer(signature->signedUrl);
    }
    if (m_nonSigningBases.contains(current))
        return embed_images::isOnHost(url, current) ? Answer(url) : Answer();
    return std::nullopt;
}

QCoro::Task<EmbedImageProxy::Answer> EmbedImageProxy::resolve(QString url)
{
    if (std::optional<Answer> now = resolveNow(url))
        co_return std::move(*now);
    std::shared_ptr<Waiter> waiter = m_pending.value(url);
    if (!waiter) {
        waiter = std::make_shared<Waiter>();
        m_pending.insert(url, waiter);
        m_pendingOrder.append(url);
    }
    scheduleFlush();
    co_await waiter->done.wait();
    co_return Answer(waiter->answer);
}

void EmbedImageProxy::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { async::detach(this, flush(), "signing embed pictures"); }, Qt::QueuedConnection);
}

QCoro::Task<> EmbedImageProxy::flush()
{
    async::OwnerGuard guard(this);
    m_flushScheduled = false;
    const QStringList order = std::exchange(m_pendingOrder, {});
    const QHash<QString, std::shared_ptr<Waiter>> waiters = std::exchange(m_pending, {});
    const QString current = base();
    const std::shared_ptr<ApiClient> client = ApiConfig::communityApi(m_session.api());

    for (qsizetype start = 0; start < order.size(); start += kChunkSize) {
        const QStringList chunk = order.mid(start, kChunkSize);
        ChunkResult result;
        if (client && !current.isEmpty()) {
            auto signing = signChunk(client, chunk, current);
            result = co_await std::move(signing);
        }
        const bool alive = bool(guard);
        if (alive && result.outcome == ChunkOutcome::notSigning) {
            embedLog(QStringLiteral("server does not sign pictures: ") + logsafe::url(current));
            m_nonSigningBases.insert(current);
        }
        const qint64 now = Clock::nowMs();
        for (const QString &url : chunk) {
            Answer answer;
            if (result.outcome == ChunkOutcome::answered) {
                if (const auto it = result.signedUrls.constFind(url); it != result.signedUrls.constEnd()) {
                    answer = it.value();
                    if (alive)
                        m_signed.put(signatureKey(current, url), Signature{now, it.value()});
                }
            } else if (result.outcome == ChunkOutcome::notSigning && embed_images::isOnHost(url, current)) {
                answer = url;
            }
            const std::shared_ptr<Waiter> &waiter = waiters.value(url);
            waiter->answer = answer;
            waiter->done.complete();
        }
    }
}
