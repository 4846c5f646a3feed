#include "core/boot_support/prefs_repair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include "core/base/async.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/json_depth.h"
#include "core/base/preferences.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

const QString kSettingPrefix = QStringLiteral("setting.");

// Valid UTF-8 (malformed sequences fail), valid JSON nested no deeper than the store takes, and a
// JSON object.
bool passesCheck(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    // Nesting past the store's limit would make every copy of the values recurse that deep.
    if (json::textNestingDepth(bytes, Preferences::kMaxDepth) > Preferences::kMaxDepth)
        return false;
    const Json parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    return !parsed.is_discarded() && parsed.is_object();
}

std::optional<QByteArray> readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Writes `bytes` to a new file beside `path` and renames it over `path`. The new file is made by
// mkstemp (a fresh name, created exclusively: never a link or a file someone else left there),
// written in full and synced before the rename, so `path` always holds the old or the new
// contents. A link at `path` itself is replaced, not followed.
bool replaceFile(const QString &path, const QByteArray &bytes)
{
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    const bool written = done == bytes.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

} // namespace

PrefsRepair prefs_repair::repairPreferencesFileAt(const QString &filePath, QString *detail)
{
    const QFileInfo info(filePath);
    if (!info.exists() || info.size() == 0)
        return PrefsRepair::ok;
    const QString backup = filePath + QStringLiteral(".bak");
    const QString corrupt = filePath + QStringLiteral(".corrupt");

    const auto bytes = readAll(filePath);
    if (bytes && passesCheck(*bytes)) {
        replaceFile(backup, *bytes); // a failed refresh keeps the older backup
        return PrefsRepair::ok;
    }

    QFile::remove(corrupt);
    QFile damaged(filePath);
    if (!damaged.rename(corrupt)) {
        const QString why = damaged.errorString();
        if (!QFile::remove(filePath)) {
            if (detail)
                *detail = why;
            return PrefsRepair::damagedKept;
        }
    }
    const auto saved = readAll(backup);
    if (saved && passesCheck(*saved) && QFile::copy(backup, filePath))
        return PrefsRepair::restoredBackup;
    return PrefsRepair::reset;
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

QString prefs_repair::defaultBlobDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/device_settings");
}

QString prefs_repair::blobFileName(const QString &key)
{
    QString name = key;
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
                          u == '.' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return name + QStringLiteral(".txt");
}

bool prefs_repair::writeBlob(const QString &directory, const QString &key, const QString &value)
{
    if (!QDir().mkpath(directory))
        return false;
    return replaceFile(QDir(directory).filePath(blobFileName(key)), value.toUtf8());
}

int prefs_repair::moveLargeValuesOut(Preferences &preferences, const QString &blobDirectory)
{
    int moved = 0;
    try {
        const QString marker = QString::fromLatin1(kBlobMarker);
        const QStringList keys = preferences.keys();
        for (const QString &key : keys) {
            if (!key.startsWith(kSettingPrefix))
                continue;
            const auto value = preferences.string(key);
            if (!value || *value == marker || value->size() <= kInlineLimit)
                continue;
            if (!writeBlob(blobDirectory, key.mid(kSettingPrefix.size()), *value))
                continue;
            if (preferences.setValue(key, Json(marker.toStdString())))
                ++moved;
        }
    } catch (...) {
        // The values moved so far stay moved; the rest stay inline until the next start.
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] moving long settings out stopped after %1: %2")
                                            .arg(moved)
                                            .arg(async::describe(std::current_exception()));
    }
    return moved;
}
