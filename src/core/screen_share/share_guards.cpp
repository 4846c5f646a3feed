/*
 * Adapts a running share to trouble: one guard lowers the video when a software encoder can't keep
 * up, one lowers and later restores it as upload bandwidth changes, and one does the same for the
 * audio bitrate. Each guard is a small state machine fed once per check; it acts only after a run
 * of bad readings and logs each step as "from>to" or "from<to". The checks at the end pick the
 * figures out of the sender's statistics, ask the overload guard first and the bandwidth guard
 * only if that one does nothing, then pass the result to the host. That log is also read back to
 * tell a step down from a step up, so the separators matter.
 */
#include "core/screen_share/share_guards.h"

#include <cmath>

#include "core/screen_share/share_profile.h"

namespace screen_share {

namespace {

// Ordered from small to large; both stepDown functions take the entry before the current one as
// the next lower preset.
const QStringList &presets()
{
    static const QStringList kPresets{QStringLiteral("360p"), QStringLiteral("720p"), QStringLiteral("1080p"),
                                      QStringLiteral("1440p")};
    return kPresets;
}

// NaN counts as unknown, just like a missing value.
bool known(std::optional<double> v)
{
    return v && !std::isnan(*v);
}

} // namespace

// ---- overload

QString ScreenShareOverloadGuard::label(const ScreenShareSettings &settings)
{
    return settings.resolution + QString::number(settings.maxFps);
}

// Frame rate goes first, then resolution: 1440p60, 1440p30, 1080p30, 720p30, then nothing. The
// test for an index above 1 makes 720p the floor, and an unknown preset has index -1 and can't be
// lowered past the frame rate step.
std::optional<ScreenShareSettings> ScreenShareOverloadGuard::stepDown(const ScreenShareSettings &settings)
{
    ScreenShareSettings lower = settings;
    if (settings.maxFps > 30) {
        lower.maxFps = 30;
        return lower;
    }
    const qsizetype index = presets().indexOf(settings.resolution);
    if (index > 1) {
        lower.resolution = presets()[index - 1];
        lower.maxFps = std::clamp(settings.maxFps, 0, 30);
        return lower;
    }
    return std::nullopt;
}

// An unknown encoder isn't taken for software, and since next() requires software, the overload
// guard then never counts a reading as overloaded.
bool ScreenShareOverloadGuard::isSoftware(const std::optional<QString> &implementation)
{
    if (!implementation)
        return false;
    const QString lower = implementation->toLower();
    return lower.contains(QLatin1String("openh264")) || lower.contains(QLatin1String("libvpx")) ||
           lower.contains(QLatin1String("libaom"));
}

// A name may wrap a list, one encoder per layer, as in "Adapter (libvpx, HwEncoder)". Only the
// last entry is judged, here as hardware, although isSoftware() on the whole name finds libvpx. A
// name without brackets is judged whole.
bool ScreenShareOverloadGuard::topIsHardware(const std::optional<QString> &implementation)
{
    if (!implementation || implementation->trimmed().isEmpty())
        return false;
    QString taken = *implementation;
    const qsizetype open = taken.indexOf(QLatin1Char('('));
    const qsizetype close = taken.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open)
        taken = taken.mid(open + 1, close - open - 1).split(QLatin1Char(',')).last();
    if (taken.trimmed().isEmpty())
        return false;
    return !isSoftware(taken);
}

// Returns settings to apply, or nothing. Overload means encoding is too slow for the frame budget
// or too few frames leave, in kRun readings in a row, with a software encoder involved.
std::optional<ScreenShareSettings> ScreenShareOverloadGuard::next(bool bandwidthLimited,
                                                                  const ScreenShareSettings &settings,
                                                                  std::optional<double> encodeMs,
                                                                  const std::optional<QString> &implementation,
                                                                  std::optional<double> sentFps,
                                                                  std::optional<double> sourceFps)
{
    // Readings during the cooldown are ignored altogether, so the effect of the last step can
    // settle before a new run begins.
    if (m_cooldown > 0) {
        --m_cooldown;
        return std::nullopt;
    }
    const double fps = settings.maxFps;
    // At 30 fps a frame has 33.3 ms, and an average encode time above 80 percent of that, about
    // 26.7 ms, counts as too slow.
    const double budget = fps > 0 ? 1000.0 / fps : 0;
    const bool encodeBound = !topIsHardware(implementation) && known(encodeMs) && *encodeMs > 0.8 * budget;
    // Slow sending is blamed on the encoder only if bandwidth isn't the limit and the source
    // delivers. At 60 fps with 58 captured and 20 sent, 20 is below both 30 and 34.8, so it
    // counts. A still screen with few source frames doesn't. If neither source rate nor encode
    // time is known, the low sent rate alone decides.
    const bool rateBound = known(sentFps) && *sentFps < fps / 2 && !bandwidthLimited &&
                           ((known(sourceFps) && *sourceFps >= fps / 2 && *sentFps < 0.6 * *sourceFps) ||
                            (!sourceFps && !encodeMs));
    m_overloadedRun = isSoftware(implementation) && (encodeBound || rateBound) ? m_overloadedRun + 1 : 0;
    if (m_overloadedRun < kRun)
        return std::nullopt;
    m_overloadedRun = 0;
    const std::optional<ScreenShareSettings> lower = stepDown(settings);
    // The first step also asks for lighter lower layers. At the floor that request alone is still
    // worth a result, with unchanged settings and a step such as "720p30>720p30+light"; after that
    // there is nothing left to give.
    const bool light = !lightened;
    if (!lower && !light)
        return std::nullopt;
    lightened = true;
    m_cooldown = kCooldown;
    steps->append(label(settings) + QLatin1Char('>') + label(lower.value_or(settings)) +
                 (light ? QStringLiteral("+light") : QString()));
    return lower.value_or(settings);
}

// ---- bandwidth

std::optional<ScreenShareSettings> ScreenShareBandwidthGuard::stepDown(const ScreenShareSettings &settings)
{
    ScreenShareSettings lower = settings;
    if (settings.maxFps > 30) {
        lower.maxFps = 30;
        return lower;
    }
    const qsizetype index = presets().indexOf(settings.resolution);
    if (index > 0) {
        lower.resolution = presets()[index - 1];
        return lower;
    }
    if (settings.maxFps > 15) {
        lower.maxFps = 15;
        return lower;
    }
    return std::nullopt;
}

// Drops the way back up and all runs. The cooldown and the step log are left as they are.
void ScreenShareBandwidthGuard::forget()
{
    m_stepped.clear();
    m_asked.reset();
    m_goodRun = 0;
    m_squeezedRun = 0;
    m_sinceStepUp.reset();
    m_backoff = 1;
}

// Remembers what was asked for, so the next call can tell whether the share really runs with it.
ScreenShareSettings ScreenShareBandwidthGuard::ask(const ScreenShareSettings &settings)
{
    m_asked = settings;
    m_cooldown = kCooldown;
    return settings;
}

// Steps down when squeezed and climbs back along the same path: m_stepped is a stack of the
// settings left behind, and each recovery returns to its top entry.
std::optional<ScreenShareSettings> ScreenShareBandwidthGuard::next(bool bandwidthLimited,
                                                                   std::optional<double> bweKbps,
                                                                   const ScreenShareSettings &settings,
                                                                   std::optional<double> sentFps,
                                                                   std::optional<double> sourceFps, bool sending)
{
    using Overload = ScreenShareOverloadGuard;
    // Settings other than those asked for mean that something else changed the share, so the
    // remembered path no longer applies. Only resolution and frame rate are compared.
    if (m_asked && Overload::label(settings) != Overload::label(*m_asked))
        forget();
    // Counts calls since the last step up, cooldown included. If the step lasts longer than
    // kGoodPerBackoff calls, it is taken to have held and the waiting time returns to its
    // shortest.
    if (m_sinceStepUp && ++*m_sinceStepUp > kGoodPerBackoff) {
        m_sinceStepUp.reset();
        m_backoff = 1;
    }
    if (m_cooldown > 0) {
        --m_cooldown;
        return std::nullopt;
    }
    if (!sending)
        return std::nullopt;
    // A source slower than the setting lowers the bar: with 30 fps set but 10 captured, fewer than
    // 5 sent frames are needed to count as squeezed, not fewer than 15.
    const double reference =
        known(sourceFps) && *sourceFps < settings.maxFps ? *sourceFps : double(settings.maxFps);
    // A missing sent rate counts as squeezed while bandwidth is the limit; a NaN doesn't.
    const bool squeezed = bandwidthLimited && (!sentFps || (known(sentFps) && *sentFps < 0.5 * reference));
    m_squeezedRun = squeezed ? m_squeezedRun + 1 : 0;
    if (m_squeezedRun >= kRun) {
        m_squeezedRun = 0;
        m_goodRun = 0;
        const std::optional<ScreenShareSettings> lower = stepDown(settings);
        if (!lower)
            return std::nullopt;
        // Being squeezed soon after a step up means that step was too early, so the good run
        // required next time doubles, up to kMostBackoff.
        if (m_sinceStepUp) {
            m_backoff = std::min(std::max(2 * m_backoff, 1), kMostBackoff);
            m_sinceStepUp.reset();
        }
        m_stepped.append(settings);
        steps->append(Overload::label(settings) + QLatin1Char('>') + Overload::label(*lower));
        return ask(*lower);
    }
    if (m_stepped.isEmpty())
        return std::nullopt;
    const ScreenShareSettings last = m_stepped.last();
    // The estimate must exceed the need of the higher settings by a quarter: if they need 2000
    // kbps, at least 2500. One poor reading restarts the run, which keeps the share from swinging
    // between two steps.
    const bool good = !bandwidthLimited && known(bweKbps) && *bweKbps >= 1.25 * neededKbps(last);
    m_goodRun = good ? m_goodRun + 1 : 0;
    if (m_goodRun < m_backoff * kGoodPerBackoff)
        return std::nullopt;
    m_goodRun = 0;
    m_stepped.removeLast();
    m_sinceStepUp = 0;
    steps->append(Overload::label(settings) + QLatin1Char('<') + Overload::label(last));
    return ask(last);
}

// ---- audio

void ShareAudioBitrateGuard::reset()
{
    m_level = 0;
    m_previousLevel = 0;
    m_squeezedRun = 0;
    m_goodRun = 0;
    m_backoff = 1;
    m_sinceStepUp.reset();
}

// Undoes the last move() when the new bitrate couldn't be applied, including its log entry. Call
// it before the next move; a second call in a row does nothing, because both levels are then
// equal.
void ShareAudioBitrateGuard::refused()
{
    if (m_level == m_previousLevel)
        return;
    m_level = m_previousLevel;
    if (!steps->isEmpty())
        steps->removeLast();
}

// The entry and the previous level must be taken before m_level changes, as both need the old
// index.
int ShareAudioBitrateGuard::move(int index, QChar separator)
{
    steps->append(QString::number(kLevels[m_level]) + separator + QString::number(kLevels[index]));
    m_previousLevel = m_level;
    m_level = index;
    return kLevels[index];
}

// Returns a new audio bitrate in kbps or nothing. The levels run from high to low, so a larger
// index means less bitrate and index 0 is the normal state.
std::optional<int> ShareAudioBitrateGuard::next(std::optional<double> bweKbps)
{
    if (m_sinceStepUp && ++*m_sinceStepUp > kGoodPerBackoff) {
        m_sinceStepUp.reset();
        m_backoff = 1;
    }
    // An unusable estimate neither extends nor breaks a run.
    if (!bweKbps || !std::isfinite(*bweKbps) || !(*bweKbps > 0))
        return std::nullopt;
    const double bwe = *bweKbps;
    // Audio should take at most a third of the estimate: a level of 64 kbps counts as squeezed
    // below 192.
    m_squeezedRun = bwe < 3.0 * kLevels[m_level] ? m_squeezedRun + 1 : 0;
    if (m_squeezedRun >= kRun) {
        m_squeezedRun = 0;
        m_goodRun = 0;
        // Goes straight to the highest level that fits, possibly several down, and to the last one
        // if none fits. At the last level already, the target isn't lower and nothing is sent.
        int target = int(std::size(kLevels)) - 1;
        for (int i = 0; i < int(std::size(kLevels)); ++i)
            if (3.0 * kLevels[i] <= bwe) {
                target = i;
                break;
            }
        if (target <= m_level)
            return std::nullopt;
        if (m_sinceStepUp) {
            m_backoff = std::min(std::max(2 * m_backoff, 1), kMostBackoff);
            m_sinceStepUp.reset();
        }
        return move(target, QLatin1Char('>'));
    }
    if (m_level == 0)
        return std::nullopt;
    const int higher = kLevels[m_level - 1];
    // Going up needs four times the higher bitrate while staying needs only three, so an estimate
    // near the limit doesn't toggle the level.
    m_goodRun = bwe >= 4.0 * higher ? m_goodRun + 1 : 0;
    if (m_goodRun < m_backoff * kGoodPerBackoff)
        return std::nullopt;
    m_goodRun = 0;
    m_sinceStepUp = 0;
    return move(m_level - 1, QLatin1Char('<'));
}

// Works on its own copy of the parameters and sets the same limit on each encoding, in bits per
// second: 32 kbps becomes 32000. Without encodings there is nothing to limit and no result.
std::optional<media::RTCRtpParameters> shareAudioParameters(media::RTCRtpParameters parameters, int kbps)
{
    if (parameters.encodings.isEmpty())
        return std::nullopt;
    for (media::RTCRtpEncoding &e : parameters.encodings) {
        e.maxBitrate = qint64(kbps) * 1000;
        // Zero or empty values are turned into absent ones here and below, so they aren't handed
        // back as if they had been chosen.
        if (e.ssrc == 0)
            e.ssrc.reset();
        if (e.scalabilityMode && e.scalabilityMode->isEmpty())
            e.scalabilityMode.reset();
        if (e.rid && e.rid->isEmpty())
            e.rid.reset();
        if (e.minBitrate == 0)
            e.minBitrate.reset();
    }
    return parameters;
}

// Describes the newest entry of the guard's log, so call it right after a step and before
// refused() could remove that entry.
QString shareAudioStepLine(const ShareAudioBitrateGuard &guard, double bweKbps, bool applied)
{
    const QString step = guard.steps->value(guard.steps->size() - 1);
    QString bwe = QString::number(bweKbps, 'g', 15);
    // Whole numbers get a decimal part, so 96 is printed as "96.0"; 96.5, exponent forms and
    // non-finite values stay as they are.
    if (!bwe.contains(QLatin1Char('.')) && !bwe.contains(QLatin1Char('e')) && std::isfinite(bweKbps))
        bwe += QStringLiteral(".0");
    return QStringLiteral("[ShareAudio] upload ") +
           (step.contains(QLatin1Char('>')) ? QStringLiteral("squeezed") : QStringLiteral("recovered")) +
           QStringLiteral(": ") + step + QStringLiteral(" kbps (bwe ") + bwe + QStringLiteral(") applied=") +
           (applied ? QStringLiteral("true") : QStringLiteral("false"));
}

// ---- the checks

QString guardQuality(const ScreenShareSettings &settings)
{
    return settings.resolution + QLatin1Char(' ') + QString::number(settings.maxFps) + QStringLiteral(" fps");
}

// Runs the bandwidth guard for one reading, then logs and applies its result. The guard returns
// only the settings, so the direction is taken from the separator in the step it has just logged.
void checkScreenShareBandwidth(ShareGuardHost &host, ScreenShareBandwidthGuard &guard, bool bandwidthLimited,
                               std::optional<double> bweKbps, const ScreenShareSettings &settings,
                               std::optional<double> sentFps, std::optional<double> sourceFps, bool sending)
{
    const std::optional<ScreenShareSettings> result =
        guard.next(bandwidthLimited, bweKbps, settings, sentFps, sourceFps, sending);
    if (!result)
        return;
    const QString step = guard.steps->value(guard.steps->size() - 1);
    const bool down = step.contains(QLatin1Char('>'));
    host.console(QStringLiteral("[ScreenShare] upload ") +
                 (down ? QStringLiteral("squeezed, stepping down") : QStringLiteral("recovered, stepping up")) +
                 QStringLiteral(": ") + step);
    host.applyGuardSettings(*result, down ? QStringLiteral("screen_share_bandwidth_step") : QString());
}

// Runs once per statistics reading. While there is no capture, no layer or a change is in
// progress, it leaves before touching the guards, so their runs and cooldowns stand still and the
// last encoder sample is kept.
void checkScreenShareOverload(ShareGuardHost &host, ShareGuards &guards, const QList<ShareLayerStats> &stats,
                              const QList<ScreenShareEncoderSample> &encoder, std::optional<double> bweKbps,
                              std::optional<double> sourceFps)
{
    const std::optional<ScreenShareSettings> settings = host.captureSettings();
    if (!settings || stats.isEmpty() || host.changeBusy())
        return;
    // Judges the share by its largest layer. Starting at -1 lets a layer of unknown size, area 0,
    // be chosen as well, and of equal areas the first stays.
    const ShareLayerStats *top = &stats.first();
    double most = -1;
    for (const ShareLayerStats &s : stats) {
        const double area = s.frameWidth.value_or(0) * s.frameHeight.value_or(0);
        if (area > most) {
            most = area;
            top = &s;
        }
    }
    std::optional<ScreenShareEncoderSample> topSample;
    for (const ScreenShareEncoderSample &e : encoder)
        if (e.rid == top->rid) {
            topSample = e;
            break;
        }
    // A single encoder sample is accepted even when its rid differs, since it can only belong to
    // the one encoder reported.
    if (!topSample && encoder.size() == 1)
        topSample = encoder.first();

    // Works back from the encoded size to the captured one: 960x540 with a scale of 2 is
    // 1920x1080. Without a known scale, 1.0 is used.
    if (top->frameWidth && top->frameHeight && *top->frameWidth > 0 && *top->frameHeight > 0) {
        const double scale = host.encodingScale(top->rid).value_or(1.0);
        host.setMeasuredCaptureSize(QSize(int(std::lround(*top->frameWidth * scale)),
                                          int(std::lround(*top->frameHeight * scale))));
    }

    const std::optional<ScreenShareEncoderSample> previous = guards.lastEncoderSample;
    guards.lastEncoderSample = topSample;
    std::optional<double> encodeMs;
    // Totals are compared only within the same layer, as those of another layer would give a
    // meaningless difference. 1.5 s more encode time over 50 more frames is 30 ms per frame; no
    // new frames, or a counter that started over, gives no value.
    if (previous && topSample && previous->rid == topSample->rid) {
        const double frames = topSample->framesEncoded - previous->framesEncoded;
        if (frames > 0)
            encodeMs = (topSample->totalEncodeTime - previous->totalEncodeTime) * 1000.0 / frames;
    }
    // The guards read a rate of 0 differently. The overload guard gets it as a real stall, while
    // the bandwidth guard gets "unknown", which it counts as squeezed whenever bandwidth is the
    // limit.
    const std::optional<double> overloadFps = top->framesPerSecond;
    const std::optional<double> bandwidthFps =
        top->framesPerSecond && *top->framesPerSecond > 0 ? top->framesPerSecond : std::nullopt;
    const bool bandwidthLimited = top->qualityLimitationReason == QStringLiteral("bandwidth");

    // Overload is asked first and ends the check when it acts, so at most one guard changes the
    // settings per reading.
    const std::optional<ScreenShareSettings> result = guards.overload.next(
        bandwidthLimited, *settings, encodeMs, top->encoderImplementation, overloadFps, sourceFps);
    if (!result) {
        // Bandwidth trouble counts as sending even at zero frames; otherwise one layer with a
        // positive rate is enough. An idle share thus builds no run in the bandwidth guard.
        bool sending = bandwidthLimited;
        for (const ShareLayerStats &s : stats)
            sending = sending || s.framesPerSecond.value_or(0) > 0;
        checkScreenShareBandwidth(host, guards.bandwidth, bandwidthLimited, bweKbps, *settings, bandwidthFps,
                                  sourceFps, sending);
        return;
    }
    host.console(QStringLiteral("[ScreenShare] encoder overloaded, stepping down: ") + guards.overload.steps->last());
    host.setLightLowerLayers(guards.overload.lightened);
    host.applyGuardSettings(*result, QStringLiteral("screen_share_overload_step"));
}

} // namespace screen_share
