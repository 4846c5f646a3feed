/*
 * Checks an address, sends one GET for it and reduces every failure to none, so a caller cannot
 * tell a refused address from a time-out.
 */
#include "core/services/cosmetics/avatar_fetch.h"

#include <QNetworkRequest>
#include <QUrl>

#include "core/api/http.h"

namespace cosmetics {

bool avatarFetchAllowed(const QString &url)
{
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !address.host().isEmpty();
}

QCoro::Task<std::optional<QByteArray>> fetchAvatarBytes(QNetworkAccessManager *client, QString url,
                                                        const QObject *owner)
{
    if (!client || !avatarFetchAllowed(url))
        co_return std::nullopt;
    // A plain request: no Authorization header, whichever host the address names.
    QNetworkRequest request{QUrl(url)};
    const http::Result result =
        co_await http::send(client, request, QByteArrayLiteral("GET"), {},
                            std::chrono::duration_cast<std::chrono::milliseconds>(kAvatarFetchTimeout), nullptr,
                            kMaxAvatarFetchBytes, owner);
    // Only a 200 counts, so a 204 or a 206 gives none too.
    if (!result.ok() || result.status != 200 || result.body.isEmpty())
        co_return std::nullopt;
    co_return result.body;
}

} // namespace cosmetics
