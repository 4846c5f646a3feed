#pragma once
// The channel list of any joined server, for views that only pick a channel (welcome page, pet
// pickers). Each server's list is read from that server's own API address, shared while it loads
// and kept once loaded; a failed load gives an empty list and is not kept, and a channel event of
// the server drops its entry so the next read loads again. One per session context (a child of
// it, made on first use), so nothing of one account reaches the next.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "core/base/async.h"
#include "core/base/json.h"
#include "core/models/channel.h"
#include "core/models/server.h"

class ApiClient;
class SessionContext;

class ChannelsProvider : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxServers = 64;

    // The session's provider.
    static ChannelsProvider &of(SessionContext &session);

    QCoro::Task<QList<Channel>> channels(Server server);
    // Drops a kept list (the next read loads again).
    void drop(const QString &serverId);
    // A socket frame of `serverId`: channel changes drop its list.
    void onFrame(const QString &serverId, const Json &frame);
    bool holds(const QString &serverId) const { return m_kept.contains(serverId); }

private:
    explicit ChannelsProvider(SessionContext &session);
    static QCoro::Task<QList<Channel>> fetch(QPointer<ChannelsProvider> self, std::shared_ptr<ApiClient> client,
                                             QString serverId, quint64 epoch);

    SessionContext &m_session;
    QHash<QString, QList<Channel>> m_kept;
    QStringList m_order; // oldest first
    QHash<QString, async::SharedTask<QList<Channel>>> m_running;
    QHash<QString, quint64> m_epochs; // bumped by drop(): a load started before is not kept
};
