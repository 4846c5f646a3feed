#include "features/dm/dm_list_source.h"

#include "core/context/session_context.h"
#include "core/dm/dm_call_text.h"
#include "core/dm/dm_chat_state.h"
#include "core/dm/dm_outbox.h"

namespace dm_view {

int unreadSeparatorIndex(const QList<DmMessage> &messages, int unread, const QString &me)
{
    if (unread <= 0 || messages.isEmpty())
        return -1;
    int count = 0;
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages[i].senderId() != me && ++count >= unread)
            return int(i);
    }
    return 0;
}

namespace {

Json nullable(const std::optional<QString> &text)
{
    return text ? Json(*text) : Json(nullptr);
}

// The channel-message record a bubble draws for `m`.
ChatMessage recordOf(const DmMessage &m, const QString &me, const Names &names)
{
    const bool mine = !me.isEmpty() && m.senderId() == me;
    const QString name = mine ? names.mine : names.title;
    Json j = {{"id", m.id()},
              {"channel_id", m.conversationId()},
              {"author_id", m.senderId()},
              {"content", m.isCallLine() ? dm::callLineText(m, mine, name) : m.content()},
              {"attachment_url", nullable(m.resolvedAttachmentUrl())},
              {"edited_at", m.editedAt() ? Json(m.editedAt()->text()) : Json(nullptr)},
              {"deleted_at", m.deletedAt() ? Json(m.deletedAt()->text()) : Json(nullptr)},
              {"reply_to_id", nullable(m.replyToId())},
              {"created_at", m.createdAt().text()},
              {"profiles",
               {{"display_name", name}, {"avatar_url", nullable(mine ? names.myAvatarUrl : names.partnerAvatarUrl)}}}};
    if (m.attachmentKey())
        j["attachment_key"] = *m.attachmentKey();
    if (m.isPending())
        j["_pending"] = true;
    if (m.isFailed())
        j["_failed"] = true;
    if (m.isCallLine())
        j["is_system"] = true;
    if (m.forwarded())
        j["forwarded"] = true;
    return ChatMessage::fromJson(j);
}

} // namespace

DmListSource::DmListSource(SessionContext &session, dm::DmChatState &state, QObject *parent)
    : ChatListSource(parent), m_state(&state), m_session(&session)
{
    m_names.mine = QStringLiteral("Me");
    m_names.title = QStringLiteral("User");
    rebuild();
    connect(&state, &dm::DmChatState::changed, this, [this] {
        rebuild();
        Q_EMIT changed();
    });
    connect(&state, &dm::DmChatState::scrollToNewestRequested, this, &ChatListSource::scrollToNewestRequested);
}

void DmListSource::setNames(const Names &names)
{
    if (names == m_names)
        return;
    m_names = names;
    rebuild();
    Q_EMIT changed();
}

void DmListSource::dismissUnread()
{
    if (m_unreadDismissed)
        return;
    m_unreadDismissed = true;
    Q_EMIT changed();
}

void DmListSource::setHighlighted(const std::optional<QString> &messageId)
{
    if (m_highlighted == messageId)
        return;
    m_highlighted = messageId;
    Q_EMIT changed();
}

void DmListSource::rebuild()
{
    m_messages.clear();
    if (!m_state)
        return;
    m_me = m_session ? m_session->dms().ownUserId().value_or(QString()) : QString();
    const QList<DmMessage> &messages = m_state->messages();
    m_messages.reserve(messages.size());
    for (const DmMessage &m : messages)
        m_messages.append(recordOf(m, m_me, m_names));
    m_separator = dm_view::unreadSeparatorIndex(messages, m_state->unreadAtOpen(), m_me);
    // Call lines never carry the separator.
    if (m_separator >= 0 && messages[m_separator].isCallLine())
        m_separator = -1;
}

int DmListSource::indexOf(const QString &messageId) const
{
    return m_state ? m_state->indexOf(messageId) : -1;
}

QList<Json> DmListSource::reactionsOf(const QString &messageId) const
{
    return m_state ? m_state->reactionsOf(messageId) : QList<Json>();
}

bool DmListSource::canRetry(const QString &messageId) const
{
    return m_state && m_state->canRetry(messageId);
}

void DmListSource::retry(const QString &messageId)
{
    if (m_state)
        m_state->retry(messageId);
}

int DmListSource::unreadAtOpen() const
{
    return m_state ? m_state->unreadAtOpen() : 0;
}

bool DmListSource::scrolledAway() const
{
    return m_state && !m_state->isFollowingNewest();
}

ScrollAnchorKeeper &DmListSource::anchor()
{
    return m_state ? m_state->anchor() : m_noAnchor;
}

void DmListSource::onScroll(double offset, double maxExtent)
{
    if (m_state)
        m_state->onScroll(offset, maxExtent);
}

} // namespace dm_view
