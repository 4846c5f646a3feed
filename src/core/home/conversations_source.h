#pragma once
// What the main window needs of direct-message conversations, behind an interface: the list, one
// conversation by id, the user's own conversation (made when it does not exist yet) and which
// conversations are muted. The default implementation hands everything to the session's
// direct-message service; the window only ever sees this interface.
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/api/request_failure.h"
#include "core/base/json.h"
#include "core/models/conversation.h"

namespace dm {
class DMService;
}

namespace home {

class ConversationsSource
{
public:
    virtual ~ConversationsSource() = default;

    // The user's conversations, or the failure (an empty list in offgrid mode).
    virtual QCoro::Task<ListLoad<Conversation>> loadConversations() = 0;
    // The conversation with that id among the loaded ones; none when absent or on failure.
    virtual QCoro::Task<std::optional<Conversation>> conversationById(QString id) = 0;
    // The user's conversation with themself, made when missing; none on failure.
    virtual QCoro::Task<std::optional<Conversation>> ownConversation() = 0;
    // Reloads the muted set from the account settings; on failure the set stays as it was.
    virtual QCoro::Task<> loadMutedConversations() = 0;
    virtual bool isConversationMuted(const QString &id) const = 0;

    // The unread count over the conversations that are not muted (the home button's badge).
    int pingingUnread(const QList<Conversation> &conversations) const;
};

// The ids of the muted conversations in an account settings reply: entries of its "data" whose
// "key" is "mute_conv_" followed by the id and whose "value" is the text "true".
QSet<QString> mutedConversationIds(const Json &settingsReply);

// The session's direct-message service (dm::DMService): its conversation list, own conversation
// and muted set.
class CentralConversationsSource : public ConversationsSource
{
public:
    explicit CentralConversationsSource(dm::DMService &dms);

    QCoro::Task<ListLoad<Conversation>> loadConversations() override;
    QCoro::Task<std::optional<Conversation>> conversationById(QString id) override;
    QCoro::Task<std::optional<Conversation>> ownConversation() override;
    QCoro::Task<> loadMutedConversations() override;
    bool isConversationMuted(const QString &id) const override;

private:
    QPointer<dm::DMService> m_dms;
};

} // namespace home
