#pragma once
// Presence as the client shows it: a status counts only while the user was seen in the last
// 120 s; the signed-in account's own recent choice is its session's (OwnStatus). Also the game and
// music a user is showing, when they are still current.
#include <QDateTime>
#include <QString>

#include <chrono>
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

// The signed-in account's own recent choice of status, which the client shows for 120 s whatever
// the cached records say. One per session (PresenceService::ownStatus()), for its account.
class OwnStatus
{
public:
    // `userId`: the account; none (signed out): nothing is ever remembered.
    explicit OwnStatus(std::optional<QString> userId = std::nullopt) : m_userId(std::move(userId)) {}

    // Remembers `status`, set at `nowMs`.
    void remember(const QString &status, qint64 nowMs);
    // The remembered status while at most 120 s old at `now`, else "offline".
    QString statusAt(const QDateTime &now) const;
    // Grows by one whenever the remembered status changes; views of the own presence listen.
    reactive::ValueNotifier<int> &revision() { return m_revision; }

private:
    std::optional<QString> m_userId;
    std::optional<QString> m_status;
    qint64 m_atMs = 0;
    reactive::ValueNotifier<int> m_revision{0};
};

// "online", "away", "busy" or "offline", as of `now`. A record or map whose last-seen time is
// older than 120 s (measured from `asOf` when that is earlier than `now`) is "offline".
QString getActualUserStatus(const User &user, const QDateTime &now,
                            const std::optional<QDateTime> &asOf = std::nullopt);
// For a JSON object with "id", "status" and "last_seen"; anything else is "offline".
QString getActualUserStatus(const Json &userMap, const QDateTime &now,
                            const std::optional<QDateTime> &asOf = std::nullopt);
// For a status and last-seen time kept apart (a conversation's participant record).
QString getActualUserStatus(const QString &status, const std::optional<QString> &lastSeen, const QDateTime &now,
                            const std::optional<QDateTime> &asOf = std::nullopt);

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

} // namespace display
