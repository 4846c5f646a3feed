#include "core/shell/offgrid_service.h"

#include "core/api/api_client.h"
#include "core/api/api_config.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"

// The presence status last sent to a self-hosted server lives with the presence service, which
// does not exist yet; there is nothing to forget here until it does.

QCoro::Task<> OffgridService::enterOffgridMode()
{
    AppModeController::enterOffgrid();
    ApiConfig::setCoreDisabled(true);
    TokenManager::instance().resetToCore(QString());
    auto clearing = ApiConfig::setCurrentCommunityBaseUrl(std::nullopt);
    co_await std::move(clearing);
    AppModeController::notifySwitched();
}

QCoro::Task<> OffgridService::exitToCore()
{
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
    AppModeController::notifySwitched();
}
