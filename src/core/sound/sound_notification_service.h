#pragma once
// The short sounds of the user interface. One per application context: every path that announces
// a new message (direct messages, the open server, other servers), the voice controls and the
// celebrations play through it, so two paths reporting the same moment sound once. Callers name a
// sound and never wait for it. A new-message sound less than 300 ms after the previous one is
// dropped; while the user's status is "busy" the sounds marked so in the sound table are skipped.
// Each sound plays at its gain times the notification volume, read from the settings once.
//
// The sound itself goes to a SoundSink: the program's plays through the media player library
// (loaded at run time, audio only), one player per name; tests put in a recording sink.
#include <QObject>
#include <QStringList>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/clock.h"
#include "core/sound/sound_types.h"

class SoundSink
{
public:
    virtual ~SoundSink() = default;
    // Starts `source` on the player named `player`, ending what that player played, at `volume`
    // (0..1), once or looping. Returns at once; a sound that cannot be played is dropped quietly.
    virtual void play(const QString &player, const sounds::SoundSource &source, double volume, bool loop) = 0;
    // Stops the player named `player` (nothing when it never played).
    virtual void stop(const QString &player) = 0;
    // Loads these assets ahead of their first use.
    virtual void preload(const QStringList &assets) { Q_UNUSED(assets) }
    // Makes the players named `players` ahead of their first sound, and loads `assets`.
    virtual void warmUp(const QStringList &players, const QStringList &assets)
    {
        Q_UNUSED(players)
        Q_UNUSED(assets)
    }
};

// The media player's sink. It never blocks the caller: the players are made and driven on a
// worker thread of its own, and without the library or an audio device the sounds are dropped
// quietly.
std::shared_ptr<SoundSink> makeMediaPlayerSoundSink();

class SoundNotificationService : public QObject
{
public:
    static constexpr std::chrono::milliseconds kMinGap{300};
    static constexpr double kDefaultVolume = 0.5;

    // Without a sink the media player's is made on the first sound. The gap is measured on `clock`
    // (not owned; it outlives the service).
    explicit SoundNotificationService(const Clock &clock, std::shared_ptr<SoundSink> sink = nullptr);

    // Plays `type` unless busy silences it or it is a new-message sound less than kMinGap after
    // the last one. Answers whether it was let through (it then plays once the volume is known,
    // unless that volume leaves it silent).
    bool play(SoundType type);

    // The gain of `type` times `volume`, clamped to 0..1.
    static double effectiveVolume(SoundType type, double volume);
    // The notification volume: read once through the loader (unreadable: 0.5), then as set.
    QCoro::Task<double> resolveVolume();
    // Sets the notification volume (clamped to 0..1); the saved one is then never read.
    void setVolume(double volume);
    // Where the saved notification volume is read from (the settings).
    void setVolumeLoader(std::function<QCoro::Task<double>()> loader) { m_loadVolume = std::move(loader); }

    // The pet sounds, loaded ahead of their first use.
    void preload();
    // The everyday sounds' player made and their files loaded ahead of the first sound (making a
    // player takes a few hundred milliseconds); called once someone is signed in.
    void warmUp();
    // Stops every player a sound was started on.
    void stop();
    void stopPet();
    // Stops the player `type` starts on, when a sound was started on it (a show stopping its own
    // sounds leaves everything else playing).
    void stop(SoundType type);

    void muteNotificationSounds(bool muted) { m_muted = muted; }
    bool notificationSoundsMuted() const { return m_muted; }

    void setSink(std::shared_ptr<SoundSink> sink) { m_sink = std::move(sink); }
    SoundSink &sink();

private:
    QCoro::Task<> playWhenResolved(SoundType type);
    void start(SoundType type, double volume);

    const Clock &m_clock;
    std::shared_ptr<SoundSink> m_sink;
    std::function<QCoro::Task<double>()> m_loadVolume;
    std::optional<qint64> m_lastNewMessageMs;
    QStringList m_playersUsed;
    double m_volume = kDefaultVolume;
    bool m_volumeResolved = false;
    bool m_muted = false;
};

// When a new message sounds. Each path (direct messages, the open server, other servers) keeps
// its own memory: the author of the last attachment message that sounded and when. A message
// without an attachment always sounds (and ends the quiet window); after a message with an
// attachment, further messages of the same author stay quiet until kQuietWindow has passed since
// that author's last attachment message.
namespace message_sound {

inline constexpr std::chrono::milliseconds kQuietWindow{8000};

// Whether this message sounds; updates the memory for the next one.
bool take(std::optional<QString> &lastAuthor, std::optional<qint64> &lastAtMs, const QString &author,
          bool hasAttachment, qint64 nowMs);

} // namespace message_sound
