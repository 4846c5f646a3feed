/*
 * Runs the room client's two outside dependencies inside the test process. Each text frame the
 * client sends is parsed, stored in `received`, given a kind by `kindOf`, and then answered by the
 * first rule that applies: silence, a bare ack, a scripted frame, or the built-in reply. The
 * public fields steer those rules and are read when a request arrives, so a test sets them
 * beforehand. `ScriptedPeers` stands in for the peer connections and finishes each step inside the
 * call, while `grantToken` builds the token a client joins with. Socket traffic moves only while
 * the Qt event loop runs, so a test must spin it before checking `received`.
 */
#pragma once
// A scripted media server for the room client: a websocket server on loopback that answers the
// client API's requests the way Janus does (sessions, handles, VideoRoom joins, acks) and lets a
// test push room events, drop the socket or refuse a claim. Every request it got is kept.
#include <QWebSocket>
#include <QWebSocketServer>

#include <map>
#include <set>
#include <vector>

#include "core/base/json.h"
#include "core/media/room/peer_link.h"

namespace roomtest {

class ScriptedJanus
{
public:
    ScriptedJanus() : m_server(QStringLiteral("scripted media server"), QWebSocketServer::NonSecureMode)
    {
        // Port 0 lets the system pick a free port, so parallel runs do not collide; `url()` reads
        // back the one chosen.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the loop drains the queue
            // until it yields null.
            while (QWebSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server); // gone with the server
                // The newest connection becomes the target of `push` and `dropSocket`. Earlier
                // sockets still get answers, because each handler captures its own socket.
                m_socket = socket;
                ++connections;
                QObject::connect(socket, &QWebSocket::textMessageReceived,
                                 [this, socket](const QString &text) { answer(socket, text); });
            }
        });
    }

    // Read this while the server listens: after `stopListening()` the port reads as 0, so a test
    // that needs the address later must keep a copy.
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort())); }

    // Requests received, in order, and the first (or last) one of a kind ("janus" or body
    // "request"), or null.
    std::vector<Json> received;
    // VideoRoom requests are looked up by their body, not by "message": `first("join/publisher")`
    // finds the message whose body has request "join" and ptype "publisher".
    Json first(const std::string &kind) const
    {
        for (const Json &m : received)
            if (kindOf(m) == kind)
                return m;
        return Json();
    }
    int count(const std::string &kind) const
    {
        int n = 0;
        for (const Json &m : received)
            n += kindOf(m) == kind ? 1 : 0;
        return n;
    }

    // What the room holds when someone joins as publisher.
    Json publishers = Json::array();
    // When false, a claim gets error 458 in place of success, as if the session had expired on the
    // server.
    bool claimSucceeds = true;
    // Counts accepted sockets and never goes down, so one reconnect after a drop shows as 2.
    int connections = 0;
    // Each "create" returns this same id, so a second session cannot be told from the first by its
    // id.
    static constexpr quint64 kSession = 4242;
    // Stays 0 until an "attach" is answered by the built-in reply; room events pushed before that
    // carry sender 0.
    quint64 publisherHandle = 0; // the first handle attached
    // Each refusal takes one off: with 2, two configures get error 433 and the third gets the
    // normal answer. A configure caught by `silent`, `ackOnly` or `replies` does not use one up.
    int configureRefusals = 0;   // the next configures refused
    // Requests of these kinds go unanswered; those of `ackOnly` get their ack and nothing more;
    // those of `replies` get that frame instead.
    std::set<std::string> silent;
    // `silent` is checked first, then `ackOnly`, then `replies`, so a kind listed in more than one
    // follows the earliest.
    std::set<std::string> ackOnly;
    // An entry is not used up: it answers each request of its kind until the test removes it.
    std::map<std::string, Json> replies;

    // An event of the room, on the publisher's handle.
    void pushRoomEvent(const Json &data)
    {
        // Carries no transaction, which marks it as news from the room and not the answer to a
        // request.
        push(Json{{"janus", "event"},
                  {"session_id", kSession},
                  {"sender", publisherHandle},
                  {"plugindata", {{"plugin", "janus.plugin.videoroom"}, {"data", data}}}});
    }
    void push(const Json &frame)
    {
        // Without a current socket the frame is dropped, not queued for the next connection.
        if (m_socket)
            m_socket->sendTextMessage(QString::fromStdString(frame.dump()));
    }
    void dropSocket()
    {
        // `abort` cuts the connection at once, without a closing handshake. The server goes on
        // listening, so the client can reconnect unless `stopListening()` was called too.
        if (m_socket)
            m_socket->abort();
        m_socket = nullptr;
    }
    // Only new connections are turned away; a socket already accepted stays open until
    // `dropSocket()`.
    void stopListening() { m_server.close(); }

private:
    static std::string kindOf(const Json &m)
    {
        // Plugin requests all arrive as "message", so the useful name lies in the body. Request
        // "join" with ptype "subscriber" becomes "join/subscriber", while "configure" without a
        // ptype stays "configure".
        const std::string kind = m.value("janus", std::string());
        if (kind == "message" && m.contains("body") && m["body"].is_object())
            return m["body"].value("request", std::string()) + (m["body"].value("ptype", std::string()).empty()
                                                                    ? std::string()
                                                                    : "/" + m["body"]["ptype"].get<std::string>());
        return kind;
    }

    void answer(QWebSocket *socket, const QString &text)
    {
        // Text that does not parse becomes an empty object. It is still recorded, and with an
        // empty kind it normally ends at the plain ack.
        const Json m = json::parse(text.toUtf8()).value_or(Json::object());
        received.push_back(m);
        const Json transaction = m.value("transaction", Json());
        // Takes the frame by value, so stamping the transaction leaves the entry in `replies`
        // unchanged. The client needs the echoed transaction to pair an answer with its request.
        const auto reply = [&](Json frame) {
            frame["transaction"] = transaction;
            socket->sendTextMessage(QString::fromStdString(frame.dump()));
        };
        // Plugin requests are answered by two frames with the same transaction: an ack, then the
        // event with the result. The sender is the handle the request named, so publisher and
        // subscriber answers stay apart.
        const auto event = [&](const Json &data, std::optional<Json> jsep = std::nullopt) {
            reply(Json{{"janus", "ack"}, {"session_id", kSession}});
            Json frame{{"janus", "event"},
                       {"session_id", kSession},
                       {"sender", m.value("handle_id", quint64(0))},
                       {"plugindata", {{"plugin", "janus.plugin.videoroom"}, {"data", data}}}};
            if (jsep)
                frame["jsep"] = *jsep;
            reply(frame);
        };
        const std::string kind = kindOf(m);
        if (silent.count(kind))
            return;
        if (ackOnly.count(kind)) {
            reply(Json{{"janus", "ack"}, {"session_id", kSession}});
            return;
        }
        if (const auto scripted = replies.find(kind); scripted != replies.end()) {
            reply(scripted->second);
            return;
        }
        if (kind == "create")
            reply(Json{{"janus", "success"}, {"data", {{"id", kSession}}}});
        else if (kind == "attach") {
            // The first handle is 101, the next 102. Only the first is kept as the publisher's, so
            // the client must attach its publisher before any subscriber.
            const quint64 handle = ++m_handles + 100;
            if (!publisherHandle)
                publisherHandle = handle;
            reply(Json{{"janus", "success"}, {"session_id", kSession}, {"data", {{"id", handle}}}});
        } else if (kind == "join/publisher")
            event(Json{{"videoroom", "joined"},
                       {"room", m["body"]["room"]},
                       {"id", m["body"]["id"]},
                       {"private_id", 7},
                       {"publishers", publishers}});
        else if (kind == "join/subscriber")
            event(Json{{"videoroom", "attached"}, {"room", m["body"]["room"]}},
                  Json{{"type", "offer"}, {"sdp", "v=0 server offer"}});
        else if (kind == "configure" && configureRefusals > 0 && configureRefusals--)
            event(Json{{"videoroom", "event"}, {"error_code", 433}, {"error", "the offer was refused"}});
        else if (kind == "configure")
            event(Json{{"videoroom", "event"}, {"configured", "ok"}},
                  Json{{"type", "answer"}, {"sdp", "v=0 server answer"}});
        else if (kind == "start")
            event(Json{{"videoroom", "event"}, {"started", "ok"}});
        else if (kind == "claim")
            reply(claimSucceeds ? Json{{"janus", "success"}, {"session_id", kSession}}
                                : Json{{"janus", "error"}, {"error", {{"code", 458}, {"reason", "No such session"}}}});
        else
            reply(Json{{"janus", "ack"}, {"session_id", kSession}});
    }

    QWebSocketServer m_server;
    // Not owned: the socket's parent is `m_server`.
    QWebSocket *m_socket = nullptr;
    quint64 m_handles = 0;
};

// Peer connections that describe at once and keep what they were given.
class ScriptedPeers : public media::room::PeerLinkFactory
{
public:
    // Each `done` runs before the method returns, so the caller's continuation is entered from
    // within its own call.
    struct Link : media::room::PeerLink
    {
        Role role;
        media::room::LinkFeed feed;
        QString dataLabel;
        // The latest description from the server, offer or answer; each new one replaces the last.
        std::optional<media::room::Jsep> remote;
        std::vector<QByteArray> sent;
        std::vector<media::room::IceCandidate> candidates; // the server's
        bool closed = false;
        // Set to false, `sendData` reports failure and records nothing, so `sent` holds accepted
        // bytes only.
        bool dataOpen = true;
        int reoffers = 0;

        Link(Role r, media::room::LinkFeed f) : role(r), feed(std::move(f)) {}
        void createOffer(const QString &label, Described done) override
        {
            dataLabel = label;
            done(media::room::Jsep{QStringLiteral("offer"), QStringLiteral("v=0 our offer")});
        }
        void answer(const media::room::Jsep &offer, Described done) override
        {
            remote = offer;
            done(media::room::Jsep{QStringLiteral("answer"), QStringLiteral("v=0 our answer")});
        }
        void reoffer(Described done) override
        {
            ++reoffers;
            done(media::room::Jsep{QStringLiteral("offer"), QStringLiteral("v=0 our new offer")});
        }
        void reanswer(const media::room::Jsep &offer, Described done) override
        {
            remote = offer;
            done(media::room::Jsep{QStringLiteral("answer"), QStringLiteral("v=0 our new answer")});
        }
        void acceptAnswer(const media::room::Jsep &answer, std::function<void(bool)> done) override
        {
            remote = answer;
            done(true);
        }
        void addRemoteCandidate(const media::room::IceCandidate &c) override { candidates.push_back(c); }
        bool sendData(const QByteArray &bytes) override
        {
            if (dataOpen)
                sent.push_back(bytes);
            return dataOpen;
        }
        void close() override { closed = true; }
    };

    std::unique_ptr<media::room::PeerLink> make(Role role, const media::room::LinkFeed &feed) override
    {
        // Ownership passes to the caller. The raw pointer kept in `links` stays valid only because
        // moving a `unique_ptr` does not move the link itself.
        auto link = std::make_unique<Link>(role, feed);
        links.push_back(link.get());
        return link;
    }
    // Every link made, in order (owned by the room; read them only while it holds them).
    std::vector<Link *> links;
};

// A grant as the local service signs it (the signature is not read by the client).
// `shareFeed` names the grant's share feed (0: none).
inline QString grantToken(const QString &identity, quint64 room, quint64 feed, quint64 shareFeed = 0)
{
    Json claims{{"sub", identity.toStdString()},
                {"name", identity.toStdString()},
                {"room", "channel_1"},
                {"room_id", room},
                {"feed", feed},
                {"grants", {{"publish", true}}},
                {"exp", 4102444800},
                {"janus", "server-token"}};
    // A zero feed leaves the claim out altogether instead of writing 0.
    if (shareFeed)
        claims["share_feed"] = shareFeed;
    // Token parts use the URL alphabet without padding, since '+', '/' and '=' do not belong in a
    // JWT.
    const auto part = [](const QByteArray &bytes) {
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(R"({"alg":"HS256","typ":"JWT"})") + u'.' + part(QByteArray::fromStdString(claims.dump())) +
           QStringLiteral(".c2lnbmF0dXJl");
}

} // namespace roomtest
