#pragma once
// A role of a community server: a named set of permission bits with colour, icon and hat.
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"

class Role
{
public:
    Role() = default;
    static Role fromJson(const Json &object);
    Json toJson() const;

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    // "#" and six hexadecimal digits, or empty for a role without colour; callers parse it.
    const QString &color() const { return m_color; }
    // Orders roles; callers sort.
    qint64 position() const { return m_position; }
    // Permission bits in the server's numbering, as received.
    qint64 permissions() const { return m_permissions; }
    // The role every member has.
    bool isDefault() const { return m_isDefault; }
    // The catalogue hat the role grants.
    const std::optional<QString> &hatId() const { return m_hatId; }
    const std::optional<QString> &iconUrl() const { return m_iconUrl; }
    const std::optional<QString> &createdAt() const { return m_createdAt; }

    QString toString() const;
    friend bool operator==(const Role &a, const Role &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    QString m_name;
    QString m_color;
    qint64 m_position = 0;
    qint64 m_permissions = 0;
    bool m_isDefault = false;
    std::optional<QString> m_hatId;
    std::optional<QString> m_iconUrl;
    std::optional<QString> m_createdAt;
};

inline size_t qHash(const Role &role, size_t seed = 0)
{
    return qHash(role.id(), seed);
}

// The hat a member wears among the hats its roles grant (the granted hats are the roles' hats,
// highest position first): the chosen id when granted, none when the chosen id is an empty text,
// else the first granted hat, else none.
std::optional<QString> legacyResolveWornHat(const QList<Role> &roles, const std::optional<QString> &chosenHatId);
