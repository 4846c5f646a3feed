#include "features/auth/offgrid/offgrid_session_ui.h"

#include "app/root/least_screens.h"
#include "features/auth/auth_gate.h"
#include "features/auth/offgrid/offgrid_change_password_screen.h"

namespace offgrid_ui {

Route modeSwitchRoute(QString name, std::function<QWidget *()> build)
{
    return Route{std::move(name), std::move(build), RouteTransition::none};
}

QCoro::Task<> enterOffgridSession(QPointer<Navigator> navigator, std::function<bool()> isCancelled,
                                  OffgridServerInfo info, OnOffgridSession onSession, Json answer, QString username)
{
    auto entering = offgrid_session::enterOffgridSession(std::move(isCancelled), std::move(info), std::move(answer),
                                                         std::move(username));
    const std::optional<OffgridSessionResult> result = co_await std::move(entering);
    if (!result)
        co_return;
    if (onSession) {
        onSession(*result);
        co_return;
    }
    if (!navigator)
        co_return;
    navigator->replaceAll({QStringLiteral("offgrid_gate"), [] { return new OffgridGate; }});
    if (result->mustChangePassword)
        navigator->push({QStringLiteral("offgrid_change_password"),
                         [] { return new OffgridChangePasswordScreen(true); }});
}

QCoro::Task<> leaveOffgrid()
{
    const QPointer<Navigator> navigator = Navigator::root();
    auto leaving = offgrid_session::leaveOffgrid();
    co_await std::move(leaving);
    if (navigator)
        navigator->replaceAll(modeSwitchRoute(QStringLiteral("auth_gate"), [] { return new AuthGate; }));
}

} // namespace offgrid_ui
