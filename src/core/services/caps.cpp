#include "core/services/caps.h"

#include "core/context/app_context.h"
#include "core/services/env.h"

namespace caps {

bool e2ee(const AppContext &app)
{
    return env(QStringLiteral("E2EE_ENABLED")).toLower() == QLatin1String("true") && !app.offgridMode();
}

} // namespace caps
