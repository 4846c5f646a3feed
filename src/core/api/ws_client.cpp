#include "core/api/ws_client.h"

#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <cmath>
#include <random>
#include <utility>

#include "core/api/shared_get_epoch.h"
#include "core/api/token_manager.h"
#include "core/api/trust_store.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/heap.h"
#include "core/base/json_reader.h"
#include "core/base/log.h"

namespace {
constexpr int kMaxBackoffSeconds = 30;
constexpr qsizetype kLargeFrameChars = 256 * 1024; // past this a frame gives its freed heap back
// How long a channel we dropped may take to finish its closing handshake before it is deleted.
constexpr auto kCloseGrace = std::chrono::seconds(5);

// One generator for every client, seeded from the system's entropy.
// Process-wide: the random source of the reconnect jitter (tests fix it); it holds no state of a client.
std::function<double()> &jitterOverride()
{
    static std::function<double()> fn;
    return fn;
}

double nextJitter()
{
    if (auto &fn = jitterOverride())
        return fn();
    static std::mt19937_64 engine{std::random_device{}()};
    // 53 random bits: uniform in [0, 1), never 1.
    return double(engine() >> 11) * 0x1.0p-53;
}

// Closes a channel we no longer want and deletes it once closed.
void discard(QWebSocket *ws)
{
    if (!ws)
        return;
    QObject::disconnect(ws, nullptr, nullptr, nullptr);
    if (ws->state() == QAbstractSocket::ConnectedState) {
        QObject::connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
        QTimer::singleShot(kCloseGrace, ws, &QObject::deleteLater);
        ws->close();
    } else {
        ws->abort();
        ws->deleteLater();
    }
}
} // namespace

namespace api {
QWebSocket *createWebSocket(QObject *parent)
{
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, parent);
    socket->setMaxAllowedIncomingMessageSize(quint64(WsClient::kMaxMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(WsClient::kMaxMessageBytes));
    attachPinCheck(socket); // self-hosted servers' pinned certificates
    return socket;
}
} // namespace api

QString toString(WsConnectionState state)
{
    switch (state) {
    case WsConnectionState::connecting:
        return QStringLiteral("WsConnectionState.connecting");
    case WsConnectionState::connected:
        return QStringLiteral("WsConnectionState.connected");
    case WsConnectionState::disconnected:
        break;
    }
    return QStringLiteral("WsConnectionState.disconnected");
}

// One connect attempt: settled by the first of "ready", "failed" or "socket destroyed".
struct WsClient::Attempt
{
    qint64 generation = 0;
    QString token;
    bool settled = false;
    async::CompletionSignal done;
};

WsClient::WsClient(TimerSource &timers, TokenManager &tokens, const QString &url, std::optional<QString> authBaseUrl,
                   QObject *parent)
    : QObject(parent), m_wsUrl(socketUrlFor(url)), m_baseUrl(url.trimmed()), m_hasUrl(!m_baseUrl.isEmpty()),
      m_authBaseUrl(std::move(authBaseUrl)), m_timers(timers), m_tokens(tokens)
{}

WsClient::~WsClient()
{
    // Attempts still under way see a newer generation and leave this object alone.
    m_closedByCaller = true;
    ++m_generation;
    if (m_reconnectTimer)
        m_reconnectTimer->cancel();
}

QString WsClient::socketUrlFor(const QString &baseUrl)
{
    QString url = baseUrl.trimmed();
    if (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    if (url.startsWith(QLatin1String("https://")))
        url = QStringLiteral("wss://") + url.mid(8);
    else if (url.startsWith(QLatin1String("http://")))
        url = QStringLiteral("ws://") + url.mid(7);
    else if (!url.startsWith(QLatin1String("ws://")) && !url.startsWith(QLatin1String("wss://")))
        url = QStringLiteral("wss://") + url;
    if (url.endsWith(QLatin1String("/ws")))
        return url;
    if (url.endsWith(QLatin1Char('/')))
        return url + QStringLiteral("ws");
    return url + QStringLiteral("/ws");
}

void WsClient::setJitterForTesting(std::function<double()> next)
{
    jitterOverride() = std::move(next);
}

reactive::Broadcast<Json> &WsClient::on(const QString &type)
{
    return m_typeControllers[type];
}

QCoro::Task<> WsClient::connect()
{
    if (m_state != WsConnectionState::disconnected)
        co_return;
    if (m_disabled || !m_hasUrl)
        co_return;
    m_closedByCaller = false;
    co_await fetchTokenAndAttempt();
}

QCoro::Task<> WsClient::fetchTokenAndAttempt()
{
    setState(WsConnectionState::connecting);
    const qint64 before = m_generation;
    QPointer<WsClient> self(this);
    const std::optional<QString> token = co_await fetchToken();
    if (!self)
        co_return;
    // Disconnected (or disabled) while the token was fetched: that call already settled the state.
    if (m_closedByCaller || m_generation != before)
        co_return;
    if (!token) {
        setState(WsConnectionState::disconnected);
        co_return;
    }
    co_await attempt(*token);
}

QCoro::Task<std::optional<QString>> WsClient::fetchToken()
{
    if (m_authBaseUrl)
        co_return co_await m_tokens.accessTokenFor(*m_authBaseUrl);
    co_return co_await m_tokens.getValidAccessToken();
}

QCoro::Task<> WsClient::attempt(QString token)
{
    auto run = std::make_shared<Attempt>();
    run->generation = ++m_generation;
    run->token = std::move(token);
    setState(WsConnectionState::connecting);
    dropChannel();

    const QUrl url(m_wsUrl, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))) {
        // A URL that cannot be parsed never will be: no retry, and no state stuck in "connecting".
        setState(WsConnectionState::disconnected);
        throw WsUrlError("websocket URL cannot be parsed");
    }

    QWebSocket *ws = api::createWebSocket(this);
    QObject::connect(ws, &QWebSocket::connected, this, [this, ws, run] { onOpened(ws, run); });
    QObject::connect(ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, ws, run] {
        if (!run->settled)
            onOpenFailed(ws, run);
        else
            onChannelError(ws);
    });
    QObject::connect(ws, &QWebSocket::disconnected, this, [this, ws, run] {
        if (!run->settled)
            onOpenFailed(ws, run);
        else
            onChannelDone(ws);
    });
    QObject::connect(ws, &QWebSocket::textMessageReceived, this, [this, ws](const QString &text) { onText(ws, text); });
    // The client (and with it the socket) went away mid-attempt: let the waiting connect() end.
    QObject::connect(ws, &QObject::destroyed, &run->done, [run] {
        run->settled = true;
        run->token.clear();
        run->done.complete();
    });
    m_opening = ws;
    m_openingRun = run;
    ws->open(url);
    co_await run->done.wait();
}

void WsClient::onOpened(QWebSocket *ws, const std::shared_ptr<Attempt> &run)
{
    if (run->settled)
        return;
    run->settled = true;
    forgetOpening(run);
    const QString token = std::exchange(run->token, QString());
    if (m_closedByCaller || m_generation != run->generation) {
        // Overtaken by disconnect() or a newer attempt: this channel is not wanted.
        discard(ws);
        if (m_generation == run->generation)
            setState(WsConnectionState::disconnected);
    } else {
        m_channel = ws;
        m_lossScheduled = false;
        ws->sendTextMessage(json::dumpText(Json{{"type", "auth"}, {"token", token}}));
        m_backoffBeforeOpen = std::exchange(m_backoffSeconds, 1);
        setState(WsConnectionState::connected);
    }
    run->done.complete();
}

void WsClient::onOpenFailed(QWebSocket *ws, const std::shared_ptr<Attempt> &run)
{
    run->settled = true;
    forgetOpening(run);
    run->token.clear();
    discard(ws);
    if (m_generation == run->generation) {
        if (!m_closedByCaller)
            scheduleReconnect();
        setState(WsConnectionState::disconnected);
    }
    run->done.complete();
}

void WsClient::onChannelError(QWebSocket *ws)
{
    if (ws != m_channel)
        return;
    keepBackoffAfterRefusal(ws);
    // The channel is kept: the end of the stream that usually follows clears it.
    if (!m_closedByCaller && !m_lossScheduled) {
        m_lossScheduled = true;
        scheduleReconnect();
    }
    setState(WsConnectionState::disconnected);
}

void WsClient::onChannelDone(QWebSocket *ws)
{
    if (!m_channel || ws != m_channel)
        return;
    keepBackoffAfterRefusal(ws);
    m_channel = nullptr;
    discard(ws);
    if (!m_closedByCaller && !m_lossScheduled && reconnectAllowed())
        scheduleReconnect();
    m_lossScheduled = false;
    setState(WsConnectionState::disconnected);
}

// A channel that ended on a frame we refused as too large was never usable: a server that keeps
// sending such frames must not get a reconnect every half second, so the back-off goes on growing
// from where it was before the channel opened.
void WsClient::keepBackoffAfterRefusal(QWebSocket *ws)
{
    if (ws->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        m_backoffSeconds = std::max(m_backoffSeconds, m_backoffBeforeOpen);
}

void WsClient::onText(QWebSocket *ws, const QString &text)
{
    if (ws != m_channel)
        return;
    // A frame this large (a message of 900 KB, a reaction list of a hundred thousand people)
    // leaves megabytes freed once its listeners are done: they go back to the system.
    if (text.size() > kLargeFrameChars)
        heap::releaseFreedSoon();
    json::Reading reading = json::read(text.toUtf8());
    if (reading.refusal != json::Refusal::none && reading.refusal != json::Refusal::notJson)
        qCInfo(lcSockets).noquote() << QStringLiteral("[sockets] frame refused: ") + json::toString(reading.refusal);
    std::optional<Json> &frame = reading.value;
    if (!frame || !frame->is_object())
        return;
    api::raiseSharedGetEpoch();
    m_messageController.add(*frame);
    const Json *type = json::member(*frame, "type");
    if (!type || type->is_null())
        return;
    const QString key = type->is_string() ? *json::text(*type) : json::dumpText(*type);
    auto it = m_typeControllers.find(key);
    if (it != m_typeControllers.end())
        it->second.add(*frame);
}

void WsClient::dropChannel()
{
    QWebSocket *ws = m_channel;
    m_channel = nullptr;
    m_lossScheduled = false;
    discard(ws);
}

void WsClient::forgetOpening(const std::shared_ptr<Attempt> &run)
{
    if (m_openingRun == run) {
        m_openingRun.reset();
        m_opening = nullptr;
    }
}

void WsClient::disconnect()
{
    m_closedByCaller = true;
    ++m_generation;
    if (m_reconnectTimer) {
        m_reconnectTimer->cancel();
        m_reconnectTimer.reset();
    }
    // A socket still opening goes too, and its connect() ends now rather than when (or if) the
    // server answers.
    if (const std::shared_ptr<Attempt> run = std::exchange(m_openingRun, {}); run && !run->settled) {
        run->settled = true;
        run->token.clear();
        discard(std::exchange(m_opening, nullptr));
        run->done.complete();
    }
    m_opening = nullptr;
    dropChannel();
    m_backoffSeconds = 1;
    m_backoffBeforeOpen = 1;
    setState(WsConnectionState::disconnected);
}

void WsClient::setDisabled(bool disabled)
{
    m_disabled = disabled;
    if (disabled)
        disconnect();
}

void WsClient::send(const Json &frame)
{
    if (!m_channel || m_state != WsConnectionState::connected)
        throw WsStateError("WsClient not connected");
    m_channel->sendTextMessage(json::dumpText(frame));
}

bool WsClient::reconnectAllowed() const
{
    return m_authBaseUrl.has_value() || m_tokens.isAuthenticated();
}

void WsClient::scheduleReconnect()
{
    if (m_reconnectTimer)
        m_reconnectTimer->cancel();
    const int base = m_backoffSeconds;
    if (base < kMaxBackoffSeconds)
        m_backoffSeconds = std::min(2 * base, kMaxBackoffSeconds);
    // llround rounds half away from zero.
    const auto delay = std::chrono::milliseconds(std::llround(base * 1000.0 * (0.5 + nextJitter())));
    m_reconnectTimer = m_timers.start(this, delay, [this] { onReconnectTimer(); });
}

void WsClient::onReconnectTimer()
{
    m_reconnectTimer.reset();
    if (m_closedByCaller || !reconnectAllowed() || m_state != WsConnectionState::disconnected)
        return;
    async::detach(fetchTokenAndAttempt(), "WsClient reconnect");
}

void WsClient::setState(WsConnectionState state)
{
    if (m_state == state)
        return;
    m_state = state;
    m_stateController.add(state);
}
