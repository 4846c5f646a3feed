/*
 * Loads channel lists per server and hands them out from a bounded store. A read takes the kept
 * list, else joins the load in progress, else starts one; drop() clears both and raises the
 * server's epoch, by which fetch() recognises that its result is outdated.
 */
#include "core/channel_list/channels_provider.h"

#include <stdexcept>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/context/session_context.h"

namespace {
const QStringList kChannelEvents{QStringLiteral("channel_created"), QStringLiteral("channel_updated"),
                                 QStringLiteral("channel_deleted"), QStringLiteral("channel_access_updated"),
                                 QStringLiteral("channels_reordered")};
} // namespace

ChannelsProvider::ChannelsProvider(SessionContext &session) : QObject(&session), m_session(session) {}

ChannelsProvider &ChannelsProvider::of(SessionContext &session)
{
    // Only direct children are searched, which is where the constructor puts the provider by
    // taking the session as parent.
    if (auto *found = session.findChild<ChannelsProvider *>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    return *new ChannelsProvider(session);
}

QCoro::Task<QList<Channel>> ChannelsProvider::channels(Server server)
{
    const QString id = server.id();
    if (const auto kept = m_kept.constFind(id); kept != m_kept.cend())
        co_return QList<Channel>(*kept);
    if (!m_running.contains(id)) {
        auto client = ApiConfig::apiClientFor(m_session.api(), server.apiUrl());
        m_running.insert(id, async::SharedTask<QList<Channel>>::start(fetch(this, client, id, m_epochs.value(id))));
    }
    // Held as a copy because fetch() or drop() may remove the entry during the wait.
    const async::SharedTask<QList<Channel>> running = m_running.value(id);
    co_return co_await running.result();
}

// Static with a guarded pointer, since the provider may be destroyed while the request runs; after
// the await, members are reached only through a checked `self`.
QCoro::Task<QList<Channel>> ChannelsProvider::fetch(QPointer<ChannelsProvider> self, std::shared_ptr<ApiClient> client,
                                                    QString serverId, quint64 epoch)
{
    std::optional<QList<Channel>> loaded;
    try {
        if (!client)
            throw std::runtime_error("the server has no API address");
        const Json reply = co_await client->get(QStringLiteral("/channels"));
        QList<Channel> list;
        if (const auto it = reply.find("channels"); it != reply.end() && it->is_array())
            for (const Json &c : *it)
                if (c.is_object())
                    list << Channel::fromJson(c);
        loaded = std::move(list);
    } catch (...) {
        qCInfo(lcEvents).noquote() << QStringLiteral("[events] channels of a server could not be loaded: ") +
                                          logsafe::text(async::describe(std::current_exception()));
    }
    if (!self)
        co_return loaded.value_or(QList<Channel>());
    // A load started at epoch 0 finds 1 after one drop(). Its callers still get their list, but it
    // must not touch m_running, which may already hold the newer load.
    if (self->m_epochs.value(serverId) != epoch) // dropped meanwhile: a newer load decides
        co_return loaded.value_or(QList<Channel>());
    self->m_running.remove(serverId);
    if (loaded) {
        // Removing before appending keeps each id in the order once. The order follows loads, not
        // reads: storing a 65th server evicts the one loaded longest ago, however often it was
        // read.
        self->m_order.removeOne(serverId);
        self->m_order.append(serverId);
        self->m_kept.insert(serverId, *loaded);
        while (self->m_order.size() > kMaxServers)
            self->m_kept.remove(self->m_order.takeFirst());
    }
    co_return loaded.value_or(QList<Channel>());
}

void ChannelsProvider::drop(const QString &serverId)
{
    m_kept.remove(serverId);
    m_order.removeOne(serverId);
    m_running.remove(serverId);
    m_epochs[serverId] += 1;
}

void ChannelsProvider::onFrame(const QString &serverId, const Json &frame)
{
    if (!frame.is_object())
        return;
    const auto type = frame.find("type");
    if (type != frame.end() && type->is_string() &&
        kChannelEvents.contains(QString::fromStdString(type->get<std::string>())))
        drop(serverId);
}
