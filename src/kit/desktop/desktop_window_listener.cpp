#include "kit/desktop/desktop_window_listener.h"

#include <QKeySequence>
#include <QMetaObject>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/preferences.h"
#include "core/base/process_flags.h"
#include "core/context/app_context.h"
#include "core/focus/app_focus.h"
#include "core/l10n/translations.h"
#include "core/theme/theme_state.h"
#include "kit/desktop/desktop_services.h"
#include "kit/desktop/single_instance.h"
#include "kit/desktop/time_limit.h"

namespace {

void trayLog(const QString &line)
{
    qCInfo(lcTray).noquote() << QStringLiteral("[tray] ") + line;
}

QString errorText(std::exception_ptr error)
{
    return async::describe(error);
}

QCoro::Task<> preventClose(std::shared_ptr<WindowManager> window)
{
    auto call = caught([&] { return window->setPreventClose(true); });
    const auto done = co_await std::move(call);
    if (done.error)
        qCDebug(lcTray).noquote() << "[tray] preventClose failed:" << errorText(done.error);
}

QCoro::Task<> retranslateTrayMenu(std::shared_ptr<TrayService> tray)
{
    const QList<TrayMenuItem> menu = DesktopWindowListener::trayMenu();
    auto call = caught([&] { return tray->setContextMenu(menu); });
    const auto done = co_await std::move(call);
    // Set-up has already said when the tray is unavailable; this line is for the details.
    if (done.error)
        qCDebug(lcTray).noquote() << "[tray] tray menu not retranslated:" << errorText(done.error);
}

QCoro::Task<> hideAfterFirstFrame(std::shared_ptr<WindowManager> window)
{
    auto call = caught([&] { return window->hide(); });
    const auto done = co_await std::move(call);
    if (done.error)
        trayLog(QStringLiteral("hide after autostart failed: ") + errorText(done.error));
}

QCoro::Task<> setTrayIcon(std::shared_ptr<TrayService> tray, QIcon icon)
{
    auto call = caught([&] { return tray->setIcon(icon); });
    const auto done = co_await std::move(call);
    if (done.error)
        qCDebug(lcTray).noquote() << "[tray] unread dot not shown:" << errorText(done.error);
}

QCoro::Task<> popUpMenu(std::shared_ptr<TrayService> tray)
{
    auto call = caught([&] { return tray->popUpContextMenu(); });
    const auto done = co_await std::move(call);
    if (done.error)
        trayLog(QStringLiteral("popUpContextMenu failed: ") + errorText(done.error));
}

} // namespace

DesktopWindowListener::DesktopWindowListener(AppContext &app, std::shared_ptr<WindowManager> window,
                                             std::shared_ptr<TrayService> tray, ThemeState *theme,
                                             SingleInstance *single, QObject *parent)
    : QObject(parent), m_app(app), m_window(std::move(window)), m_tray(std::move(tray)), m_theme(theme)
{
    m_windowConnection =
        connect(m_window.get(), &WindowManager::windowEvent, this, &DesktopWindowListener::onWindowEvent);
    async::detach(preventClose(m_window), "preventClose");
    m_trayConnection = connect(m_tray.get(), &TrayService::trayEvent, this, &DesktopWindowListener::onTrayEvent);
    async::detach(setUpTray(m_tray, trayIcon()), "setUpTray");

    m_languageSubscription = i18n::languageChanges().listen(
        this, [this](const QString &) { async::detach(retranslateTrayMenu(m_tray), "retranslateTrayMenu"); });
    // A second start of the program brings this one to the front, unless it was the desktop
    // starting the program again at login.
    if (single)
        m_secondStartConnection = connect(single, &SingleInstance::secondStart, this, [this](const HandOff &handOff) {
            if (!handOff.autostart)
                requestBringToFront();
        });
}

DesktopWindowListener::~DesktopWindowListener()
{
    disconnect(m_secondStartConnection);
    m_languageSubscription.cancel();
    disconnect(m_trayConnection);
    disconnect(m_windowConnection);
}

void DesktopWindowListener::setUnreadDot(bool unread)
{
    if (unread == m_unreadDot)
        return;
    m_unreadDot = unread;
    // Built before the task: a temporary of a conditional inside a co_await expression is
    // destroyed twice by GCC 12.
    const QIcon icon = unread ? withUnreadDot(trayIcon()) : trayIcon();
    async::detach(this, setTrayIcon(m_tray, icon), "setTrayIcon");
}

QIcon DesktopWindowListener::trayIcon() const
{
    return loadTrayIcon(m_theme ? m_theme->theme().state() : AppThemeConfig());
}

QList<TrayMenuItem> DesktopWindowListener::trayMenu()
{
    return {TrayMenuItem::item(kShowWindowKey, i18n::tr(QStringLiteral("tray_show_window"))), TrayMenuItem::line(),
            TrayMenuItem::item(kExitAppKey, i18n::tr(QStringLiteral("tray_exit_app")))};
}

QCoro::Task<> DesktopWindowListener::setUpTray(std::shared_ptr<TrayService> tray, QIcon icon)
{
    // A desktop without a tray refuses all three for the same reason: one line says so.
    QStringList refused;
    QStringList reasons;
    const auto note = [&](const char *what, std::exception_ptr error) {
        if (!error)
            return;
        refused << QString::fromLatin1(what);
        const QString reason = errorText(error);
        if (!reasons.contains(reason))
            reasons << reason;
    };
    auto settingIcon = caught([&] { return tray->setIcon(icon); });
    const auto icons = co_await std::move(settingIcon);
    note("setIcon", icons.error);
    const QString tip = i18n::tr(QStringLiteral("tray_tooltip"));
    auto settingTip = caught([&] { return tray->setToolTip(tip); });
    const auto tips = co_await std::move(settingTip);
    note("setToolTip", tips.error);
    const QList<TrayMenuItem> menu = trayMenu();
    auto settingMenu = caught([&] { return tray->setContextMenu(menu); });
    const auto menus = co_await std::move(settingMenu);
    note("setContextMenu", menus.error);
    if (!refused.isEmpty())
        trayLog(refused.join(QStringLiteral(", ")) + QStringLiteral(" unavailable on this desktop: ") +
                reasons.join(QStringLiteral("; ")));
}

QCoro::Task<> DesktopWindowListener::bringToFront(std::shared_ptr<WindowManager> window)
{
    trayLog(QStringLiteral("_bringToFront"));
    auto unskipping = caught([&] { return window->setSkipTaskbar(false); });
    const auto unskipped = co_await std::move(unskipping);
    if (unskipped.error)
        trayLog(QStringLiteral("setSkipTaskbar failed: ") + errorText(unskipped.error));
    auto asking = caught([&] { return window->isMinimized(); });
    const Caught<bool> minimized = co_await std::move(asking);
    std::exception_ptr restoreFailure = minimized.error;
    if (minimized.value.value_or(false)) {
        auto restoring = caught([&] { return window->restore(); });
        const auto restored = co_await std::move(restoring);
        restoreFailure = restored.error;
    }
    if (restoreFailure)
        trayLog(QStringLiteral("restore failed: ") + errorText(restoreFailure));
    auto showing = caught([&] { return window->show(); });
    const auto shown = co_await std::move(showing);
    std::exception_ptr showFailure = shown.error;
    if (!showFailure) {
        auto focusing = caught([&] { return window->focus(); });
        const auto focused = co_await std::move(focusing);
        showFailure = focused.error;
    }
    if (showFailure)
        trayLog(QStringLiteral("show/focus failed: ") + errorText(showFailure));
}

QCoro::Task<> DesktopWindowListener::quitApp(std::shared_ptr<ActivityService> activity,
                                             std::shared_ptr<WindowManager> window, std::shared_ptr<TrayService> tray,
                                             TimerSource &timers, std::shared_ptr<Preferences> preferences)
{
    const desktop::LimitResult stopped = co_await desktop::runWithLimit(activity->stop(), kActivityStopLimit, timers);
    if (stopped.outcome == desktop::LimitOutcome::timedOut)
        trayLog(QStringLiteral("activity detection did not stop in time, quitting anyway"));
    else if (stopped.outcome == desktop::LimitOutcome::failed)
        trayLog(QStringLiteral("activity detection failed to stop: ") + errorText(stopped.error));

    const desktop::LimitResult destroyed = co_await desktop::runWithLimit(tray->destroy(), kTrayDestroyLimit, timers);
    if (destroyed.outcome == desktop::LimitOutcome::failed)
        trayLog(QStringLiteral("destroy failed: ") + errorText(destroyed.error));

    auto hiding = caught([&] { return window->hide(); });
    const auto hidden = co_await std::move(hiding);
    if (hidden.error)
        trayLog(QStringLiteral("hide failed: ") + errorText(hidden.error));
    // Preference changes of the last moments are on disk before the exit.
    if (!preferences->flush())
        trayLog(QStringLiteral("the preferences file could not be written before quitting"));
    app_exit::exitApp();
}

void DesktopWindowListener::requestBringToFront()
{
    async::detach(bringToFront(m_window), "_bringToFront");
}

void DesktopWindowListener::requestQuit()
{
    async::detach(quitApp(m_app.activityPtr(), m_window, m_tray, m_app.timers(), m_app.preferencesPtr()), "_quitApp");
}

void DesktopWindowListener::onFirstFrame()
{
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    if (process_flags::launchedFromAutostart())
        async::detach(hideAfterFirstFrame(m_window), "hideAfterFirstFrame");
}

void DesktopWindowListener::onWindowEvent(WindowEvent event)
{
    switch (event) {
    case WindowEvent::close:
        requestQuit();
        break;
    case WindowEvent::focus:
        m_app.focus().report(true);
        break;
    case WindowEvent::blur:
        m_app.focus().report(false);
        break;
    case WindowEvent::restore:
        requestBringToFront();
        break;
    default:
        break;
    }
}

void DesktopWindowListener::onTrayEvent(const TrayEvent &event)
{
    switch (event.kind) {
    case TrayEventKind::leftMouseDown:
        requestBringToFront();
        break;
    case TrayEventKind::rightMouseDown:
        async::detach(popUpMenu(m_tray), "popUpContextMenu");
        break;
    case TrayEventKind::leftMouseUp:
    case TrayEventKind::rightMouseUp:
        break;
    case TrayEventKind::menuItemClick:
        trayLog(QStringLiteral("menu click: ") + event.key);
        if (event.key == kShowWindowKey)
            requestBringToFront();
        else if (event.key == kExitAppKey)
            requestQuit();
        break;
    }
}

MinimizeOnCloseWrapper::MinimizeOnCloseWrapper(AppContext &app, QWidget *root, QWidget *parent,
                                               std::shared_ptr<WindowManager> window, std::shared_ptr<TrayService> tray,
                                               ThemeState *theme, SingleInstance *single)
    : QWidget(parent), m_root(root), m_window(std::move(window))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (root)
        layout->addWidget(root);
    if (auto qt = std::dynamic_pointer_cast<QtWindowManager>(m_window); qt && !qt->window() && parent)
        qt->attach(parent);
    if (desktop::isDesktop()) {
        m_listener = new DesktopWindowListener(app, m_window, std::move(tray), theme, single, this);
        // Ctrl+Q anywhere in the window quits as the tray's Exit does.
        auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
        quit->setContext(Qt::WindowShortcut);
        connect(quit, &QShortcut::activated, m_listener, &DesktopWindowListener::requestQuit);
    }
}

void MinimizeOnCloseWrapper::showEvent(QShowEvent *event)
{
    if (auto qt = std::dynamic_pointer_cast<QtWindowManager>(m_window); qt && !qt->window())
        qt->attach(this);
    QWidget::showEvent(event);
}

void MinimizeOnCloseWrapper::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_painted || !m_listener)
        return;
    m_painted = true;
    // After this frame is on screen, not in the middle of drawing it.
    QMetaObject::invokeMethod(m_listener, &DesktopWindowListener::onFirstFrame, Qt::QueuedConnection);
}

namespace desktop {

QCoro::Task<> initWindowManager(std::shared_ptr<WindowManager> window)
{
    co_await window->ensureInitialized();
}

QCoro::Task<> waitUntilWindowReadyToShow(std::shared_ptr<WindowManager> window)
{
    co_await window->waitUntilReadyToShow();
}

QCoro::Task<> maximizeAfterUpdate(QStringList args, std::shared_ptr<WindowManager> window)
{
    if (!args.contains(QStringLiteral("--after-update")))
        co_return;
    auto maximizing = caught([&] { return window->maximize(); });
    const auto maximized = co_await std::move(maximizing);
    // The window keeps its size.
    if (maximized.error)
        qCInfo(lcDesktop).noquote() << "[desktop] maximize after update failed:" << async::describe(maximized.error);
}

} // namespace desktop
