/*
 * Backs each room link with a plug-in peer connection and runs its offer, answer, candidate and
 * data channel steps as coroutines. A link and its running coroutines share one state object, and
 * closing the link clears the state's back pointer, which the coroutines check after their waits.
 * The factory keeps only weak references to those states, so statistics and track changes find a
 * connection while something else still holds it. Remote tracks are listed and announced when they
 * arrive, and taken off the list when their connection closes or a new offer stops sending them.
 */
#include "core/media/room/plugin_peer_links.h"

#include <QPointer>

#include <algorithm>
#include <vector>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/log.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/peer_connection.h"

namespace media::room {

namespace {

// A call nobody waits for (candidates, sends, the release of a connection); its failure is logged.
void detachQuietly(QCoro::Task<> task, const char *what)
{
    // The task and the label are passed as parameters, not captured: a coroutine keeps its
    // parameters in its own frame, while captures would die with this temporary lambda at the
    // first suspension. Only the pointer of the label is kept, so it has to be a string literal or
    // otherwise outlive the task.
    [](QCoro::Task<> t, const char *label) -> QCoro::Task<> {
        auto running = caught(std::move(t));
        const Caught<void> ran = co_await std::move(running);
        if (ran.error)
            qCDebug(lcMedia).noquote() << "[room link]" << label << async::describe(ran.error);
    }(std::move(task), what);
}

// Takes no owner, so a connection is still closed and disposed of when the factory is already
// gone. A null connection is ignored.
void release(const PeerConnectionPtr &pc)
{
    if (!pc)
        return;
    // The handlers hold a raw pointer to the link's state. They are cleared before anything else
    // because a coroutine may still hold the connection after that state is gone.
    pc->onIceCandidate = nullptr;
    pc->onTrack = nullptr;
    pc->onRemoveTrack = nullptr;
    pc->onDataChannel = nullptr;
    pc->onConnectionState = nullptr;
    pc->onIceConnectionState = nullptr;
    // Both leave at once, in this order: nothing waits on the plug-in in between.
    detachQuietly(pc->close(), "close:");
    detachQuietly(pc->dispose(), "dispose:");
}

// Gives nothing both for a missing key and for a value that is not a number, so callers can tell
// "not reported" from a real 0.
std::optional<double> numberIn(const StatsReport &report, const char *key)
{
    const Json *value = json::member(report.values, key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

// A report that names no kind counts as audio; one whose kind is anything but the string "audio"
// does not.
bool isAudioStats(const StatsReport &report)
{
    const Json *kind = json::member(report.values, "kind");
    return !kind || (kind->is_string() && kind->get<std::string>() == "audio");
}

// The mid of each media section of `sdp`, in order ("" for a section without one).
// A subscriber's answer takes the DTLS server's side ("passive"), so the media server, which
// starts the handshake once its own connectivity checks are through, sends the first packet.
// As the client we sent ours as soon as our side was connected; when it came before the server
// was ready for it, the server dropped it and the handshake waited a second for the resend
// (one subscription in three or so began a second late).
QString asDtlsServer(QString sdp)
{
    // Replaces every occurrence, so all sections of a bundled answer name the same side. A
    // description that already says passive comes back unchanged.
    sdp.replace(QLatin1String("a=setup:active"), QLatin1String("a=setup:passive"));
    return sdp;
}

// The list index equals the section's m-line index: sections with mids "0" and "1" give {"0",
// "1"}, and index 1 finds "1". A section without a mid still takes its place as an empty string,
// so later ones do not shift. Trimming removes the carriage return that SDP lines end with.
QStringList midsOf(const QString &sdp)
{
    QStringList mids;
    for (const QString &raw : sdp.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u"m="))
            mids << QString();
        else if (line.startsWith(u"a=mid:") && !mids.isEmpty())
            mids.last() = line.mid(6).trimmed();
    }
    return mids;
}

// The names the native half gives the remote tracks of `sdp`'s sections that still send: the
// msid's track, else "<kind>-<mid>". A section with port 0 or marked inactive sends nothing.
QStringList sendingTrackNames(const QString &sdp)
{
    QStringList names;
    QString kind, mid, msid;
    bool sending = false;
    // A section's name is known only once all its lines are read, so this runs at the next m= line
    // and once more after the last line. Before the first section nothing is sending, and it adds
    // nothing.
    const auto close = [&] {
        if (sending && !kind.isEmpty())
            names << (msid.isEmpty() ? kind + u'-' + mid : msid);
    };
    for (const QString &raw : sdp.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u"m=")) {
            close();
            // For "m=video 9 UDP/TLS/RTP/SAVPF 96" the parts give kind "video" and port "9", so
            // the section counts as sending; with port "0" it would not. The data channel's
            // section (application) carries no track and is left out.
            const QStringList parts = line.mid(2).split(u' ', Qt::SkipEmptyParts);
            kind = parts.value(0);
            sending = parts.value(1) != u"0" && kind != u"application";
            mid.clear();
            msid.clear();
        } else if (line.startsWith(u"a=mid:")) {
            mid = line.mid(6).trimmed();
        } else if (line.startsWith(u"a=msid:")) {
            // The value is "<stream> <track>", so the second word is the track. With only one word
            // the result is empty and the name falls back to kind and mid, such as "video-1".
            msid = line.mid(7).split(u' ', Qt::SkipEmptyParts).value(1);
        } else if (line == u"a=inactive" || line == u"a=recvonly") {
            sending = false; // the server's offer: it sends what it marks sendonly or sendrecv
        }
    }
    close();
    return names;
}

} // namespace

// What a link and its coroutines share. It can outlive the link while a coroutine still waits, so
// holding it does not mean the link is open: ask closed().
struct PluginPeerLinks::LinkState
{
    LinkState(PluginPeerLinks &o, PeerLinkFactory::Role r, LinkFeed f) : owner(&o), role(r), feed(std::move(f)) {}

    // Becomes null by itself when the factory is destroyed, which makes closed() true for
    // coroutines still under way.
    QPointer<PluginPeerLinks> owner;
    PeerLinkFactory::Role role;
    LinkFeed feed;
    // Set by the link's constructor and cleared by its close(); it is also the mark that the link
    // is open.
    PeerLink *link = nullptr; // none once closed
    PeerConnectionPtr pc;
    // Set once the first remote description is in place. It decides whether a candidate is added
    // or queued, and whether a new offer may be made.
    bool remoteSet = false;
    std::vector<IceCandidate> waiting; // remote candidates before the remote description
    QStringList mids;                  // of our description, for candidates that name none
    DataChannelPtr own;                // the channel we opened
    QList<DataChannelPtr> channels;    // every channel we hear on
    // What the connection and its ICE transport last said, and what the link was told of them.
    std::optional<RTCPeerConnectionState> pcState;
    std::optional<RTCIceConnectionState> iceState;
    std::optional<PeerLink::Connection> told;
    bool shut = false; // it said closed: nothing more is told

    bool closed() const { return !link || !owner; }
    // The handler keeps a raw pointer to this state, so each channel is also listed in `channels`,
    // where close() finds it and clears the handler. Text messages are handed on as UTF-8 bytes,
    // binary ones as they came.
    void hear(const DataChannelPtr &channel)
    {
        if (!channel)
            return;
        channels << channel;
        const QString label = channel->label();
        channel->onMessage = [this, label](const RTCDataChannelMessage &message) {
            if (link && link->onData)
                link->onData(message.isBinary ? message.binary : message.text.toUtf8(), label);
        };
    }
    // Needs a connection: callers check that there is one, or have just seen that the link is not
    // closed.
    void addCandidate(const IceCandidate &c)
    {
        RTCIceCandidate candidate;
        candidate.candidate = c.candidate;
        candidate.sdpMid = c.sdpMid;
        candidate.sdpMLineIndex = c.sdpMLineIndex;
        detachQuietly(pc->addCandidate(candidate), "addCandidate:");
    }
    // The connection's standing from both of its reports: a failure or a loss on either counts;
    // a closed connection (our own close) says nothing.
    void stateChanged()
    {
        using C = PeerLink::Connection;
        // Stays set once either report says closed, so a late report from the other transport
        // cannot bring the link back to life.
        shut = shut || pcState == RTCPeerConnectionState::closed || iceState == RTCIceConnectionState::closed;
        if (!link || shut)
            return;
        // The worst report wins, so the order of these tests matters: a peer connection that says
        // connected while ICE says disconnected gives disconnected. Anything not covered, such as
        // a new connection, counts as connecting.
        C now = C::connecting;
        if (pcState == RTCPeerConnectionState::failed || iceState == RTCIceConnectionState::failed)
            now = C::failed;
        else if (pcState == RTCPeerConnectionState::disconnected || iceState == RTCIceConnectionState::disconnected)
            now = C::disconnected;
        else if (pcState == RTCPeerConnectionState::connected || iceState == RTCIceConnectionState::connected ||
                 iceState == RTCIceConnectionState::completed)
            now = C::connected;
        // The two reports often lead to the same standing: connected from the peer connection
        // followed by completed from ICE is told once.
        if (told == now)
            return;
        told = now;
        if (link->onConnection)
            link->onConnection(now);
    }
    // Candidates are refused before there is a remote description, so those that came early wait
    // and go in here, in the order they arrived. Emptying the queue first means a second call adds
    // none of them twice.
    void remoteDescribed()
    {
        remoteSet = true;
        for (const IceCandidate &c : std::exchange(waiting, {}))
            addCandidate(c);
    }
};

// The steps are static coroutines that hold the shared state and never the link itself, so the
// link may be deleted while one of them waits.
class PluginLink final : public PeerLink
{
public:
    explicit PluginLink(std::shared_ptr<PluginPeerLinks::LinkState> state) : m_state(std::move(state))
    {
        m_state->link = this;
    }
    ~PluginLink() override { close(); }

    void createOffer(const QString &dataLabel, Described done) override
    {
        detachFor(offer(m_state, dataLabel, std::move(done)), "room offer");
    }
    void answer(const Jsep &offer, Described done) override
    {
        detachFor(answerOffer(m_state, offer, std::move(done)), "room answer");
    }
    void acceptAnswer(const Jsep &answer, std::function<void(bool ok)> done) override
    {
        detachFor(takeAnswer(m_state, answer, std::move(done)), "room answer taken");
    }
    void reoffer(Described done) override { detachFor(offerAgain(m_state, std::move(done)), "room offer again"); }
    void reanswer(const Jsep &offer, Described done) override
    {
        detachFor(answerAgain(m_state, offer, std::move(done)), "room answer again");
    }
    // Before the connection exists or its remote description is set, the candidate is queued;
    // remoteDescribed() adds it later.
    void addRemoteCandidate(const IceCandidate &candidate) override
    {
        if (m_state->pc && m_state->remoteSet)
            m_state->addCandidate(candidate);
        else
            m_state->waiting.push_back(candidate);
    }
    // Sends only on the channel this link opened itself. True means the message was handed to the
    // plug-in, not that it arrived: a later failure is just logged. The bytes go out as a text
    // message, so they are expected to be UTF-8.
    bool sendData(const QByteArray &bytes) override
    {
        const DataChannelPtr &channel = m_state->own;
        if (!channel || channel->state() != RTCDataChannelState::open)
            return false;
        detachQuietly(channel->send(RTCDataChannelMessage::ofText(QString::fromUtf8(bytes))), "send:");
        return true;
    }
    void close() override
    {
        // A second call ends here, so the destructor can call close() after an explicit one.
        if (!m_state->link)
            return;
        // Cleared before the rest, so that waiting coroutines, and slots run by the signals sent
        // below, already find the link closed.
        m_state->link = nullptr;
        for (const DataChannelPtr &channel : std::as_const(m_state->channels))
            channel->onMessage = nullptr;
        m_state->channels.clear();
        m_state->own.reset();
        if (m_state->pc) {
            // The tracks are found by the connection's id, so they are forgotten while the
            // connection is still at hand.
            if (m_state->owner)
                m_state->owner->forget(m_state->pc->peerConnectionId());
            release(std::exchange(m_state->pc, nullptr));
        }
    }

private:
    using State = std::shared_ptr<PluginPeerLinks::LinkState>;

    void detachFor(QCoro::Task<> task, const char *name)
    {
        if (m_state->owner)
            async::detach(m_state->owner.data(), std::move(task), name);
    }

    // The connection of a link; none (and nothing left behind) when the link closed meanwhile.
    static QCoro::Task<bool> connect(State s)
    {
        PluginPeerLinks &owner = *s->owner;
        auto creating =
            owner.m_plugin.factory().createPeerConnection(PluginPeerLinks::configurationFor(owner.m_server));
        PeerConnectionPtr pc = co_await std::move(creating);
        // The link closed while the connection was being created. close() had none to release
        // then, so it has to be released here.
        if (s->closed()) {
            release(pc);
            co_return false;
        }
        // From here on close() releases the connection.
        s->pc = pc;
        // A raw pointer, because the state owns the connection: a shared one in its handlers would
        // form a cycle and neither would ever be freed. release() clears the handlers before the
        // state lets go of the connection.
        PluginPeerLinks::LinkState *raw = s.get();
        pc->onIceCandidate = [raw](const RTCIceCandidate &c) {
            if (!raw->link || !raw->link->onLocalCandidate || !c.candidate)
                return;
            const int mline = c.sdpMLineIndex.value_or(0);
            QString mid = c.sdpMid.value_or(QString());
            // A candidate without a mid takes the one of its section from our own description. An
            // index beyond the list leaves it empty.
            if (mid.isEmpty())
                mid = raw->mids.value(mline);
            raw->link->onLocalCandidate(IceCandidate{*c.candidate, mid, mline});
        };
        pc->onDataChannel = [raw](const DataChannelPtr &channel) { raw->hear(channel); };
        pc->onConnectionState = [raw](RTCPeerConnectionState state) {
            raw->pcState = state;
            raw->stateChanged();
        };
        pc->onIceConnectionState = [raw](RTCIceConnectionState state) {
            raw->iceState = state;
            raw->stateChanged();
        };
        // The feed and identity come from the link, not from the track, which is how listeners
        // know whose media it is.
        pc->onTrack = [raw](const RTCTrackEvent &event) {
            if (raw->closed() || !event.track)
                return;
            raw->owner->announce(PluginPeerLinks::RemoteTrack{raw->feed.feed, raw->feed.identity, event.track,
                                                              event.streams.value(0), raw->feed.share});
        };
        co_return true;
    }

    // The caller hears of a failure only while the link is open; after a close the error is logged
    // and `done` is not called.
    static void failed(const State &s, const char *step, std::exception_ptr error, Described &done)
    {
        qCWarning(lcMedia).noquote() << "[room link]" << step << "failed for" << s->feed.identity
                                     << async::describe(error);
        if (!s->closed())
            done(std::nullopt);
    }

    // An empty result means the link closed on the way, and then `done` is not called at all. An
    // exception from any step ends up in failed().
    static QCoro::Task<> offer(State s, QString label, Described done)
    {
        auto running = caught(makeOffer(s, label));
        const Caught<std::optional<Jsep>> made = co_await std::move(running);
        if (made.error)
            failed(s, "offer", made.error, done);
        else if (!s->closed() && *made.value)
            done(*made.value);
    }

    static QCoro::Task<std::optional<Jsep>> makeOffer(State s, QString label)
    {
        auto connecting = connect(s);
        const bool connected = co_await std::move(connecting);
        if (!connected)
            co_return std::nullopt;
        // Stream and layers are read once, when the offer is made. Without a local stream the
        // offer carries just the data channel.
        const StreamPtr stream = s->owner->m_local;
        const QList<RTCRtpEncoding> layers = s->owner->m_videoEncodings;
        for (const TrackPtr &track : stream ? stream->getTracks() : QList<TrackPtr>()) {
            // Several simulcast layers have to be given when the transceiver is created, which
            // addTrack has no way to do. With one layer or none the video goes the same way as
            // audio.
            if (track->kind() == u"video" && layers.size() > 1) {
                RTCRtpTransceiverInit init;
                init.sendEncodings = layers;
                init.streamIds = {stream->id()};
                auto adding = s->pc->addTransceiver(track, QStringLiteral("video"), init);
                co_await std::move(adding);
            } else {
                auto adding = s->pc->addTrack(track, stream);
                co_await std::move(adding);
            }
            // Checked after each wait: close() empties `pc`, and the next step would call through
            // a null pointer.
            if (s->closed())
                co_return std::nullopt;
        }
        // Opened before the offer is made, so that the offer already has the section for data;
        // otherwise another round of offer and answer would be needed.
        auto opening = s->pc->createDataChannel(label, RTCDataChannelInit{});
        DataChannelPtr channel = co_await std::move(opening);
        if (s->closed())
            co_return std::nullopt;
        s->own = channel;
        s->hear(channel);
        // The publisher only sends: nothing is asked of the server but our own tracks.
        const Json sendOnly{{"mandatory", Json{{"OfferToReceiveAudio", false}, {"OfferToReceiveVideo", false}}},
                            {"optional", Json::array()}};
        auto offering = s->pc->createOffer(sendOnly);
        const RTCSessionDescription offer = co_await std::move(offering);
        if (s->closed())
            co_return std::nullopt;
        // Set before the local description, because that starts the gathering and the first
        // candidates may already need these mids.
        s->mids = midsOf(offer.sdp.value_or(QString()));
        auto setting = s->pc->setLocalDescription(offer);
        co_await std::move(setting);
        if (s->closed())
            co_return std::nullopt;
        co_return Jsep{offer.type.value_or(QStringLiteral("offer")), offer.sdp.value_or(QString())};
    }

    // A new offer on the connection there is: its data channel and candidates stay.
    static QCoro::Task<> offerAgain(State s, Described done)
    {
        auto running = caught(makeOfferAgain(s));
        const Caught<std::optional<Jsep>> made = co_await std::move(running);
        if (made.error)
            failed(s, "new offer", made.error, done);
        else if (!s->closed())
            done(*made.value);
    }

    // Works only after the first exchange has finished, since there must be a connection whose
    // offer was answered. Otherwise the result is empty, and offerAgain() passes that on as a
    // failure.
    static QCoro::Task<std::optional<Jsep>> makeOfferAgain(State s)
    {
        if (!s->pc || !s->remoteSet)
            co_return std::nullopt;
        const Json sendOnly{{"mandatory", Json{{"OfferToReceiveAudio", false}, {"OfferToReceiveVideo", false}}},
                            {"optional", Json::array()}};
        auto offering = s->pc->createOffer(sendOnly);
        const RTCSessionDescription offer = co_await std::move(offering);
        if (s->closed())
            co_return std::nullopt;
        // Read again because a track added since the last offer can bring a section of its own.
        s->mids = midsOf(offer.sdp.value_or(QString()));
        auto setting = s->pc->setLocalDescription(offer);
        co_await std::move(setting);
        if (s->closed())
            co_return std::nullopt;
        co_return Jsep{offer.type.value_or(QStringLiteral("offer")), offer.sdp.value_or(QString())};
    }

    static QCoro::Task<> answerAgain(State s, Jsep offer, Described done)
    {
        auto running = caught(makeAnswerAgain(s, offer));
        const Caught<std::optional<Jsep>> made = co_await std::move(running);
        if (made.error)
            failed(s, "new answer", made.error, done);
        else if (!s->closed())
            done(*made.value);
    }

    // Uses the connection there is, so handlers, data channel and tracks that go on stay as they
    // are. Without a connection it gives nothing, which the caller hears as a failure.
    static QCoro::Task<std::optional<Jsep>> makeAnswerAgain(State s, Jsep offer)
    {
        if (!s->pc)
            co_return std::nullopt;
        RTCSessionDescription remote;
        remote.type = offer.type;
        remote.sdp = offer.sdp;
        auto describing = s->pc->setRemoteDescription(remote);
        co_await std::move(describing);
        if (s->closed())
            co_return std::nullopt;
        // A track the publisher took off (its camera) is gone from what the link receives.
        s->owner->forgetStopped(s->pc->peerConnectionId(), sendingTrackNames(offer.sdp));
        auto answering = s->pc->createAnswer();
        RTCSessionDescription answer = co_await std::move(answering);
        if (s->closed())
            co_return std::nullopt;
        // The same rewrite as in the first answer, so the DTLS side does not change on a
        // connection that is already up.
        answer.sdp = asDtlsServer(answer.sdp.value_or(QString()));
        s->mids = midsOf(answer.sdp.value_or(QString()));
        auto setting = s->pc->setLocalDescription(answer);
        co_await std::move(setting);
        if (s->closed())
            co_return std::nullopt;
        co_return Jsep{answer.type.value_or(QStringLiteral("answer")), answer.sdp.value_or(QString())};
    }

    static QCoro::Task<> answerOffer(State s, Jsep offer, Described done)
    {
        auto running = caught(makeAnswer(s, offer));
        const Caught<std::optional<Jsep>> made = co_await std::move(running);
        if (made.error)
            failed(s, "answer", made.error, done);
        else if (!s->closed() && *made.value)
            done(*made.value);
    }

    static QCoro::Task<std::optional<Jsep>> makeAnswer(State s, Jsep offer)
    {
        auto connecting = connect(s);
        const bool connected = co_await std::move(connecting);
        if (!connected)
            co_return std::nullopt;
        RTCSessionDescription remote;
        remote.type = offer.type;
        remote.sdp = offer.sdp;
        auto describing = s->pc->setRemoteDescription(remote);
        co_await std::move(describing);
        if (s->closed())
            co_return std::nullopt;
        // Done right after the remote description is accepted, so candidates that came during the
        // steps before are not held back until the answer is ready.
        s->remoteDescribed();
        auto opening =
            s->pc->createDataChannel(QString::fromLatin1(PluginPeerLinks::kSubscriberDataLabel), RTCDataChannelInit{});
        DataChannelPtr channel = co_await std::move(opening);
        if (s->closed())
            co_return std::nullopt;
        s->own = channel;
        s->hear(channel);
        auto answering = s->pc->createAnswer();
        RTCSessionDescription answer = co_await std::move(answering);
        if (s->closed())
            co_return std::nullopt;
        // Changed before it is set and returned, so our side and the server act on the same text.
        answer.sdp = asDtlsServer(answer.sdp.value_or(QString()));
        s->mids = midsOf(answer.sdp.value_or(QString()));
        auto setting = s->pc->setLocalDescription(answer);
        co_await std::move(setting);
        if (s->closed())
            co_return std::nullopt;
        co_return Jsep{answer.type.value_or(QStringLiteral("answer")), answer.sdp.value_or(QString())};
    }

    // Reports false when there is no connection or the description is refused, and nothing at all
    // when the link closed while waiting.
    static QCoro::Task<> takeAnswer(State s, Jsep answer, std::function<void(bool)> done)
    {
        if (!s->pc) {
            done(false);
            co_return;
        }
        RTCSessionDescription remote;
        remote.type = answer.type;
        remote.sdp = answer.sdp;
        auto describing = caught(s->pc->setRemoteDescription(remote));
        const Caught<void> described = co_await std::move(describing);
        if (s->closed())
            co_return;
        if (described.error) {
            qCWarning(lcMedia).noquote() << "[room link] the server's answer was refused:"
                                         << async::describe(described.error);
            done(false);
            co_return;
        }
        // Comes before `done`, so a callback that asks for a new offer at once finds the link
        // ready for it.
        s->remoteDescribed();
        done(true);
    }

    State m_state;
};

PluginPeerLinks::PluginPeerLinks(MediaPlugin &plugin, QObject *parent) : QObject(parent), m_plugin(plugin) {}

PluginPeerLinks::~PluginPeerLinks() = default;

Json PluginPeerLinks::configurationFor(const QUrl &server)
{
    // The server's own address among the ICE servers tells the native half where it is: one on
    // loopback is reached through a loopback candidate.
    Json servers = Json::array();
    if (server.isValid() && !server.host().isEmpty())
        servers.push_back(Json{{"urls", Json::array({server.toString().toStdString()})}});
    return Json{{"iceServers", servers}, {"sdpSemantics", "unified-plan"}, {"bundlePolicy", "max-bundle"}};
}

// The caller owns the link, and through it the state; only weak references stay here. No
// connection is made yet: that happens with the first offer or answer.
std::unique_ptr<PeerLink> PluginPeerLinks::make(Role role, const LinkFeed &feed)
{
    auto state = std::make_shared<LinkState>(*this, role, feed);
    if (role == Role::Publisher) {
        // Making another publisher replaces the earlier one as the target of the statistics and
        // local track calls; the earlier link itself goes on.
        m_publisher = state;
    } else {
        // Subscribers that are gone are cleared out just here, so the list can hold expired
        // entries in between and readers have to lock each one.
        std::erase_if(m_subscribers, [](const std::weak_ptr<LinkState> &s) { return s.expired(); });
        m_subscribers.push_back(state);
    }
    return std::make_unique<PluginLink>(std::move(state));
}

// Listed before the signal, so a slot that looks at the list already finds the track.
void PluginPeerLinks::announce(const RemoteTrack &track)
{
    m_remote << track;
    Q_EMIT trackSubscribed(track);
}

// The tracks are collected first and announced after the removal, so slots see the finished list
// and may change it without disturbing the loop.
void PluginPeerLinks::forget(const QString &peerConnectionId)
{
    QList<RemoteTrack> gone;
    m_remote.removeIf([&](const RemoteTrack &t) {
        const bool match = t.track && t.track->peerConnectionId() == peerConnectionId;
        if (match)
            gone << t;
        return match;
    });
    for (const RemoteTrack &t : gone)
        Q_EMIT trackUnsubscribed(t);
}

void PluginPeerLinks::forgetStopped(const QString &peerConnectionId, const QStringList &sending)
{
    QList<RemoteTrack> gone;
    m_remote.removeIf([&](const RemoteTrack &t) {
        if (!t.track || t.track->peerConnectionId() != peerConnectionId)
            return false;
        const QString id = t.track->id();
        // A track id may carry a prefix up to its first slash, which the names from the SDP lack:
        // "abc/video-1" is compared as "video-1". An id without a slash is compared whole.
        const qsizetype slash = id.indexOf(u'/');
        const bool stopped = !sending.contains(slash < 0 ? id : id.mid(slash + 1));
        if (stopped)
            gone << t;
        return stopped;
    });
    for (const RemoteTrack &t : gone)
        Q_EMIT trackUnsubscribed(t);
}

// Values that no report gives stay unset, and without a publisher connection all of them do. A
// failed read is thrown to the caller.
QCoro::Task<LinkQuality> PluginPeerLinks::quality()
{
    const auto state = m_publisher.lock();
    if (!state || !state->pc)
        co_return LinkQuality{};
    auto reading = state->pc->getStats();
    const QList<StatsReport> reports = co_await std::move(reading);
    LinkQuality q;
    for (const StatsReport &r : reports) {
        // These reports hold what the server says it received of our audio. The first value found
        // is kept; the round trip comes in seconds, so 0.045 becomes 45 ms.
        if (r.type == u"remote-inbound-rtp" && isAudioStats(r)) {
            if (const auto rtt = numberIn(r, "roundTripTime"); rtt && !q.roundTripMs)
                q.roundTripMs = *rtt * 1000.0;
            if (const auto lost = numberIn(r, "fractionLost"); lost && !q.lossFraction)
                q.lossFraction = std::clamp(*lost, 0.0, 1.0);
        }
    }
    // Without a receiver report the chosen candidate pair still knows the round trip.
    for (const StatsReport &r : reports)
        if (r.type == u"candidate-pair" && !q.roundTripMs)
            if (const auto rtt = numberIn(r, "currentRoundTripTime"))
                q.roundTripMs = *rtt * 1000.0;
    co_return q;
}

// Nothing means the level is unknown, while 0.0 is a real reading of silence.
QCoro::Task<std::optional<double>> PluginPeerLinks::localAudioLevel()
{
    const auto state = m_publisher.lock();
    if (!state || !state->pc)
        co_return std::nullopt;
    auto reading = state->pc->getStats();
    const QList<StatsReport> reports = co_await std::move(reading);
    for (const StatsReport &r : reports)
        if (r.type == u"media-source" && isAudioStats(r))
            if (const auto level = numberIn(r, "audioLevel"))
                co_return std::clamp(*level, 0.0, 1.0);
    co_return std::nullopt;
}

QCoro::Task<QHash<QString, ReceiveCounters>> PluginPeerLinks::receiveStats()
{
    QPointer<PluginPeerLinks> self(this);
    QList<PeerConnectionPtr> connections;
    // The connections are copied out before the first wait, because links can come and go while
    // the statistics are read. A state may outlive its closed link, hence the test for closed().
    for (const std::weak_ptr<LinkState> &weak : m_subscribers)
        if (const auto state = weak.lock(); state && state->pc && !state->closed())
            connections << state->pc;
    QHash<QString, ReceiveCounters> counters;
    for (const PeerConnectionPtr &pc : connections) {
        auto reading = caught(pc->getStats());
        const Caught<QList<StatsReport>> read = co_await std::move(reading);
        // The factory may have been destroyed during the wait; the remaining connections are then
        // not asked.
        if (!self)
            co_return {};
        if (read.error)
            continue; // closed meanwhile
        for (const StatsReport &r : *read.value) {
            if (r.type != u"inbound-rtp" || !isAudioStats(r))
                continue;
            const Json *track = json::member(r.values, "trackIdentifier");
            const QString id = track ? json::text(*track).value_or(QString()) : QString();
            if (id.isEmpty())
                continue;
            // Keyed by the receiving track's id. A counter the report lacks is taken as 0, and a
            // later report for the same id replaces the earlier one.
            counters.insert(id, ReceiveCounters{qint64(numberIn(r, "packetsReceived").value_or(0)),
                                                qint64(numberIn(r, "totalSamplesReceived").value_or(0))});
        }
    }
    co_return counters;
}

// An empty list stands for an unknown or closed connection as well as for a failed read.
QCoro::Task<QList<StatsReport>> PluginPeerLinks::subscriberStats(QString peerConnectionId)
{
    PeerConnectionPtr pc;
    for (const std::weak_ptr<LinkState> &weak : m_subscribers)
        if (const auto state = weak.lock();
            state && state->pc && !state->closed() && state->pc->peerConnectionId() == peerConnectionId)
            pc = state->pc;
    if (!pc)
        co_return {};
    auto reading = caught(pc->getStats());
    const Caught<QList<StatsReport>> read = co_await std::move(reading);
    co_return read.error ? QList<StatsReport>() : *read.value;
}

// Swaps the track on the first sender that carries audio, which needs no new offer. Gives false
// when no sender has an audio track; one without any track is passed over.
QCoro::Task<bool> PluginPeerLinks::replaceLocalAudio(TrackPtr track)
{
    const auto state = m_publisher.lock();
    if (!state || !state->pc)
        co_return false;
    auto listing = state->pc->getSenders();
    const QList<SenderPtr> senders = co_await std::move(listing);
    for (const SenderPtr &sender : senders)
        if (sender && sender->track() && sender->track()->kind() == u"audio") {
            auto replacing = sender->replaceTrack(track);
            co_await std::move(replacing);
            co_return true;
        }
    co_return false;
}

// `kind` is taken by value because it is still compared after the wait, when the caller's string
// may be gone.
QCoro::Task<SenderPtr> PluginPeerLinks::localSender(QString kind)
{
    const auto state = m_publisher.lock();
    if (!state || !state->pc)
        co_return SenderPtr();
    auto listing = state->pc->getSenders();
    const QList<SenderPtr> senders = co_await std::move(listing);
    for (const SenderPtr &sender : senders)
        if (sender && sender->track() && sender->track()->kind() == kind)
            co_return sender;
    co_return SenderPtr();
}

// Unlike subscriberStats(), a failed read is not turned into an empty list but thrown to the
// caller.
QCoro::Task<QList<StatsReport>> PluginPeerLinks::localStats()
{
    const auto state = m_publisher.lock();
    if (!state || !state->pc)
        co_return {};
    auto reading = state->pc->getStats();
    QList<StatsReport> reports = co_await std::move(reading);
    co_return reports;
}

// The server learns of the new track only through a new offer, which this does not make. The
// result says whether there is a sender; a refused bitrate cap is logged and still gives true. A
// cap of 0 or less means none.
QCoro::Task<bool> PluginPeerLinks::addLocalTrack(TrackPtr track, StreamPtr stream, int maxBitrate)
{
    const auto state = m_publisher.lock();
    if (!state || !state->pc || !track)
        co_return false;
    auto adding = state->pc->addTrack(track, stream);
    const SenderPtr sender = co_await std::move(adding);
    if (!sender || maxBitrate <= 0 || state->closed())
        co_return bool(sender);
    RTCRtpParameters parameters = sender->parameters();
    // The cap needs an entry to go into, and first() must not be called on an empty list.
    if (parameters.encodings.isEmpty())
        parameters.encodings.append(RTCRtpEncoding{});
    parameters.encodings.first().maxBitrate = maxBitrate;
    auto capping = sender->setParameters(parameters);
    const bool capped = co_await std::move(capping);
    if (!capped)
        qCDebug(lcMedia) << "[room link] the sender took no bitrate cap";
    co_return true;
}

QCoro::Task<bool> PluginPeerLinks::removeLocalTrack(QString trackId)
{
    const auto state = m_publisher.lock();
    if (!state || !state->pc)
        co_return false;
    auto listing = state->pc->getSenders();
    const QList<SenderPtr> senders = co_await std::move(listing);
    // The connection is tested again because the link may have closed while the senders were
    // listed.
    for (const SenderPtr &sender : senders)
        if (sender && sender->track() && sender->track()->id() == trackId && state->pc) {
            auto removing = state->pc->removeTrack(sender);
            const bool removed = co_await std::move(removing);
            co_return removed;
        }
    co_return false;
}

// Keeps the sender and just changes what it sends, so no new offer is needed. Without a sender
// that carries video there is nothing to swap, and the result is false.
QCoro::Task<bool> PluginPeerLinks::replaceLocalVideo(TrackPtr track)
{
    auto finding = localSender(QStringLiteral("video"));
    const SenderPtr sender = co_await std::move(finding);
    if (!sender)
        co_return false;
    auto replacing = sender->replaceTrack(track);
    co_await std::move(replacing);
    co_return true;
}

} // namespace media::room
