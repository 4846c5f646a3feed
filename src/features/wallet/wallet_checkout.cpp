/*
 * Passes a checkout address to the shell's opener once it passes the address check, and returns
 * the opener's own answer.
 */
#include "features/wallet/wallet_checkout.h"

#include "core/sparks/sparks_service.h"
#include "features/shell/shell_hooks.h"

namespace wallet {

QCoro::Task<bool> openCheckout(AppContext &app, QUrl url)
{
    if (!sparks::isOpenableCheckoutUrl(url))
        co_return false;
    const auto opener = shellHooks(app).checkoutOpener;
    if (!opener)
        co_return false;
    co_return co_await opener(std::move(url));
}

} // namespace wallet
