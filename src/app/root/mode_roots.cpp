/*
 * Registers the function that builds a mode's root widget: an OffgridGate for offgrid mode and an
 * AuthGate for any other, returned without a parent for the caller to place.
 */
#include "app/root/mode_roots.h"

#include "app/root/auth_gate.h"
#include "app/root/least_screens.h"
#include "core/context/app_context.h"
#include "features/shell/shell_hooks.h"

void installModeRoots(AppContext &app)
{
    shellHooks(app).modeRoot = [](AppContext &context, AppMode mode) -> QWidget * {
        if (mode == AppMode::offgrid)
            return new OffgridGate(context);
        return new AuthGate(context);
    };
}
