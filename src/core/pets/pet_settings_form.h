#pragma once
// The pet settings as a manager edits them: what was last loaded or saved (`base*`) beside what
// the form shows, so server changes replace only the groups (settings, coat, personality) nobody
// touched, and one save sends the dirty groups in order (coat, personality, settings). A group
// saved before a failure keeps its new base; the failed group and those after it stay dirty with
// the user's edits. Also the small rules of the tab and its editors (hours, zones, the answer
// count, the personality limit, the roles that hold a pet bit, the diary's channels).
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/pets/pet_records.h"

class Channel;
class PetStates;
class Role;

namespace pet_settings {

inline constexpr qsizetype kPersonalityLimit = 2000; // code points
inline constexpr qsizetype kCounterFrom = 1600;      // the counter shows above this many
inline constexpr int kAnswersMin = 1;
inline constexpr int kAnswersMax = 200;

// "07:00" for 7.
QString hourText(qint64 hour);
// The zone's last path part with "_" as blanks: "America/New_York" gives "New York".
QString zoneCity(const QString &zone);
// The roles whose bits hold the administrator bit or `bit`, highest position first.
QList<Role> rolesWith(QList<Role> roles, qint64 bit);
qsizetype codePoints(const QString &text);
// At most kPersonalityLimit code points (never half a surrogate pair).
QString limitPersonality(const QString &text);
// The answer count typed: trimmed, decimal, 1 to 200; else none ("050" is 50).
std::optional<int> answersValue(const QString &text);
// The zones offered: `zones` with `current`, without repeats, sorted by UTF-16 units.
QStringList zoneChoices(const QStringList &zones, const QString &current);
// `zones` whose name holds `typed` (letter case and "_" as a blank aside); all for an empty text.
QStringList filterZones(const QStringList &zones, const QString &typed);
// The channels a diary may go to, in order: public top-level text channels not archived.
QList<Channel> diaryChannels(const QList<Channel> &channels);
// Every field, the zone included.
bool sameSettings(const PetSettings &a, const PetSettings &b);

// The platform's zone ids (replaceable for tests; a failure logs and gives none).
using ZoneList = std::function<QStringList()>;
ZoneList &zoneList();
// The device's zone id, none when unknown (replaceable for tests).
using DeviceZone = std::function<std::optional<QString>()>;
DeviceZone &deviceZone();

} // namespace pet_settings

struct PetSettingsForm
{
    std::optional<PetSettings> base;
    std::optional<PetSettings> form;
    bool sendZone = false;
    std::optional<QString> baseCoat;
    std::optional<QString> coat;
    std::optional<QString> basePersonality;
    QString personality;
    bool saving = false;
    bool zoneClaimed = false;

    bool coatDirty() const { return coat != baseCoat; }
    bool personalityDirty() const { return basePersonality && personality != *basePersonality; }
    bool settingsDirty() const;
    bool dirty() const { return coatDirty() || personalityDirty() || settingsDirty(); }

    // Takes in the server's values without losing edits; returns whether the personality text
    // was replaced. Nothing for a view without a pet.
    bool sync(const PetView &view);
    // A switch or picker edit of the form.
    void edit(const std::function<void(PetSettings &)> &change);
    // The sleep editor's answer: the hours and the zone; the zone is sent when it differs from
    // the saved one.
    void setSleep(qint64 from, qint64 to, const QString &tz);
    // Whether this view asks for the device's zone now (a manager, the zone still "UTC", once).
    bool claimsZone(const PetView &view);
};

// Saves the dirty groups of `form` in order through `states`; the translation key of the toast
// ("pet_settings_saved" or the failure's). `form` is shared so the save outlives its screen.
QCoro::Task<QString> savePetSettings(PetStates &states, QString serverId, std::shared_ptr<PetSettingsForm> form);
// The toast key of a failed save.
QString petSettingsFailureKey(const std::exception_ptr &error);
