#pragma once
// What the share destination sheet offers of a server: its text channels that are not threads
// and that the user may open, in the server's order.
#include <QList>
#include <qcoro/qcorotask.h>

#include <memory>

#include "core/base/json.h"
#include "core/models/channel.h"

class ApiClient;

namespace home {

// The shareable channels of a "/channels" reply (its "channels" list, empty when absent).
QList<Channel> shareableTextChannels(const Json &reply);
// GET "/channels" on the server's own client; a failure is passed on.
QCoro::Task<QList<Channel>> fetchTextChannels(std::shared_ptr<ApiClient> server);

} // namespace home
