/*
 * Reads three whole numbers from a settings document, builds the picker lists around a stored
 * value, and turns edited values into patches. Loading and listing keep a stored number as it is,
 * even one outside the accepted range; just the two save functions clamp. Each list is built
 * afresh on a call, because its labels are translated text.
 */
#include "core/server_settings/moderation_settings.h"

#include <QLocale>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/utils/format/time_ago.h"

namespace server_settings {

namespace {

// A whole number under `key`; `fallback` when missing or of another kind (never throws).
qint64 settingInteger(const Json &document, const char *key, qint64 fallback)
{
    const Json *value = json::member(document, key);
    if (!value)
        return fallback;
    if (value->is_number_integer())
        return value->get<qint64>();
    // A fractional number is cut toward zero, so 30.7 reads as 30. The bound comes before the cast
    // because converting a double that qint64 can't hold is undefined.
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (std::isfinite(d) && std::abs(d) < 1e15)
            return qint64(d);
    }
    return fallback;
}

// Looks for the stored value by number, not by label, so a listed value is never doubled.
QList<ChoiceEntry> withStored(QList<ChoiceEntry> choices, qint64 stored, const QString &extraLabel)
{
    const bool listed = std::any_of(choices.cbegin(), choices.cend(),
                                    [stored](const ChoiceEntry &c) { return c.value == stored; });
    if (!listed)
        choices.append({stored, extraLabel});
    return choices;
}

QString rateLabel(qint64 rate)
{
    if (rate == 0)
        return i18n::tr(QStringLiteral("spam_rate_off"));
    return i18n::trArgs(QStringLiteral("spam_rate_n"), {{QStringLiteral("count"), QString::number(rate)}});
}

} // namespace

ModerationSettings ModerationSettings::fromDocument(const std::optional<Json> &document)
{
    ModerationSettings s;
    if (!document || !document->is_object())
        return s;
    // Each field passes its own default as the fallback, so one bad value doesn't disturb the
    // other two.
    s.spamMaxPerMinute = settingInteger(*document, "spam_max_messages_per_minute", s.spamMaxPerMinute);
    s.spamTimeoutSeconds = settingInteger(*document, "spam_timeout_seconds", s.spamTimeoutSeconds);
    s.guestAutokickDays = settingInteger(*document, "guest_autokick_days", s.guestAutokickDays);
    return s;
}

QList<ChoiceEntry> spamRateChoices(qint64 stored)
{
    QList<ChoiceEntry> choices;
    for (const qint64 rate : {0, 5, 10, 15, 20, 30, 45, 60})
        choices.append({rate, rateLabel(rate)});
    return withStored(std::move(choices), stored, rateLabel(stored));
}

QList<ChoiceEntry> spamTimeoutChoices(qint64 stored)
{
    static const std::pair<qint64, const char *> kLengths[] = {
        {60, "one_minute"},         {300, "five_minutes"}, {600, "ten_minutes"},
        {3600, "one_hour"},         {86400, "twenty_four_hours"}, {604800, "seven_days"}};
    QList<ChoiceEntry> choices;
    for (const auto &[seconds, key] : kLengths)
        choices.append({seconds, i18n::tr(QString::fromLatin1(key))});
    // A negative value is labelled as a zero span, but the entry added still carries the negative
    // number.
    const QString extra = display::formatShortSpan(std::chrono::seconds(std::max<qint64>(stored, 0)));
    return withStored(std::move(choices), stored, extra);
}

QList<ChoiceEntry> guestAutokickChoices(qint64 stored)
{
    static const std::pair<qint64, const char *> kDays[] = {
        {0, "never"},  {1, "guest_autokick_1d"},   {3, "guest_autokick_3d"},  {7, "guest_autokick_7d"},
        {14, "guest_autokick_14d"}, {30, "guest_autokick_30d"}, {90, "guest_autokick_90d"}};
    QList<ChoiceEntry> choices;
    for (const auto &[days, key] : kDays)
        choices.append({days, i18n::tr(QString::fromLatin1(key))});
    return withStored(std::move(choices), stored,
                      QString::number(stored) + u' ' + i18n::tr(QStringLiteral("poll_days")));
}

// Clamping applies to both numbers: a rate of 90 goes out as 60, a timeout of 10 as 60. A rate of
// 0 stays 0, which keeps the limit off.
ServerSettingsPatch spamSaveBody(const ModerationSettings &settings)
{
    ServerSettingsPatch patch;
    patch.spamMaxMessagesPerMinute = std::clamp<qint64>(settings.spamMaxPerMinute, 0, kSpamRateMost);
    patch.spamTimeoutSeconds = std::clamp<qint64>(settings.spamTimeoutSeconds, kSpamTimeoutLeast, kSpamTimeoutMost);
    return patch;
}

// 400 days goes out as 365, and a negative count as 0, which means never.
ServerSettingsPatch autokickSaveBody(qint64 days)
{
    ServerSettingsPatch patch;
    patch.guestAutokickDays = std::clamp<qint64>(days, 0, kAutokickDaysMost);
    return patch;
}

} // namespace server_settings
