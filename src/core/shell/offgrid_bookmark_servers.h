#pragma once
// The server list of offgrid mode: the self-hosted servers saved on this device (the bookmarks of
// OffgridServerStore), as ServerService reads them. Every session installs one.
#include "core/services/community/server_service.h"

#include <QPointer>

class AppContext;

class BookmarkOffgridServers final : public OffgridServers
{
public:
    // `app`'s offgrid service purges a forgotten server.
    explicit BookmarkOffgridServers(AppContext &app);

    QCoro::Task<QList<Server>> servers() override;
    QCoro::Task<std::optional<Server>> byServerId(QString serverId) override;
    QCoro::Task<std::optional<QString>> ownerForUrl(QString url) override;
    // The bookmark goes first; then the server's tokens and every state kept for it (which ends
    // the session when it is the server signed in to).
    QCoro::Task<> forgetByUrl(QString url) override;

private:
    QPointer<AppContext> m_app;
};
