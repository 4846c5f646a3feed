#pragma once
// The share log's periodic lines besides the sender line: what a viewer receives of each watched
// share (every 5 s) and of its sound (every 1 s), and what the sharer's sound and microphone send
// (every 1 s).
#include <QString>

#include <optional>

#include "core/base/json.h"
#include "core/screen_share/viewer_status.h"

namespace screen_share {

// The media-room client's receiver statistics of a remote video track.
struct ShareReceiverStats
{
    std::optional<double> framesDecoded;
    std::optional<double> framesDropped;
    std::optional<double> framesPerSecond;
    std::optional<double> frameWidth;
    std::optional<double> frameHeight;
    std::optional<QString> decoderImplementation;

    static ShareReceiverStats fromReportValues(const Json &values);
};

// "[ScreenShare] viewer 1920x1080 30fps decoded 30/s dropped 0 libvpx"
QString formatScreenShareReceiverStats(const ShareReceiverStats &stats, const std::optional<ShareReceiverStats> &previous);

class ScreenShareViewerStatsLog
{
public:
    std::optional<QString> next(const std::optional<ShareReceiverStats> &stats,
                                const std::optional<ScreenShareViewerFlow> &flow);

private:
    std::optional<ShareReceiverStats> m_stats;
    std::optional<ScreenShareViewerFlow> m_flow;
};

struct InboundAudioSample
{
    double bytesReceived = 0;
    double concealedSamples = 0;
    std::optional<double> audioLevel;

    static InboundAudioSample fromReportValues(const Json &values);
};

class ScreenShareAudioInboundLog
{
public:
    std::optional<QString> next(const InboundAudioSample &sample);

private:
    std::optional<InboundAudioSample> m_previous;
};

struct OutboundAudioSample
{
    double bytesSent = 0;
    double targetBitrate = 0; // bit/s
    std::optional<double> audioLevel;

    static OutboundAudioSample fromReportValues(const std::optional<Json> &mediaSource,
                                                const std::optional<Json> &outbound);
};

class ScreenShareAudioStatsLog
{
public:
    std::optional<QString> next(const std::optional<OutboundAudioSample> &mic, const OutboundAudioSample &share);

private:
    std::optional<OutboundAudioSample> m_share;
    std::optional<OutboundAudioSample> m_mic;
};

} // namespace screen_share
