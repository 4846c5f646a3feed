/*
 * Combines a setting with the mode's current value, so enterOffgrid() turns encryption off before
 * notifySwitched().
 */
#include "core/services/caps.h"

#include "core/services/app_mode.h"
#include "core/services/env.h"

namespace caps {

bool e2ee(const AppModeState &mode)
{
    return env(QStringLiteral("E2EE_ENABLED")).toLower() == QLatin1String("true") && !mode.offgrid();
}

} // namespace caps
