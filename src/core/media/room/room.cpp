/*
 * Holds one seat in a Janus video room over a single WebSocket. Joining is a chain of requests
 * (create session, attach handle, join), and each later step, such as offers, subscriptions and
 * candidates, uses the same socket. send() files a continuation under a transaction id and
 * received() finds it again when the answer comes; frames that answer nothing go on as room news,
 * candidates or new offers. Subscriptions are kept by feed id, and continuations look the feed up
 * again, since it may have left in between. connectTo() comes first, publish() needs the Connected
 * state, and renegotiate() needs a publisher. Errors that end the room go through fail(), which
 * tears everything down before it reports.
 */
#include "core/media/room/room.h"

#include <QNetworkRequest>

#include "core/base/log.h"

namespace media::room {

namespace {

// Janus answers a claim of a session it no longer holds with this code.
constexpr int kSessionNotFound = 458;

// Takes the member itself, not a copy, and empties it: scheduleKeepalive()'s timer reads an empty
// pointer as "nothing armed". An empty pointer is accepted.
void cancelTimer(std::shared_ptr<TimerHandle> &timer)
{
    if (timer)
        timer->cancel();
    timer.reset();
}

QString requestKind(const Json &message)
{
    const QString kind = QString::fromStdString(message.value("janus", std::string()));
    if (const Json *body = json::member(message, "body"))
        if (const Json *request = json::member(*body, "request"); request && request->is_string())
            return QString::fromStdString(request->get<std::string>());
    return kind;
}

} // namespace

Room::Room(TimerSource &timers, PeerLinkFactory &peers, QObject *parent)
    : QObject(parent), m_timers(timers), m_peers(peers)
{
    connect(&m_socket, &QWebSocket::connected, this, [this] { opened(); });
    connect(&m_socket, &QWebSocket::disconnected, this, [this] { closed(); });
    connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) { received(text); });
    // A socket that never opened reports an error, and not always a disconnection.
    connect(&m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [this] {
        // One loss may be told by both signals. closed() ignores the second, because by then the
        // room is either Disconnected or has a reconnect timer running.
        if (m_socket.state() == QAbstractSocket::UnconnectedState)
            closed();
    });
}

Room::~Room()
{
    // The signals are cut first, so that abort() below cannot call closed() on a room that is
    // being destroyed.
    m_socket.disconnect(this);
    endAll();
    m_socket.abort();
}

// True means that the attempt has begun, not that we are in the room: the outcome comes later as
// connected() or signalingConnectionFailure().
bool Room::connectTo(const QUrl &url, const QString &token, Seat seat)
{
    auto grant = readGrant(token);
    if (grant && seat == Seat::share)
        grant = grant->asShare();
    // All checks come before the first member is written, so a refused call leaves a running room
    // as it was.
    if (!grant || !url.isValid() || m_state != State::Disconnected)
        return false;
    m_grant = *grant;
    m_seat = seat;
    m_url = url;
    // Still true after an earlier leave() or a kick; closed() would then take a failed connection
    // for our own leaving and say nothing.
    m_leaving = false;
    m_failure = Failure::none;
    // Cleared here and not in endAll(): each feed has one second try for the whole stay,
    // reconnections included.
    m_resubscribed.clear();
    // Set before the socket is opened, since closed() keeps silent in the Disconnected state and
    // an early error would be lost.
    setState(State::Connecting);
    startSettle();
    QNetworkRequest request(url);
    request.setRawHeader("Sec-WebSocket-Protocol", kJanusProtocol);
    m_socket.open(request);
    return true;
}

// Lists the feeds with a subscription entry, so a parked one counts as well. Share feeds are left
// out, and the order is that of the hash, which is arbitrary.
QList<Room::Participant> Room::participants() const
{
    QList<Participant> out;
    for (auto it = m_subs.cbegin(); it != m_subs.cend(); ++it)
        if (!it->share)
            out.append(Participant{it.key(), it->identity});
    return out;
}

// An identity that shares on two feeds is listed once.
QStringList Room::sharers() const
{
    QStringList out;
    for (const Subscription &sub : m_subs)
        if (sub.share && !out.contains(sub.identity))
            out << sub.identity;
    return out;
}

// Emits nothing: callers send the signal that fits, and endAll() can reset the room in silence.
void Room::setState(State state)
{
    m_state = state;
}

// Sends a request and returns its transaction id. `answer` runs once with the reply and may be
// empty. `awaitsEvent` is for requests that the server first acknowledges and then answers with an
// event: the ack is then passed over.
QString Room::send(Json message, Answer answer, bool awaitsEvent)
{
    // Gives "r1", "r2" and so on. The count does not start again with a new session, so a late
    // answer to an old request matches none of the new ones.
    const QString transaction = QStringLiteral("r%1").arg(++m_serial);
    message["transaction"] = transaction.toStdString();
    message["token"] = m_grant.serverToken.toStdString();
    Pending pending{std::move(answer), awaitsEvent, requestKind(message), nullptr};
    // A keepalive gets no deadline of its own: sendKeepalive() counts the misses, and a single
    // late answer does not end the room.
    if (pending.kind != u"keepalive")
        pending.deadline =
            m_timers.start(this, kAnswerDeadline, [this, transaction] { unansweredRequest(transaction); });
    m_pending.insert(transaction, std::move(pending));
    m_socket.sendTextMessage(json::dumpText(message));
    return transaction;
}

// Drops the waiting answers without calling them and stops their deadlines, so that requests lost
// with a socket do not fail the room later. The keepalive count starts afresh with the next
// socket.
void Room::clearPending()
{
    for (Pending &pending : m_pending)
        cancelTimer(pending.deadline);
    m_pending.clear();
    m_keepaliveOut.clear();
    m_keepaliveMisses = 0;
}

void Room::unansweredRequest(const QString &transaction)
{
    const auto it = m_pending.constFind(transaction);
    if (it == m_pending.cend())
        return;
    // Copied, because fail() empties m_pending and the entry with it.
    const QString kind = it->kind;
    qCWarning(lcMedia).noquote() << "[room] no answer to" << kind << "within" << kAnswerDeadline.count() << "ms";
    fail(Failure::unanswered, QStringLiteral("the media server did not answer a %1").arg(kind));
}

// One deadline for a whole join or a whole reclaiming of the session, the waits between reconnect
// attempts included. The answer deadline in send() watches single requests and would miss a chain
// that is slow as a whole.
void Room::startSettle()
{
    cancelTimer(m_settle);
    m_settle = m_timers.start(this, kSettleDeadline, [this] {
        m_settle.reset();
        qCWarning(lcMedia).noquote() << "[room]" << (m_state == State::Reconnecting ? "claim" : "join")
                                     << "unsettled after" << kSettleDeadline.count() << "ms";
        // The text is chosen before fail() runs, which sets the state to Disconnected.
        fail(Failure::unanswered, m_state == State::Reconnecting
                                      ? QStringLiteral("the media server did not take the session back in time")
                                      : QStringLiteral("the media server did not let us in in time"));
    });
}

// A socket has opened, either for a first join or to take back a session after a loss; the state
// tells which.
void Room::opened()
{
    cancelTimer(m_reconnect);
    if (m_state == State::Reconnecting) {
        // The same session, claimed on the new socket: its handles and peer connections live on.
        send(claim(m_session), [this](const Frame &frame) {
            if (frame.kind == Frame::Kind::Success) {
                m_reconnectAttempts = 0;
                cancelTimer(m_settle);
                setState(State::Connected);
                // closed() stopped the keepalive timer with the old socket, so it has to be
                // started again.
                scheduleKeepalive();
                Q_EMIT reconnected();
                return;
            }
            // Only the "session not found" code means that the session has ended; any other error
            // counts as a refusal.
            fail(frame.errorCode == kSessionNotFound ? Failure::ended : Failure::refused,
                 frame.errorCode == kSessionNotFound ? QStringLiteral("the session is gone")
                                                     : QStringLiteral("the session could not be claimed"));
        });
        return;
    }
    // Session, handle and join are nested because each request needs the id that the one before it
    // brought. The settle deadline from connectTo() runs until joinedRoom().
    send(createSession(), [this](const Frame &created) {
        if (created.kind != Frame::Kind::Success || !created.dataId) {
            fail(Failure::refused, QStringLiteral("no session: %1").arg(created.errorReason));
            return;
        }
        m_session = created.dataId;
        // The session exists from here on and has to be kept alive while the join is still going
        // on.
        scheduleKeepalive();
        send(attachVideoRoom(m_session), [this](const Frame &attached) {
            if (attached.kind != Frame::Kind::Success || !attached.dataId) {
                fail(Failure::refused, QStringLiteral("no handle: %1").arg(attached.errorReason));
                return;
            }
            m_publisherHandle = attached.dataId;
            send(
                joinAsPublisher(m_session, m_publisherHandle, m_grant),
                [this](const Frame &joined) {
                    // A refusal arrives in this same handler, as a frame that does not say
                    // "joined".
                    if (joined.videoroom != u"joined") {
                        fail(Failure::refused, QStringLiteral("not joined: %1").arg(joined.errorReason));
                        return;
                    }
                    joinedRoom(joined);
                },
                true);
        });
    });
}

void Room::joinedRoom(const Frame &frame)
{
    cancelTimer(m_settle);
    // Sent along with every subscriber join made by subscribe().
    m_privateId = frame.privateId;
    setState(State::Connected);
    // Our own feed is listed too, so that a talking event about us finds a name.
    m_identities.insert(m_grant.feed, m_grant.identity);
    // Comes before the publishers are gone through, so listeners hear connected() before the first
    // participantConnected().
    Q_EMIT connected();
    if (m_seat == Seat::share)
        return; // a share feed hears nothing of the others
    for (const Publisher &publisher : frame.publishers) {
        // A slot, or the publisher before this one, may have ended the room in the meantime.
        if (m_state == State::Disconnected)
            return;
        publisherSeen(publisher);
    }
}

// Decides what the loss of a socket means: nothing if we left or have already dealt with it, a
// failure if we were still joining, otherwise a try to take the session back. Subscriptions and
// peer connections are left alone, since media does not run over this socket.
void Room::closed()
{
    clearPending();
    cancelTimer(m_keepalive);
    if (m_leaving || m_state == State::Disconnected || (m_reconnect && m_reconnect->isActive()))
        return;
    // A first connection is not tried again.
    if (m_state != State::Connected && m_state != State::Reconnecting) {
        fail(Failure::unreachable, QStringLiteral("the media server could not be reached"));
        return;
    }
    // Runs for the first loss alone. When a reconnect attempt fails, the state is already
    // Reconnecting, so the attempt count and the settle deadline go on from that first loss.
    if (m_state == State::Connected) {
        setState(State::Reconnecting);
        m_reconnectAttempts = 0;
        startSettle();
        Q_EMIT reconnecting();
    }
    scheduleReconnect();
}

// Were kReconnectAttempts 3, three sockets would be tried and the fourth call would fail the room.
// The count returns to 0 when the claim succeeds or a new loss begins.
void Room::scheduleReconnect()
{
    if (++m_reconnectAttempts > kReconnectAttempts) {
        fail(Failure::unreachable, QStringLiteral("the media server could not be reached again"));
        return;
    }
    // The handle stays in m_reconnect after it has fired, which is why closed() asks isActive()
    // and not just whether there is one.
    m_reconnect = m_timers.start(this, kReconnectDelay, [this] {
        QNetworkRequest request(m_url);
        request.setRawHeader("Sec-WebSocket-Protocol", kJanusProtocol);
        m_socket.open(request);
    });
}

// The timer is armed anew after each firing.
void Room::scheduleKeepalive()
{
    cancelTimer(m_keepalive);
    m_keepalive = m_timers.start(this, kKeepalive, [this] {
        // Emptied before sending, so that the test below can tell whether something armed a new
        // timer meanwhile.
        m_keepalive.reset();
        if (m_session && m_socket.state() == QAbstractSocket::ConnectedState)
            sendKeepalive();
        // sendKeepalive() may have ended the room; no timer is started then.
        if (m_state != State::Disconnected && !m_keepalive)
            scheduleKeepalive();
    });
}

void Room::sendKeepalive()
{
    // m_keepaliveOut holds the id of the keepalive still waiting for an answer. If it is set when
    // the next one is due, that counts as a miss.
    if (!m_keepaliveOut.isEmpty()) {
        m_pending.remove(m_keepaliveOut); // its answer no longer counts
        // With a limit of 2, the first miss still sends another keepalive and the second in a row
        // ends the room.
        if (++m_keepaliveMisses >= kKeepaliveMisses) {
            qCWarning(lcMedia).noquote() << "[room]" << m_keepaliveMisses << "keepalives in a row unanswered";
            fail(Failure::unanswered, QStringLiteral("the media server stopped answering"));
            return;
        }
    }
    m_keepaliveOut = send(keepalive(m_session), [this](const Frame &frame) {
        if (m_keepaliveOut == frame.transaction)
            m_keepaliveOut.clear();
        if (frame.kind == Frame::Kind::Error) {
            qCWarning(lcMedia).noquote() << "[room] keepalive refused:" << frame.errorCode << frame.errorReason;
            fail(Failure::ended, QStringLiteral("the media server refused our keepalive: %1").arg(frame.errorReason));
            return;
        }
        // Any keepalive answered without an error ends the row of misses.
        m_keepaliveMisses = 0;
    });
}

void Room::fail(Failure kind, const QString &reason)
{
    // Read before endAll() sets the state. A failure in a room that is already down is thus not
    // reported a second time.
    const bool wasUp = m_state != State::Disconnected;
    endAll();
    m_socket.abort();
    if (!wasUp)
        return;
    // Set before the signal, so that a slot can already read the kind of failure.
    m_failure = kind;
    Q_EMIT signalingConnectionFailure(reason);
}

// Takes the room back to Disconnected: timers, waiting answers, links, speakers, holds and ids. It
// emits no signal and sends nothing to the server, so whoever calls it says goodbye before and
// reports afterwards. Running it on a room already down changes nothing.
void Room::endAll()
{
    cancelTimer(m_keepalive);
    cancelTimer(m_reconnect);
    cancelTimer(m_settle);
    for (std::shared_ptr<TimerHandle> &grace : m_linkLost)
        cancelTimer(grace);
    m_linkLost.clear();
    clearPending();
    for (Subscription &sub : m_subs)
        if (sub.link)
            sub.link->close();
    m_subs.clear();
    if (m_publisher)
        m_publisher->close();
    m_publisher.reset();
    m_speakers.clear();
    for (GoneHold &hold : m_gone)
        cancelTimer(hold.timer);
    m_gone.clear();
    cancelTimer(m_newHandleWindow);
    m_newHandles = 0;
    m_session = 0;
    m_publisherHandle = 0;
    m_privateId = 0;
    setState(State::Disconnected);
}

void Room::leave()
{
    if (m_state == State::Disconnected)
        return;
    m_leaving = true;
    // Has to go out before endAll(), which sets m_session to 0. The socket is then closed and not
    // aborted, since abort() would discard data not yet written.
    if (m_session && m_socket.state() == QAbstractSocket::ConnectedState)
        send(destroySession(m_session));
    endAll();
    m_socket.close();
}

// Sorts each frame: candidates and ended handles first, then answers to our requests, then news of
// the room and new offers.
void Room::received(const QString &text)
{
    const Frame frame = readFrame(text.toUtf8());
    if (frame.kind == Frame::Kind::Unknown)
        return;
    if (frame.kind == Frame::Kind::Trickle) {
        remoteCandidate(frame);
        return;
    }
    if (frame.kind == Frame::Kind::Hangup || frame.kind == Frame::Kind::Detached ||
        frame.kind == Frame::Kind::Timeout) {
        handleGone(frame);
        return;
    }
    if (!frame.transaction.isEmpty()) {
        const auto it = m_pending.find(frame.transaction);
        if (it != m_pending.end()) {
            // The entry stays for the event that follows under the same transaction, and its
            // deadline keeps running.
            if (frame.kind == Frame::Kind::Ack && it->awaitsEvent)
                return;
            // Moved out and erased before the call: the answer may send() again or end the room,
            // and both change m_pending, which would make the iterator invalid.
            const Answer answer = std::move(it->answer);
            cancelTimer(it->deadline);
            m_pending.erase(it);
            if (answer) {
                answer(frame);
                // The joined event therefore reaches roomEvent() after joinedRoom() has read it.
                // Its publishers are seen twice, and publisherSeen() finds those with a
                // subscription already known.
                if (frame.kind != Frame::Kind::Event || frame.sender != m_publisherHandle)
                    return;
            } else if (frame.kind != Frame::Kind::Event) {
                return; // taken: nothing more to read in it
            }
            // A joined or configured event may carry room news as well: fall through.
        }
    }
    if (frame.kind == Frame::Kind::Event && frame.sender == m_publisherHandle)
        roomEvent(frame);
    else if (frame.kind == Frame::Kind::Event && frame.jsep && frame.jsep->type == u"offer")
        subscriptionOffer(frame.sender, *frame.jsep); // a publisher's tracks changed
}

void Room::subscriptionOffer(quint64 handle, const Jsep &offer)
{
    // Only the offer we asked for: the server also offers again on its own when a publisher
    // leaves, just before it says so, and that subscription is about to close.
    quint64 feed = 0;
    for (auto it = m_subs.cbegin(); it != m_subs.cend() && !feed; ++it)
        if (it->handle == handle && it->link && it->updating)
            feed = it.key();
    if (!feed)
        return;
    // One update allows one offer; another that comes unasked is ignored again.
    m_subs[feed].updating = false;
    qCDebug(lcMedia) << "[room] the subscription to" << feed << "is offered again";
    // The answer comes later, so the room and the subscription are both checked again before
    // anything is sent.
    m_subs[feed].link->reanswer(offer, [this, self = QPointer<Room>(this), feed, handle](std::optional<Jsep> answer) {
        if (!self || !m_subs.contains(feed))
            return;
        if (!answer) {
            qCDebug(lcMedia) << "[room] no new answer for the subscription to" << feed;
            return;
        }
        send(
            startSubscriber(m_session, handle, *answer), [](const Frame &) {}, true);
    });
}

// The server has ended something of ours. A timeout ends the session and the loss of our
// publisher's handle ends the room, while a lost subscription is first tried once more.
void Room::handleGone(const Frame &frame)
{
    // A frame that names another session is not about us; one that names none is let through.
    if (m_state == State::Disconnected || m_leaving || (frame.session && frame.session != m_session))
        return;
    if (frame.kind == Frame::Kind::Timeout) {
        qCWarning(lcMedia).noquote() << "[room] the server timed the session out";
        fail(Failure::ended, QStringLiteral("the media server ended the session"));
        return;
    }
    const bool hangup = frame.kind == Frame::Kind::Hangup;
    if (frame.sender && frame.sender == m_publisherHandle) {
        qCWarning(lcMedia).noquote() << "[room] the server" << (hangup ? "hung up" : "detached") << "our publisher"
                                     << frame.reason;
        if (hangup)
            fail(Failure::media, QStringLiteral("the media server hung up our connection: %1").arg(frame.reason));
        else
            fail(Failure::ended, QStringLiteral("the media server detached our handle"));
        return;
    }
    // A handle that we have just detached matches no entry here and is passed over.
    for (auto it = m_subs.cbegin(); frame.sender && it != m_subs.cend(); ++it)
        if (it->handle == frame.sender) {
            qCDebug(lcMedia) << "[room] the server" << (hangup ? "hung up" : "detached") << "the subscription to"
                             << it.key() << frame.reason;
            // This erases the entry and makes the iterator invalid, so the loop must not go on
            // after it.
            resubscribe(it.key());
            return;
        }
}

// Closes a subscription on our side and on the server. The iterator is invalid afterwards, so
// callers copy what they still need first.
void Room::dropSubscription(QHash<quint64, Subscription>::iterator it)
{
    if (it->link)
        it->link->close();
    // Otherwise the grace timer would later fail the room over a connection nobody wants any more.
    if (std::shared_ptr<TimerHandle> grace = m_linkLost.take(it.key()))
        grace->cancel();
    // The handle is 0 while the attach is unanswered or the subscription is parked. If the attach
    // answer comes later, subscribe() finds no entry and detaches the handle itself.
    if (it->handle && m_session)
        send(detach(m_session, it->handle));
    m_subs.erase(it);
}

// Makes a lost subscription anew, once per feed; a second loss of the same feed fails the room.
void Room::resubscribe(quint64 feed)
{
    const auto it = m_subs.find(feed);
    if (it == m_subs.end())
        return;
    if (m_resubscribed.contains(feed)) {
        fail(Failure::media, QStringLiteral("the subscription to %1 was lost again").arg(it->identity));
        return;
    }
    m_resubscribed.insert(feed);
    // Copied before the entry is dropped. It takes `latest`, the streams the publisher last named,
    // because the new subscription starts from those.
    const Publisher publisher{feed, it->identity, it->latest};
    const bool share = it->share;
    dropSubscription(it);
    subscribe(publisher, share);
}

void Room::watchLink(PeerLink &link, quint64 feed)
{
    // Heard after the link's own call returned: the failure may close that link.
    link.onConnection = [this, self = QPointer<Room>(this), feed](PeerLink::Connection state) {
        QMetaObject::invokeMethod(
            this,
            [self, feed, state] {
                if (self)
                    self->linkChanged(feed, state);
            },
            Qt::QueuedConnection);
    };
}

// Judges a change in one of our peer connections. "failed" ends the room at once; "disconnected"
// may pass by itself and gets a grace time.
void Room::linkChanged(quint64 feed, PeerLink::Connection state)
{
    const bool ours = feed == m_grant.feed;
    // The call was queued, so the link it speaks of may have been dropped meanwhile.
    if (m_state == State::Disconnected || (ours ? !m_publisher : !m_subs.contains(feed)))
        return;
    const QString whose = ours ? QStringLiteral("our connection") : QStringLiteral("the connection to %1").arg(feed);
    switch (state) {
    case PeerLink::Connection::failed:
        qCWarning(lcMedia).noquote() << "[room]" << whose << "failed";
        fail(Failure::media, whose + QStringLiteral(" failed"));
        return;
    case PeerLink::Connection::disconnected:
        // A repeated "disconnected" does not extend the grace time that is already running.
        if (!m_linkLost.contains(feed))
            m_linkLost.insert(feed, m_timers.start(this, kDisconnectGrace, [this, feed, whose] {
                m_linkLost.remove(feed);
                qCWarning(lcMedia).noquote() << "[room]" << whose << "stayed disconnected";
                fail(Failure::media, whose + QStringLiteral(" stayed disconnected"));
            }));
        return;
    case PeerLink::Connection::connecting:
    case PeerLink::Connection::connected:
        if (std::shared_ptr<TimerHandle> grace = m_linkLost.take(feed))
            grace->cancel();
        return;
    }
}

void Room::roomEvent(const Frame &frame)
{
    // The room is ended before the signal, so a slot already finds it Disconnected.
    if (frame.videoroom == u"destroyed") {
        endAll();
        m_socket.close();
        Q_EMIT roomDeleted();
        return;
    }
    if (frame.weWereKicked) {
        // A kick soon after another feed appeared under our identity is put down to that twin.
        // Were the window 5000 ms, a kick 3000 ms after the sighting would give
        // duplicateIdentity(), and one after 6000 ms participantRemoved().
        const bool twin = m_twinSeen.isValid() && m_twinSeen.elapsed() <= kTwinWindow.count();
        endAll();
        m_leaving = true;
        m_socket.close();
        if (twin)
            Q_EMIT duplicateIdentity();
        else
            Q_EMIT participantRemoved();
        return;
    }
    if (frame.videoroom == u"talking" || frame.videoroom == u"stopped-talking") {
        const QString who = m_identities.value(frame.id);
        if (who.isEmpty())
            return;
        const bool talking = frame.videoroom == u"talking";
        // Nothing changes when a speaker already listed is said to talk, or one not listed to
        // stop; no signal is sent then.
        if (talking == m_speakers.contains(who))
            return;
        if (talking)
            m_speakers.append(who);
        else
            m_speakers.removeAll(who);
        Q_EMIT activeSpeakersChanged(m_speakers);
        return;
    }
    if (m_seat == Seat::share)
        return;
    // A twin that joins without publishing shows up here; one that publishes is caught in
    // publisherSeen().
    if (frame.joining && frame.joining->display == m_grant.identity && frame.joining->feed != m_grant.feed)
        m_twinSeen.start();
    for (const Publisher &publisher : frame.publishers) {
        if (m_state == State::Disconnected)
            return; // the news flooded the room
        publisherSeen(publisher);
    }
    // A value of 0 means that the event names no such feed. If two of them name the same feed, the
    // second call finds no subscription left.
    for (const quint64 feed : {frame.leaving, frame.unpublished, frame.kickedFeed})
        if (feed)
            publisherGone(feed);
}

// Takes in one publisher from a join answer or from later news. The same one may come many times:
// it is subscribed once, and after that just its streams are compared.
void Room::publisherSeen(const Publisher &publisher)
{
    // Neither our own feed nor the feed of our own share is subscribed to.
    if (publisher.feed == m_grant.feed || publisher.feed == m_grant.shareFeed)
        return;
    if (const auto held = m_gone.find(publisher.feed); held != m_gone.end()) {
        qCDebug(lcMedia) << "[room] publisher" << publisher.feed << "is back within its hold";
        // Noted and not subscribed at once: while the hold lasts, a feed that comes and goes costs
        // no new handle.
        held->back = publisher;
        return;
    }
    if (const std::optional<QString> owner = shareOwner(publisher.display)) {
        // Our own share (seen from our seat) is not watched here.
        if (*owner == m_grant.identity || m_subs.contains(publisher.feed))
            return;
        qCDebug(lcMedia) << "[room] share of" << *owner << "on" << publisher.feed;
        // No streams are passed on for a share, so syncStreams() has nothing to compare and leaves
        // it as it began.
        subscribe(Publisher{publisher.feed, *owner}, true);
        // subscribe() may turn the feed away, and a share that was not taken is not announced.
        if (m_subs.contains(publisher.feed))
            Q_EMIT shareStarted(*owner);
        return;
    }
    qCDebug(lcMedia) << "[room] publisher" << publisher.feed << publisher.display
                     << (m_subs.contains(publisher.feed) ? "known" : "new");
    if (publisher.display == m_grant.identity)
        m_twinSeen.start();
    m_identities.insert(publisher.feed, publisher.display);
    if (const auto known = m_subs.find(publisher.feed); known != m_subs.end()) {
        // News without a stream list says nothing about streams and must not be read as "none
        // left".
        if (publisher.mids) {
            known->latest = publisher.mids;
            syncStreams(publisher.feed);
        }
        return;
    }
    subscribe(publisher);
    if (m_subs.contains(publisher.feed))
        Q_EMIT participantConnected(Participant{publisher.feed, publisher.display});
}

// Ends the subscription to a feed that left or stopped publishing. A feed without one is ignored,
// so hearing of the same departure twice does no harm.
void Room::publisherGone(quint64 feed)
{
    if (const auto held = m_gone.find(feed); held != m_gone.end())
        held->back.reset(); // came back and left again within its hold
    const auto it = m_subs.find(feed);
    if (it == m_subs.end())
        return;
    holdGone(feed);
    qCDebug(lcMedia) << "[room] publisher gone" << feed;
    // Copied, since dropSubscription() erases the entry.
    const Participant gone{feed, it->identity};
    const bool share = it->share;
    dropSubscription(it);
    if (share) {
        Q_EMIT shareEnded(gone.identity);
        return;
    }
    // A participant who leaves while talking is taken off the speakers first, so the list is right
    // when participantDisconnected() is heard.
    if (m_speakers.removeAll(gone.identity) > 0)
        Q_EMIT activeSpeakersChanged(m_speakers);
    Q_EMIT participantDisconnected(gone);
}

// Enters the feed in m_subs and then runs the chain: attach a handle, join as subscriber, answer
// the server's offer, start. The entry may vanish at any step, so each continuation finds it again
// by feed. While we are not listening, the entry is kept but nothing is sent.
void Room::subscribe(const Publisher &publisher, bool share)
{
    // takeNewHandle() is asked only when a handle will really be made, and it may refuse; no entry
    // is created then.
    if (m_state == State::Disconnected || (m_listening && !takeNewHandle()))
        return;
    Subscription &sub = m_subs[publisher.feed];
    sub.identity = publisher.display;
    sub.share = share;
    // `mids` is what the subscription carries and `latest` what the publisher last announced;
    // syncStreams() works from the difference.
    sub.mids = publisher.mids; // a subscription to the feed takes all it sends
    sub.latest = publisher.mids;
    sub.parked = !m_listening; // kept as a member, no handle made
    if (sub.parked)
        return;
    const quint64 feed = publisher.feed;
    send(attachVideoRoom(m_session), [this, feed](const Frame &attached) {
        const auto it = m_subs.find(feed);
        if (attached.kind != Frame::Kind::Success || !attached.dataId) {
            qCDebug(lcMedia) << "[room] no subscriber handle for" << feed << attached.errorReason;
            return;
        }
        if (it == m_subs.end()) { // the publisher left before its handle came: not kept on the server
            send(detach(m_session, attached.dataId));
            return;
        }
        if (it->parked) { // we stopped listening meanwhile
            send(detach(m_session, attached.dataId));
            return;
        }
        // Stored before the join, so that a hangup of this handle can already be matched to its
        // feed.
        it->handle = attached.dataId;
        const quint64 handle = attached.dataId;
        send(
            joinAsSubscriber(m_session, handle, m_grant, feed, m_privateId),
            [this, feed, handle](const Frame &offered) {
                const auto sub = m_subs.find(feed);
                if (sub == m_subs.end() || offered.videoroom != u"attached" || !offered.jsep) {
                    qCDebug(lcMedia) << "[room] subscription to" << feed << "refused:" << offered.videoroom
                                     << offered.errorCode << offered.errorReason;
                    return;
                }
                qCDebug(lcMedia) << "[room] subscribing to" << feed;
                sub->link = m_peers.make(PeerLinkFactory::Role::Subscriber, LinkFeed{feed, sub->identity, sub->share});
                PeerLink &link = *sub->link;
                // Both handlers are set before answer(), so that no candidate or state change that
                // it sets off is missed.
                wireCandidates(link, handle);
                watchLink(link, feed);
                // All that comes on a subscription is its publisher's, whatever label the server
                // gave the channel (it names the feed, not the sender's own label).
                link.onData = [this, feed](const QByteArray &bytes, const QString &label) {
                    // The label stands in when the feed is gone or its identity is empty.
                    const QString sender = m_subs.contains(feed) ? m_subs.value(feed).identity : label;
                    if (const auto data = readData(bytes))
                        Q_EMIT dataReceived(data->topic, data->payload, sender.isEmpty() ? label : sender);
                };
                link.answer(*offered.jsep,
                            [this, self = QPointer<Room>(this), feed, handle](std::optional<Jsep> answer) {
                                if (!self || !answer || !m_subs.contains(feed)) {
                                    if (self)
                                        qCDebug(lcMedia) << "[room] no answer for the subscription to" << feed;
                                    return;
                                }
                                send(
                                    startSubscriber(m_session, handle, *answer),
                                    [this, feed](const Frame &) {
                                        const auto started = m_subs.find(feed);
                                        if (started == m_subs.end())
                                            return;
                                        // From here on stream changes may be sent. Those that came
                                        // during the join were just noted in `latest` and are
                                        // caught up by the call below.
                                        started->started = true;
                                        syncStreams(feed);
                                    },
                                    true);
                            });
            },
            true);
    });
}

// True means that the request went out, not that the layer has changed. False when no share of
// that identity has a handle yet.
bool Room::setShareSubstream(const QString &identity, int substream)
{
    for (auto it = m_subs.begin(); it != m_subs.end(); ++it)
        if (it->share && it->identity == identity && it->handle && m_session) {
            qCDebug(lcMedia) << "[room] layer" << substream << "of" << identity << "'s share";
            send(configureSubstream(m_session, it->handle, substream));
            return true;
        }
    return false;
}

// Tells the server which streams to add to a subscription and which to drop. With `mids` 0, 1 and
// `latest` 1, 2 it adds 2 and drops 0. Before the subscription has started it does nothing, and
// subscribe() calls it again after the start.
void Room::syncStreams(quint64 feed)
{
    const auto it = m_subs.find(feed);
    if (it == m_subs.end() || !it->started || !it->handle || !it->latest || !m_session)
        return;
    if (!it->mids) {
        it->mids = it->latest; // what the subscription began with was never said
        return;
    }
    QStringList added, dropped;
    for (const QString &mid : std::as_const(*it->latest))
        if (!it->mids->contains(mid))
            added << mid;
    for (const QString &mid : std::as_const(*it->mids))
        if (!it->latest->contains(mid))
            dropped << mid;
    if (added.isEmpty() && dropped.isEmpty())
        return;
    qCDebug(lcMedia) << "[room] the streams of" << feed << "changed: +" << added << "-" << dropped;
    // Recorded before the server has answered, so the same news coming again finds no difference
    // and sends nothing.
    it->mids = it->latest;
    // Lets subscriptionOffer() accept the offer to come. The request below has no answer handler,
    // so received() passes the event on whether or not an ack came first.
    it->updating = true;
    // The server answers with a new offer on the subscription's handle (subscriptionOffer).
    send(updateSubscriber(m_session, it->handle, feed, added, dropped));
}

void Room::remoteCandidate(const Frame &frame)
{
    // A sender of 0 must stop here, because a subscription still waiting for its handle has handle
    // 0 as well and would match.
    if (frame.candidate.isEmpty() || !frame.sender)
        return;
    PeerLink *link = frame.sender == m_publisherHandle ? m_publisher.get() : nullptr;
    for (auto it = m_subs.begin(); !link && it != m_subs.end(); ++it)
        if (it->handle == frame.sender)
            link = it->link.get();
    if (link)
        link->addRemoteCandidate(IceCandidate{frame.candidate, frame.candidateMid, frame.candidateMLine});
}

void Room::wireCandidates(PeerLink &link, quint64 handle)
{
    // An empty candidate means that gathering has finished, and the server is told so. After
    // endAll() the session is 0 and late candidates are dropped.
    link.onLocalCandidate = [this, self = QPointer<Room>(this), handle](std::optional<IceCandidate> candidate) {
        if (!self || !m_session)
            return;
        send(candidate ? trickle(m_session, handle, candidate->candidate, candidate->sdpMid, candidate->sdpMLineIndex)
                       : trickleCompleted(m_session, handle));
    };
}

// Makes the publisher's connection and offers it to the server. The result comes as published() or
// publishFailed(); published() means that the server's answer was taken, not that media already
// flows. A call while not connected, or with a publisher in place, does nothing.
void Room::publish(bool audio, bool video)
{
    if (m_state != State::Connected || m_publisher)
        return;
    m_publisher =
        m_peers.make(PeerLinkFactory::Role::Publisher, LinkFeed{m_grant.feed, m_grant.identity, m_seat == Seat::share});
    // Wired before createOffer(), so that candidates found early have somewhere to go.
    wireCandidates(*m_publisher, m_publisherHandle);
    watchLink(*m_publisher, m_grant.feed);
    m_publisher->createOffer(m_grant.identity, [this, self = QPointer<Room>(this), audio,
                                                video](std::optional<Jsep> offer) {
        // The room may have ended while the offer was being made.
        if (!self || !m_publisher)
            return;
        if (!offer) {
            Q_EMIT publishFailed(QStringLiteral("no offer"));
            return;
        }
        // The full name is needed: inside the class, plain `publish` would mean this method and
        // not the function that builds the message.
        send(
            media::room::publish(m_session, m_publisherHandle, *offer, audio, video),
            [this](const Frame &frame) {
                if (!m_publisher)
                    return;
                // Without a session description there is no answer to apply, so a "configured"
                // alone is not enough.
                if (!frame.configured || !frame.jsep) {
                    Q_EMIT publishFailed(frame.errorReason.isEmpty() ? QStringLiteral("refused") : frame.errorReason);
                    return;
                }
                m_publisher->acceptAnswer(*frame.jsep, [this, self = QPointer<Room>(this)](bool ok) {
                    if (!self)
                        return;
                    if (ok)
                        Q_EMIT published();
                    else
                        Q_EMIT publishFailed(QStringLiteral("the answer was not taken"));
                });
            },
            true);
    });
}

// Offers the existing publisher's connection again, for instance after a track was added or
// removed. `done` gets an empty string on success and the reason otherwise; without a publisher it
// is called before this returns.
void Room::renegotiate(bool audio, bool video, std::function<void(const QString &error)> done)
{
    if (m_state != State::Connected || !m_publisher) {
        done(QStringLiteral("not publishing"));
        return;
    }
    m_publisher->reoffer([this, self = QPointer<Room>(this), audio, video, done](std::optional<Jsep> offer) {
        // Once the room is destroyed, `done` is not called: what it refers to may be gone too.
        if (!self)
            return;
        if (!m_publisher || !offer) {
            done(QStringLiteral("no offer"));
            return;
        }
        send(
            media::room::publish(m_session, m_publisherHandle, *offer, audio, video),
            [this, done](const Frame &frame) {
                if (!m_publisher) {
                    done(QStringLiteral("not publishing"));
                    return;
                }
                if (!frame.configured || !frame.jsep) {
                    done(frame.errorReason.isEmpty() ? QStringLiteral("refused") : frame.errorReason);
                    return;
                }
                m_publisher->acceptAnswer(*frame.jsep, [self = QPointer<Room>(this), done](bool ok) {
                    if (self)
                        done(ok ? QString() : QStringLiteral("the answer was not taken"));
                });
            },
            true);
    });
}

// False when the message cannot be written, when there is no publisher, or when its link does not
// take the bytes.
bool Room::sendData(const QString &topic, const QString &payload)
{
    const auto bytes = writeData(topic, payload);
    return bytes && m_publisher && m_publisher->sendData(*bytes);
}

// The listener is dropped together with `context`; the returned connection lets a caller end it
// sooner.
QMetaObject::Connection Room::listenData(QObject *context, Listener listener)
{
    return connect(this, &Room::dataReceived, context, std::move(listener));
}

} // namespace media::room
