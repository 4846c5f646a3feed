#include "core/models/dm_message.h"

namespace {
std::optional<rules::TimeText> toTimeText(const std::optional<QString> &text)
{
    return text ? std::optional<rules::TimeText>(rules::TimeText(*text)) : std::nullopt;
}

std::optional<QString> timeTextOf(const std::optional<rules::TimeText> &time)
{
    return time ? std::optional<QString>(time->text()) : std::nullopt;
}
} // namespace

AttachmentRef AttachmentRef::fromJson(const Json &object)
{
    AttachmentRef a;
    a.m_parts.k = rules::text(object, "k");
    a.m_parts.url = rules::text(object, "url");
    a.m_parts.n = rules::text(object, "n", {});
    a.m_parts.m = rules::text(object, "m", QStringLiteral("application/octet-stream"));
    a.m_parts.s = rules::numberAsInteger(object, "s", 0);
    a.m_parts.fk = rules::text(object, "fk");
    a.m_parts.alg = rules::numberAsInteger(object, "alg", 1);
    a.m_parts.w = rules::numberAsInteger(object, "w");
    a.m_parts.h = rules::numberAsInteger(object, "h");
    a.m_parts.dur = rules::numberAsReal(object, "dur");
    if (auto poster = rules::nestedRecord<AttachmentRef>(object, "poster"))
        a.m_poster = std::make_shared<const AttachmentRef>(std::move(*poster));
    return a;
}

Json AttachmentRef::toJson() const
{
    Json j = Json::object();
    if (m_parts.k)
        j["k"] = *m_parts.k;
    if (m_parts.url)
        j["url"] = *m_parts.url;
    j["n"] = m_parts.n;
    j["m"] = m_parts.m;
    j["s"] = m_parts.s;
    if (m_parts.fk)
        j["fk"] = *m_parts.fk;
    j["alg"] = m_parts.alg;
    if (m_parts.w)
        j["w"] = *m_parts.w;
    if (m_parts.h)
        j["h"] = *m_parts.h;
    if (m_parts.dur)
        j["dur"] = *m_parts.dur;
    if (m_poster)
        j["poster"] = m_poster->toJson();
    return j;
}

QString encStateName(EncState state)
{
    switch (state) {
    case EncState::plaintext:
        return QStringLiteral("plaintext");
    case EncState::ok:
        return QStringLiteral("ok");
    case EncState::noKey:
        return QStringLiteral("noKey");
    case EncState::failed:
        return QStringLiteral("failed");
    case EncState::unavailable:
        return QStringLiteral("unavailable");
    }
    return QStringLiteral("plaintext");
}

std::optional<EncState> encStateFromName(const QString &name)
{
    for (EncState s : {EncState::plaintext, EncState::ok, EncState::noKey, EncState::failed, EncState::unavailable})
        if (encStateName(s) == name)
            return s;
    return std::nullopt;
}

DmMessage DmMessage::fromJson(const Json &object)
{
    DmMessage d;
    d.m_id = rules::text(object, "id", {});
    d.m_conversationId = rules::text(object, "conversation_id", {});
    d.m_senderId = rules::text(object, "sender_id", {});
    d.m_content = rules::text(object, "content", {});
    d.m_attachmentKey = rules::text(object, "attachment_key");
    d.m_attachmentUrl = rules::text(object, "attachment_url");
    d.m_createdAt = rules::timeText(object, "created_at", {});
    d.m_deletedAt = rules::timeText(object, "deleted_at");
    d.m_forwarded = rules::flag(object, "forwarded");
    d.m_replyToId = rules::text(object, "reply_to_id");
    d.m_editedAt = rules::timeText(object, "edited_at");
    d.m_clientMsgId = rules::text(object, "client_msg_id");
    if (auto sealed = rules::text(object, "content_enc"); sealed && !sealed->isEmpty())
        d.m_contentEnc = std::move(sealed);
    d.m_encV = rules::numberAsInteger(object, "enc_v");
    const Json *state = rules::value(object, "_enc_state");
    const auto named = state && state->is_string()
                           ? encStateFromName(QString::fromStdString(state->get_ref<const std::string &>()))
                           : std::nullopt;
    d.m_encState = named.value_or(d.m_contentEnc ? EncState::noKey : EncState::plaintext);
    d.m_attachment = rules::nestedRecord<AttachmentRef>(object, "_att");
    d.m_kind = rules::text(object, "kind", QStringLiteral("text"));
    if (const Json *meta = rules::value(object, "meta"); meta && meta->is_object())
        d.m_meta = *meta;
    // "_pending" and "_failed" are never read back: only copyWith sets them.
    return d;
}

Json DmMessage::toJson() const
{
    Json j = Json::object();
    j["id"] = m_id;
    j["conversation_id"] = m_conversationId;
    j["sender_id"] = m_senderId;
    j["content"] = m_content;
    if (m_attachmentKey)
        j["attachment_key"] = *m_attachmentKey;
    j["attachment_url"] = rules::nullable(m_attachmentUrl);
    j["created_at"] = m_createdAt;
    if (m_deletedAt)
        j["deleted_at"] = *m_deletedAt;
    if (m_forwarded)
        j["forwarded"] = true;
    if (m_replyToId)
        j["reply_to_id"] = *m_replyToId;
    if (m_editedAt)
        j["edited_at"] = *m_editedAt;
    if (m_clientMsgId)
        j["client_msg_id"] = *m_clientMsgId;
    if (m_contentEnc)
        j["content_enc"] = *m_contentEnc;
    if (m_encV)
        j["enc_v"] = *m_encV;
    if (m_encState != EncState::plaintext)
        j["_enc_state"] = encStateName(m_encState);
    if (m_attachment)
        j["_att"] = m_attachment->toJson();
    if (m_isPending)
        j["_pending"] = true;
    if (m_isFailed)
        j["_failed"] = true;
    if (m_kind != QLatin1String("text"))
        j["kind"] = m_kind;
    if (m_meta)
        j["meta"] = *m_meta;
    return j;
}

DmMessage DmMessage::copyWith(const Changes &changes) const
{
    DmMessage d = *this;
    d.m_attachment = changes.attachment.applyTo(m_attachment);
    d.m_attachmentKey = changes.attachmentKey.applyTo(m_attachmentKey);
    d.m_attachmentUrl = changes.attachmentUrl.applyTo(m_attachmentUrl);
    d.m_content = rules::keepOr(changes.content, m_content);
    d.m_deletedAt = toTimeText(changes.deletedAt.applyTo(timeTextOf(m_deletedAt)));
    d.m_editedAt = toTimeText(changes.editedAt.applyTo(timeTextOf(m_editedAt)));
    d.m_encState = rules::keepOr(changes.encState, m_encState);
    d.m_isFailed = rules::keepOr(changes.isFailed, m_isFailed);
    d.m_isPending = rules::keepOr(changes.isPending, m_isPending);
    return d;
}

std::chrono::seconds DmMessage::callDuration() const
{
    // A malformed duration must not break the call row that shows it: it reads as zero.
    const Json *duration = m_meta ? rules::value(*m_meta, "duration_s") : nullptr;
    if (!duration)
        return std::chrono::seconds(0);
    return std::chrono::seconds(rules::numberValue(*duration).value_or(0));
}

bool DmMessage::callMissed() const
{
    return m_meta && rules::flag(*m_meta, "missed");
}

std::optional<QString> DmMessage::resolvedAttachmentUrl() const
{
    if (m_attachmentUrl && !m_attachmentUrl->isEmpty())
        return m_attachmentUrl;
    return m_attachment ? m_attachment->url() : std::nullopt;
}

QString DmMessage::toString() const
{
    return QStringLiteral("DmMessage(id: ") + m_id + QStringLiteral(", conversationId: ") + m_conversationId +
           QLatin1Char(')');
}
