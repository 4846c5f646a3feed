#pragma once
// Downloading the current avatar so that it can be placed again: a plain GET of an http or https
// address (never with the session's token), at most 8 MiB within 15 s, answered 200 with a body.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QObject;

namespace cosmetics {

inline constexpr qint64 kMaxAvatarFetchBytes = 8LL * 1024 * 1024;
inline constexpr std::chrono::seconds kAvatarFetchTimeout{15};

// Whether an address may be fetched: http or https with a host.
bool avatarFetchAllowed(const QString &url);
// The bytes, or none for any other address, status, an empty or larger body, a time-out or a
// transport failure.
QCoro::Task<std::optional<QByteArray>> fetchAvatarBytes(QNetworkAccessManager *client, QString url,
                                                        const QObject *owner = nullptr);

} // namespace cosmetics
