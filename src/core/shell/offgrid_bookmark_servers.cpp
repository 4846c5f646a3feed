#include "core/shell/offgrid_bookmark_servers.h"

#include "core/context/app_context.h"
#include "core/models/server.h"
#include "core/services/offgrid_server_store.h"
#include "core/shell/offgrid_service.h"

BookmarkOffgridServers::BookmarkOffgridServers(AppContext &app) : m_app(&app) {}

QCoro::Task<QList<Server>> BookmarkOffgridServers::servers()
{
    co_return m_app ? m_app->offgridServers().serversNow() : QList<Server>();
}

QCoro::Task<std::optional<Server>> BookmarkOffgridServers::byServerId(QString serverId)
{
    const std::optional<OffgridBookmark> bookmark =
        m_app ? m_app->offgridServers().byServerIdNow(serverId) : std::nullopt;
    co_return bookmark ? std::optional<Server>(bookmark->toServer()) : std::nullopt;
}

QCoro::Task<std::optional<QString>> BookmarkOffgridServers::ownerForUrl(QString url)
{
    const std::optional<OffgridBookmark> bookmark =
        m_app ? m_app->offgridServers().byUrlNow(OffgridServerStore::normalizeUrl(url)) : std::nullopt;
    if (!bookmark || bookmark->ownerId.isEmpty())
        co_return std::nullopt;
    co_return std::optional<QString>(bookmark->ownerId);
}

QCoro::Task<> BookmarkOffgridServers::forgetByUrl(QString url)
{
    const QString address = OffgridServerStore::normalizeUrl(url);
    if (!m_app)
        co_return;
    m_app->offgridServers().removeNow(address);
    auto purging = m_app->offgrid().purgeOffgridServerState(address);
    co_await std::move(purging);
}
