#pragma once
// The home window's message search: opening it loads the selected server's channels first (a
// failed list opens it too: the panel says why and lists the channels again); closing it forgets
// them.
#include <QPointer>

#include <qcoro/qcorotask.h>

class HomeController;
class SessionContext;

namespace home_search {

QCoro::Task<> toggle(QPointer<SessionContext> session, QPointer<HomeController> controller);

} // namespace home_search
