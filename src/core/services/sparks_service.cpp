/*
 * Lists the packs on sale, picks the one that can restart a plan and opens its checkout. Both
 * requests pass their client through needSparksClient, so an absent client surfaces as a
 * NetworkException when the task is awaited. resumeHostingCheckout chains the other functions:
 * packs, then packToStart, then checkout with the chosen key. Nothing is kept between calls.
 */
#include "core/services/sparks_service.h"

#include <algorithm>
#include <stdexcept>

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/models/record_rules.h"

namespace sparks {

namespace {
std::shared_ptr<ApiClient> needSparksClient(std::shared_ptr<ApiClient> client)
{
    if (!client)
        throw NetworkException(QStringLiteral("no client"));
    return client;
}
} // namespace

QList<SparksPack> packsFromJson(const Json &reply)
{
    QList<SparksPack> out;
    const Json *list = json::member(reply, "packs");
    if (!list || list->is_null())
        return out;
    if (!list->is_array())
        throw RecordParseError("packs", "a list", *list);
    // An entry that is no object fails the whole reply, while an object with an empty key or
    // without Sparks is only left out.
    for (const Json &entry : *list) {
        if (!entry.is_object())
            throw RecordParseError("packs", "a list of objects", entry);
        SparksPack pack;
        pack.key = rules::text(entry, "key", {});
        pack.sparks = rules::numberAsInteger(entry, "sparks", 0);
        pack.amount = rules::numberAsInteger(entry, "amount");
        pack.currency = rules::text(entry, "currency", {});
        if (!pack.key.isEmpty() && pack.sparks > 0)
            out.push_back(pack);
    }
    return out;
}

QCoro::Task<QList<SparksPack>> packs(std::shared_ptr<ApiClient> core)
{
    const Json reply = co_await needSparksClient(core)->get(QStringLiteral("/billing/sparks/packs"));
    co_return packsFromJson(reply);
}

std::optional<SparksPack> packToStart(const QList<SparksPack> &packs, qint64 dailyCost)
{
    // The strict comparison keeps the first of equal packs. With a dailyCost of 2 the floor is 14:
    // from packs of 10, 50, 20 and 20, the 10 is passed over, 50 is taken, the first 20 replaces
    // it and the second does not.
    std::optional<SparksPack> best;
    for (const SparksPack &pack : packs)
        if (pack.sparks >= dailyCost * 7 && (!best || pack.sparks < best->sparks))
            best = pack;
    return best;
}

QCoro::Task<QString> checkout(std::shared_ptr<ApiClient> core, QString serverId, QString pack,
                              std::optional<QString> startPlan)
{
    Json body{{"server_id", serverId.toStdString()}, {"pack", pack.toStdString()}};
    if (startPlan)
        body["start_plan"] = startPlan->toStdString();
    const Json reply = co_await needSparksClient(core)->post(QStringLiteral("/billing/sparks/checkout"), body);
    co_return rules::text(reply, "checkout_url", {});
}

QCoro::Task<QString> resumeHostingCheckout(std::shared_ptr<ApiClient> core, QString serverId)
{
    auto listing = packs(core);
    const QList<SparksPack> all = co_await std::move(listing);
    // At 2 a day, the pack must hold at least 14 Sparks.
    const std::optional<SparksPack> pack = packToStart(all, 2);
    if (!pack)
        throw std::runtime_error("no pack starts the plan");
    auto call = checkout(core, serverId, pack->key, QStringLiteral("hosting_small"));
    co_return co_await std::move(call);
}

} // namespace sparks
