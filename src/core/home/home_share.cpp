// Share intake of the home state: filled by E.
#include "core/home/home_controller.h"

void HomeController::startShare() {}
void HomeController::stopShare() {}
