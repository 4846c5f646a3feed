#include "core/services/price_catalog.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/models/record_rules.h"

PriceCatalog PriceCatalog::fromJson(const Json &object)
{
    PriceCatalog out;
    const Json *prices = json::member(object, "prices");
    if (!prices || !prices->is_object())
        return out;
    for (auto it = prices->begin(); it != prices->end(); ++it) {
        const Json &value = it.value();
        if (!value.is_object())
            continue;
        const Json *amount = json::member(value, "amount");
        if (!amount || amount->is_null())
            continue;
        if (!amount->is_number())
            throw RecordParseError("amount", "a number", *amount);
        Price price;
        // Cut toward zero and held within range: a huge number is no reason to fail the list.
        price.amount = *rules::numberValue(*amount);
        price.currency = rules::text(value, "currency", QStringLiteral("usd")).toLower();
        out.m_prices.insert(QString::fromStdString(it.key()), price);
    }
    return out;
}

QString PriceCatalog::amountOnly(const QString &key, const QString &interval) const
{
    const auto it = m_prices.constFind(key + QLatin1Char('_') + interval);
    return it == m_prices.cend() ? QString() : money(it->amount, it->currency);
}

namespace {
// Currencies whose smallest unit is the whole one: their amounts are not hundredths.
bool hasNoMinorUnit(const QString &currency)
{
    static const QStringList codes{QStringLiteral("bif"), QStringLiteral("clp"), QStringLiteral("djf"),
                                   QStringLiteral("gnf"), QStringLiteral("isk"), QStringLiteral("jpy"),
                                   QStringLiteral("kmf"), QStringLiteral("krw"), QStringLiteral("mga"),
                                   QStringLiteral("pyg"), QStringLiteral("rwf"), QStringLiteral("ugx"),
                                   QStringLiteral("vnd"), QStringLiteral("vuv"), QStringLiteral("xaf"),
                                   QStringLiteral("xof"), QStringLiteral("xpf")};
    return codes.contains(currency);
}
} // namespace

QString PriceCatalog::money(qint64 amount, const QString &currency)
{
    const QString number = hasNoMinorUnit(currency) ? QString::number(amount)
                           : amount % 100 == 0      ? QString::number(amount / 100)
                                                    : QString::number(double(amount) / 100.0, 'f', 2);
    if (currency == u"usd")
        return QStringLiteral("$") + number;
    if (currency == u"eur")
        return QStringLiteral("€") + number;
    if (currency == u"gbp")
        return QStringLiteral("£") + number;
    if (currency == u"pln")
        return number + QStringLiteral(" zł");
    return number + QLatin1Char(' ') + currency.toUpper();
}

namespace {
QCoro::Task<PriceCatalog> fetchPrices(std::shared_ptr<ApiClient> core)
{
    if (!core)
        throw NetworkException(QStringLiteral("no client"));
    const Json reply = co_await core->get(QStringLiteral("/billing/prices"));
    co_return PriceCatalog::fromJson(reply);
}


QCoro::Task<PriceCatalog> fetchPriceCatalog(const AppModeState &mode, std::shared_ptr<ApiClient> core,
                                       std::shared_ptr<std::optional<PriceCatalog>> cache)
{
    auto call = coreOnlyCall<PriceCatalog>(
        mode, PriceCatalog{}, [core] { return fetchPrices(core); }, QStringLiteral("priceCatalog"));
    PriceCatalog catalog = co_await std::move(call);
    if (!catalog.isEmpty())
        *cache = catalog;
    co_return catalog;
}
} // namespace

PriceCatalogService::PriceCatalogService(const AppModeState &mode, std::function<std::shared_ptr<ApiClient>()> core)
    : m_mode(mode), m_core(std::move(core))
{}

QCoro::Task<PriceCatalog> PriceCatalogService::load()
{
    if (*m_cached)
        co_return **m_cached;
    if (!m_inFlight.isValid() || m_inFlight.isDone())
        m_inFlight = async::SharedTask<PriceCatalog>::start(fetchPriceCatalog(m_mode, m_core(), m_cached));
    auto shared = m_inFlight;
    auto result = shared.result();
    co_return co_await std::move(result);
}
