#pragma once
// Presence as the client shows it: a status counts only while the user was seen in the last
// 120 s, and the signed-in user's own recent choice wins over any cached record. Also the game
// and music a user is showing, when they are still current.
#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

#include "core/base/json_fwd.h"
#include "core/base/reactive.h"

class User;

namespace display {

// How long a last-seen time (and the own remembered status) keeps a status alive.
inline constexpr std::chrono::seconds kPresenceFresh{120};
// An activity older than this is stale.
inline constexpr std::chrono::seconds kActivityStale{12 * 3600};
// Music older than this is no longer shown.
inline constexpr std::chrono::seconds kMusicFresh{90};

// Grows by one whenever the remembered own user or status changes; views of the own presence
// listen to it.
reactive::ValueNotifier<int> &ownStatusRevision();

// Remembers `status`, set at `nowMs`, as the own status of `userId` (an absent or empty id is
// ignored).
void rememberOwnStatus(const std::optional<QString> &userId, const QString &status, qint64 nowMs);
// Remembers the status for the signed-in user, then sends it through the presence updater;
// answers whether it went out.
QCoro::Task<bool> updateUserStatus(QString status, qint64 nowMs);
// The presence service's status update (installed by it), answering whether the status went
// out. Without one the status is only remembered (and the answer is false).
using PresenceUpdater = std::function<QCoro::Task<bool>(QString status)>;
void setPresenceUpdater(PresenceUpdater updater);
// The signed-in user (none while signed out), whose remembered status counts as the own one; each
// new session sets it for its account.
void setSignedInUser(std::optional<QString> userId);

// "online", "away", "busy" or "offline", as of `now`. A record or map whose last-seen time is
// older than 120 s (measured from `asOf` when that is earlier than `now`) is "offline".
QString getActualUserStatus(const User &user, const QDateTime &now,
                            const std::optional<QDateTime> &asOf = std::nullopt);
// For a JSON object with "id", "status" and "last_seen"; anything else is "offline".
QString getActualUserStatus(const Json &userMap, const QDateTime &now,
                            const std::optional<QDateTime> &asOf = std::nullopt);
// The signed-in user's remembered status while at most 120 s old at `now`, else "offline".
QString ownUserStatus(const QDateTime &now);

struct ActivitySummary
{
    std::optional<QString> icon;
    QString name;
    friend bool operator==(const ActivitySummary &, const ActivitySummary &) = default;
};

// The game a user is playing, unless the user is offline, the name is blank or the activity was
// last updated more than 12 hours before `now`.
std::optional<ActivitySummary> getActiveActivity(const User &user, const QDateTime &now);
std::optional<ActivitySummary> getActiveActivity(const Json &userMap, const QDateTime &now);
// The music a user listens to (only profile maps carry it): a non-blank name updated within the
// 90 s before `now`, unless the user is offline.
std::optional<ActivitySummary> getActiveMusic(const Json &userMap, const QDateTime &now);

// Forgets the remembered own status and the updater (tests).
void resetOwnStatusForTesting();

} // namespace display
