#pragma once
// What a running share was captured with, and what a change of it needs: new encoder settings on
// the same capture, a new capture swapped into the published track, or nothing; what cannot be
// applied while sharing is deferred to the next share. The source watch confirms a new capture
// size only when two readings in a row agree. Pure values.
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/services/screen_share_options.h"

namespace screen_share {

struct ScreenShareCaptureState
{
    std::optional<QString> sourceId;
    bool isWindow = false;
    bool cursor = false;
    ScreenShareSettings settings;
    int captureFps = 0;
    std::optional<QSize> captured;
    bool audio = false;

    ScreenShareCaptureState copyWith(std::optional<QSize> newCaptured, const ScreenShareSettings &newSettings) const;
    // "ScreenShareCaptureState(source=screen:0 cursor=false <settings> captureFps=30 captured=1920x1080 audio=true)".
    QString toString() const;
    bool operator==(const ScreenShareCaptureState &) const = default;
};

enum class ScreenShareChangeKind { none, encoderOnly, recapture };
QString toString(ScreenShareChangeKind kind);

struct ScreenShareChangeRequest
{
    ScreenShareOptions options; // the cursor already what the capturer can do
    std::optional<QString> sourceId;
};

struct ScreenShareChangeDecision
{
    ScreenShareChangeKind kind = ScreenShareChangeKind::none;
    bool addAudio = false;
    bool dropAudio = false;
    bool deferred = false;
    QStringList reasons; // "source", "cursor", "optimize", "resolution up", "fps up", "sound"

    // "ScreenShareChangeDecision(recapture source, sound +audio)".
    QString toString() const;
    bool operator==(const ScreenShareChangeDecision &) const = default;
};

// The shorter side of a preset (360, 720, 1080, 1440; 720 for an unknown name).
int presetShortSide(const QString &resolution);

ScreenShareChangeDecision decideScreenShareChange(bool canRecapture, bool scales, const ScreenShareCaptureState &state,
                                                  bool forceRecapture, const ScreenShareChangeRequest &request);

class ScreenShareSourceWatch
{
public:
    // A confirmed new capture size, or nothing.
    std::optional<QSize> next(const std::optional<QSize> &planned, const std::optional<QSize> &measured);
    // Either side differs by more than 16 px.
    static bool differs(QSize a, QSize b);

private:
    std::optional<QSize> m_pending;
};

} // namespace screen_share
