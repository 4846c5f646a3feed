/*
 * Keeps snapshots in a hash for lookup and their server ids in a list for age; store() changes
 * both together, so they hold the same ids.
 */
#include "core/channel_list/channel_list_snapshots.h"

std::optional<ChannelListSnapshot> ChannelListSnapshots::find(const QString &serverId) const
{
    const auto it = m_byServer.constFind(serverId);
    if (it == m_byServer.cend())
        return std::nullopt;
    return *it;
}

void ChannelListSnapshots::store(const QString &serverId, ChannelListSnapshot snapshot)
{
    // Storing a known server again moves it to the young end instead of listing it twice.
    m_order.removeOne(serverId);
    m_order.append(serverId);
    m_byServer.insert(serverId, std::move(snapshot));
    while (m_order.size() > kMaxServers)
        m_byServer.remove(m_order.takeFirst());
}

void ChannelListSnapshots::replaceThreads(const QString &serverId, const QHash<QString, QList<Channel>> &threads)
{
    const auto it = m_byServer.find(serverId);
    if (it != m_byServer.end())
        it->threads = threads;
}
