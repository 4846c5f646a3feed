#pragma once
// Where shared content goes: a bottom sheet (60 % of the window high at opening, dragged between
// 40 % and 92 %) under the shared text (else the files' names) on one line, offering the user's
// own conversation (not offgrid), every joined server with its text channels ("nothing to share
// to" for none) and every direct-message conversation; picking a row closes it with that
// destination. It sends nothing itself. Once every list has answered, the recent section (up to
// eight places last sent to or active, newest first) appears under the own conversation, and the
// conversations are ordered by the same times.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/home/share_destination.h"
#include "core/home/share_ranking.h"
#include "core/services/messaging/recent_destinations.h"

class QPushButton;
class QVBoxLayout;
class SessionContext;
namespace home {
class ConversationsSource;
}

class ShareDestinationSheet : public QWidget
{
    Q_OBJECT
public:
    ShareDestinationSheet(SessionContext &session, QList<Server> servers,
                          std::shared_ptr<home::ConversationsSource> conversations, const PendingShare &share,
                          QWidget *parent = nullptr);

    // Opens the sheet over `host` and waits for the pick; none when dismissed or gone.
    static constexpr qreal kInitialFraction = 0.6;
    static constexpr qreal kMinFraction = 0.4;
    static constexpr qreal kMaxFraction = 0.92;

    static QCoro::Task<std::optional<home::ShareDestination>>
    pick(QWidget *host, SessionContext &session, QList<Server> servers,
         std::shared_ptr<home::ConversationsSource> conversations, PendingShare share);

    const std::optional<home::ShareDestination> &picked() const { return m_picked; }
    // Completes when every list of the sheet has answered (tests wait for it).
    bool isLoaded() const { return m_pendingLoads == 0; }
    // Ends the sheet with the picked destination, or without one.
    void accept() { Q_EMIT done(true); }
    void reject() { Q_EMIT done(false); }

Q_SIGNALS:
    void loaded();
    void done(bool picked);

private:
    QCoro::Task<> loadChannels(Server server, QPointer<QVBoxLayout> section);
    QCoro::Task<> loadConversations(QPointer<QVBoxLayout> section);
    QPushButton *addRow(QVBoxLayout *section, const QString &objectName, const QString &text,
                        home::ShareDestination destination);
    void setDestination(QPushButton *row, home::ShareDestination destination);
    static QWidget *sectionHeader(const QString &key, const QString &objectName);
    void nameSelfRow(const QString &ownId);
    void finishLoad();
    void addRecents();

    QPointer<SessionContext> m_session;
    std::shared_ptr<home::ConversationsSource> m_conversations;
    std::optional<home::ShareDestination> m_picked;
    int m_pendingLoads = 0;
    QList<Server> m_servers;
    QHash<QString, QList<Channel>> m_channels; // server id to its text channels
    QList<Conversation> m_loadedConversations;
    QList<home::share::ScoredConversation> m_scoredConversations; // points into m_loadedConversations
    QPointer<QVBoxLayout> m_recentSection;
    QPushButton *m_selfRow = nullptr;
};
