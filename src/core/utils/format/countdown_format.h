#pragma once
#include <QString>

#include <chrono>

namespace display {

// A running countdown: "m:ss" under an hour, else "h:mm:ss" (75 s gives "1:15", 3725 s gives
// "1:02:05"). A negative duration counts as zero.
QString formatCountdown(std::chrono::milliseconds duration);

} // namespace display
