#pragma once
// The channel list's rules that need no state: its timings, who may act on whom, which channel is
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
inline constexpr qint64 kNarrowWidth = 992; // logical pixels

// Whether the user may open `c` (a channel whose access is not told is open).
bool hasAccess(const Channel &c);

// The list in the order of its stored positions (equal positions keep their order).
QList<Channel> sortedByPosition(QList<Channel> list);
QList<Category> sortedByPosition(QList<Category> list);

// Highest position among a member's roles other than the default one; -1 without such roles.
QHash<QString, qint64> topPositionsOfMembers(const QList<Member> &members);

// Whether the user may moderate or drag `targetUserId`: the owner may act on anyone but
// themselves; otherwise only on a member whose top role position is known and below the user's
// own (also known). Never on the owner, never on oneself.
bool canActOnMember(const QString &selfId, const QString &ownerId, const QHash<QString, qint64> &topPositions,
                    const QString &targetUserId);

// The channel automatic selection picks: the first text channel the user may open; none when
// there is none (a voice channel is never picked, so the microphone never goes live unasked).
std::optional<Channel> firstAccessibleTextChannel(const QList<Channel> &channels);

// The name a category is created or renamed with: the typed text trimmed; none for a blank one,
// which is refused before any request.
std::optional<QString> categoryNameToSave(const QString &typed);

// Whether a lower-cased message text mentions the user.
bool mentions(const QString &lowerText, const std::optional<QString> &username, const QSet<QString> &patterns);

} // namespace channel_list
