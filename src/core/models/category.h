/*
 * Holds a category as a value without setters: a move goes through copyWith(), which leaves the
 * original untouched. Equality and hash look at the id alone.
 */
#pragma once
// A named group of channels of a community server.
#include <QHashFunctions>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"

class Category
{
public:
    struct Changes
    {
        std::optional<qint64> position;
    };

    Category() = default;
    static Category fromJson(const Json &object);
    Json toJson() const;
    Category copyWith(const Changes &changes) const;

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    qint64 position() const { return m_position; }
    const std::optional<QString> &createdAt() const { return m_createdAt; }

    QString toString() const;
    // A moved copy still equals its original, so comparing two categories does not reveal a new
    // position.
    friend bool operator==(const Category &a, const Category &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    QString m_name;
    qint64 m_position = 0;
    std::optional<QString> m_createdAt;
};

// Hashes the one field operator== compares; the two must change together.
inline size_t qHash(const Category &category, size_t seed = 0)
{
    return qHash(category.id(), seed);
}
