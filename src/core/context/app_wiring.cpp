/*
 * Ties process-wide services to the application context: it fills the service bundles for game
 * detection and settings, and installs the hooks by which accent colours and detected games reach
 * a session. The publishing hooks look the session up at each call, and a QPointer turns a call
 * after the context's end into an empty task. The live hook runs the other way, from game
 * detection to each session's presence service.
 */
#include "core/context/app_wiring.h"

#include <QColor>
#include <QPointer>

#include <functional>
#include <memory>

#include "core/api/api_clients.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/activity/activity_service.h"
#include "core/services/presence_service.h"
#include "core/services/profile_service.h"
#include "core/theme/theme_state.h"

namespace app_wiring {

namespace {
// What a hook answers once its application context has ended: nobody to tell.
QCoro::Task<> nothingToSend()
{
    co_return;
}

// One detected game (or none) as the activity record of `session` (the current one when it came).
QCoro::Task<> publishDetectedGame(SessionContext &session, MaybeSnapshot snapshot)
{
    std::optional<PresenceActivity> record;
    // No snapshot is still published, as an empty record, and not dropped.
    if (snapshot)
        record = PresenceActivity{snapshot->gameKey, snapshot->activityName};
    co_await session.presence().publishActivityRecord(std::move(record));
}
} // namespace

ActivityService::Services activityServices(AppContext &app)
{
    return {.timers = app.timers(),
            .clock = app.clock(),
            .mode = app.mode(),
            .preferences = [&app]() -> Preferences & { return app.preferences(); }};
}

SettingsService::Services settingsServices(AppContext &app)
{
    return {.mode = app.mode(),
            .tokens = app.tokens(),
            .deviceSettings = app.deviceSettings(),
            .preferences = [&app] { return app.preferencesPtr(); },
            .currentAccount = [&app] {
                // Owner and client are read from the same session in one call, so they cannot
                // belong to two different accounts.
                SessionContext &session = app.session();
                return SettingsService::Account{&session, session.api().coreApi};
            }};
}

void installAccentSync(AppContext &app)
{
    setAccentSync([app = QPointer<AppContext>(&app)](QColor primary, QColor secondary) {
        return app ? app->session().profiles().syncAccentColor(primary, secondary) : nothingToSend();
    });
}

void installActivityPublisher(AppContext &app)
{
    app.activity().setPublisher([context = QPointer<AppContext>(&app)](MaybeSnapshot snapshot) {
        return context ? publishDetectedGame(context->session(), std::move(snapshot)) : nothingToSend();
    });
    // The hook outlives sessions: each new session context is handed the one in force.
    auto live = std::make_shared<std::function<bool()>>();
    app.activity().setLiveHookSink([live, &app](std::function<bool()> hook) {
        *live = std::move(hook);
        app.session().presence().setActivityLiveHook(*live);
    });
    // The shared `live` links the sink above with this listener. Until the sink has received a
    // hook, it holds an empty function, and a new session is given that.
    QObject::connect(&app, &AppContext::sessionChanged, &app, [live](SessionContext *session) {
        if (session)
            session->presence().setActivityLiveHook(*live);
    });
}

} // namespace app_wiring
