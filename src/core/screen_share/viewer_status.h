#pragma once
// What a viewer measures of a share it watches: the receiver's cumulative counters (a flow), the
// smoothness between two flows, what a renderer did, and the once-a-second status shown in the
// quality badge and sent to the sharer on "vebrin.screen_share_viewer".
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "core/base/json.h"
#include "core/screen_share/share_announcement.h"

namespace screen_share {

inline const QString kViewerTopic = QStringLiteral("vebrin.screen_share_viewer");

// The cumulative counters of one "inbound-rtp" report of a share video (0 when absent).
struct ScreenShareViewerFlow
{
    double framesDecoded = 0;
    double totalInterFrameDelay = 0;        // s
    double totalSquaredInterFrameDelay = 0; // s²
    double freezeCount = 0;
    double totalFreezesDuration = 0; // s
    double framesDropped = 0;
    double packetsReceived = 0;
    double packetsLost = 0;
    double pliCount = 0;

    static ScreenShareViewerFlow fromReportValues(const Json &values);
};

// What happened between two flows of the same video.
struct ScreenShareViewerSmoothness
{
    double meanGapMs = 0;
    double spreadMs = 0;
    int freezes = 0;
    double frozenMs = 0;
    int dropped = 0;

    // None without a previous flow or without new decoded frames.
    static std::optional<ScreenShareViewerSmoothness> between(const std::optional<ScreenShareViewerFlow> &previous,
                                                              const ScreenShareViewerFlow &current);
    // "gaps 33.3±4.1ms freezes 0 (0ms) dropped 0"
    QString debugLabel() const;
    // "33 ± 4 ms"
    QString summary() const;
};

// What one renderer reported about its last period.
struct ScreenShareRenderReading
{
    qint64 framesIn = 0;
    qint64 shown = 0;
    qint64 skipped = 0;
    qint64 repeated = 0;
    qint64 pulls = 0;
    double pullGapMs = 0;
    double pullSpreadMs = 0;
    double convertMs = 0;

    static ScreenShareRenderReading fromReportValues(const Json &map);
    bool uneven() const;
    QString debugLabel() const;
};

// Of the renderers drawing one share, the one the screen pulls most from; a renderer that stops
// reporting is still read for 12 more takes (13 in all) and then forgotten.
class ScreenShareRenderPicker
{
public:
    static constexpr int kMostAge = 12;

    void add(const Json &stats);
    // (the picked renderer reported since the last take, its map or none).
    std::pair<bool, std::optional<Json>> take();
    qsizetype size() const { return m_order.size(); }

private:
    QStringList m_order; // ids in the order first added
    QHash<QString, Json> m_latest;
    QHash<QString, int> m_ages;
    QSet<QString> m_fresh;
};

struct ScreenShareViewerStatus
{
    int width = 0;
    int height = 0;
    int fps = 0;
    qint64 kbps = 0;
    qint64 packetsReceived = 0;
    qint64 packetsLost = 0;
    qint64 plis = 0;
    bool climbing = false;
    std::optional<ScreenShareViewerSmoothness> smoothness;
    std::optional<ScreenShareRenderReading> render;

    // "1080p"
    QString resolutionLabel() const;
    // "999 kbps", "4.2 Mbps"
    QString bitrateLabel() const;
    // "1080p · 30 fps · 4.2 Mbps"
    QString summary() const;
    bool uneven() const;
    // The text sent to the sharer.
    QString report() const;
};

// Turns the receiver's readings, one a second, into statuses.
class ScreenShareViewerStatusTracker
{
public:
    static constexpr double kIntervalSeconds = 1.0;

    // None for the first reading and for one without a frame size.
    std::optional<ScreenShareViewerStatus> next(qint64 bytesReceived, const std::optional<ScreenShareViewerFlow> &flow,
                                                double fps, int height, const QList<ScreenShareLayerInfo> &layers,
                                                std::optional<int> publishedHeight, std::optional<int> publishedWidth,
                                                const std::optional<ScreenShareRenderReading> &reading, int width);

private:
    std::optional<qint64> m_lastBytes;
    std::optional<qint64> m_lastKbps;
    bool m_climbing = false;
    int m_flatSamples = 0;
    std::optional<ScreenShareViewerFlow> m_lastFlow;
};

// The kbit/s announced for the layer whose short side is nearest `shortSide` (the earlier on a
// tie), none when that is not above 0 or there are no layers.
std::optional<qint64> declaredKbps(const QList<ScreenShareLayerInfo> &layers, int shortSide);

} // namespace screen_share
