/*
 * Builds a credit from a socket event: the amount alone decides whether there is one, and the
 * texts read after it only fill in details, empty where the event gives none.
 */
#include "core/home/sparks_credit.h"

#include "core/models/record_rules.h"

namespace home {
namespace {

QString sparksTextOf(const Json &event, const char *key)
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
    credit.pack = sparksTextOf(event, "pack");
    credit.serverId = sparksTextOf(event, "server_id");
    credit.serverName = sparksTextOf(event, "server_name");
    credit.topupId = sparksTextOf(event, "topup_id");
    // Everything but the exact text "quest", an absent source included, counts as a pack, so
    // isQuest() is false for unknown sources.
    credit.source =
        sparksTextOf(event, "source") == QLatin1String("quest") ? QStringLiteral("quest") : QStringLiteral("pack");
    credit.quest = sparksTextOf(event, "quest");
    credit.id = sparksTextOf(event, "id");
    return credit;
}

} // namespace home
