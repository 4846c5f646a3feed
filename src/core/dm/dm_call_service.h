#pragma once
// The calls that run inside direct-message conversations: which conversation has a call, who rings
// and who is in the room, which call rings for this user, and whether calls are offered at all.
// Loaded from "/dm/calls", followed through the core socket's "call_state" frames (and refreshed
// after every reconnect); join, leave and decline. No media: joining answers the room's token and
// address for the voice engine. One per session context.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/base/json.h"
#include "core/base/reactive.h"

class ApiClients;
class AppModeState;

namespace dm {

struct DmCallMember
{
    QString userId;
    QString state; // "ringing", "joined", or as it came
    bool inRoom = false;
    static DmCallMember fromJson(const Json &object);
};

struct DmCall
{
    QString id;
    QString conversationId;
    QString startedBy;
    std::optional<QString> endedAt;
    QList<DmCallMember> members;

    static DmCall fromJson(const Json &object);
    bool hasEnded() const { return endedAt.has_value(); }
    std::optional<DmCallMember> member(const QString &userId) const;
    QStringList inRoomIds() const;
    QStringList ringingIds() const;
};

struct DmCallJoin
{
    DmCall call;
    QString token;
    QString url;
};

class DmCallService : public QObject
{
    Q_OBJECT
public:
    // Made by the session context (`SessionContext::dmCalls()`) from its clients, the mode and the
    // own user id as the direct-message service reads it.
    DmCallService(ApiClients &api, const AppModeState &mode, std::function<std::optional<QString>()> ownUserId);
    ~DmCallService() override;

    QCoro::Task<> refresh();
    // Follows the core socket (nothing in offgrid mode or without one) and refreshes.
    QCoro::Task<> start();
    void stop();
    void apply(const DmCall &call);
    // POST ".../call"; none for a malformed answer. Request failures reach the caller.
    QCoro::Task<std::optional<DmCallJoin>> join(QString conversationId);
    // The answer of a join: {"call": {...}, "token", "url"}; none when one of them is missing.
    static std::optional<DmCallJoin> joinOf(const Json &reply);
    QCoro::Task<> leave(QString conversationId);
    // The ring stops at once; the request's failure is ignored.
    QCoro::Task<> decline(QString conversationId);

    bool enabled() const { return m_enabled; }
    std::optional<DmCall> callIn(const QString &conversationId) const;
    std::optional<DmCall> ringingIn(const QString &conversationId, const std::optional<QString> &callId) const;
    static std::optional<DmCall> ringingMatch(const std::optional<DmCall> &call, const std::optional<QString> &callId,
                                              const QSet<QString> &declined, const std::optional<QString> &userId);
    std::optional<DmCall> incoming() const;
    const QSet<QString> &declined() const { return m_declined; }

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> currentUserId() const;

    ApiClients &m_api;
    const AppModeState &m_mode;
    std::function<std::optional<QString>()> m_ownUserId;
    bool m_enabled = false;
    QList<DmCall> m_calls; // one per conversation, in insertion order
    QSet<QString> m_declined;
    QSet<QString> m_ended;
    reactive::Subscription m_stateSub;
    reactive::Subscription m_connectionSub;
};

} // namespace dm
