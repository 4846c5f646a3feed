#pragma once
// One statistics sample of a running share, read from the video sender's WebRTC reports: the
// per-layer sender figures, the encoder counters, the network figures, the bandwidth estimate,
// the capture's frame rate and the route; and the sender log line written every 5 s while share
// logging is on.
#include <QList>
#include <QString>

#include <optional>

#include "core/base/json.h"
#include "core/media/plugin/rtp_records.h"

namespace screen_share {

// One "outbound-rtp" entry of the media-room client's per-layer sender statistics.
struct ShareLayerStats
{
    std::optional<QString> rid;
    std::optional<double> bytesSent;
    std::optional<double> frameWidth;
    std::optional<double> frameHeight;
    std::optional<double> framesPerSecond;
    std::optional<QString> encoderImplementation;
    std::optional<QString> qualityLimitationReason;

    static ShareLayerStats fromReportValues(const Json &values);
};

struct ScreenShareEncoderSample
{
    std::optional<QString> rid;
    double qpSum = 0;
    double framesEncoded = 0;
    double keyFramesEncoded = 0;
    double totalEncodeTime = 0; // s
    double targetBitrate = 0;   // bit/s
    double keyframeRequests = 0;
    std::optional<bool> active;

    static ScreenShareEncoderSample fromReportValues(const Json &values);
};

struct ScreenShareNetworkSample
{
    std::optional<qint64> rttMs;
    double packetsSent = 0;
    double packetsLost = 0;
    double nackCount = 0;

    static ScreenShareNetworkSample fromReportValues(const QList<Json> &candidatePairs, const QList<Json> &outbound,
                                                     const QList<Json> &remoteInbound);
};

// The values of every report of `type`, in order.
QList<Json> reportValues(const QList<media::StatsReport> &reports, const QString &type);
std::optional<qint64> screenShareBweKbps(const QList<Json> &candidatePairs);
std::optional<double> screenShareSourceFps(const QList<media::StatsReport> &reports);
// "udp", "tcp", "relay-udp", "relay-tcp", "relay-tls", or none.
std::optional<QString> screenShareRoute(const QList<media::StatsReport> &reports);

QString formatScreenShareSenderStats(const QList<ShareLayerStats> &stats, std::optional<qint64> bweKbps,
                                     const QList<ScreenShareEncoderSample> &encoder,
                                     const ScreenShareNetworkSample &network,
                                     const QList<ShareLayerStats> &previousStats,
                                     const QList<ScreenShareEncoderSample> &previousEncoder,
                                     const std::optional<ScreenShareNetworkSample> &previousNetwork);

// The sender line against the previous sample.
class ScreenShareStatsLog
{
public:
    QString next(const QList<ShareLayerStats> &stats, std::optional<qint64> bweKbps,
                 const QList<ScreenShareEncoderSample> &encoder, const ScreenShareNetworkSample &network);

private:
    QList<ShareLayerStats> m_stats;
    QList<ScreenShareEncoderSample> m_encoder;
    std::optional<ScreenShareNetworkSample> m_network;
};

} // namespace screen_share
