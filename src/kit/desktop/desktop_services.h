#pragma once
// The small services the desktop shell calls: start at login and the process exit (activity
// detection, which the quit sequence stops, is ActivityService in core). Each can be replaced in tests.
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "core/services/activity/activity_service.h"

class Preferences;

class AutostartService
{
public:
    // True when the arguments hold "--autostart" as a whole argument.
    static bool launchedFromAutostart(const QStringList &args);

    static constexpr char kEnabledKey[] = "autostart_enabled";

    // Registers the program for start at login: an XDG autostart entry
    // ($XDG_CONFIG_HOME/autostart/vebrin.desktop) that runs `executable` (the resolved path of
    // this program when empty) with "--autostart". The entry is switched off (Hidden=true) until
    // the user turns start at login on (the choice kept in `prefs`). Rewrites the entry only when
    // it changed. Fails when the entry cannot be written or the path cannot be put in an entry.
    static QCoro::Task<> init(const Preferences &prefs, QString executable = {});
    // Stores the choice ("autostart_enabled") in `prefs`, then switches the entry on or off to
    // match. True when both held; a failure is answered, never thrown.
    static QCoro::Task<bool> setEnabled(Preferences &prefs, bool enabled, QString executable = {});
    // The choice stored in `prefs` (off when never made); the entry itself is not consulted.
    static QCoro::Task<bool> isEnabled(const Preferences &prefs);
    static bool enabledSetting(const Preferences &prefs);

    // The entry's path and text (exposed for tests).
    static QString entryPath();
    static QByteArray entryText(const QString &appName, const QString &executable, bool enabled = false);
    // `path` quoted for an Exec line, or empty when it cannot be written there.
    static QString quoteExecArgument(const QString &path);
};

namespace app_exit {
// Ends the program with exit code 0: the event loop stops and main returns. Returns to the
// caller, who should do nothing more.
void exitApp();
// After the event loop has ended and the window and contexts are gone: lets tasks that were still
// waiting at the exit (a stop past its time limit, a request of a client that went) run to their
// end, so nothing resumes later on freed objects or stays suspended.
void endLeftoverWork();
// Tests: what exitApp does instead (an empty function restores QCoreApplication::exit).
void setForTesting(std::function<void(int code)> exit);
} // namespace app_exit
