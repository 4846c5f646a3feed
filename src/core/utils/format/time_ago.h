#pragma once
// Short, translated texts for how long ago something happened and for short lengths of time.
#include <QDateTime>
#include <QString>

#include <chrono>

namespace display {

// How long before `now` `time` was: "just now" under a minute (and for future moments), then
// minutes, hours, days, and months of 30 days from 30 days on.
QString formatTimeAgo(const QDateTime &time, const QDateTime &now);
// A short length of time: "now" under a minute, then minutes, hours or days.
QString formatShortSpan(std::chrono::milliseconds duration);

} // namespace display
