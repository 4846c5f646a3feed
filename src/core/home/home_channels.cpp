#include "core/home/home_controller.h"

QCoro::Task<> HomeController::onChannelSelected(Channel, std::function<void()>, bool)
{
    co_return;
}
