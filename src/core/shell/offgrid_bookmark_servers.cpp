#include "core/shell/offgrid_bookmark_servers.h"

#include "core/context/app_context.h"
#include "core/models/server.h"
#include "core/services/offgrid_server_store.h"
#include "core/shell/offgrid_service.h"

BookmarkOffgridServers::BookmarkOffgridServers(AppContext &app) : m_app(&app) {}

QCoro::Task<QList<Server>> BookmarkOffgridServers::servers()
{
    auto listing = OffgridServerStore::servers();
    co_return co_await std::move(listing);
}

QCoro::Task<std::optional<Server>> BookmarkOffgridServers::byServerId(QString serverId)
{
    auto finding = OffgridServerStore::byServerId(std::move(serverId));
    const std::optional<OffgridBookmark> bookmark = co_await std::move(finding);
    co_return bookmark ? std::optional<Server>(bookmark->toServer()) : std::nullopt;
}

QCoro::Task<std::optional<QString>> BookmarkOffgridServers::ownerForUrl(QString url)
{
    auto finding = OffgridServerStore::byUrl(OffgridServerStore::normalizeUrl(url));
    const std::optional<OffgridBookmark> bookmark = co_await std::move(finding);
    if (!bookmark || bookmark->ownerId.isEmpty())
        co_return std::nullopt;
    co_return std::optional<QString>(bookmark->ownerId);
}

QCoro::Task<> BookmarkOffgridServers::forgetByUrl(QString url)
{
    const QString address = OffgridServerStore::normalizeUrl(url);
    auto removing = OffgridServerStore::remove(address);
    co_await std::move(removing);
    if (!m_app)
        co_return;
    auto purging = m_app->offgrid().purgeOffgridServerState(address);
    co_await std::move(purging);
}
