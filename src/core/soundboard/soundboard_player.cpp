/*
 * Runs each play as a coroutine around one completion signal. The window's timer, stopAll() and
 * the end of the output all complete that signal, and whoever comes first ends the play. play()
 * starts the timer and then the output, waits for the signal, and returns once the output has been
 * stopped. The output coroutines touch the player's members only before their first wait or after
 * checking that it still exists.
 */
#include "core/soundboard/soundboard_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/media/plugin/sound_output.h"
#include "core/services/device_settings_store.h"

namespace soundboard {

namespace {

const QString kVolumeKey = QStringLiteral("soundboard_volume");
const QString kMutedKey = QStringLiteral("soundboard_muted");

void soundLog(const QString &line)
{
    qCInfo(lcMedia).noquote() << QStringLiteral("soundboard: ") + line;
}

} // namespace

SoundboardPlayer::SoundboardPlayer(TimerSource &timers, media::SoundOutput *output, FallbackFactory fallback,
                                   QObject *parent)
    : QObject(parent), m_timers(timers), m_output(output), m_fallback(std::move(fallback))
{}

media::SoundOutput *SoundboardPlayer::output() const
{
    return m_output;
}

SoundboardPlayer::~SoundboardPlayer()
{
    // Done in the body, while m_running still exists, because an ended play removes its signal
    // from that list.
    stopAll();
}

QCoro::Task<> SoundboardPlayer::play(SoundboardSound sound, bool deafened, bool muted, double volume)
{
    QPointer<SoundboardPlayer> self(this);
    auto signal = std::make_shared<async::CompletionSignal>();
    // An end before the start counts as a window of 0 ms.
    const qint64 windowMs = std::max<qint64>(0, sound.duration());
    // The timer lives on the signal, so it holds it by a plain pointer: a share of the signal in
    // its own callback kept the signal alive until the timer went, whose deletion then deleted
    // the timer a second time as the signal's child.
    std::shared_ptr<TimerHandle> timer =
        m_timers.start(signal.get(), std::chrono::milliseconds(windowMs), [s = signal.get()] { s->complete(); });
    // A gain above 1 can lift a low volume but not pass full: 0.7 * 1.48 is 1.036 and becomes 1.0.
    const double effective = std::clamp(volume * sound.gain, 0.0, 1.0);
    std::optional<QCoro::Task<>> starting;
    // The task starts running here and is kept, not awaited, so that loading the file does not
    // hold up the wait for the window's end.
    if (!muted && !deafened && effective > 0)
        starting.emplace(startOutput(sound, signal, effective));
    m_running.push_back(signal);
    co_await signal->wait();
    // The player may have been destroyed during the wait; from here on only locals are used
    // besides this list.
    if (self)
        std::erase(m_running, signal);
    if (timer)
        timer->cancel();
    // Waits until the output coroutine has seen the signal and stopped its sound.
    if (starting)
        co_await std::move(*starting);
}

void SoundboardPlayer::stopAll()
{
    // Works on a copy, since completing a signal can resume its play(), which erases from
    // m_running during the loop.
    const auto running = m_running;
    for (const auto &signal : running)
        signal->complete();
}

QCoro::Task<> SoundboardPlayer::startOutput(SoundboardSound sound, std::shared_ptr<async::CompletionSignal> signal,
                                            double volume)
{
    QPointer<SoundboardPlayer> self(this);
    if (m_output && m_output->supported()) {
        const bool ok = co_await startRouted(sound, signal, volume);
        // The fallback is skipped when the routed sound played, when the window ended while it was
        // starting, or when the player is gone and m_fallback with it.
        if (ok || signal->isDone() || !self)
            co_return;
    }
    co_await startFallback(std::move(sound), std::move(signal), volume);
}

QCoro::Task<bool> SoundboardPlayer::startRouted(SoundboardSound sound, std::shared_ptr<async::CompletionSignal> signal,
                                                double volume)
{
    const QString asset = sound.asset.value_or(QString());
    const QString url = sound.url.value_or(QString());
    // With nothing to play this reports success, so the fallback is not tried either.
    if (asset.isEmpty() && url.isEmpty())
        co_return true;
    std::shared_ptr<media::NativeSound> routed = m_output->createRoutedSound();
    if (!routed)
        co_return false;
    QObject::connect(&routed->done(), &async::CompletionSignal::completed, signal.get(),
                     [signal] { signal->complete(); });
    media::NativeSound::Source source;
    if (!asset.isEmpty())
        source.assetKey = QStringLiteral("assets/") + asset;
    else
        source.url = QUrl(url);
    // An end at or before the start is passed as no end; the window's timer then stops the sound.
    const std::optional<qint64> endMs = sound.startMs < sound.endMs ? std::optional<qint64>(sound.endMs) : std::nullopt;
    bool failed = false;
    try {
        co_await routed->start(sound.startMs, endMs, volume, std::move(source));
    } catch (const std::exception &e) {
        soundLog(QStringLiteral("could not play ") + sound.id + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        failed = true;
    }
    // False sends startOutput() on to the fallback player, so the half-started sound is stopped
    // first.
    if (failed) {
        routed->stop();
        co_return false;
    }
    co_await signal->wait();
    routed->stop();
    co_return true;
}

QCoro::Task<> SoundboardPlayer::startFallback(SoundboardSound sound, std::shared_ptr<async::CompletionSignal> signal,
                                              double volume)
{
    const QString asset = sound.asset.value_or(QString());
    const QString url = sound.url.value_or(QString());
    if ((asset.isEmpty() && url.isEmpty()) || !m_fallback)
        co_return;
    std::unique_ptr<FallbackSound> player = m_fallback();
    if (!player)
        co_return;
    // The asset wins over the URL. No end time is given here: the window's timer completes the
    // signal, and the stop() below cuts the sound off.
    player->start(asset, asset.isEmpty() ? url : QString(), std::max<qint64>(0, sound.startMs),
                  std::clamp(volume, 0.0, 1.0), [signal] { signal->complete(); });
    co_await signal->wait();
    player->stop();
}

QCoro::Task<double> SoundboardPlayer::loadVolume(DeviceSettingsStore &store)
{
    const std::optional<QString> text = co_await store.get(kVolumeKey);
    bool ok = false;
    const double v = text ? text->toDouble(&ok) : 0.0;
    // Missing or unreadable text gives the default 0.7. "nan" and "inf" parse as numbers, hence
    // the finite check; "1.5" becomes 1.0.
    co_return std::clamp(ok && std::isfinite(v) ? v : kDefaultVolume, 0.0, 1.0);
}

QCoro::Task<> SoundboardPlayer::saveVolume(DeviceSettingsStore &store, double volume)
{
    // Clamping would let NaN through, so a volume that is not finite is stored as 0.
    co_await store.set(kVolumeKey, QString::number(std::clamp(std::isfinite(volume) ? volume : 0.0, 0.0, 1.0)));
}

QCoro::Task<bool> SoundboardPlayer::loadMuted(DeviceSettingsStore &store)
{
    // A missing value or any text other than "true" means not muted.
    co_return (co_await store.get(kMutedKey)) == QStringLiteral("true");
}

QCoro::Task<> SoundboardPlayer::saveMuted(DeviceSettingsStore &store, bool muted)
{
    co_await store.set(kMutedKey, muted ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace soundboard
