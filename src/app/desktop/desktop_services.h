#pragma once
// The small services the desktop shell calls: start at login, activity detection's stop, and
// the process exit. Each can be replaced in tests.
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class AutostartService
{
public:
    // True when the arguments hold "--autostart" as a whole argument.
    static bool launchedFromAutostart(const QStringList &args);

    // Registers the program for start at login: an XDG autostart entry
    // ($XDG_CONFIG_HOME/autostart/vebrin.desktop) that runs `executable` (the resolved path of
    // this program when empty) with "--autostart". Rewrites the entry only when it changed.
    // Fails when the entry cannot be written or the path cannot be put in an entry.
    static QCoro::Task<> init(QString executable = {});

    // The entry's path and text (exposed for tests).
    static QString entryPath();
    static QByteArray entryText(const QString &appName, const QString &executable);
    // `path` quoted for an Exec line, or empty when it cannot be written there.
    static QString quoteExecArgument(const QString &path);
};

// Activity detection (what the user is playing or doing). Nothing runs yet on this platform;
// the quit sequence stops it.
class ActivityService
{
public:
    virtual ~ActivityService() = default;
    static std::shared_ptr<ActivityService> instance();
    static void setInstance(std::shared_ptr<ActivityService> service);

    // Stops detection and clears the published activity.
    virtual QCoro::Task<> stop();
};

namespace app_exit {
// Ends the program with exit code 0: the event loop stops and main returns. Returns to the
// caller, who should do nothing more.
void exitApp();
// Tests: what exitApp does instead (an empty function restores QCoreApplication::exit).
void setForTesting(std::function<void(int code)> exit);
} // namespace app_exit
