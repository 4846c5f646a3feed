// Last seen, idle, unread refresh, voice presence poll, hidden and resumed: filled by D.
#include "core/home/home_controller.h"

void HomeController::startTimers() {}
void HomeController::stopTimers() {}
void HomeController::onAppResumed() {}
void HomeController::startVoicePresencePoll() {}
void HomeController::pollAllVoicePresence() {}
void HomeController::prefetchAllServerUnread() {}
void HomeController::updateTaskbarBadge() {}
