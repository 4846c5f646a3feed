#pragma once
// Hooks of process-wide services that reach whichever session is current: each is installed once,
// by the program's entry (and by tests that walk the program's wiring).
#include "core/services/activity/activity_service.h"
#include "core/services/settings_service.h"

class AppContext;

namespace app_wiring {
// Makes the theme's accent changes reach the profile of `app`'s current session (nothing once
// `app` is gone).
void installAccentSync(AppContext &app);
// Detected games go out as the signed-in session's activity record, and whichever session is
// current learns whether one is live.
void installActivityPublisher(AppContext &app);
// The game detection's services from the application context.
ActivityService::Services activityServices(AppContext &app);
// The settings service's services from the application context.
SettingsService::Services settingsServices(AppContext &app);
} // namespace app_wiring
