/*
 * Holds the rules behind the pet settings tab and moves edits between the form and the server.
 * PetSettingsForm::sync takes in server values, the edit methods change only the form side, and
 * savePetSettings sends what differs. Dirtiness comes from comparing a form value with its base,
 * and only the zone has a flag of its own. A base may therefore move only on a sync or after a
 * send that succeeded, or an unsaved edit would stop counting as dirty.
 */
#include "core/pets/pet_settings_form.h"

#include <QPointer>
#include <QTimeZone>

#include <algorithm>

#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/base/caught.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/models/channel.h"
#include "core/models/role.h"
#include "core/pets/pet_states.h"
#include "core/utils/permissions/permissions.h"

namespace pet_settings {

QString hourText(qint64 hour)
{
    return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
}

QString zoneCity(const QString &zone)
{
    QString city = zone.mid(zone.lastIndexOf(QLatin1Char('/')) + 1);
    city.replace(QLatin1Char('_'), QLatin1Char(' '));
    return city;
}

QList<Role> rolesWith(QList<Role> roles, qint64 bit)
{
    // Sharing one bit with the mask is enough, so an administrator role stays even when it lacks
    // `bit` itself.
    roles.removeIf([bit](const Role &role) { return (role.permissions() & (permissions::kAdministrator | bit)) == 0; });
    std::stable_sort(roles.begin(), roles.end(),
                     [](const Role &a, const Role &b) { return a.position() > b.position(); });
    return roles;
}

qsizetype codePoints(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A full surrogate pair counts once and a lone surrogate counts as one too: "a" followed
        // by an emoji outside the basic plane has size 3 and gives 2.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString limitPersonality(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Checked before the next code point is taken, so `i` always stands on a boundary here,
        // and a text of exactly the limit leaves through the last return uncut.
        if (count == kPersonalityLimit)
            return text.left(i);
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return text;
}

std::optional<int> answersValue(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Nine digits always fit an int, so toInt cannot overflow. Signs, inner blanks and non-ASCII
    // digits are refused here, before the range is checked.
    if (trimmed.isEmpty() || trimmed.size() > 9 || !std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        return std::nullopt;
    const int value = trimmed.toInt();
    if (value < kAnswersMin || value > kAnswersMax)
        return std::nullopt;
    return value;
}

QStringList zoneChoices(const QStringList &zones, const QString &current)
{
    QStringList out = zones;
    // The current zone is offered even when the platform does not list it. Sorting must come
    // before std::unique, which drops only neighbouring repeats.
    if (!current.isEmpty())
        out.append(current);
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QStringList filterZones(const QStringList &zones, const QString &typed)
{
    const QString needle = typed.trimmed();
    if (needle.isEmpty())
        return zones;
    QStringList out;
    for (const QString &zone : zones) {
        QString shown = zone;
        shown.replace(QLatin1Char('_'), QLatin1Char(' '));
        // Both spellings are tried, so "new york" and "new_york" each find "America/New_York".
        if (shown.contains(needle, Qt::CaseInsensitive) || zone.contains(needle, Qt::CaseInsensitive))
            out.append(zone);
    }
    return out;
}

QList<Channel> diaryChannels(const QList<Channel> &channels)
{
    QList<Channel> out;
    for (const Channel &channel : channels)
        if (channel.type() == QLatin1String("text") && channel.visibility() == QLatin1String("public") &&
            !channel.parentChannelId() && !channel.isArchived())
            out.append(channel);
    return out;
}

bool sameSettings(const PetSettings &a, const PetSettings &b)
{
    return json::dump(a.toJson(true)) == json::dump(b.toJson(true));
}

ZoneList &zoneList()
{
    // Built on the first call and handed out by reference, so assigning to the result changes what
    // later callers get. The platform is asked again each time the function runs.
    static ZoneList list = [] {
        QStringList out;
        const QList<QByteArray> ids = QTimeZone::availableTimeZoneIds();
        if (ids.isEmpty())
            qCWarning(lcPets).noquote() << QStringLiteral("[pets] zone list: the platform lists no zones");
        for (const QByteArray &id : ids)
            out.append(QString::fromUtf8(id));
        return out;
    };
    return list;
}

DeviceZone &deviceZone()
{
    static DeviceZone zone = []() -> std::optional<QString> {
        const QString id = QString::fromUtf8(QTimeZone::systemTimeZoneId()).trimmed();
        if (id.isEmpty())
            return std::nullopt;
        return id;
    };
    return zone;
}

} // namespace pet_settings

bool PetSettingsForm::settingsDirty() const
{
    return sendZone || (form && base && !pet_settings::sameSettings(*form, *base));
}

bool PetSettingsForm::sync(const PetView &view)
{
    if (!view.pet)
        return false;
    const PetSettings fresh = view.settings.value_or(PetSettings{});
    // The first view fills both sides. Later ones replace them only while the group is clean, and
    // both move together so that it stays clean.
    if (!base || (!settingsDirty() && !pet_settings::sameSettings(fresh, *base))) {
        base = fresh;
        form = fresh;
    }
    if (!baseCoat || (!coatDirty() && view.pet->coat != *baseCoat)) {
        baseCoat = view.pet->coat;
        coat = view.pet->coat;
    }
    // True also on the first sync, even for an empty text, so the caller knows to refresh its text
    // field.
    if (!basePersonality || (!personalityDirty() && view.pet->personality != *basePersonality)) {
        basePersonality = view.pet->personality;
        personality = view.pet->personality;
        return true;
    }
    return false;
}

void PetSettingsForm::edit(const std::function<void(PetSettings &)> &change)
{
    if (form)
        change(*form);
}

void PetSettingsForm::setSleep(qint64 from, qint64 to, const QString &tz)
{
    if (!form)
        return;
    form->sleepFrom = from;
    form->sleepTo = to;
    form->tz = tz;
    // Worked out anew on each call, so picking the saved zone again takes back an earlier request
    // to send it.
    sendZone = base && tz != base->tz;
}

bool PetSettingsForm::claimsZone(const PetView &view)
{
    if (zoneClaimed || !view.can.manage)
        return false;
    // Missing settings count as "UTC", so a manager's view without them can still claim the zone.
    const QString tz = view.settings ? view.settings->tz : QStringLiteral("UTC");
    if (tz != QLatin1String("UTC"))
        return false;
    // Set when the claim is granted, not when it succeeds, so this form does not ask twice even if
    // the request fails.
    zoneClaimed = true;
    return true;
}

QString petSettingsFailureKey(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // The three parts are joined so that a field's name is found whichever of them carries it.
        // The diary channel is tested first and wins when both names appear.
        const QString text =
            e.error + QLatin1Char(' ') + e.code.value_or(QString()) + QLatin1Char(' ') + e.field.value_or(QString());
        if (e.status == 400 && text.contains(QLatin1String("diary_channel")))
            return QStringLiteral("pet_settings_diary_refused");
        if (e.status == 400 && text.contains(QLatin1String("tz")))
            return QStringLiteral("pet_settings_tz_refused");
        if (e.status == 503)
            return QStringLiteral("pet_settings_try_later");
        return QStringLiteral("pet_settings_save_failed");
    } catch (...) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] save settings: ") + describeFailure(error).logText();
        return QStringLiteral("pet_settings_save_failed");
    }
}

QCoro::Task<QString> savePetSettings(PetStates &states, QString serverId, std::shared_ptr<PetSettingsForm> form)
{
    QPointer<PetStates> alive(&states);
    form->saving = true;
    QString key = QStringLiteral("pet_settings_saved");
    if (form->coatDirty() && form->coat) {
        // The value is copied before the wait and becomes the base afterwards, so a coat picked
        // meanwhile still differs from the base and stays dirty.
        const QString coat = *form->coat;
        auto sent = co_await caught([&] { return states.setCoat(serverId, coat); });
        if (sent.failed())
            key = petSettingsFailureKey(sent.error);
        else
            form->baseCoat = coat;
    }
    // `key` doubles as the success flag: once a group has failed it no longer says saved, and the
    // remaining groups are skipped. `alive` keeps `states` from being used after its destruction
    // during a wait.
    if (alive && key == QLatin1String("pet_settings_saved") && form->personalityDirty()) {
        const QString text = form->personality;
        auto sent = co_await caught([&] { return states.setPersonality(serverId, text); });
        if (sent.failed())
            key = petSettingsFailureKey(sent.error);
        else
            form->basePersonality = text;
    }
    if (alive && key == QLatin1String("pet_settings_saved") && form->settingsDirty() && form->form) {
        const PetSettings sending = *form->form;
        const bool withTz = form->sendZone;
        auto sent = co_await caught([&] { return states.saveSettings(serverId, sending, withTz); });
        if (sent.failed()) {
            key = petSettingsFailureKey(sent.error);
        } else {
            // The base takes the server's answer rather than what was sent, since the two may
            // differ.
            form->base = *sent.value;
            // Edits made while the answer travelled stay in the form.
            if (form->form && pet_settings::sameSettings(*form->form, sending))
                form->form = *sent.value;
            form->sendZone = false;
        }
    }
    // With `states` gone, later groups may have been skipped, so success cannot be reported.
    if (!alive && key == QLatin1String("pet_settings_saved"))
        key = QStringLiteral("pet_settings_save_failed");
    form->saving = false;
    co_return key;
}
