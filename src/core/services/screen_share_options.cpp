#include "core/services/screen_share_options.h"

#include <QHash>

namespace {
const QString kResolution = QStringLiteral("screen_share_resolution");
const QString kMaxFps = QStringLiteral("screen_share_max_fps");
const QString kBitrate = QStringLiteral("screen_share_bitrate");
const QString kBitrateMode = QStringLiteral("screen_share_bitrate_mode");
const QString kOptimizeFor = QStringLiteral("screen_share_optimize_for");
const QString kShowCursor = QStringLiteral("screen_share_show_cursor");
const QString kAudio = QStringLiteral("screen_share_audio");

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

QString toString(ScreenShareOptimizeFor value)
{
    return value == ScreenShareOptimizeFor::text ? QStringLiteral("text") : QStringLiteral("motion");
}

ScreenShareOptimizeFor ScreenShareSettings::parseOptimizeFor(const QString &text)
{
    return text == QLatin1String("text") ? ScreenShareOptimizeFor::text : ScreenShareOptimizeFor::motion;
}

ScreenShareOptions::Entries ScreenShareOptions::toEntries() const
{
    return {
        {kResolution, settings.resolution},
        {kMaxFps, QString::number(settings.maxFps)},
        {kBitrate, QString::number(settings.bitrateKbps)},
        {kBitrateMode, settings.bitrateAuto ? QStringLiteral("auto") : QStringLiteral("manual")},
        {kOptimizeFor, toString(settings.optimizeFor)},
        {kShowCursor, flag(showCursor)},
        {kAudio, flag(shareAudio)},
    };
}

ScreenShareOptions ScreenShareOptions::fromEntries(const Entries &entries)
{
    QHash<QString, QString> values;
    for (const auto &[key, value] : entries)
        values.insert(key, value);

    ScreenShareOptions options;
    options.showCursor = values.value(kShowCursor) == QLatin1String("true");
    options.shareAudio = !values.contains(kAudio) || values.value(kAudio) != QLatin1String("false");

    const QString resolution = values.value(kResolution);
    static const QStringList presets{QStringLiteral("360p"), QStringLiteral("720p"), QStringLiteral("1080p"),
                                     QStringLiteral("1440p")};
    if (presets.contains(resolution))
        options.settings.resolution = resolution;

    bool ok = false;
    const int fps = values.value(kMaxFps).toInt(&ok, 10);
    if (ok && (fps == 15 || fps == 30 || fps == 60))
        options.settings.maxFps = fps;
    const int bitrate = values.value(kBitrate).toInt(&ok, 10);
    if (ok && bitrate >= 1)
        options.settings.bitrateKbps = bitrate;
    options.settings.bitrateAuto = values.value(kBitrateMode) != QLatin1String("manual");
    options.settings.optimizeFor = ScreenShareSettings::parseOptimizeFor(values.value(kOptimizeFor));
    return options;
}
