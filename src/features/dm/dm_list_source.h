#pragma once
// A direct conversation's state as the message list's source: each message becomes the
// channel-message record the bubbles draw (the sender as author, the conversation's names and
// pictures as the profile), a call line becomes a system row with its call text, and the unread
// separator stands where the count of the other side's messages reaches the unread count. It keeps
// its records in step with the state's list by the state's change events, one record at a time.
#include <QPointer>

#include "core/dm/dm_chat_state.h"
#include "features/chat/chat_list_source.h"

namespace dm_view {

// The unread separator's index in `messages` (oldest first): -1 without unread messages, else
// where the count of messages not sent by `me`, walking from the newest, reaches `unread`; 0 when
// the list ends first.
int unreadSeparatorIndex(const QList<DmMessage> &messages, int unread, const QString &me);

struct Names
{
    QString mine;  // the user's own name ("Me" when unknown)
    QString title; // the other side's name, the conversation title
    std::optional<QString> myAvatarUrl;
    std::optional<QString> partnerAvatarUrl;
    bool operator==(const Names &) const = default;
};

class DmListSource final : public ChatListSource
{
    Q_OBJECT
public:
    DmListSource(SessionContext &session, dm::DmChatState &state, QObject *parent = nullptr);

    void setNames(const Names &names);
    // The composer took focus: the unread separator goes for good.
    void dismissUnread();
    // The row washed as a jump's target (none: no row).
    void setHighlighted(const std::optional<QString> &messageId);
    dm::DmChatState *state() const { return m_state; }

    const QList<ChatMessage> &messages() const override { return m_messages; }
    int indexOf(const QString &messageId) const override;
    QList<Json> reactionsOf(const QString &messageId) const override;
    bool canRetry(const QString &messageId) const override;
    void retry(const QString &messageId) override;
    int unreadSeparatorIndex() const override { return m_separator; }
    int unreadAtOpen() const override;
    bool unreadDismissed() const override { return m_unreadDismissed; }
    std::optional<QString> highlightedMessageId() const override { return m_highlighted; }
    bool scrolledAway() const override;
    int unseenCount() const override { return 0; }
    ScrollAnchorKeeper &anchor() override;
    void onScroll(double offset, double maxExtent) override;
    SessionContext *session() const override { return m_session; }
    bool isDirect() const override { return true; }

private:
    void rebuild();
    // The separator after the list changed; true when it moved.
    bool placeSeparator();
    bool resetIfSignedInAnew();
    ChatMessage recordAt(int index) const;
    int recordIndexOf(const QString &messageId) const;

    QPointer<dm::DmChatState> m_state;
    QPointer<SessionContext> m_session;
    Names m_names;
    QList<ChatMessage> m_messages;
    QString m_me;
    int m_separator = -1;
    bool m_unreadDismissed = false;
    std::optional<QString> m_highlighted;
    ScrollAnchorKeeper m_noAnchor;
};

} // namespace dm_view
