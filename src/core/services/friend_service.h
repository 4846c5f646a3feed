#pragma once
// Friendships, friend requests and blocks on the central service: FriendService is the thin client
// of its endpoints; FriendStore is the signed-in user's picture of them that views read (friends,
// incoming and outgoing requests, blocked users, one relation state per other user). The store
// reloads on the socket's friend events, on reconnect and on sign-in, empties itself at sign-out
// and on an app mode switch, and applies each action at once, undoing it when the server refuses.
// Neither does anything in offgrid mode. Both belong to one session context.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/optimistic.h"
#include "core/base/reactive.h"
#include "core/models/friend.h"
#include "core/models/person.h"

class ApiClient;
class ApiClients;
class AppModeState;
class Clock;
class TokenManager;

QString toString(FriendState state);

class FriendService
{
public:
    FriendService(ApiClients &api, const AppModeState &mode) : m_api(api), m_mode(mode) {}

    // Each list, or none on failure (and in offgrid mode).
    QCoro::Task<std::optional<QList<Friend>>> fetchFriends();
    QCoro::Task<std::optional<QList<Friend>>> fetchFriendRequests();
    QCoro::Task<std::optional<QList<Friend>>> fetchOutgoingRequests();
    // None on success; else the server's refusal (one that holds requests back put in the user's
    // words), or status 0 with the failure in words.
    QCoro::Task<std::optional<ApiException>> sendFriendRequest(QString username);
    QCoro::Task<bool> acceptFriendRequest(QString requestId);
    QCoro::Task<bool> rejectFriendRequest(QString requestId);
    QCoro::Task<bool> cancelRequest(QString requestId);
    QCoro::Task<bool> removeFriend(QString userId);
    QCoro::Task<bool> blockUser(QString userId);
    QCoro::Task<bool> unblockUser(QString userId);
    // The blocked users, or the failure of their load (offgrid: none, loaded).
    QCoro::Task<ListLoad<Friend>> loadBlocked();

private:
    std::shared_ptr<ApiClient> core() const;
    ApiClients &m_api;
    const AppModeState &m_mode;
};

class FriendStore : public QObject
{
    Q_OBJECT
public:
    // A plain refresh within this time of a complete fetch does nothing.
    static constexpr std::chrono::seconds kFreshFor{20};

    // All of one session but the application's mode (a switch resets the lists), token manager and
    // clock.
    FriendStore(ApiClients &api, AppModeState &mode, TokenManager &tokens, const Clock &clock,
                QObject *parent = nullptr);
    ~FriendStore() override;

    FriendService &service() { return m_service; }

    // ---- reads
    FriendState stateOf(const QString &userId) const;
    std::optional<Friend> incomingFrom(const QString &userId) const;
    std::optional<Friend> outgoingTo(const QString &userId) const;
    qsizetype incomingCount() const { return m_incoming.size(); }
    // The person with the relation the store knows (unchanged before the first load).
    Person decorate(const Person &person) const;
    // The other user of a friendship or request.
    QString otherId(const Friend &f) const;
    const QList<Friend> &friendList() const { return m_friends; }
    const QList<Friend> &incomingList() const { return m_incoming; }
    const QList<Friend> &outgoingList() const { return m_outgoing; }
    const QList<Friend> &blockedList() const { return m_blocked; }
    // Why the last read of the blocked users failed; none once one succeeded.
    const std::optional<RequestFailure> &blockedLoadFailure() const { return m_blockedFailure; }
    bool loaded() const { return m_loaded; }

    // Wires the store, then calls `onChange` on every change for as long as `owner` lives.
    reactive::Subscription listen(QObject *owner, std::function<void()> onChange);

    // ---- loading
    QCoro::Task<> ensureLoaded();
    QCoro::Task<> refresh(bool force = false);
    QCoro::Task<> ensureBlockedLoaded();
    QCoro::Task<> refreshBlocked();
    void reset();

    // ---- actions, each shown at once and undone when the server refuses (unless a newer action
    // on the same user came meanwhile: that one stays)
    QCoro::Task<std::optional<ApiException>> sendRequest(QString username, QString userId);
    QCoro::Task<bool> accept(QString requestId);
    QCoro::Task<bool> decline(QString requestId);
    QCoro::Task<bool> cancel(QString requestId);
    QCoro::Task<bool> remove(QString userId);
    QCoro::Task<bool> block(QString userId);
    QCoro::Task<bool> unblock(QString userId);

private:
    enum class RequestAction { accept, decline, cancel };

    void ensureWired();
    bool offgrid() const;
    std::optional<QString> currentUserId() const;
    void reindex();
    void notify();
    QCoro::Task<> fetch();
    QCoro::Task<> runRefresh(quint64 id);
    QCoro::Task<bool> requestAction(QString requestId, RequestAction action);
    std::optional<QString> partyOf(const QString &requestId) const;
    // The entries of `userId` taken out of `list`, with where they stood.
    using Taken = QList<std::pair<qsizetype, Friend>>;
    Taken takeOut(QList<Friend> &list, const QString &userId) const;
    // Puts taken entries back where they stood, unless a reload brought them back already.
    void putBack(QList<Friend> &list, const Taken &taken) const;
    void forceRefreshDetached();

    ApiClients &m_api;
    AppModeState &m_mode;
    TokenManager &m_tokens;
    const Clock &m_clock;
    FriendService m_service;
    QList<Friend> m_friends;
    QList<Friend> m_incoming;
    QList<Friend> m_outgoing;
    QList<Friend> m_blocked;
    QHash<QString, FriendState> m_byUser;
    QHash<QString, FriendState> m_optimistic;
    // The actions under way, by the other user's id; reset() outdates them.
    optimistic::Ledger<QString> m_userChanges;
    reactive::Broadcast<quint64> m_changes;
    quint64 m_changeCount = 0;
    QList<reactive::Subscription> m_subs;
    bool m_loaded = false;
    quint64 m_generation = 0;
    std::optional<qint64> m_lastCompleteFetchMs;
    async::SharedTask<void> m_refreshInFlight;
    quint64 m_refreshSeq = 0;
    bool m_refreshAgain = false;
    bool m_blockedLoaded = false;
    std::optional<RequestFailure> m_blockedFailure;
    async::SharedTask<void> m_blockedLoad;
    bool m_socketWired = false;
    bool m_signInWired = false;
};
