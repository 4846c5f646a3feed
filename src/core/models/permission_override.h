#pragma once
// The permission bits one channel allows or denies to one role or one member. The bit sets are
// kept exactly as the server sent them; nothing here checks or combines them.
#include <QHashFunctions>
#include <QString>

#include "core/base/json_fwd.h"

class PermissionOverride
{
public:
    PermissionOverride() = default;
    static PermissionOverride fromJson(const Json &object);
    Json toJson() const;

    const QString &id() const { return m_id; }
    const QString &channelId() const { return m_channelId; }
    // "role" (targetId is a role id) or "member" (targetId is a user id).
    const QString &targetType() const { return m_targetType; }
    const QString &targetId() const { return m_targetId; }
    qint64 allow() const { return m_allow; }
    qint64 deny() const { return m_deny; }

    QString toString() const;
    friend bool operator==(const PermissionOverride &a, const PermissionOverride &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    QString m_channelId;
    QString m_targetType;
    QString m_targetId;
    qint64 m_allow = 0;
    qint64 m_deny = 0;
};

inline size_t qHash(const PermissionOverride &o, size_t seed = 0)
{
    return qHash(o.id(), seed);
}
