#pragma once
// What every page of a server's settings dialog is given. A page is a QWidget made with
// (const TabPageContext &, QWidget *parent); it reads and saves through its server's scope (every
// request goes to that server, never to the selected one) and tells failures through the
// dialog's toast host. The dialog outlives its pages.
#include <functional>

class DialogToastHost;
class Server;
class SessionContext;

namespace server_settings {
class ServerScope;

struct TabPageContext
{
    SessionContext &session;
    ServerScope &scope;
    DialogToastHost &toasts;
    // The server record the dialog was opened with (kept by the dialog); null in tests of pages
    // that do not read it.
    const Server *server = nullptr;
    // Run after a change that alters the server's entry in the server list.
    std::function<void()> onUpdated = {};
    // Selects another tab of the dialog by its id; empty when that tab is not shown.
    std::function<std::function<void()>(int)> tabOpener = {};
    // Whether the dialog lays out narrow now; empty: never.
    std::function<bool()> narrow = {};
    // Puts a page's action into the narrow header (nullptr takes it out); empty: no header slot.
    std::function<void(QWidget *)> headerAction = {};
};

} // namespace server_settings
