#include "core/boot_support/prefs_repair.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "core/base/file_replace.h"
#include "core/base/json.h"
#include "core/base/json_depth.h"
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
        file_replace::replace(backup, *bytes); // a failed refresh keeps the older backup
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
