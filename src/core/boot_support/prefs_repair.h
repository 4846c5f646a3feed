#pragma once
// Start-up care of the preferences file, before anything reads it: a damaged file is set aside and
// replaced by the copy from the last start whose file was sound; values too long for the file
// move to files of their own.
#include <QString>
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

// Device settings longer than this many UTF-16 units live in a blob file.
constexpr int kInlineLimit = 8192;
// What the preference entry of a blob-backed setting holds.
inline constexpr auto kBlobMarker = "vebrin-blob:v1";

// Checks the preferences file at `filePath` (".bak" and ".corrupt" beside it); a file nested
// deeper than Preferences::kMaxDepth counts as damaged. When the damaged file stays, `detail`
// (if given) receives why it could not be moved.
PrefsRepair repairPreferencesFileAt(const QString &filePath, QString *detail = nullptr);
// What an outcome means for this run, for the log; `detail` as given by repairPreferencesFileAt.
QString describe(PrefsRepair outcome, const QString &detail = {});
// The check on the preferences file at `filePath` (the program's own without it); logs an
// outcome other than ok; never fails.
QCoro::Task<> repairPreferencesFile(QString filePath);
QCoro::Task<> repairPreferencesFile();

// The folder of the settings blob files ("device_settings" in the user's data folder).
QString defaultBlobDirectory();
// The blob file name of a setting key: characters outside A-Z a-z 0-9 _ . - become "_", plus ".txt".
QString blobFileName(const QString &key);
// Writes a fresh file beside the blob and renames it over; false (an old file kept) on any error.
bool writeBlob(const QString &directory, const QString &key, const QString &value);

// Moves every "setting." text longer than the limit into its blob file and leaves the marker in
// the entry; answers the number moved. Stops at an unexpected error with the count so far.
int moveLargeValuesOut(Preferences &preferences, const QString &blobDirectory);

} // namespace prefs_repair
