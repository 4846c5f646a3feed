#pragma once
// A channel message as the channel view holds it: the server's fields, the author's profile object
// as merged for display, and the client's own send state ("_pending", "_failed", local only).
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "core/models/message.h"

class ChatMessage : public MessageFields
{
public:
    struct Changes
    {
        std::optional<bool> isPending;
        std::optional<bool> isFailed;
        std::optional<bool> isPinned;
        rules::Clearable<Json> profiles;
    };

    // A message that is no channel's own, drawn by the same bubbles (a direct message).
    struct Parts
    {
        QString id;
        QString channelId;
        QString authorId;
        QString content;
        std::optional<QString> attachmentUrl;
        std::optional<QString> attachmentKey;
        std::optional<QString> replyToId;
        rules::TimeText createdAt;
        std::optional<rules::TimeText> editedAt;
        std::optional<rules::TimeText> deletedAt;
        std::optional<Json> profiles;
        bool isPending = false;
        bool isFailed = false;
        bool isSystem = false;
        bool forwarded = false;
    };

    ChatMessage() = default;
    static ChatMessage fromParts(Parts parts);
    // Built from a socket frame, a posted poll's reply or a saved reply draft.
    static ChatMessage fromJson(const Json &object);
    // Every field of `message`, the given profile object, no attachment key, not pending or failed.
    static ChatMessage fromMessage(const Message &message, std::optional<Json> profiles);
    Json toJson() const;
    ChatMessage copyWith(const Changes &changes) const;

    // The author ids, first seen first and without repeats, whose profile must still be fetched:
    // real accounts (not deleted, not the pet) whose profile is absent or provisional and for which
    // `isCached` says no.
    static QStringList authorsNeedingProfile(const QList<ChatMessage> &messages,
                                             const std::function<bool(const QString &)> &isCached);

    const std::optional<QString> &attachmentKey() const { return m_attachmentKey; }
    // The author's profile as merged for display ("display_name", "username", "avatar_url",
    // "is_guest", "is_bot", "_deleted", "_partial").
    const std::optional<Json> &profiles() const { return m_profiles; }
    bool isPending() const { return m_isPending; }
    bool isFailed() const { return m_isFailed; }

    bool hasAttachment() const { return m_attachmentUrl && !m_attachmentUrl->isEmpty(); }
    // The persona's name when the message is shown under a persona (an object with a name that is
    // not blank).
    std::optional<QString> personaName() const;
    bool isPetMessage() const;
    bool isUnnamedPet() const;
    bool isDeletedUser() const { return profileFlag("_deleted"); }
    bool authorIsGuest() const { return profileFlag("is_guest"); }
    bool authorIsBot() const { return profileFlag("is_bot"); }
    bool isSticker() const { return sticker().has_value(); }
    // An imported message's first sending time when it parses, else the creation time text.
    QString displayCreatedAt() const;
    // The time of displayCreatedAt, else createdAtDt.
    const std::optional<QDateTime> &shownAtDt() const;
    QString authorDisplayName() const;
    std::optional<QString> authorAvatarUrl() const;
    // The pet's portrait ("pet://") and the id of its visit, for a pet message.
    std::optional<QString> petAvatarUrl() const;
    std::optional<QString> petVisitId() const;
    // "Discord" for an imported message, else the persona's source capitalised; none for the pet
    // and for messages without persona.
    std::optional<QString> personaSourceLabel() const;
    // An attachment still being uploaded for an imported message.
    std::optional<Json> pendingUpload() const;
    // The welcome overlay's text, else its name, when not blank.
    std::optional<QString> welcomeOverlayName() const;

    QString toString() const;
    friend bool operator==(const ChatMessage &a, const ChatMessage &b) { return a.m_id == b.m_id; }

private:
    // The persona object when the message has one, else null.
    const Json *activePersona() const;
    bool profileFlag(const char *key) const;
    std::optional<QString> profileText(const char *key) const;

    std::optional<QString> m_attachmentKey;
    std::optional<Json> m_profiles;
    bool m_isPending = false;
    bool m_isFailed = false;
    mutable std::optional<std::optional<QDateTime>> m_shownAtDt;
};

inline size_t qHash(const ChatMessage &message, size_t seed = 0)
{
    return qHash(message.id(), seed);
}
