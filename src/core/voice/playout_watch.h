#pragma once
// The playout watch of a voice session: remote audio can stop playing while packets keep
// arriving, and packets can stop while the server still marks their member speaking (a media
// path gone dead). Every 2 s the receivers' counters are polled; two stalled polls in a row call
// for a recovery: select the chosen output device again, else rebuild the session through the
// auto-rejoin; a track whose packets stopped for 5 s while its member speaks is rejoined at
// once. Recoveries are at least 20 s apart and at most three a session (one reselection per
// 120 s). Also the start of audio playback that the room reports blocked. The session composes
// one and gives it a PlayoutHost.
#include <QHash>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

#include "core/base/json.h"

class Clock;
class TimerHandle;
class TimerSource;

namespace voice {

// One remote audio track's inbound counters.
struct PlayoutSample
{
    qint64 packetsReceived = 0;
    qint64 totalSamplesReceived = 0;
    // The track's member is marked speaking, microphone on.
    bool speaking = false;
};

using PlayoutSamples = QHash<QString, PlayoutSample>; // publication id to its counters

class PlayoutStallDetector
{
public:
    static constexpr qint64 kMinPackets = 10; // new packets between polls for a track to count
    static constexpr int kStallPolls = 2;

    // One poll; true when a recovery is due.
    bool next(const PlayoutSamples &samples);
    void reset();
    int stalls() const { return m_stalls; }

private:
    PlayoutSamples m_last;
    int m_stalls = 0;
};

// A remote track that had packets and then got none for kSilentFor while its member was marked
// speaking all along.
class PacketGapDetector
{
public:
    static constexpr std::chrono::seconds kSilentFor{5};

    // One poll at `nowMs`; the track whose packets stopped, if one did.
    std::optional<QString> next(const PlayoutSamples &samples, qint64 nowMs);
    void reset();

private:
    struct Seen
    {
        qint64 packets = 0;
        std::optional<qint64> quietSince; // packets came, then none while speaking since then
    };
    QHash<QString, Seen> m_seen;
};

class PlayoutHost
{
public:
    virtual ~PlayoutHost() = default;
    // Which room the session has now: 0 for none; another number for another room.
    virtual quint64 room() const = 0;
    virtual bool connected() const = 0;
    virtual bool deafened() const = 0;
    virtual bool leaving() const = 0;
    virtual bool hasTarget() const = 0;
    // The unmuted, enabled remote audio tracks' counters; tracks without a report are left out.
    virtual QCoro::Task<PlayoutSamples> collectSamples() = 0;
    // The output in effect ("" for the default) and whether the user chose the default.
    virtual QString outputDeviceId() const = 0;
    virtual bool outputFollowsDefault() const = 0;
    // Whether the media-room client lists this output now; throws when it cannot tell.
    virtual QCoro::Task<bool> audioOutputPresent(QString deviceId) = 0;
    virtual QCoro::Task<> selectAudioOutput(QString deviceId) = 0;
    virtual QCoro::Task<> startAutoRejoin() = 0;
    virtual void capture(const QString &event, const Json &properties) = 0;
    // A translation key shown for 4 s (when the home screen is shown).
    virtual void showNotice(const QString &key) = 0;
    // Audio playback the room reports blocked.
    virtual bool canPlaybackAudio() const = 0;
    virtual QCoro::Task<> startAudio() = 0;
    virtual void setAudioPlaybackBlocked(bool blocked) = 0;
};

class PlayoutWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{2000};
    static constexpr std::chrono::seconds kRecoveryGap{20};
    static constexpr std::chrono::seconds kReselectWindow{120};
    static constexpr int kMaxRecoveries = 3;

    PlayoutWatch(PlayoutHost &host, TimerSource &timers, const Clock &clock, QObject *parent = nullptr);
    ~PlayoutWatch() override;

    // Restarts the 2 s polls (the join, once the session is up).
    void start();
    // Stops them and forgets the counters (teardown).
    void stop();
    bool running() const { return bool(m_timer); }
    // A join that is not an auto-rejoin starts a new count of recoveries.
    void resetRecoveries() { m_recoveries = 0; }
    int recoveries() const { return m_recoveries; }

    QCoro::Task<> poll();
    // `packetsStopped`: a track's packets stopped while its member speaks (the output is not
    // the cause: straight to the rejoin).
    QCoro::Task<> recoverPlayout(quint64 room, int trackCount, bool packetsStopped = false);

    // The blocked-audio banner was tapped.
    QCoro::Task<> resumeAudioPlayback();
    // The app came back to the foreground.
    QCoro::Task<> recoverAudioPlaybackAfterResume();

private:
    void schedule();

    PlayoutHost &m_host;
    TimerSource &m_timers;
    const Clock &m_clock;
    PlayoutStallDetector m_detector;
    PacketGapDetector m_gaps;
    std::shared_ptr<TimerHandle> m_timer;
    bool m_polling = false;
    std::optional<qint64> m_lastRecoveryAt;
    bool m_outputReselected = false;
    int m_recoveries = 0;
};

} // namespace voice
