/*
 * Loads attachment bytes and presigned addresses through injected coroutines, and holds the
 * results in memory. AttachmentCache::load answers from the held bytes, then from the failed set,
 * then by joining or starting a shared loadOnce, which fetches, retries through a presigned
 * address, opens sealed bytes and stores them with keep. PresignCache does the same for addresses,
 * with an expiry by the clock. Either cache can be destroyed or, for attachments, cleared while a
 * coroutine is suspended, so code after a co_await checks a guard before it touches members.
 */
#include "core/bubbles/attachment_cache.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

#include "core/api/api_client.h"
#include "core/api/http.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/bubbles/media_safety.h"

namespace bubbles {
namespace {

constexpr auto kFetchTimeout = std::chrono::seconds(60);

// The arguments are taken by value because the coroutine's frame must own them across the
// suspension; a reference could dangle by the time it resumes.
QCoro::Task<std::optional<QByteArray>> fetchBytes(QPointer<QNetworkAccessManager> client, QUrl url)
{
    if (!client || !url.isValid())
        co_return std::nullopt;
    QNetworkRequest request(url);
    // Keeps Qt from saving the reply in a network disk cache, if the client has one.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    auto send = http::send(client, request, "GET", {}, kFetchTimeout, nullptr, AttachmentCache::kMaxItemBytes);
    const http::Result result = co_await std::move(send);
    if (!result.ok() || result.status < 200 || result.status >= 300) {
        qCInfo(lcAttachments).noquote() << "[attachment] fetch failed" << urlForLog(url.toString()) << "status"
                                        << result.status;
        co_return std::nullopt;
    }
    co_return std::optional<QByteArray>(result.body);
}

QCoro::Task<std::optional<PresignedUrl>> presignThrough(QPointer<ApiClient> client, QString key)
{
    if (!client)
        co_return std::nullopt;
    try {
        auto call = client->get(QStringLiteral("/uploads/presign"), {{QStringLiteral("key"), key}});
        const Json reply = co_await std::move(call);
        // The parse stays inside the try block, so an exception derived from std::exception, from
        // the request or the reading, ends as none and not in the caller.
        co_return presignFromReply(reply);
    } catch (const std::exception &e) {
        qCInfo(lcAttachments).noquote() << "[attachment] presign failed:" << QString::fromUtf8(e.what()).left(200);
    }
    co_return std::nullopt;
}

} // namespace

std::optional<PresignedUrl> presignFromReply(const Json &reply)
{
    if (!reply.is_object())
        return std::nullopt;
    const auto url = reply.find("url");
    if (url == reply.end() || !url->is_string() || url->get<std::string>().empty())
        return std::nullopt;
    PresignedUrl out{QString::fromStdString(url->get<std::string>()), std::nullopt};
    const auto expires = reply.find("expires_in");
    // A missing, fractional, zero or negative "expires_in" does not reject the address; it only
    // leaves validFor empty, and PresignCache then assumes kAssumedValidity.
    if (expires != reply.end() && expires->is_number_integer() && expires->get<qint64>() > 0)
        out.validFor = std::chrono::seconds(expires->get<qint64>());
    return out;
}

// A null opener is replaced by the refusing one, here and in setOpener, so m_opener is never null
// and loadOnce can call it unchecked.
AttachmentCache::AttachmentCache(Fetch fetch, Presign presign, std::unique_ptr<FileKeyOpener> opener, QObject *parent)
    : QObject(parent), m_fetch(std::move(fetch)), m_presign(std::move(presign)),
      m_opener(opener ? std::move(opener) : std::make_unique<RefusingFileKeyOpener>())
{}

AttachmentCache::~AttachmentCache() = default;

AttachmentCache::Fetch AttachmentCache::httpFetch(QNetworkAccessManager *client)
{
    QPointer<QNetworkAccessManager> guard(client);
    return [guard](QUrl url) { return fetchBytes(guard, std::move(url)); };
}

AttachmentCache::Presign AttachmentCache::apiPresign(ApiClient *client)
{
    QPointer<ApiClient> guard(client);
    return [guard](QString key) { return presignThrough(guard, std::move(key)); };
}

// The storage key comes first because it stays the same when a fresh address is presigned; keyed
// by address, the same file would be fetched and held again.
QString AttachmentCache::keyFor(const AttachmentRef &ref, const QString &address)
{
    if (ref.k() && !ref.k()->isEmpty())
        return *ref.k();
    if (ref.url() && !ref.url()->isEmpty())
        return *ref.url();
    return address;
}

// Keys already in the failed set stay there until clear(). A load still waiting for its bytes uses
// whichever opener is installed when they arrive.
void AttachmentCache::setOpener(std::unique_ptr<FileKeyOpener> opener)
{
    m_opener = opener ? std::move(opener) : std::make_unique<RefusingFileKeyOpener>();
}

void AttachmentCache::clear()
{
    // Loads already running compare this with the number they started with, and on a mismatch
    // neither keep their bytes nor mark their key as failed.
    ++m_generation;
    m_entries.clear();
    m_index.clear();
    m_failed.clear();
    // Those loads go on for their waiters, which hold their own handle, but a new load() of the
    // same key starts a fetch of its own.
    m_inflight.clear();
    m_bytesHeld = 0;
}

std::optional<QByteArray> AttachmentCache::peek(const AttachmentRef &ref, const QString &address) const
{
    const auto it = m_index.constFind(keyFor(ref, address));
    if (it == m_index.constEnd())
        return std::nullopt;
    return (*it)->second;
}

QCoro::Task<QByteArray> AttachmentCache::load(AttachmentRef ref, QString address)
{
    const QString key = keyFor(ref, address);
    if (const auto held = peek(ref, address))
        co_return QByteArray(*held);
    if (m_failed.contains(key))
        throw AttachmentUnavailable(QStringLiteral("previously failed"));
    auto shared = m_inflight.value(key);
    if (!shared.isValid()) {
        shared = async::SharedTask<QByteArray>::start(loadOnce(ref, address, key));
        m_inflight.insert(key, shared);
    }
    QPointer<AttachmentCache> self(this);
    // The error is caught as a value so that the in-flight entry is removed after a failure too;
    // it is rethrown only afterwards. Otherwise later calls would join the finished, failed load.
    auto waiting = caught(shared.result());
    Caught<QByteArray> bytes = co_await std::move(waiting);
    // The entry may by now belong to a newer load, started after clear(), and sameAs keeps a late
    // waiter from removing that one.
    if (self && m_inflight.value(key).sameAs(shared))
        m_inflight.remove(key);
    if (bytes.error)
        std::rethrow_exception(bytes.error);
    co_return std::move(*bytes.value);
}

QCoro::Task<QByteArray> AttachmentCache::loadOnce(AttachmentRef ref, QString address, QString key)
{
    QPointer<AttachmentCache> self(this);
    const quint64 generation = m_generation;
    auto first = m_fetch(QUrl(address));
    std::optional<QByteArray> envelope = co_await std::move(first);
    if (!self)
        throw AttachmentUnavailable(QStringLiteral("fetch failed"));
    if (!envelope) {
        // Without a storage key there is nothing to presign, so the first failure is final for
        // this load. Fetch and presign failures are not put in the failed set, so a later load()
        // tries again.
        if (!ref.k() || ref.k()->isEmpty())
            throw AttachmentUnavailable(QStringLiteral("fetch failed"));
        auto presign = m_presign(*ref.k());
        const std::optional<PresignedUrl> fresh = co_await std::move(presign);
        if (!self || !fresh)
            throw AttachmentUnavailable(QStringLiteral("presign failed"));
        auto second = m_fetch(QUrl(fresh->url));
        envelope = co_await std::move(second);
        if (!self || !envelope)
            throw AttachmentUnavailable(QStringLiteral("fetch failed after refresh"));
    }
    QByteArray plain = *envelope;
    // Only a reference with a file key is treated as sealed; without one the fetched bytes are
    // returned as they are.
    if (ref.fk() && !ref.fk()->isEmpty()) {
        const auto opened = m_opener->open(*envelope, *ref.fk());
        if (!opened) {
            if (generation == m_generation)
                m_failed.insert(key);
            throw AttachmentUnavailable(QStringLiteral("decrypt failed"));
        }
        plain = *opened;
    }
    if (generation == m_generation)
        keep(key, plain);
    co_return plain;
}

void AttachmentCache::keep(const QString &key, const QByteArray &bytes)
{
    if (bytes.size() > kMaxItemBytes)
        return;
    // A key stored again replaces its old item, whose size must leave the total before the item is
    // erased, or m_bytesHeld would drift upwards.
    if (const auto it = m_index.find(key); it != m_index.end()) {
        m_bytesHeld -= (*it)->second.size();
        m_entries.erase(*it);
        m_index.erase(it);
    }
    m_entries.emplace_back(key, bytes);
    m_index.insert(key, std::prev(m_entries.end()));
    m_bytesHeld += bytes.size();
    // With 30 and 30 MiB held, adding 10 makes 70, so the oldest 30 go and 40 remain. No item
    // exceeds 32 MiB, so the loop stops before it reaches the one just added. The index entry goes
    // before the item, as its key is read from there.
    while (m_bytesHeld > kMaxBytes && !m_entries.empty()) {
        m_bytesHeld -= m_entries.front().second.size();
        m_index.remove(m_entries.front().first);
        m_entries.pop_front();
    }
}

PresignCache::PresignCache(AttachmentCache::Presign presign, const Clock &clock)
    : m_presign(std::move(presign)), m_clock(clock)
{}

std::chrono::seconds PresignCache::keepFor(std::optional<std::chrono::seconds> validFor)
{
    // A validity of 300 s is kept for min(240, 225) = 225 s, and one of 100 s for min(40, 75) = 40
    // s. At 60 s or less the result is 0, and holds() never counts such an entry as fresh.
    const std::chrono::seconds valid = validFor.value_or(kAssumedValidity);
    // The margin, or half the validity for short-lived addresses: always less than valid.
    return std::max(std::chrono::seconds(0), std::min(valid - kSafetyMargin, valid / 2 + valid / 4));
}

bool PresignCache::holds(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    return it != m_entries.constEnd() && it->keptUntilMs > m_clock.nowMs();
}

std::optional<QString> PresignCache::peek(const QString &key) const
{
    if (!holds(key))
        return std::nullopt;
    return m_entries.value(key).url;
}

QCoro::Task<std::optional<QString>> PresignCache::address(QString key)
{
    if (holds(key))
        co_return std::optional<QString>(m_entries.value(key).url);
    auto task = lookup(key);
    co_return co_await std::move(task);
}

QCoro::Task<std::optional<QString>> PresignCache::refresh(QString key)
{
    if (m_refreshed.contains(key))
        co_return std::nullopt;
    // Marked before the lookup, so a lookup that finds nothing also uses up the key's one refresh.
    m_refreshed.insert(key);
    m_entries.remove(key);
    auto task = lookup(key);
    co_return co_await std::move(task);
}

namespace {

// A free function that owns all it needs, so it can outlive the cache. `store` captures the
// cache's pointer and may run only while `alive` is true; the waiters get the address either way.
QCoro::Task<std::optional<QString>> lookupOnce(AttachmentCache::Presign presign, QString key,
                                               std::shared_ptr<bool> alive,
                                               std::function<void(const PresignedUrl &)> store)
{
    auto call = presign(key);
    const std::optional<PresignedUrl> found = co_await std::move(call);
    if (!found)
        co_return std::nullopt;
    if (*alive)
        store(*found);
    co_return std::optional<QString>(found->url);
}

} // namespace

QCoro::Task<std::optional<QString>> PresignCache::lookup(QString key)
{
    auto shared = m_inflight.value(key);
    if (!shared.isValid()) {
        const auto store = [this, key](const PresignedUrl &found) {
            m_entries.insert(
                key, Entry{found.url, m_clock.nowMs() + std::chrono::milliseconds(keepFor(found.validFor)).count()});
        };
        shared = async::SharedTask<std::optional<QString>>::start(lookupOnce(m_presign, key, m_alive, store));
        m_inflight.insert(key, shared);
    }
    // Copied into the frame before the wait, because the cache, and m_alive with it, may be gone
    // on resuming; the flag must be read before m_inflight.
    const auto alive = m_alive;
    const std::optional<QString> url = co_await shared.result();
    if (*alive && m_inflight.value(key).sameAs(shared))
        m_inflight.remove(key);
    co_return url;
}

} // namespace bubbles
