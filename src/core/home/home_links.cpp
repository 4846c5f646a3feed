// Message links, openers and push-to-talk keys of the home state: filled by E.
#include "core/home/home_controller.h"

void HomeController::startLinks() {}
void HomeController::stopLinks() {}
