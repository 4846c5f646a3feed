/*
 * Answers from a per-server hash of timed entries, and calls the fetch it was given when an entry
 * is missing, too old or passed over.
 */
#include "core/wallet/plan_wallets.h"

#include <utility>

#include "core/base/caught.h"
#include "core/base/clock.h"

PlanWallets::PlanWallets(const Clock &clock, Fetch fetch) : m_clock(clock), m_fetch(std::move(fetch)) {}

PlanWallets::~PlanWallets()
{
    *m_alive = false;
}

QCoro::Task<std::optional<ServerWallet>> PlanWallets::wallet(QString serverId, bool fresh)
{
    const qint64 now = m_clock.nowMs();
    const auto held = m_entries.constFind(serverId);
    if (!fresh && held != m_entries.cend() && now - held->atMs < qint64(kMaxAge.count()) * 1000)
        co_return held->wallet;
    ++m_fetches;
    // The coroutine holds its own share of the flag, so it can test it after the await without
    // touching members that may be gone.
    const std::shared_ptr<bool> alive = m_alive;
    auto call = caught(m_fetch(serverId));
    Caught<ServerWallet> got = co_await std::move(call);
    Entry entry{now, got.value ? std::optional(std::move(*got.value)) : std::nullopt};
    if (!*alive)
        co_return entry.wallet;
    m_entries.insert(serverId, entry);
    co_return entry.wallet;
}
