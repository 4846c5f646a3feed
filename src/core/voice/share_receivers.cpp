/*
 * Turns the share videos of a room's subscribed tracks into pictures and receiver readings, with
 * one receiver per sharer identity. A subscribed track gets a renderer whose frames are timed and
 * sent out as signals; a reading later joins those times with the peer connection's statistics.
 * The map of receivers is the shared state: frame handlers and readings check that their receiver
 * is still the one in the map, so a replaced share falls silent. A receiver leaves the map before
 * it is released, and its renderer is then disposed of in the background.
 */
#include "core/voice/share_receivers.h"

#include <QElapsedTimer>
#include <QPointer>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/media_stream.h"
#include "core/media/plugin/video_renderer.h"
#include "core/media/room/plugin_peer_links.h"
#include "core/screen_share/stat_values.h"

namespace voice {

// Shared ownership lets the background disposal keep a receiver after it left the map; frame
// handlers hold it weakly.
struct ShareReceivers::Receiver
{
    std::unique_ptr<media::RTCVideoRenderer> renderer;
    QString trackId;
    QString peerConnectionId;
    std::deque<qint64> frames; // ms of `clock`
    QSize size;
    QElapsedTimer clock;
};

namespace {

using media::room::PluginPeerLinks;

// The identity has to be present because it is the key of the receiver map.
bool isShareVideo(const PluginPeerLinks::RemoteTrack &t)
{
    return t.share && t.track && t.track->kind() == QLatin1String("video") && !t.identity.isEmpty();
}

} // namespace

// A report naming the track wins wherever it stands in the list. Failing that, the first inbound
// report without a track name and without signs of audio is taken; one that names another track is
// never used. The result points into the given list, which must outlive it.
const media::StatsReport *shareVideoReport(const QList<media::StatsReport> &reports, const QString &trackId)
{
    const media::StatsReport *unnamed = nullptr;
    for (const media::StatsReport &r : reports) {
        if (r.type != QLatin1String("inbound-rtp"))
            continue;
        const std::optional<QString> track = screen_share::statText(r.values, "trackIdentifier");
        if (track == trackId)
            return &r;
        const std::optional<QString> kind = screen_share::statText(r.values, "kind");
        if (!track && kind != QLatin1String("audio") && !json::member(r.values, "totalSamplesReceived"))
            unnamed = unnamed ? unnamed : &r;
    }
    return unnamed;
}

ShareReceivers::ShareReceivers(media::MediaPlugin &plugin, PluginPeerLinks &links, QObject *parent)
    : QObject(parent), m_plugin(plugin), m_links(links)
{
    connect(&m_links, &PluginPeerLinks::trackSubscribed, this, [this](const PluginPeerLinks::RemoteTrack &t) {
        if (!isShareVideo(t))
            return;
        // The renderer is fed a stream, so a track that came without one is wrapped in a local
        // stream of its own.
        media::StreamPtr stream = t.stream;
        if (!stream) {
            stream = std::make_shared<media::MediaStreamNative>(m_plugin, t.track->id() + QStringLiteral("-share"),
                                                                t.track->peerConnectionId());
            stream->addTrack(t.track);
        }
        add(t.identity, t.track->id(), t.track->peerConnectionId(), stream);
    });
    connect(&m_links, &PluginPeerLinks::trackUnsubscribed, this, [this](const PluginPeerLinks::RemoteTrack &t) {
        if (!isShareVideo(t))
            return;
        const auto it = m_receivers.constFind(t.identity);
        // A late end of an old track must not stop its successor: if the sharer went from track A
        // to B and A's end arrives afterwards, the ids differ and B stays.
        if (it == m_receivers.cend() || (*it)->trackId != t.track->id())
            return;
        // Taken out of the map before the signal, so a listener that asks for a reading finds
        // none.
        release(m_receivers.take(t.identity));
        Q_EMIT ended(t.identity);
    });
}

ShareReceivers::~ShareReceivers()
{
    clear();
}

void ShareReceivers::clear()
{
    // The map is emptied first and the receivers released from the moved-out copy. No ended signal
    // is sent on this path.
    for (const std::shared_ptr<Receiver> &r : std::exchange(m_receivers, {}))
        release(r);
}

void ShareReceivers::release(std::shared_ptr<Receiver> receiver)
{
    if (!receiver || !receiver->renderer)
        return;
    // Cuts the frame signal at once, since disposal takes time and frames could still arrive
    // meanwhile.
    QObject::disconnect(receiver->renderer.get(), nullptr, nullptr, nullptr);
    // The renderer's texture goes in the background; the renderer lives until it went.
    async::detach(
        [](std::shared_ptr<Receiver> r) -> QCoro::Task<> {
            auto disposing = caught(r->renderer->dispose());
            co_await std::move(disposing);
        }(std::move(receiver)),
        "share renderer dispose");
}

void ShareReceivers::add(const QString &identity, const QString &trackId, const QString &peerConnectionId,
                         media::StreamPtr stream)
{
    // A new track from the same sharer replaces the old one without an ended signal, as the share
    // goes on.
    if (const auto old = m_receivers.take(identity))
        release(old);
    auto r = std::make_shared<Receiver>();
    r->renderer = std::make_unique<media::RTCVideoRenderer>(m_plugin);
    r->trackId = trackId;
    r->peerConnectionId = peerConnectionId;
    r->clock.start();
    m_receivers.insert(identity, r);
    // The renderer keeps the handler and the receiver owns the renderer, so a strong pointer in
    // the handler would keep both alive for good.
    std::weak_ptr<Receiver> weak = r;
    connect(r->renderer.get(), &media::RTCVideoRenderer::frameChanged, this, [this, weak, identity] {
        const auto v = weak.lock();
        if (!v || m_receivers.value(identity) != v)
            return;
        const qint64 now = v->clock.elapsed();
        v->frames.push_back(now);
        while (!v->frames.empty() && v->frames.front() < now - kRateWindowMs)
            v->frames.pop_front();
        const QImage &picture = v->renderer->frame();
        v->size = picture.size();
        Q_EMIT frame(identity, picture);
    });
    // An empty picture announces the share before its first frame has arrived.
    Q_EMIT frame(identity, QImage());
    async::detach(
        this,
        [](std::weak_ptr<Receiver> weak, media::StreamPtr s) -> QCoro::Task<> {
            const auto holder = weak.lock();
            if (!holder)
                co_return;
            QPointer<media::RTCVideoRenderer> alive(holder->renderer.get());
            // The source is attached only after initialization has finished.
            auto initializing = holder->renderer->initialize();
            co_await std::move(initializing);
            if (alive && !weak.expired())
                alive->setSrcObject(s);
        }(weak, stream),
        "share renderer");
}

QCoro::Task<std::optional<screen_share::ShareReceiverReading>> ShareReceivers::reading(QString identity)
{
    const std::shared_ptr<Receiver> r = m_receivers.value(identity);
    if (!r)
        co_return std::nullopt;
    QPointer<ShareReceivers> self(this);
    auto reading = m_links.subscriberStats(r->peerConnectionId);
    const QList<media::StatsReport> reports = co_await std::move(reading);
    // The share may have ended or been replaced during the wait; statistics of the old track must
    // not be returned for the new one.
    if (!self || m_receivers.value(identity) != r)
        co_return std::nullopt;
    screen_share::ShareReceiverReading out;
    out.trackSid = r->trackId;
    out.mediaTrackId = r->trackId;
    // Frames over the time between the window's first and last frame: a rate that does not
    // depend on where in a frame's period the reading falls.
    const qint64 now = r->clock.elapsed();
    // Trimmed here as well because a stalled share brings no frames to trigger the other trim, and
    // its old rate would otherwise stay.
    while (!r->frames.empty() && r->frames.front() < now - kRateWindowMs)
        r->frames.pop_front();
    // Frames at 0, 100, 200 and 300 ms make three intervals in 300 ms, so 10 fps. Fewer than two
    // frames, or all in the same millisecond, leave the default and avoid a division by zero.
    if (r->frames.size() >= 2 && r->frames.back() > r->frames.front())
        out.fps = double(r->frames.size() - 1) * 1000.0 / double(r->frames.back() - r->frames.front());
    out.width = r->size.width();
    out.height = r->size.height();
    // Without a matching report the byte count and flow keep their defaults, while the rate and
    // size are still returned.
    if (const media::StatsReport *report = shareVideoReport(reports, r->trackId)) {
        out.bytesReceived = qint64(screen_share::statNumber(report->values, "bytesReceived"));
        out.flow = screen_share::ScreenShareViewerFlow::fromReportValues(report->values);
    }
    co_return out;
}

} // namespace voice
