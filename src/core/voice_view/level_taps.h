#pragma once
// The level taps of the wave view: per member the newest samples of their microphone track, read
// from the media stack over "vebrin/voice_levels" (core/media/plugin/voice_levels.h), turned into
// a loudness (0 ... 1) and a voice pitch (0 ... 1).
//
// `sync` makes one tap per member with a microphone track: a new tap sends "start" at once; a
// refused or failed start is sent again at the next sync; a member whose track changed gets a new
// tap (the old one is stopped); members who left are stopped and forgotten. While any tap exists a
// 33 ms timer reads every started tap in one "read", never two at once (a tick while one is out
// sends nothing). A tap is live while its counter moved within the last 600 ms. A "start" that is
// answered after its tap was replaced, removed or disposed is stopped at once.
//
// What a read takes: an entry [counter, sample rate, float32 list]; a sample rate that is not
// finite or not in (0, 384000] Hz, more than 2048 samples, or another shape leaves the tap as it
// was; a counter that is not a number ends that read there.
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "core/base/json.h"
#include "core/voice_view/level_pitch.h"

class Clock;
class TimerHandle;
class TimerSource;

namespace media {
class VoiceLevelsChannel;
}

namespace voice_levels {

inline constexpr int kReadEveryMs = 33;
inline constexpr qint64 kStaleAfterMs = 600;
inline constexpr double kHighestSampleRate = 384000;
inline constexpr double kPitchEvery = 1.0 / 30;

// A member's microphone track: the participant identity and the media stack's track id.
struct TapTrack
{
    QString identity;
    QString trackId;
    friend bool operator==(const TapTrack &, const TapTrack &) = default;
};

// What the wave view holds.
class VoiceLevelTaps
{
public:
    virtual ~VoiceLevelTaps() = default;
    // The members with a microphone track, in the room's order (members without one are left out).
    virtual void sync(const QList<TapTrack> &tracks) = 0;
    // The member's loudness, or none without a live tap; advances the member's pitch clock by dt
    // seconds and estimates the pitch at most every 1/30 s while the level is above 0.
    virtual std::optional<double> levelOf(const QString &identity, double dt) = 0;
    // The member's pitch, or none without a live tap or a pitch.
    virtual std::optional<double> pitchOf(const QString &identity) const = 0;
    // Stops every started tap and forgets all; sync does nothing afterwards.
    virtual void dispose() = 0;
};

class ChannelVoiceLevelTaps final : public QObject, public VoiceLevelTaps
{
public:
    ChannelVoiceLevelTaps(media::VoiceLevelsChannel &channel, TimerSource &timers, const Clock &clock,
                          QObject *parent = nullptr);
    ~ChannelVoiceLevelTaps() override;

    void sync(const QList<TapTrack> &tracks) override;
    std::optional<double> levelOf(const QString &identity, double dt) override;
    std::optional<double> pitchOf(const QString &identity) const override;
    void dispose() override;

    // Takes one "read" reply as if it had come back from the channel (the reading step alone:
    // also what a fuzz target feeds). Throws where a read would end.
    void takeRead(const Json &reply);

    // ---- for tests
    bool reading() const { return m_reading; }
    bool readTimerRunning() const { return bool(m_timer); }
    int tapCount() const { return int(m_taps.size()); }
    bool started(const QString &identity) const;
    bool failed(const QString &identity) const;

private:
    struct Tap
    {
        explicit Tap(QString id) : trackId(std::move(id)) { samples.reserve(2048); }
        QString trackId;
        bool started = false;
        bool failed = false;
        bool hasSamples = false;
        std::vector<float> samples;
        double rate = 0;
        qint64 counter = 0;
        qint64 changedAtMs = 0; // since the taps were made
        PitchEstimator estimator;
        double pitchClock = kPitchEvery;
        std::optional<double> pitch;
    };
    using TapPtr = std::shared_ptr<Tap>;

    qint64 elapsedMs() const;
    Tap *find(const QString &identity) const;
    Tap *live(const QString &identity) const;
    bool holds(const TapPtr &tap) const;
    void start(const TapPtr &tap);
    void stop(Tap &tap);
    void armTimer();
    void read();

    media::VoiceLevelsChannel &m_channel;
    TimerSource &m_timers;
    const Clock &m_clock;
    qint64 m_startMs = 0;
    std::vector<std::pair<QString, TapPtr>> m_taps; // in the order they were made
    std::shared_ptr<TimerHandle> m_timer;
    bool m_reading = false;
    bool m_disposed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Feeds one "read" reply to taps of three members ("a", "b", "c" on tracks "ta", "tb", "tc"), all
// started, and asks each for its level and pitch; the number of live taps afterwards. No timer or
// channel outlives the call (the fuzz target's entry).
int probeReadReply(const Json &reply);

} // namespace voice_levels
