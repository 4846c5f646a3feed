#pragma once
// What the voice activity chip's popup lists per channel: everyone up to four people, else the
// first three and "and {count} more"; and where the popup goes beside the chip.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "core/base/json.h"

namespace home::voice_chip {

inline constexpr int kMaxListed = 4;        // people listed in full
inline constexpr int kListedBeforeMore = 3; // people listed before the more line
inline constexpr int kPopupGap = 8;         // px between chip and popup
inline constexpr int kHideDelayMs = 150;    // after the pointer left both

struct Person
{
    QString username;
    QString avatarUrl;
    QString userId;
};

struct ChannelLines
{
    QList<Person> shown;
    int more = 0; // 0: no more line
};

// "username" and "avatar_url" of each person (absent or not text: empty).
QList<Person> peopleOf(const QList<Json> &people);
ChannelLines linesFor(const QList<Person> &people);
// The popup's top-left corner: its vertical centre on the chip's, 8 px past the chip's end edge
// (right in left-to-right text, left in right-to-left).
QPoint popupPosition(const QRect &chip, const QSize &popup, bool rightToLeft);

} // namespace home::voice_chip
