#pragma once
// Sockets to every joined community server other than the current one, so that new messages
// elsewhere raise unread counts, play the message sound and detect mentions. Listens to
// "new_message" (published once per message id) and "member_updated"; sends nothing.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/base/reactive.h"

class ApiClients;
class AppModeState;
class MentionPatternsService;
class ProfileService;
class WornCosmetics;
class WsClient;

struct PooledNewMessageEvent
{
    QString serverUrl;
    Json frame;
};

class CommunityWsPool : public QObject
{
    Q_OBJECT
public:
    // What the pool uses, all of one session but the application's mode; `shutDown` tells whether
    // the session has closed its clients (no socket is added then).
    struct Services
    {
        ApiClients &api;
        const AppModeState &mode;
        ProfileService &profiles;
        WornCosmetics &cosmetics;
        MentionPatternsService &mentionPatterns;
        std::function<bool()> shutDown;
    };

    // One per session context; its sockets and mention patterns are the session's.
    explicit CommunityWsPool(Services services, QObject *parent = nullptr);
    ~CommunityWsPool() override;

    // `apiUrls`: the joined, online servers' API URLs; `currentUrl`: the current server's.
    // Completes when every newly added socket's first connect has ended.
    QCoro::Task<> sync(QStringList apiUrls, std::optional<QString> currentUrl);
    reactive::Broadcast<PooledNewMessageEvent> &onNewMessage() { return m_newMessages; }
    void disconnectAll();
    void disconnectOne(const QString &url);

    QStringList pooledUrls() const { return m_clients.keys(); }
    WsClient *clientFor(const QString &url) const;

private:
    QCoro::Task<> connectOne(QString url);
    void onNewMessageFrame(const QString &url, const Json &frame);
    QCoro::Task<> loadMentionPatterns(QString url, std::optional<QString> authBaseUrl);

    Services m_services;
    QHash<QString, std::shared_ptr<WsClient>> m_clients;
    QHash<QString, QList<reactive::Subscription>> m_subscriptions;
    reactive::Broadcast<PooledNewMessageEvent> m_newMessages;
    QSet<QString> m_seenMessageIds;
    std::deque<QString> m_seenMessageOrder;
};
