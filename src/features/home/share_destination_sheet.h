#pragma once
// Where shared content goes: a dialog offering the user's own conversation, every joined server
// with its text channels and every direct-message conversation; picking a row closes it with that
// destination. It sends nothing itself. (The ranked recent section comes with the full sheet.)
#include <QDialog>
#include <QList>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/home/share_destination.h"
#include "core/services/messaging/recent_destinations.h"

class QVBoxLayout;
class SessionContext;
namespace home {
class ConversationsSource;
}

class ShareDestinationSheet : public QDialog
{
    Q_OBJECT
public:
    ShareDestinationSheet(SessionContext &session, QList<Server> servers,
                          std::shared_ptr<home::ConversationsSource> conversations, const PendingShare &share,
                          QWidget *parent = nullptr);

    // Opens the sheet over `host` and waits for the pick; none when dismissed or gone.
    static QCoro::Task<std::optional<home::ShareDestination>>
    pick(QWidget *host, SessionContext &session, QList<Server> servers,
         std::shared_ptr<home::ConversationsSource> conversations, PendingShare share);

    const std::optional<home::ShareDestination> &picked() const { return m_picked; }
    // Completes when every list of the sheet has answered (tests wait for it).
    bool isLoaded() const { return m_pendingLoads == 0; }

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<> loadChannels(Server server, QPointer<QVBoxLayout> section);
    QCoro::Task<> loadConversations(QPointer<QVBoxLayout> section);
    void addRow(QVBoxLayout *section, const QString &objectName, const QString &text,
                home::ShareDestination destination);
    void finishLoad();

    QPointer<SessionContext> m_session;
    std::shared_ptr<home::ConversationsSource> m_conversations;
    std::optional<home::ShareDestination> m_picked;
    int m_pendingLoads = 0;
};
