#pragma once
// A planned share: the top layer and the lower simulcast layers, from the share settings and
// the size the capture delivers, and what the media-room client captures and publishes with.
// Pure value computation; bitrates in bit/s unless a name says kbit/s.
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

#include "core/services/screen_share_options.h"

namespace screen_share {

enum class DegradationPreference { maintainResolution, maintainFramerate, balanced };
QString toString(DegradationPreference preference); // "maintainResolution", ...

// The most a layer may send at.
struct ScreenShareEncoding
{
    qint64 maxBitrate = 0;
    int maxFramerate = 0;
    bool operator==(const ScreenShareEncoding &) const = default;
};

struct ScreenShareVideoParameters
{
    QSize dimensions;
    ScreenShareEncoding encoding;
    bool operator==(const ScreenShareVideoParameters &) const = default;
};

struct ScreenShareLayer
{
    QSize dimensions;
    qint64 bitrate = 0;
    int fps = 0;

    ScreenShareEncoding encoding() const { return {bitrate, fps}; }
    ScreenShareVideoParameters toVideoParameters() const { return {dimensions, encoding()}; }
    // "ScreenShareLayer(1920x1080 @ 5000k/30fps)".
    QString toString() const;
    bool operator==(const ScreenShareLayer &) const = default;
};

struct ScreenSharePublishOptions
{
    QString videoCodec;
    ScreenShareEncoding screenShareEncoding;
    bool simulcast = false;
    QList<ScreenShareVideoParameters> videoSimulcastLayers; // the camera's
    QList<ScreenShareVideoParameters> screenShareSimulcastLayers;
    bool backupCodecEnabled = false;
    QString backupCodec;
    bool backupCodecSimulcast = false;
    DegradationPreference degradationPreference = DegradationPreference::maintainResolution;
    bool operator==(const ScreenSharePublishOptions &) const = default;
};

struct ScreenShareCaptureOptions
{
    QString sourceId;
    double maxFrameRate = 0;
    ScreenShareVideoParameters params;
    bool captureScreenAudio = false;
    bool preferCurrentTab = false;
    bool useBroadcastExtension = false;
    bool operator==(const ScreenShareCaptureOptions &) const = default;
};

struct ResolveOptions
{
    std::optional<int> manualBitrateKbps; // only when the settings use a manual bitrate
    std::optional<int> maxFps;            // a source frame-rate ceiling
    std::optional<QSize> source;          // the delivered capture size, when known
    bool allowSimulcast = true;
    bool lightLowerLayers = false; // both lower layers at quarter size
};

struct ScreenShareProfile
{
    ScreenShareLayer top;
    QList<ScreenShareLayer> lower; // lowest first; empty or two
    DegradationPreference degradationPreference = DegradationPreference::maintainResolution;

    static ScreenShareProfile resolve(int fps, ScreenShareOptimizeFor optimizeFor, const QString &resolution,
                                      const ResolveOptions &options = {});
    // resolve() of the settings (their manual bitrate only when it is in use).
    static ScreenShareProfile of(const ScreenShareSettings &settings, std::optional<QSize> source = std::nullopt,
                                 bool allowSimulcast = true, bool lightLowerLayers = false);
    // The top layer's size: the preset's (720p for an unknown name), shaped like the source and
    // never larger than it; a source under 16 px a side is ignored.
    static QSize targetDimensions(const QString &resolution, std::optional<QSize> source = std::nullopt);
    // kbit/s from the automatic table.
    static int autoBitrateKbps(int fps, ScreenShareOptimizeFor optimizeFor, const QString &resolution);
    // Each side divided by n (remainder dropped), made even down.
    static QSize divide(QSize dimensions, int n);
    // The camera's publish options (720p30 for text, maintain frame rate).
    static ScreenSharePublishOptions cameraPublishOptions();

    ScreenShareEncoding topEncoding() const { return top.encoding(); }
    QList<ScreenShareVideoParameters> simulcastLayers() const;
    ScreenSharePublishOptions publishOptions(std::optional<DegradationPreference> degradation = std::nullopt) const;
    ScreenShareCaptureOptions captureOptions(const QString &sourceId, bool useBroadcastExtension = false) const;

    // "ScreenShareProfile(top: <layer>, lower: [<layer>, <layer>], maintainResolution)".
    QString toString() const;
    bool operator==(const ScreenShareProfile &) const = default;
};

// The receive bandwidth the settings need, kbit/s: 1.5 times their rate.
int neededKbps(const ScreenShareSettings &settings);

// "1920x1080".
QString sizeText(QSize size);

} // namespace screen_share
