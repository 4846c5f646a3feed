#pragma once
// Aims `session`'s community socket at a server and completes only once that server has
// accepted its sign-in (its "ready" frame). A server sends its events to accepted sockets only,
// so a test that goes on after this hears everything sent from then on, however long the socket
// took to open or however often it had to try.
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/context/session_context.h"

namespace testsupport {

inline QCoro::Task<> joinCommunitySocket(SessionContext &session, QString baseUrl)
{
    co_await ApiConfig::setCurrentCommunityBaseUrl(session, baseUrl, /*isServerOnline=*/false);
    WsClient &socket = *session.api().communityWs;
    // Listening before the first attempt, so the answer cannot pass unheard; a failed attempt
    // reconnects by itself and the listener stays.
    auto accepted = std::make_shared<async::CompletionSignal>();
    reactive::Subscription listening =
        socket.on(QStringLiteral("ready")).listen(accepted.get(), [done = accepted.get()](const Json &) {
            done->complete();
        });
    co_await socket.connect();
    co_await accepted->wait();
    listening.cancel();
}

// The same for the central service's socket `ws` (the session's core socket).
inline QCoro::Task<> joinCoreSocket(std::shared_ptr<WsClient> ws)
{
    auto accepted = std::make_shared<async::CompletionSignal>();
    reactive::Subscription listening =
        ws->on(QStringLiteral("ready")).listen(accepted.get(), [done = accepted.get()](const Json &) {
            done->complete();
        });
    co_await ws->connect();
    co_await accepted->wait();
    listening.cancel();
}

} // namespace testsupport
