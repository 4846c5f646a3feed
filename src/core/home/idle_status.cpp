/*
 * Decides from plain times and flags when the automatic away starts and ends; the caller keeps the
 * state and applies the returned change.
 */
#include "core/home/idle_status.h"

namespace idle {

bool activeInVoice(bool connected, bool deafened, bool micEnabled, bool pushToTalk)
{
    return connected && !deafened && (micEnabled || pushToTalk);
}

Change onActivity(qint64 nowMs, qint64 &lastActivityMs, bool autoAway)
{
    // Division drops the fraction: 1999 ms gives 1 and is ignored, 2000 ms counts.
    if ((nowMs - lastActivityMs) / 1000 < kActivityStepSecs && !autoAway)
        return Change::none;
    lastActivityMs = nowMs;
    return autoAway ? Change::endAway : Change::none;
}

Change check(qint64 nowMs, qint64 lastActivityMs, const QString &pickedStatus, bool autoAway, bool inVoice)
{
    if (inVoice)
        return autoAway ? Change::endAway : Change::none;
    if (pickedStatus == QLatin1String("online") && !autoAway && nowMs - lastActivityMs > kAwayAfter.count())
        return Change::goAway;
    return Change::none;
}

} // namespace idle
