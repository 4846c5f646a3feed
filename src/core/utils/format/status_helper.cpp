/*
 * Decides which presence, game and music to show from a user record or a JSON map at a given
 * `now`. A status holds only while the last-seen time is at most 120 s old, and the activity and
 * music readers ask for that status first, so an offline user shows neither. The overloads for a
 * map and for separate values share one check; the one for a record applies the same rule to a
 * time already parsed. The own status is kept apart, with its own time stamp and a revision for
 * listeners.
 */
#include "core/utils/format/status_helper.h"

#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/models/record_rules.h"
#include "core/models/user.h"
#include "core/utils/text/text_basics.h"

namespace display {
namespace {

const QString kOffline = QStringLiteral("offline");

// A missing or unreadable last-seen time gives offline. A time later than the reference yields a
// negative age and so counts as fresh.
QString statusFromLastSeen(const QString &status, const std::optional<QString> &lastSeen, const QDateTime &now,
                           const std::optional<QDateTime> &asOf)
{
    if (!lastSeen)
        return kOffline;
    const auto seen = rules::parseTime(*lastSeen);
    if (!seen)
        return kOffline;
    QDateTime reference = now;
    // The earlier moment is the reference: with `asOf` 100 s and `now` 500 s after the last-seen
    // time, the age is 100 s and the status still holds.
    if (asOf && *asOf < reference)
        reference = *asOf;
    return seen->msecsTo(reference) <= std::chrono::milliseconds(kPresenceFresh).count() ? status : kOffline;
}

std::optional<QString> textAt(const Json &object, const char *key)
{
    const Json *value = json::member(object, key);
    return value ? json::text(*value) : std::nullopt;
}

// Stale: a present, non-empty, readable time more than 12 hours old.
bool isStale(const std::optional<QString> &updatedAt, const QDateTime &now)
{
    // Without a readable time nothing is stale, so the activity stays visible; music, in contrast,
    // requires one.
    if (!updatedAt || updatedAt->isEmpty())
        return false;
    const auto time = rules::parseTime(*updatedAt);
    return time && time->msecsTo(now) > std::chrono::milliseconds(kActivityStale).count();
}

std::optional<ActivitySummary> summary(const std::optional<QString> &icon, const QString &name)
{
    // A blank icon becomes none; a kept icon and the name are passed on untrimmed.
    const bool hasIcon = icon && !text::trimmed(*icon).isEmpty();
    return ActivitySummary{hasIcon ? icon : std::nullopt, name};
}

std::optional<ActivitySummary> activityOf(const std::optional<QString> &name, const std::optional<QString> &icon,
                                          const std::optional<QString> &updatedAt, const QDateTime &now)
{
    if (!name || text::trimmed(*name).isEmpty() || isStale(updatedAt, now))
        return std::nullopt;
    return summary(icon, *name);
}

} // namespace

void OwnStatus::remember(const QString &status, qint64 nowMs)
{
    if (!m_userId || m_userId->isEmpty())
        return;
    // The time is renewed even for an unchanged status, which prolongs its 120 s. The revision
    // moves only on a change, and last, so a listener that reads the status finds the new one.
    const bool changed = m_status != status;
    m_status = status;
    m_atMs = nowMs;
    if (changed)
        m_revision.set(m_revision.value() + 1);
}

QString OwnStatus::statusAt(const QDateTime &now) const
{
    // Expiry shows only when asked for: the revision does not move when the 120 s run out.
    if (!m_status || now.toMSecsSinceEpoch() - m_atMs > std::chrono::milliseconds(kPresenceFresh).count())
        return kOffline;
    return *m_status;
}

QString getActualUserStatus(const User &user, const QDateTime &now, const std::optional<QDateTime> &asOf)
{
    // The record keeps its last-seen time parsed (once); the member pane asks this for thousands.
    const auto &lastSeen = user.lastSeen();
    const std::optional<QDateTime> seen = lastSeen ? lastSeen->time() : std::nullopt;
    if (!seen)
        return kOffline;
    QDateTime reference = now;
    if (asOf && *asOf < reference)
        reference = *asOf;
    return seen->msecsTo(reference) <= std::chrono::milliseconds(kPresenceFresh).count() ? user.status() : kOffline;
}

QString getActualUserStatus(const Json &userMap, const QDateTime &now, const std::optional<QDateTime> &asOf)
{
    if (!userMap.is_object())
        return kOffline;
    // A map without a readable status is offline however recently the user was seen.
    return statusFromLastSeen(textAt(userMap, "status").value_or(kOffline), textAt(userMap, "last_seen"), now, asOf);
}

QString getActualUserStatus(const QString &status, const std::optional<QString> &lastSeen, const QDateTime &now,
                            const std::optional<QDateTime> &asOf)
{
    return statusFromLastSeen(status, lastSeen, now, asOf);
}

std::optional<ActivitySummary> getActiveActivity(const User &user, const QDateTime &now)
{
    if (getActualUserStatus(user, now) == kOffline)
        return std::nullopt;
    const auto &name = user.activityName();
    if (!name || text::trimmed(*name).isEmpty())
        return std::nullopt;
    // Stale: a readable update time more than 12 hours old (kept parsed by the record).
    const auto &updated = user.activityUpdatedAt();
    if (updated && updated->time() &&
        updated->time()->msecsTo(now) > std::chrono::milliseconds(kActivityStale).count())
        return std::nullopt;
    return summary(user.activityIcon(), *name);
}

std::optional<ActivitySummary> getActiveActivity(const Json &userMap, const QDateTime &now)
{
    if (!userMap.is_object() || getActualUserStatus(userMap, now) == kOffline)
        return std::nullopt;
    return activityOf(textAt(userMap, "activity_name"), textAt(userMap, "activity_icon"),
                      textAt(userMap, "activity_updated_at"), now);
}

std::optional<ActivitySummary> getActiveMusic(const Json &userMap, const QDateTime &now)
{
    if (!userMap.is_object() || getActualUserStatus(userMap, now) == kOffline)
        return std::nullopt;
    const auto name = textAt(userMap, "music_name");
    const auto updatedAt = textAt(userMap, "music_updated_at");
    if (!name || text::trimmed(*name).isEmpty() || !updatedAt)
        return std::nullopt;
    // An update in the future gives a negative age and is shown. The division below drops the
    // fraction, so 90.9 s counts as 90 and still passes, while 91 s does not.
    const auto time = rules::parseTime(*updatedAt);
    if (!time)
        return std::nullopt;
    // Whole seconds since the update.
    if (time->msecsTo(now) / 1000 > kMusicFresh.count())
        return std::nullopt;
    return summary(textAt(userMap, "music_icon"), *name);
}

} // namespace display
