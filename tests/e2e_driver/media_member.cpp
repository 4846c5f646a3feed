/*
 * Drives one participant of a media room for end-to-end tests: it sends generated audio,
 * optionally a camera and a share, and measures what comes back from the others. join captures and
 * starts the connection, and the room's connected signal then publishes. Remote video tracks get a
 * renderer whose frame times and checksums are recorded per identity, with camera and share
 * records in separate maps; audio is read back from the native half that the plugin also uses. The
 * measuring methods look only at the last ms milliseconds. Work that awaits checks afterwards that
 * its object still exists.
 */
#include "media_member.h"

#include <QSet>

#include <cmath>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/voice/janus_share_feed.h"
#include "core/voice/share_receivers.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/video_renderer.h"
#include "gst_native_half.h"

namespace e2e {

namespace {

media::GstNativeHalf::Options testOptions()
{
    media::GstNativeHalf::Options options;
    options.testDevices = true;
    return options;
}

// The frequency of a sine by its rising zero crossings, interpolated between samples.
double frequencyOf(const std::vector<float> &s, double rate)
{
    // -1 marks "no crossing yet"; a real position can't be negative, because the first pair
    // examined starts at index 0.
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            // Linear interpolation gives a position between samples: -0.25 followed by 0.75
            // crosses a quarter of the way along. The divisor is above zero because the condition
            // requires a negative sample and then a non-negative one.
            const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    // N crossings span N-1 periods. With 11 crossings, the first at 20.5 and the last at 500.5, at
    // 48000 Hz, this is 10 * 48000 / 480 = 1000 Hz. Fewer than two crossings span no period, so
    // the result is 0.
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

// The level of one frequency in `s` (Goertzel), dBFS of a sine's amplitude.
double toneDbOf(const std::vector<float> &s, double hz, double rate)
{
    if (s.empty())
        return -200;
    const double w = 2.0 * M_PI * hz / rate;
    const double k = 2.0 * std::cos(w);
    double a = 0, b = 0;
    for (float x : s) {
        const double next = double(x) + k * a - b;
        b = a;
        a = next;
    }
    const double power = a * a + b * b - k * a * b;
    // Rounding can push the power slightly below zero, which would make the square root NaN, hence
    // the clamp. Dividing by half the sample count turns the sum into an amplitude: 1.0 gives 0 dB
    // and 0.1 gives -20 dB. Empty input or zero amplitude reports -200 instead of minus infinity.
    const double amplitude = 2.0 * std::sqrt(std::max(power, 0.0)) / double(s.size());
    return amplitude > 0 ? 20.0 * std::log10(amplitude) : -200;
}

// A cheap fingerprint of a picture: a byte of every seventh pixel or so.
quint32 checksumOf(const QImage &image)
{
    quint32 sum = 2166136261u;
    const qsizetype bytes = image.sizeInBytes();
    const uchar *bits = image.constBits();
    // A null image has null bits, so the loop is skipped and the start value is returned. The
    // multiplication wraps as unsigned arithmetic, and it makes the result depend on the order of
    // the bytes as well as their values.
    for (qsizetype i = 0; bits && i < bytes; i += 29)
        sum = (sum ^ bits[i]) * 16777619u;
    return sum;
}

double rmsOf(const float *s, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += double(s[i]) * double(s[i]);
    return n == 0 ? 0.0 : std::sqrt(sum / double(n));
}

} // namespace

MediaMember::MediaMember(media::MediaPlugin &plugin, TimerSource &timers, QObject *parent)
    : QObject(parent), m_plugin(plugin), m_half(std::make_shared<media::GstNativeHalf>(testOptions())),
      m_links(plugin), m_room(timers, m_links), m_timers(timers)
{
    // The member keeps its own reference to the half, since heard() and share() read the received
    // samples straight from it.
    m_plugin.install(m_half);
    m_clock.start();
    // What each sharer announces of its layers, for the viewer's readings.
    connect(&m_room, &media::room::Room::dataReceived, this,
            [this](const QString &topic, const QString &payload, const QString &sender) {
                // The latest payload replaces the earlier one for that sender. An empty payload,
                // which stopShare sends, is stored too and so clears the announcement. Longer
                // payloads are ignored and leave the previous value in place.
                if (topic == QLatin1String("vebrin.screen_share") && payload.size() <= 1024)
                    m_announced.insert(sender, payload);
            });
    connect(&m_links, &media::room::PluginPeerLinks::trackSubscribed, this,
            [this](const media::room::PluginPeerLinks::RemoteTrack &track) {
                if (track.track && track.track->kind() == u"video")
                    watchVideo(track);
            });
    connect(&m_links, &media::room::PluginPeerLinks::trackUnsubscribed, this,
            [this](const media::room::PluginPeerLinks::RemoteTrack &track) {
                // A camera and a share from the same identity live in different maps, so ending
                // one leaves the other's record alone.
                if (track.track && track.track->kind() == u"video")
                    (track.share ? m_shareVideo : m_video).remove(track.identity);
            });
    // Publishes as soon as the room takes us in.
    connect(&m_room, &media::room::Room::connected, this, [this] {
        m_room.publish(true, m_local && !m_local->videoTracks().isEmpty());
    });
}

MediaMember::~MediaMember()
{
    // Stopping the share comes first because it announces the end through the room, which must
    // still be able to send.
    stopShare();
    m_room.leave();
    m_video.clear();
}

// Returns an empty string on success and a reason otherwise. Success means that connectTo accepted
// the token; publishing waits for the connected signal. The local stream is handed to the links
// before connecting, so it is in place when that signal arrives.
QCoro::Task<QString> MediaMember::join(QUrl url, QString token, int toneHz, bool camera)
{
    async::OwnerGuard guard(this);
    Json constraints{{"audio", Json{{"deviceId", QStringLiteral("test:tone:%1").arg(toneHz)}}}, {"video", false}};
    if (camera)
        constraints["video"] = Json{{"deviceId", "test:camera"}, {"width", 320}, {"height", 240}, {"frameRate", 15}};
    auto capturing = caught(m_plugin.mediaDevices().getUserMedia(constraints));
    const Caught<media::StreamPtr> captured = co_await std::move(capturing);
    // The member may have been destroyed during the await, so no field may be touched until the
    // guard has been checked.
    if (!guard)
        co_return QStringLiteral("gone");
    if (captured.error)
        co_return QStringLiteral("no capture: ") + async::describe(captured.error);
    m_local = *captured.value;
    m_links.setLocalStream(m_local);
    m_links.setServer(url);
    // Kept for startShare, which publishes the share with the same server and token.
    m_url = url;
    m_token = token;
    if (!m_room.connectTo(url, token))
        co_return QStringLiteral("the token was not readable");
    co_return QString();
}

// Switches the captured audio tracks off or on without removing them, so nothing is published
// again. Before join has captured a stream this does nothing.
void MediaMember::setMuted(bool muted)
{
    if (m_local)
        for (const media::TrackPtr &track : m_local->audioTracks())
            track->setEnabled(!muted);
}

// The share has its own capture and its own feed, separate from the stream that join publishes.
// The result is empty on success, otherwise a reason.
QCoro::Task<QString> MediaMember::startShare(int width, int height, int fps, int kbps)
{
    async::OwnerGuard guard(this);
    if (m_share)
        co_return QStringLiteral("already sharing");
    if (m_token.isEmpty())
        co_return QStringLiteral("not in a room");
    const Json constraints{{"audio", false},
                           {"video", Json{{"deviceId", "test:camera"}, {"width", width}, {"height", height}, {"frameRate", fps}}}};
    auto capturing = caught(m_plugin.mediaDevices().getUserMedia(constraints));
    const Caught<media::StreamPtr> captured = co_await std::move(capturing);
    if (!guard)
        co_return QStringLiteral("gone");
    if (captured.error)
        co_return QStringLiteral("no capture: ") + async::describe(captured.error);
    auto capture = std::make_shared<voice::PluginShareCapture>(m_plugin, *captured.value);
    // Stored before publishing is awaited, so another startShare during that wait is turned away
    // as already sharing.
    m_share = std::make_unique<voice::ShareFeed>(m_plugin, m_timers);
    // Widened to 64 bits before multiplying, so a large rate can't overflow an int: 3000 becomes
    // 3000000.
    auto publishing = caught(m_share->publish(m_url, m_token, capture, qint64(kbps) * 1000, 0));
    const Caught<void> published = co_await std::move(publishing);
    if (!guard)
        co_return QStringLiteral("gone");
    if (published.error) {
        // Dropping the feed lets a later startShare try again. m_shareCapture and m_shareLayers
        // are still unset here, as they are filled only after publishing succeeds.
        m_share.reset();
        co_return QStringLiteral("not published: ") + async::describe(published.error);
    }
    m_shareCapture = capture;
    // For 1280, 720 and 3000 the announcement reads "1280x720@3000"; the frame rate is not part of
    // it.
    m_shareLayers = QStringLiteral("%1x%2@%3").arg(width).arg(height).arg(kbps);
    announceShare();
    co_return QString();
}

// Sends nothing when there is no share or the room can't send data yet, and it doesn't queue the
// announcement for later.
void MediaMember::announceShare()
{
    if (m_share && m_room.canSendData())
        m_room.sendData(QStringLiteral("vebrin.screen_share"), m_shareLayers);
}

// Each field is emptied as it is read, so a repeated call does nothing; leave() and then the
// destructor both end up here. The empty announcement goes out only if a share had been announced
// or was ready to be, that is, when m_shareLayers was set.
void MediaMember::stopShare()
{
    if (const std::unique_ptr<voice::ShareFeed> feed = std::exchange(m_share, nullptr))
        feed->leave();
    if (const auto capture = std::exchange(m_shareCapture, nullptr)) {
        capture->stopVideo();
        capture->stopAudio();
    }
    if (!std::exchange(m_shareLayers, QString()).isEmpty() && m_room.canSendData())
        m_room.sendData(QStringLiteral("vebrin.screen_share"), QString());
}

// Calling this again replaces the callback but keeps the existing receivers.
void MediaMember::watchShares(std::function<void(const QString &, const QString &)> sent)
{
    m_viewerSent = std::move(sent);
    if (!m_viewer)
        m_viewer = std::make_unique<voice::ShareReceivers>(m_plugin, m_links);
}

void MediaMember::sampleShares()
{
    if (!m_viewer)
        return;
    // keys() returns a separate list, so entries can be removed while looping. The comma puts both
    // removals under the one condition.
    for (const QString &identity : m_samplers.keys())
        if (!m_viewer->has(identity))
            m_samplers.remove(identity), m_readings.remove(identity);
    for (const QString &identity : sharers()) {
        if (!m_viewer->has(identity))
            continue;
        std::shared_ptr<screen_share::ScreenShareViewerSampler> &sampler = m_samplers[identity];
        if (!sampler) {
            screen_share::ShareViewerSource source;
            const QPointer<MediaMember> self(this);
            // Reading a share is asynchronous, so the sampler is answered from the last stored
            // reading, or with nothing if there is none yet.
            source.read = [self, identity]() -> std::optional<screen_share::ShareReceiverReading> {
                if (!self || !self->m_readings.contains(identity))
                    return std::nullopt;
                return self->m_readings.value(identity);
            };
            source.send = [self](const QString &topic, const QByteArray &payload) {
                if (!self)
                    return;
                const QString text = QString::fromUtf8(payload);
                self->m_room.sendData(topic, text);
                if (self->m_viewerSent)
                    self->m_viewerSent(topic, text);
            };
            sampler = std::make_shared<screen_share::ScreenShareViewerSampler>(std::move(source));
        }
        // Sampling comes before the new reading is requested, so it works with what earlier calls
        // stored; on the first call for an identity there is no reading.
        sampler->sample();
        // The pointer and identity are passed as parameters, not captured: a coroutine copies its
        // parameters into its frame, while captures would vanish with the temporary lambda.
        async::detach(
            this,
            [](QPointer<MediaMember> self, QString id) -> QCoro::Task<> {
                if (!self || !self->m_viewer)
                    co_return;
                auto reading = self->m_viewer->reading(id);
                const std::optional<screen_share::ShareReceiverReading> got = co_await std::move(reading);
                if (!self)
                    co_return;
                if (got) {
                    screen_share::ShareReceiverReading r = *got;
                    // Looked up after the await, so the reading carries the announcement known
                    // when it arrived.
                    r.attribute = self->m_announced.value(id);
                    self->m_readings.insert(id, r);
                } else {
                    self->m_readings.remove(id);
                }
            }(this, identity),
            "media member share reading");
    }
}

void MediaMember::leave()
{
    // Samplers and receivers go before the room does, and stopShare runs while the room can still
    // carry the closing announcement.
    m_samplers.clear();
    m_readings.clear();
    m_viewer.reset();
    stopShare();
    m_room.leave();
    m_video.clear();
    m_shareVideo.clear();
}

QString MediaMember::audioTrackOf(const QString &identity) const
{
    const auto &tracks = m_links.remoteTracks();
    // Searched from the back, so the last listed track wins when an identity has several. Share
    // audio is skipped here and handled by shareAudioTrackOf.
    for (auto it = tracks.crbegin(); it != tracks.crend(); ++it)
        if (it->identity == identity && it->track && it->track->kind() == u"audio" && !it->share)
            return it->track->id();
    return QString();
}

QString MediaMember::shareAudioTrackOf(const QString &identity) const
{
    const auto &tracks = m_links.remoteTracks();
    for (auto it = tracks.crbegin(); it != tracks.crend(); ++it)
        if (it->identity == identity && it->track && it->track->kind() == u"audio" && it->share)
            return it->track->id();
    return QString();
}

QStringList MediaMember::sharers() const
{
    return m_shareVideo.keys();
}

MediaMember::ShareSeen MediaMember::share(const QString &identity, int ms, double toneHz, double otherHz) const
{
    ShareSeen seen;
    if (const auto video = m_shareVideo.value(identity)) {
        const qint64 from = m_clock.elapsed() - ms;
        QSet<quint32> distinct;
        int n = 0;
        // frames and sums are parallel lists, so one index serves both. Many frames with a single
        // distinct checksum point to a frozen picture.
        for (std::size_t i = 0; i < video->frames.size(); ++i)
            if (video->frames[i] >= from) {
                ++n;
                distinct.insert(video->sums[i]);
            }
        // 30 frames within 2000 ms give 15 fps; ms must be above zero. The size below is that of
        // the latest frame, even if it came before the window.
        seen.fps = n * 1000.0 / ms;
        seen.distinctFrames = int(distinct.size());
        seen.size = video->size;
    }
    const QString track = shareAudioTrackOf(identity);
    if (!track.isEmpty()) {
        seen.played = m_half->remoteAudioSampleCount(track);
        // 48 samples per millisecond at 48000 Hz, so 2000 ms asks for 96000 samples.
        const std::vector<float> samples = m_half->remoteAudioSamples(track, std::size_t(ms) * 48);
        seen.toneDb = toneDbOf(samples, toneHz, 48000.0);
        seen.otherDb = toneDbOf(samples, otherHz, 48000.0);
    }
    return seen;
}

QStringList MediaMember::remoteIdentities() const
{
    QStringList out;
    // A participant with both audio and camera has several tracks but is listed once, at its first
    // position. One that has only share tracks is left out.
    for (const auto &t : m_links.remoteTracks())
        if (!t.share && !out.contains(t.identity))
            out << t.identity;
    return out;
}

MediaMember::Heard MediaMember::heard(const QString &identity, int ms) const
{
    Heard h;
    const QString track = audioTrackOf(identity);
    if (track.isEmpty())
        return h;
    h.played = m_half->remoteAudioSampleCount(track);
    const std::vector<float> samples = m_half->remoteAudioSamples(track, std::size_t(ms) * 48);
    if (samples.empty())
        return h;
    h.hz = frequencyOf(samples, 48000.0);
    h.rms = rmsOf(samples.data(), samples.size());
    int frames = 0, silent = 0;
    // Only whole blocks are judged and a shorter remainder is ignored. With 5 quiet blocks out of
    // 50 the fraction is 0.1; with too few samples for one block it counts as fully silent.
    for (std::size_t at = 0; at + kFrame <= samples.size(); at += kFrame, ++frames)
        silent += rmsOf(samples.data() + at, kFrame) < kSilentRms ? 1 : 0;
    h.silentFraction = frames ? double(silent) / frames : 1.0;
    return h;
}

void MediaMember::watchVideo(const media::room::PluginPeerLinks::RemoteTrack &track)
{
    auto video = std::make_shared<Video>();
    video->renderer = std::make_unique<media::RTCVideoRenderer>(m_plugin);
    // The handler holds the record weakly. A strong reference would form a cycle, since the record
    // owns the renderer and the renderer's connection would own the record.
    std::weak_ptr<Video> weak = video;
    connect(video->renderer.get(), &media::RTCVideoRenderer::frameChanged, this, [this, weak] {
        if (auto v = weak.lock()) {
            v->frames.push_back(m_clock.elapsed());
            const QImage &frame = v->renderer->frame();
            v->sums.push_back(checksumOf(frame));
            v->size = frame.size();
            // Both lists are trimmed together to stay aligned. The cap also limits the measuring
            // window: at 15 fps, 600 frames cover 40 seconds.
            while (v->frames.size() > 600) {
                v->frames.pop_front();
                v->sums.pop_front();
            }
        }
    });
    (track.share ? m_shareVideo : m_video).insert(track.identity, video);
    auto stream = track.stream;
    if (!stream) {
        // The renderer is fed a stream, so a track that arrived without one is wrapped in its own.
        stream = std::make_shared<media::MediaStreamNative>(m_plugin, track.track->id() + QStringLiteral("-view"),
                                                            track.track->peerConnectionId());
        stream->addTrack(track.track);
    }
    async::detach(
        this,
        [](std::weak_ptr<Video> v, media::StreamPtr s) -> QCoro::Task<> {
            auto holder = v.lock();
            if (!holder)
                co_return;
            media::RTCVideoRenderer *renderer = holder->renderer.get();
            QPointer<media::RTCVideoRenderer> alive(renderer);
            // The strong reference is released before awaiting, so an unsubscribe meanwhile can
            // destroy the record and its renderer. The QPointer then turns null and the stream is
            // not attached.
            holder.reset();
            auto initializing = renderer->initialize();
            co_await std::move(initializing);
            if (alive)
                alive->setSrcObject(s);
        }(video, stream),
        "media member video");
}

double MediaMember::fps(const QString &identity, int ms) const
{
    // Camera video only; share() measures shares. An identity without a record gives 0, and ms
    // must be above zero.
    const auto it = m_video.constFind(identity);
    if (it == m_video.constEnd())
        return 0;
    const qint64 from = m_clock.elapsed() - ms;
    int n = 0;
    for (qint64 t : (*it)->frames)
        n += t >= from ? 1 : 0;
    return n * 1000.0 / ms;
}

} // namespace e2e
