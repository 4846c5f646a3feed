#pragma once
// Small message helpers: emoji-only detection for large emoji, and the time stamp shown beside
// messages, pins, search results and reports.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace messages {

// 1, 2 or 3 when the message, trimmed, consists of that many emoji (custom-emoji tokens count as
// one each) separated only by white space; 0 otherwise.
int jumbomojiCount(const QString &text);

// Whole calendar days from the local date of `time` to the local date of `now` (now minus time),
// counted on the calendar so that daylight-saving changes never shift it.
int calendarDaysAgo(const QDateTime &time, const QDateTime &now);

// "Today 14:05", "Yesterday 09:30", the weekday name and time in the language's date locale for
// two to six days back, else "dd.MM.yyyy HH:mm", as seen at `now`. An empty text for a timestamp
// that does not parse.
QString formatMessageTime(const QString &timestamp, const QDateTime &now);

} // namespace messages
