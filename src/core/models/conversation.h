#pragma once
// A direct-message conversation on the central service (one-to-one, a group, or the user's notes to
// self) with its participants and newest message.
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/dm_message.h"

class Participant
{
public:
    Participant() = default;
    static Participant fromJson(const Json &object);
    Json toJson() const;

    const QString &userId() const { return m_userId; }
    const QString &username() const { return m_username; }
    const std::optional<QString> &displayName() const { return m_displayName; }
    const std::optional<QString> &avatarUrl() const { return m_avatarUrl; }
    // Up to when this participant has read the conversation.
    const std::optional<QString> &lastReadAt() const { return m_lastReadAt; }
    const QString &joinedAt() const { return m_joinedAt; }
    // Presence and last-seen time, when the server includes them.
    const std::optional<QString> &status() const { return m_status; }
    const std::optional<QString> &lastSeen() const { return m_lastSeen; }

    QString toString() const;
    friend bool operator==(const Participant &a, const Participant &b) { return a.m_userId == b.m_userId; }

private:
    QString m_userId;
    QString m_username;
    std::optional<QString> m_displayName;
    std::optional<QString> m_avatarUrl;
    std::optional<QString> m_lastReadAt;
    QString m_joinedAt;
    std::optional<QString> m_status;
    std::optional<QString> m_lastSeen;
};

inline size_t qHash(const Participant &p, size_t seed = 0)
{
    return qHash(p.userId(), seed);
}

class Conversation
{
public:
    struct Changes
    {
        rules::Clearable<DmMessage> lastMessage;
    };

    Conversation() = default;
    static Conversation fromJson(const Json &object);
    Json toJson() const;
    // The direct-message service puts the opened last message of an encrypted conversation here.
    Conversation copyWith(const Changes &changes) const;

    const QString &id() const { return m_id; }
    bool isGroup() const { return m_isGroup; }
    // The user's conversation with themself.
    bool isSelf() const { return m_isSelf; }
    const std::optional<QString> &name() const { return m_name; }
    const QString &createdBy() const { return m_createdBy; }
    const QString &createdAt() const { return m_createdAt; }
    const QString &updatedAt() const { return m_updatedAt; }
    const QList<Participant> &participants() const { return m_participants; }
    // The newest message as the server sent it (still sealed in an encrypted conversation).
    const std::optional<DmMessage> &lastMessage() const { return m_lastMessage; }
    qint64 unreadCount() const { return m_unreadCount; }
    // From when the conversation is end-to-end encrypted; none for a plain conversation.
    const std::optional<QString> &e2eeSince() const { return m_e2eeSince; }
    // A message request the user has not accepted yet.
    bool requestPending() const { return m_requestPending; }

    QString toString() const;
    friend bool operator==(const Conversation &a, const Conversation &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    bool m_isGroup = false;
    bool m_isSelf = false;
    std::optional<QString> m_name;
    QString m_createdBy;
    QString m_createdAt;
    QString m_updatedAt;
    QList<Participant> m_participants;
    std::optional<DmMessage> m_lastMessage;
    qint64 m_unreadCount = 0;
    std::optional<QString> m_e2eeSince;
    bool m_requestPending = false;
};

inline size_t qHash(const Conversation &c, size_t seed = 0)
{
    return qHash(c.id(), seed);
}
