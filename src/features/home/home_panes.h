#pragma once
// The views of the home window's centre and end column that are not a conversation: the status
// panes (central service down, no server, removed from the server, channels failed, no channel),
// the spinners, the restoring skeleton, and the stand-ins of the views that come with later
// versions (each named "placeholder-<view>", showing its title and a note).
#include <QString>

#include <functional>

class HomeController;
class SessionContext;
class QWidget;

namespace home_panes {

// A centred spinner over "Loading...", named `name`.
QWidget *spinner(const QString &name);
// A stand-in for a view of a later version: its title and a note, named "placeholder-" + `view`.
QWidget *placeholder(const QString &view, const QString &title);

// The central service cannot be reached: retry (a forced probe, then the server list) and the
// switch to a self-hosted server.
QWidget *coreUnreachable(HomeController &controller);
// No server selected: an empty list offers discovery; otherwise a spinner while the first server
// is chosen (asked for after each frame that shows it).
QWidget *noServers(HomeController &controller);
// The selected server removed the user: kicked or banned, the ban's reason, remove from list.
QWidget *kickedBanned(HomeController &controller);
// The selected server's channels could not be loaded: retry, and remove behind "More options".
QWidget *channelsFailed(HomeController &controller);
// The selected server has no channel: create one (managers) or wait for an admin.
QWidget *noChannel(HomeController &controller);
// The friends view on the home state's tab; an opened conversation leaves it.
QWidget *friendsView(SessionContext &session, HomeController &controller);
// The saved selection is being restored: a header bar and six message rows, painted.
QWidget *restoringSkeleton();

// The central service cannot be reached (never offgrid, where it is not used).
bool coreDown(const SessionContext *session, bool offgrid);

// The label of the remove action: "Forget this server" in offgrid mode, else "Remove from list".
QString removeServerLabel(const HomeController &controller);

} // namespace home_panes
