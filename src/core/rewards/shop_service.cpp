/*
 * Runs the shop read and the purchase as coroutines that end in a value even when the request
 * fails. Both go through a free coroutine that checks the client, sends the request and parses the
 * reply, so a missing client throws on the same path as the request itself. The read leaves
 * failures to coreOnlyCall, with none as the fallback, while the purchase catches the exception
 * itself because errorOf needs it to choose the BuyError.
 */
#include "core/rewards/shop_service.h"

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/base/caught.h"
#include "core/services/app_mode.h"

namespace rewards {

namespace {

std::shared_ptr<ApiClient> needShopClient(std::shared_ptr<ApiClient> client)
{
    if (!client)
        throw NetworkException(QStringLiteral("no client"));
    return client;
}

QCoro::Task<ShopState> fetchShop(std::shared_ptr<ApiClient> core)
{
    const Json reply = co_await needShopClient(core)->get(QStringLiteral("/shop"));
    co_return ShopState::fromJson(reply);
}

QCoro::Task<ShopState> postBuy(std::shared_ptr<ApiClient> core, Json body)
{
    const Json reply = co_await needShopClient(core)->post(QStringLiteral("/shop/buy"), body);
    co_return ShopState::fromJson(reply);
}

} // namespace

QCoro::Task<std::optional<ShopState>> ShopService::load()
{
    // The lambda holds its own copy of the client pointer, so running it does not go back to
    // m_api.
    auto core = m_api.coreApi;
    auto call = coreOnlyCall<std::optional<ShopState>>(
        m_mode, std::nullopt, [core] { return fetchShop(core); }, QStringLiteral("loadShop"));
    co_return co_await std::move(call);
}

QCoro::Task<BuyResult> ShopService::buy(QString itemId, QString requestId)
{
    if (m_mode.offgrid())
        co_return BuyResult::refused(BuyError::failed);
    const Json body{{"item_id", itemId.toStdString()}, {"request_id", requestId.toStdString()}};
    auto call = caught(postBuy(m_api.coreApi, body));
    auto result = co_await std::move(call);
    // The value is read only when no error was caught.
    if (!result.error)
        co_return BuyResult::bought(std::move(*result.value));
    co_return BuyResult::refused(errorOf(result.error));
}

BuyError ShopService::errorOf(std::exception_ptr error)
{
    const std::optional<ApiException> refusal = describeFailure(error).refusal;
    if (!refusal)
        return BuyError::failed;
    // For example, 409 gives alreadyOwned, while 500 falls to the default and gives failed.
    switch (refusal->status) {
    case 402:
        return BuyError::notEnoughSparks;
    case 403:
        return BuyError::blocked;
    case 404:
        return BuyError::notForSale;
    case 409:
        return BuyError::alreadyOwned;
    default:
        return BuyError::failed;
    }
}

} // namespace rewards
