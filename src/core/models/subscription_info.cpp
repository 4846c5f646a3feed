/*
 * Reads a hosted server's subscription from JSON, turning its times into local time and failing on
 * a time that cannot be parsed.
 */
#include "core/models/subscription_info.h"

#include "core/base/json.h"
#include "core/models/record_rules.h"

namespace {
// Both a wrong kind and unparsable text raise the same error under the given key.
QDateTime requiredTime(const Json &value, std::string_view key)
{
    if (!value.is_string())
        throw RecordParseError(key, "date-time text", value);
    const auto time = rules::parseTime(QString::fromStdString(value.get_ref<const std::string &>()));
    if (!time)
        throw RecordParseError(key, "date-time text", value);
    return time->toLocalTime();
}
} // namespace

SubscriptionInfo SubscriptionInfo::fromJson(const Json &object)
{
    SubscriptionInfo s;
    rules::text(object, "server_id"); // checked for its kind, not kept
    s.m_interval = rules::text(object, "interval", {});
    s.m_status = rules::text(object, "status", {});
    const Json *end = rules::value(object, "current_period_end");
    // A missing end time is passed on as JSON null, which fails the string check, so absence
    // throws too.
    s.m_currentPeriodEnd = requiredTime(end ? *end : Json(), "current_period_end");
    if (const Json *cancel = rules::value(object, "cancel_at"))
        s.m_cancelAt = requiredTime(*cancel, "cancel_at");
    return s;
}
