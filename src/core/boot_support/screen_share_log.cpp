/*
 * Writes diagnostic lines to the console and, if a path is set, to a file. The target is parsed
 * from the environment on first use and kept for the process, so later changes of the variable
 * have no effect. Both public calls go through that cached target.
 */
#include "core/boot_support/screen_share_log.h"

#include "core/base/log.h"

#include <QFile>

#include <chrono>

using namespace screen_share_log_io;

namespace {
// Process-wide: the switch is the process's environment variable, read once.
std::optional<ScreenShareLogTarget> &logTarget()
{
    static std::optional<ScreenShareLogTarget> value;
    return value;
}

const ScreenShareLogTarget &currentLogTarget()
{
    auto &t = logTarget();
    // A target set by setTargetForTesting beforehand fills the same slot, and the environment is
    // then not read.
    if (!t) {
        const QByteArray raw = qgetenv("VEBRIN_SHARE_LOG");
        t = ScreenShareLogTarget::parse(raw.isNull() ? std::nullopt : std::optional(QString::fromLocal8Bit(raw)));
    }
    return *t;
}

void appendToLogFile(const QString &path, const QString &line)
{
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // QDateTime holds milliseconds only, so the rest is passed on separately: 5123456 microseconds
    // become 5123 ms and 456 extra, written as .123456.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime);
    // Opened for each line and closed on return, so no handle stays open between lines.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write((logTime(local, int(micros % 1000)) + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
}
} // namespace

ScreenShareLogTarget ScreenShareLogTarget::parse(const std::optional<QString> &value)
{
    const QString v = value.value_or(QString()).trimmed();
    if (v.isEmpty() || v == QLatin1String("0"))
        return {};
    if (v == QLatin1String("1"))
        return {true, std::nullopt};
    // Any other text is a path, even a word such as "true", which names a file in the working
    // directory.
    return {true, v};
}

bool screen_share_log_io::screenShareLogEnabled()
{
    return currentLogTarget().enabled;
}

void screen_share_log_io::screenShareLog(const QString &line)
{
    const ScreenShareLogTarget &t = currentLogTarget();
    if (!t.enabled)
        return;
    qCInfo(lcShare).noquote() << line;
    if (t.path)
        appendToLogFile(*t.path, line);
}

QString screen_share_log_io::logTime(const QDateTime &local, int extraMicros)
{
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Padded to three digits so that they continue the milliseconds: .589 with 7 becomes .589007,
    // not .5897.
    if (extraMicros > 0)
        text += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    return text;
}

void screen_share_log_io::setTargetForTesting(const std::optional<QString> &value)
{
    logTarget() = ScreenShareLogTarget::parse(value);
}
