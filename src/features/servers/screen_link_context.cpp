/*
 * Turns link actions on one screen into pushes on its navigator and notices on its toast host.
 * Both are looked up at each call, so a screen that has gone, or has no such host, makes the call
 * do nothing.
 */
#include "features/servers/screen_link_context.h"

#include <QWidget>

#include <stdexcept>

#include "core/context/app_context.h"
#include "features/servers/join_preview_screen.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/navigation/navigator.h"

namespace servers_ui {

ScreenLinkContext::ScreenLinkContext(AppContext &app, QWidget *screen)
    : links::LinkContext(screen), m_app(&app), m_screen(screen)
{
}

bool ScreenLinkContext::isMounted() const
{
    return m_screen && m_app && Navigator::of(m_screen);
}

void ScreenLinkContext::pushJoinPreview(const links::JoinPreviewRequest &request)
{
    Navigator *navigator = m_screen ? Navigator::of(m_screen) : nullptr;
    if (!navigator || !m_app)
        return;
    // The builder captures a QPointer and a copy of the request, not this object, so it does not
    // depend on how long the link context lives.
    navigator->push({QStringLiteral("join_preview"), [app = m_app, request]() -> QWidget * {
                         if (!app)
                             throw std::logic_error("the application context has gone");
                         return new JoinPreviewScreen(*app, request);
                     }});
}

bool ScreenLinkContext::showSnackBar(const QString &text, std::chrono::milliseconds duration)
{
    ToastMessenger *toasts = m_screen ? ToastMessenger::of(m_screen) : nullptr;
    if (!toasts)
        return false;
    toasts->show(Toast{text, duration});
    return true;
}

} // namespace servers_ui
