#pragma once
// The road a game's adapter takes to the call's server: one request (verb, path, query, body),
// one file upload, and the server's base address. The voice room fills it from the call's
// community client; tests fill it with fakes.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/base/json.h"

namespace activities {

struct GameServer
{
    using Query = QList<QPair<QString, QString>>;
    // Fails as the API client does (ApiException, NetworkException, ...).
    std::function<QCoro::Task<Json>(QByteArray verb, QString path, Query query, std::optional<Json> body)> request;
    std::function<QCoro::Task<Json>(QString path, QByteArray bytes, QString fileName, std::optional<QString> mime)>
        upload;
    // The server's base address, "" when there is no server for the call.
    std::function<QString()> baseUrl;
};

} // namespace activities
