#include "core/home/sparks_credit.h"

#include "core/models/record_rules.h"

namespace home {
namespace {

QString textOf(const Json &event, const char *key)
{
    return rules::anyAsText(event, key).value_or(QString());
}

} // namespace

std::optional<SparksCredit> SparksCredit::fromEvent(const Json &event)
{
    if (!event.is_object())
        return std::nullopt;
    const std::optional<qint64> sparks = rules::numberValue(rules::raw(event, "sparks"));
    if (!sparks || *sparks < 1)
        return std::nullopt;
    SparksCredit credit;
    credit.sparks = *sparks;
    credit.pack = textOf(event, "pack");
    credit.serverId = textOf(event, "server_id");
    credit.serverName = textOf(event, "server_name");
    credit.topupId = textOf(event, "topup_id");
    credit.source =
        textOf(event, "source") == QLatin1String("quest") ? QStringLiteral("quest") : QStringLiteral("pack");
    credit.quest = textOf(event, "quest");
    credit.id = textOf(event, "id");
    return credit;
}

} // namespace home
