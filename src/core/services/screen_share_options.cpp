/*
 * Converts screen-share options between typed values and the text entries the settings keep.
 * Reading folds the entry list into a hash, then takes a field from it only when the text passes
 * that field's check; otherwise the field keeps the default its struct was built with.
 * ScreenShareSettings and ScreenShareOptions share this one parser, so both read a list alike. The
 * remaining functions work out which frame rates and manual bitrates the controls offer.
 */
#include "core/services/screen_share_options.h"

#include <QHash>
#include <QHashFunctions>

#include <algorithm>

namespace {
const QString kResolution = QStringLiteral("screen_share_resolution");
const QString kMaxFps = QStringLiteral("screen_share_max_fps");
const QString kBitrate = QStringLiteral("screen_share_bitrate");
const QString kBitrateMode = QStringLiteral("screen_share_bitrate_mode");
const QString kOptimizeFor = QStringLiteral("screen_share_optimize_for");
const QString kShowCursor = QStringLiteral("screen_share_show_cursor");
const QString kAudio = QStringLiteral("screen_share_audio");

// kbit/s offered for a manual bitrate.
constexpr int kBitrateLadder[] = {500, 1000, 1700, 2500, 3000, 4000, 5000, 6000, 8000, 10000, 12000, 15000};
// Must stay ascending: offeredFps takes the last remaining rate as the highest, and the first one
// is the fallback for a slow source.
constexpr int kFrameRates[] = {15, 30, 60};

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Later entries of one key win; an entry without a key is skipped.
QHash<QString, QString> valuesOf(const ScreenShareEntries &entries)
{
    QHash<QString, QString> values;
    for (const auto &[key, value] : entries) {
        if (!key.isEmpty())
            values.insert(key, value);
    }
    return values;
}

ScreenShareSettings settingsOf(const QHash<QString, QString> &values)
{
    ScreenShareSettings settings;
    const QString resolution = values.value(kResolution);
    // Matched exactly, so "1080P" or a missing entry leaves 720p.
    static const QStringList presets{QStringLiteral("360p"), QStringLiteral("720p"), QStringLiteral("1080p"),
                                     QStringLiteral("1440p")};
    if (presets.contains(resolution))
        settings.resolution = resolution;

    bool ok = false;
    // A missing key gives an empty text, which fails to parse. "45" parses but is not a listed
    // rate, so 30 stays.
    const int fps = values.value(kMaxFps).toInt(&ok, 10);
    if (ok && std::ranges::find(kFrameRates, fps) != std::end(kFrameRates))
        settings.maxFps = fps;
    // toInt sets ok afresh, so a bad frame rate does not spoil the bitrate. "0" leaves 1700, while
    // 20000 is kept although it is above the ladder.
    const int bitrate = values.value(kBitrate).toInt(&ok, 10);
    if (ok && bitrate >= 1)
        settings.bitrateKbps = bitrate;
    // Only the exact text "manual" turns automatic off; a missing or unknown mode means automatic.
    settings.bitrateAuto = values.value(kBitrateMode) != QLatin1String("manual");
    settings.optimizeFor = ScreenShareSettings::parseOptimizeFor(values.value(kOptimizeFor));
    return settings;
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

ScreenShareSettings ScreenShareSettings::fromEntries(const ScreenShareEntries &entries)
{
    return settingsOf(valuesOf(entries));
}

QList<int> ScreenShareSettings::offeredFrameRates(std::optional<int> sourceMaxFps)
{
    QList<int> rates;
    for (int fps : kFrameRates) {
        if (!sourceMaxFps || fps <= *sourceMaxFps)
            rates.append(fps);
    }
    // Keeps the list from being empty, which offeredFps relies on when it calls last(). A source
    // maximum of 10 filters out all three rates and gives {15}.
    if (rates.isEmpty())
        rates.append(kFrameRates[0]);
    return rates;
}

int ScreenShareSettings::offeredFps(int fps, std::optional<int> sourceMaxFps)
{
    const QList<int> rates = offeredFrameRates(sourceMaxFps);
    // Falls back to the highest rate, not the nearest: 60 with a source maximum of 30 gives 30,
    // but 45 without a maximum gives 60.
    return rates.contains(fps) ? fps : rates.last();
}

QList<int> ScreenShareSettings::manualBitrateItems(int current)
{
    QList<int> items(std::begin(kBitrateLadder), std::end(kBitrateLadder));
    // lower_bound finds the first step not below `current`, so 2000 goes in before 2500 and the
    // list stays ascending.
    if (!items.contains(current))
        items.insert(std::ranges::lower_bound(items, current) - items.begin(), current);
    return items;
}

QString ScreenShareSettings::toString() const
{
    const QString rate = bitrateAuto ? QStringLiteral("auto") : QString::number(bitrateKbps) + QStringLiteral(" kbps");
    // The :: is needed because the member toString hides the free function of that name.
    return QStringLiteral("ScreenShareSettings(%1 %2 fps %3 %4)")
        .arg(resolution, QString::number(maxFps), rate, ::toString(optimizeFor));
}

size_t qHash(const ScreenShareSettings &s, size_t seed)
{
    // Uses the same fields as the defaulted operator==, the idle manual bitrate included, so equal
    // settings hash alike.
    return qHashMulti(seed, s.resolution, s.maxFps, s.bitrateKbps, s.bitrateAuto, int(s.optimizeFor));
}

ScreenShareOptions::Entries ScreenShareOptions::toEntries() const
{
    // The manual bitrate is written in automatic mode too, so it is still there when the user goes
    // back to manual.
    return {
        {kResolution, settings.resolution},
        {kMaxFps, QString::number(settings.maxFps)},
        {kBitrate, QString::number(settings.bitrateKbps)},
        {kBitrateMode, settings.bitrateAuto ? QStringLiteral("auto") : QStringLiteral("manual")},
        {kOptimizeFor, ::toString(settings.optimizeFor)},
        {kShowCursor, flag(showCursor)},
        {kAudio, flag(shareAudio)},
    };
}

ScreenShareOptions ScreenShareOptions::fromEntries(const Entries &entries)
{
    const QHash<QString, QString> values = valuesOf(entries);
    ScreenShareOptions options;
    options.settings = settingsOf(values);
    // The two flags lean opposite ways: the cursor needs an exact "true", while sound stays on
    // unless the text is exactly "false".
    options.showCursor = values.value(kShowCursor) == QLatin1String("true");
    options.shareAudio = values.value(kAudio) != QLatin1String("false");
    return options;
}

QString ScreenShareOptions::toString() const
{
    return QStringLiteral("ScreenShareOptions(%1 cursor=%2 sound=%3)")
        .arg(settings.toString(), flag(showCursor), flag(shareAudio));
}
