#pragma once
// A text or voice channel of a community server, or a thread under a channel.
#include <QHashFunctions>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/record_rules.h"

class Channel
{
public:
    struct Changes
    {
        rules::Clearable<QString> categoryId;
        std::optional<qint64> position;
    };

    Channel() = default;
    static Channel fromJson(const Json &object);
    Json toJson() const;
    Channel copyWith(const Changes &changes) const;

    const QString &id() const { return m_id; }
    // None: the channel stands outside every category.
    const std::optional<QString> &categoryId() const { return m_categoryId; }
    const QString &name() const { return m_name; }
    // "text" or "voice"; a missing type and "game" read as "text".
    const QString &type() const { return m_type; }
    // "public", "private" or "hidden".
    const QString &visibility() const { return m_visibility; }
    qint64 position() const { return m_position; }
    const std::optional<QString> &createdAt() const { return m_createdAt; }
    // Whether the user may open the channel, when the server says so.
    std::optional<bool> hasAccess() const { return m_hasAccess; }
    const QString &topic() const { return m_topic; }
    // Set for a thread: the channel it lives under.
    const std::optional<QString> &parentChannelId() const { return m_parentChannelId; }
    const std::optional<QString> &threadStarterMessageId() const { return m_threadStarterMessageId; }
    const std::optional<QString> &threadCreatorId() const { return m_threadCreatorId; }
    const std::optional<QString> &lastActivityAt() const { return m_lastActivityAt; }
    bool isPinned() const { return m_isPinned; }
    bool isArchived() const { return m_isArchived; }

    bool isVoice() const { return m_type == QLatin1String("voice"); }

    QString toString() const;
    friend bool operator==(const Channel &a, const Channel &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    std::optional<QString> m_categoryId;
    QString m_name;
    QString m_type = QStringLiteral("text");
    QString m_visibility = QStringLiteral("public");
    qint64 m_position = 0;
    std::optional<QString> m_createdAt;
    std::optional<bool> m_hasAccess;
    QString m_topic;
    std::optional<QString> m_parentChannelId;
    std::optional<QString> m_threadStarterMessageId;
    std::optional<QString> m_threadCreatorId;
    std::optional<QString> m_lastActivityAt;
    bool m_isPinned = true;
    bool m_isArchived = false;
};

inline size_t qHash(const Channel &channel, size_t seed = 0)
{
    return qHash(channel.id(), seed);
}
