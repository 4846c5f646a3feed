/*
 * Judges speech from a participant's signals and steadies it into a flag that does not flicker in
 * short pauses. SpeakingRoom::update feeds each member's signals to that member's SpeakingBuilder,
 * whose step raises the flag at once but lowers it through a timer. A flip travels back through
 * the builder's callback to the room's, which gets the identity. Level, glow and volume badge are
 * worked out by free functions without state.
 */
#include "core/voice_view/room_speaking.h"

#include <algorithm>
#include <cmath>

#include <QSet>

#include "core/base/clock.h"

namespace voice_view {

bool rawSpeaking(const SpeechSignals &p, bool localVadActive)
{
    return (p.local && localVadActive) || p.speaking || p.audioLevel > 0.01;
}

double speechLevel(const SpeechSignals &p, bool forced, bool localVadActive)
{
    if (!forced && !rawSpeaking(p, localVadActive))
        return 0.0;
    // The floor keeps a member visible who speaks by the flag alone: a level of 0.05 gives 0.35,
    // 0.2 gives 0.6, and 0.5 is cut from 1.5 to 1.
    return std::clamp(p.audioLevel * 3, 0.35, 1.0);
}

QString glowText(VoiceGlow glow)
{
    switch (glow) {
    case VoiceGlow::speaking:
        return QStringLiteral("VoiceGlow.speaking");
    case VoiceGlow::soundboard:
        return QStringLiteral("VoiceGlow.soundboard");
    case VoiceGlow::none:
        break;
    }
    return QStringLiteral("VoiceGlow.none");
}

VoiceGlow glowFor(const QHash<QString, QString> &playing, const QString &identity, bool speaking)
{
    if (playing.contains(identity))
        return VoiceGlow::soundboard;
    return speaking ? VoiceGlow::speaking : VoiceGlow::none;
}

SpeakingBuilder::SpeakingBuilder(TimerSource &timers, QObject *context, const SpeechSignals &speech,
                                 bool localVadActive, bool forced, std::function<void(bool)> changed)
    : m_timers(timers), m_context(context), m_speech(speech), m_localVad(localVadActive), m_forced(forced),
      m_changed(std::move(changed))
{
    // The first value is set without calling m_changed, so the owner has to read speaking() after
    // construction, as SpeakingRoom::update does.
    m_speaking = m_forced || rawSpeaking(m_speech, m_localVad);
}

SpeakingBuilder::~SpeakingBuilder()
{
    // The timer's callback captures this, so it must not fire once the builder is gone.
    if (m_hold)
        m_hold->cancel();
}

bool SpeakingBuilder::holding() const
{
    return m_hold && m_hold->isActive();
}

void SpeakingBuilder::notify(const SpeechSignals &speech)
{
    m_speech = speech;
    step();
}

void SpeakingBuilder::configure(bool localVadActive, bool forced)
{
    if (localVadActive == m_localVad && forced == m_forced)
        return;
    m_localVad = localVadActive;
    m_forced = forced;
    step();
}

void SpeakingBuilder::step()
{
    if (m_forced || rawSpeaking(m_speech, m_localVad)) {
        // Speech during a hold cancels it while m_speaking is still true, so listeners hear
        // nothing of the pause.
        if (m_hold) {
            m_hold->cancel();
            m_hold.reset();
        }
        if (!m_speaking) {
            m_speaking = true;
            if (m_changed)
                m_changed(true);
        }
        return;
    }
    // A running hold is not restarted: silence notified at 0 ms and again at 200 ms still ends the
    // flag at 350 ms.
    if (!m_speaking || holding())
        return;
    m_hold = m_timers.start(m_context, kHold, [this] {
        // The handle is cleared before m_changed runs, so a listener already finds holding()
        // false.
        m_hold.reset();
        m_speaking = false;
        if (m_changed)
            m_changed(false);
    });
}

SpeakingRoom::SpeakingRoom(TimerSource &timers, QObject *context, std::function<void(const QString &)> changed)
    : m_timers(timers), m_context(context), m_changed(std::move(changed))
{}

SpeakingRoom::~SpeakingRoom() = default;

void SpeakingRoom::update(const QList<Member> &members)
{
    QSet<QString> present;
    for (const Member &m : members) {
        present.insert(m.identity);
        const auto found = m_members.constFind(m.identity);
        if (found == m_members.cend()) {
            // The room passes false for local voice activity, so here the user's own speech counts
            // by flag, level or forced. The lambda copies the identity because m belongs to the
            // caller's list.
            m_members.insert(m.identity, std::make_shared<SpeakingBuilder>(
                                             m_timers, m_context, m.speech, false, m.forced,
                                             [this, identity = m.identity](bool) {
                                                 if (m_changed)
                                                     m_changed(identity);
                                             }));
            if (m_changed && m_members.value(m.identity)->speaking())
                m_changed(m.identity);
            continue;
        }
        (*found)->configure(false, m.forced);
        (*found)->notify(m.speech);
    }
    // Erasing a member destroys its builder, which cancels a running hold; m_changed is not called
    // for it.
    for (auto it = m_members.begin(); it != m_members.end();)
        it = present.contains(it.key()) ? std::next(it) : m_members.erase(it);
}

bool SpeakingRoom::speaking(const QString &identity) const
{
    const auto found = m_members.constFind(identity);
    return found != m_members.cend() && (*found)->speaking();
}

bool volumeBadgeShown(double volume)
{
    return volume < kVolumeBadgeBelow;
}

bool volumeBadgeSilent(double volume)
{
    return volume < 0.025;
}

int volumePercent(double volume)
{
    // Rounding matters because 0.29 * 100 lies just under 29 in floating point, and truncation
    // would show 28.
    return int(std::lround(volume * 100));
}

} // namespace voice_view
