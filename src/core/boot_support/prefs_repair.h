#pragma once
// Start-up care of the preferences file, before anything reads it: a damaged file is set aside and
// replaced by the copy from the last start whose file was sound. The other start-up half, moving
// values too long for the file to files of their own, is DeviceSettingsStore::moveLargeValuesOut.
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class Preferences;

enum class PrefsRepair {
    ok,             // nothing to do (the backup was refreshed when the file is sound)
    restoredBackup, // the damaged file was replaced by its backup
    reset,          // the damaged file was set aside and no usable backup existed
    damagedKept,    // the damaged file could be neither moved aside nor removed: it stays
};
QString toString(PrefsRepair outcome);

namespace prefs_repair {

// Checks the preferences file at `filePath` (".bak" and ".corrupt" beside it); a file nested
// deeper than Preferences::kMaxDepth counts as damaged. When the damaged file stays, `detail`
// (if given) receives why it could not be moved.
PrefsRepair repairPreferencesFileAt(const QString &filePath, QString *detail = nullptr);
// Takes `keys` out of the backup (".bak") of the preferences file at `filePath`, for values that
// must not stay on disk once they moved elsewhere. A backup that cannot be read as one JSON object
// is removed, as it could never be restored anyway. True when no backup holds any of the keys
// afterwards (also when there is no backup).
bool removeFromBackup(const QString &filePath, const QStringList &keys);
// What an outcome means for this run, for the log; `detail` as given by repairPreferencesFileAt.
QString describe(PrefsRepair outcome, const QString &detail = {});
// The check on the preferences file at `filePath` (the program's own without it); logs an
// outcome other than ok; never fails.
QCoro::Task<> repairPreferencesFile(QString filePath);
QCoro::Task<> repairPreferencesFile();

} // namespace prefs_repair
