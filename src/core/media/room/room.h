#pragma once
// The media-room client: one room of the media server (Janus, VideoRoom) over its websocket API.
// It joins with a grant of the local service (janus_frames.h), publishes on one handle and
// subscribes to each other publisher on a handle of its own, each with a peer connection from the
// given factory (peer_link.h). The session is kept alive every 4 s; a lost socket is opened again
// and the session claimed back; the server's verdicts (kicked, room destroyed) become signals.
// Nothing waits forever: a request unanswered for 10 s, two keepalives in a row unanswered or one
// refused, a join or claim unsettled after 15 s, the server's hangup, detach or timeout of what we
// hold, and a connection that failed or stayed disconnected for 5 s each end the room with
// signalingConnectionFailure and the kind of failure (failure()); a subscription the server hung
// up is made again once.
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>

#include <chrono>
#include <functional>
#include <memory>

#include "core/base/clock.h"
#include "core/media/room/data_topics.h"
#include "core/media/room/janus_frames.h"
#include "core/media/room/peer_link.h"
#include "core/media/room/room_failure.h"

namespace media::room {

class Room : public QObject, public DataTopics
{
    Q_OBJECT
public:
    enum class State { Disconnected, Connecting, Connected, Reconnecting };
    struct Participant
    {
        quint64 feed = 0;
        QString identity;
    };

    static constexpr std::chrono::milliseconds kKeepalive{4000};
    // Keepalives in a row still unanswered when the next is due that end the session.
    static constexpr int kKeepaliveMisses = 2;
    // Any other request's answer.
    static constexpr std::chrono::milliseconds kAnswerDeadline{10000};
    // From the socket's opening to "joined", or from a lost socket to the session claimed back.
    static constexpr std::chrono::milliseconds kSettleDeadline{15000};
    // A connection disconnected this long has failed.
    static constexpr std::chrono::milliseconds kDisconnectGrace{5000};
    static constexpr std::chrono::milliseconds kReconnectDelay{1000};
    static constexpr int kReconnectAttempts = 10;                 // well inside the server's 30 s to reclaim
    static constexpr std::chrono::milliseconds kTwinWindow{5000}; // "right after" our twin came in
    // A publisher seen leaving gets no new subscription for this long; if it comes back within it,
    // its subscription is made when the hold ends.
    static constexpr std::chrono::milliseconds kGoneHold{3000};
    // Handles made for subscriptions within one window: a full room (kMaxPublishers feeds) and a
    // few made again. A server that asks for more floods the room, which is then left (flooded).
    static constexpr int kMaxNewHandles = kMaxPublishers + 16;
    static constexpr std::chrono::milliseconds kNewHandleWindow{2000};

    // What ended the room, for signalingConnectionFailure.
    using Failure = RoomFailure;

    // A member's seat (subscribes to the others, hears the room), or the share feed beside it,
    // which only publishes and hears nothing of the others.
    enum class Seat { member, share };

    Room(TimerSource &timers, PeerLinkFactory &peers, QObject *parent = nullptr);
    ~Room() override;

    // Joins the room the token grants; false (and nothing sent) when the token is unreadable, or
    // for the share seat when it grants no share.
    bool connectTo(const QUrl &url, const QString &token, Seat seat = Seat::member);
    // Offers our tracks (and the data channel) once joined.
    void publish(bool audio, bool video);
    // Offers our tracks again once one was added to or taken off the publisher's connection
    // (the camera): "configure" with the new offer, then the server's answer. `done` hears ""
    // once the answer is taken, else why not.
    void renegotiate(bool audio, bool video, std::function<void(const QString &error)> done);
    // Room data to everyone; false when too large or our data channel is not open.
    bool sendData(const QString &topic, const QString &payload) override;
    // Joined and publishing: our data channel can carry room data.
    bool canSendData() const override { return m_state == State::Connected && m_publisher != nullptr; }
    // dataReceived, heard on `context`'s thread.
    QMetaObject::Connection listenData(QObject *context, Listener listener) override;
    QObject *dataOwner() override { return this; }
    void leave();
    // Which layer of `identity`'s share we receive (0: the lowest of its simulcast layers); false
    // when we hold no subscription to that share yet.
    bool setShareSubstream(const QString &identity, int substream);
    // Whether we hear the others. Off (a moderator deafened us, and the server ends what we
    // listen to meanwhile) our subscriptions are closed, the others stay members of the room;
    // on again, we subscribe to everyone anew.
    void setListening(bool on);
    bool listening() const { return m_listening; }

    State state() const { return m_state; }
    // What ended the room last (none while it holds).
    Failure failure() const { return m_failure; }
    // Requests of ours the server has not answered yet.
    int unanswered() const { return int(m_pending.size()); }
    QString identity() const { return m_grant.identity; }
    quint64 feed() const { return m_grant.feed; }
    // The other members (their shares are not members).
    QList<Participant> participants() const;
    // The members whose share feed we subscribed to.
    QStringList sharers() const;
    QStringList activeSpeakers() const { return m_speakers; }

Q_SIGNALS:
    void connected();
    void reconnecting();
    void reconnected();
    void signalingConnectionFailure(const QString &reason);
    void participantConnected(const media::room::Room::Participant &participant);
    void participantDisconnected(const media::room::Room::Participant &participant);
    void activeSpeakersChanged(const QStringList &identities);
    void dataReceived(const QString &topic, const QString &payload, const QString &sender);
    // The server kicked us: by a moderator (or the service) ...
    void participantRemoved();
    // ... or because the same account joined again elsewhere.
    void duplicateIdentity();
    void roomDeleted();
    // The server made us attach subscriptions faster than any room turns over: the room was left.
    void flooded();
    void publishFailed(const QString &reason);
    // The server took our offer and its answer was set.
    void published();
    // Another member's share feed came or went.
    void shareStarted(const QString &identity);
    void shareEnded(const QString &identity);

private:
    using Answer = std::function<void(const Frame &frame)>;
    struct Pending
    {
        Answer answer;
        bool awaitsEvent = false;              // a plugin request: its "ack" comes first, then its event
        QString kind;                          // the request's "janus" (or body "request"), for the log
        std::shared_ptr<TimerHandle> deadline; // none for a keepalive (counted apart)
    };
    struct Subscription
    {
        quint64 handle = 0;
        QString identity;
        bool share = false;             // the identity's share feed
        std::shared_ptr<PeerLink> link; // shared: QHash copies its values
        // The publisher's streams we receive, and the ones it sends now (its latest news).
        std::optional<QStringList> mids;
        std::optional<QStringList> latest;
        bool started = false;  // our answer was taken: the streams can change
        bool updating = false; // we asked for other streams: the server's new offer is awaited
        bool parked = false;   // kept as a member while we do not listen: no handle, no link
    };

    // Every request awaits its answer (an empty `answer` takes it and does nothing more); the
    // request's transaction.
    QString send(Json message, Answer answer = {}, bool awaitsEvent = false);
    void clearPending();
    void unansweredRequest(const QString &transaction);
    void sendKeepalive();
    // The server's hangup or detach of a handle, or its timeout of the session.
    void handleGone(const Frame &frame);
    // A subscription the server dropped, made again (once per publisher in a session).
    // Closes a subscription's connection, cancels its grace and detaches its handle.
    void dropSubscription(QHash<quint64, Subscription>::iterator it);
    void resubscribe(quint64 feed);
    void watchLink(PeerLink &link, quint64 feed);
    void linkChanged(quint64 feed, PeerLink::Connection state);
    void startSettle();
    void opened();
    void closed();
    void received(const QString &text);
    void roomEvent(const Frame &frame);
    void joinedRoom(const Frame &frame);
    void publisherSeen(const Publisher &publisher);
    void publisherGone(quint64 feed);
    void subscribe(const Publisher &publisher, bool share = false);
    // Counts a new subscription handle; false (and the room left) once the window's budget is spent.
    bool takeNewHandle();
    void leaveFlooded(const QString &what);
    // Holds a gone publisher's feed for kGoneHold; one that came back meanwhile is seen then.
    void holdGone(quint64 feed);
    void releaseGone(quint64 feed);
    void subscriptionOffer(quint64 handle, const Jsep &offer);
    // Asks for the streams a publisher added and drops those it took off (a camera on or off).
    void syncStreams(quint64 feed);
    void wireCandidates(PeerLink &link, quint64 handle);
    void remoteCandidate(const Frame &frame);
    void scheduleKeepalive();
    void scheduleReconnect();
    void fail(Failure kind, const QString &reason);
    void setState(State state);
    void endAll();

    TimerSource &m_timers;
    PeerLinkFactory &m_peers;
    QWebSocket m_socket;
    QUrl m_url;
    Grant m_grant;
    State m_state = State::Disconnected;
    Seat m_seat = Seat::member;
    bool m_leaving = false;
    quint64 m_session = 0;
    quint64 m_publisherHandle = 0;
    quint64 m_privateId = 0; // of our publisher's join, carried by our subscriptions
    quint64 m_serial = 0;
    int m_reconnectAttempts = 0;
    Failure m_failure = Failure::none;
    QString m_keepaliveOut; // the last keepalive's transaction while it is unanswered
    int m_keepaliveMisses = 0;
    QHash<QString, Pending> m_pending;    // transaction -> what waits for its answer
    QHash<quint64, Subscription> m_subs;  // publisher feed -> its subscription
    QHash<quint64, QString> m_identities; // feed -> identity of everyone we saw
    QStringList m_speakers;
    std::unique_ptr<PeerLink> m_publisher;
    std::shared_ptr<TimerHandle> m_keepalive;
    std::shared_ptr<TimerHandle> m_reconnect;
    std::shared_ptr<TimerHandle> m_settle;
    QHash<quint64, std::shared_ptr<TimerHandle>> m_linkLost; // feed (ours too) -> its grace
    QSet<quint64> m_resubscribed;                            // feeds whose subscription was made again
    bool m_listening = true;
    struct GoneHold
    {
        std::optional<Publisher> back; // the feed's latest news while held
        std::shared_ptr<TimerHandle> timer;
    };
    QHash<quint64, GoneHold> m_gone; // feed -> held after it left
    int m_newHandles = 0;            // in the window running now
    std::shared_ptr<TimerHandle> m_newHandleWindow;
    QElapsedTimer m_twinSeen; // a publisher with our identity came in
};

} // namespace media::room
