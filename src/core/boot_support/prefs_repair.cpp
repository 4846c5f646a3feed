#include "core/boot_support/prefs_repair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include "core/base/async.h"
#include "core/base/json.h"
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
    }
    return {};
}

namespace {

const QString kSettingPrefix = QStringLiteral("setting.");

// Valid UTF-8 (malformed sequences fail), valid JSON, and a JSON object.
bool passesCheck(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    if (decoder.hasError())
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

// Writes `bytes` to `path` + ".new", flushed, then renames it over `path`.
bool writeThroughNew(const QString &path, const QByteArray &bytes)
{
    const QString temp = path + QStringLiteral(".new");
    {
        QFile file(temp);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            file.close();
            QFile::remove(temp);
            return false;
        }
        file.close();
    }
    if (QFile::exists(path) && !QFile::remove(path)) {
        QFile::remove(temp);
        return false;
    }
    return QFile::rename(temp, path);
}

} // namespace

PrefsRepair prefs_repair::repairPreferencesFileAt(const QString &filePath)
{
    const QFileInfo info(filePath);
    if (!info.exists() || info.size() == 0)
        return PrefsRepair::ok;
    const QString backup = filePath + QStringLiteral(".bak");
    const QString corrupt = filePath + QStringLiteral(".corrupt");

    const auto bytes = readAll(filePath);
    if (bytes && passesCheck(*bytes)) {
        writeThroughNew(backup, *bytes); // a failed refresh keeps the older backup
        return PrefsRepair::ok;
    }

    QFile::remove(corrupt);
    if (!QFile::rename(filePath, corrupt))
        QFile::remove(filePath);
    const auto saved = readAll(backup);
    if (saved && passesCheck(*saved) && QFile::copy(backup, filePath))
        return PrefsRepair::restoredBackup;
    return PrefsRepair::reset;
}

QCoro::Task<> prefs_repair::repairPreferencesFile()
{
    try {
        const PrefsRepair outcome = repairPreferencesFileAt(Preferences::defaultPath());
        if (outcome != PrefsRepair::ok)
            qCInfo(lcBoot).noquote() << QStringLiteral("[boot] preferences file: ") + toString(outcome);
    } catch (const std::exception &e) {
        qCInfo(lcBoot).noquote() << QStringLiteral("[boot] preferences file check failed: ") +
                                        QString::fromUtf8(e.what());
    } catch (...) {
        qCInfo(lcBoot).noquote() << QStringLiteral("[boot] preferences file check failed: unknown error");
    }
    co_return;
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
    return writeThroughNew(QDir(directory).filePath(blobFileName(key)), value.toUtf8());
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
