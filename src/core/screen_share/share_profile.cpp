/*
 * Turns share settings and an optional capture size into a plan with one top layer and either no
 * or two lower layers, and that plan into options for capture and publishing. of() packs the
 * settings for resolve(), which sizes the top layer with targetDimensions(), takes its rate from
 * the automatic table unless a manual one is given, and derives the lower layers from the finished
 * top. publishOptions() and captureOptions() only read the result. No state is kept between calls,
 * so equal inputs give equal profiles.
 */
#include "core/screen_share/share_profile.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace screen_share {

namespace {

// Lower layers are planned only above this short side, px.
constexpr int kSimulcastShortSide = 360;
// A source narrower or lower than this, px, is not trusted for the shape.
constexpr int kLeastSourceSide = 16;
constexpr int kLowLayerFps = 15;
constexpr int kTextMiddleFps = 30;
constexpr qint64 kLowLayerFloor = 150000;    // bit/s
constexpr qint64 kMiddleLayerFloor = 300000; // bit/s

struct Preset
{
    const char *name;
    QSize size;
    int text[3]; // kbit/s up to 15 fps, 16-30, above 30
    int motion[3];
};
// The order matters: presetOf() falls back to index 1, so a row put in before 720p would change
// what unknown names get.
constexpr Preset kPresets[] = {
    {"360p", {640, 360}, {600, 800, 1200}, {600, 1000, 1500}},
    {"720p", {1280, 720}, {1500, 2500, 4000}, {1500, 3000, 5000}},
    {"1080p", {1920, 1080}, {2500, 4000, 6000}, {3000, 5000, 12000}},
    {"1440p", {2560, 1440}, {4000, 6000, 9000}, {4500, 8000, 15000}},
};

const Preset &presetOf(const QString &name)
{
    for (const Preset &p : kPresets) {
        // The match is exact, case included: "1080P" finds nothing and ends at the fallback.
        if (name == QLatin1String(p.name))
            return p;
    }
    return kPresets[1];
}

// Drops an odd value by one: 853 gives 852, and 1 gives 0.
int evenDown(qint64 n)
{
    return int(n % 2 == 0 ? n : n - 1);
}

qint64 roundRate(double bits)
{
    return std::llround(bits);
}

QString layersText(const QList<ScreenShareLayer> &layers)
{
    QStringList parts;
    for (const ScreenShareLayer &l : layers)
        parts << l.toString();
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

QString toString(DegradationPreference preference)
{
    switch (preference) {
    case DegradationPreference::maintainResolution:
        return QStringLiteral("maintainResolution");
    case DegradationPreference::maintainFramerate:
        return QStringLiteral("maintainFramerate");
    case DegradationPreference::balanced:
        break;
    }
    return QStringLiteral("balanced");
}

QString sizeText(QSize size)
{
    return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

QString ScreenShareLayer::toString() const
{
    return QStringLiteral("ScreenShareLayer(%1 @ %2k/%3fps)")
        .arg(sizeText(dimensions), QString::number(bitrate / 1000), QString::number(fps));
}

QSize ScreenShareProfile::targetDimensions(const QString &resolution, std::optional<QSize> source)
{
    const QSize preset = presetOf(resolution).size;
    if (!source || source->width() < kLeastSourceSide || source->height() < kLeastSourceSide)
        return preset;
    const int sourceShort = std::min(source->width(), source->height());
    const int sourceLong = std::max(source->width(), source->height());
    // The preset's height serves as its short side, since the presets are all landscape; a
    // portrait source is therefore limited by its width.
    const int shortSide = evenDown(std::min(preset.height(), sourceShort));
    const double ratio = double(sourceLong) / double(sourceShort);
    // The long side follows the source's shape and is not held to the preset's width: 3440x1440
    // under 1080p gives 1080 * 2.389 = 2580, so 2580x1080.
    const int longSide = evenDown(std::llround(shortSide * ratio));
    // Puts the sides back in the source's orientation: 1080x1920 under 720p becomes 720x1280.
    return source->width() >= source->height() ? QSize(longSide, shortSide) : QSize(shortSide, longSide);
}

int ScreenShareProfile::autoBitrateKbps(int fps, ScreenShareOptimizeFor optimizeFor, const QString &resolution)
{
    const Preset &p = presetOf(resolution);
    // Both limits belong to the lower column: 15 fps reads column 0, 16 and 30 read column 1, 31
    // reads column 2.
    const int column = fps <= 15 ? 0 : fps <= 30 ? 1 : 2;
    return optimizeFor == ScreenShareOptimizeFor::text ? p.text[column] : p.motion[column];
}

QSize ScreenShareProfile::divide(QSize dimensions, int n)
{
    // The integer division comes first, then the rounding to even: 1366 / 4 is 341, which becomes
    // 340. n must not be 0.
    return {evenDown(dimensions.width() / n), evenDown(dimensions.height() / n)};
}

ScreenShareProfile ScreenShareProfile::resolve(int fps, ScreenShareOptimizeFor optimizeFor, const QString &resolution,
                                               const ResolveOptions &options)
{
    std::optional<int> manual = options.manualBitrateKbps;
    if (options.maxFps && *options.maxFps < fps) {
        // A manual rate chosen for the higher frame rate is held to the motion rate at the
        // ceiling, whatever optimizeFor says: 12000 kbit/s at 1080p60 with a ceiling of 30 becomes
        // 5000. An automatic rate needs no such step, as it is looked up below with the lowered
        // fps.
        if (manual)
            manual = std::min(*manual, autoBitrateKbps(*options.maxFps, ScreenShareOptimizeFor::motion, resolution));
        fps = *options.maxFps;
    }
    const int kbps = manual ? *manual : autoBitrateKbps(fps, optimizeFor, resolution);

    ScreenShareProfile profile;
    // Widened before multiplying, because a large manual rate times 1000 would overflow an int.
    profile.top = {targetDimensions(resolution, options.source), qint64(kbps) * 1000, fps};
    const QSize top = profile.top.dimensions;
    // Strictly above, so a 640x360 top layer is sent alone.
    if (options.allowSimulcast && std::min(top.width(), top.height()) > kSimulcastShortSide) {
        // The lower layers take shares of the top rate, but of no more than the text rate. 1080p60
        // for motion has a top of 12000 kbit/s and a text rate of 6000, so the low layer gets 900
        // and the middle one 2100.
        const double m = double(std::min(
            profile.top.bitrate, qint64(autoBitrateKbps(fps, ScreenShareOptimizeFor::text, resolution)) * 1000));
        const ScreenShareLayer low{divide(top, 4), std::max(roundRate(0.15 * m), kLowLayerFloor),
                                   std::min(fps, kLowLayerFps)};
        if (options.lightLowerLayers) {
            // The same layer twice keeps the count at two while sparing the half-size encoding.
            profile.lower = {low, low};
        } else {
            const int middleFps = optimizeFor == ScreenShareOptimizeFor::text ? std::min(fps, kTextMiddleFps) : fps;
            profile.lower = {low, {divide(top, 2), std::max(roundRate(0.35 * m), kMiddleLayerFloor), middleFps}};
        }
    }
    return profile;
}

ScreenShareProfile ScreenShareProfile::of(const ScreenShareSettings &settings, std::optional<QSize> source,
                                          bool allowSimulcast, bool lightLowerLayers)
{
    ResolveOptions options;
    // Left unset in automatic mode, so a stored bitrateKbps has no effect then. options.maxFps
    // also stays unset on this path, and the ceiling step in resolve() does not run.
    if (!settings.bitrateAuto)
        options.manualBitrateKbps = settings.bitrateKbps;
    options.source = source;
    options.allowSimulcast = allowSimulcast;
    options.lightLowerLayers = lightLowerLayers;
    return resolve(settings.maxFps, settings.optimizeFor, settings.resolution, options);
}

QList<ScreenShareVideoParameters> ScreenShareProfile::simulcastLayers() const
{
    QList<ScreenShareVideoParameters> out;
    for (const ScreenShareLayer &l : lower)
        out.append(l.toVideoParameters());
    return out;
}

ScreenSharePublishOptions ScreenShareProfile::publishOptions(std::optional<DegradationPreference> degradation) const
{
    ScreenSharePublishOptions o;
    o.videoCodec = QStringLiteral("h264");
    o.screenShareEncoding = topEncoding();
    o.simulcast = !lower.isEmpty();
    o.screenShareSimulcastLayers = simulcastLayers();
    o.backupCodecEnabled = true;
    o.backupCodec = QStringLiteral("vp8");
    o.backupCodecSimulcast = true;
    o.degradationPreference = degradation.value_or(DegradationPreference::maintainResolution);
    return o;
}

ScreenShareCaptureOptions ScreenShareProfile::captureOptions(const QString &sourceId, bool useBroadcastExtension) const
{
    ScreenShareCaptureOptions o;
    o.sourceId = sourceId;
    o.maxFrameRate = double(top.fps);
    o.params = top.toVideoParameters();
    o.useBroadcastExtension = useBroadcastExtension;
    return o;
}

ScreenSharePublishOptions ScreenShareProfile::cameraPublishOptions()
{
    // With no source given, the preset size stands: 1280x720 at 2500 kbit/s, above 320x180 at 375
    // and 640x360 at 875.
    return resolve(30, ScreenShareOptimizeFor::text, QStringLiteral("720p"))
        .publishOptions(DegradationPreference::maintainFramerate);
}

QString ScreenShareProfile::toString() const
{
    return QStringLiteral("ScreenShareProfile(top: %1, lower: %2, %3)")
        .arg(top.toString(), layersText(lower), screen_share::toString(degradationPreference));
}

int neededKbps(const ScreenShareSettings &settings)
{
    const int kbps = settings.bitrateAuto ? ScreenShareProfile::autoBitrateKbps(settings.maxFps, settings.optimizeFor,
                                                                                settings.resolution)
                                          : settings.bitrateKbps;
    // 5000 kbit/s asks for 7500; a half is rounded up.
    return int(std::llround(1.5 * kbps));
}

} // namespace screen_share
