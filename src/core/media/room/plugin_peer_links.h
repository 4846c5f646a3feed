#pragma once
// The room's peer connections on the program side of the media plug-in (`app.media()`). The
// publisher's connection sends the local tracks it is given and a data channel with the label the
// room asks for; a subscriber's connection answers the server's offer and opens the server's data
// channel itself (the server relays room data only to a subscriber that did). Candidates go both
// ways; a remote candidate that comes before the remote description waits for it. Remote tracks
// are announced with the identity of the feed they belong to, and the publisher's connection
// answers for the link quality (round trip, loss) and the level of the local microphone.
#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/base/json.h"
#include "core/media/plugin/media_stream.h"
#include "core/media/plugin/peer_connection.h"
#include "core/media/room/peer_link.h"

namespace media {
class MediaPlugin;
}

namespace media::room {

// What a subscriber's connection received of one remote audio track.
struct ReceiveCounters
{
    qint64 packetsReceived = 0;
    qint64 totalSamplesReceived = 0;
};

struct LinkQuality
{
    std::optional<double> roundTripMs;
    std::optional<double> lossFraction; // 0..1
};

class PluginPeerLinks : public QObject, public PeerLinkFactory
{
    Q_OBJECT
public:
    // The label of the data channel a subscriber opens toward the media server.
    static constexpr char kSubscriberDataLabel[] = "JanusDataChannel";

    struct RemoteTrack
    {
        quint64 feed = 0;
        QString identity;
        TrackPtr track;
        StreamPtr stream;
        bool share = false; // of the identity's screen share
    };

    explicit PluginPeerLinks(MediaPlugin &plugin, QObject *parent = nullptr);
    ~PluginPeerLinks() override;

    // What the publisher sends (a microphone, a camera); given before the room publishes.
    void setLocalStream(StreamPtr stream) { m_local = std::move(stream); }
    const StreamPtr &localStream() const { return m_local; }
    // The encodings the publisher's video goes out with, lowest first; more than one sends that
    // many simulcast layers. Empty (the default): one encoding.
    void setVideoEncodings(QList<RTCRtpEncoding> encodings) { m_videoEncodings = std::move(encodings); }
    // The media server the links talk to: a server on this machine is reached on loopback only.
    void setServer(const QUrl &url) { m_server = url; }
    // The configuration of every connection made for `server`.
    static Json configurationFor(const QUrl &server);

    std::unique_ptr<PeerLink> make(Role role, const LinkFeed &feed) override;

    // The remote tracks of the open subscriptions, in the order they came.
    const QList<RemoteTrack> &remoteTracks() const { return m_remote; }
    // Of the publisher's connection; empty values while there is none or the server sent no report.
    QCoro::Task<LinkQuality> quality();
    // The level (0..1) of the local microphone as the publisher's connection sends it.
    QCoro::Task<std::optional<double>> localAudioLevel();
    // The counters of the remote audio tracks by track id; a track without a report is left out.
    QCoro::Task<QHash<QString, ReceiveCounters>> receiveStats();
    // The statistics reports of the subscriber connection `peerConnectionId` (empty when it is
    // closed or unknown).
    QCoro::Task<QList<StatsReport>> subscriberStats(QString peerConnectionId);
    // Sends `track` in place of the publisher's audio; false when there is no audio sender.
    QCoro::Task<bool> replaceLocalAudio(TrackPtr track);
    // The publisher's sender of that kind ("audio", "video"), or none.
    QCoro::Task<SenderPtr> localSender(QString kind);
    // The publisher's outbound statistics reports of that kind (empty without a publisher).
    QCoro::Task<QList<StatsReport>> localStats();
    // A track added to the publisher's connection, sent at most at `maxBitrate` bit/s (0: no cap),
    // and one taken off it; the room offers again after either. False without a publisher's
    // connection (or, on removal, a sender of that track).
    QCoro::Task<bool> addLocalTrack(TrackPtr track, StreamPtr stream, int maxBitrate);
    QCoro::Task<bool> removeLocalTrack(QString trackId);
    // Sends `track` in place of the publisher's video; false when there is no video sender.
    QCoro::Task<bool> replaceLocalVideo(TrackPtr track);

Q_SIGNALS:
    void trackSubscribed(const media::room::PluginPeerLinks::RemoteTrack &track);
    void trackUnsubscribed(const media::room::PluginPeerLinks::RemoteTrack &track);

private:
    friend class PluginLink;
    struct LinkState;
    void announce(const RemoteTrack &track);
    void forget(const QString &peerConnectionId);
    // The remote tracks of a connection whose names are not among those still `sending`.
    void forgetStopped(const QString &peerConnectionId, const QStringList &sending);

    MediaPlugin &m_plugin;
    StreamPtr m_local;
    QList<RTCRtpEncoding> m_videoEncodings;
    QUrl m_server;
    QList<RemoteTrack> m_remote;
    std::weak_ptr<LinkState> m_publisher;
    std::vector<std::weak_ptr<LinkState>> m_subscribers;
};

} // namespace media::room

Q_DECLARE_METATYPE(media::room::PluginPeerLinks::RemoteTrack)
