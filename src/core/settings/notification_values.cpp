/*
 * Loads what the notification settings show and answers small questions about push rows and call
 * sounds. A full load reads the stored sound volume first and hands the half-filled values to the
 * account reload, which a retry can also call by itself. Both coroutines check the owner again
 * after each wait and return nothing once it is gone, while a failed account read still returns
 * values, with accountLoaded false.
 */
#include "core/settings/notification_values.h"

#include <algorithm>

#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/services/messaging/notification_prefs_service.h"
#include "core/services/profile_service.h"
#include "core/services/settings_service.h"
#include "core/sound/call_sounds.h"

namespace user_settings {

const QList<PushPreference> &pushPreferences()
{
    static const QList<PushPreference> list{
        {QStringLiteral("push_all"), QStringLiteral("notif_all"), QStringLiteral("notif_all_desc")},
        {QStringLiteral("push_direct_messages"), QStringLiteral("notif_dms"), QStringLiteral("notif_dms_desc")},
        {QStringLiteral("push_channel_messages"), QStringLiteral("notif_channel_messages"),
         QStringLiteral("notif_channel_messages_desc")},
        {QStringLiteral("push_friend_requests"), QStringLiteral("notif_friend_requests"),
         QStringLiteral("notif_friend_requests_desc")},
        {QStringLiteral("push_voice_waiting"), QStringLiteral("notif_voice_waiting"),
         QStringLiteral("notif_voice_waiting_desc")},
    };
    return list;
}

bool pushRowLocked(const QString &key, bool masterOn)
{
    // The master row stays switchable while it is off, otherwise nothing could turn the others
    // back on.
    return key != kMasterPush && !masterOn;
}

QCoro::Task<std::optional<NotificationValues>> loadNotificationValues(NotificationSources sources)
{
    if (!sources.owner)
        co_return std::nullopt;
    async::OwnerGuard guard(sources.owner);
    NotificationValues values;
    auto volume = sources.settings->getNotificationSoundVolume();
    const double stored = co_await std::move(volume);
    if (!guard)
        co_return std::nullopt;
    // A stored 1.7 becomes 1.0 and a stored -0.2 becomes 0.0, so the slider range holds whatever
    // was saved.
    values.soundVolume = std::clamp(stored, 0.0, 1.0);
    auto account = reloadAccountValues(sources, std::move(values));
    co_return co_await std::move(account);
}

QCoro::Task<std::optional<NotificationValues>> reloadAccountValues(NotificationSources sources,
                                                                  NotificationValues values)
{
    if (!sources.owner)
        co_return std::nullopt;
    async::OwnerGuard guard(sources.owner);
    // Resets whatever the caller passed in, so a retry that fails shows the defaults and not
    // answers from an earlier read. The volume is left untouched.
    for (const PushPreference &pref : pushPreferences())
        values.push.insert(pref.key, true);
    values.callsEnabled = true;
    values.accountLoaded = false;
    // Offgrid counts as loaded with the defaults, since there is no read to wait for or retry.
    if (sources.offgrid) {
        values.accountLoaded = true;
        co_return values;
    }
    auto loading = sources.prefs->load();
    const bool pushLoaded = co_await std::move(loading);
    if (!guard)
        co_return std::nullopt;
    if (!pushLoaded)
        co_return values;
    for (const PushPreference &pref : pushPreferences())
        values.push.insert(pref.key, sources.prefs->isEnabled(pref.key));
    auto calls = sources.profiles->loadCallsEnabled();
    const std::optional<bool> callsEnabled = co_await std::move(calls);
    if (!guard)
        co_return std::nullopt;
    // The push answers copied above stay in the result, but accountLoaded remains false: it turns
    // true only after both reads succeed.
    if (!callsEnabled)
        co_return values;
    values.callsEnabled = *callsEnabled;
    values.accountLoaded = true;
    co_return values;
}

QList<CallSoundEntry> callSoundEntries(const std::optional<QString> &customName)
{
    QList<CallSoundEntry> entries;
    for (const QString &name : CallSounds::builtIn())
        entries.append({name, name});
    if (customName)
        entries.append({CallSounds::kCustom, i18n::trArgs(QStringLiteral("call_sound_custom"), {{"name", *customName}})});
    return entries;
}

bool isMp3Name(const QString &name)
{
    // Only the part after the last dot counts: "ring.MP3" passes, "ring.mp3.wav" does not, and a
    // bare "mp3" has no dot and fails.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && name.mid(dot + 1).toLower() == QLatin1String("mp3");
}

std::optional<QString> customSoundRefusal(qint64 bytes)
{
    // A file of exactly kMaxCustomBytes is still accepted.
    if (bytes > CallSounds::kMaxCustomBytes)
        return QStringLiteral("call_sound_too_big");
    return std::nullopt;
}

} // namespace user_settings
