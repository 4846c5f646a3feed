#pragma once
// One websocket to one server (the central service or a community server): derives the socket URL
// from the server's REST base URL, authenticates with its first frame, publishes every incoming
// JSON object on an all-frames stream and on a stream per event type, reports its connection state
// and reconnects with a jittered exponential back-off. It knows nothing of what events mean.
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/base/json.h"
#include "core/base/reactive.h"

class QWebSocket;
class TimerHandle;
class TimerSource;
class TokenManager;

namespace api {
// Every websocket of the program is made here, so connection-wide settings (such as the
// certificate check) are attached in one place.
QWebSocket *createWebSocket(QObject *parent);
} // namespace api

enum class WsConnectionState { disconnected, connecting, connected };
QString toString(WsConnectionState state);

// `send` on a client that is not connected.
class WsStateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The socket URL derived from the base URL cannot be parsed.
class WsUrlError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class WsClient : public QObject
{
    Q_OBJECT
public:
    // The largest message (and single frame) a socket takes, in bytes; a longer one closes the
    // socket (close code 1009) before its payload is held.
    static constexpr qint64 kMaxMessageBytes = 16LL * 1024 * 1024;

    // Does not connect. The token comes from `tokens`: with `authBaseUrl` the one of that server's
    // session namespace; without it, the current session's. Reconnects wait on `timers`. Neither
    // is owned; both outlive the socket.
    WsClient(TimerSource &timers, TokenManager &tokens, const QString &url,
             std::optional<QString> authBaseUrl = std::nullopt, QObject *parent = nullptr);
    ~WsClient() override;

    // The socket URL for a REST base URL: the scheme mapped to ws/wss (a bare host gets "wss://"),
    // and "/ws" after any path. Prefix and suffix tests are case-sensitive.
    static QString socketUrlFor(const QString &baseUrl);

    // Completes when the attempt has ended (connected or failed). Does nothing unless
    // disconnected. Throws WsUrlError (leaving the client disconnected, with no retry) when the
    // socket URL does not parse.
    QCoro::Task<> connect();
    // Closes on the caller's behalf; no reconnect follows.
    void disconnect();
    // A disabled client does not connect; disabling also disconnects. Enabling does not connect.
    void setDisabled(bool disabled);
    // Writes `frame` as one JSON text frame. Throws WsStateError unless connected.
    void send(const Json &frame);

    // Frames whose "type" (a number as its decimal text) equals `type`. The stream lives as long
    // as the client, so listeners survive reconnects.
    reactive::Broadcast<Json> &on(const QString &type);
    // Every decoded frame; its listeners hear a frame before the per-type listeners do.
    reactive::Broadcast<Json> &onMessage() { return m_messageController; }
    reactive::Broadcast<WsConnectionState> &connectionStateStream() { return m_stateController; }

    WsConnectionState state() const { return m_state; }
    const QString &baseUrl() const { return m_baseUrl; }
    const QString &wsUrl() const { return m_wsUrl; }
    bool hasUrl() const { return m_hasUrl; }
    const std::optional<QString> &authBaseUrl() const { return m_authBaseUrl; }
    bool isDisabled() const { return m_disabled; }
    qint64 generation() const { return m_generation; }
    int backoffSeconds() const { return m_backoffSeconds; }

    // Tests: the jitter source shared by every client, returning values in [0, 1). An empty
    // function restores the unseeded process-wide generator.
    static void setJitterForTesting(std::function<double()> next);

private:
    struct Attempt;

    QCoro::Task<> fetchTokenAndAttempt();
    QCoro::Task<std::optional<QString>> fetchToken();
    QCoro::Task<> attempt(QString token);
    void onOpened(QWebSocket *ws, const std::shared_ptr<Attempt> &attempt);
    void onOpenFailed(QWebSocket *ws, const std::shared_ptr<Attempt> &attempt);
    void onChannelError(QWebSocket *ws);
    void onChannelDone(QWebSocket *ws);
    void keepBackoffAfterRefusal(QWebSocket *ws);
    void onText(QWebSocket *ws, const QString &text);
    void dropChannel();
    void forgetOpening(const std::shared_ptr<Attempt> &attempt);
    void scheduleReconnect();
    void onReconnectTimer();
    bool reconnectAllowed() const;
    void setState(WsConnectionState state);

    QString m_wsUrl;
    qint64 m_generation = 0;
    QString m_baseUrl;
    bool m_hasUrl = false;
    std::optional<QString> m_authBaseUrl;
    QPointer<QWebSocket> m_channel;
    // The socket of the attempt still opening, and that attempt: disconnect() ends both.
    QPointer<QWebSocket> m_opening;
    std::shared_ptr<Attempt> m_openingRun;
    // The current channel's loss has already scheduled its reconnect (an error is usually
    // followed by the end of the stream; one loss gets one reconnect).
    bool m_lossScheduled = false;
    WsConnectionState m_state = WsConnectionState::disconnected;
    reactive::Broadcast<WsConnectionState> m_stateController;
    std::map<QString, reactive::Broadcast<Json>> m_typeControllers;
    reactive::Broadcast<Json> m_messageController;
    bool m_closedByCaller = false;
    int m_backoffSeconds = 1;
    int m_backoffBeforeOpen = 1; // what the back-off was before the current channel opened
    TimerSource &m_timers;
    TokenManager &m_tokens;
    std::shared_ptr<TimerHandle> m_reconnectTimer;
    bool m_disabled = false;
};
