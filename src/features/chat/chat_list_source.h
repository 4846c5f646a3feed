#pragma once
// What the message list reads: the messages oldest first as channel-message records, their
// reactions, the unread separator, the scroll anchor and the retry of a failed send. A channel's
// state and a direct conversation's state each stand behind one, so both show in the same list.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include "core/base/json.h"
#include "core/chat/scroll_anchor.h"
#include "core/models/chat_message.h"

class ChannelChatState;
class SessionContext;

class ChatListSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const QList<ChatMessage> &messages() const = 0;
    virtual int indexOf(const QString &messageId) const = 0;
    virtual QList<Json> reactionsOf(const QString &messageId) const = 0;
    virtual bool canRetry(const QString &messageId) const = 0;
    virtual void retry(const QString &messageId) = 0;
    virtual int unreadSeparatorIndex() const = 0;
    virtual int unreadAtOpen() const = 0;
    virtual bool unreadDismissed() const = 0;
    virtual std::optional<QString> highlightedMessageId() const = 0;
    virtual bool scrolledAway() const = 0;
    virtual int unseenCount() const = 0;
    virtual ScrollAnchorKeeper &anchor() = 0;
    virtual void onScroll(double offset, double maxExtent) = 0;
    virtual SessionContext *session() const = 0;
    // The message a reply answers, for its quote: the loaded one unless the source remembers more.
    virtual std::optional<ChatMessage> replyTargetOf(const QString &messageId) const
    {
        const int at = indexOf(messageId);
        return at >= 0 ? std::optional<ChatMessage>(messages().at(at)) : std::nullopt;
    }
    // Bubbles in direct-conversation mode.
    virtual bool isDirect() const { return false; }
    // The channel state behind the list, for the channel's own message actions; none otherwise.
    virtual ChannelChatState *channelState() const { return nullptr; }

Q_SIGNALS:
    // Anything may have changed: the list compares every row with what it showed. For a source
    // that cannot say what changed; the others name it with the signals below.
    void changed();
    // What changed in messages() (see ChannelChatState's signals of the same names).
    void listReset();
    void messagesInserted(int at, int count);
    void messagesPrepended(int count);
    void messagesTrimmed(int count);
    void messageChanged(const QString &id);
    void messageRemoved(const QString &id);
    // Nothing a message draws changed, but what is drawn around them may have: the unread
    // separator, the highlight, the skeleton.
    void chromeChanged();
    void scrollToNewestRequested();
    void revealRequested(const QString &messageId);
    // A message took another id in place (an echo replaced a temporary message), before the
    // change of its row.
    void messageIdChanged(const QString &from, const QString &to);
};

// A channel's state as the list's source.
class ChannelChatSource final : public ChatListSource
{
    Q_OBJECT
public:
    // `session` is the one the state was made from (the rows read its caches).
    ChannelChatSource(ChannelChatState &state, SessionContext &session, QObject *parent = nullptr);

    const QList<ChatMessage> &messages() const override;
    int indexOf(const QString &messageId) const override;
    QList<Json> reactionsOf(const QString &messageId) const override;
    bool canRetry(const QString &messageId) const override;
    void retry(const QString &messageId) override;
    int unreadSeparatorIndex() const override;
    int unreadAtOpen() const override;
    bool unreadDismissed() const override;
    std::optional<QString> highlightedMessageId() const override;
    bool scrolledAway() const override;
    int unseenCount() const override;
    ScrollAnchorKeeper &anchor() override;
    void onScroll(double offset, double maxExtent) override;
    SessionContext *session() const override;
    std::optional<ChatMessage> replyTargetOf(const QString &messageId) const override;
    ChannelChatState *channelState() const override;

private:
    QPointer<ChannelChatState> m_state;
    QPointer<SessionContext> m_session;
    QList<ChatMessage> m_none;
    ScrollAnchorKeeper m_noAnchor;
};
