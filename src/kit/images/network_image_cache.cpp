/*
 * Pictures are looked up in memory first, then on disk, then on the network. load() answers from
 * memory or joins the pending load of the same URL, and loadUncached() does the rest: it reads the
 * disk store, sends the request, decodes on a worker, then inserts the result and emits `loaded`.
 * Entries sit in a list ordered by use, with a hash from URL text to list position, and both
 * change together with the byte count. Disk calls all go through one single-threaded pool, so they
 * run in the order they were queued.
 */
#include "kit/images/network_image_cache.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "core/api/http.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"

namespace {

// Whichever bound is reached first drops entries. A 2048 x 2048 picture at 4 bytes per pixel takes
// 16 MiB, so nine of them (144 MiB) fit and a tenth drops the oldest, long before 200 images.
constexpr int kDefaultMaxImages = 200;
constexpr qint64 kDefaultMaxBytes = 150LL * 1024 * 1024;
constexpr qint64 kDefaultDiskBytes = 200LL * 1024 * 1024;
constexpr auto kFetchTimeout = std::chrono::seconds(30);
constexpr int kMaxRedirects = 3; // on the picture's own origin
// How long a picture on disk is used without asking the server again.
constexpr qint64 kDiskLifetimeSecs = 7LL * 24 * 3600;
// Larger pictures are decoded scaled down to this side (pixels), which bounds the memory one
// hostile or careless upload can take.
constexpr int kMaxDecodedSide = 2048;
// Bodies above this are not decoded at all.
constexpr qint64 kMaxBodyBytes = 32LL * 1024 * 1024;

bool fetchable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// A null `image` stands for a body that was empty, too large or undecodable.
struct Decoded
{
    QImage image;
    bool animated = false;
};

// Runs on a worker: the first frame, scaled down when it exceeds the side limit, premultiplied
// for fast painting, and whether more frames follow.
Decoded decode(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxBodyBytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size is asked for before the pixels are decoded, so the scaled size can be set in time
    // for read(). For example, 4096 x 1024 becomes 2048 x 512. Both sides have the same limit, so
    // a picture turned by its orientation data stays within it too.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxDecodedSide || size.height() > kMaxDecodedSide))
        reader.setScaledSize(size.scaled(kMaxDecodedSide, kMaxDecodedSide, Qt::KeepAspectRatio));
    // A count of 0 means the reader cannot tell yet, so only an exact 1 rules animation out here.
    const bool animated = reader.supportsAnimation() && reader.imageCount() != 1;
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // A reader that cannot count its frames ahead tells after the first one.
    const bool more = animated && (reader.imageCount() > 1 || reader.canRead());
    // Only pictures with an alpha channel need blending; the others get the opaque format. Both
    // take 4 bytes per pixel, which the byte bound of the memory cache counts.
    return {image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32),
            more};
}

// The fetched bytes in a QNetworkDiskCache folder, each kept for kDiskLifetimeSecs. The disk cache
// is made without a thread: only the disk worker calls it, and it may die on that worker.
class NetworkDiskStore final : public ImageDiskStore
{
public:
    explicit NetworkDiskStore(const QString &directory) : m_cache(std::make_unique<QNetworkDiskCache>())
    {
        QString dir = directory;
        if (dir.isEmpty())
            dir = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                      .filePath(QStringLiteral("images"));
        m_cache->setCacheDirectory(dir);
        m_cache->setMaximumCacheSize(kDefaultDiskBytes);
        // A pool may end an idle thread and start another for later work, so the cache object is
        // tied to no thread at all.
        m_cache->moveToThread(nullptr);
    }

    // Empty bytes mean a miss, whether the URL is unknown, expired or has lost its data. The
    // caller then goes to the network.
    QByteArray read(const QUrl &url, qint64 nowMs) override
    {
        const QNetworkCacheMetaData meta = m_cache->metaData(url);
        if (!meta.isValid())
            return {};
        if (meta.expirationDate().isValid() && meta.expirationDate().toMSecsSinceEpoch() < nowMs) {
            m_cache->remove(url);
            return {};
        }
        // data() hands over ownership of the device, and may answer null.
        std::unique_ptr<QIODevice> device(m_cache->data(url));
        return device ? device->readAll() : QByteArray();
    }

    void write(const QUrl &url, const QByteArray &bytes, const QDateTime &now) override
    {
        QNetworkCacheMetaData meta;
        meta.setUrl(url);
        meta.setSaveToDisk(true);
        meta.setLastModified(now);
        meta.setExpirationDate(now.addSecs(kDiskLifetimeSecs));
        // prepare() may answer null, and then nothing is kept. insert() takes the device over, so
        // it must not be deleted or used after that.
        if (QIODevice *device = m_cache->prepare(meta)) {
            device->write(bytes);
            m_cache->insert(device);
        }
    }

    void remove(const QUrl &url) override { m_cache->remove(url); }
    void setLimit(qint64 bytes) override { m_cache->setMaximumCacheSize(bytes); }

private:
    std::unique_ptr<QNetworkDiskCache> m_cache;
};

} // namespace

NetworkImageCache::NetworkImageCache(const QString &diskDirectory, QObject *parent)
    : NetworkImageCache(std::make_shared<NetworkDiskStore>(diskDirectory), parent)
{}

NetworkImageCache::NetworkImageCache(std::shared_ptr<ImageDiskStore> disk, QObject *parent)
    : QObject(parent), m_disk(std::move(disk)), m_maxImages(kDefaultMaxImages), m_maxBytes(kDefaultMaxBytes)
{
    m_client = http::createHttpClient(this);
    m_diskWorker.setMaxThreadCount(1);
    m_diskWorker.setObjectName(QStringLiteral("image disk"));
}

// Waits so that queued writes and removals reach the disk. Loads still suspended at this point
// find their QPointer null when they resume, and end with a null image without touching the
// members.
NetworkImageCache::~NetworkImageCache()
{
    m_diskWorker.waitForDone();
}

// Negative limits count as 0, and a limit of 0 keeps nothing in memory.
void NetworkImageCache::setLimits(int maxImages, qint64 maxBytes)
{
    m_maxImages = qMax(0, maxImages);
    m_maxBytes = qMax<qint64>(0, maxBytes);
    trim();
}

void NetworkImageCache::setDiskLimit(qint64 bytes)
{
    onDisk([bytes](ImageDiskStore &disk) { disk.setLimit(bytes); });
}

// The job holds its own reference to the store. Since jobs run in order, a removal queued after a
// write of the same URL takes effect after it.
void NetworkImageCache::onDisk(std::function<void(ImageDiskStore &)> work)
{
    m_diskWorker.start([disk = m_disk, work = std::move(work)] { work(*disk); });
}

QImage NetworkImageCache::cached(const QUrl &url)
{
    auto it = m_index.find(url.toString());
    if (it == m_index.end())
        return {};
    // Moving the entry to the back marks it as most recent. splice() keeps list iterators valid,
    // so the index needs no update.
    m_entries.splice(m_entries.end(), m_entries, it.value());
    return it.value()->image;
}

// Leaves the order of use alone, unlike cached().
QByteArray NetworkImageCache::animation(const QUrl &url) const
{
    const auto it = m_index.constFind(url.toString());
    return it == m_index.constEnd() ? QByteArray() : it.value()->animation;
}

void NetworkImageCache::insert(const QString &key, const QImage &image, const QByteArray &animation)
{
    // An entry for the same URL goes first, so its bytes are not counted twice and the list holds
    // one entry per key.
    if (auto it = m_index.find(key); it != m_index.end()) {
        m_bytes -= it.value()->bytes;
        m_entries.erase(it.value());
        m_index.erase(it);
    }
    const qint64 bytes = image.sizeInBytes() + animation.size();
    m_entries.push_back(Entry{key, image, animation, bytes});
    m_index.insert(key, std::prev(m_entries.end()));
    m_bytes += bytes;
    // The new entry is last in line to be dropped, but it goes too when it exceeds the byte bound
    // by itself.
    trim();
}

// The front is the least recently used, because insert() and cached() both put entries at the
// back. The list, the index and `m_bytes` must shrink together.
void NetworkImageCache::trim()
{
    while (!m_entries.empty() && (int(m_entries.size()) > m_maxImages || m_bytes > m_maxBytes)) {
        m_bytes -= m_entries.front().bytes;
        m_index.remove(m_entries.front().key);
        m_entries.pop_front();
    }
}

// Memory is cleared before this returns, while the disk removal is only queued. A load started
// afterwards queues its read behind that removal, so it does not see the old bytes.
void NetworkImageCache::evict(const QUrl &url)
{
    const QString key = url.toString();
    if (auto it = m_index.find(key); it != m_index.end()) {
        m_bytes -= it.value()->bytes;
        m_entries.erase(it.value());
        m_index.erase(it);
    }
    onDisk([url](ImageDiskStore &disk) { disk.remove(url); });
}

// Leaves the disk and the loads under way alone.
void NetworkImageCache::clearMemory()
{
    m_entries.clear();
    m_index.clear();
    m_bytes = 0;
}

// Takes the URL by value, because a coroutine outlives the call and a reference could dangle while
// it is suspended.
QCoro::Task<QImage> NetworkImageCache::load(QUrl url)
{
    const QString key = url.toString();
    QImage hit = cached(url);
    if (!hit.isNull())
        co_return hit;
    if (!fetchable(url))
        co_return QImage();
    // The shared task is found by URL text, so a second caller waits for the first one's result
    // instead of starting another request.
    auto pending = m_pending.value(key);
    if (!pending.isValid()) {
        // The load runs up to its first wait inside start(). If it ended there, its own removal of
        // the key came before this insert, and the key would stay for good.
        pending = async::SharedTask<QImage>::start(loadUncached(url));
        // A load that finished at once (nothing to wait for) must not linger as pending.
        if (!pending.isDone())
            m_pending.insert(key, pending);
    }
    QImage image = co_await pending.result();
    co_return image;
}

QCoro::Task<QImage> NetworkImageCache::loadUncached(QUrl url)
{
    // The cache may be destroyed during any wait, so `self` is checked after each one before a
    // member is used.
    QPointer<NetworkImageCache> self(this);
    const QString key = url.toString();
    auto reading = QtConcurrent::run(&m_diskWorker, [disk = m_disk, url, now = QDateTime::currentMSecsSinceEpoch()] {
        return disk->read(url, now);
    });
    QByteArray bytes = co_await std::move(reading);
    if (!self)
        co_return QImage();
    const bool fromDisk = !bytes.isEmpty();
    if (!fromDisk) {
        // Counts once per load, however many redirects follow.
        ++m_networkRequests;
        QNetworkRequest request(url);
        // The bytes are kept by the disk store below, once they have proved to decode.
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // A redirect is followed only on the picture's own origin: a picture must not send the
        // reader to another host (an address it names, or one inside the reader's network).
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        http::Result result;
        // `hop` counts the redirects followed, so at most four requests go out: the first and
        // three more. Each wait gets the full time-out.
        for (int hop = 0;; ++hop) {
            auto send = http::send(m_client, request, QByteArrayLiteral("GET"), {}, kFetchTimeout);
            result = co_await std::move(send);
            if (!self)
                co_return QImage();
            const QByteArray location = result.header("Location");
            const QUrl next = request.url().resolved(QUrl(QString::fromUtf8(location)));
            const bool redirect = result.status == 301 || result.status == 302 || result.status == 303 ||
                                  result.status == 307 || result.status == 308;
            if (!result.ok() || !redirect || location.isEmpty() || hop >= kMaxRedirects ||
                !next.isValid() || next.scheme() != request.url().scheme() || next.host() != request.url().host() ||
                next.port() != request.url().port())
                break;
            request.setUrl(next);
        }
        // A redirect that was not followed ends here with its 3xx status, so it counts as a failed
        // fetch and leaves `bytes` empty.
        if (result.ok() && result.status >= 200 && result.status < 300) {
            bytes = result.body;
        } else {
            // The host is enough to tell which server failed; the path may carry private ids.
            qCInfo(lcImages).noquote() << "[images] fetch failed:" << logsafe::text(url.host())
                                       << (result.ok() ? QString::number(result.status)
                                                       : logsafe::text(result.errorText));
        }
    }
    QImage image;
    bool animated = false;
    if (!bytes.isEmpty()) {
        // Runs on the global pool, so a slow decode does not hold up the disk worker.
        auto future = QtConcurrent::run(decode, bytes);
        Decoded decoded = co_await std::move(future);
        if (!self)
            co_return QImage();
        image = std::move(decoded.image);
        animated = decoded.animated;
    }
    if (image.isNull() && fromDisk) {
        // Unreadable bytes on disk: drop them so the next load asks the server.
        onDisk([url](ImageDiskStore &disk) { disk.remove(url); });
    } else if (!image.isNull()) {
        // Bytes that came from disk are not written again, so their seven days run from the fetch
        // and not from the last use.
        if (!fromDisk)
            onDisk([url, bytes, now = QDateTime::currentDateTime()](ImageDiskStore &disk) {
                disk.write(url, bytes, now);
            });
        // A still picture keeps no encoded bytes, which is how animation() tells the two apart.
        insert(key, image, animated ? bytes : QByteArray());
    }
    // The key goes before the signal, so a slot that loads the same URL after a failure starts a
    // new attempt instead of joining this finished one.
    m_pending.remove(key);
    Q_EMIT loaded(url, image);
    co_return image;
}

namespace {
QCoro::Task<> deliver(NetworkImageCache *cache, QUrl url, QPointer<QObject> owner,
                      std::function<void(const QImage &)> done)
{
    auto task = cache->load(url);
    QImage image = co_await std::move(task);
    // A null owner looks the same as one that died, so `done` is then skipped.
    if (owner)
        done(image);
}
} // namespace

void NetworkImageCache::fetch(const QUrl &url, QObject *owner, std::function<void(const QImage &)> done)
{
    // A picture in memory skips the coroutine, so a widget can show it without a placeholder in
    // between.
    QImage hit = cached(url);
    if (!hit.isNull()) {
        done(hit);
        return;
    }
    async::detach(deliver(this, url, QPointer<QObject>(owner), std::move(done)), "image fetch");
}
