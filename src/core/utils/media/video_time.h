#pragma once
// Time texts and the seek range of the audio and video players.
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace media {

using Duration = std::chrono::milliseconds;

// What the player reports: duration (0 when unknown), position and the ends of buffered ranges.
struct PlayerState
{
    Duration duration{0};
    Duration position{0};
    std::vector<Duration> bufferedEnds;
};

// "mm:ss" below one hour, else "h:mm:ss"; a negative duration counts as zero.
QString formatPlaybackTime(Duration duration);
bool hasKnownDuration(const PlayerState &state);
// The duration when known, else the furthest of the position and the buffered ends; none when
// that is not positive.
std::optional<Duration> seekableLength(const PlayerState &state);

} // namespace media
