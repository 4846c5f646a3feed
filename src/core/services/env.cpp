#include "core/services/env.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include "core/base/preferences.h"

namespace {
struct State
{
    bool loaded = false;
    QHash<QString, QString> values;
};
State &state()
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

// Replaces $NAME and ${NAME} by earlier values; "\$" is a plain "$".
QString expand(const QString &value, const QHash<QString, QString> &defined)
{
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
                out += defined.value(key);
                i += int(m.capturedLength());
                continue;
            }
        }
        out += c;
    }
    return out;
}
} // namespace

QHash<QString, QString> EnvFile::parse(const QString &text)
{
    QHash<QString, QString> values;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = stripComment(raw).trimmed();
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq < 0)
            continue;
        QString key = line.left(eq);
        if (key.startsWith(QLatin1String("export ")))
            key = key.mid(7);
        key = key.trimmed();
        if (key.isEmpty() || values.contains(key))
            continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))) {
            value = value.mid(1, value.size() - 2);
            value.replace(QStringLiteral("\\'"), QStringLiteral("'"));
        } else if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) {
            value = value.mid(1, value.size() - 2);
            value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
            value.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            value = expand(value, values);
        } else {
            const int hash = int(value.indexOf(QLatin1Char('#')));
            if (hash >= 0)
                value = value.left(hash);
            value = expand(value.trimmed(), values);
        }
        values.insert(key, value);
    }
    return values;
}

QStringList EnvFile::candidatePaths()
{
    QStringList paths;
    if (const QString explicitPath = qEnvironmentVariable("VEBRIN_ENV_FILE"); !explicitPath.isEmpty())
        paths << explicitPath;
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
    const QString text = QString::fromUtf8(file.readAll());
    if (text.isEmpty())
        return false;
    state().values = parse(text);
    state().loaded = true;
    return true;
}

bool EnvFile::load()
{
    for (const QString &path : candidatePaths())
        if (QFile::exists(path))
            return loadFrom(path);
    return false;
}

bool EnvFile::loaded() { return state().loaded; }

void EnvFile::setForTesting(const QHash<QString, QString> &values)
{
    state().values = values;
    state().loaded = true;
}

void EnvFile::unload() { state() = State{}; }

QString env(const QString &key)
{
    if (!state().loaded)
        return {};
    return state().values.value(key).trimmed();
}

QString installDeviceId()
{
    auto &prefs = Preferences::instance();
    const QString key = QStringLiteral("push_device_id");
    if (const auto stored = prefs.string(key); stored && !stored->isEmpty())
        return *stored;
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    const QString id = QString::fromLatin1(bytes.toHex());
    if (!prefs.setValue(key, id))
        qWarning().noquote() << QStringLiteral("[prefs] the push device id is kept for this run only");
    return id;
}

QString installPlatformKey() { return QStringLiteral("linux"); }
