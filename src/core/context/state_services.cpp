#include "core/context/state_services.h"

#include "core/context/app_context.h"
#include "core/context/session_context.h"

namespace dm {

DmChatState::Services chatServicesOf(SessionContext &session)
{
    AppContext &app = session.app();
    return {.dms = session.dms(),
            .timers = app.timers(),
            .clock = app.clock(),
            .sounds = [&app]() -> SoundNotificationService & { return app.sounds(); }};
}

DmSidebarState::Services sidebarServicesOf(SessionContext &session)
{
    AppContext &app = session.app();
    return {.dms = session.dms(),
            .friends = session.friends(),
            .profiles = session.profiles(),
            .timers = app.timers(),
            .clock = app.clock()};
}

} // namespace dm
