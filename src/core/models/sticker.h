#pragma once
// A server sticker: a larger image a message can carry in place of text.
#include <QHashFunctions>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"

class Sticker
{
public:
    Sticker() = default;
    // Throws RecordParseError for a text key of another kind or a "width"/"height" that is not a
    // number; "server_id" never fails.
    static Sticker fromJson(const Json &object);
    // None for a non-object and for a sticker without id or URL; an object breaking the rules
    // throws as fromJson (a typed view of a message's raw sticker turns that into none).
    static std::optional<Sticker> tryParse(const Json &value);
    // id, server_id (when present), name, url, animated: the form a sent message carries.
    Json toJson() const;

    // An empty query (after trimming) matches all; else the lower-case name contains the
    // lower-case query, or the emoji equals the trimmed query as typed.
    bool matches(const QString &query) const;

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QString &url() const { return m_url; }
    bool animated() const { return m_animated; }
    const QString &emoji() const { return m_emoji; }
    const std::optional<QString> &serverId() const { return m_serverId; }
    // Pixels; 0 when not given.
    qint64 width() const { return m_width; }
    qint64 height() const { return m_height; }

    QString toString() const;
    friend bool operator==(const Sticker &a, const Sticker &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    QString m_name;
    QString m_url;
    bool m_animated = false;
    QString m_emoji;
    std::optional<QString> m_serverId;
    qint64 m_width = 0;
    qint64 m_height = 0;
};

inline size_t qHash(const Sticker &s, size_t seed = 0)
{
    return qHash(s.id(), seed);
}
