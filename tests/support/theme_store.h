#pragma once
// The theme store of an application context: its preferences and timers.
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/theme/theme_state.h"

namespace testsupport {

inline ThemeStore themeStore(AppContext &app)
{
    return ThemeStore{[&app]() -> Preferences & { return app.preferences(); }, app.timers()};
}

} // namespace testsupport
