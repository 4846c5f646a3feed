#pragma once
// The wave view's engine (no widgets): the members and their followers, the per-frame step that
// feeds them levels and pitches, where each wave starts, and the sleep and wake rules.
//
// Per frame (a FrameTicker, 16 ms; 33 ms while more than kFullRateMembers are loud): each
// member takes its level from the level taps, or the room's own signal when the taps have none (a
// speaking member never shows below 0.35; push-to-talk held counts as speaking), and its pitch
// from the taps; a silenced member flattens at once. The taps are synced every 0.5 s. One more
// frame is painted after the last movement, and on the second quiet frame in a row the ticker
// stops and a 100 ms poll takes over; the first poll that hears a level, or sees the view or an
// origin move, wakes it. Crossing the loud mark (0.08) asks for the legend to be rebuilt.
//
// Placement: a wave starts at its member's avatar outside the view (the origin registry) when that
// lies on the side the waves come from (left of the view, or right of it right to left), else at
// the member's legend chip; the weights ease towards their targets at rate 9 per second, the first
// placement takes them at once.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/frame_ticker.h"
#include "core/voice_view/level_taps.h"
#include "core/voice_view/wave_member.h"

class Clock;
class TimerHandle;
class TimerSource;

namespace voice_wave {

inline constexpr double kLoudLevel = 0.08;
inline constexpr double kSyncEvery = 0.5;
inline constexpr std::chrono::milliseconds kIdlePoll{100};
inline constexpr double kPlaceRate = 9;
// Up to this many loud members the waves run at the full frame rate; more run at half of it.
inline constexpr int kFullRateMembers = 8;
inline constexpr std::chrono::milliseconds kHalfRateFrame{33};

// One member as the room reports them.
struct WaveParticipant
{
    QString identity;
    bool speaking = false;  // the room's speaking flag
    double audioLevel = 0;  // the room's reported level, 0 ... 1
    bool pttForced = false; // holds push-to-talk (own key, or as presence reports it)
    friend bool operator==(const WaveParticipant &, const WaveParticipant &) = default;
};

// The level when the taps have none: 0 for a silent member, else 3 x the room's level in 0.35 ... 1.
double serverLevel(const WaveParticipant &participant);

// What placement asks of the screen; rectangles in global coordinates.
class WavePlacementHost
{
public:
    virtual ~WavePlacementHost() = default;
    // The wave area's visible rectangle; false when it is not on screen.
    virtual bool visibleArea(VoiceWaveRect &out) = 0;
    // The member's outside avatar (the origin registry).
    virtual bool probeOrigin(const QString &identity, VoiceWaveRect &out) = 0;
    // The avatar of the member's legend chip.
    virtual bool probeAnchor(const QString &identity, VoiceWaveRect &out) = 0;
    virtual bool rightToLeft() const = 0;
};

class VoiceWaveEngine : public QObject
{
public:
    VoiceWaveEngine(voice_levels::VoiceLevelTaps &taps, TimerSource &timers, const Clock &clock,
                    WavePlacementHost &host, QObject *parent = nullptr);
    ~VoiceWaveEngine() override;

    // A new room: members made for new identities and dropped for those who left (in the order
    // given), the taps synced with `tracks`; then it wakes.
    void setRoom(QList<WaveParticipant> participants, QSet<QString> silenced, QList<voice_levels::TapTrack> tracks);
    // Off while the view is hidden or its window is: nothing runs. On wakes it.
    void setActive(bool active);
    bool active() const { return m_active; }
    void wake();

    // The members in the order they came; the painter's list (it sorts it by level).
    std::vector<VoiceWaveMember *> &paintList() { return m_list; }
    VoiceWaveMember *member(const QString &identity) const;
    const QList<WaveParticipant> &participants() const { return m_participants; }
    bool silenced(const QString &identity) const { return m_silenced.contains(identity); }

    // Repaint asked for (the painter draws a frame); the legend's loud flags changed.
    std::function<void()> onRepaint;
    std::function<void()> onLegendChanged;

    bool ticking() const { return m_ticker.running(); }
    std::chrono::milliseconds frameInterval() const { return m_ticker.interval(); }
    bool polling() const { return bool(m_poll); }
    int repaints() const { return m_repaints; }

    // ---- the steps, public for tests
    void tick(double dt);
    bool place(double dt);
    void pollIdle();

private:
    void syncMembers();
    void sleep();
    void armPoll();
    void repaint();

    voice_levels::VoiceLevelTaps &m_taps;
    TimerSource &m_timers;
    WavePlacementHost &m_host;
    FrameTicker m_ticker;
    std::shared_ptr<TimerHandle> m_poll;
    QList<WaveParticipant> m_participants;
    QSet<QString> m_silenced;
    QList<voice_levels::TapTrack> m_tracks;
    std::vector<std::unique_ptr<VoiceWaveMember>> m_members;
    QHash<QString, VoiceWaveMember *> m_byIdentity;
    std::vector<VoiceWaveMember *> m_list;
    VoiceWaveRect m_scratch;
    VoiceWaveRect m_area;
    VoiceWaveRect m_lastArea;
    double m_syncClock = 0;
    bool m_wasActive = true;
    bool m_active = false;
    int m_repaints = 0;
};

} // namespace voice_wave
