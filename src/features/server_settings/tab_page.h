#pragma once
// What every page of a server's settings dialog is given. A page is a QWidget made with
// (const TabPageContext &, QWidget *parent); it reads and saves through its server's scope (every
// request goes to that server, never to the selected one) and tells failures through the
// dialog's toast host. The dialog outlives its pages.
class DialogToastHost;
class SessionContext;

namespace server_settings {
class ServerScope;

struct TabPageContext
{
    SessionContext &session;
    ServerScope &scope;
    DialogToastHost &toasts;
};

} // namespace server_settings
