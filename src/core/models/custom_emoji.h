#pragma once
// An image emoji, personal or of a community server, and its token in message text.
#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"

class CustomEmoji
{
public:
    // Only these can change; none keeps the current value.
    struct Changes
    {
        std::optional<QString> sourceServerId;
        std::optional<QString> url;
    };

    CustomEmoji() = default;
    // Throws RecordParseError for a text key of another kind, "animated" that is neither true nor
    // false, or "file_size" that is not an integer. "created_at" never fails.
    static CustomEmoji fromJson(const Json &object);
    CustomEmoji copyWith(const Changes &changes) const;

    // "<", "a" when animated, ":", name, ":", id, then "@" and the server id when there is one
    // (`serverId`, else the emoji's own server), ">".
    QString toToken(const std::optional<QString> &serverId = std::nullopt) const;

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QString &url() const { return m_url; }
    bool animated() const { return m_animated; }
    std::optional<qint64> fileSize() const { return m_fileSize; }
    const std::optional<QString> &mimeType() const { return m_mimeType; }
    // Parsed when the record is built; none when absent or not a date-time.
    const std::optional<QDateTime> &createdAt() const { return m_createdAt; }
    // None for a personal emoji.
    const std::optional<QString> &sourceServerId() const { return m_sourceServerId; }

    QString toString() const;
    friend bool operator==(const CustomEmoji &a, const CustomEmoji &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    QString m_name;
    QString m_url;
    bool m_animated = false;
    std::optional<qint64> m_fileSize;
    std::optional<QString> m_mimeType;
    std::optional<QDateTime> m_createdAt;
    std::optional<QString> m_sourceServerId;
};

inline size_t qHash(const CustomEmoji &e, size_t seed = 0)
{
    return qHash(e.id(), seed);
}
