/*
 * Reads the fields shared by message types and converts whole messages to and from JSON. Values
 * that few messages carry are collected in a separate part, which is allocated only if at least
 * one is present and is constant from then on. The accessors reach it through one function that
 * substitutes an empty part, so callers need no null check. Writing uses the raw nested values
 * rather than their typed views.
 */
#include "core/models/message.h"

const MessageFields::Rare &MessageFields::rare() const
{
    // One empty part serves every message without rare values, and being static it outlives the
    // references the accessors return.
    static const Rare none;
    return m_rare ? *m_rare : none;
}

void MessageFields::readFields(const Json &object)
{
    m_id = rules::text(object, "id", {});
    m_channelId = rules::text(object, "channel_id", {});
    m_authorId = rules::text(object, {"author_id", "sender_id"}, {});
    m_content = rules::text(object, "content", {});
    m_attachmentUrl = rules::text(object, "attachment_url");
    m_replyToId = rules::text(object, "reply_to_id");
    m_createdAt = rules::timeText(object, "created_at", {});
    m_isSystem = rules::flag(object, "is_system");
    m_isPinned = rules::flag(object, "is_pinned");
    m_forwarded = rules::flag(object, "forwarded");
    m_embeds = decltype(m_embeds)(rules::raw(object, "embeds"));
    m_attachmentPreview = rules::raw(object, "attachment_preview");

    Rare rare;
    rare.editedAt = rules::timeText(object, "edited_at");
    rare.deletedAt = rules::timeText(object, "deleted_at");
    rare.welcomeUserId = rules::text(object, "welcome_user_id");
    rare.invokedBy = rules::text(object, "invoked_by");
    rare.invokedCommand = rules::text(object, "invoked_command");
    rare.welcomeOverlay = decltype(rare.welcomeOverlay)(rules::raw(object, "welcome_overlay"));
    rare.components = decltype(rare.components)(rules::raw(object, "components"));
    rare.persona = rules::raw(object, "persona");
    rare.sticker = decltype(rare.sticker)(rules::raw(object, "sticker"));
    rare.petEvent = decltype(rare.petEvent)(rules::raw(object, "pet_event"));
    // Each member of Rare has to appear in this test: one left out would be lost whenever it is
    // the only rare value in a message.
    const bool any = rare.editedAt || rare.deletedAt || rare.welcomeUserId || rare.invokedBy || rare.invokedCommand ||
                     rare.welcomeOverlay.isPresent() || rare.components.isPresent() || !rare.persona.is_null() ||
                     rare.sticker.isPresent() || rare.petEvent.isPresent();
    if (!any) {
        // Clears what an earlier read into the same object may have left; without it old values
        // would show through.
        m_rare.reset();
        return;
    }
    // Built now: once shared, the part is only read.
    if (rare.editedAt)
        rare.editedAt->time();
    if (rare.deletedAt)
        rare.deletedAt->time();
    // The calls matter for building the views, not for their results. The embeds are not built
    // here because they sit in the message itself, outside the shared part.
    rare.welcomeOverlay.view();
    rare.components.view();
    rare.sticker.view();
    rare.petEvent.view();
    // Moved in last, after the building above, since the part is const from here on.
    m_rare = std::make_shared<const Rare>(std::move(rare));
}

Message Message::fromJson(const Json &object)
{
    Message m;
    m.readFields(object);
    return m;
}

Json Message::toJson() const
{
    using rules::nullable;
    Json j = Json::object();
    j["id"] = m_id;
    j["channel_id"] = m_channelId;
    j["author_id"] = m_authorId;
    j["content"] = m_content;
    j["attachment_url"] = nullable(m_attachmentUrl);
    // Unset times still get their key, unlike the nested values below, which are left out when
    // null.
    j["edited_at"] = nullable(editedAt());
    j["deleted_at"] = nullable(deletedAt());
    j["reply_to_id"] = nullable(m_replyToId);
    j["created_at"] = m_createdAt;
    j["forwarded"] = m_forwarded;
    // Takes raw values, so a sticker that does not parse is still written back as it came although
    // sticker() reports none.
    const auto putRaw = [&j](const char *key, const Json &value) {
        if (!value.is_null())
            j[key] = value;
    };
    putRaw("embeds", rawEmbeds());
    putRaw("components", rawComponents());
    putRaw("persona", persona());
    putRaw("sticker", rawSticker());
    putRaw("attachment_preview", m_attachmentPreview);
    putRaw("pet_event", rawPetEvent());
    if (invokedBy())
        j["invoked_by"] = *invokedBy();
    if (invokedCommand())
        j["invoked_command"] = *invokedCommand();
    return j;
}

QString Message::toString() const
{
    return QStringLiteral("Message(id: ") + m_id + QStringLiteral(", channelId: ") + m_channelId + QLatin1Char(')');
}
