/*
 * Holds one ban as plain values, compared and hashed by its id alone so that it can serve as a key
 * in Qt's hash containers.
 */
#pragma once
// A ban from a community server.
#include <QHashFunctions>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"

class Ban
{
public:
    Ban() = default;
    static Ban fromJson(const Json &object);
    Json toJson() const;

    const QString &id() const { return m_id; }
    const QString &userId() const { return m_userId; }
    const std::optional<QString> &reason() const { return m_reason; }
    // The user id of the moderator who banned.
    const QString &bannedBy() const { return m_bannedBy; }
    const QString &createdAt() const { return m_createdAt; }

    QString toString() const;
    // Two bans with the same id are equal even when their reason or time differs.
    friend bool operator==(const Ban &a, const Ban &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    QString m_userId;
    std::optional<QString> m_reason;
    QString m_bannedBy;
    QString m_createdAt;
};

// Must use the same field as operator==, since equal bans need equal hashes.
inline size_t qHash(const Ban &ban, size_t seed = 0)
{
    return qHash(ban.id(), seed);
}
