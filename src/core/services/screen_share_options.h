#pragma once
// The screen-share options as the settings keep them: seven "screen_share_" entries of text.
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

enum class ScreenShareOptimizeFor { motion, text };
QString toString(ScreenShareOptimizeFor value);

// Device settings as (key, value) pairs, in the order they were read.
using ScreenShareEntries = QList<QPair<QString, QString>>;

struct ScreenShareSettings
{
    static constexpr int kDefaultFps = 30;
    static constexpr int kDefaultBitrateKbps = 1700;

    QString resolution = QStringLiteral("720p"); // "360p", "720p", "1080p" or "1440p"
    int maxFps = kDefaultFps;                    // 15, 30 or 60
    int bitrateKbps = kDefaultBitrateKbps;       // kept (and stored) while bitrateAuto is on
    bool bitrateAuto = true;
    ScreenShareOptimizeFor optimizeFor = ScreenShareOptimizeFor::motion;

    // text for exactly "text", else motion.
    static ScreenShareOptimizeFor parseOptimizeFor(const QString &text);
    // The settings part of ScreenShareOptions::fromEntries.
    static ScreenShareSettings fromEntries(const ScreenShareEntries &entries);

    // The frame rates the option controls offer: 15, 30 and 60, without those above the source's
    // maximum when one is given (a maximum under 15 still offers 15, the least a share runs at).
    static QList<int> offeredFrameRates(std::optional<int> sourceMaxFps = std::nullopt);
    // `fps` when it is offered, else the highest offered rate.
    static int offeredFps(int fps, std::optional<int> sourceMaxFps = std::nullopt);
    // The fixed ladder of manual bitrates plus `current` when it is off the ladder, ascending.
    static QList<int> manualBitrateItems(int current);

    // "ScreenShareSettings(720p 30 fps auto motion)" or "(1080p 60 fps 6000 kbps text)".
    QString toString() const;
    // The kept manual bitrate counts even while the bitrate is automatic.
    bool operator==(const ScreenShareSettings &) const = default;
};
size_t qHash(const ScreenShareSettings &settings, size_t seed = 0);

struct ScreenShareOptions
{
    using Entries = ScreenShareEntries;

    ScreenShareSettings settings;
    bool showCursor = false;
    bool shareAudio = true;

    // The seven entries in the order resolution, max fps, bitrate, bitrate mode, optimize for,
    // show cursor, audio.
    Entries toEntries() const;
    // Tolerant: anything missing or out of range takes its default (an empty list gives all
    // defaults); a later entry of one key wins; an entry without a key is skipped; other keys
    // are ignored.
    static ScreenShareOptions fromEntries(const Entries &entries);
    // "ScreenShareOptions(<settings> cursor=false sound=true)".
    QString toString() const;
    bool operator==(const ScreenShareOptions &) const = default;
};
