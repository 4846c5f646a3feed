#pragma once
// A user's membership of a community server (nickname, server avatar, roles, embedded profile,
// bot flags, timeout) and the running timeout itself.
#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/role.h"
#include "core/models/user.h"

class MemberTimeout
{
public:
    MemberTimeout(QDateTime until, QString reason);

    // None for a value that is not an object, and when "until" (in its text form) is missing,
    // empty or not a date-time. Never throws. Fed member objects, the "member_timed_out" event and
    // the body of a send refused for a timeout.
    static std::optional<MemberTimeout> tryParse(const Json &value);

    // The end of the timeout, in UTC.
    const QDateTime &until() const { return m_until; }
    // Empty when the server gave none.
    const QString &reason() const { return m_reason; }

    // Time left by the Clock; zero once it has passed.
    // Left at `nowMs` (milliseconds since the epoch); zero once over.
    std::chrono::milliseconds remaining(qint64 nowMs) const;
    bool hasExpired(qint64 nowMs) const { return remaining(nowMs) == std::chrono::milliseconds::zero(); }
    // An automatic timeout for sending too quickly.
    bool isAutomatic() const { return m_reason == QLatin1String("spam"); }

private:
    QDateTime m_until;
    QString m_reason;
};

class Member
{
public:
    Member() = default;
    static Member fromJson(const Json &object);
    Json toJson() const;

    const QString &id() const { return m_id; }
    const QString &userId() const { return m_userId; }
    // The member's own name and picture in this server.
    const std::optional<QString> &nickname() const { return m_nickname; }
    const std::optional<QString> &avatarUrl() const { return m_avatarUrl; }
    const QString &joinedAt() const { return m_joinedAt; }
    const QList<Role> &roles() const { return m_roles; }
    // The hat the member chose among the hats its roles grant.
    const std::optional<QString> &wornHatId() const { return m_wornHatId; }
    // The user's global profile as the server embeds it.
    const std::optional<User> &profile() const { return m_profile; }
    // The worn cosmetics of the profile, or none without one.
    WornRecord worn() const { return m_profile ? m_profile->worn() : WornRecord{}; }
    bool isOwner() const { return m_isOwner; }
    bool isBot() const { return m_isBot; }
    bool botOnline() const { return m_botOnline; }
    const std::optional<MemberTimeout> &timeout() const { return m_timeout; }

    // The nickname when not empty, else the profile's display name (even empty), else its
    // username, else the translated "user".
    QString effectiveName() const;
    // The member's own avatar made absolute against `serverBaseUrl` (the API base of the server
    // the member record came from), else the profile's avatar; none without either.
    std::optional<QString> effectiveAvatarUrl(const QString &serverBaseUrl) const;
    // The profile's worn catalogue hat, else the hat chosen among those the roles grant.
    std::optional<QString> wornHat() const;

    QString toString() const;
    friend bool operator==(const Member &a, const Member &b) { return a.m_userId == b.m_userId; }

private:
    QString m_id;
    QString m_userId;
    std::optional<QString> m_nickname;
    std::optional<QString> m_avatarUrl;
    QString m_joinedAt;
    QList<Role> m_roles;
    std::optional<QString> m_wornHatId;
    std::optional<User> m_profile;
    bool m_isOwner = false;
    bool m_isBot = false;
    bool m_botOnline = false;
    std::optional<MemberTimeout> m_timeout;
};

inline size_t qHash(const Member &member, size_t seed = 0)
{
    return qHash(member.userId(), seed);
}
