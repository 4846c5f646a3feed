#pragma once
// The wallets the plan notices read, one session's: a server's wallet is fetched again only once
// what is held is kMaxAge old (on the app's clock), or when asked fresh. A failed fetch is held as
// none for the same time, so a failing server is not asked at every open.
#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/sparks/sparks_records.h"

class Clock;

class PlanWallets
{
public:
    using Fetch = std::function<QCoro::Task<ServerWallet>(QString serverId)>;
    static constexpr std::chrono::seconds kMaxAge{600};

    PlanWallets(const Clock &clock, Fetch fetch);
    ~PlanWallets();

    // The server's wallet, none when the fetch failed.
    QCoro::Task<std::optional<ServerWallet>> wallet(QString serverId, bool fresh = false);
    // Fetches made so far.
    int fetches() const { return m_fetches; }

private:
    struct Entry
    {
        qint64 atMs = 0;
        std::optional<ServerWallet> wallet;
    };
    const Clock &m_clock;
    Fetch m_fetch;
    QHash<QString, Entry> m_entries;
    int m_fetches = 0;
    // Cleared when the cache goes: a fetch that ends after its session answers without storing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
