/*
 * Puts a channel's state behind the interface the message list reads: its signals are passed on
 * one to one and each query or command goes straight to it. The state is held by a weak pointer,
 * so once it is destroyed the queries answer as for an empty list with nothing unread and the
 * commands do nothing.
 */
#include "features/chat/chat_list_source.h"

#include "core/chat/channel_chat_state.h"
#include "core/context/session_context.h"

ChannelChatSource::ChannelChatSource(ChannelChatState &state, SessionContext &session, QObject *parent)
    : ChatListSource(parent), m_state(&state), m_session(&session)
{
    // Signal is joined to signal, so the arguments pass through unchanged. The general changed()
    // has no counterpart here: the state names each change.
    connect(&state, &ChannelChatState::listReset, this, &ChatListSource::listReset);
    connect(&state, &ChannelChatState::messagesInserted, this, &ChatListSource::messagesInserted);
    connect(&state, &ChannelChatState::messagesPrepended, this, &ChatListSource::messagesPrepended);
    connect(&state, &ChannelChatState::messagesTrimmed, this, &ChatListSource::messagesTrimmed);
    connect(&state, &ChannelChatState::messageChanged, this, &ChatListSource::messageChanged);
    connect(&state, &ChannelChatState::messageRemoved, this, &ChatListSource::messageRemoved);
    connect(&state, &ChannelChatState::chromeChanged, this, &ChatListSource::chromeChanged);
    connect(&state, &ChannelChatState::scrollToNewestRequested, this, &ChatListSource::scrollToNewestRequested);
    connect(&state, &ChannelChatState::revealRequested, this, &ChatListSource::revealRequested);
    connect(&state, &ChannelChatState::messageIdChanged, this, &ChatListSource::messageIdChanged);
}

std::optional<ChatMessage> ChannelChatSource::replyTargetOf(const QString &messageId) const
{
    // Asks the state instead of looking only among the loaded messages, as the base class does.
    return m_state ? m_state->replyTargetOf(messageId) : std::nullopt;
}

const QList<ChatMessage> &ChannelChatSource::messages() const
{
    // The caller gets a reference, so the empty list has to be a member; a temporary would be gone
    // on return.
    return m_state ? m_state->messages() : m_none;
}

int ChannelChatSource::indexOf(const QString &messageId) const
{
    return m_state ? m_state->indexOf(messageId) : -1;
}

QList<Json> ChannelChatSource::reactionsOf(const QString &messageId) const
{
    return m_state ? m_state->reactionsOf(messageId) : QList<Json>();
}

bool ChannelChatSource::canRetry(const QString &messageId) const
{
    return m_state && m_state->canRetry(messageId);
}

void ChannelChatSource::retry(const QString &messageId)
{
    if (m_state)
        m_state->retry(messageId);
}

int ChannelChatSource::unreadSeparatorIndex() const
{
    return m_state ? m_state->unreadSeparatorIndex() : -1;
}

int ChannelChatSource::unreadAtOpen() const
{
    return m_state ? m_state->unreadAtOpen() : 0;
}

bool ChannelChatSource::unreadDismissed() const
{
    // True without a state, in line with the index -1 and the count 0 above.
    return !m_state || m_state->unreadDismissed();
}

std::optional<QString> ChannelChatSource::highlightedMessageId() const
{
    return m_state ? m_state->highlightedMessageId() : std::nullopt;
}

bool ChannelChatSource::scrolledAway() const
{
    return m_state && m_state->scrolledAway();
}

int ChannelChatSource::unseenCount() const
{
    return m_state ? m_state->unseenCount() : 0;
}

ScrollAnchorKeeper &ChannelChatSource::anchor()
{
    // The spare keeper lets the view hold and take an anchor without asking whether the state is
    // still there.
    return m_state ? m_state->anchor() : m_noAnchor;
}

void ChannelChatSource::onScroll(double offset, double maxExtent)
{
    if (m_state)
        m_state->onScroll(offset, maxExtent);
}

ChannelChatState *ChannelChatSource::channelState() const
{
    return m_state;
}

SessionContext *ChannelChatSource::session() const
{
    // Given out only while the state lives, even if the session outlasts it; may be null either
    // way.
    return m_state ? m_session.data() : nullptr;
}
