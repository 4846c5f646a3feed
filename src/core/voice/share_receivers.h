#pragma once
// The others' screen shares as one room receives them: a renderer per remote share picture, its
// newest frame handed on with the sharer's identity, and the receiver's reading of each share
// (bytes and packets from the subscriber's report, the rate and size of the frames that came).
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <optional>

#include "core/media/plugin/media_stream.h"
#include "core/screen_share/viewer_sampler.h"

namespace media {
class MediaPlugin;
class RTCVideoRenderer;
struct StatsReport;
} // namespace media
namespace media::room {
class PluginPeerLinks;
}

namespace voice {

// The share picture's "inbound-rtp" report among its connection's reports: the one naming its
// track, else the first one that names no track and is not sound (a share's connection carries
// its picture and its sound); none without either.
const media::StatsReport *shareVideoReport(const QList<media::StatsReport> &reports, const QString &trackId);

class ShareReceivers : public QObject
{
    Q_OBJECT
public:
    // Frames counted for the rate over this window.
    static constexpr qint64 kRateWindowMs = 2000;

    ShareReceivers(media::MediaPlugin &plugin, media::room::PluginPeerLinks &links, QObject *parent = nullptr);
    ~ShareReceivers() override;

    // What the receiver of `identity`'s share reads now; none without its picture track.
    QCoro::Task<std::optional<screen_share::ShareReceiverReading>> reading(QString identity);
    bool has(const QString &identity) const { return m_receivers.contains(identity); }
    // Releases every renderer (the room leaves); nothing is said.
    void clear();

Q_SIGNALS:
    // A share's picture track came (a null frame) or drew a new frame.
    void frame(const QString &identity, const QImage &frame);
    // The share's picture track went.
    void ended(const QString &identity);

private:
    struct Receiver;
    void add(const QString &identity, const QString &trackId, const QString &peerConnectionId,
             media::StreamPtr stream);
    static void release(std::shared_ptr<Receiver> receiver);

    media::MediaPlugin &m_plugin;
    media::room::PluginPeerLinks &m_links;
    QHash<QString, std::shared_ptr<Receiver>> m_receivers; // by the sharer's identity
};

} // namespace voice
