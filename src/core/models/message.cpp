#include "core/models/message.h"

void MessageFields::readFields(const Json &object)
{
    m_id = rules::text(object, "id", {});
    m_channelId = rules::text(object, "channel_id", {});
    m_authorId = rules::text(object, {"author_id", "sender_id"}, {});
    m_content = rules::text(object, "content", {});
    m_attachmentUrl = rules::text(object, "attachment_url");
    m_editedAt = rules::timeText(object, "edited_at");
    m_deletedAt = rules::timeText(object, "deleted_at");
    m_replyToId = rules::text(object, "reply_to_id");
    m_createdAt = rules::timeText(object, "created_at", {});
    m_isSystem = rules::flag(object, "is_system");
    m_isPinned = rules::flag(object, "is_pinned");
    m_forwarded = rules::flag(object, "forwarded");
    m_welcomeUserId = rules::text(object, "welcome_user_id");
    m_invokedBy = rules::text(object, "invoked_by");
    m_invokedCommand = rules::text(object, "invoked_command");
    m_welcomeOverlay = decltype(m_welcomeOverlay)(rules::raw(object, "welcome_overlay"));
    m_embeds = decltype(m_embeds)(rules::raw(object, "embeds"));
    m_components = decltype(m_components)(rules::raw(object, "components"));
    m_persona = rules::raw(object, "persona");
    m_sticker = decltype(m_sticker)(rules::raw(object, "sticker"));
    m_attachmentPreview = rules::raw(object, "attachment_preview");
    m_petEvent = decltype(m_petEvent)(rules::raw(object, "pet_event"));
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
    j["edited_at"] = nullable(m_editedAt);
    j["deleted_at"] = nullable(m_deletedAt);
    j["reply_to_id"] = nullable(m_replyToId);
    j["created_at"] = m_createdAt;
    j["forwarded"] = m_forwarded;
    const auto putRaw = [&j](const char *key, const Json &value) {
        if (!value.is_null())
            j[key] = value;
    };
    putRaw("embeds", rawEmbeds());
    putRaw("components", rawComponents());
    putRaw("persona", m_persona);
    putRaw("sticker", rawSticker());
    putRaw("attachment_preview", m_attachmentPreview);
    putRaw("pet_event", rawPetEvent());
    if (m_invokedBy)
        j["invoked_by"] = *m_invokedBy;
    if (m_invokedCommand)
        j["invoked_command"] = *m_invokedCommand;
    return j;
}

QString Message::toString() const
{
    return QStringLiteral("Message(id: ") + m_id + QStringLiteral(", channelId: ") + m_channelId + QLatin1Char(')');
}
