#pragma once
// Plays one soundboard sound on this machine for exactly its window, at the listener's volume
// times the sound's gain: through the routed output on the call's device first, else through a
// plain fallback player. The window is timed from the moment `play` begins.
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/soundboard/soundboard_records.h"

class DeviceSettingsStore;
class TimerSource;
namespace async {
class CompletionSignal;
}
namespace media {
class SoundOutput;
}

namespace soundboard {

inline constexpr double kDefaultVolume = 0.7;

// A plain player for one sound (an asset path or a URL), for when routed output cannot play.
class FallbackSound
{
public:
    virtual ~FallbackSound() = default;
    // Starts `asset` (when not empty, an application asset) or else `url` at `volume`, from
    // `startMs`; `ended` runs when the file ends on its own. Failures are swallowed.
    virtual void start(const QString &asset, const QString &url, qint64 startMs, double volume,
                       std::function<void()> ended) = 0;
    virtual void stop() = 0;
};

class SoundboardPlayer : public QObject
{
public:
    using FallbackFactory = std::function<std::unique_ptr<FallbackSound>()>;

    // `output` may be null (no routed output); `fallback` may be empty (no fallback player).
    SoundboardPlayer(TimerSource &timers, media::SoundOutput *output, FallbackFactory fallback,
                     QObject *parent = nullptr);
    // The routed output sounds play on; none when there is none.
    media::SoundOutput *output() const;
    ~SoundboardPlayer() override;

    // Completes when the window has passed, the play was stopped or the output reported its end;
    // never fails. Muted, deafened or silent plays produce nothing but still last the window.
    QCoro::Task<> play(SoundboardSound sound, bool deafened, bool muted, double volume);
    // Ends every running play at once.
    void stopAll();
    int runningCount() const { return int(m_running.size()); }

    static QCoro::Task<double> loadVolume(DeviceSettingsStore &store);
    static QCoro::Task<> saveVolume(DeviceSettingsStore &store, double volume);
    static QCoro::Task<bool> loadMuted(DeviceSettingsStore &store);
    static QCoro::Task<> saveMuted(DeviceSettingsStore &store, bool muted);

private:
    QCoro::Task<> startOutput(SoundboardSound sound, std::shared_ptr<async::CompletionSignal> signal, double volume);
    QCoro::Task<bool> startRouted(SoundboardSound sound, std::shared_ptr<async::CompletionSignal> signal,
                                  double volume);
    QCoro::Task<> startFallback(SoundboardSound sound, std::shared_ptr<async::CompletionSignal> signal, double volume);

    TimerSource &m_timers;
    QPointer<media::SoundOutput> m_output;
    FallbackFactory m_fallback;
    std::vector<std::shared_ptr<async::CompletionSignal>> m_running;
};

} // namespace soundboard
