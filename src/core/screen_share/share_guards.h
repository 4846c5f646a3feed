#pragma once
// The guards of a running share, fed one statistics sample every 5 s. The overload guard lowers
// the settings when a software encoder cannot keep up; the bandwidth guard lowers them when the
// upload is squeezed and brings them back step by step when the estimate shows room for a while
// (12, 24 or 48 good samples as steps down follow steps up); the audio guard lowers the share
// sound's bitrate from 128 to 64 or 32 kbit/s on a low estimate and raises it again. Each step
// is written as a label ("1080p60>1080p30", "720p30<1080p30", "128>64") into the guard's steps.
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "core/media/plugin/rtp_records.h"
#include "core/screen_share/share_stats.h"
#include "core/services/screen_share_options.h"

namespace screen_share {

class ScreenShareOverloadGuard
{
public:
    static constexpr int kRun = 3;
    static constexpr int kCooldown = 3;

    std::optional<ScreenShareSettings> next(bool bandwidthLimited, const ScreenShareSettings &settings,
                                            std::optional<double> encodeMs,
                                            const std::optional<QString> &implementation,
                                            std::optional<double> sentFps, std::optional<double> sourceFps);

    static QString label(const ScreenShareSettings &settings);
    static std::optional<ScreenShareSettings> stepDown(const ScreenShareSettings &settings);
    static bool isSoftware(const std::optional<QString> &implementation);
    static bool topIsHardware(const std::optional<QString> &implementation);

    bool lightened = false;
    // Shared with the share's metrics, which report them.
    std::shared_ptr<QStringList> steps = std::make_shared<QStringList>();

private:
    int m_overloadedRun = 0;
    int m_cooldown = 0;
};

class ScreenShareBandwidthGuard
{
public:
    static constexpr int kRun = 3;
    static constexpr int kCooldown = 3;
    static constexpr int kGoodPerBackoff = 12;
    static constexpr int kMostBackoff = 4;

    std::optional<ScreenShareSettings> next(bool bandwidthLimited, std::optional<double> bweKbps,
                                            const ScreenShareSettings &settings, std::optional<double> sentFps,
                                            std::optional<double> sourceFps, bool sending);
    static std::optional<ScreenShareSettings> stepDown(const ScreenShareSettings &settings);
    void forget();
    int backoff() const { return m_backoff; }

    // Shared with the share's metrics, which report them.
    std::shared_ptr<QStringList> steps = std::make_shared<QStringList>();

private:
    ScreenShareSettings ask(const ScreenShareSettings &settings);

    int m_squeezedRun = 0;
    int m_goodRun = 0;
    int m_cooldown = 0;
    int m_backoff = 1;
    std::optional<int> m_sinceStepUp;
    QList<ScreenShareSettings> m_stepped;
    std::optional<ScreenShareSettings> m_asked;
};

class ShareAudioBitrateGuard
{
public:
    static constexpr int kLevels[] = {128, 64, 32};
    static constexpr int kRun = 2;
    static constexpr int kGoodPerBackoff = 12;
    static constexpr int kMostBackoff = 4;

    // The new level, kbit/s, when the guard steps.
    std::optional<int> next(std::optional<double> bweKbps);
    // A new sound track starts at 128 kbit/s; the steps stay.
    void reset();
    // The sender did not take the last step: the guard is back where it was, without that step.
    void refused();
    int level() const { return kLevels[m_level]; }
    int backoff() const { return m_backoff; }

    // Shared with the share's metrics, which report them.
    std::shared_ptr<QStringList> steps = std::make_shared<QStringList>();

private:
    int move(int index, QChar separator);

    int m_level = 0;
    int m_previousLevel = 0;
    int m_squeezedRun = 0;
    int m_goodRun = 0;
    int m_backoff = 1;
    std::optional<int> m_sinceStepUp;
};

// What the overload check reads of the running share and what it changes. The voice engine
// implements it over its share state; tests over a plain record.
class ShareGuardHost
{
public:
    virtual ~ShareGuardHost() = default;
    // The live capture's settings; none while nothing is captured.
    virtual std::optional<ScreenShareSettings> captureSettings() const = 0;
    virtual bool changeBusy() const = 0;
    // The "scaleResolutionDownBy" the sender's current encoding of `rid` was given (the last
    // matching one); none when none matches or it has no scale.
    virtual std::optional<double> encodingScale(const std::optional<QString> &rid) const = 0;
    virtual void setMeasuredCaptureSize(QSize size) = 0;
    virtual void setLightLowerLayers(bool light) = 0;
    // Applies a guard's settings as an encoder-only change, showing `notice` (a translation key,
    // empty: none) with the quality reached.
    virtual void applyGuardSettings(const ScreenShareSettings &settings, const QString &notice) = 0;
    virtual void console(const QString &line) = 0;
};

// The guards of one share and the last encoder sample the overload check compares with.
struct ShareGuards
{
    ScreenShareOverloadGuard overload;
    ScreenShareBandwidthGuard bandwidth;
    std::optional<ScreenShareEncoderSample> lastEncoderSample;
};

// The overload check of one sample, then (when it asks for nothing) the bandwidth check.
void checkScreenShareOverload(ShareGuardHost &host, ShareGuards &guards, const QList<ShareLayerStats> &stats,
                              const QList<ScreenShareEncoderSample> &encoder, std::optional<double> bweKbps,
                              std::optional<double> sourceFps);
void checkScreenShareBandwidth(ShareGuardHost &host, ScreenShareBandwidthGuard &guard, bool bandwidthLimited,
                               std::optional<double> bweKbps, const ScreenShareSettings &settings,
                               std::optional<double> sentFps, std::optional<double> sourceFps, bool sending);

// The sound sender's parameters at `kbps` for every encoding, with the values a sender refuses to
// take back (an ssrc of 0, an empty scalability mode or rid, a minimum bitrate of 0) left out; none
// without an encoding.
std::optional<media::RTCRtpParameters> shareAudioParameters(media::RTCRtpParameters parameters, int kbps);
// "[ShareAudio] upload squeezed: 128>64 kbps (bwe 150.0) applied=true"
QString shareAudioStepLine(const ShareAudioBitrateGuard &guard, double bweKbps, bool applied);

// The text a step's notice fills {quality} with: "720p 30 fps".
QString guardQuality(const ScreenShareSettings &settings);

} // namespace screen_share
