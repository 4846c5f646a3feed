#pragma once
// The screen-share options as the settings keep them: seven "screen_share_" entries of text.
#include <QList>
#include <QPair>
#include <QString>

enum class ScreenShareOptimizeFor { motion, text };
QString toString(ScreenShareOptimizeFor value);

struct ScreenShareSettings
{
    static constexpr int kDefaultFps = 30;
    static constexpr int kDefaultBitrateKbps = 1700;

    QString resolution = QStringLiteral("720p"); // "360p", "720p", "1080p" or "1440p"
    int maxFps = kDefaultFps;                    // 15, 30 or 60
    int bitrateKbps = kDefaultBitrateKbps;
    bool bitrateAuto = true;
    ScreenShareOptimizeFor optimizeFor = ScreenShareOptimizeFor::motion;

    // text for exactly "text", else motion.
    static ScreenShareOptimizeFor parseOptimizeFor(const QString &text);
    bool operator==(const ScreenShareSettings &) const = default;
};

struct ScreenShareOptions
{
    using Entries = QList<QPair<QString, QString>>;

    ScreenShareSettings settings;
    bool showCursor = false;
    bool shareAudio = true;

    // The seven entries in the order resolution, max fps, bitrate, bitrate mode, optimize for,
    // show cursor, audio.
    Entries toEntries() const;
    // Tolerant: anything missing or out of range takes its default (an empty list gives all
    // defaults); a later entry of one key wins.
    static ScreenShareOptions fromEntries(const Entries &entries);
    bool operator==(const ScreenShareOptions &) const = default;
};
