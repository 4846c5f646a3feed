/*
 * Turns a length of time into a translated text by trying units from the largest down and using
 * the first that fits at least once. Only that one unit is named, so 90 minutes read as 1 hour.
 */
#include "core/utils/format/time_ago.h"

#include "core/base/clock.h"
#include "core/l10n/translations.h"

namespace display {
namespace {

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;
constexpr qint64 kDaysPerMonth = 30;

QString withN(const char *key, qint64 n)
{
    return i18n::trArgs(QString::fromLatin1(key), {{QStringLiteral("n"), QString::number(n)}});
}

} // namespace

QString formatTimeAgo(const QDateTime &time, const QDateTime &now)
{
    // Whole units, cut toward zero.
    const qint64 ms = time.msecsTo(now);
    const qint64 days = ms / kDayMs;
    // Days 30 to 59 give 1 month and day 60 gives 2. Testing for more than 29 keeps the month
    // count from being 0.
    if (days > 29)
        return withN("time_ago_months", days / kDaysPerMonth);
    if (days > 0)
        return withN("time_ago_days", days);
    if (const qint64 hours = ms / kHourMs; hours > 0)
        return withN("time_ago_hours", hours);
    const qint64 minutes = ms / kMinuteMs;
    if (minutes < 1)
        return i18n::tr(QStringLiteral("time_ago_just_now"));
    return withN("time_ago_minutes", minutes);
}

QString formatShortSpan(std::chrono::milliseconds duration)
{
    // Days are the largest unit here, so 45 days stay 45 days. A negative length falls through to
    // "now".
    const qint64 ms = duration.count();
    if (const qint64 days = ms / kDayMs; days > 0)
        return withN("time_short_days", days);
    if (const qint64 hours = ms / kHourMs; hours > 0)
        return withN("time_short_hours", hours);
    const qint64 minutes = ms / kMinuteMs;
    if (minutes < 1)
        return i18n::tr(QStringLiteral("time_short_now"));
    return withN("time_short_minutes", minutes);
}

} // namespace display
