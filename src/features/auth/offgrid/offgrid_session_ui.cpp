/*
 * Moves the navigator when an offgrid session starts or ends. Both coroutines let offgrid_session
 * do the actual switch, wait for it, and only then replace the stack with a root route whose
 * screen comes from the shell hook. The application context and navigator can be destroyed during
 * the wait, so they are held in QPointers and tested again afterwards.
 */
#include "features/auth/offgrid/offgrid_session_ui.h"

#include <stdexcept>

#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/open_community.h"
#include "features/auth/offgrid/offgrid_change_password_screen.h"
#include "features/shell/shell_hooks.h"

namespace offgrid_ui {

namespace {

// The route of a mode's first screen, built by the root's hook when the route is shown.
Route modeRootRoute(QString name, QPointer<AppContext> app, AppMode mode)
{
    // The builder runs later than the check made by the callers, so it tests the context and the
    // hook again. It must return a widget, so it throws when it cannot.
    return modeSwitchRoute(std::move(name), [app, mode]() -> QWidget * {
        if (!app)
            throw std::logic_error("the application context has gone");
        const auto &build = shellHooks(*app).modeRoot;
        if (!build)
            throw std::logic_error("no first screen is installed for the mode");
        return build(*app, mode);
    });
}

} // namespace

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
    const QString communityBefore = home::openCommunityUrl(app->session().api());
    auto entering = offgrid_session::enterOffgridSession(app->offgrid(), std::move(isCancelled), std::move(info),
                                                         std::move(answer), std::move(username), communityBefore);
    const std::optional<OffgridSessionResult> result = co_await std::move(entering);
    // No result means no session to show: neither the callback nor the navigator is touched.
    if (!result)
        co_return;
    // The callback takes precedence over navigation. It is tested before the navigator, so a
    // caller that passes one may leave the navigator null.
    if (onSession) {
        onSession(*result);
        co_return;
    }
    // Tested before anything is replaced, so an empty hook leaves the current stack alone instead
    // of throwing from the route builder.
    if (!navigator || !app || !shellHooks(*app).modeRoot)
        co_return;
    Route root = modeRootRoute(QStringLiteral("offgrid_gate"), app, AppMode::offgrid);
    // Replaces the "none" set by modeSwitchRoute(), so entering slides in while leaving switches
    // without animation.
    root.transition = RouteTransition::slide;
    navigator->replaceAll(std::move(root));
    // Pushed after replaceAll(), which would otherwise remove it. The offgrid root therefore lies
    // beneath the password screen. The builder captures the server by value, because the result is
    // gone once this coroutine ends.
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
    // Both pointers are taken before the wait, and the reference parameter is not used after it,
    // since the context may no longer exist by then.
    const QPointer<Navigator> navigator = Navigator::root();
    const QPointer<AppContext> app(&context);
    auto leaving = offgrid_session::leaveOffgrid(context);
    co_await std::move(leaving);
    if (navigator && app && shellHooks(*app).modeRoot)
        navigator->replaceAll(modeRootRoute(QStringLiteral("auth_gate"), app, AppMode::core));
}

} // namespace offgrid_ui
