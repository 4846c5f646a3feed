#pragma once
// Who speaks in a voice room as every drawing of a member shows it: the raw test on a
// participant's speech, the level that indicators draw, the glow of a member's avatar (a
// soundboard sound wins over speech), the speaking flag with its hold after speech stops, and the
// badge of a member whose playback volume the user turned down.
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QObject;
class TimerHandle;
class TimerSource;

namespace voice_view {

// What a participant tells of its voice: whether it is the user's own, the media room's speaking
// flag and its audio level (0..1).
struct SpeechSignals
{
    bool local = false;
    bool speaking = false;
    double audioLevel = 0.0;
    friend bool operator==(const SpeechSignals &, const SpeechSignals &) = default;
};

// The user's own voice activity counts for the local participant only; anyone speaks by the media
// room's flag or by a level above 0.01.
bool rawSpeaking(const SpeechSignals &p, bool localVadActive);
// 0 for a silent member (unless forced); otherwise the level times 3, within 0.35..1.
double speechLevel(const SpeechSignals &p, bool forced = false, bool localVadActive = false);

enum class VoiceGlow { none, speaking, soundboard };
// "VoiceGlow." and the value's name.
QString glowText(VoiceGlow glow);
// `playing`: identity -> the soundboard sound that member plays now.
VoiceGlow glowFor(const QHash<QString, QString> &playing, const QString &identity, bool speaking);

// The speaking flag of one member: on at the first notification that shows speech, off kHold after
// the first one that shows none, unless speech came back meanwhile. Forced (the push-to-talk key
// held) counts as speech. The hold starts only from a notification.
class SpeakingBuilder
{
public:
    static constexpr std::chrono::milliseconds kHold{350};

    // `changed` hears every flip after the first value; the timers run on `context`.
    SpeakingBuilder(TimerSource &timers, QObject *context, const SpeechSignals &speech, bool localVadActive,
                    bool forced, std::function<void(bool speaking)> changed);
    ~SpeakingBuilder();
    SpeakingBuilder(const SpeakingBuilder &) = delete;
    SpeakingBuilder &operator=(const SpeakingBuilder &) = delete;

    bool speaking() const { return m_speaking; }
    // A hold runs: the member fell silent and is still shown speaking.
    bool holding() const;
    // A change notification of the participant.
    void notify(const SpeechSignals &speech);
    // The flags of a new configuration; a change of either runs the notification step at once.
    void configure(bool localVadActive, bool forced);

private:
    void step();

    TimerSource &m_timers;
    QObject *m_context;
    SpeechSignals m_speech;
    bool m_localVad;
    bool m_forced;
    bool m_speaking = false;
    std::shared_ptr<TimerHandle> m_hold;
    std::function<void(bool)> m_changed;
};

// The speaking flags of a whole room, one SpeakingBuilder per identity: every new list of members
// is one notification for each of them; members who left are dropped.
class SpeakingRoom
{
public:
    struct Member
    {
        QString identity;
        SpeechSignals speech;
        bool forced = false;
    };

    SpeakingRoom(TimerSource &timers, QObject *context, std::function<void(const QString &identity)> changed);
    ~SpeakingRoom();

    void update(const QList<Member> &members);
    bool speaking(const QString &identity) const;

private:
    TimerSource &m_timers;
    QObject *m_context;
    std::function<void(const QString &)> m_changed;
    QHash<QString, std::shared_ptr<SpeakingBuilder>> m_members;
};

// The badge of a lowered playback volume shows below 0.175 (a stored 0.175 still counts as below),
// as the rounded percentage with the muted icon below 0.025.
inline constexpr double kVolumeBadgeBelow = 0.17500000000000002;
bool volumeBadgeShown(double volume);
bool volumeBadgeSilent(double volume);
int volumePercent(double volume);

} // namespace voice_view
