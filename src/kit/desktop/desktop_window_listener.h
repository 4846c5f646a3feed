#pragma once
// The desktop shell around the root view: it owns the window's close button and the tray icon.
// The tray brings the window back or quits; a start at login leaves only the tray icon; closing
// the window quits in order (activity detection, tray icon, window, preferences file, exit) within
// time limits.
// Window focus changes go to AppFocus.
//
// The boot puts the root view inside the wrapper:  new MinimizeOnCloseWrapper(app, rootView, window)
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

#include "kit/desktop/tray_service.h"
#include "kit/desktop/window_manager.h"
#include "core/base/reactive.h"

class ActivityService;
class AppContext;
class Preferences;
class SingleInstance;
class ThemeState;
class TimerSource;

class DesktopWindowListener : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kActivityStopLimit{2000};
    static constexpr std::chrono::milliseconds kTrayDestroyLimit{500};

    // Tray menu keys.
    static inline const QString kShowWindowKey = QStringLiteral("show_window");
    static inline const QString kExitAppKey = QStringLiteral("exit_app");

    // Starts at once: window events, close prevention, tray events, tray set-up. The window's
    // focus is reported to `app`'s focus, and a quit stops `app`'s game detection first. The drawn
    // tray icon takes the colours of `theme`'s selected theme (the default theme without one); a
    // second start of the program reaches the listener through `single` when given. Both outlive it.
    DesktopWindowListener(AppContext &app, std::shared_ptr<WindowManager> window, std::shared_ptr<TrayService> tray,
                          ThemeState *theme = nullptr, SingleInstance *single = nullptr, QObject *parent = nullptr);
    // Stops listening to the tray, then to the window.
    ~DesktopWindowListener() override;

    // The first frame was drawn: after a start at login the window goes away, the tray stays.
    void onFirstFrame();

    // Show, restore and focus the window; every stage runs even when one before failed.
    static QCoro::Task<> bringToFront(std::shared_ptr<WindowManager> window);
    // The ordered quit, its limits on `timers` (which outlive it); `preferences` are written last.
    // Always reaches the exit.
    static QCoro::Task<> quitApp(std::shared_ptr<ActivityService> activity, std::shared_ptr<WindowManager> window,
                                 std::shared_ptr<TrayService> tray, TimerSource &timers,
                                 std::shared_ptr<Preferences> preferences);
    // Icon, tooltip and menu; each failure is logged and skipped.
    static QCoro::Task<> setUpTray(std::shared_ptr<TrayService> tray, QIcon icon);
    static QList<TrayMenuItem> trayMenu();

    // The same on this listener's services, started without waiting.
    void requestBringToFront();
    void requestQuit();
    // The tray icon with or without the dot that says something is unread.
    void setUnreadDot(bool unread);

private:
    void onWindowEvent(WindowEvent event);
    void onTrayEvent(const TrayEvent &event);
    QIcon trayIcon() const;

    AppContext &m_app;
    std::shared_ptr<WindowManager> m_window;
    std::shared_ptr<TrayService> m_tray;
    ThemeState *m_theme;
    QMetaObject::Connection m_windowConnection;
    QMetaObject::Connection m_trayConnection;
    QMetaObject::Connection m_secondStartConnection;
    reactive::Subscription m_languageSubscription;
    bool m_firstFrameSeen = false;
    bool m_unreadDot = false;
};

// Holds the root view; on the desktop it also runs a DesktopWindowListener for as long as it lives.
class MinimizeOnCloseWrapper : public QWidget
{
    Q_OBJECT

public:
    // Runs the listener for `app` on `window` and `tray` (see DesktopWindowListener for `theme` and
    // `single`). A QtWindowManager without a window is attached to this widget's window once shown.
    MinimizeOnCloseWrapper(AppContext &app, QWidget *root, QWidget *parent, std::shared_ptr<WindowManager> window,
                           std::shared_ptr<TrayService> tray, ThemeState *theme = nullptr,
                           SingleInstance *single = nullptr);

    QWidget *root() const { return m_root; }
    DesktopWindowListener *listener() const { return m_listener; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QPointer<QWidget> m_root;
    DesktopWindowListener *m_listener = nullptr;
    std::shared_ptr<WindowManager> m_window;
    bool m_painted = false;
};

namespace desktop {
// Always true here: this program only runs on desktops.
constexpr bool isDesktop()
{
    return true;
}

// Boot steps (the boot time-boxes them).
QCoro::Task<> initWindowManager(std::shared_ptr<WindowManager> window);
QCoro::Task<> waitUntilWindowReadyToShow(std::shared_ptr<WindowManager> window);
// Maximises the window when the arguments hold "--after-update"; a failure is ignored.
QCoro::Task<> maximizeAfterUpdate(QStringList args, std::shared_ptr<WindowManager> window);
} // namespace desktop
