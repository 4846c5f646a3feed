#pragma once
// Entering and leaving offgrid mode: the mode itself (AppModeController), the core clients, the
// session and the community base URL, switched in the order observers rely on. Observers of
// AppModeController::notifier() hear of the new mode only when the switch is complete.
#include <qcoro/qcorotask.h>

class OffgridService
{
public:
    static QCoro::Task<> enterOffgridMode();
    static QCoro::Task<> exitToCore();
};
