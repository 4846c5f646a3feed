/*
 * Runs the client and admin websockets to Janus as one link that is up or down as a whole.
 * connectBoth opens both, checkUp registers a token on the admin socket and then creates a session
 * with it on the client socket, and from then on roomRequest sends through one handle per room. A
 * sent request waits in m_pending under its transaction until received finds its answer; unmatched
 * plugin events go to onEvent. A closed socket or a failed set-up step ends in lost, which clears
 * all of this and leaves the retry timer running.
 */
#include "janus/janus_link.h"

#include <QFile>

#include "crypto.h"

namespace localsvc {

namespace {

constexpr int kRetryMs = 500;
constexpr int kKeepaliveMs = 25000; // well inside the server's 60 s session time-out
const char *const kVideoRoom = "janus.plugin.videoroom";

// Janus acknowledges these requests first and sends the result later as an event; taking the ack
// for the answer would hide the result from the caller. A body without a string "request" counts
// as synchronous.
bool isAsyncRequest(const Json &body)
{
    const std::string request = body.is_object() && body.contains("request") && body["request"].is_string()
                                    ? body["request"].get<std::string>()
                                    : std::string();
    return request == "join" || request == "configure" || request == "joinandconfigure" || request == "publish" ||
           request == "unpublish" || request == "start" || request == "leave";
}

} // namespace

std::string janusKind(const Json &message)
{
    if (!message.is_object())
        return {};
    const auto it = message.find("janus");
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// 0 stands for "no id" in this class. nlohmann parses 7 as unsigned but -7 as signed and 7.0 as a
// float, so the last two give 0, as does a missing key.
quint64 janusId(const Json &object, const char *key)
{
    if (!object.is_object())
        return 0;
    const auto it = object.find(key);
    return it != object.end() && it->is_number_unsigned() ? it->get<quint64>() : 0;
}

JanusEndpoints JanusEndpoints::fromEnvFile(const QString &path)
{
    JanusEndpoints endpoints;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return endpoints;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Splits at the first '=', so "A=b=c" gives the name "A" and the value "b=c". Without '='
        // the index is -1 and with an empty name it is 0; both lines are skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString name = line.left(eq), value = line.mid(eq + 1);
        if (name == u"JANUS_URL")
            endpoints.api = QUrl(value);
        else if (name == u"JANUS_ADMIN_URL")
            endpoints.admin = QUrl(value);
        else if (name == u"JANUS_ADMIN_SECRET_FILE")
            endpoints.adminSecretFile = value;
        else if (name == u"JANUS_ROOM_KEY_FILE")
            endpoints.roomKeyFile = value;
    }
    return endpoints;
}

JanusLink::JanusLink(JanusEndpoints endpoints, QObject *parent) : QObject(parent), m_endpoints(std::move(endpoints))
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] { connectBoth(); });
    m_keepalive.setInterval(kKeepaliveMs);
    connect(&m_keepalive, &QTimer::timeout, this, [this] {
        if (m_session)
            sendApi(Json{{"janus", "keepalive"}, {"session_id", m_session}}, {});
    });
    for (QWebSocket *socket : {&m_api, &m_admin}) {
        const bool admin = socket == &m_admin;
        connect(socket, &QWebSocket::connected, this, [this] { checkUp(); });
        connect(socket, &QWebSocket::disconnected, this, [this] { lost(); });
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, admin](const QString &text) { received(text, admin); });
    }
}

JanusLink::~JanusLink()
{
    for (QWebSocket *socket : {&m_api, &m_admin}) {
        // abort can emit disconnected, and lost would then run on an object being destroyed and
        // call its owner's onDown.
        socket->disconnect(this);
        socket->abort();
    }
}

void JanusLink::start()
{
    QFile file(m_endpoints.adminSecretFile);
    if (file.open(QIODevice::ReadOnly))
        m_adminSecret = QString::fromUtf8(file.readAll()).trimmed();
    QFile roomKey(m_endpoints.roomKeyFile);
    if (roomKey.open(QIODevice::ReadOnly))
        m_roomKey = QString::fromUtf8(roomKey.readAll()).trimmed();
    connectBoth();
}

void JanusLink::connectBoth()
{
    for (auto [socket, url, protocol] : {std::tuple{&m_api, m_endpoints.api, "janus-protocol"},
                                         std::tuple{&m_admin, m_endpoints.admin, "janus-admin-protocol"}}) {
        // The timer also fires while a handshake is under way or when one of the two is already
        // open; only an unconnected socket is opened again.
        if (socket->state() != QAbstractSocket::UnconnectedState)
            continue;
        QNetworkRequest request(url);
        request.setRawHeader("Sec-WebSocket-Protocol", protocol);
        socket->open(request);
    }
    m_retry.start(); // a socket that did not open by then is tried again
}

void JanusLink::checkUp()
{
    // Runs at each socket's connect, so the first of the two returns here. m_sessionPending blocks
    // a second set-up while the token or session answer is still due.
    if (m_up || m_sessionPending || m_api.state() != QAbstractSocket::ConnectedState ||
        m_admin.state() != QAbstractSocket::ConnectedState)
        return;
    m_retry.stop();
    m_sessionPending = true;
    m_ownToken = crypto::randomToken(24);
    // The server has to know the token before "create", since sendApi puts it in each client
    // message; hence create is sent from the add_token answer. If the link drops meanwhile,
    // failPending passes a null Json, whose kind is empty, and lost runs once more with nothing
    // left pending.
    addToken(m_ownToken, [this](const Json &added) {
        if (janusKind(added) != "success") {
            m_sessionPending = false;
            lost();
            return;
        }
        sendApi(Json{{"janus", "create"}}, [this](const Json &created) {
            m_sessionPending = false;
            if (janusKind(created) != "success") {
                lost();
                return;
            }
            m_session = janusId(created.is_object() ? created.value("data", Json()) : Json(), "id");
            m_up = true;
            m_keepalive.start();
            if (onUp)
                onUp();
        });
    });
}

void JanusLink::lost()
{
    // lost can run several times for one loss, for instance at each socket's disconnect. Reading
    // the old m_up first makes onDown run once for each time the link was up.
    const bool wasUp = m_up;
    m_up = false;
    m_sessionPending = false;
    m_session = 0;
    m_keepalive.stop();
    m_handles.clear();
    m_roomOfHandle.clear();
    m_attaching.clear();
    for (QWebSocket *socket : {&m_api, &m_admin})
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->close();
    failPending();
    if (wasUp && onDown)
        onDown();
    // A running timer is left as it is, so repeated calls do not push the next attempt back.
    if (!m_retry.isActive())
        m_retry.start();
}

void JanusLink::failPending()
{
    // The map is swapped for an empty one before the replies run: a reply may send a new request
    // or call lost, and either would change the map being walked.
    for (const Pending &pending : std::exchange(m_pending, {}))
        if (pending.reply)
            pending.reply(Json());
}

void JanusLink::sendApi(Json message, Reply reply, bool awaitsEvent)
{
    // m_serial counts for both sockets and is not reset by lost, so a late answer cannot match a
    // newer request. If nothing was sent before, the set-up uses "a1" for add_token and "s2" for
    // create.
    const QString transaction = QStringLiteral("s%1").arg(++m_serial);
    message["transaction"] = transaction.toStdString();
    message["token"] = m_ownToken.toStdString();
    if (m_api.state() != QAbstractSocket::ConnectedState) {
        if (reply)
            reply(Json());
        return;
    }
    m_pending.insert(transaction, Pending{std::move(reply), awaitsEvent});
    m_api.sendTextMessage(QString::fromStdString(message.dump()));
}

void JanusLink::sendAdmin(Json message, Reply reply)
{
    const QString transaction = QStringLiteral("a%1").arg(++m_serial);
    message["transaction"] = transaction.toStdString();
    message["admin_secret"] = m_adminSecret.toStdString();
    if (m_admin.state() != QAbstractSocket::ConnectedState) {
        if (reply)
            reply(Json());
        return;
    }
    m_pending.insert(transaction, Pending{std::move(reply), false});
    m_admin.sendTextMessage(QString::fromStdString(message.dump()));
}

void JanusLink::addToken(const QString &token, Reply reply)
{
    sendAdmin(Json{{"janus", "add_token"}, {"token", token.toStdString()}, {"plugins", Json::array({kVideoRoom})}},
              std::move(reply));
}

void JanusLink::removeToken(const QString &token, Reply reply)
{
    sendAdmin(Json{{"janus", "remove_token"}, {"token", token.toStdString()}}, std::move(reply));
}

void JanusLink::withHandle(quint64 room, std::function<void(quint64)> then)
{
    if (const auto it = m_handles.constFind(room); it != m_handles.cend()) {
        then(*it);
        return;
    }
    auto &waiting = m_attaching[room];
    waiting.append(std::move(then));
    // Only the first request for a room sends an attach; those that come before its answer join
    // the list, so that one room does not get two handles.
    if (waiting.size() > 1)
        return;
    sendApi(Json{{"janus", "attach"}, {"session_id", m_session}, {"plugin", kVideoRoom}}, [this, room](const Json &r) {
        const auto waiters = m_attaching.take(room);
        if (janusKind(r) != "success") {
            for (const auto &waiter : waiters)
                waiter(0);
            return;
        }
        const quint64 handle = janusId(r.value("data", Json()), "id");
        m_handles.insert(room, handle);
        m_roomOfHandle.insert(handle, room);
        for (const auto &waiter : waiters)
            waiter(handle);
    });
}

void JanusLink::roomRequest(quint64 room, const Json &body, Reply reply)
{
    if (!m_up) {
        if (reply)
            reply(Json());
        return;
    }
    withHandle(room, [this, body, reply = std::move(reply)](quint64 handle) {
        if (!handle) {
            if (reply)
                reply(Json());
            return;
        }
        sendApi(Json{{"janus", "message"}, {"session_id", m_session}, {"handle_id", handle}, {"body", body}}, reply,
                isAsyncRequest(body));
    });
}

void JanusLink::dropRoom(quint64 room)
{
    const quint64 handle = m_handles.take(room);
    // take gives 0 for a room without a handle, and then there is nothing to detach. Once both
    // maps are cleared, received drops late events of the old handle.
    if (!handle)
        return;
    m_roomOfHandle.remove(handle);
    sendApi(Json{{"janus", "detach"}, {"session_id", m_session}, {"handle_id", handle}}, {});
}

void JanusLink::received(const QString &text, bool admin)
{
    Json message = Json::parse(text.toStdString(), nullptr, false);
    if (!message.is_object())
        return;
    const std::string kind = janusKind(message);
    const auto transaction = message.find("transaction");
    if (transaction != message.end() && transaction->is_string()) {
        const QString id = QString::fromStdString(transaction->get<std::string>());
        const auto it = m_pending.find(id);
        if (it != m_pending.end()) {
            // An ack leaves an asynchronous request waiting for its event; for the others, such as
            // keepalive, the ack is already the answer.
            if (kind == "ack" && it->awaitsEvent)
                return;
            // Moved out and erased first, because the reply may send another request and that
            // insert could invalidate the iterator.
            const Reply reply = std::move(it->reply);
            m_pending.erase(it);
            if (reply)
                reply(message);
            return;
        }
    }
    if (admin || kind != "event" || !onEvent)
        return;
    const quint64 handle = janusId(message, "sender");
    const auto room = m_roomOfHandle.constFind(handle);
    const auto data = message.find("plugindata");
    if (room == m_roomOfHandle.cend() || data == message.end() || !data->is_object() || !data->contains("data") ||
        !(*data)["data"].is_object())
        return;
    onEvent(*room, (*data)["data"]);
}

} // namespace localsvc
