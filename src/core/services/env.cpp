/*
 * Reads NAME=value settings from a text file into one process-wide table and answers look-ups from
 * it; it also makes and stores a random id for the installation. EnvFile::load takes the first
 * candidate path that exists and hands it to loadFrom, which bounds the bytes read and lets parse
 * turn the text into values. parse works from top to bottom, because a value may refer to names
 * defined on lines above it. env answers with an empty string until the table has been filled, so
 * loading has to come before the first look-up.
 */
#include "core/services/env.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>

#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/base/preferences.h"

namespace {
// Bounds on what an environment file may hold: `$NAME` expansion can double a value per line.
constexpr qsizetype kMaxValueChars = 64 * 1024;   // one value, after expansion
constexpr qsizetype kMaxTotalChars = 1024 * 1024; // every value together, after expansion
constexpr qint64 kMaxFileBytes = 1024 * 1024;     // read from the file; the rest is ignored

void envLog(const QString &line)
{
    qCInfo(lcEnv).noquote() << QStringLiteral("[env] ") + line;
}

struct State
{
    bool loaded = false;
    QHash<QString, QString> values;
};
// Process-wide: the environment file is read once for the process, like its environment.
State &envState()
{
    static State s;
    return s;
}

// Removes a "#" comment unless a quotation mark follows the "#" on the line.
QString stripComment(const QString &line)
{
    const int hash = int(line.indexOf(QLatin1Char('#')));
    if (hash < 0)
        return line;
    const QString rest = line.mid(hash + 1);
    if (rest.contains(QLatin1Char('"')) || rest.contains(QLatin1Char('\'')))
        return line;
    return line.left(hash);
}

// Replaces $NAME and ${NAME} by earlier values; "\$" is a plain "$". Nullopt when the result
// would be longer than `limit` characters (the expansion stops there).
std::optional<QString> expand(const QString &value, const QHash<QString, QString> &defined, qsizetype limit)
{
    // Group 1 holds the name of the braced form and group 2 that of the bare form. The match is
    // anchored right after the "$", so a "$" with no name behind it, as in "5$", is copied as it
    // stands.
    static const QRegularExpression name(QStringLiteral("(?:\\{([A-Za-z_][A-Za-z0-9_]*)\\}|([A-Za-z_][A-Za-z0-9_]*))"));
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char('$')) {
            out += QLatin1Char('$');
            ++i;
            continue;
        }
        if (c == QLatin1Char('$')) {
            const auto m = name.match(value, i + 1, QRegularExpression::NormalMatch,
                                      QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) {
                const QString key = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
                // A name not defined on an earlier line expands to nothing. The replacement is
                // appended without being scanned again, so a "$" inside it stays literal and
                // expansion cannot recurse.
                const QString replacement = defined.value(key);
                // Tested before appending: with A holding 40000 characters, "$A$A" stops at the
                // second $A, because 80000 is over the limit of 65536.
                if (out.size() + replacement.size() > limit)
                    return std::nullopt;
                out += replacement;
                // Skips the name only; the loop's own increment steps over the "$". For "a$HOST/b"
                // the match at 2 is 4 long, so i goes from 1 to 5 and the next turn reads the "/"
                // at 6.
                i += int(m.capturedLength());
                continue;
            }
        }
        if (out.size() + 1 > limit)
            return std::nullopt;
        out += c;
    }
    return out;
}
} // namespace

QHash<QString, QString> EnvFile::parse(const QString &text)
{
    QHash<QString, QString> values;
    qsizetype total = 0;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = stripComment(raw).trimmed();
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq < 0)
            continue;
        QString key = line.left(eq);
        if (key.startsWith(QLatin1String("export ")))
            key = key.mid(7);
        key = key.trimmed();
        // Tested before the value is expanded, so a repeated key costs nothing of the total. A key
        // whose value was refused for its size is not in the table, and a later line may still
        // define it.
        if (key.isEmpty() || values.contains(key))
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // What is left of the total can be less than the bound for one value: after 1000000
        // characters only 48576 remain. The log message below tells the two cases apart by this.
        const qsizetype limit = qMin(kMaxValueChars, kMaxTotalChars - total);
        std::optional<QString> expanded;
        if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))) {
            value = value.mid(1, value.size() - 2);
            value.replace(QStringLiteral("\\'"), QStringLiteral("'"));
            expanded = value;
        } else if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) {
            value = value.mid(1, value.size() - 2);
            // Escapes are resolved before expansion, so text brought in by $NAME keeps its
            // backslashes.
            value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
            value.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            expanded = expand(value, values, limit);
        } else {
            // A "#" gets this far when a quotation mark follows it on the line: "A=x # it's"
            // passes stripComment whole and is cut to "x" here.
            const int hash = int(value.indexOf(QLatin1Char('#')));
            if (hash >= 0)
                value = value.left(hash);
            expanded = expand(value.trimmed(), values, limit);
        }
        // The size is tested again because single-quoted values do not go through expand.
        if (!expanded || expanded->size() > limit) {
            // The key stays undefined; the value itself may be a secret and is not logged.
            envLog(limit < kMaxValueChars
                       ? QStringLiteral("setting %1 ignored: the file's settings together would pass %2 KiB")
                             .arg(logsafe::text(key), QString::number(kMaxTotalChars / 1024))
                       : QStringLiteral("setting %1 ignored: its value would pass %2 KiB")
                             .arg(logsafe::text(key), QString::number(kMaxValueChars / 1024)));
            continue;
        }
        total += expanded->size();
        values.insert(key, *expanded);
    }
    return values;
}

QStringList EnvFile::candidatePaths()
{
    QStringList paths;
    if (const QString explicitPath = qEnvironmentVariable("VEBRIN_ENV_FILE"); !explicitPath.isEmpty())
        paths << explicitPath;
    // applicationDirPath needs an application object, so without one this place is left out.
    if (QCoreApplication::instance())
        paths << QCoreApplication::applicationDirPath() + QStringLiteral("/.env");
    paths << QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/.env");
    return paths;
}

bool EnvFile::loadFrom(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // One byte more than the bound is asked for, which shows whether the file is longer without
    // reading the rest.
    QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        // Only whole lines of the first part are read.
        bytes.truncate(qMax<qsizetype>(bytes.lastIndexOf('\n', kMaxFileBytes - 1), 0));
        envLog(QStringLiteral("environment file longer than %1 KiB, only its first %1 KiB read")
                   .arg(kMaxFileBytes / 1024));
    }
    const QString text = QString::fromUtf8(bytes);
    if (text.isEmpty())
        return false;
    // Replaces the whole table instead of merging into it. The early returns above leave earlier
    // settings as they were.
    envState().values = parse(text);
    envState().loaded = true;
    return true;
}

bool EnvFile::load()
{
    for (const QString &path : candidatePaths())
        if (QFile::exists(path))
            return loadFrom(path);
    return false;
}

bool EnvFile::loaded() { return envState().loaded; }

void EnvFile::setForTesting(const QHash<QString, QString> &values)
{
    envState().values = values;
    envState().loaded = true;
}

void EnvFile::unload() { envState() = State{}; }

QString env(const QString &key)
{
    if (!envState().loaded)
        return {};
    // Trimmed here as well, since quoted values keep the blanks inside their quotation marks.
    return envState().values.value(key).trimmed();
}

QString installDeviceId(Preferences &prefs)
{
    const QString key = QStringLiteral("push_device_id");
    if (const auto stored = prefs.string(key); stored && !stored->isEmpty())
        return *stored;
    // 16 bytes are exactly the four 32-bit words filled below, so nothing stays uninitialised, and
    // they give 32 hex digits.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    const QString id = QString::fromLatin1(bytes.toHex());
    if (!prefs.setValue(key, id))
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] the push device id is kept for this run only");
    return id;
}

QString installPlatformKey() { return QStringLiteral("linux"); }
