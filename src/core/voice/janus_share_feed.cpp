/*
 * Captures a screen through the plug-in and sends it to the media server's room over a connection
 * of its own. `PluginShareCapture` holds the captured stream and stops its picture and sound
 * separately; `ShareFeed` hands that stream to its peer links, joins with the share seat, and
 * offers the stream once the room reports it is connected. `lost` depends on `m_live`, which
 * `publish` sets after the server has taken the share. The bitrate and track calls then work on
 * the senders the links hold.
 */
#include "core/voice/janus_share_feed.h"

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/media/plugin/desktop_capture.h"
#include "core/media/plugin/media_plugin.h"
#include "core/screen_share/sender_plan.h"
#include "core/screen_share/share_guards.h"

namespace voice {

PluginShareCapture::PluginShareCapture(media::MediaPlugin &plugin, media::StreamPtr stream)
    : m_plugin(plugin), m_stream(std::move(stream))
{}

// Each stop returns at once if it already ran, so a capture stopped earlier by its holder is not
// stopped twice. Together they meet the condition under which the stream is disposed.
PluginShareCapture::~PluginShareCapture()
{
    stopVideo();
    stopAudio();
}

QCoro::Task<std::shared_ptr<ShareCapture>> PluginShareCapture::make(media::MediaPlugin &plugin,
                                                                    ShareCaptureRequest request)
{
    // The plug-in copies these hints into the request's picture constraints.
    media::MediaDeviceNative &devices = plugin.mediaDevices();
    // The hints sit on the shared devices object, not in the constraints, so they must be set
    // before getDisplayMedia is called. All four are written on each capture, so none carries over
    // from the one before.
    devices.displayCursor = request.cursor;
    devices.displayContentHint = request.contentHint;
    devices.displayTargetWidth = request.target.width();
    devices.displayTargetHeight = request.target.height();
    Json video{{"frameRate", request.fps}};
    if (request.sourceId)
        video["sourceId"] = request.sourceId->toStdString();
    const Json constraints{{"video", video}, {"audio", request.sound}};
    auto opening = devices.getDisplayMedia(constraints);
    media::StreamPtr stream = co_await std::move(opening);
    co_return std::make_shared<PluginShareCapture>(plugin, std::move(stream));
}

QCoro::Task<std::optional<media::DesktopCaptureGaps>> PluginShareCapture::gaps()
{
    // An empty id stands both for a stream without a picture and for a stopped one, so neither is
    // probed.
    const QString track = videoTrackId();
    if (track.isEmpty())
        co_return std::nullopt;
    auto reading = m_plugin.captureProbe().gaps(track);
    co_return co_await std::move(reading);
}

media::TrackPtr PluginShareCapture::videoTrack() const
{
    const QList<media::TrackPtr> &tracks = m_stream->videoTracks();
    return tracks.isEmpty() ? nullptr : tracks.last();
}

QString PluginShareCapture::videoTrackId() const
{
    // The stream may still list a track after stopVideo, so the id is withheld by the flag.
    // videoTrack() does not look at the flag and can still return that track.
    const media::TrackPtr track = videoTrack();
    return track && !m_videoStopped ? track->id() : QString();
}

QString PluginShareCapture::audioTrackId() const
{
    const QList<media::TrackPtr> &tracks = m_stream->audioTracks();
    return tracks.isEmpty() || m_audioStopped ? QString() : tracks.last()->id();
}

QCoro::Task<std::optional<QSize>> PluginShareCapture::firstFrame()
{
    auto probing = m_plugin.captureProbe().waitForFirstFrame(videoTrackId());
    const std::optional<media::DesktopCaptureSize> first = co_await std::move(probing);
    // A missing reading and a side of zero or less both end as no size, so a caller that gets a
    // size can divide by it.
    if (!first || first->firstWidth <= 0 || first->firstHeight <= 0)
        co_return std::nullopt;
    co_return QSize(first->firstWidth, first->firstHeight);
}

std::optional<QSize> PluginShareCapture::deliveredSize() const
{
    const media::TrackPtr track = videoTrack();
    if (!track)
        return std::nullopt;
    // This is what the track reports of itself now, without waiting for a frame. Both sides must
    // be numbers above zero; a fraction is cut, so 1279.5 becomes 1279.
    const Json settings = track->getSettings();
    const Json *w = json::member(settings, "width");
    const Json *h = json::member(settings, "height");
    if (!w || !h || !w->is_number() || !h->is_number() || w->get<double>() <= 0 || h->get<double>() <= 0)
        return std::nullopt;
    return QSize(int(w->get<double>()), int(h->get<double>()));
}

void PluginShareCapture::stopVideo()
{
    if (m_videoStopped)
        return;
    // Set before the tracks are stopped, so videoTrackId() is already empty while the detached
    // stops are still running.
    m_videoStopped = true;
    for (const media::TrackPtr &track : m_stream->videoTracks())
        async::detach(track->stop(), "share video stop");
    releaseWhenDone();
}

void PluginShareCapture::stopAudio()
{
    if (m_audioStopped)
        return;
    m_audioStopped = true;
    for (const media::TrackPtr &track : m_stream->audioTracks())
        async::detach(track->stop(), "share sound stop");
    releaseWhenDone();
}

// Disposes the stream once both halves are stopped. A capture without sound needs stopAudio too:
// with no tracks to stop, it still sets the flag this waits for.
void PluginShareCapture::releaseWhenDone()
{
    if (m_videoStopped && m_audioStopped && !std::exchange(m_released, true))
        async::detach(m_stream->dispose(), "share capture dispose");
}

// `m_links` is declared before `m_room`, so it exists when the room is given it and is destroyed
// after the room.
ShareFeed::ShareFeed(media::MediaPlugin &plugin, TimerSource &timers, QObject *parent)
    : QObject(parent), m_plugin(plugin), m_timers(timers), m_links(plugin), m_room(timers, m_links)
{
    // The offer is made from the links' local stream, which is why `publish` sets that stream
    // before it connects. Sound is offered only if the capture has an audio track; the picture is
    // offered regardless.
    connect(&m_room, &media::room::Room::connected, this, [this] {
        const media::StreamPtr &stream = m_links.localStream();
        m_room.publish(stream && !stream->audioTracks().isEmpty(), true);
    });
    // The exchange lets one loss be reported per published share, even if several of these signals
    // follow one another. Before the share is live, `publish` reports a failure by throwing
    // instead.
    const auto gone = [this](const QString &reason) {
        if (std::exchange(m_live, false))
            Q_EMIT lost(reason);
    };
    connect(&m_room, &media::room::Room::signalingConnectionFailure, this, gone);
    connect(&m_room, &media::room::Room::participantRemoved, this, [gone] { gone(QStringLiteral("kicked")); });
    connect(&m_room, &media::room::Room::roomDeleted, this, [gone] { gone(QStringLiteral("the room ended")); });
}

ShareFeed::~ShareFeed()
{
    m_room.leave();
}

// Prepares the links, waits for the first of four outcomes, then caps the senders. Three of the
// outcomes write `failure`, so an empty text afterwards means the server took the share.
QCoro::Task<> ShareFeed::publish(QUrl url, QString token, std::shared_ptr<PluginShareCapture> capture,
                                 qint64 videoMaxBitrate, int audioMaxBitrate, int videoLayers)
{
    // The feed can be destroyed while this is suspended, so `self` is checked after an await
    // before members are used again.
    QPointer<ShareFeed> self(this);
    m_links.setLocalStream(capture->stream());
    // The layers go out lowest first, each at half the size of the next; the sender plan sets
    // their sizes and rates once the capture's size is known.
    QList<media::RTCRtpEncoding> layers;
    static const char *const kRids[] = {"q", "h", "f"};
    // The index picks the last `n` names. With 3 layers: q at a quarter, h at half, f at full
    // size; with 2: h at half and f at full. With 1 the loop does not run and the list stays
    // empty.
    const int n = std::clamp(videoLayers, 1, 3);
    for (int i = 0; n > 1 && i < n; ++i) {
        media::RTCRtpEncoding e;
        e.rid = QString::fromLatin1(kRids[3 - n + i]);
        e.scaleResolutionDownBy = double(1 << (n - 1 - i));
        if (i == n - 1 && videoMaxBitrate > 0)
            e.maxBitrate = videoMaxBitrate;
        layers << e;
    }
    m_links.setVideoEncodings(layers);
    m_links.setServer(url);
    if (!m_room.connectTo(url, token, media::room::Room::Seat::share))
        throw std::runtime_error("the media token grants no screen share");
    auto settled = std::make_shared<async::CompletionSignal>();
    auto failure = std::make_shared<QString>();
    QList<QMetaObject::Connection> links;
    links << connect(&m_room, &media::room::Room::published, settled.get(), [settled] { settled->complete(); });
    links << connect(&m_room, &media::room::Room::publishFailed, settled.get(), [settled, failure](const QString &why) {
        *failure = QStringLiteral("the share was refused: ") + why;
        settled->complete();
    });
    links << connect(&m_room, &media::room::Room::signalingConnectionFailure, settled.get(),
                     [settled, failure](const QString &why) {
                         *failure = QStringLiteral("the share feed did not join: ") + why;
                         settled->complete();
                     });
    const std::shared_ptr<TimerHandle> timeout = m_timers.start(settled.get(), kPublishWait, [settled, failure] {
        *failure = QStringLiteral("the media server did not take the share");
        settled->complete();
    });
    auto waiting = settled->wait();
    co_await std::move(waiting);
    timeout->cancel();
    if (!self)
        throw std::runtime_error("the share feed is gone");
    // The handlers hold `settled` themselves, so they are dropped here to release it.
    for (const QMetaObject::Connection &c : links)
        disconnect(c);
    if (!failure->isEmpty()) {
        m_room.leave();
        throw std::runtime_error(failure->toStdString());
    }
    // Set before the bitrates, so a link that fails while they are being set is already reported
    // through `lost`.
    m_live = true;
    auto video = limitSender(QStringLiteral("video"), videoMaxBitrate);
    co_await std::move(video);
    if (!self)
        co_return;
    auto audio = limitSender(QStringLiteral("audio"), audioMaxBitrate);
    co_await std::move(audio);
}

// Does what it can: a missing sender or a rate of zero or less is passed over, and a failed
// setting is only logged, so the share stays published.
QCoro::Task<> ShareFeed::limitSender(QString kind, qint64 maxBitrate)
{
    auto finding = caught(m_links.localSender(kind));
    const Caught<media::SenderPtr> sender = co_await std::move(finding);
    if (sender.error || !*sender.value || maxBitrate <= 0)
        co_return;
    media::RTCRtpParameters parameters = (*sender.value)->parameters();
    // last() needs an element, so a sender without encodings gets one to carry the rate.
    if (parameters.encodings.isEmpty())
        parameters.encodings << media::RTCRtpEncoding{};
    parameters.encodings.last().maxBitrate = maxBitrate; // the top layer
    auto setting = caught((*sender.value)->setParameters(parameters));
    const Caught<bool> set = co_await std::move(setting);
    if (set.error)
        qCWarning(lcShare).noquote() << "[ScreenShare] the" << kind << "bitrate was not set:" << async::describe(set.error);
}

void ShareFeed::leave()
{
    // Cleared first, so a signal raised while leaving is not taken for a loss.
    m_live = false;
    m_room.leave();
}

// Swaps the track on the existing sender, which needs no new offer. Throws when there is no
// sender.
QCoro::Task<> ShareFeed::replaceVideo(media::TrackPtr track)
{
    auto finding = m_links.localSender(QStringLiteral("video"));
    const media::SenderPtr sender = co_await std::move(finding);
    if (!sender)
        throw std::runtime_error("screen share has no sender");
    auto replacing = sender->replaceTrack(std::move(track));
    co_await std::move(replacing);
}

QCoro::Task<bool> ShareFeed::setAudioBitrate(int kbps)
{
    auto finding = caught(m_links.localSender(QStringLiteral("audio")));
    const Caught<media::SenderPtr> sender = co_await std::move(finding);
    if (sender.error || !*sender.value)
        co_return false;
    const std::optional<media::RTCRtpParameters> parameters =
        screen_share::shareAudioParameters((*sender.value)->parameters(), kbps);
    if (!parameters)
        co_return false;
    auto setting = caught((*sender.value)->setParameters(*parameters));
    const Caught<bool> set = co_await std::move(setting);
    // A failed call and a refusal both read as false, so the caller need not catch.
    co_return !set.error && *set.value;
}

QCoro::Task<std::shared_ptr<screen_share::ScreenShareSender>> ShareFeed::videoSender()
{
    auto finding = m_links.localSender(QStringLiteral("video"));
    media::SenderPtr sender = co_await std::move(finding);
    // No sender gives a null pointer here, where `replaceVideo` throws.
    if (!sender)
        co_return std::shared_ptr<screen_share::ScreenShareSender>();
    co_return screen_share::senderOf(std::move(sender));
}

} // namespace voice
