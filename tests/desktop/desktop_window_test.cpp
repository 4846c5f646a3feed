// The desktop shell around the root view: tray set-up, tray and window events, bringing the
// window to the front, the ordered quit and the start at login.
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "kit/desktop/desktop_services.h"
#include "kit/desktop/desktop_window_listener.h"
#include "kit/desktop/single_instance.h"
#include "kit/theme/app_logo.h"
#include "await.h"
#include "core/base/process_flags.h"
#include "core/focus/app_focus.h"
#include "core/theme/theme_state.h"
#include "core/utils/links/deep_link_handler.h"
#include "desktop_fakes.h"
#include "log_capture.h"
#include "manual_timers.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace desktoptest;

// Runs the desktop listener against recording fakes of the window, the tray and the activity
// service, and checks which calls it makes and in what order. init() builds a fresh session and
// fakes and diverts program exit into the exits list. A typical test builds the listener, waits
// for its three tray set-up calls, clears the recorders, sends an event and compares the new
// calls. The work runs in coroutines, so settle() or a QTRY check must give the event loop turns
// before results are read. A second class checks the real Qt window manager and tray.
class TestDesktopWindowListener : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    std::shared_ptr<FakeWindowManager> window;
    std::shared_ptr<FakeTrayService> tray;
    std::shared_ptr<FakeActivityService> activity;
    // Collects exit codes instead of letting the test process end. A list keeps a repeated exit
    // visible as {0, 0}.
    QList<int> exits;

    // Builds the listener and lets its start-up (close prevention, tray set-up) run.
    std::unique_ptr<DesktopWindowListener> makeListener()
    {
        // The listener shares the fakes with the test, so calls can be read while it runs. One
        // round of events may not finish the set-up, which is why tests go on to wait for three
        // tray calls.
        auto listener = std::make_unique<DesktopWindowListener>(fx->app(), window, tray);
        QCoreApplication::processEvents();
        return listener;
    }
    void settle()
    {
        // Work resumed in one pass can queue more for the next, so several passes are made. The
        // number is fixed and does not wait for idle; longer work needs a QTRY check.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        window = std::make_shared<FakeWindowManager>();
        tray = std::make_shared<FakeTrayService>();
        activity = std::make_shared<FakeActivityService>();
        // The listener is not handed the activity service and reaches it through the app, so the
        // fake must be in place before any event can start a quit.
        fx->app().setActivity(activity);
        exits.clear();
        app_exit::setForTesting([this](int code) { exits << code; });
        // The flag belongs to the whole process. Left on by one test, it would make the window
        // hide itself in the next.
        process_flags::setLaunchedFromAutostart(false);
    }
    void cleanup()
    {
        // Let anything still waiting on a fake finish before the fakes go.
        window->rec.release();
        tray->rec.release();
        activity->rec.release();
        settle();
        // Cleared after settle(), because a quit released above can still reach its exit and has
        // to land in the hook.
        app_exit::setForTesting({});
        process_flags::setLaunchedFromAutostart(false);
        // The session goes after the pending work has run, since that work may still use its app.
        fx.reset();
    }

    // The unread dot redraws the tray icon when it changes (a repeat draws nothing), with a red
    // dot in the top end corner only while something is unread.
    void unreadDotRedrawsTheTrayIcon()
    {
        auto listener = makeListener();
        QTRY_COMPARE(tray->rec.calls.size(), 3);
        const auto cornerIsRed = [this] {
            const QImage image = tray->icon.pixmap(QSize(32, 32)).toImage();
            // In a 32-pixel image this samples (28, 3). Limits on each channel, in place of one
            // exact colour, leave room for blending with the icon below.
            const QColor corner = image.pixelColor(image.width() - 4, 3);
            return corner.red() > 150 && corner.green() < 100 && corner.blue() < 100;
        };
        // The dot starts off, so the round must begin with true: a leading false would change
        // nothing and the wait for one more call would time out. The second pair shows that
        // switching works again after a full cycle.
        for (const bool unread : {true, false, true, false}) {
            const qsizetype before = tray->rec.calls.size();
            listener->setUnreadDot(unread);
            listener->setUnreadDot(unread);
            QTRY_COMPARE(tray->rec.calls.size(), before + 1);
            QCOMPARE(tray->rec.calls.last(), QStringLiteral("setIcon"));
            QVERIFY(tray->hasIcon);
            QCOMPARE(cornerIsRed(), unread);
        }
    }

    // Without an icon file the tray shows the logo in the selected theme's dark colours, also when
    // it is redrawn for the unread dot.
    void trayIconTakesTheSelectedTheme_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("default") << QString();
        QTest::newRow("gold") << QStringLiteral("gold");
    }
    void trayIconTakesTheSelectedTheme()
    {
        QFETCH(QString, theme);
        // A readable icon file is used in place of the drawn logo, so the comparison below would
        // not hold.
        if (QFileInfo(trayIconPath()).isReadable())
            QSKIP("an icon file lies beside the program");
        ThemeState &state = fx->app().ui().theme();
        const AppThemeConfig selected = AppThemeConfig::decode(theme);
        // The theme is restored before the listener exists, because the first icon is drawn during
        // its set-up.
        state.theme().restore(selected);
        // QImage equality also compares the pixel format, so both sides are brought to the same
        // size and format first.
        const auto drawn = [](const QIcon &icon) {
            return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        const QImage expected =
            renderLogo(selected.resolve(false), 32).toImage().convertToFormat(QImage::Format_ARGB32);
        DesktopWindowListener listener(fx->app(), window, tray, &state);
        QTRY_COMPARE(tray->rec.calls.size(), 3);
        QVERIFY(drawn(tray->icon) == expected);
        listener.setUnreadDot(true);
        listener.setUnreadDot(false);
        // Three set-up calls plus one setIcon for each of the two dot changes make five. The dot
        // ends switched off, so the plain logo must be back.
        QTRY_COMPARE(tray->rec.calls.size(), 5);
        QVERIFY(drawn(tray->icon) == expected);
    }

    void startPreventsCloseAndSetsUpTrayInOrder()
    {
        auto listener = makeListener();
        QTRY_COMPARE(tray->rec.calls, (QStringList{"setIcon", "setToolTip", "setContextMenu"}));
        // Without close prevention the window would simply close and report no close event, and
        // the ordered quit would have nothing to start it.
        QVERIFY(window->preventClose);
        QVERIFY(tray->hasIcon);
        QCOMPARE(tray->toolTip, QStringLiteral("Vebrin"));
        const QList<TrayMenuItem> expected{TrayMenuItem::item("show_window", "Show Vebrin"), TrayMenuItem::line(),
                                           TrayMenuItem::item("exit_app", "Exit")};
        QVERIFY(tray->menu == expected);
    }

    void traySetUpFailuresAreLoggedAndSkipped_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("expectedLines");
        // Several failures make one log line: the refused names joined by commas, then the error
        // texts joined by semicolons in the same order.
        QTest::newRow("no tray at all")
            << QStringList{"setIcon", "setToolTip", "setContextMenu"}
            << QStringList{"[tray] setIcon, setToolTip, setContextMenu unavailable on this desktop: setIcon refused; "
                           "setToolTip refused; setContextMenu refused"};
        QTest::newRow("icon and menu")
            << QStringList{"setIcon", "setContextMenu"}
            << QStringList{"[tray] setIcon, setContextMenu unavailable on this desktop: setIcon refused; "
                           "setContextMenu refused"};
        QTest::newRow("tooltip only") << QStringList{"setToolTip"}
                                      << QStringList{
                                             "[tray] setToolTip unavailable on this desktop: setToolTip refused"};
    }
    void traySetUpFailuresAreLoggedAndSkipped()
    {
        QFETCH(QStringList, failing);
        QFETCH(QStringList, expectedLines);
        for (const QString &name : failing)
            tray->rec.failing.insert(name);
        // Capture starts before the listener is built, since the failures are logged during its
        // set-up.
        testsupport::LogCapture log;
        auto listener = makeListener();
        QTRY_COMPARE(tray->rec.calls.size(), 3);
        settle();
        QStringList trayLines;
        for (const QString &line : log.lines())
            if (line.startsWith(QLatin1String("[tray] ")))
                trayLines << line;
        QCOMPARE(trayLines, expectedLines);
        // A refused step does not stop the later ones. With only the tooltip refused,
        // setContextMenu still runs and fills the menu; the menu stays empty only when that call
        // is itself refused.
        QCOMPARE(tray->menu.isEmpty(), failing.contains("setContextMenu"));
    }

    void trayEventsAct_data()
    {
        // Carried as int and cast back in the test, so the column needs no meta type for the enum.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("windowCalls");
        QTest::addColumn<QStringList>("trayCalls");
        QTest::addColumn<QString>("line");
        // The fake window is not minimised here, so the sequence goes from isMinimized straight to
        // show, with no restore in between.
        const QStringList front{"setSkipTaskbar", "isMinimized", "show", "focus"};
        QTest::newRow("left press") << int(TrayEventKind::leftMouseDown) << QString() << front << QStringList()
                                    << "[tray] _bringToFront";
        QTest::newRow("right press opens the menu only")
            << int(TrayEventKind::rightMouseDown) << QString() << QStringList() << QStringList{"popUpContextMenu"}
            << QString();
        QTest::newRow("release does nothing")
            << int(TrayEventKind::leftMouseUp) << QString() << QStringList() << QStringList() << QString();
        QTest::newRow("Show Vebrin") << int(TrayEventKind::menuItemClick) << "show_window" << front << QStringList()
                                     << "[tray] menu click: show_window";
        // A full quit also stops the activity service before these calls. Only the tray and window
        // parts have a column here.
        QTest::newRow("Exit") << int(TrayEventKind::menuItemClick) << "exit_app" << QStringList{"hide"}
                              << QStringList{"destroy"} << "[tray] menu click: exit_app";
        QTest::newRow("unknown item") << int(TrayEventKind::menuItemClick) << "nope" << QStringList() << QStringList()
                                      << "[tray] menu click: nope";
    }
    void trayEventsAct()
    {
        QFETCH(int, kind);
        QFETCH(QString, key);
        QFETCH(QStringList, windowCalls);
        QFETCH(QStringList, trayCalls);
        QFETCH(QString, line);
        auto listener = makeListener();
        QTRY_COMPARE(tray->rec.calls.size(), 3);
        // Cleared only after all three set-up calls have arrived; a late one would otherwise be
        // counted as a reaction to the event.
        window->rec.calls.clear();
        tray->rec.calls.clear();
        testsupport::LogCapture log;

        tray->send(TrayEventKind(kind), key);
        settle();
        QCOMPARE(window->rec.calls, windowCalls);
        QCOMPARE(tray->rec.calls, trayCalls);
        if (!line.isEmpty())
            QVERIFY2(log.lines().contains(line), qPrintable(log.lines().join('\n')));
        QCOMPARE(exits, key == "exit_app" ? QList<int>{0} : QList<int>{});
    }

    void bringToFrontGoesOnAfterEachFailure_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("all well, minimised")
            << QStringList() << true << QStringList{"setSkipTaskbar", "isMinimized", "restore", "show", "focus"}
            << QStringList{"[tray] _bringToFront"};
        QTest::newRow("taskbar refused") << QStringList{"setSkipTaskbar"} << false
                                         << QStringList{"setSkipTaskbar", "isMinimized", "show", "focus"}
                                         << QStringList{"[tray] _bringToFront",
                                                        "[tray] setSkipTaskbar failed: setSkipTaskbar refused"};
        QTest::newRow("restore refused") << QStringList{"restore"} << true
                                         << QStringList{"setSkipTaskbar", "isMinimized", "restore", "show", "focus"}
                                         << QStringList{"[tray] _bringToFront",
                                                        "[tray] restore failed: restore refused"};
        // show and focus form one stage: a refused show ends it, so focus is not tried and one
        // line covers both.
        QTest::newRow("show refused skips focus")
            << QStringList{"show"} << false << QStringList{"setSkipTaskbar", "isMinimized", "show"}
            << QStringList{"[tray] _bringToFront", "[tray] show/focus failed: show refused"};
        // A refused isMinimized is logged as a restore failure because the two share a stage. The
        // stages stay independent: three fail and give three lines, yet show is still called.
        QTest::newRow("every stage refused")
            << QStringList{"setSkipTaskbar", "isMinimized", "focus"} << false
            << QStringList{"setSkipTaskbar", "isMinimized", "show", "focus"}
            << QStringList{"[tray] _bringToFront", "[tray] setSkipTaskbar failed: setSkipTaskbar refused",
                           "[tray] restore failed: isMinimized refused", "[tray] show/focus failed: focus refused"};
    }
    void bringToFrontGoesOnAfterEachFailure()
    {
        QFETCH(QStringList, failing);
        QFETCH(bool, minimized);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, lines);
        for (const QString &name : failing)
            window->rec.failing.insert(name);
        window->minimized = minimized;
        testsupport::LogCapture log;
        testsupport::await(DesktopWindowListener::bringToFront(window));
        QCOMPARE(window->rec.calls, calls);
        // The whole log is compared, so an additional line would fail the row too.
        QCOMPARE(log.lines(), lines);
        // The fake changes the flag only after its step succeeds, so a refused call leaves it at
        // true.
        if (!failing.contains("setSkipTaskbar"))
            QVERIFY(!window->skipTaskbar);
    }

    void quitEndsInOrderWithinLimits_data()
    {
        QTest::addColumn<bool>("activityHangs");
        QTest::addColumn<bool>("trayHangs");
        QTest::addColumn<bool>("activityFails");
        QTest::newRow("everything answers") << false << false << false;
        QTest::newRow("activity never stops") << true << false << false;
        QTest::newRow("activity stop fails") << false << false << true;
        QTest::newRow("tray never goes") << false << true << false;
        // Both limits are needed here: stop is recorded and hangs, the first limit passes, destroy
        // is recorded and hangs, the second limit passes, then hide and exit code 0 follow.
        QTest::newRow("neither answers") << true << true << false;
    }
    void quitEndsInOrderWithinLimits()
    {
        QFETCH(bool, activityHangs);
        QFETCH(bool, trayHangs);
        QFETCH(bool, activityFails);
        if (activityHangs)
            activity->rec.hanging.insert("stop");
        if (activityFails)
            activity->rec.failing.insert("stop");
        if (trayHangs)
            tray->rec.hanging.insert("destroy");
        testsupport::ManualTimers timers;

        // The call returns while the quit is still under way, which lets the test look at the
        // recorders between stages and fire each limit by hand.
        DesktopWindowListener::quitApp(activity, window, tray, timers, fx->app().preferencesPtr());
        settle();
        QCOMPARE(activity->rec.calls, QStringList{"stop"});
        if (activityHangs) {
            // The tray stays untouched until the activity stop has answered or its limit has
            // passed.
            QVERIFY(tray->rec.calls.isEmpty());
            QCOMPARE(timers.started().front(), DesktopWindowListener::kActivityStopLimit);
            QVERIFY(timers.fireNext()); // 2 s pass
            settle();
        }
        // Every row gets here: a stop that throws ends the wait just as one that succeeds, and one
        // that hangs is cut off by its limit.
        QCOMPARE(tray->rec.calls, QStringList{"destroy"});
        if (trayHangs) {
            // Hiding comes after the tray stage, so an empty window record means the quit is still
            // waiting for destroy.
            QVERIFY(window->rec.calls.isEmpty());
            QCOMPARE(timers.started().back(), DesktopWindowListener::kTrayDestroyLimit);
            // Fire whatever is pending until the 500 ms limit has gone off.
            while (window->rec.calls.isEmpty() && timers.fireNext())
                settle();
        }
        // A stage that failed or ran out of time does not change the exit code.
        QTRY_COMPARE(exits, QList<int>{0});
        QCOMPARE(window->rec.calls, QStringList{"hide"});
        QVERIFY(!window->visible);
    }

    void windowEventsAct()
    {
        testsupport::ManualTimers timers;
        auto listener = makeListener();
        QTRY_COMPARE(tray->rec.calls.size(), 3);
        window->rec.calls.clear();

        // Losing focus only starts the grace period, so a timer has to fire before the pause.
        // Regaining it below needs no timer.
        window->send(WindowEvent::blur);
        QVERIFY(timers.fireNext());
        QVERIFY(fx->app().focus().isPaused());
        window->send(WindowEvent::focus);
        QVERIFY(!fx->app().focus().isPaused());

        for (const WindowEvent ignored : {WindowEvent::maximize, WindowEvent::minimize, WindowEvent::resize,
                                          WindowEvent::move, WindowEvent::enterFullScreen})
            window->send(ignored);
        settle();
        QVERIFY(window->rec.calls.isEmpty());

        // send() only emits the event and leaves the fake's state alone. Setting minimized by hand
        // is what makes the restore step part of the expected calls.
        window->minimized = true;
        window->send(WindowEvent::restore);
        settle();
        QCOMPARE(window->rec.calls, (QStringList{"setSkipTaskbar", "isMinimized", "restore", "show", "focus"}));

        window->rec.calls.clear();
        // The close event alone must lead through the whole quit: activity stopped, window hidden,
        // exit with 0.
        window->send(WindowEvent::close);
        QTRY_COMPARE(exits, QList<int>{0});
        QCOMPARE(activity->rec.calls, QStringList{"stop"});
        QCOMPARE(window->rec.calls, QStringList{"hide"});
    }

    void removedListenerHearsNothing()
    {
        auto listener = makeListener();
        QTRY_COMPARE(tray->rec.calls.size(), 3);
        // The test's own shared pointers keep the fakes alive after this, so the events below are
        // really emitted. A connection left behind would show as a window call or an exit.
        listener.reset();
        window->rec.calls.clear();
        tray->send(TrayEventKind::leftMouseDown);
        window->send(WindowEvent::close);
        settle();
        QVERIFY(window->rec.calls.isEmpty());
        QVERIFY(exits.isEmpty());
    }

    void secondStartBringsTheWindowBack_data()
    {
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<int>("focusCalls");
        QTest::newRow("started by the user") << false << 1;
        QTest::newRow("started again at login") << true << 0;
    }
    void secondStartBringsTheWindowBack()
    {
        QFETCH(bool, autostart);
        QFETCH(int, focusCalls);
        QTemporaryDir runtime;
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        // An empty runtime directory, used for the claim alone, keeps the outcome from depending
        // on a copy of the program that is already running.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const SingleInstance::Claim claim = SingleInstance::claimOrHandOff(testsupport::app().timers(), QStringList{});
        // Restored ahead of the checks, because a failing QVERIFY returns at once and would leave
        // the changed variable to later tests.
        qputenv("XDG_RUNTIME_DIR", saved);
        QVERIFY(claim.keepRunning);
        QVERIFY(claim.listener);
        auto listener = std::make_unique<DesktopWindowListener>(fx->app(), window, tray, nullptr, claim.listener);
        QTRY_COMPARE(tray->rec.calls.size(), 3);

        HandOff handOff;
        handOff.autostart = autostart;
        // Emitting the signal directly stands for a second start without launching a process. The
        // autostart field is all that differs between the two rows.
        Q_EMIT claim.listener->secondStart(handOff);
        settle();
        // focus is the last call of bringing the window to the front, so its count tells whether
        // that sequence ran to its end: 1 for a start by the user, 0 for one at login.
        QCOMPARE(window->rec.calls.count("focus"), focusCalls);
        SingleInstance::resetForTesting();
    }

    // Ctrl+Q in the window runs the ordered quit, as the tray's Exit does.
    void ctrlQQuits()
    {
        QWidget top;
        // The wrapper is a child of top, which deletes it; the test must not. It also creates its
        // own listener, so the three set-up calls are awaited here as well.
        auto *wrapper = new MinimizeOnCloseWrapper(fx->app(), new QLineEdit, &top, window, tray);
        new QVBoxLayout(&top);
        top.layout()->addWidget(wrapper);
        top.resize(200, 100);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        // Window shortcuts in Qt work only in the active window, so being exposed is not enough
        // for the key press to count.
        top.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&top));
        QTRY_COMPARE(tray->rec.calls.size(), 3);
        tray->rec.calls.clear();
        // A text field holds the focus, and such fields take many key combinations for editing.
        // Ctrl+Q has to get past it.
        wrapper->root()->setFocus();
        QTest::keyClick(wrapper->root(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_COMPARE(exits, QList<int>{0});
        // The record was cleared before the key press, so destroy here shows that the exit came by
        // way of the ordered quit.
        QVERIFY(tray->rec.calls.contains("destroy"));
    }

    void autostartHidesAfterFirstFrame_data()
    {
        QTest::addColumn<bool>("autostart");
        QTest::newRow("started at login") << true;
        QTest::newRow("started by the user") << false;
    }
    void autostartHidesAfterFirstFrame()
    {
        QFETCH(bool, autostart);
        // Set before the wrapper is built and shown, so that the first frame already finds the
        // right value.
        process_flags::setLaunchedFromAutostart(autostart);
        QWidget top;
        auto *wrapper = new MinimizeOnCloseWrapper(fx->app(), new QLabel("root"), &top, window, tray);
        new QVBoxLayout(&top);
        top.layout()->addWidget(wrapper);
        QVERIFY(wrapper->listener());
        top.resize(200, 100);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        settle();
        QTRY_COMPARE(tray->rec.calls.size(), 3);
        if (autostart) {
            QTRY_COMPARE(window->rec.calls.count("hide"), 1);
            // visible is the fake's flag. The real widget stays on screen, since the fake does not
            // touch it.
            QVERIFY(!window->visible);
            QVERIFY(tray->hasIcon); // only the tray icon is left
            // Clicking the icon brings the window back.
            tray->send(TrayEventKind::leftMouseDown);
            QTRY_VERIFY(window->visible);
            QCOMPARE(window->rec.calls.count("focus"), 1);
        } else {
            QCOMPARE(window->rec.calls.count("hide"), 0);
        }
        // More frames do not hide it again.
        wrapper->repaint();
        settle();
        // The count must stay at one: hiding again on a later frame would take away a window the
        // user has just brought back from the tray.
        QCOMPARE(window->rec.calls.count("hide"), autostart ? 1 : 0);
    }
};

// The Qt window manager on a real top-level widget.
class TestQtWindowManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closeIsInterceptedWhilePrevented()
    {
        QWidget top;
        // Declared after top, so it is destroyed first and does not outlive the widget it points
        // to.
        QtWindowManager manager(&top);
        QList<WindowEvent> events;
        connect(&manager, &WindowManager::windowEvent, this, [&](WindowEvent e) { events << e; });
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));

        testsupport::await(manager.setPreventClose(true));
        // A prevented close returns false and leaves the widget visible, yet the event is still
        // reported. That report is what lets a listener run its own quit.
        QVERIFY(!top.close());
        QVERIFY(top.isVisible());
        QVERIFY(events.contains(WindowEvent::close));

        testsupport::await(manager.setPreventClose(false));
        events.clear();
        // With prevention off the widget closes normally and no close event is sent, so nothing
        // that relies on the event would run.
        QVERIFY(top.close());
        QVERIFY(!events.contains(WindowEvent::close));
    }

    void minimiseAndRestoreAreReported()
    {
        QWidget top;
        QtWindowManager manager(&top);
        QList<WindowEvent> events;
        connect(&manager, &WindowManager::windowEvent, this, [&](WindowEvent e) { events << e; });
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        top.showMinimized();
        // The window system can report a state change some time after the request, so the events
        // are waited for and not checked at once.
        QTRY_VERIFY(events.contains(WindowEvent::minimize));
        QVERIFY(testsupport::await(manager.isMinimized()));
        testsupport::await(manager.restore());
        QTRY_VERIFY(events.contains(WindowEvent::restore));
        QVERIFY(!testsupport::await(manager.isMinimized()));
    }

    void operationsWithoutWindowFail()
    {
        // Without a widget the operations throw through the awaited task. bringToFront() logs such
        // errors stage by stage, while a direct caller has to catch them.
        QtWindowManager manager;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, testsupport::await(manager.show()));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, testsupport::await(manager.ensureInitialized()));
    }

    void trayWithoutDesktopSupportFails()
    {
        // The failures below can be shown only on a desktop without a tray, so the test is skipped
        // elsewhere.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("this desktop has a tray");
        QtTrayService tray;
        QVERIFY_THROWS_EXCEPTION(TrayUnavailable, testsupport::await(tray.setIcon(loadTrayIcon(AppThemeConfig()))));
        QVERIFY_THROWS_EXCEPTION(TrayUnavailable, testsupport::await(tray.setToolTip("Vebrin")));
        QVERIFY_THROWS_EXCEPTION(TrayUnavailable,
                                 testsupport::await(tray.setContextMenu(DesktopWindowListener::trayMenu())));
        // Loading the icon does not depend on tray support; only handing it to the tray fails.
        QVERIFY(!loadTrayIcon(AppThemeConfig()).isNull());
    }
};

VEBRIN_TEST(TestDesktopWindowListener)
VEBRIN_TEST(TestQtWindowManager)
#include "desktop_window_test.moc"
