#pragma once
// The bytes of a picture already in use (a server's icon, a member's avatar), fetched again so it
// can be re-framed. Only http and https addresses are fetched; anything else gives none without
// a request.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace server_settings {

inline constexpr std::chrono::seconds kPictureFetchTimeout{15};

// An absolute http(s) address with a host.
bool refetchable(const QString &url);
// A plain GET: the body when the answer is 200 and not empty, else none (also on any failure).
QCoro::Task<std::optional<QByteArray>> fetchPictureBytes(QString url);

} // namespace server_settings
