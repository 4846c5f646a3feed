/*
 * Checks an address and downloads it with a client made for that one request; every kind of
 * failure ends as an empty optional.
 */
#include "core/server_settings/picture_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

#include "core/api/http.h"

namespace server_settings {

bool refetchable(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == u"http" || scheme == u"https") && !u.host().isEmpty();
}

QCoro::Task<std::optional<QByteArray>> fetchPictureBytes(QString url)
{
    if (!refetchable(url))
        co_return std::nullopt;
    // The coroutine frame owns the client, so it outlives the await; destroying it earlier would
    // take the running request with it.
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    auto sending = http::send(client.get(), QNetworkRequest(QUrl(url)), "GET", {}, kPictureFetchTimeout);
    const http::Result r = co_await std::move(sending);
    if (!r.ok() || r.status != 200 || r.body.isEmpty())
        co_return std::nullopt;
    co_return r.body;
}

} // namespace server_settings
