#pragma once
// A server's menu and the dialogs it leads to. The menu opens from a rail tile (secondary click)
// over `parent`, works out its entries from that server's own permission bits (its own
// "/members/me"), redraws in place when the notification mode changes and asks before a delete
// or leave. The invite opener shows the invite link, the code and a copy button; the members
// dialog lists the server's members.
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "core/models/server.h"

class HomeController;
class QDialog;

namespace home_menu {

// Opens the menu of `server` as a dialog over `parent` and returns it (it deletes itself when
// closed). `animate` false opens it without its opening transition.
QDialog *openServerMenu(HomeController &controller, const Server &server, QWidget *parent, bool animate = true);

// The invite opener for the open server (`server` is that server): reuses an own invite that has
// more than a day left, else creates a 7-day one; a snack bar when none could be had.
QCoro::Task<> showInviteDialog(QPointer<HomeController> controller, Server server, qint64 permissions,
                               QPointer<QWidget> parent);

// The members of `server`, in the order received.
QCoro::Task<> showMembersDialog(QPointer<HomeController> controller, Server server, QPointer<QWidget> parent);

} // namespace home_menu
