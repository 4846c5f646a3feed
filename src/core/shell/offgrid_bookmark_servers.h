#pragma once
// The server list of offgrid mode: the self-hosted servers saved on this device (the bookmarks of
// OffgridServerStore), as ServerService reads them. Every session installs one.
#include "core/services/community/server_service.h"

#include <functional>

class OffgridServerStore;
class OffgridService;

class BookmarkOffgridServers final : public OffgridServers
{
public:
    // `store` gives the saved servers and `offgrid` the service that purges a forgotten one; both
    // answer null once the application they belong to is gone (then the list is empty).
    BookmarkOffgridServers(std::function<OffgridServerStore *()> store, std::function<OffgridService *()> offgrid);

    QCoro::Task<QList<Server>> servers() override;
    QCoro::Task<std::optional<Server>> byServerId(QString serverId) override;
    QCoro::Task<std::optional<QString>> ownerForUrl(QString url) override;
    // The bookmark goes first; then the server's tokens and every state kept for it (which ends
    // the session when it is the server signed in to).
    QCoro::Task<> forgetByUrl(QString url) override;

private:
    std::function<OffgridServerStore *()> m_store;
    std::function<OffgridService *()> m_offgrid;
};
