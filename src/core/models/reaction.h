#pragma once
// One emoji's reactions on a message, and one hat tip on a message.
#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/base/json_fwd.h"

class Reaction
{
public:
    Reaction() = default;
    static Reaction fromJson(const Json &object);
    // "people" only when not empty.
    Json toJson() const;

    // A Unicode emoji or a custom emoji token; identifies the reaction.
    const QString &emoji() const { return m_emoji; }
    qint64 count() const { return m_count; }
    // Accounts that reacted.
    const QStringList &userIds() const { return m_userIds; }
    // Names of reactors without an account id here; shown after the accounts.
    const QStringList &people() const { return m_people; }

    QString toString() const;
    friend bool operator==(const Reaction &a, const Reaction &b) { return a.m_emoji == b.m_emoji; }

private:
    QString m_emoji;
    qint64 m_count = 0;
    QStringList m_userIds;
    QStringList m_people;
};

inline size_t qHash(const Reaction &r, size_t seed = 0)
{
    return qHash(r.emoji(), seed);
}

namespace reactions {
// A message keeps at most this many reactions, each with its count and at most kNamed reactors
// named: a message reacted to by a hundred thousand people with ten thousand emoji is drawn and
// held like any other.
inline constexpr qsizetype kKeptPerMessage = 40;
inline constexpr qsizetype kNamed = 20;
// What a message keeps of its reaction list: the first kKeptPerMessage objects, each with at most
// kNamed "user_ids" (`ownId` kept among them when it is there, so "mine" still shows) and kNamed
// "people"; the count stays as the server gave it.
QList<Json> kept(const QList<Json> &list, const QString &ownId);
QList<Json> kept(const QList<Reaction> &list, const QString &ownId);
} // namespace reactions

// A hat tip on a message. Never fails to parse.
class Tipper
{
public:
    static Tipper fromJson(const Json &object);
    const QString &userId() const { return m_userId; }
    const std::optional<QString> &hatId() const { return m_hatId; }

private:
    QString m_userId;
    std::optional<QString> m_hatId;
};
