#pragma once
// The one cache of pictures fetched over the network (user avatars, role icons, activity
// pictures): decoded images in memory, bounded by count and bytes with the least recently used
// dropped first, over a disk cache of the fetched bytes in the user's cache folder. Animated
// pictures also keep their encoded bytes in memory (counted against the same bounds), so that a
// player can move them.
//
// Fetches go through http::createHttpClient, so the certificate check applies; one request per URL
// is under way at a time and every caller of that URL shares its result. The disk is read and
// written on a worker of its own (one call at a time, in the order they were made) and decoding
// runs on a worker too, so a paint that asks for a picture never waits for either: it draws its
// placeholder and the picture follows. Only http and https URLs are fetched. UI thread only.
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <list>
#include <memory>

#include "core/base/async.h"

class QNetworkAccessManager;

// Where fetched bytes stay between runs. Every call comes from the cache's disk worker, one at a
// time.
class ImageDiskStore
{
public:
    virtual ~ImageDiskStore() = default;
    // The bytes kept for `url`, or empty when there are none or they expired before `nowMs`
    // (expired bytes are dropped).
    virtual QByteArray read(const QUrl &url, qint64 nowMs) = 0;
    // Keeps `bytes` for `url`, written at `now`.
    virtual void write(const QUrl &url, const QByteArray &bytes, const QDateTime &now) = 0;
    virtual void remove(const QUrl &url) = 0;
    virtual void setLimit(qint64 bytes) = 0;
};

class NetworkImageCache : public QObject
{
    Q_OBJECT

public:
    // `diskDirectory` empty: "images" under the user's cache folder.
    explicit NetworkImageCache(const QString &diskDirectory = {}, QObject *parent = nullptr);
    // Over another disk store (tests).
    explicit NetworkImageCache(std::shared_ptr<ImageDiskStore> disk, QObject *parent = nullptr);
    // Waits for the disk worker's calls already made.
    ~NetworkImageCache() override;

    // Bounds of the memory cache: at most `maxImages` decoded images and `maxBytes` bytes of
    // pixels and kept animation bytes. Shrinking drops the least recently used at once.
    void setLimits(int maxImages, qint64 maxBytes);
    int maxImages() const { return m_maxImages; }
    qint64 maxBytes() const { return m_maxBytes; }
    // Size bound of the disk cache.
    void setDiskLimit(qint64 bytes);

    // The decoded image when it is in memory (it becomes the most recent), else a null image.
    QImage cached(const QUrl &url);
    // The encoded bytes of the picture at `url` when it is in memory and has more than one frame,
    // else empty.
    QByteArray animation(const QUrl &url) const;
    bool contains(const QUrl &url) const { return m_index.contains(url.toString()); }
    int imageCount() const { return int(m_entries.size()); }
    qint64 byteCount() const { return m_bytes; }

    // The picture at `url`: from memory, else from disk, else fetched. A null image when the URL
    // is not http(s), the fetch fails or the bytes do not decode. Never throws.
    QCoro::Task<QImage> load(QUrl url);
    // The same for widgets: `done` runs on the UI thread with the result unless `owner` died first.
    // A picture in memory is handed over at once (before this returns).
    void fetch(const QUrl &url, QObject *owner, std::function<void(const QImage &)> done);

    // Drops the URL from memory and disk (the next load fetches it again).
    void evict(const QUrl &url);
    void clearMemory();

    // Requests sent so far (tests and benchmarks).
    int networkRequests() const { return m_networkRequests; }
    // Whether a load is under way.
    bool loading() const { return !m_pending.isEmpty(); }

Q_SIGNALS:
    // A picture arrived in memory, or its load failed (`image` null).
    void loaded(const QUrl &url, const QImage &image);

private:
    struct Entry
    {
        QString key;
        QImage image;
        QByteArray animation; // encoded bytes, only for pictures with more than one frame
        qint64 bytes = 0;
    };

    QCoro::Task<QImage> loadUncached(QUrl url);
    // Runs `work` with the disk store on the disk worker.
    void onDisk(std::function<void(ImageDiskStore &)> work);
    void insert(const QString &key, const QImage &image, const QByteArray &animation = {});
    void trim();

    QNetworkAccessManager *m_client = nullptr;
    std::shared_ptr<ImageDiskStore> m_disk;
    QThreadPool m_diskWorker; // one thread: disk calls run one at a time, in order
    int m_maxImages;
    qint64 m_maxBytes;
    qint64 m_bytes = 0;
    std::list<Entry> m_entries; // least recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
    QHash<QString, async::SharedTask<QImage>> m_pending;
    int m_networkRequests = 0;
};
