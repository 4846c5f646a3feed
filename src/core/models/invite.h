/*
 * A value type for one invite, filled by its static reader and identified by its id alone in
 * equality and hashing.
 */
#pragma once
// An invite code of a community server.
#include <QHashFunctions>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"

class Invite
{
public:
    Invite() = default;
    static Invite fromJson(const Json &object);
    Json toJson() const;

    const QString &id() const { return m_id; }
    const QString &code() const { return m_code; }
    const QString &createdBy() const { return m_createdBy; }
    // None or 0: no use limit.
    std::optional<qint64> maxUses() const { return m_maxUses; }
    // Nothing here compares this with the limit; a caller must first rule out both none and 0,
    // since 3 uses against a limit of 0 is still allowed.
    qint64 uses() const { return m_uses; }
    // None or empty: never expires.
    const std::optional<QString> &expiresAt() const { return m_expiresAt; }
    const QString &createdAt() const { return m_createdAt; }

    QString toString() const;
    friend bool operator==(const Invite &a, const Invite &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    QString m_code;
    QString m_createdBy;
    std::optional<qint64> m_maxUses;
    qint64 m_uses = 0;
    std::optional<QString> m_expiresAt;
    QString m_createdAt;
};

// Uses the id because operator== does; the two must change together.
inline size_t qHash(const Invite &invite, size_t seed = 0)
{
    return qHash(invite.id(), seed);
}
