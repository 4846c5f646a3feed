/*
 * Carries the service's answers into one observable shop view, ordered by number and not by
 * arrival. load() takes its number before asking and buy() takes one after a success, and both
 * publish through show().
 */
#include "core/rewards/forge_shop.h"

#include "core/base/async.h"
#include "core/services/community/clan_service.h"

namespace rewards {

ForgeShop::ForgeShop(ShopService service, NewRequestId newRequestId, QObject *parent)
    : QObject(parent), m_service(service),
      m_newRequestId(newRequestId ? std::move(newRequestId) : NewRequestId(&clans::newRequestId))
{}

void ForgeShop::show(const std::optional<ShopState> &shop, quint64 number)
{
    m_shown = number;
    m_view.update([&shop](ShopView &view) {
        view.shop = shop;
        view.failed = !shop;
        // ShopView's equality compares the serial and not the shop, so without this step two
        // different shops would compare equal.
        ++view.serial;
    });
}

QCoro::Task<> ForgeShop::load()
{
    async::OwnerGuard guard(this);
    const quint64 number = ++m_issued;
    auto call = m_service.load();
    const std::optional<ShopState> shop = co_await std::move(call);
    // If this load took 1 and a purchase then showed its shop as 2, 1 < 2 drops this answer.
    if (!guard || number < m_shown)
        co_return;
    show(shop, number);
}

QCoro::Task<BuyResult> ForgeShop::buy(RewardItem item)
{
    async::OwnerGuard guard(this);
    // One request is kept at a time: buying another item replaces the id kept for the earlier one.
    if (!m_kept || m_kept->itemId != item.id())
        m_kept = KeptRequest{item.id(), m_newRequestId()};
    auto call = m_service.buy(item.id(), m_kept->requestId);
    BuyResult result = co_await std::move(call);
    if (!guard)
        co_return result;
    if (result.state) {
        m_kept.reset();
        // Newer than every load that left before this answer came.
        show(result.state, ++m_issued);
        co_return result;
    }
    // Only a failure leaves the outcome unknown; any other error settles the request, so its id is
    // dropped.
    if (*result.error != BuyError::failed)
        m_kept.reset();
    if (*result.error != BuyError::blocked) {
        auto reloading = load();
        co_await std::move(reloading);
    }
    co_return result;
}

std::optional<QString> ForgeShop::keptRequestId(const QString &itemId) const
{
    if (m_kept && m_kept->itemId == itemId)
        return m_kept->requestId;
    return std::nullopt;
}

} // namespace rewards
