#pragma once
// The roads into a server's settings from the home window: the server menu, the channel list's
// header and the pet. Each opens the dialog for that server (or brings the open one forward);
// after a change the home window reloads its server list. Nothing here changes which server the
// window has open.
#include <QString>

#include <optional>

class HomeController;
class QWidget;
class Server;
class ServerSettingsDialog;

namespace server_settings {

ServerSettingsDialog *openFromHome(QWidget *context, HomeController &controller, const Server &server,
                                   std::optional<int> initialTab = std::nullopt, const QString &petFocus = {});

// The pet settings of `serverId` with `focus`: the open dialog of that server switches to the
// pet tab; otherwise a server of the home window's list opens on it; an unknown server opens
// nothing.
void openPetSettings(QWidget *context, HomeController &controller, const QString &serverId, const QString &focus);

// Points the pet's settings hook at `context`'s home window (while it lives).
void installPetSettingsHook(QWidget *context, HomeController &controller);

} // namespace server_settings
