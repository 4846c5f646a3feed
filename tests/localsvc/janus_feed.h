#pragma once
// A participant on the media server's client API for tests, holding one token: a session, a
// VideoRoom handle, the events it heard. It speaks the server's protocol itself, so a test can
// send what the program never would.
#include <QWebSocket>

#include "localsvc_fixture.h"

namespace svctest {

// The "janus" kind of a server message, empty when it is none.
inline std::string kindOf(const Json &message)
{
    const Json *kind = json::member(message, "janus");
    return kind && kind->is_string() ? kind->get<std::string>() : std::string();
}

// A participant on the media server's client API, holding one token: a session, a VideoRoom
// handle, the events it heard.
class Feed
{
public:
    Feed(const QUrl &url, QString token) : m_token(std::move(token))
    {
        QObject::connect(&m_ws, &QWebSocket::textMessageReceived, [this](const QString &text) {
            m_heard.push_back(json::parse(text.toUtf8()).value_or(Json()));
        });
        QNetworkRequest request(url);
        request.setRawHeader("Sec-WebSocket-Protocol", "janus-protocol");
        m_ws.open(request);
        spinUntil([this] { return m_ws.state() == QAbstractSocket::ConnectedState; });
    }
    // The answer to a request (its "success", "error" or, after an "ack", its event).
    Json call(Json message)
    {
        const std::string transaction = "t" + std::to_string(++m_serial);
        message["transaction"] = transaction;
        message["token"] = m_token.toStdString();
        if (m_session)
            message["session_id"] = m_session;
        m_ws.sendTextMessage(QString::fromStdString(message.dump()));
        // A keepalive is answered by its ack; a plugin request by what follows the ack.
        const bool ackAnswers = kindOf(message) == "keepalive";
        Json answer;
        spinUntil([&] {
            for (const Json &m : m_heard)
                if (const Json *t = json::member(m, "transaction");
                    t && *t == transaction && (ackAnswers || kindOf(m) != "ack"))
                    answer = m;
            return !answer.is_null();
        });
        return answer;
    }
    // Session and a VideoRoom handle (once), then `body` on it: the answer's plugin data.
    Json request(const Json &body)
    {
        if (!m_session) {
            const Json created = call(Json{{"janus", "create"}});
            if (created.value("janus", std::string()) != "success")
                return created;
            m_session = created["data"]["id"].get<quint64>();
            const Json attached = call(Json{{"janus", "attach"}, {"plugin", "janus.plugin.videoroom"}});
            if (attached.value("janus", std::string()) != "success")
                return attached;
            m_handle = attached["data"]["id"].get<quint64>();
        }
        const Json answer = call(Json{{"janus", "message"}, {"handle_id", m_handle}, {"body", body}});
        return answer.contains("plugindata") ? answer["plugindata"]["data"] : answer;
    }
    // A publisher's join of `room` as `feed`, with the token in the body as the program sends it
    // (and the name it shows, when given).
    Json join(quint64 room, quint64 feed, const QString &display = QString())
    {
        Json body{{"request", "join"},
                  {"ptype", "publisher"},
                  {"room", room},
                  {"id", feed},
                  {"token", m_token.toStdString()}};
        if (!display.isEmpty())
            body["display"] = display.toStdString();
        return request(body);
    }
    // Leaves the room and ends the session, as a program leaving a voice channel does.
    void leave()
    {
        call(Json{{"janus", "message"}, {"handle_id", m_handle}, {"body", {{"request", "leave"}}}});
        call(Json{{"janus", "destroy"}});
        m_session = 0;
    }
    bool kicked(int timeoutMs = 3000)
    {
        return spinUntil(
            [this] {
                for (const Json &m : m_heard)
                    if (m.contains("plugindata") && m["plugindata"]["data"].value("reason", std::string()) == "kicked")
                        return true;
                return false;
            },
            timeoutMs);
    }

private:
    QWebSocket m_ws;
    QString m_token;
    std::vector<Json> m_heard;
    quint64 m_session = 0;
    quint64 m_handle = 0;
    int m_serial = 0;
};

} // namespace svctest
