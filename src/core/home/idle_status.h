#pragma once
// The automatic "away" of the home window: after more than 300 s without user activity a picked
// "online" turns "away" at the next check (the checks run every 30 s, so between 300 and 330 s);
// the next activity, or sitting in voice with a live microphone, ends it. A picked "away", "busy"
// or "offline" is never changed automatically.
#include <QString>
#include <QtGlobal>

#include <chrono>

namespace idle {

inline constexpr std::chrono::milliseconds kAwayAfter{300000};
// Activity is recorded at most once per this many whole seconds while not away.
inline constexpr qint64 kActivityStepSecs = 2;

enum class Change { none, goAway, endAway };

// Sitting in voice counts as activity: connected, not deafened, with the microphone on or in
// push-to-talk mode.
bool activeInVoice(bool connected, bool deafened, bool micEnabled, bool pushToTalk);

// A pointer event at `nowMs`; moves `lastActivityMs` when the event counts.
Change onActivity(qint64 nowMs, qint64 &lastActivityMs, bool autoAway);

// The periodic check. Being in voice does not move the last activity.
Change check(qint64 nowMs, qint64 lastActivityMs, const QString &pickedStatus, bool autoAway, bool inVoice);

} // namespace idle
