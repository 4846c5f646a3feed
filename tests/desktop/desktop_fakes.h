/*
 * Lets tests script the desktop side of the app by operation name. An overridden operation awaits
 * Recorder::step() with its own name before it changes the fake's state, so a refused or hanging
 * call leaves fields such as visible or hasIcon as they were. Tests fill failing and hanging
 * beforehand, read calls and the state fields afterwards, and use send() to push events the other
 * way, from the desktop to the code under test.
 */
#pragma once
// In-process stand-ins for the desktop window, the tray and activity detection. Each records
// what it was asked, can be told to fail an operation, and can be told to never answer one.
#include <QSet>
#include <QStringList>

#include <memory>
#include <stdexcept>

#include "kit/desktop/desktop_services.h"
#include "kit/desktop/tray_service.h"
#include "kit/desktop/window_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/app_wiring.h"
#include "test_context.h"

namespace desktoptest {

// Calls are recorded by name; a name in `failing` throws "<name> refused"; a name in `hanging`
// waits until release() is called.
class Recorder
{
public:
    QStringList calls;
    QSet<QString> failing;
    QSet<QString> hanging;
    // One gate serves all hanging names, so a single release() lets every waiter go.
    std::shared_ptr<async::CompletionSignal> gate = std::make_shared<async::CompletionSignal>();

    // The name is taken by value because the coroutine can outlive the caller's string. A name in
    // both sets waits first and throws once released.
    QCoro::Task<> step(QString name)
    {
        // Recorded before waiting or throwing, so a stuck or refused call still shows up in the
        // list.
        calls << name;
        if (hanging.contains(name)) {
            // The copy keeps the signal alive while suspended. The Recorder must outlive the wait
            // too, since failing is read after it.
            auto g = gate;
            co_await g->wait();
        }
        if (failing.contains(name))
            throw std::runtime_error((name + QStringLiteral(" refused")).toStdString());
    }
    void release() { gate->complete(); }
};

class FakeWindowManager final : public WindowManager
{
    Q_OBJECT

public:
    Recorder rec;
    bool minimized = false;
    bool visible = true;
    // Starting at true makes it visible whether bringing the window to the front cleared the flag.
    bool skipTaskbar = true;
    bool preventClose = false;

    QCoro::Task<> ensureInitialized() override { co_await rec.step(QStringLiteral("ensureInitialized")); }
    QCoro::Task<> waitUntilReadyToShow() override { co_await rec.step(QStringLiteral("waitUntilReadyToShow")); }
    QCoro::Task<> show() override
    {
        co_await rec.step(QStringLiteral("show"));
        visible = true;
        minimized = false;
    }
    QCoro::Task<> hide() override
    {
        co_await rec.step(QStringLiteral("hide"));
        visible = false;
    }
    QCoro::Task<> focus() override { co_await rec.step(QStringLiteral("focus")); }
    QCoro::Task<> restore() override
    {
        co_await rec.step(QStringLiteral("restore"));
        minimized = false;
    }
    QCoro::Task<> maximize() override { co_await rec.step(QStringLiteral("maximize")); }
    QCoro::Task<bool> isMinimized() override
    {
        co_await rec.step(QStringLiteral("isMinimized"));
        // Read after the step, so a change made while the call hangs is the one answered.
        co_return bool(minimized);
    }
    QCoro::Task<> setSkipTaskbar(bool skip) override
    {
        co_await rec.step(QStringLiteral("setSkipTaskbar"));
        skipTaskbar = skip;
    }
    QCoro::Task<> setPreventClose(bool prevent) override
    {
        co_await rec.step(QStringLiteral("setPreventClose"));
        preventClose = prevent;
    }

    void send(WindowEvent event) { Q_EMIT windowEvent(event); }
};

class FakeTrayService final : public TrayService
{
    Q_OBJECT

public:
    Recorder rec;
    bool hasIcon = false;
    QIcon icon;
    QString toolTip;
    QList<TrayMenuItem> menu;

    QCoro::Task<> setIcon(const QIcon &icon) override
    {
        // The parameter is a reference that may be gone when step() resumes, so the icon is copied
        // before the first suspension.
        const QIcon kept = icon;
        co_await rec.step(QStringLiteral("setIcon"));
        hasIcon = !kept.isNull();
        this->icon = kept;
    }
    QCoro::Task<> setToolTip(const QString &text) override
    {
        co_await rec.step(QStringLiteral("setToolTip"));
        toolTip = text;
    }
    QCoro::Task<> setContextMenu(const QList<TrayMenuItem> &items) override
    {
        co_await rec.step(QStringLiteral("setContextMenu"));
        menu = items;
    }
    QCoro::Task<> popUpContextMenu() override { co_await rec.step(QStringLiteral("popUpContextMenu")); }
    QCoro::Task<> destroy() override
    {
        co_await rec.step(QStringLiteral("destroy"));
        hasIcon = false;
    }

    void send(TrayEventKind kind, const QString &key = {}) { Q_EMIT trayEvent({kind, key}); }
};

class FakeActivityService final : public ActivityService
{
public:
    FakeActivityService() : ActivityService(app_wiring::activityServices(testsupport::app())) {}
    Recorder rec;
    QCoro::Task<> stop() override { co_await rec.step(QStringLiteral("stop")); }
};

} // namespace desktoptest
