/*
 * Builds chat messages from JSON, from parts or from a plain message, writes them back, and works
 * out what to show for the author. A message may carry a profile of its author and a persona that
 * stands in for that author. The display methods ask the persona first, through activePersona(),
 * and turn to the profile only without one. The small readers at the top accept a null object, so
 * these lookups can be chained without a check at each step.
 */
#include "core/models/chat_message.h"

#include <QSet>

#include "core/l10n/translations.h"

namespace {
std::optional<QString> textMember(const Json *object, const char *key)
{
    if (!object)
        return std::nullopt;
    const Json *v = json::member(*object, key);
    return v ? json::text(*v) : std::nullopt;
}

// The trim serves only the test; the text is returned with its outer spaces.
std::optional<QString> nonBlankMember(const Json &object, const char *key)
{
    auto t = textMember(&object, key);
    return t && !t->trimmed().isEmpty() ? t : std::nullopt;
}

// Only a real JSON true counts: a missing key, 1 or "true" all read as false.
bool trueMember(const Json *object, const char *key)
{
    const Json *v = object ? json::member(*object, key) : nullptr;
    return v && v->is_boolean() && v->get<bool>();
}

QString petAuthorId()
{
    return QString::fromUtf16(kPetAuthorId);
}
} // namespace

ChatMessage ChatMessage::fromJson(const Json &object)
{
    ChatMessage m;
    // The fields shared with other messages are read by readFields(); the lines below add those
    // read for a chat message only.
    m.readFields(object);
    m.m_attachmentKey = rules::text(object, "attachment_key");
    m.m_profiles = rules::object(object, "profiles");
    m.m_isPending = rules::flag(object, "_pending");
    m.m_isFailed = rules::flag(object, "_failed");
    return m;
}

ChatMessage ChatMessage::fromParts(Parts parts)
{
    ChatMessage m;
    m.m_id = std::move(parts.id);
    m.m_channelId = std::move(parts.channelId);
    m.m_authorId = std::move(parts.authorId);
    m.m_content = std::move(parts.content);
    m.m_attachmentUrl = std::move(parts.attachmentUrl);
    m.m_attachmentKey = std::move(parts.attachmentKey);
    m.m_replyToId = std::move(parts.replyToId);
    m.m_createdAt = std::move(parts.createdAt);
    // The block for edit and delete times is allocated only when one of them is set, so other
    // messages go without it.
    if (parts.editedAt || parts.deletedAt) {
        auto rare = std::make_shared<Rare>();
        rare->editedAt = std::move(parts.editedAt);
        rare->deletedAt = std::move(parts.deletedAt);
        m.m_rare = std::move(rare);
    }
    m.m_profiles = std::move(parts.profiles);
    m.m_isPending = parts.isPending;
    m.m_isFailed = parts.isFailed;
    m.m_isSystem = parts.isSystem;
    m.m_forwarded = parts.forwarded;
    return m;
}

ChatMessage ChatMessage::fromMessage(const Message &message, std::optional<Json> profiles)
{
    ChatMessage m;
    // Assigns only the shared base part. The pending and failed flags and the attachment key keep
    // their defaults.
    static_cast<MessageFields &>(m) = message;
    m.m_profiles = std::move(profiles);
    return m;
}

Json ChatMessage::toJson() const
{
    using rules::nullable;
    Json j = Json::object();
    j["id"] = m_id;
    j["channel_id"] = m_channelId;
    j["author_id"] = m_authorId;
    j["content"] = m_content;
    if (m_attachmentKey)
        j["attachment_key"] = *m_attachmentKey;
    j["attachment_url"] = nullable(m_attachmentUrl);
    j["edited_at"] = nullable(editedAt());
    j["deleted_at"] = nullable(deletedAt());
    j["reply_to_id"] = nullable(m_replyToId);
    j["created_at"] = m_createdAt;
    if (m_profiles)
        j["profiles"] = *m_profiles;
    // False flags are left out, and fromJson() reads a missing "_pending" or "_failed" as false,
    // so nothing is lost.
    const auto putTrue = [&j](const char *key, bool value) {
        if (value)
            j[key] = true;
    };
    putTrue("_pending", m_isPending);
    putTrue("_failed", m_isFailed);
    putTrue("is_system", m_isSystem);
    putTrue("is_pinned", m_isPinned);
    putTrue("forwarded", m_forwarded);
    const auto putText = [&j](const char *key, const std::optional<QString> &value) {
        if (value)
            j[key] = *value;
    };
    putText("welcome_user_id", welcomeUserId());
    putText("invoked_by", invokedBy());
    putText("invoked_command", invokedCommand());
    // Here null stands for "not there", so such a key is omitted instead of being written as null.
    const auto putRaw = [&j](const char *key, const Json &value) {
        if (!value.is_null())
            j[key] = value;
    };
    putRaw("welcome_overlay", rawWelcomeOverlay());
    putRaw("embeds", rawEmbeds());
    putRaw("components", rawComponents());
    putRaw("persona", persona());
    putRaw("sticker", rawSticker());
    putRaw("attachment_preview", m_attachmentPreview);
    putRaw("pet_event", rawPetEvent());
    return j;
}

ChatMessage ChatMessage::copyWith(const Changes &changes) const
{
    ChatMessage m = *this;
    m.m_isPending = rules::keepOr(changes.isPending, m_isPending);
    m.m_isFailed = rules::keepOr(changes.isFailed, m_isFailed);
    m.m_isPinned = rules::keepOr(changes.isPinned, m_isPinned);
    // Profiles can be kept, replaced or removed, whereas the flags can only be kept or set.
    m.m_profiles = changes.profiles.applyTo(m_profiles);
    return m;
}

// Lists each author once, in order of first need. Skipped are ids that are not accounts, deleted
// users, pet messages and authors the caller has cached; without a callback nobody counts as
// cached.
QStringList ChatMessage::authorsNeedingProfile(const QList<ChatMessage> &messages,
                                               const std::function<bool(const QString &)> &isCached)
{
    QStringList out;
    QSet<QString> seen;
    for (const ChatMessage &m : messages) {
        const QString &id = m.authorId();
        if (!isAccountId(id) || seen.contains(id) || m.isDeletedUser() || m.isPetMessage())
            continue;
        // A profile marked "_partial" is only a stopgap, so its author is still looked up.
        const bool provisional = m.m_profiles && trueMember(&*m.m_profiles, "_partial");
        if (m.m_profiles && !provisional)
            continue;
        if (isCached && isCached(id))
            continue;
        // An author is marked only when added. If the first message carries a full profile and a
        // later one has none, the later one still puts the author on the list.
        seen.insert(id);
        out.append(id);
    }
    return out;
}

// A persona counts only as an object with a non-blank name. Otherwise the result is null, and the
// methods below behave as if the message had no persona.
const Json *ChatMessage::activePersona() const
{
    const Json &object = persona();
    if (!object.is_object() || !nonBlankMember(object, "name"))
        return nullptr;
    return &object;
}

bool ChatMessage::profileFlag(const char *key) const
{
    return m_profiles && trueMember(&*m_profiles, key);
}

std::optional<QString> ChatMessage::profileText(const char *key) const
{
    return m_profiles ? textMember(&*m_profiles, key) : std::nullopt;
}

std::optional<QString> ChatMessage::personaName() const
{
    return textMember(activePersona(), "name");
}

// The author id and the persona's source must both match; neither alone makes a pet message.
bool ChatMessage::isPetMessage() const
{
    return m_authorId == petAuthorId() && textMember(activePersona(), "source") == QStringLiteral("pet");
}

bool ChatMessage::isUnnamedPet() const
{
    return isPetMessage() && trueMember(activePersona(), "unnamed");
}

QString ChatMessage::displayCreatedAt() const
{
    // The persona's own time is used only if it parses; otherwise the message's creation text is
    // shown.
    if (const auto sentAt = textMember(activePersona(), "sent_at"); sentAt && rules::parseTime(*sentAt))
        return *sentAt;
    return m_createdAt.text();
}

const std::optional<QDateTime> &ChatMessage::shownAtDt() const
{
    // Computed on first use and then kept. The outer optional says the work was done, the inner
    // one whether a time was found, so a text that does not parse is not tried again on each call.
    if (!m_shownAtDt) {
        const auto shown = rules::parseTime(displayCreatedAt());
        m_shownAtDt.emplace(shown ? shown : createdAtDt());
    }
    return *m_shownAtDt;
}

// The order matters. An unnamed pet still has a persona name, so it must be caught before that
// name is used; a persona also wins over the deleted-user label. After that come display name,
// username and the anonymous label.
QString ChatMessage::authorDisplayName() const
{
    if (isUnnamedPet())
        return i18n::tr(QStringLiteral("pet_unnamed"));
    if (const auto name = personaName())
        return *name;
    if (isDeletedUser())
        return i18n::tr(QStringLiteral("deleted_user"));
    if (const auto display = profileText("display_name"))
        return *display;
    if (const auto username = profileText("username"))
        return *username;
    return i18n::tr(QStringLiteral("anonymous"));
}

std::optional<QString> ChatMessage::authorAvatarUrl() const
{
    if (const Json *persona = activePersona()) {
        const auto url = textMember(persona, "avatar_url");
        // A persona without an https picture gets none. Falling back to the profile would show the
        // account's picture beside the persona's name.
        return url && url->startsWith(QLatin1String("https://")) ? url : std::nullopt;
    }
    if (isDeletedUser())
        return std::nullopt;
    return profileText("avatar_url");
}

std::optional<QString> ChatMessage::petAvatarUrl() const
{
    if (!isPetMessage())
        return std::nullopt;
    const auto url = textMember(activePersona(), "avatar_url");
    return url && url->startsWith(QLatin1String("pet://")) ? url : std::nullopt;
}

std::optional<QString> ChatMessage::petVisitId() const
{
    if (!isPetMessage())
        return std::nullopt;
    const auto visit = textMember(activePersona(), "visit");
    return visit && !visit->isEmpty() ? visit : std::nullopt;
}

std::optional<QString> ChatMessage::personaSourceLabel() const
{
    const auto source = textMember(activePersona(), "source");
    // Pets get no label, and neither does a message without a persona, for which the source reads
    // as none.
    if (!source || source->isEmpty() || *source == QLatin1String("pet"))
        return std::nullopt;
    if (*source == QLatin1String("discord"))
        return QStringLiteral("Discord");
    // Other sources are shown with a capital first letter: "bridge" becomes "Bridge".
    return source->left(1).toUpper() + source->mid(1);
}

std::optional<Json> ChatMessage::pendingUpload() const
{
    // Once the attachment is there, an "uploading" entry left in the persona no longer counts.
    if (hasAttachment())
        return std::nullopt;
    const Json *persona = activePersona();
    const Json *uploading = persona ? json::member(*persona, "uploading") : nullptr;
    return uploading && uploading->is_object() ? std::optional<Json>(*uploading) : std::nullopt;
}

std::optional<QString> ChatMessage::welcomeOverlayName() const
{
    const Json &overlay = rawWelcomeOverlay();
    if (!overlay.is_object())
        return std::nullopt;
    // The overlay's text comes first and its name is the fallback; a blank text counts as missing.
    if (auto text = nonBlankMember(overlay, "text"))
        return text;
    return nonBlankMember(overlay, "name");
}

QString ChatMessage::toString() const
{
    return QStringLiteral("ChatMessage(id: ") + m_id + QStringLiteral(", channelId: ") + m_channelId + QLatin1Char(')');
}
