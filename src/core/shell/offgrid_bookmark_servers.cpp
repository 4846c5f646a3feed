/*
 * Answers the server questions of offgrid mode from the bookmarks saved on this device. Store and
 * service are fetched through the two functions at every call and not kept, so an application that
 * is gone shows up as null and gives empty answers. Only `forgetByUrl` changes anything.
 */
#include "core/shell/offgrid_bookmark_servers.h"

#include "core/models/server.h"
#include "core/services/offgrid_server_store.h"
#include "core/shell/offgrid_service.h"

BookmarkOffgridServers::BookmarkOffgridServers(std::function<OffgridServerStore *()> store,
                                               std::function<OffgridService *()> offgrid)
    : m_store(std::move(store)), m_offgrid(std::move(offgrid))
{}

QCoro::Task<QList<Server>> BookmarkOffgridServers::servers()
{
    OffgridServerStore *store = m_store();
    co_return store ? store->serversNow() : QList<Server>();
}

QCoro::Task<std::optional<Server>> BookmarkOffgridServers::byServerId(QString serverId)
{
    OffgridServerStore *store = m_store();
    const std::optional<OffgridBookmark> bookmark = store ? store->byServerIdNow(serverId) : std::nullopt;
    co_return bookmark ? std::optional<Server>(bookmark->toServer()) : std::nullopt;
}

QCoro::Task<std::optional<QString>> BookmarkOffgridServers::ownerForUrl(QString url)
{
    // The address is normalised before the lookup, and an empty owner id is reported as no owner.
    OffgridServerStore *store = m_store();
    const std::optional<OffgridBookmark> bookmark =
        store ? store->byUrlNow(OffgridServerStore::normalizeUrl(url)) : std::nullopt;
    if (!bookmark || bookmark->ownerId.isEmpty())
        co_return std::nullopt;
    co_return std::optional<QString>(bookmark->ownerId);
}

QCoro::Task<> BookmarkOffgridServers::forgetByUrl(QString url)
{
    const QString address = OffgridServerStore::normalizeUrl(url);
    OffgridServerStore *store = m_store();
    OffgridService *offgrid = m_offgrid();
    // Both are needed before anything is removed; otherwise a bookmark could go while the state
    // kept for its server stays.
    if (!store || !offgrid)
        co_return;
    store->removeNow(address);
    auto purging = offgrid->purgeOffgridServerState(address);
    co_await std::move(purging);
}
