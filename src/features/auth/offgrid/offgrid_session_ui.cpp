#include "features/auth/offgrid/offgrid_session_ui.h"

#include <stdexcept>

#include "app/root/least_screens.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "features/auth/auth_gate.h"
#include "features/auth/offgrid/offgrid_change_password_screen.h"

namespace offgrid_ui {

Route modeSwitchRoute(QString name, std::function<QWidget *()> build)
{
    return Route{std::move(name), std::move(build), RouteTransition::none};
}

QCoro::Task<> enterOffgridSession(QPointer<AppContext> app, QPointer<Navigator> navigator,
                                  std::function<bool()> isCancelled, OffgridServerInfo info, OnOffgridSession onSession,
                                  Json answer, QString username)
{
    if (!app)
        co_return;
    // The community server in use now is the one a failed switch goes back to.
    const QString communityBefore = ApiConfig::currentCommunityBaseUrl(app->session().api());
    auto entering = offgrid_session::enterOffgridSession(app->offgrid(), std::move(isCancelled), std::move(info),
                                                         std::move(answer), std::move(username), communityBefore);
    const std::optional<OffgridSessionResult> result = co_await std::move(entering);
    if (!result)
        co_return;
    if (onSession) {
        onSession(*result);
        co_return;
    }
    if (!navigator || !app)
        co_return;
    navigator->replaceAll({QStringLiteral("offgrid_gate"), [app]() -> QWidget * {
                               if (!app)
                                   throw std::logic_error("the application context has gone");
                               return new OffgridGate(*app);
                           }});
    if (result->mustChangePassword)
        navigator->push({QStringLiteral("offgrid_change_password"),
                         [app, server = CommunityTarget::atUrl(result->url, result->serverId)]() -> QWidget * {
                             if (!app)
                                 throw std::logic_error("the application context has gone");
                             return new OffgridChangePasswordScreen(*app, server, true);
                         }});
}

QCoro::Task<> leaveOffgrid(AppContext &context)
{
    const QPointer<Navigator> navigator = Navigator::root();
    const QPointer<AppContext> app(&context);
    auto leaving = offgrid_session::leaveOffgrid(context);
    co_await std::move(leaving);
    if (navigator && app)
        navigator->replaceAll(modeSwitchRoute(QStringLiteral("auth_gate"), [app]() -> QWidget * {
            if (!app)
                throw std::logic_error("the application context has gone");
            return new AuthGate(*app);
        }));
}

} // namespace offgrid_ui
