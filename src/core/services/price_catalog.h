#pragma once
// What the central service sells, priced in minor currency units (GET "/billing/prices"), looked
// up by key ("hosting_small_monthly") and written with its currency sign. Loaded once per
// session: callers that ask while a load runs share it; an empty result is not kept.
#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/async.h"
#include "core/base/json_fwd.h"

class ApiClient;
class AppModeState;

struct Price
{
    qint64 amount = 0; // minor units (cents)
    QString currency;  // lower case
    bool operator==(const Price &) const = default;
};

class PriceCatalog
{
public:
    // "prices" not an object: empty. An entry is kept when its value is an object with a numeric
    // "amount" (truncated); "currency" in lower case, "usd" when absent or null. Other entries
    // are skipped; an "amount" or "currency" of another kind fails the parse.
    static PriceCatalog fromJson(const Json &object);

    bool isEmpty() const { return m_prices.isEmpty(); }
    const QHash<QString, Price> &prices() const { return m_prices; }
    // The price under key + "_" + interval, written by money(); "" when there is none.
    QString amountOnly(const QString &key, const QString &interval) const;
    // 500 "usd" is "$5", 1050 "chf" "10.50 CHF", 2000 "pln" "20 zł".
    static QString money(qint64 amount, const QString &currency);

private:
    QHash<QString, Price> m_prices;
};

class PriceCatalogService
{
public:
    PriceCatalogService(const AppModeState &mode, std::function<std::shared_ptr<ApiClient>()> core);

    // The last non-empty catalogue loaded, if any.
    const std::optional<PriceCatalog> &cached() const { return *m_cached; }
    // The cached catalogue, else the running load, else a new one. Never fails: offgrid or a
    // failure gives the empty catalogue.
    QCoro::Task<PriceCatalog> load();

private:
    const AppModeState &m_mode;
    std::function<std::shared_ptr<ApiClient>()> m_core;
    // Shared with a running load, which may end after this service is gone.
    std::shared_ptr<std::optional<PriceCatalog>> m_cached = std::make_shared<std::optional<PriceCatalog>>();
    async::SharedTask<PriceCatalog> m_inFlight;
};
