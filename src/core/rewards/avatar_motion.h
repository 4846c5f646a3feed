#pragma once
// Whether an avatar address shows a picture that moves (a GIF or WebP of more than one frame),
// one per session (SessionContext::avatarMotion()). Only addresses whose path ends in ".gif" or
// ".webp" are fetched: a GET of at most 10 MiB within 15 s, counted only for a 200 with a body.
// The frames are counted by the image reader under an allocation limit, which scans the file
// without decoding a frame. Answers are kept for the last 256 addresses; a failed fetch is not
// kept, so the next check fetches again. Never fails: a failure is "does not move".
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

#include "core/cache/lru_cache.h"

class QNetworkAccessManager;

namespace rewards {

class AvatarMotion : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 10 * 1024 * 1024;
    static constexpr int kKeptUrls = 256;
    static constexpr auto kTimeout = std::chrono::seconds(15);
    // The reader's allocation limit in MiB (a frame beyond it is refused, not decoded).
    static constexpr int kAllocationLimitMb = 64;

    // Fetches the bytes of an address: empty on any failure. Tests give their own.
    using Fetch = std::function<QCoro::Task<QByteArray>(QString url)>;
    explicit AvatarMotion(Fetch fetch = {}, QObject *parent = nullptr);

    // Whether the service stores the address in its animated form (".anim.gif"), which always plays.
    static bool isCappedAnimated(const QString &url);
    // The frame count of image bytes, or 0 when they do not read as an image.
    static int frameCount(const QByteArray &bytes);

    QCoro::Task<bool> moves(QString url);
    int fetches() const { return m_fetches; }

private:
    QCoro::Task<QByteArray> download(QString url);

    Fetch m_fetch;
    QNetworkAccessManager *m_http = nullptr;
    LruCache<QString, bool> m_known{kKeptUrls};
    int m_fetches = 0;
};

} // namespace rewards
