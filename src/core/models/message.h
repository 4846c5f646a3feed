#pragma once
// A message of a community channel as the server sends it (history pages, search results, pins,
// reply targets, edits). `MessageFields` holds what it shares with the channel view's
// `ChatMessage`: nested values (sticker, welcome overlay, pet event, components, embeds) are kept
// raw and written back unchanged; their typed views are built on first use, and a malformed one
// reads as none instead of failing the message.
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/models/message_components.h"
#include "core/models/pet_event.h"
#include "core/models/record_rules.h"
#include "core/models/sticker.h"
#include "core/models/welcome_overlay.h"

class MessageFields
{
public:
    const QString &id() const { return m_id; }
    const QString &channelId() const { return m_channelId; }
    // The author's account id; the all-zero id marks a message written by the server's pet.
    const QString &authorId() const { return m_authorId; }
    const QString &content() const { return m_content; }
    // Attachment path or URL; views resolve a path against the community server.
    const std::optional<QString> &attachmentUrl() const { return m_attachmentUrl; }
    const std::optional<rules::TimeText> &editedAt() const { return rare().editedAt; }
    const std::optional<rules::TimeText> &deletedAt() const { return rare().deletedAt; }
    const std::optional<QString> &replyToId() const { return m_replyToId; }
    const rules::TimeText &createdAt() const { return m_createdAt; }
    bool isSystem() const { return m_isSystem; }
    bool isPinned() const { return m_isPinned; }
    bool forwarded() const { return m_forwarded; }
    // The member a welcome row greets.
    const std::optional<QString> &welcomeUserId() const { return rare().welcomeUserId; }
    // Who ran the bot command that produced this message, and its name.
    const std::optional<QString> &invokedBy() const { return rare().invokedBy; }
    const std::optional<QString> &invokedCommand() const { return rare().invokedCommand; }

    // Raw values exactly as received (JSON null when absent).
    const Json &rawWelcomeOverlay() const { return rare().welcomeOverlay.raw(); }
    const Json &rawEmbeds() const { return m_embeds.raw(); }
    const Json &rawComponents() const { return rare().components.raw(); }
    const Json &persona() const { return rare().persona; }
    const Json &rawSticker() const { return rare().sticker.raw(); }
    // Width, height and ThumbHash of an image or video attachment; never read here.
    const Json &attachmentPreview() const { return m_attachmentPreview; }
    const Json &rawPetEvent() const { return rare().petEvent.raw(); }

    // Typed views, built once. Never throw: a value that does not parse gives none / no items.
    const std::optional<Sticker> &sticker() const { return rare().sticker.view(); }
    const std::optional<WelcomeOverlay> &welcomeOverlay() const { return rare().welcomeOverlay.view(); }
    const std::optional<PetEvent> &petEvent() const { return rare().petEvent.view(); }
    const QList<ComponentRow> &components() const { return rare().components.view(); }
    const QList<MessageEmbed> &embeds() const { return m_embeds.view(); }

    // None when the creation time is empty or not a date-time.
    const std::optional<QDateTime> &createdAtDt() const { return m_createdAt.time(); }

protected:
    // Reads the shared keys; throws RecordParseError as the strict rules do.
    void readFields(const Json &object);

    // What few messages carry: an edit or deletion time, a welcome row's member and picture, a
    // bot command's caller, a persona, a sticker, a pet event, components. Held once behind a
    // pointer that copies share (none when a message carries none of it), its views and times
    // built when it is read, so that nothing in it changes once shared.
    struct Rare
    {
        std::optional<rules::TimeText> editedAt;
        std::optional<rules::TimeText> deletedAt;
        std::optional<QString> welcomeUserId;
        std::optional<QString> invokedBy;
        std::optional<QString> invokedCommand;
        rules::RawView<&WelcomeOverlay::tryParse> welcomeOverlay;
        rules::RawView<&ComponentRow::listFrom> components;
        Json persona;
        rules::RawView<&Sticker::tryParse> sticker;
        rules::RawView<&PetEvent::tryParse> petEvent;
    };
    const Rare &rare() const;

    QString m_id;
    QString m_channelId;
    QString m_authorId;
    QString m_content;
    std::optional<QString> m_attachmentUrl;
    std::optional<QString> m_replyToId;
    rules::TimeText m_createdAt;
    rules::RawView<&MessageEmbed::listFrom> m_embeds;
    Json m_attachmentPreview;
    std::shared_ptr<const Rare> m_rare;
    bool m_isSystem = false;
    bool m_isPinned = false;
    bool m_forwarded = false;
};

class Message : public MessageFields
{
public:
    Message() = default;
    static Message fromJson(const Json &object);
    // Leaves out is_system, is_pinned, welcome_user_id and welcome_overlay.
    Json toJson() const;

    QString toString() const;
    friend bool operator==(const Message &a, const Message &b) { return a.m_id == b.m_id; }
};

inline size_t qHash(const Message &message, size_t seed = 0)
{
    return qHash(message.id(), seed);
}
