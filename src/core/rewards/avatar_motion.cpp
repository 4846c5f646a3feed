/*
 * Decides whether the picture at an address moves, going from the cheapest test to the dearest.
 * moves() asks the cache, then the path's ending, and only then fetches the bytes and counts their
 * frames. The cache holds both kinds of answer, those from the path and those from the bytes.
 */
#include "core/rewards/avatar_motion.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include "core/api/http.h"

namespace {

QString lowerPath(const QString &url)
{
    // QUrl::path() leaves out the query and fragment, so "/A.GIF?size=64" becomes "/a.gif" and the
    // ending can be compared directly.
    const QUrl parsed(url);
    return parsed.isValid() ? parsed.path().toLower() : QString();
}

} // namespace

rewards::AvatarMotion::AvatarMotion(Fetch fetch, QObject *parent) : QObject(parent), m_fetch(std::move(fetch))
{
    // With a given fetch no client is made and m_http stays null, so download() may run only when
    // m_fetch is empty.
    if (!m_fetch)
        m_http = http::createHttpClient(this);
}

bool rewards::AvatarMotion::isCappedAnimated(const QString &url)
{
    return lowerPath(url).endsWith(QLatin1String(".anim.gif"));
}

int rewards::AvatarMotion::frameCount(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Counting scans the file's blocks; no frame is decoded, and none could take more than the limit.
    reader.setAllocationLimit(kAllocationLimitMb);
    if (!reader.canRead())
        return 0;
    return std::max(reader.imageCount(), 0);
}

QCoro::Task<QByteArray> rewards::AvatarMotion::download(QString url)
{
    QNetworkRequest request{QUrl(url)};
    const http::Result result =
        co_await http::send(m_http, request, QByteArrayLiteral("GET"), {},
                            std::chrono::duration_cast<std::chrono::milliseconds>(kTimeout), nullptr, kMaxBytes, this);
    if (!result.ok() || result.status != 200)
        co_return QByteArray();
    co_return result.body;
}

QCoro::Task<bool> rewards::AvatarMotion::moves(QString url)
{
    if (const std::optional<bool> known = m_known.get(url))
        co_return *known;
    const QString path = lowerPath(url);
    if (!path.endsWith(QLatin1String(".gif")) && !path.endsWith(QLatin1String(".webp"))) {
        m_known.put(url, false);
        co_return false;
    }
    ++m_fetches;
    // This object can be destroyed while the fetch is awaited. The pointer then turns null, and
    // the coroutine must leave before it touches m_known.
    QPointer<AvatarMotion> self(this);
    QByteArray bytes;
    if (m_fetch)
        bytes = co_await m_fetch(url);
    else
        bytes = co_await download(url);
    if (!self)
        co_return false;
    // A failed fetch is not kept: the next check tries again.
    if (bytes.isEmpty())
        co_return false;
    // Bytes that are not an image count 0 frames and are kept as not moving, unlike an empty
    // answer.
    const bool moving = frameCount(bytes) > 1;
    m_known.put(url, moving);
    co_return moving;
}
