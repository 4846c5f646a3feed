// The home window's servers tab of discovery (HomeScreen::discoveryView).
#include "features/home/home_screen.h"

#include <QPointer>
#include <QSet>

#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/services/community/staff_service.h"
#include "features/servers/discovery_view.h"

namespace {
QSet<QString> joinedIdsOf(const HomeState &s)
{
    QSet<QString> ids;
    for (const Server &server : s.servers)
        ids.insert(server.id());
    return ids;
}

// Both pointers are taken by value, so the coroutine keeps its own copies across the wait and
// notices when the view has been deleted meanwhile.
QCoro::Task<> askStaff(QPointer<SessionContext> session, QPointer<discovery_ui::ServerDiscovery> view)
{
    if (!session)
        co_return;
    auto asking = session->staff().amIStaff();
    const std::optional<bool> staff = co_await std::move(asking);
    // An empty answer leaves the view's staff flag as it was; only a definite yes or no is passed
    // on.
    if (view && staff)
        view->setStaff(*staff);
}
} // namespace

// The servers tab of discovery: opening a server reloads the list with it selected.
QWidget *HomeScreen::discoveryView()
{
    const QPointer<HomeController> controller(m_controller.get());
    auto *view = new discovery_ui::ServerDiscovery(
        *m_session, joinedIdsOf(m_controller->state()),
        [controller](const QString &id) {
            // The view may call this after the controller is gone, hence the guarded pointer
            // instead of this.
            if (controller)
                async::detach(controller, controller->loadServers(id), "opening a server from discovery");
        },
        false);
    QPointer<discovery_ui::ServerDiscovery> guard(view);
    // With the view as context, Qt drops the connection when the view is deleted. The set is
    // rebuilt from the whole server list on each change, so servers left disappear too.
    connect(m_controller.get(), &HomeController::changed, view, [this, guard] {
        if (guard)
            guard->setJoined(joinedIdsOf(m_controller->state()));
    });
    async::detach(view, askStaff(m_session, guard), "asking for the staff flag");
    return view;
}

