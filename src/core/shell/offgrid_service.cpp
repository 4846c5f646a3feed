#include "core/shell/offgrid_service.h"

#include "core/api/api_client.h"
#include "core/api/api_config.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/services/presence_service.h"

namespace {
// The status last sent to a self-hosted server is forgotten on every switch, so the next status
// is sent again to whichever server is in use.
void forgetOffgridStatus()
{
    SessionContext::current().presence().clearLastOffgridStatus();
}
} // namespace

QCoro::Task<> OffgridService::enterOffgridMode()
{
    forgetOffgridStatus();
    AppModeController::enterOffgrid();
    ApiConfig::setCoreDisabled(true);
    TokenManager::instance().resetToCore(QString());
    auto clearing = ApiConfig::setCurrentCommunityBaseUrl(std::nullopt);
    co_await std::move(clearing);
    forgetOffgridStatus();
    AppModeController::notifySwitched();
}

QCoro::Task<> OffgridService::exitToCore()
{
    forgetOffgridStatus();
    ApiConfig::communityWs().disconnect();
    AppModeController::exitToCore();
    TokenManager::instance().resetToCore(env(QStringLiteral("CORE_SERVER_URL")));
    // An unconfigured central service stays disabled.
    if (ApiConfig::coreConfigured())
        ApiConfig::setCoreDisabled(false);
    auto clearing = ApiConfig::setCurrentCommunityBaseUrl(std::nullopt);
    co_await std::move(clearing);
    auto loading = TokenManager::instance().loadFromStorage();
    co_await std::move(loading);
    if (WsClient *ws = ApiConfig::coreWs())
        async::detach(ws->connect(), "core socket connect");
    forgetOffgridStatus();
    AppModeController::notifySwitched();
}
