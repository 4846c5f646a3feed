#pragma once
// The Sparks packs on sale and their checkout, as far as bringing a hosted server back needs
// them: GET "/billing/sparks/packs" and POST "/billing/sparks/checkout" on the central service.
// Failures (ApiException, NetworkException, RecordParseError) reach the caller.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/base/json_fwd.h"

class ApiClient;

struct SparksPack
{
    QString key;
    qint64 sparks = 0;
    std::optional<qint64> amount; // minor units
    QString currency;
};

namespace sparks {

// The "packs" of a reply, keeping those with a key and more than 0 Sparks, in order.
QList<SparksPack> packsFromJson(const Json &reply);
QCoro::Task<QList<SparksPack>> packs(std::shared_ptr<ApiClient> core);
// The smallest pack holding a week of a plan that costs `dailyCost` a day (the first of equals).
std::optional<SparksPack> packToStart(const QList<SparksPack> &packs, qint64 dailyCost);
// The checkout address ("" when the reply has none); `startPlan` only when given.
QCoro::Task<QString> checkout(std::shared_ptr<ApiClient> core, QString serverId, QString pack,
                              std::optional<QString> startPlan);
// A checkout of the pack that starts "hosting_small" on the server; fails with "no pack starts
// the plan" when none qualifies.
QCoro::Task<QString> resumeHostingCheckout(std::shared_ptr<ApiClient> core, QString serverId);

} // namespace sparks
