/*
 * Decides at start-up whether the preferences file can be used, with a ".bak" and a ".corrupt"
 * file beside it. A sound file refreshes the backup; a damaged one is moved to ".corrupt" and the
 * backup, if it passes the same check, is copied into its place. removeFromBackup edits that
 * backup, so that a later restore cannot bring removed keys back. The task versions wrap the check
 * and turn its result into a log line.
 */
#include "core/boot_support/prefs_repair.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "core/base/file_replace.h"
#include "core/base/json.h"
#include "core/base/json_reader.h"
#include "core/base/log.h"
#include "core/base/preferences.h"

QString toString(PrefsRepair outcome)
{
    switch (outcome) {
    case PrefsRepair::ok:
        return QStringLiteral("ok");
    case PrefsRepair::restoredBackup:
        return QStringLiteral("restoredBackup");
    case PrefsRepair::reset:
        return QStringLiteral("reset");
    case PrefsRepair::damagedKept:
        return QStringLiteral("damagedKept");
    }
    return {};
}

namespace {

// The file's object, when the bytes are valid UTF-8 (malformed sequences fail) and one JSON object
// nested no deeper than the store takes (deeper nesting would make every copy of the values
// recurse that deep).
std::optional<Json> checkedObject(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    // The error state is known only after decoding; the decoded text itself is not needed.
    if (decoder.hasError())
        return std::nullopt;
    std::optional<Json> parsed = json::parse(bytes, json::Limits{.maxDepth = Preferences::kMaxDepth});
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

bool passesCheck(const QByteArray &bytes)
{
    return checkedObject(bytes).has_value();
}

std::optional<QByteArray> readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

PrefsRepair prefs_repair::repairPreferencesFileAt(const QString &filePath, QString *detail)
{
    const QFileInfo info(filePath);
    // Returning before the refresh keeps an empty file from overwriting a good backup.
    if (!info.exists() || info.size() == 0)
        return PrefsRepair::ok;
    const QString backup = filePath + QStringLiteral(".bak");
    const QString corrupt = filePath + QStringLiteral(".corrupt");

    const auto bytes = readAll(filePath);
    // A file that cannot be opened takes the same path as one with bad content.
    if (bytes && passesCheck(*bytes)) {
        file_replace::replace(backup, *bytes); // a failed refresh keeps the older backup
        return PrefsRepair::ok;
    }

    // QFile::rename does not overwrite, so an older ".corrupt" has to go first; only the latest
    // damaged file is kept.
    QFile::remove(corrupt);
    QFile damaged(filePath);
    if (!damaged.rename(corrupt)) {
        // The reason is taken before the removal is tried. If the removal succeeds, the damaged
        // content is gone, but the path is free and the restore goes on as usual.
        const QString why = damaged.errorString();
        if (!QFile::remove(filePath)) {
            if (detail)
                *detail = why;
            return PrefsRepair::damagedKept;
        }
    }
    const auto saved = readAll(backup);
    // QFile::copy refuses an existing target, which is why the damaged file had to leave the path
    // first. Copying, not moving, keeps the backup for another start. A failed copy ends as reset.
    if (saved && passesCheck(*saved) && QFile::copy(backup, filePath))
        return PrefsRepair::restoredBackup;
    return PrefsRepair::reset;
}

bool prefs_repair::removeFromBackup(const QString &filePath, const QStringList &keys)
{
    const QString backup = filePath + QStringLiteral(".bak");
    const auto bytes = readAll(backup);
    // An absent backup holds no keys and counts as success; one that exists but cannot be read may
    // still hold them, so the answer is false.
    if (!bytes)
        return !QFileInfo::exists(backup);
    std::optional<Json> parsed = checkedObject(*bytes);
    if (!parsed)
        return QFile::remove(backup);
    bool changed = false;
    // The erase stands left of the || so that it runs for each key; with `changed` first, the
    // first hit would skip the erasing of the remaining keys.
    for (const QString &key : keys)
        changed = parsed->erase(key.toStdString()) > 0 || changed;
    // With nothing erased the backup is not rewritten; otherwise success depends on the
    // replacement.
    return !changed || file_replace::replace(backup, json::dump(*parsed));
}

QString prefs_repair::describe(PrefsRepair outcome, const QString &detail)
{
    switch (outcome) {
    case PrefsRepair::ok:
        return QStringLiteral("sound");
    case PrefsRepair::restoredBackup:
        return QStringLiteral("damaged, set aside and replaced by the backup");
    case PrefsRepair::reset:
        return QStringLiteral("damaged and set aside; no usable backup, starting with default preferences");
    case PrefsRepair::damagedKept:
        return QStringLiteral("damaged, but it could not be set aside (") + detail +
               QStringLiteral("); it stays in place and this run starts with default preferences");
    }
    return {};
}

QCoro::Task<> prefs_repair::repairPreferencesFile(QString filePath)
{
    // Every exception ends in a log line, so a caller awaiting this at start-up goes on even when
    // the check itself fails.
    try {
        QString detail;
        const PrefsRepair outcome = repairPreferencesFileAt(filePath, &detail);
        if (outcome != PrefsRepair::ok)
            qCInfo(lcBoot).noquote() << QStringLiteral("[boot] preferences file: ") + toString(outcome) +
                                     QStringLiteral(" (") + describe(outcome, detail) + QLatin1Char(')');
    } catch (const std::exception &e) {
        qCInfo(lcBoot).noquote() << QStringLiteral("[boot] preferences file check failed: ") +
                                        QString::fromUtf8(e.what());
    } catch (...) {
        qCInfo(lcBoot).noquote() << QStringLiteral("[boot] preferences file check failed: unknown error");
    }
    co_return;
}

QCoro::Task<> prefs_repair::repairPreferencesFile()
{
    auto check = repairPreferencesFile(Preferences::defaultPath());
    co_await std::move(check);
}
