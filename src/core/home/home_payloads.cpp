// Notification payloads and round results of the home state: filled by E.
#include "core/home/home_controller.h"

void HomeController::applyPendingPushPayload() {}
