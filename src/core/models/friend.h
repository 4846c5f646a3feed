/*
 * Holds two plain value types that are filled by their static readers and expose no setters. The
 * friendship record carries ids and a status of its own and may embed the other user's profile.
 * Both types take their identity from the id alone, in equality as in hashing, so they can serve
 * as keys in Qt's hash containers.
 */
#pragma once
// A friendship or friend request as the friends service lists it, with the other user's profile.
#include <QHashFunctions>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/record_rules.h"

class FriendProfile
{
public:
    FriendProfile() = default;
    static FriendProfile fromJson(const Json &object);
    Json toJson() const;

    const QString &id() const { return m_id; }
    const QString &username() const { return m_username; }
    // None means that no tag is set, which differs from a present but empty text; the other
    // optional texts here follow the same rule.
    const std::optional<QString> &tag() const { return m_tag; }
    const std::optional<QString> &displayName() const { return m_displayName; }
    const std::optional<QString> &avatarUrl() const { return m_avatarUrl; }
    const QString &status() const { return m_status; }
    // An empty text when not given.
    const rules::TimeText &lastSeen() const { return m_lastSeen; }
    const std::optional<QString> &statusMessage() const { return m_statusMessage; }

    QString toString() const;
    // Equal means the same user, not the same content: two profiles with id "7" are equal even if
    // one is online and the other offline. To detect a change, compare the fields themselves.
    friend bool operator==(const FriendProfile &a, const FriendProfile &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    QString m_username;
    std::optional<QString> m_tag;
    std::optional<QString> m_displayName;
    std::optional<QString> m_avatarUrl;
    // Matches the fallback in fromJson, so a default-built profile and one read without a status
    // agree.
    QString m_status = QStringLiteral("offline");
    rules::TimeText m_lastSeen;
    std::optional<QString> m_statusMessage;
};

class Friend
{
public:
    Friend() = default;
    static Friend fromJson(const Json &object);
    Json toJson() const;

    const QString &id() const { return m_id; }
    const QString &userId() const { return m_userId; }
    const QString &friendId() const { return m_friendId; }
    // The friendship's status word as the server sends it.
    const QString &status() const { return m_status; }
    const rules::TimeText &createdAt() const { return m_createdAt; }
    // The other user's profile (the wire key "friend").
    const std::optional<FriendProfile> &friendProfile() const { return m_friend; }

    QString toString() const;
    // Compares the record's own id, not the user ids; two default-built records, both with an
    // empty id, are equal.
    friend bool operator==(const Friend &a, const Friend &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    QString m_userId;
    QString m_friendId;
    QString m_status;
    rules::TimeText m_createdAt;
    std::optional<FriendProfile> m_friend;
};

// Has to hash the same field that operator== compares; otherwise equal profiles could land in
// different buckets and lookups would miss them.
inline size_t qHash(const FriendProfile &p, size_t seed = 0)
{
    return qHash(p.id(), seed);
}
inline size_t qHash(const Friend &f, size_t seed = 0)
{
    return qHash(f.id(), seed);
}
