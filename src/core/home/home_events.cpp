// Socket subscriptions and event reactions of the home state: filled by D.
#include "core/home/home_controller.h"

void HomeController::startEvents() {}
void HomeController::stopEvents() {}
void HomeController::subscribeCommunity() {}
