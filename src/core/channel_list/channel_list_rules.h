#pragma once
// The channel list's rules that need no state: its timings, which channel is
// picked on its own, the name a category is saved with, whether a message mentions the user.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

#include "core/models/category.h"
#include "core/models/channel.h"

class Member;

namespace channel_list {

inline constexpr int kMaxLoadRetries = 5;
inline constexpr std::chrono::milliseconds kRetryStep{2000}; // the n-th retry waits n times this
inline constexpr std::chrono::milliseconds kPresenceRefresh{30000};
inline constexpr std::chrono::milliseconds kSelfLeaveGuard{30000};
// Thread frames within this of the first ask for the unread counts once, after it.
inline constexpr std::chrono::milliseconds kThreadCountsDelay{500};
inline constexpr qint64 kNarrowWidth = 992; // logical pixels

// Whether the user may open `c` (a channel whose access is not told is open).
bool hasAccess(const Channel &c);

// The list in the order of its stored positions (equal positions keep their order).
QList<Channel> sortedByPosition(QList<Channel> list);
QList<Category> sortedByPosition(QList<Category> list);

// The channel automatic selection picks: the first text channel the user may open; none when
// there is none (a voice channel is never picked, so the microphone never goes live unasked).
std::optional<Channel> firstAccessibleTextChannel(const QList<Channel> &channels);

// The name a category is created or renamed with: the typed text trimmed; none for a blank one,
// which is refused before any request.
std::optional<QString> categoryNameToSave(const QString &typed);

// Whether a lower-cased message text mentions the user.
bool mentions(const QString &lowerText, const std::optional<QString> &username, const QSet<QString> &patterns);

} // namespace channel_list
