#include "features/home/server_menu.h"

#include <QDialog>

#include "core/home/home_controller.h"

namespace home_menu {

QDialog *openServerMenu(HomeController &, const Server &, QWidget *parent, bool)
{
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

QCoro::Task<> showInviteDialog(QPointer<HomeController>, Server, qint64, QPointer<QWidget>)
{
    co_return;
}

QCoro::Task<> showMembersDialog(QPointer<HomeController>, Server, QPointer<QWidget>)
{
    co_return;
}

} // namespace home_menu
