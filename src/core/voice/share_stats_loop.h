#pragma once
// The running share's statistics loop: every 5 s it reads the share connection's reports, turns
// them into the sender's samples, feeds the share's metrics collector and the guards (through
// the guards' host, which acts on the share), and writes the sender line to the share log; with
// sound, the sound sender's summary and the guard of its bitrate; then the capture's gaps. A tick
// skips while the last one still runs, and a tick of an earlier share goes nowhere. The collector is made at the share's start and taken once
// at its end, joined with what the viewers reported.
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/screen_share/share_audio_metrics.h"
#include "core/screen_share/share_guards.h"
#include "core/screen_share/share_metrics.h"
#include "core/screen_share/share_stats.h"
#include "core/utils/media/cpu_meter.h"

class TimerHandle;
class TimerSource;

namespace voice {

class ShareCapture;
class VoiceRoom;

class ShareStatsLoop : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kEvery{5};

    struct Hooks
    {
        // The session's room while the share runs in it.
        std::function<VoiceRoom *()> room;
        // A line of the share log (the sender figures).
        std::function<void(const QString &line)> log;
        // The share's picture capture (none while there is none).
        std::function<std::shared_ptr<ShareCapture>()> capture;
    };

    ShareStatsLoop(TimerSource &timers, screen_share::ShareGuardHost &guards, Hooks hooks, QObject *parent = nullptr);
    ~ShareStatsLoop() override;

    // A share went live: a new collector (told what was published) and new guards; the loop runs.
    void start(std::optional<screen_share::PublishedLayer> published, bool audio);
    // The loop stops; what was collected stays until taken.
    void stop();
    bool running() const { return m_running; }
    // The share's feedback record with `viewers` (none without a collector, a duration or a
    // sample); the collector goes in every case.
    std::optional<Json> take(std::optional<std::chrono::milliseconds> duration, const QList<Json> &viewers);
    // One tick now (the timer does; tests call it).
    QCoro::Task<> tick();
    int samples() const { return m_metrics ? m_metrics->samples() : 0; }
    // During a guard's check: the step it just took, as a call that takes its label back out of
    // the guard's steps (and so out of the share's metrics) when the change it asked for did not
    // take; none when the check took no step.
    std::function<void()> takeBackLatestStep() const;

private:
    void schedule();
    // The sound's part of a tick: its summary and its bitrate guard.
    QCoro::Task<> soundTick(QList<media::StatsReport> reports, std::optional<qint64> bweKbps);

    TimerSource &m_timers;
    screen_share::ShareGuardHost &m_guardHost;
    Hooks m_hooks;
    bool m_running = false;
    bool m_ticking = false;
    quint64 m_serial = 0; // counts the shares
    std::shared_ptr<TimerHandle> m_timer;
    std::optional<screen_share::ShareMetricsCollector> m_metrics;
    screen_share::ShareGuards m_guards;
    qsizetype m_overloadSteps = 0; // the guards' steps before the running check
    qsizetype m_bandwidthSteps = 0;
    bool m_audio = false;
    bool m_gapsRead = false;
    screen_share::ShareAudioBitrateGuard m_audioGuard;
    screen_share::AudioOutMetricsCollector m_audioOut;
    screen_share::ScreenShareStatsLog m_senderLog;
    media::CpuMeter m_cpu;
};

} // namespace voice
