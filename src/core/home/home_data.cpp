#include "core/home/home_controller.h"

QCoro::Task<> HomeController::loadServers(std::optional<QString>)
{
    co_return;
}
QCoro::Task<> HomeController::refreshServers()
{
    co_return;
}
QCoro::Task<> HomeController::restoreAppState()
{
    co_return;
}
QCoro::Task<> HomeController::applyChannelForCurrentServer(bool)
{
    co_return;
}
void HomeController::saveAppState() {}
QCoro::Task<> HomeController::loadUsername(bool)
{
    co_return;
}
