#pragma once
// The local service's line to the media server: its client API (one session with one VideoRoom
// handle per room the service watches) and its admin API, both websockets on loopback. Requests
// are answered by transaction; plugin events of the watched rooms reach `onEvent`. A lost link is
// tried again every half second; `onUp` runs whenever both sockets are (again) open, so the owner
// can put back what a restarted server forgot.
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <functional>

#include <nlohmann/json.hpp>

namespace localsvc {

using Json = nlohmann::ordered_json;

// A positive whole number of a server answer (ids of sessions, handles, rooms, feeds), else 0.
quint64 janusId(const Json &object, const char *key);
// The "janus" kind of a message ("success", "event", "error", ...), empty for anything else.
std::string janusKind(const Json &message);

struct JanusEndpoints
{
    QUrl api;                // ws://127.0.0.1:<port>
    QUrl admin;              // ws://127.0.0.1:<admin port>
    QString adminSecretFile; // read when the link starts; mode 0600
    // VideoRoom's admin key (only its holder makes rooms); read when the link starts; mode 0600.
    QString roomKeyFile;
    bool configured() const
    {
        return api.isValid() && admin.isValid() && !adminSecretFile.isEmpty() && !roomKeyFile.isEmpty();
    }
    // JANUS_URL, JANUS_ADMIN_URL, JANUS_ADMIN_SECRET_FILE and JANUS_ROOM_KEY_FILE of a file of
    // NAME=value lines.
    static JanusEndpoints fromEnvFile(const QString &path);
};

class JanusLink : public QObject
{
public:
    // `reply` gets the whole answer ("success", "event" or "error"), or a null Json when the
    // link went down first.
    using Reply = std::function<void(const Json &reply)>;

    explicit JanusLink(JanusEndpoints endpoints, QObject *parent = nullptr);
    ~JanusLink() override;

    void start();
    bool up() const { return m_up; }

    // Admin API.
    void addToken(const QString &token, Reply reply);
    void removeToken(const QString &token, Reply reply = {});
    // Any other admin request ("list_sessions", "list_handles", "handle_info", "detach_handle").
    void adminRequest(Json message, Reply reply) { sendAdmin(std::move(message), std::move(reply)); }
    // The key a VideoRoom "create" carries; never logged.
    const QString &roomKey() const { return m_roomKey; }
    // A VideoRoom request on the handle of `room` (attached on first use); asynchronous requests
    // ("join", "configure") answer with their event, the others with their "success".
    void roomRequest(quint64 room, const Json &body, Reply reply);
    // Forgets the handle of a room that is gone (detaching it).
    void dropRoom(quint64 room);

    std::function<void()> onUp;
    std::function<void()> onDown;
    std::function<void(quint64 room, const Json &data)> onEvent; // plugindata.data of a watched room

private:
    void connectBoth();
    void lost();
    void checkUp();
    void sendApi(Json message, Reply reply, bool awaitsEvent = false);
    void sendAdmin(Json message, Reply reply);
    void received(const QString &text, bool admin);
    void failPending();
    void withHandle(quint64 room, std::function<void(quint64 handle)> then);

    JanusEndpoints m_endpoints;
    QString m_adminSecret;
    QString m_roomKey;
    QString m_ownToken; // the service's own token for the client API
    QWebSocket m_api;
    QWebSocket m_admin;
    QTimer m_retry;
    QTimer m_keepalive;
    bool m_up = false;
    bool m_sessionPending = false;
    quint64 m_session = 0;
    quint64 m_serial = 0;
    struct Pending
    {
        Reply reply;
        bool awaitsEvent = false; // answered by an "event" after its "ack"
    };
    QHash<QString, Pending> m_pending;                               // transaction -> what waits for it
    QHash<quint64, quint64> m_handles;                               // room -> handle
    QHash<quint64, quint64> m_roomOfHandle;                          // handle -> room
    QHash<quint64, QList<std::function<void(quint64)>>> m_attaching; // room -> waiting for its handle
};

} // namespace localsvc
