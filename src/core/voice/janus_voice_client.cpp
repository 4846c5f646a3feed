/*
 * Runs a voice room on top of the media server's room and hands out the plug-in's devices,
 * captures and faults. `JanusVoiceClient` opens tracks and makes rooms; a `JanusVoiceRoom` joins,
 * turns the signals of its room and peer links into its own, and builds the member list from them.
 * Sound and pictures go through the links, while microphone switches, share layers and clip
 * attributes go as text on data topics, repeated by the quality timer. A share travels on a
 * separate `ShareFeed` with the address and token that `join` stored, so `join` comes first. Where
 * a method keeps a `QPointer` across an await, the object may be destroyed meanwhile.
 */
#include "core/voice/janus_voice_client.h"

#include <QPointer>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/media_stream.h"
#include "core/media/plugin/wire.h"
#include "core/media/room/plugin_peer_links.h"
#include "core/media/room/room.h"
#include "core/screen_share/share_announcement.h"
#include "core/voice/clip_announcements.h"
#include "core/voice/janus_camera.h"
#include "core/voice/janus_share_feed.h"
#include "core/voice/share_receivers.h"
#include "core/voice/video_effects.h"
#include "core/voice/voice_moderation.h"

namespace voice {

namespace {

using media::room::Room;

// Each member tells the room its microphone switch on this topic ({"on":bool}): the media server
// relays media only, so a member's mute reaches the others this way. Said on every change, to
// whoever joins, and again every 2 s for a member whose first word was lost.
constexpr char kMicTopic[] = "vebrin.voice_mic";
// A sharer's layers ride the same way: said on every change, to whoever joins and every 2 s; the
// empty text while nothing is shared. A peer's text past this size is not read.
constexpr int kMostShareAttributeChars = 1024;

// One option drives all five processing flags, so they are on or off together. Without a chosen
// device the key is left out rather than sent empty.
Json audioConstraints(const CaptureOptions &options)
{
    Json audio = Json::object();
    if (options.deviceId)
        audio["deviceId"] = options.deviceId->toStdString();
    for (const char *flag :
         {"noiseSuppression", "echoCancellation", "autoGainControl", "googHighpassFilter", "googTypingNoiseDetection"})
        audio[flag] = options.processing;
    return Json{{"audio", audio}, {"video", false}};
}

// Reconnecting outranks the numbers, which may date from before the link broke. If only one of the
// two is known, the other counts as 0 and the known one decides. The limits are exclusive: 200 ms
// with 2% loss is still Excellent, 250 ms with 1% is Good, and 12% loss is Poor at whatever delay.
ConnectionQuality gradeOf(const media::room::LinkQuality &q, Room::State state)
{
    if (state == Room::State::Reconnecting)
        return ConnectionQuality::Lost;
    if (!q.roundTripMs && !q.lossFraction)
        return ConnectionQuality::Unknown;
    const double rtt = q.roundTripMs.value_or(0);
    const double loss = q.lossFraction.value_or(0);
    if (loss > 0.10 || rtt > 500)
        return ConnectionQuality::Poor;
    if (loss > 0.02 || rtt > 200)
        return ConnectionQuality::Good;
    return ConnectionQuality::Excellent;
}

// Wraps a plug-in stream as the interface's microphone track. The room casts back to this type to
// reach the stream, so a `MicTrack` of another kind is stored but gets no stream, gain or
// switching.
class StreamMicTrack final : public MicTrack
{
public:
    explicit StreamMicTrack(media::StreamPtr stream) : m_stream(std::move(stream)) {}
    // The audio track's id (the stream's own id names no track to the native half).
    QString id() const override
    {
        const QList<media::TrackPtr> &tracks = m_stream->audioTracks();
        return tracks.isEmpty() ? m_stream->id() : tracks.first()->id();
    }
    void stop() override
    {
        // The tracks are stopped before the stream is disposed, and both run detached, so this
        // returns before they finish. The room clears or replaces its pointer along with the call.
        for (const media::TrackPtr &track : m_stream->audioTracks())
            async::detach(track->stop(), "voice mic stop");
        async::detach(m_stream->dispose(), "voice mic dispose");
    }
    const media::StreamPtr &stream() const { return m_stream; }
    // Silences the tracks without closing them, so switching on again needs neither a new capture
    // nor a new offer.
    void setEnabled(bool on)
    {
        for (const media::TrackPtr &track : m_stream->audioTracks())
            track->setEnabled(on);
    }

private:
    media::StreamPtr m_stream;
};

// One voice room from join to leave. What others see of our microphone rests on two fields:
// `m_published` says a track is there, `m_micOn` says it is switched on. What we know of the
// others comes from the links' tracks, the room's member list and the last text each sent.
class JanusVoiceRoom final : public VoiceRoom
{
public:
    // The camera and the share views are given the links and the room, so they are declared after
    // them and destroyed before them.
    JanusVoiceRoom(JanusVoiceClient &client, media::MediaPlugin &media, TimerSource &timers, CaptureOptions capture)
        : m_client(client), m_media(media), m_timers(timers), m_links(media), m_room(timers, m_links),
          m_capture(std::move(capture)), m_camera(*this, media, timers, m_links, m_room), m_shareViews(media, m_links)
    {
        QObject::connect(&m_shareViews, &ShareReceivers::frame, this,
                         [this](const QString &identity, const QImage &frame) { Q_EMIT shareFrame(identity, frame); });
        QObject::connect(&m_shareViews, &ShareReceivers::ended, this,
                         [this](const QString &identity) { Q_EMIT shareFrameEnded(identity); });
        QObject::connect(&m_links, &media::room::PluginPeerLinks::trackSubscribed, this,
                         [this](const media::room::PluginPeerLinks::RemoteTrack &track) {
                             // A share's track, its sound included, changes the record only.
                             // Stopping here keeps that sound from being announced as a member's
                             // voice below.
                             if (track.share) {
                                 Q_EMIT changed();
                                 return;
                             }
                             if (track.track && track.track->kind() == QLatin1String("video"))
                                 Q_EMIT changed(); // the member's camera
                             if (!track.track || track.track->kind() != QLatin1String("audio"))
                                 return;
                             Q_EMIT remoteAudioSubscribed(track.identity);
                             // The member's track is new: the record names it.
                             Q_EMIT changed();
                             // A new voice is the moment when a missing output matters, so the
                             // outputs are looked up again.
                             async::detach(this, checkPlayback(), "voice playback check");
                         });
        QObject::connect(&m_links, &media::room::PluginPeerLinks::trackUnsubscribed, this,
                         [this](const media::room::PluginPeerLinks::RemoteTrack &track) {
                             if (track.share || track.track)
                                 Q_EMIT changed();
                         });
        QObject::connect(&m_room, &Room::reconnecting, this, [this] { Q_EMIT reconnecting(); });
        QObject::connect(&m_room, &Room::reconnected, this, [this] { Q_EMIT reconnected(); });
        QObject::connect(&m_room, &Room::signalingConnectionFailure, this, [this](const QString &reason) {
            // Stored before the signal completes, because `join` reads it when it wakes.
            m_failure = reason;
            qCWarning(lcVoice).noquote() << "[voice] the room failed:" << reason;
            // The failure can end a join or a call. Before the first connection, completing the
            // signal makes `join` throw; after it, the loss is reported as a disconnect with a
            // reason taken from the room's failure.
            if (m_settled)
                m_settled->complete();
            if (m_wasConnected)
                lost(lostRoomReason(m_room.failure()));
        });
        QObject::connect(&m_room, &Room::connected, this, [this] {
            m_wasConnected = true;
            // Starts the loop that grades the link and repeats the announcements; it starts its
            // own next round from then on.
            pollQuality();
            if (m_settled)
                m_settled->complete();
            Q_EMIT changed();
        });
        QObject::connect(&m_room, &Room::participantRemoved, this,
                         [this] { lost(DisconnectReason::participantRemoved); });
        QObject::connect(&m_room, &Room::duplicateIdentity, this,
                         [this] { lost(DisconnectReason::duplicateIdentity); });
        QObject::connect(&m_room, &Room::roomDeleted, this, [this] { lost(DisconnectReason::roomDeleted); });
        QObject::connect(&m_room, &Room::flooded, this, [this] { lost(DisconnectReason::roomFlooded); });
        QObject::connect(&m_room, &Room::participantConnected, this, [this](const Room::Participant &p) {
            Q_EMIT participantConnected(p.identity);
            Q_EMIT changed();
            announceMic();
            announceShare();
            announceClip();
        });
        QObject::connect(&m_room, &Room::shareStarted, this, [this] { Q_EMIT changed(); });
        // The share's record is updated before the signal, so a listener that reads the attributes
        // finds them current.
        QObject::connect(&m_room, &Room::shareEnded, this, [this](const QString &identity) {
            m_shares.ended(identity);
            Q_EMIT changed();
        });
        QObject::connect(&m_room, &Room::participantDisconnected, this, [this](const Room::Participant &p) {
            // All that the member said is forgotten before the signals go out. If it joins again,
            // its microphone counts as on until it speaks for itself.
            m_remoteMic.remove(p.identity);
            m_clip.left(p.identity);
            m_shares.left(p.identity);
            Q_EMIT participantDisconnected(p.identity);
            Q_EMIT changed();
        });
        QObject::connect(&m_room, &Room::activeSpeakersChanged, this, [this] { Q_EMIT changed(); });
        QObject::connect(&m_room, &Room::dataReceived, this,
                         [this](const QString &topic, const QString &payload, const QString &sender) {
                             // Three topics feed the room's own records, and our own clip text is
                             // passed over if it comes back.
                             if (topic == QLatin1String(kMicTopic))
                                 takeMic(sender, payload);
                             else if (topic == QLatin1String(ClipAnnouncements::kTopic) &&
                                      sender != m_room.identity() && m_clip.take(sender, payload))
                                 Q_EMIT changed();
                             else if (topic == screen_share::kShareAttribute)
                                 takeShare(sender, payload);
                             // Every message is passed on as it came, including those read above,
                             // so a listener must expect these topics too.
                             Q_EMIT dataReceived(topic, payload.toUtf8(), sender);
                         });
        // Dropping the track makes the room read as having no microphone, so the next switch-on
        // opens a new capture instead of enabling the refused one.
        QObject::connect(&m_room, &Room::publishFailed, this, [this](const QString &reason) {
            m_publishFailure = reason;
            m_published.reset();
            Q_EMIT changed();
        });
    }

    State state() const override
    {
        switch (m_room.state()) {
        case Room::State::Connected:
            return State::Connected;
        case Room::State::Connecting:
            return State::Connecting;
        case Room::State::Reconnecting:
            return State::Reconnecting;
        case Room::State::Disconnected:
            break;
        }
        return State::Disconnected;
    }

    QList<VoiceParticipant> participants() const override
    {
        // We come first, and only while the room is not disconnected. The identity fills the first
        // two fields. Our microphone counts as on only when a track is published and switched on,
        // and our share only once the server has taken it.
        QList<VoiceParticipant> out;
        const QStringList speakers = m_room.activeSpeakers();
        if (m_room.state() != Room::State::Disconnected)
            out.append({m_room.identity(), m_room.identity(), true, speakers.contains(m_room.identity()),
                        m_published && m_micOn, m_camera.published().has_value(), m_shareFeed && m_shareFeed->live()});
        // A member who said nothing of its microphone yet counts as on.
        const QStringList sharers = m_room.sharers();
        for (const Room::Participant &p : m_room.participants())
            out.append({p.identity, p.identity, false, speakers.contains(p.identity),
                        m_remoteMic.value(p.identity, true), sendsVideo(p.identity), sharers.contains(p.identity)});
        return out;
    }
    bool hasLocalParticipant() const override { return m_room.state() != Room::State::Disconnected; }

    QCoro::Task<> join(QString url, QString token) override
    {
        // A fresh signal for each join. The local copy keeps it alive through the wait even if the
        // room and its member are destroyed.
        m_settled = std::make_shared<async::CompletionSignal>();
        const std::shared_ptr<async::CompletionSignal> settled = m_settled;
        m_links.setServer(QUrl(url));
        // Kept for the share, which joins later as a second seat with the same address and token.
        m_url = QUrl(url);
        m_token = token;
        // A token that cannot be used throws here, before there is anything to wait for.
        if (!m_room.connectTo(QUrl(url), token))
            throw std::runtime_error("unreadable media token");
        QPointer<JanusVoiceRoom> self(this);
        co_await settled->wait();
        if (!self)
            throw std::runtime_error("room gone");
        // Success and failure complete the same signal, so the room's state tells which one it
        // was.
        if (m_room.state() == Room::State::Connected)
            co_return;
        // A failure that has a key is thrown with the key, the room's reason and the time spent,
        // so the caller can tell it from the plain error below.
        if (const std::optional<QString> key = joinFailureKey(m_room.failure()))
            throw VoiceRoomUnavailable(*key, m_failure, joinTimeSpent(m_room.failure()));
        throw std::runtime_error(m_failure.isEmpty() ? "room connection failed" : m_failure.toStdString());
    }

    std::shared_ptr<MicTrack> publishedMic() const override { return m_published; }

    // Hands the stream to the links first, since the offer is made from it, then asks for sound
    // without a picture. It does not wait for the server's answer: a refusal comes later through
    // `publishFailed`, which clears `m_published`. The integer is ignored.
    QCoro::Task<> publishMic(std::shared_ptr<MicTrack> track, int) override
    {
        if (const auto *mic = dynamic_cast<const StreamMicTrack *>(track.get()))
            m_links.setLocalStream(mic->stream());
        m_published = track;
        m_micOn = true;
        m_micDevice = m_capture.deviceId.value_or(QString());
        m_publishFailure.clear();
        m_room.publish(true, false);
        Q_EMIT changed();
        announceMic();
        co_return;
    }

    // Switching on with no track opens a capture and publishes it. In the other cases only the
    // switch moves: the capture stays open when switched off, and the others are told.
    QCoro::Task<> setMicrophoneEnabled(bool on) override
    {
        QPointer<JanusVoiceRoom> self(this);
        if (on && !m_published) {
            auto creating = m_client.createMicTrack(m_capture);
            std::shared_ptr<MicTrack> track = co_await std::move(creating);
            // The room went while the device was being opened, so nobody else holds the new track
            // and it must be stopped here.
            if (!self) {
                track->stop();
                co_return;
            }
            auto publishing = publishMic(std::move(track), 0);
            co_await std::move(publishing);
            // `publishMic` has already set the switch, emitted the change and told the others.
            co_return;
        }
        setMicMediaEnabled(on);
        m_micOn = on;
        Q_EMIT changed();
        announceMic();
    }

    // Applies to the tracks published at the time of the call. The gain is not kept in this class,
    // so a track published later does not receive it from here.
    void setMicVolume(double gain) override
    {
        if (auto *mic = dynamic_cast<StreamMicTrack *>(m_published.get()))
            for (const media::TrackPtr &track : mic->stream()->audioTracks())
                async::detach(m_media.audio().setVolume(track, gain), "voice mic gain");
    }

    QList<RemoteAudioTrack> remoteAudio() const override
    {
        QList<RemoteAudioTrack> out;
        // A share's sound is not the member's voice: the share's own controls set it.
        for (const media::room::PluginPeerLinks::RemoteTrack &t : m_links.remoteTracks())
            if (t.track && t.track->kind() == QLatin1String("audio") && !t.share)
                out.append({t.identity, t.track->id()});
        return out;
    }
    void setRemoteVolume(const QString &trackId, double volume) override
    {
        // An id no longer among the links is ignored, so a late call for a member who left does
        // nothing.
        if (const media::TrackPtr track = remote(trackId))
            async::detach(m_media.audio().setVolume(track, volume), "voice remote volume");
    }
    bool remoteEnabled(const QString &trackId) const override
    {
        const media::TrackPtr track = remote(trackId);
        return track && track->enabled();
    }
    void setRemoteEnabled(const QString &trackId, bool enabled) override
    {
        if (const media::TrackPtr track = remote(trackId))
            track->setEnabled(enabled);
    }
    // The server keeps sending; the track is switched off here instead.
    void setPublicationEnabled(const QString &, const QString &, bool) override {}

    // Counters are keyed by track id. A track switched off here or no longer among the links is
    // left out, as `remoteEnabled` is false for both.
    QCoro::Task<PlayoutSamples> receiveStats() override
    {
        auto reading = m_links.receiveStats();
        const QHash<QString, media::room::ReceiveCounters> counters = co_await std::move(reading);
        PlayoutSamples samples;
        for (auto it = counters.begin(); it != counters.end(); ++it)
            if (remoteEnabled(it.key()))
                samples.insert(it.key(), PlayoutSample{it->packetsReceived, it->totalSamplesReceived});
        co_return samples;
    }
    // The track is switched off and on: its playout starts again on the output now chosen.
    QCoro::Task<> setSubscribed(QString trackId, bool subscribed) override
    {
        setRemoteEnabled(trackId, subscribed);
        co_return;
    }
    bool canPlaybackAudio() const override { return m_playing; }
    QCoro::Task<> startAudio() override
    {
        // Nothing is started by this call: it looks again for an output and reports if the answer
        // changed.
        auto checking = checkPlayback();
        co_await std::move(checking);
    }
    QString micDeviceId() const override { return m_micDevice; }
    // Moves the published microphone to another device without a new offer. The order matters:
    // open the new track, put it on the sender, and only then stop the old one, so a device that
    // fails to open leaves the old microphone sending.
    QCoro::Task<> restartMic(std::optional<QString> deviceId) override
    {
        QPointer<JanusVoiceRoom> self(this);
        // A copy: `m_capture` keeps the device the room was made with, and a capture opened later
        // by `setMicrophoneEnabled` starts from that one.
        CaptureOptions options = m_capture;
        options.deviceId = deviceId;
        auto creating = m_client.createMicTrack(options);
        std::shared_ptr<MicTrack> track = co_await std::move(creating);
        auto *mic = dynamic_cast<StreamMicTrack *>(track.get());
        // Whatever the cause, the new track is stopped because nothing will send it. If the room
        // is gone nobody is waiting for a reason, so this returns quietly; otherwise it throws.
        if (!self || !mic || mic->stream()->audioTracks().isEmpty()) {
            track->stop();
            if (!self)
                co_return;
            throw std::runtime_error("the new microphone has no audio track");
        }
        // The new track sends only what the old one did: a switched-off microphone stays off.
        mic->setEnabled(m_micOn);
        auto replacing = m_links.replaceLocalAudio(mic->stream()->audioTracks().first());
        const bool replaced = co_await std::move(replacing);
        if (!self || !replaced) {
            track->stop();
            if (!self)
                co_return;
            throw std::runtime_error("no microphone is sent");
        }
        // From here the new track is the one sent. The links' stream, the published track and the
        // device id are changed together, so they describe the same microphone.
        if (m_published)
            m_published->stop();
        m_links.setLocalStream(mic->stream());
        m_published = std::move(track);
        m_micDevice = deviceId.value_or(QString());
        Q_EMIT changed();
    }
    std::optional<CameraTrack> publishedCamera() const override { return m_camera.published(); }
    QCoro::Task<> setCameraEnabled(bool enabled, std::optional<CameraCapture> capture) override
    {
        QPointer<JanusVoiceRoom> self(this);
        auto switching = m_camera.setEnabled(enabled, std::move(capture));
        co_await std::move(switching);
        // Emitted after the camera has finished, so a listener reading the members sees the
        // outcome. If the switch throws, nothing is emitted.
        if (self)
            Q_EMIT changed();
    }
    QCoro::Task<> retargetCamera(QString trackId, std::optional<QString> deviceId, CameraPosition position) override
    {
        return m_camera.retarget(std::move(trackId), std::move(deviceId), position);
    }

    // Switches the sound alone: `m_micOn` stays as it was and the others are not told.
    // `setMicrophoneEnabled` is the one that changes all three.
    void setMicMediaEnabled(bool on) override
    {
        if (auto *mic = dynamic_cast<StreamMicTrack *>(m_published.get()))
            mic->setEnabled(on);
    }

    media::room::DataTopics *dataTopics() override { return &m_room; }
    void setListening(bool on) override { m_room.setListening(on); }

    // The grant inside the token decides, and a feed number of 0 means no share seat. The token is
    // the one `join` stored.
    bool canShare() const override
    {
        const std::optional<media::room::Grant> grant = media::room::readGrant(m_token);
        return grant && grant->shareFeed != 0;
    }
    QCoro::Task<> publishShare(std::shared_ptr<ShareCapture> capture, qint64 videoMaxBitrate, int audioMaxBitrate,
                               int videoLayers) override
    {
        // The capture and the grant are checked before the old feed is touched, so a call that
        // cannot succeed leaves a running share alone.
        auto plugin = std::dynamic_pointer_cast<PluginShareCapture>(capture);
        if (!plugin)
            throw std::runtime_error("not a capture of this room's media");
        if (!canShare())
            throw std::runtime_error("the media token grants no screen share");
        if (m_shareFeed)
            m_shareFeed->leave();
        // Assigning destroys the former feed. If its `publish` was still waiting, it finds its own
        // pointer empty and throws.
        m_shareFeed = std::make_unique<ShareFeed>(m_media, m_timers);
        QObject::connect(m_shareFeed.get(), &ShareFeed::lost, this, [this](const QString &reason) {
            Q_EMIT shareLost(reason);
            Q_EMIT changed();
        });
        // It is the feed that is watched here: it goes when the share is taken down or replaced
        // during the wait, and also when the room is destroyed, so one check covers both.
        QPointer<ShareFeed> feed(m_shareFeed.get());
        auto publishing =
            m_shareFeed->publish(m_url, m_token, std::move(plugin), videoMaxBitrate, audioMaxBitrate, videoLayers);
        co_await std::move(publishing);
        if (feed)
            Q_EMIT changed();
    }
    QCoro::Task<> unpublishShare() override
    {
        // The member is emptied before the feed leaves, so the room already reads as not sharing.
        // The feed is destroyed at the end of this statement.
        if (const std::unique_ptr<ShareFeed> feed = std::exchange(m_shareFeed, nullptr))
            feed->leave();
        Q_EMIT changed();
        co_return;
    }
    QCoro::Task<> replaceShareVideo(std::shared_ptr<ShareCapture> capture) override
    {
        auto plugin = std::dynamic_pointer_cast<PluginShareCapture>(capture);
        if (!plugin || !plugin->videoTrack())
            throw std::runtime_error("not a capture of this room's media");
        if (!m_shareFeed || !m_shareFeed->live())
            throw std::runtime_error("screen share has no sender");
        // Only the picture is swapped; the sound sender is left as it is.
        auto replacing = m_shareFeed->replaceVideo(plugin->videoTrack());
        co_await std::move(replacing);
    }
    QCoro::Task<bool> setShareAudioBitrate(int kbps) override
    {
        // No live share reads the same as a sender that refused the rate: false, without a throw.
        if (!m_shareFeed || !m_shareFeed->live())
            co_return false;
        QPointer<ShareFeed> feed(m_shareFeed.get());
        auto setting = feed->setAudioBitrate(kbps);
        co_return co_await std::move(setting);
    }
    QCoro::Task<std::shared_ptr<screen_share::ScreenShareSender>> shareSender() override
    {
        // Unlike its neighbours this does not ask whether the feed is live, only whether there is
        // one. The result is null when there is no feed or no sender.
        if (!m_shareFeed)
            co_return std::shared_ptr<screen_share::ScreenShareSender>();
        auto finding = m_shareFeed->videoSender();
        std::shared_ptr<screen_share::ScreenShareSender> sender = co_await std::move(finding);
        co_return sender;
    }
    void setShareAttribute(const QString &value) override
    {
        // An empty text is let through without the grant, because it ends an announcement.
        if (!value.isEmpty() && !canShare())
            throw std::runtime_error("the media token does not grant attribute updates");
        m_shareAttribute = value;
        announceShare();
    }
    QHash<QString, QString> shareAttributes() const override { return m_shares.attributes(); }
    void setClipAttributes(const QHash<QString, QString> &attributes) override
    {
        // Sent before it is stored: if sending fails this throws and `m_clip.own` keeps the former
        // set, which is then what the timer goes on repeating. An unchanged set is sent again but
        // emits nothing.
        const QHash<QString, QString> next = ClipAnnouncements::normalised(attributes);
        if (!m_room.canSendData() || !m_room.sendData(ClipAnnouncements::kTopic, ClipAnnouncements::payloadOf(next)))
            throw std::runtime_error("the clip attributes were not sent");
        if (std::exchange(m_clip.own, next) != next)
            Q_EMIT changed();
    }
    QHash<QString, QString> clipAttributes() const override { return m_clip.own; }
    QHash<QString, QHash<QString, QString>> remoteClipAttributes() const override { return m_clip.remote(); }
    void setShareViewSize(const QString &identity, QSize size) override
    {
        m_shares.setViewSize(identity, size); // the layer that covers it, asked once it changes
    }
    QCoro::Task<std::optional<screen_share::ShareReceiverReading>> shareReading(QString identity) override
    {
        QPointer<JanusVoiceRoom> self(this);
        auto reading = m_shareViews.reading(identity);
        std::optional<screen_share::ShareReceiverReading> out = co_await std::move(reading);
        // The room is checked before `m_shares` is read, since the await may have outlived it.
        if (!self || !out)
            co_return std::nullopt;
        if (const auto it = m_shares.attributes().constFind(identity); it != m_shares.attributes().cend())
            out->attribute = *it;
        co_return out;
    }
    // No live share and a failed reading both give an empty list, so a caller cannot tell them
    // apart.
    QCoro::Task<QList<media::StatsReport>> shareStats() override
    {
        if (!m_shareFeed || !m_shareFeed->live())
            co_return QList<media::StatsReport>();
        QPointer<ShareFeed> feed(m_shareFeed.get());
        auto reading = caught(feed->stats());
        const Caught<QList<media::StatsReport>> read = co_await std::move(reading);
        co_return read.error ? QList<media::StatsReport>() : *read.value;
    }
    bool sendData(const QString &topic, const QByteArray &payload) override
    {
        // The room sends text, so the bytes are read as UTF-8. Bytes that are not valid UTF-8
        // would be replaced on the way, so binary content must be encoded as text first.
        return m_room.canSendData() && m_room.sendData(topic, QString::fromUtf8(payload));
    }
    QList<RemoteShare> remoteShares() const override
    {
        QList<RemoteShare> out;
        // The links list picture and sound as separate tracks; they are joined by identity. For
        // member m7 with video v1 and audio a1 the first track adds an entry with v1, and the
        // second finds it and fills in a1. A share without sound keeps an empty audio id.
        for (const media::room::PluginPeerLinks::RemoteTrack &t : m_links.remoteTracks()) {
            if (!t.share || !t.track)
                continue;
            auto it =
                std::find_if(out.begin(), out.end(), [&](const RemoteShare &r) { return r.identity == t.identity; });
            // The insert may move the list's storage, so the iterator is taken from its result.
            if (it == out.end())
                it = out.insert(out.end(), RemoteShare{t.identity, {}, {}});
            (t.track->kind() == QLatin1String("video") ? it->videoTrackId : it->audioTrackId) = t.track->id();
        }
        return out;
    }

    // Takes everything down in order: the views, the share's feed, the timer, the room, the
    // camera, then the microphone. The feed, timer and microphone pointers are emptied as they are
    // used, so a second call finds nothing left of those.
    void leave() override
    {
        m_shareViews.clear();
        if (m_shareFeed)
            std::exchange(m_shareFeed, nullptr)->leave();
        if (m_qualityTimer)
            m_qualityTimer->cancel();
        m_qualityTimer.reset();
        // Disconnected before leaving, so what the room signals on its way out is not reported as
        // a lost call.
        QObject::disconnect(&m_room, nullptr, this, nullptr);
        m_room.leave();
        m_camera.release();
        if (m_published)
            std::exchange(m_published, nullptr)->stop();
    }

private:
    // Sets the pace of both the link grading and the repeated announcements; a longer period also
    // delays the repair of a lost message.
    static constexpr std::chrono::seconds kQualityPeriod{2};

    // Said once the room's own handler has returned: the session ends this room when it hears it.
    void lost(DisconnectReason reason)
    {
        // The queued call has this room as its context, so Qt drops it if the room is destroyed
        // before it runs.
        QMetaObject::invokeMethod(
            this, [this, reason] { Q_EMIT disconnected(reason); }, Qt::QueuedConnection);
    }

    void announceMic()
    {
        // Until a track is published this says off, even if the switch is on, so the others see
        // what is really sent.
        if (m_room.canSendData())
            m_room.sendData(QString::fromLatin1(kMicTopic), m_published && m_micOn ? QStringLiteral(R"({"on":true})")
                                                                                   : QStringLiteral(R"({"on":false})"));
    }
    // Said again to newcomers and every 2 s; nothing while both are empty.
    void announceClip()
    {
        if (m_clip.announced() && m_room.canSendData())
            m_room.sendData(ClipAnnouncements::kTopic, ClipAnnouncements::payloadOf(m_clip.own));
    }
    void announceShare()
    {
        // With text "x" each call sends it and keeps the flag set. When the text becomes empty,
        // the flag lets the empty text out once and is then cleared, so the timer does not repeat
        // it. While data cannot be sent nothing changes, and the end is still due later.
        if (m_room.canSendData() && (!m_shareAttribute.isEmpty() || m_shareAnnounced))
            m_shareAnnounced =
                m_room.sendData(screen_share::kShareAttribute, m_shareAttribute) && !m_shareAttribute.isEmpty();
    }
    // Only a valid text of a member who shares is kept; anything else is dropped.
    void takeShare(const QString &sender, const QString &payload)
    {
        // The length is counted in UTF-16 units, and a text of exactly 1024 is still read. Our own
        // text is ignored if it comes back.
        if (sender.isEmpty() || sender == m_room.identity() || payload.size() > kMostShareAttributeChars)
            return;
        if (m_shares.announce(sender, payload))
            Q_EMIT changed();
    }
    void takeMic(const QString &sender, const QString &payload)
    {
        // Text that does not parse, lacks "on" or holds something other than a boolean is ignored,
        // so the last good word stays in force.
        const std::optional<Json> said = json::parse(payload.toUtf8());
        const Json *on = said ? json::member(*said, "on") : nullptr;
        if (sender.isEmpty() || !on || !on->is_boolean())
            return;
        // Members repeat their switch every 2 s, so a repeat must not emit `changed`. The first
        // word of a member is stored and emits, even when it says on, which was assumed already.
        const auto known = m_remoteMic.constFind(sender);
        if (known != m_remoteMic.cend() && *known == on->get<bool>())
            return;
        m_remoteMic.insert(sender, on->get<bool>());
        Q_EMIT changed();
    }

    // The link's quality every 2 s, said when its grade changes; the microphone is told again.
    void pollQuality()
    {
        // The next round starts only after this one's reading has come back, so two readings never
        // overlap and a slow one stretches the period.
        m_qualityTimer = m_timers.start(this, kQualityPeriod, [this] {
            announceMic();
            announceShare();
            announceClip();
            // The lambda captures nothing and takes the pointer as a parameter. The closure is
            // gone after this statement, while a coroutine's parameters live in its frame until it
            // ends.
            async::detach(
                this,
                [](QPointer<JanusVoiceRoom> self) -> QCoro::Task<> {
                    auto reading = caught(self->m_links.quality());
                    const Caught<media::room::LinkQuality> read = co_await std::move(reading);
                    // Leaving here without starting the timer again is what ends the loop, also
                    // when the room was left during the reading.
                    if (!self || self->m_room.state() == Room::State::Disconnected)
                        co_return;
                    // A failed reading is Unknown, not Lost: it says nothing of the link itself.
                    const ConnectionQuality grade =
                        read.error ? ConnectionQuality::Unknown : gradeOf(*read.value, self->m_room.state());
                    // Stores the new grade and compares it with the former in one step. From
                    // Unknown, the grades Excellent, Excellent, Good emit twice: at the first and
                    // at the third.
                    if (grade != std::exchange(self->m_quality, grade))
                        Q_EMIT self->connectionQualityChanged(self->m_room.identity(), grade);
                    self->pollQuality();
                }(QPointer<JanusVoiceRoom>(this)),
                "voice quality");
        });
    }

    // Sound plays while the media half has an output to play it on.
    QCoro::Task<> checkPlayback()
    {
        QPointer<JanusVoiceRoom> self(this);
        auto listing = caught(m_client.audioOutputs());
        const Caught<QStringList> outputs = co_await std::move(listing);
        if (!self)
            co_return;
        // The value is read only when there is no error. A failed listing counts as having no
        // output.
        const bool playing = !outputs.error && !outputs.value->isEmpty();
        // The field starts true, so the first check emits only if no output was found.
        if (playing != std::exchange(m_playing, playing))
            Q_EMIT audioPlaybackChanged(playing);
    }

    bool sendsVideo(const QString &identity) const
    {
        for (const media::room::PluginPeerLinks::RemoteTrack &t : m_links.remoteTracks())
            if (t.identity == identity && t.track && t.track->kind() == QLatin1String("video"))
                return true;
        return false;
    }

    // Searches the tracks the links hold now and gives null for one that has gone. Shares are not
    // left out, so the volume and the switch work on a share's sound by its id as well.
    media::TrackPtr remote(const QString &trackId) const
    {
        for (const media::room::PluginPeerLinks::RemoteTrack &t : m_links.remoteTracks())
            if (t.track && t.track->id() == trackId)
                return t.track;
        return nullptr;
    }

    // The client, the plug-in and the timers are held by reference, so all three must outlive the
    // room.
    JanusVoiceClient &m_client;
    media::MediaPlugin &m_media;
    TimerSource &m_timers;
    media::room::PluginPeerLinks m_links;
    Room m_room;
    CaptureOptions m_capture;
    // Null while no microphone is sent. Kept apart from the switch below, so a switched-off
    // microphone stays open and published.
    std::shared_ptr<MicTrack> m_published;
    bool m_micOn = false;
    QHash<QString, bool> m_remoteMic; // what each other member said of its microphone
    ClipAnnouncements m_clip;         // ours and the others' clip attributes
    QUrl m_url;
    QString m_token;
    std::unique_ptr<ShareFeed> m_shareFeed;
    QString m_shareAttribute;              // what we announce ("" for none)
    bool m_shareAnnounced = false;         // a non-empty text went out: its end is said too
    // What the others share, how large it is drawn here and the layer asked of each.
    screen_share::RemoteShares m_shares{
        [this](const QString &identity, int layer) { return m_room.setShareSubstream(identity, layer); }};
    // Not cleared once set, so a signalling failure after the first connection counts as a lost
    // call and not as a failed join.
    bool m_wasConnected = false;
    QString m_failure;
    QString m_publishFailure;
    // What `join` waits on; the connected and the failure handlers both complete it.
    std::shared_ptr<async::CompletionSignal> m_settled;
    QString m_micDevice;
    bool m_playing = true;
    ConnectionQuality m_quality = ConnectionQuality::Unknown;
    std::shared_ptr<TimerHandle> m_qualityTimer;
    JanusCamera m_camera;
    ShareReceivers m_shareViews; // the others' share pictures
};

} // namespace

JanusVoiceClient::JanusVoiceClient(media::MediaPlugin &media, TimerSource &timers) : m_media(media), m_timers(timers) {}

QCoro::Task<QStringList> JanusVoiceClient::devices(QString kind)
{
    auto listing = m_media.mediaDevices().enumerateDevices();
    const QList<media::MediaDeviceInfo> all = co_await std::move(listing);
    QStringList ids;
    // Only the ids of the asked kind are kept, in the order the plug-in lists them.
    for (const media::MediaDeviceInfo &device : all)
        if (device.kind == kind)
            ids << device.deviceId;
    co_return ids;
}

QCoro::Task<QStringList> JanusVoiceClient::audioInputs()
{
    return devices(QStringLiteral("audioinput"));
}

QCoro::Task<QStringList> JanusVoiceClient::audioOutputs()
{
    return devices(QStringLiteral("audiooutput"));
}

QCoro::Task<> JanusVoiceClient::selectAudioOutput(QString deviceId)
{
    return m_media.selectAudioOutput(std::move(deviceId));
}

// The overload without a kind asks for the plug-in's sources and turns the reply into full device
// records, where the other gives bare ids.
QCoro::Task<QList<AudioDevice>> JanusVoiceClient::devices()
{
    auto listing = m_media.mediaDevices().getSources();
    const Json reply = co_await std::move(listing);
    co_return audioDevicesFrom(reply);
}

void JanusVoiceClient::setDevicesChanged(std::function<void()> changed)
{
    // There is one slot, so a new callback takes the place of the former.
    m_media.mediaDevices().ondevicechange = std::move(changed);
}

// Reads the plug-in's fault event. An unknown part gives nothing, so the event is dropped; the
// other texts are optional and read as empty. A part "capture" with track "t1" and reason "ended"
// gives Capture, t1, ended true and an empty message.
std::optional<MediaFault> mediaFaultFrom(const Json &event)
{
    MediaFault fault;
    const QString part = media::wire::text(event, "part");
    if (part == u"capture")
        fault.part = MediaFault::Part::Capture;
    else if (part == u"encoder")
        fault.part = MediaFault::Part::Encoder;
    else if (part == u"output")
        fault.part = MediaFault::Part::Output;
    else if (part == u"playout")
        fault.part = MediaFault::Part::Playout;
    else
        return std::nullopt;
    fault.trackId = media::wire::optText(event, "trackId").value_or(QString());
    fault.ended = media::wire::optText(event, "reason").value_or(QString()) == u"ended";
    fault.message = media::wire::optText(event, "message").value_or(QString());
    return fault;
}

std::optional<QString> JanusVoiceClient::mediaUnavailable() const
{
    return m_media.unavailable();
}

void JanusVoiceClient::setMediaFaults(std::function<void(const MediaFault &)> fault)
{
    // An empty function must be caught here: wrapped in the lambda below it would look set, and
    // calling it on the first fault would throw.
    if (!fault) {
        m_media.mediaDevices().onmediafault = nullptr;
        return;
    }
    m_media.mediaDevices().onmediafault = [fault = std::move(fault)](const Json &event) {
        if (const std::optional<MediaFault> read = mediaFaultFrom(event))
            fault(*read);
    };
}

QCoro::Task<QHash<QString, QString>> JanusVoiceClient::cameraLabels()
{
    auto listing = m_media.mediaDevices().enumerateDevices();
    const QList<media::MediaDeviceInfo> all = co_await std::move(listing);
    QHash<QString, QString> labels;
    for (const media::MediaDeviceInfo &device : all)
        if (device.kind == QLatin1String("videoinput"))
            labels.insert(device.deviceId, device.label);
    co_return labels;
}

QCoro::Task<bool> JanusVoiceClient::effectsSupported()
{
    return VebrinVideoEffects::isSupported(m_media);
}

QCoro::Task<bool> JanusVoiceClient::applyEffect(QString trackId, BackgroundEffect effect)
{
    return VebrinVideoEffects::apply(m_media, std::move(trackId), std::move(effect));
}

// Opens the microphone without sending it. The caller holds the track and must stop it if it is
// not published; a refused device comes out as an exception of the await.
QCoro::Task<std::shared_ptr<MicTrack>> JanusVoiceClient::createMicTrack(CaptureOptions options)
{
    auto opening = m_media.mediaDevices().getUserMedia(audioConstraints(options));
    media::StreamPtr stream = co_await std::move(opening);
    co_return std::make_shared<StreamMicTrack>(std::move(stream));
}

QCoro::Task<> JanusVoiceClient::setIsolation(QString inputProfile)
{
    return applyAudioSettings(m_media, std::move(inputProfile));
}

// The room keeps references to this client and what it was built on, so the client must stay until
// its rooms are gone. The integer is ignored.
std::unique_ptr<VoiceRoom> JanusVoiceClient::makeRoom(CaptureOptions capture, int)
{
    return std::make_unique<JanusVoiceRoom>(*this, m_media, m_timers, std::move(capture));
}

// Gives the one kind of capture that the room's `publishShare` and `replaceShareVideo` accept;
// they refuse others.
QCoro::Task<std::shared_ptr<ShareCapture>> JanusVoiceClient::captureScreen(ShareCaptureRequest request)
{
    return PluginShareCapture::make(m_media, std::move(request));
}

void JanusVoiceClient::markStereo(const QString &trackId, bool stereo)
{
    // Taken by reference, because the marks are made in the plug-in's own set; a copy would lose
    // them. Marking twice or removing an unmarked id changes nothing.
    QSet<QString> &marked = m_media.opusStereoTrackIds();
    if (stereo)
        marked.insert(trackId);
    else
        marked.remove(trackId);
    marked.remove(QString()); // a track without an id leaves no entry
}

} // namespace voice
