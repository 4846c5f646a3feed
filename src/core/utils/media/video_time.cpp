/*
 * Turns player times into clock text and works out how far a seek may reach, preferring the
 * reported duration and falling back on what has been played or buffered.
 */
#include "core/utils/media/video_time.h"

#include <algorithm>

namespace media {

QString formatPlaybackTime(Duration duration)
{
    // The cast drops the fraction, so 59,999 ms shows as 00:59; 3,725,000 ms gives 3725 s, hence
    // 1:02:05.
    const qint64 totalSeconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    const qint64 h = totalSeconds / 3600;
    const qint64 m = (totalSeconds % 3600) / 60;
    const qint64 s = totalSeconds % 60;
    const QString mmss = QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return h == 0 ? mmss : QString::number(h) + QLatin1Char(':') + mmss;
}

bool hasKnownDuration(const PlayerState &state)
{
    return state.duration > Duration::zero();
}

std::optional<Duration> seekableLength(const PlayerState &state)
{
    if (hasKnownDuration(state))
        return state.duration;
    Duration furthest = state.position;
    for (Duration end : state.bufferedEnds)
        furthest = std::max(furthest, end);
    if (furthest <= Duration::zero())
        return std::nullopt;
    return furthest;
}

} // namespace media
