#include "core/home/home_controller.h"

QCoro::Task<> HomeController::openServer(Server, bool, std::optional<Channel>)
{
    co_return;
}
QCoro::Task<> HomeController::fetchServerAndSetCommunityUrl()
{
    co_return;
}
QCoro::Task<> HomeController::handleServerGone(QString)
{
    co_return;
}
QCoro::Task<> HomeController::selectFirstServer()
{
    co_return;
}
void HomeController::syncCommunityWsPool() {}
QCoro::Task<> HomeController::connectVoice(Json)
{
    co_return;
}
QCoro::Task<> HomeController::leaveVoice()
{
    co_return;
}
QCoro::Task<> HomeController::disconnectVoice()
{
    co_return;
}
void HomeController::removeServerFromList(const QString &) {}
