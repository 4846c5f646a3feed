#include "core/utils/format/status_helper.h"

#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/models/record_rules.h"
#include "core/models/user.h"
#include "core/utils/text/text_basics.h"

namespace display {
namespace {

const QString kOffline = QStringLiteral("offline");

struct OwnStatus
{
    std::optional<QString> userId;
    std::optional<QString> status;
    qint64 atMs = 0;
    PresenceUpdater updater;
};

OwnStatus &own()
{
    static OwnStatus s;
    return s;
}

// The user of the session made last (none while signed out).
std::optional<QString> &signedInUser()
{
    static std::optional<QString> user;
    return user;
}

std::optional<QString> ownStatusFor(const std::optional<QString> &userId, const QDateTime &now)
{
    const OwnStatus &s = own();
    if (!s.status || !userId || s.userId != userId)
        return std::nullopt;
    if (signedInUser() != userId)
        return std::nullopt;
    if (now.toMSecsSinceEpoch() - s.atMs > std::chrono::milliseconds(kPresenceFresh).count())
        return std::nullopt;
    return s.status;
}

QString statusFromLastSeen(const QString &status, const std::optional<QString> &lastSeen, const QDateTime &now,
                           const std::optional<QDateTime> &asOf)
{
    if (!lastSeen)
        return kOffline;
    const auto seen = rules::parseTime(*lastSeen);
    if (!seen)
        return kOffline;
    QDateTime reference = now;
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
    if (!updatedAt || updatedAt->isEmpty())
        return false;
    const auto time = rules::parseTime(*updatedAt);
    return time && time->msecsTo(now) > std::chrono::milliseconds(kActivityStale).count();
}

std::optional<ActivitySummary> summary(const std::optional<QString> &icon, const QString &name)
{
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

reactive::ValueNotifier<int> &ownStatusRevision()
{
    static reactive::ValueNotifier<int> revision{0};
    return revision;
}

void rememberOwnStatus(const std::optional<QString> &userId, const QString &status, qint64 nowMs)
{
    if (!userId || userId->isEmpty())
        return;
    OwnStatus &s = own();
    const bool changed = !(s.userId == userId && s.status == status);
    s.userId = userId;
    s.status = status;
    s.atMs = nowMs;
    if (changed)
        ownStatusRevision().set(ownStatusRevision().value() + 1);
}

QCoro::Task<bool> updateUserStatus(QString status, qint64 nowMs)
{
    rememberOwnStatus(signedInUser(), status, nowMs);
    const PresenceUpdater updater = own().updater;
    if (!updater)
        co_return false;
    auto sending = updater(status);
    const bool sent = co_await std::move(sending);
    co_return sent;
}

void setSignedInUser(std::optional<QString> userId)
{
    signedInUser() = std::move(userId);
}

void setPresenceUpdater(PresenceUpdater updater)
{
    own().updater = std::move(updater);
}

QString getActualUserStatus(const User &user, const QDateTime &now, const std::optional<QDateTime> &asOf)
{
    if (const auto mine = ownStatusFor(user.id(), now))
        return *mine;
    const auto &lastSeen = user.lastSeen();
    return statusFromLastSeen(user.status(), lastSeen ? std::optional<QString>(lastSeen->text()) : std::nullopt, now,
                              asOf);
}

QString getActualUserStatus(const Json &userMap, const QDateTime &now, const std::optional<QDateTime> &asOf)
{
    if (!userMap.is_object())
        return kOffline;
    if (const auto mine = ownStatusFor(textAt(userMap, "id"), now))
        return *mine;
    return statusFromLastSeen(textAt(userMap, "status").value_or(kOffline), textAt(userMap, "last_seen"), now, asOf);
}

QString ownUserStatus(const QDateTime &now)
{
    const auto &id = signedInUser();
    Json map = Json::object();
    if (id)
        map["id"] = *id;
    return getActualUserStatus(map, now);
}

std::optional<ActivitySummary> getActiveActivity(const User &user, const QDateTime &now)
{
    if (getActualUserStatus(user, now) == kOffline)
        return std::nullopt;
    const auto &updated = user.activityUpdatedAt();
    return activityOf(user.activityName(), user.activityIcon(),
                      updated ? std::optional<QString>(updated->text()) : std::nullopt, now);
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
    const auto time = rules::parseTime(*updatedAt);
    if (!time)
        return std::nullopt;
    // Whole seconds since the update.
    if (time->msecsTo(now) / 1000 > kMusicFresh.count())
        return std::nullopt;
    return summary(textAt(userMap, "music_icon"), *name);
}

void resetOwnStatusForTesting()
{
    own() = OwnStatus{};
    ownStatusRevision().set(0);
}

} // namespace display
