#include "kit/desktop/desktop_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/preferences.h"

#include <stdexcept>

bool AutostartService::launchedFromAutostart(const QStringList &args)
{
    return args.contains(QStringLiteral("--autostart"));
}

QString AutostartService::entryPath()
{
    // The XDG base directory rule: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/vebrin.desktop");
}

QString AutostartService::quoteExecArgument(const QString &path)
{
    // Desktop entries take printable text on one line; control characters cannot be written.
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return {};
    if (path.isEmpty())
        return {};
    QString escaped;
    bool needsQuotes = false;
    for (const QChar c : path) {
        switch (c.unicode()) {
        case '"':
        case '`':
        case '$':
        case '\\':
            escaped += QLatin1Char('\\');
            needsQuotes = true;
            break;
        case ' ':
        case '\t':
        case '\'':
        case '>':
        case '<':
        case '~':
        case '|':
        case '&':
        case ';':
        case '*':
        case '?':
        case '#':
        case '(':
        case ')':
            needsQuotes = true;
            break;
        default:
            break;
        }
        escaped += c;
        if (c == QLatin1Char('%'))
            escaped += QLatin1Char('%'); // "%%" is a literal percent sign
    }
    QString quoted = needsQuotes ? QLatin1Char('"') + escaped + QLatin1Char('"') : escaped;
    // In the key file format a backslash is itself escaped.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

QByteArray AutostartService::entryText(const QString &appName, const QString &executable, bool enabled)
{
    const QString exec = quoteExecArgument(executable);
    if (exec.isEmpty())
        return {};
    QString name = appName;
    for (QChar &c : name)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2 --autostart\n"
                          "Icon=vebrin\n"
                          "Terminal=false\n"
                          "Hidden=%3\n"
                          "X-GNOME-Autostart-enabled=%4\n")
        .arg(name, exec, enabled ? QStringLiteral("false") : QStringLiteral("true"),
             enabled ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

bool AutostartService::enabledSetting(const Preferences &prefs)
{
    const auto value = prefs.value(QString::fromLatin1(kEnabledKey));
    return value && value->is_boolean() && value->get<bool>();
}

QCoro::Task<bool> AutostartService::isEnabled(const Preferences &prefs)
{
    co_return enabledSetting(prefs);
}

QCoro::Task<bool> AutostartService::setEnabled(Preferences &prefs, bool enabled, QString executable)
{
    if (!prefs.setValue(QString::fromLatin1(kEnabledKey), enabled)) {
        qCWarning(lcDesktop).noquote() << QStringLiteral("[desktop] the start-at-login choice could not be saved");
        co_return false;
    }
    auto writing = caught(init(prefs, std::move(executable)));
    const Caught<void> written = co_await std::move(writing);
    if (written.error) {
        qCWarning(lcDesktop).noquote() << QStringLiteral("[desktop] the start-at-login entry could not be written: ") +
                                              async::describe(written.error);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> AutostartService::init(const Preferences &prefs, QString executable)
{
    if (executable.isEmpty())
        executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty() || name == QLatin1String("vebrin"))
        name = QStringLiteral("Vebrin");
    const QByteArray text = entryText(name, executable, enabledSetting(prefs));
    if (text.isEmpty())
        throw std::runtime_error("the program's path cannot be written into an autostart entry");
    const QString path = entryPath();
    {
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text)
            co_return;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error("the autostart folder cannot be made");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw std::runtime_error("the autostart entry cannot be written");
    co_return;
}

namespace {
constexpr int kLeftoverRounds = 8; // rounds of queued work delivered after the exit

// Process-wide: the process has one exit; tests replace it.
std::function<void(int)> &exitOverride()
{
    static std::function<void(int)> fn;
    return fn;
}
} // namespace

void app_exit::exitApp()
{
    if (const auto &fn = exitOverride()) {
        fn(0);
        return;
    }
    QCoreApplication::exit(0);
}

void app_exit::endLeftoverWork()
{
    // A resumed task may queue the next step of another; a few rounds end every chain.
    for (int round = 0; round < kLeftoverRounds; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void app_exit::setForTesting(std::function<void(int)> exit)
{
    exitOverride() = std::move(exit);
}
