#pragma once
// The values of the notifications tab: the five push preferences (the first is the master
// switch), the incoming-calls switch, the sound volume, and the rules of the call sounds section
// (which file it takes, which choices its dropdowns offer).
#include <QHash>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class NotificationPrefsService;
class ProfileService;
class QObject;
class SettingsService;

namespace user_settings {

struct PushPreference
{
    QString key;      // the account setting ("push_all", ...)
    QString titleKey; // translation keys of the row
    QString descriptionKey;
};
// The five push preferences in the order their rows show; the first is the master switch.
const QList<PushPreference> &pushPreferences();
inline const QString kMasterPush = QStringLiteral("push_all");
// A row other than the master one can be switched only while the master is on.
bool pushRowLocked(const QString &key, bool masterOn);

struct NotificationValues
{
    double soundVolume = 0.5; // 0..1
    QHash<QString, bool> push; // every key of pushPreferences()
    bool callsEnabled = true;
    // The push preferences and the calls switch were read from the central service. When false
    // they show their initial values and cannot be switched until a retry reads them.
    bool accountLoaded = false;
};

// Where the tab's values come from: the device settings, and the session's push preferences and
// profiles. `owner` is the session: once it is gone the load ends.
struct NotificationSources
{
    QObject *owner = nullptr;
    SettingsService *settings = nullptr;
    NotificationPrefsService *prefs = nullptr;
    ProfileService *profiles = nullptr;
    bool offgrid = false; // nothing to read from the central service
};

// The sound volume from the device settings, then the push preferences and the calls switch
// from the central service, one after the other. None when the session went away meanwhile.
QCoro::Task<std::optional<NotificationValues>> loadNotificationValues(NotificationSources sources);
// Only the central service's part again (the retry after a failed load).
QCoro::Task<std::optional<NotificationValues>> reloadAccountValues(NotificationSources sources,
                                                                  NotificationValues values);

// ---- call sounds

struct CallSoundEntry
{
    QString choice; // a built-in name or "custom"
    QString text;   // as the dropdown shows it
};
// The eleven built-in sounds, then the own one while one is stored.
QList<CallSoundEntry> callSoundEntries(const std::optional<QString> &customName);
// A dropped file is taken as a sound when its name ends in ".mp3" in any letter case.
bool isMp3Name(const QString &name);
// Why a file of `bytes` bytes is not taken before anything is stored: too big; none otherwise
// (an empty file is refused by the store, with the upload failure).
std::optional<QString> customSoundRefusal(qint64 bytes);

} // namespace user_settings
