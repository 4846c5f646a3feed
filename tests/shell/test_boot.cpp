// The start-up: its order and "[boot] " lines against fake services, time-boxed steps, the
// parallel phase, the watchdog with its holding screen, and the error hooks.
#include <QtTest>

#include <stdexcept>

#include <QLabel>
#include <QMainWindow>

#include "app/boot/boot.h"
#include "app/boot/boot_screens.h"
#include "app/boot/error_hooks.h"
#include "app/boot/first_frame.h"
#include "await.h"
#include "core/base/async.h"
#include "core/base/process_flags.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "log_capture.h"
#include "manual_timers.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

// A QCoro::Task begins running when it is called, so this one has already finished when the caller
// gets it. That is what lets a faked step complete with no turn of the event loop.
QCoro::Task<> done()
{
    co_return;
}

QCoro::Task<> failWith(QString message)
{
    throw std::runtime_error(message.toStdString());
    // Never reached, but it has to stay: the keyword is what makes the function a coroutine.
    // Without it the throw would leave the call itself instead of being kept in the task and
    // rethrown to whoever awaits it.
    co_return;
}

// The counter comes by value, so the coroutine keeps its own share and can still count after the
// step that started it was given up. The gate is a bare pointer and must outlive the wait.
QCoro::Task<> waitFor(async::CompletionSignal *gate, std::shared_ptr<int> ended)
{
    co_await gate->wait();
    ++*ended;
}

// Keeps the log order. The match is on the bare tag, so the indented lines of the parallel phase
// ("[boot]   trust store ...") are taken as well as the main ones.
QStringList bootLines(const testsupport::LogCapture &log)
{
    QStringList out;
    for (const QString &line : log.lines())
        if (line.startsWith(QLatin1String("[boot]")))
            out << line;
    return out;
}

// Fake services that record each call by its slot name; every operation completes at once
// unless the test replaces it.
struct Fakes
{
    // One shared list for all slots, so the position of a name in it is the order in which the
    // boot made its calls.
    QStringList calls;
    QStringList holdingScreens;
    // Points at the test's clock value and must be set before a service runs: op() writes through
    // it even when it advances by 0 ms.
    qint64 *now = nullptr;
    // Hanging operations that ended after their gate opened.
    std::shared_ptr<int> hangingEnded = std::make_shared<int>(0);

    // The lambdas made here and below capture this, so a Fakes must stay at its address and
    // outlive the Boot that holds its services.
    BootAction action(const QString &name)
    {
        return [this, name] { calls << name; };
    }
    // Simulates a step that takes time: the clock jumps while the call is being made, and the
    // returned task is already finished. With advanceMs at 40 the next reading is 40 ms later,
    // though no real time was spent.
    BootOperation op(const QString &name, qint64 advanceMs = 0)
    {
        return [this, name, advanceMs] {
            calls << name;
            *now += advanceMs;
            return done();
        };
    }
    // The name is recorded before the failure, so a test can tell a step that was tried and failed
    // from one that was never started.
    BootOperation failing(const QString &name, const QString &error)
    {
        return [this, name, error] {
            calls << name;
            return failWith(error);
        };
    }
    // The step stays open until the test completes the gate. Several steps may share one gate;
    // completing it once releases them all.
    BootOperation hanging(const QString &name, async::CompletionSignal *gate)
    {
        return [this, name, gate] {
            calls << name;
            return waitFor(gate, hangingEnded);
        };
    }

    // The two flags are fixed answers for the whole start. Slots that only answer a question
    // (screenShareLogEnabled, isOffgrid, coreServerUrl) record nothing, so they do not appear in
    // the expected call lists. Tests overwrite single slots in the returned value before they hand
    // it to Boot.
    BootServices services(bool offgrid, bool reportingApplies)
    {
        BootServices s;
        s.attachSplash = action("attachSplash");
        s.installAppBinding = action("installAppBinding");
        s.startFocusTracking = action("startFocusTracking");
        s.registerAppLicenses = action("registerAppLicenses");
        s.installPetScreens = action("installPetScreens");
        s.installErrorPanel = action("installErrorPanel");
        s.screenShareLogEnabled = [] { return true; };
        s.startUiStallLog = action("startUiStallLog");
        // The first of three places where the clock moves: 40 ms here, 25 in initApiClients and 7
        // before the first frame is reported. The expected times follow from them: 40, 40 + 25 =
        // 65 and 65 + 7 = 72.
        s.repairPreferences = op("repairPreferences", 40);
        s.moveLargeValuesOut = op("moveLargeValuesOut");
        s.setLaunchedFromAutostart = action("setLaunchedFromAutostart");
        s.purgeMediaSources = op("purgeMediaSources");
        s.restoreAppMode = action("restoreAppMode");
        s.restoreProfanityFilter = op("restoreProfanityFilter");
        s.restoreWinterSnow = op("restoreWinterSnow");
        s.loadEnv = action("loadEnv");
        s.isOffgrid = [offgrid] { return offgrid; };
        s.coreServerUrl = [] { return QStringLiteral("https://api.example.org"); };
        s.errorReportingApplies = [this, reportingApplies](const QString &host) {
            calls << "errorReportingApplies:" + host;
            return reportingApplies;
        };
        s.removeToolkitErrorHook = action("removeToolkitErrorHook");
        s.startErrorReporting = op("startErrorReporting");
        s.installErrorHooks = action("installErrorHooks");
        s.setImageCacheLimits = action("setImageCacheLimits");
        s.loadTrustStore = op("loadTrustStore");
        s.installCertificatePinning = action("installCertificatePinning");
        s.markPushUnavailable = action("markPushUnavailable");
        s.initMediaPlayer = action("initMediaPlayer");
        s.initDateFormats = op("initDateFormats");
        s.loadLanguage = op("loadLanguage");
        s.loadTheme = op("loadTheme");
        s.loadSpellCheck = op("loadSpellCheck");
        s.useFallbackLanguageAndTheme = op("useFallbackLanguageAndTheme");
        s.initApiClients = op("initApiClients", 25);
        // Flattens the place and the described exception into one entry, for example
        // "reportError:initApiClients:bad url", so that tests can look for it as plain text.
        s.reportError = [this](const QString &where, std::exception_ptr e) {
            calls << "reportError:" + where + ":" + async::describe(e);
        };
        s.captureDeepLink = op("captureDeepLink");
        s.captureSharedContent = op("captureSharedContent");
        s.connectSockets = action("connectSockets");
        s.startEncryption = action("startEncryption");
        s.initWindowManager = op("initWindowManager");
        s.waitUntilReadyToShow = op("waitUntilReadyToShow");
        s.maximiseWindow = action("maximiseWindow");
        s.setUpAutostart = op("setUpAutostart");
        s.registerUrlProtocol = op("registerUrlProtocol");
        s.startEmailVerification = action("startEmailVerification");
        s.attachRoot = action("attachRoot");
        // Reports the frame as drawn from inside the call, after 7 ms on the clock, so the boot
        // goes on without a real window.
        s.whenFirstFrameDrawn = [this](std::function<void()> drawn) {
            calls << "whenFirstFrameDrawn";
            *now += 7;
            drawn();
        };
        s.startPush = op("startPush");
        s.listenDeepLinks = action("listenDeepLinks");
        // Kept apart from the calls: the label is what matters here, and the number of entries
        // shows how often the screen was put up.
        s.attachHoldingScreen = [this](const QString &label) { holdingScreens << label; };
        return s;
    }
};

// The fullest start: not offgrid, reporting allowed and both command line arguments given. The
// other rows are made by taking names out of this list, so a new boot step has to be added here at
// its exact place.
const QStringList kCoreOrder{"attachSplash",
                             "installAppBinding",
                             "startFocusTracking",
                             "registerAppLicenses",
                             "installPetScreens",
                             "installErrorPanel",
                             "startUiStallLog",
                             "repairPreferences",
                             "moveLargeValuesOut",
                             "setLaunchedFromAutostart",
                             "purgeMediaSources",
                             "restoreAppMode",
                             "restoreProfanityFilter",
                             "restoreWinterSnow",
                             "loadEnv",
                             "errorReportingApplies:api.example.org",
                             "removeToolkitErrorHook",
                             "startErrorReporting",
                             "installErrorHooks",
                             "setImageCacheLimits",
                             "markPushUnavailable",
                             "initMediaPlayer",
                             "loadTrustStore",
                             "installCertificatePinning",
                             "initDateFormats",
                             "loadLanguage",
                             "loadTheme",
                             "loadSpellCheck",
                             "initApiClients",
                             "captureDeepLink",
                             "captureSharedContent",
                             "connectSockets",
                             "startEncryption",
                             "initWindowManager",
                             "waitUntilReadyToShow",
                             "maximiseWindow",
                             "setUpAutostart",
                             "registerUrlProtocol",
                             "startEmailVerification",
                             "attachRoot",
                             "whenFirstFrameDrawn",
                             "startPush",
                             "listenDeepLinks"};

// The "+" times count from the start of the boot, the "done after" times from the start of the
// parallel phase. The phase opens at 40 ms, so api clients shows 25 ms while the next main line
// shows 65. Deep link and share intake also show 25 because they finish after the API clients have
// moved the shared clock.
const QStringList kCoreLines{"[boot] preferences (+0ms)",
                             "[boot] app mode (+40ms)",
                             "[boot] env (+40ms)",
                             "[boot] error reporting (+40ms)",
                             "[boot] media player (+40ms)",
                             "[boot] services (+40ms)",
                             "[boot]   trust store done after 0ms",
                             "[boot]   date formats done after 0ms",
                             "[boot]   language and theme done after 0ms",
                             "[boot]   api clients done after 25ms",
                             "[boot]   deep link done after 25ms",
                             "[boot]   share intake done after 25ms",
                             "[boot] window manager (+65ms)",
                             "[boot] window ready to show (+65ms)",
                             "[boot] autostart (+65ms)",
                             "[boot] first frame (+65ms)",
                             "[boot] first frame drawn (+72ms)"};

} // namespace

// Runs the real Boot on a clock that moves only when a test or a fake moves it, and on timers that
// are fired by hand, so a limit of 10 s costs no waiting. Qt Test calls a method's _data function
// first, then runs the method once per row, with init and cleanup around each run.
class TestBoot : public QObject
{
    Q_OBJECT

    qint64 m_now = 0;
    // Made anew for each run, so no watchdog or step limit left pending by one test can be fired
    // by the next.
    std::unique_ptr<testsupport::ManualTimers> m_timers;

private Q_SLOTS:
    void init()
    {
        // The start value itself does not matter, since the log shows only differences. It is
        // fixed so that those differences come out the same on every run.
        m_now = 1700000000000;
        testsupport::app().setClock([this] { return m_now; });
        m_timers = std::make_unique<testsupport::ManualTimers>();
        // These flags belong to the process and not to the test object. A run that raised one
        // would otherwise change what the next run sees.
        process_flags::setHoldingScreenShown(false);
        process_flags::setErrorReportingStarted(false);
        process_flags::setLaunchedFromAutostart(false);
    }
    void cleanup()
    {
        m_timers.reset();
        // The clock set in init captures this test object, so it is taken out of the shared
        // application context before the object can go away.
        testsupport::app().setClock({});
        // The installed hooks capture local lists of the test by reference. Those lists are gone
        // once the test returns, so the hooks must not stay in place.
        error_hooks::resetForTesting();
    }

    void orderAndLines_data()
    {
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<bool>("reporting");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("core, reporting, autostart after update")
            << false << true << QStringList{"--autostart", "--after-update"} << kCoreOrder << kCoreLines;

        // This row differs from the first in two ways, no arguments and a host that may not be
        // reported on, and the four names taken out cover both. Each name occurs once in the list,
        // so removeOne is enough.
        QStringList localCalls = kCoreOrder;
        for (const char *gone :
             {"setLaunchedFromAutostart", "removeToolkitErrorHook", "startErrorReporting", "maximiseWindow"})
            localCalls.removeOne(gone);
        QStringList localLines = kCoreLines;
        // Only this line goes. The others keep their times because the steps left out took 0 ms on
        // the fake clock.
        localLines.removeOne("[boot] error reporting (+40ms)");
        QTest::newRow("core, host not reportable") << false << false << QStringList{} << localCalls << localLines;

        // Starts from the shorter list, as this row has no arguments either. Reporting is set to
        // true on purpose: offgrid must win, so the host is not even asked about, and
        // errorReportingStarted is expected to stay false.
        QStringList offgridCalls = localCalls;
        for (const char *gone :
             {"errorReportingApplies:api.example.org", "installErrorHooks", "startEmailVerification"})
            offgridCalls.removeOne(gone);
        QTest::newRow("offgrid") << true << true << QStringList{} << offgridCalls << localLines;
    }
    void orderAndLines()
    {
        QFETCH(bool, offgrid);
        QFETCH(bool, reporting);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, lines);

        testsupport::LogCapture log;
        Fakes fakes;
        fakes.now = &m_now;
        Boot boot(fakes.services(offgrid, reporting), arguments, *m_timers, testsupport::app().clock());
        testsupport::await(boot.run());

        // Whole lists are compared, so an extra call, a missing one or two calls that changed
        // places all fail the row.
        QCOMPARE(fakes.calls, calls);
        QCOMPARE(bootLines(log), lines);
        QVERIFY(boot.rootAttached());
        // The fake slot only records its name, so this flag does not come from the service: the
        // start has to set it by itself. The same holds for errorReportingStarted in the next
        // check.
        QCOMPARE(process_flags::launchedFromAutostart(), arguments.contains("--autostart"));
        QCOMPARE(process_flags::errorReportingStarted(), !offgrid && reporting);
        // No timer is fired in this test, so the watchdog never gets a turn and the holding screen
        // has no reason to appear.
        QVERIFY(fakes.holdingScreens.isEmpty());
    }

    // A failing or late step under the time box is logged and the boot goes on to the first frame.
    void boxedStepNeverStopsTheBoot_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("hangs");
        QTest::addColumn<QString>("line");
        // The step column holds the name the boot prints and not the slot name. The test body maps
        // it to the slot it has to replace.
        QTest::newRow("window manager fails")
            << "window manager" << false << "[boot] \"window manager\" failed, starting without it: no display";
        QTest::newRow("ready to show never ends")
            << "window ready to show" << true
            << "[boot] \"window ready to show\" did not finish in 10s, starting without it";
        QTest::newRow("autostart fails") << "autostart" << false
                                         << "[boot] \"autostart\" failed, starting without it: no display";
        QTest::newRow("deep link never ends")
            << "deep link" << true << "[boot] \"deep link\" did not finish in 10s, starting without it";
    }
    void boxedStepNeverStopsTheBoot()
    {
        QFETCH(QString, step);
        QFETCH(bool, hangs);
        QFETCH(QString, line);

        testsupport::LogCapture log;
        Fakes fakes;
        fakes.now = &m_now;
        // Declared before the services and the boot, so it is destroyed after them. The hanging
        // operation keeps a bare pointer to it.
        async::CompletionSignal never;
        BootServices services = fakes.services(false, false);
        // Records the step under its printed name ("window manager"), so in this test the slot
        // name is missing from the calls.
        BootOperation broken = hangs ? fakes.hanging(step, &never) : fakes.failing(step, "no display");
        if (step == "window manager")
            services.initWindowManager = broken;
        else if (step == "window ready to show")
            services.waitUntilReadyToShow = broken;
        else if (step == "autostart")
            services.setUpAutostart = broken;
        else
            services.captureDeepLink = broken;

        Boot boot(std::move(services), {}, *m_timers, testsupport::app().clock());
        auto running = boot.run();
        // Fires the watchdog and the step's limit, in the order they were started.
        while (!boot.rootAttached() && m_timers->fireNext())
            QCoreApplication::processEvents();
        // The loop above ends when the root is attached, or when no timer is left. Steps after the
        // root still have to run, so the whole start is awaited before the checks.
        testsupport::await(std::move(running));

        QVERIFY(boot.rootAttached());
        QVERIFY2(bootLines(log).contains(line), qPrintable(bootLines(log).join('\n')));
        // The last entry of the full call order, so finding it shows that the start ran to its
        // very end and not just up to the root.
        QVERIFY(fakes.calls.contains("listenDeepLinks"));
        // The abandoned step ends once its operation does (nothing of it is left behind).
        never.complete();
        // Only a hanging step waits on the gate, so a failing row expects 0. QTRY_COMPARE keeps
        // the event loop turning, which gives the released coroutine time to finish.
        QTRY_COMPARE(*fakes.hangingEnded, hangs ? 1 : 0);
    }

    // Mend: the language, theme or date formats failing must not leave the window blank.
    void languageFailureGoesOnInEnglish_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("line");
        QTest::newRow("date formats") << "initDateFormats"
                                      << "[boot] \"date formats\" failed, going on with English and the default "
                                         "theme: broken table";
        // Language and theme are loaded in one boot step, so this row and the next expect the same
        // line, whichever of the two loads fails.
        QTest::newRow("language") << "loadLanguage"
                                  << "[boot] \"language and theme\" failed, going on with English and the default "
                                     "theme: broken table";
        QTest::newRow("theme") << "loadTheme"
                               << "[boot] \"language and theme\" failed, going on with English and the default "
                                  "theme: broken table";
    }
    void languageFailureGoesOnInEnglish()
    {
        QFETCH(QString, failing);
        QFETCH(QString, line);

        testsupport::LogCapture log;
        Fakes fakes;
        fakes.now = &m_now;
        BootServices services = fakes.services(false, false);
        if (failing == "initDateFormats")
            services.initDateFormats = fakes.failing(failing, "broken table");
        else if (failing == "loadLanguage")
            services.loadLanguage = fakes.failing(failing, "broken table");
        else
            services.loadTheme = fakes.failing(failing, "broken table");
        Boot boot(std::move(services), {}, *m_timers, testsupport::app().clock());
        testsupport::await(boot.run());

        QVERIFY(boot.rootAttached());
        QVERIFY2(bootLines(log).contains(line), qPrintable(bootLines(log).join('\n')));
        // One failure must lead to one fallback, even though date formats and language are
        // separate steps of the phase.
        QCOMPARE(fakes.calls.count("useFallbackLanguageAndTheme"), 1);
        // The fallback costs 0 ms on the fake clock, so the time is still 40 + 25 = 65 ms, as in a
        // start where nothing fails.
        QVERIFY(bootLines(log).contains("[boot] first frame (+65ms)"));
    }

    void apiClientsFailureIsReportedAndBootGoesOn()
    {
        testsupport::LogCapture log;
        Fakes fakes;
        fakes.now = &m_now;
        BootServices services = fakes.services(false, false);
        // Unlike the pins, whose failure ends the start, this failure is caught: it is logged,
        // handed to reportError and the root still comes up.
        services.initApiClients = fakes.failing("initApiClients", "bad url");
        Boot boot(std::move(services), {}, *m_timers, testsupport::app().clock());
        testsupport::await(boot.run());

        QVERIFY(boot.rootAttached());
        QVERIFY(bootLines(log).contains("[boot] initApiClients failed, continuing degraded: bad url"));
        QVERIFY(fakes.calls.contains("reportError:initApiClients:bad url"));
    }

    void pushFailureReportedOnlyInCore_data()
    {
        QTest::addColumn<bool>("offgrid");
        QTest::newRow("core") << false;
        QTest::newRow("offgrid") << true;
    }
    void pushFailureReportedOnlyInCore()
    {
        QFETCH(bool, offgrid);
        Fakes fakes;
        fakes.now = &m_now;
        BootServices services = fakes.services(offgrid, false);
        // The start itself succeeds in both rows. What differs is whether the failure is passed
        // on: it is reported in core and kept quiet offgrid.
        services.startPush = fakes.failing("startPush", "no bus");
        Boot boot(std::move(services), {}, *m_timers, testsupport::app().clock());
        testsupport::await(boot.run());
        // Gives a report that arrives only after run() has ended one turn of the event loop to do
        // so. Otherwise the offgrid row could pass merely by looking too early.
        QCoreApplication::processEvents();
        QCOMPARE(fakes.calls.contains("reportError:PushService.init:no bus"), !offgrid);
    }

    // The certificate pins load beside the steps that use no network; the API clients (the first
    // request), the sockets and the window wait for them, and a load that fails starts none.
    void networkWaitsForThePins_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("pins come late") << false;
        QTest::newRow("pins fail") << true;
    }
    void networkWaitsForThePins()
    {
        QFETCH(bool, fails);
        Fakes fakes;
        fakes.now = &m_now;
        async::CompletionSignal gate;
        BootServices services = fakes.services(false, false);
        // In the failing row nothing waits on the gate, so completing it later has no effect there
        // and the rest of the body can serve both rows.
        services.loadTrustStore =
            fails ? fakes.failing("loadTrustStore", "no keychain") : fakes.hanging("loadTrustStore", &gate);
        Boot boot(std::move(services), {}, *m_timers, testsupport::app().clock());
        auto running = boot.run();
        // The steps beside it end while the pins are still out.
        QTRY_VERIFY(fakes.calls.contains("loadSpellCheck") && fakes.calls.contains("captureSharedContent"));
        // The calls that must not happen before the pins are in. They are checked twice: none may
        // be there now, and afterwards all or none, depending on the row.
        const QStringList gated{"installCertificatePinning", "initApiClients", "connectSockets", "attachRoot"};
        for (const QString &call : gated)
            QVERIFY2(!fakes.calls.contains(call), qPrintable(call));
        gate.complete();
        // A failed load must come out of run() as an exception. Catching it here lets one
        // comparison cover both rows: a throw where none is expected fails the test, and so does a
        // missing one.
        bool threw = false;
        try {
            testsupport::await(std::move(running));
        } catch (const std::exception &) {
            threw = true;
        }
        QCOMPARE(threw, fails);
        QCOMPARE(boot.rootAttached(), !fails);
        for (const QString &call : gated)
            QCOMPARE(fakes.calls.contains(call), !fails);
        // Finding both calls would not be enough, because the clients could have made a request
        // before the pins were installed. The positions in the shared list prove the order.
        if (!fails)
            QVERIFY(fakes.calls.indexOf("installCertificatePinning") < fakes.calls.indexOf("initApiClients"));
    }

    // A stuck step: from 8 s on every watchdog tick prints the stall line, the holding screen
    // comes up once, and nothing more happens after the first frame.
    void stallShowsHoldingScreenOnce_data()
    {
        QTest::addColumn<QStringList>("stuck");
        QTest::addColumn<QString>("label");
        // Only the trust store hangs here, yet the label names the API clients too: they wait for
        // the pins and so are unfinished as well.
        QTest::newRow("trust store") << QStringList{"loadTrustStore"} << "trust store, api clients";
        QTest::newRow("two parallel steps")
            << QStringList{"loadTheme", "initApiClients"} << "language and theme, api clients";
    }
    void stallShowsHoldingScreenOnce()
    {
        QFETCH(QStringList, stuck);
        QFETCH(QString, label);

        testsupport::LogCapture log;
        Fakes fakes;
        fakes.now = &m_now;
        async::CompletionSignal gate;
        BootServices services = fakes.services(false, false);
        // Replaces the 40 ms version. The clock now stands still during the start, so the value
        // read below is both the moment the boot began and the moment it got stuck.
        services.repairPreferences = fakes.op("repairPreferences");
        for (const QString &name : stuck) {
            if (name == "loadTrustStore")
                services.loadTrustStore = fakes.hanging(name, &gate);
            else if (name == "loadTheme")
                services.loadTheme = fakes.hanging(name, &gate);
            else
                services.initApiClients = fakes.hanging(name, &gate);
        }
        Boot boot(std::move(services), {}, *m_timers, testsupport::app().clock());
        auto running = boot.run();
        QVERIFY(!boot.rootAttached());

        const qint64 start = m_now;
        // The clock is moved before the timer is fired, because the watchdog works out how long
        // the step has lasted at the moment it is called. The times are counted from the start,
        // not from the previous tick.
        auto tickAt = [&](qint64 ms) {
            m_now = start + ms;
            QVERIFY(m_timers->fireNext());
        };
        // 5 s is below the 8 s limit, so this tick has to pass without a line. The next two, at 10
        // and 15 s, are above it and print one each.
        tickAt(5000);
        QVERIFY(!log.contains("still in"));
        tickAt(10000);
        tickAt(15000);
        // The first arg() fills %1 with the label and leaves %2 for the seconds, so line.arg(10)
        // gives: still in "trust store, api clients" after 10s.
        const QString line = QStringLiteral("[boot] still in \"%1\" after %2s").arg(label);
        QCOMPARE(log.lines().filter("still in"), (QStringList{line.arg(10), line.arg(15)}));
        QCOMPARE(fakes.holdingScreens, QStringList{label});
        QVERIFY(process_flags::holdingScreenShown());

        gate.complete();
        testsupport::await(std::move(running));
        QVERIFY(boot.rootAttached());
        // One tick was still pending when the start ended. It must print nothing and must not
        // start another, which is why the count of lines stays at 2 and no timer is left active.
        tickAt(20000);
        QCOMPARE(log.lines().filter("still in").size(), 2);
        QCOMPARE(m_timers->activeCount(), 0);
        // Even a direct request after the first frame is ignored, so a late caller cannot cover
        // the finished window.
        boot.showHoldingScreen(label);
        QCOMPARE(fakes.holdingScreens.size(), 1);
    }

    // A start whose session restore waits on a locked keyring: the window's first frame is the
    // splash, not an empty window, and the root takes its place once the keyring answers.
    void lockedKeyringPaintsTheSplashFirst()
    {
        Fakes fakes;
        fakes.now = &m_now;
        // Stands for the keyring's answer. While it is open initApiClients does not end, and the
        // root has to wait.
        async::CompletionSignal keyring;
        QMainWindow window;
        window.resize(900, 600);
        BootServices services = fakes.services(false, false);
        // The window as the program fills it.
        services.attachSplash = [&window] { window.setCentralWidget(new BootSplash); };
        // QMainWindow owns its central widget and gets rid of the old one when a new one is set.
        // The splash pointer taken further down is therefore not to be used once the root is
        // attached.
        services.attachRoot = [&window] { window.setCentralWidget(new QLabel(QStringLiteral("root"))); };
        services.initApiClients = fakes.hanging(QStringLiteral("initApiClients"), &keyring);
        // Empty means that no frame has been drawn yet. A frame drawn without a central widget is
        // stored as "nothing", so the two cases cannot be confused.
        QString firstFrame;
        // Registered before show(), so the very first frame cannot slip by unnoticed.
        whenFirstFrameDrawn(&window, [&] {
            firstFrame = window.centralWidget() ? window.centralWidget()->objectName() : QStringLiteral("nothing");
        });
        window.show();
        Boot boot(std::move(services), {}, *m_timers, testsupport::app().clock());
        auto running = boot.run();
        QTRY_VERIFY(!firstFrame.isEmpty());
        QCOMPARE(firstFrame, QStringLiteral("boot_splash"));
        QVERIFY(!boot.rootAttached());
        auto *splash = qobject_cast<BootSplash *>(window.centralWidget());
        QVERIFY(splash && splash->isVisible());
        QCOMPARE(splash->titleText(), i18n::tr(QStringLiteral("boot_starting")));
        // The title stands in the middle of the window.
        const auto *title = splash->findChild<QLabel *>();
        QVERIFY(title && title->isVisible());
        // geometry() is given in the coordinates of the label's parent, so comparing it with the
        // splash's own centre works only while the title is a direct child of the splash.
        QVERIFY(title->geometry().contains(splash->rect().center()));

        keyring.complete();
        testsupport::await(std::move(running));
        QVERIFY(boot.rootAttached());
        QVERIFY(!qobject_cast<BootSplash *>(window.centralWidget()));
        // Draws a fresh splash, since the one in the window has already given way to the root.
        testsupport::saveScreens(
            QStringLiteral("shell-splash"), [] { return new BootSplash; }, QSize(640, 400));
    }

    void bootStepOutcome_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("line");
        // An empty line column means that nothing may be logged: a step that completes is silent.
        QTest::newRow("completes") << "completes" << true << "";
        QTest::newRow("fails") << "fails" << false << "[boot] \"autostart\" failed, starting without it: denied";
        QTest::newRow("never ends") << "hangs" << false
                                    << "[boot] \"autostart\" did not finish in 10s, starting without it";
    }
    void bootStepOutcome()
    {
        QFETCH(QString, kind);
        QFETCH(bool, result);
        QFETCH(QString, line);

        testsupport::LogCapture log;
        Fakes fakes;
        fakes.now = &m_now;
        async::CompletionSignal gate;
        BootOperation operation = kind == "completes" ? fakes.op("autostart")
                                  : kind == "fails"   ? fakes.failing("autostart", "denied")
                                                      : fakes.hanging("autostart", &gate);
        // Tests the time box by itself, without a Boot around it. The step starts when it is
        // called, so its limit timer can be examined on the next line.
        auto step = bootStep(*m_timers, "autostart", operation);
        // Checked in all three rows: the limit is started even for an operation that ends at once.
        QCOMPARE(m_timers->started().back(), kBootStepLimit);
        // Firing by hand takes the place of the 10 s wait. In the other rows the limit must play
        // no part in the result.
        if (kind == "hangs")
            QVERIFY(m_timers->fireNext());
        QCOMPARE(testsupport::await(std::move(step)), result);
        QCOMPARE(bootLines(log), line.isEmpty() ? QStringList{} : QStringList{line});
        // A late end after the limit changes nothing.
        gate.complete();
        // Lets the released operation run to its end, so that a second line, if one were printed,
        // would be in the log before the count below.
        QCoreApplication::processEvents();
        QCOMPARE(bootLines(log).size(), line.isEmpty() ? 0 : 1);
    }

    // The phase waits for every step, names the ones left, and fails with the first failure.
    void togetherWaitsForAllAndPassesTheFirstFailureOn()
    {
        testsupport::LogCapture log;
        Fakes fakes;
        fakes.now = &m_now;
        async::CompletionSignal slow;
        BootTrace trace(*m_timers, testsupport::app().clock());
        // Two failures, one slow step and one success, all started together. A failure must not
        // stop the others from being started or waited for.
        BootStepTable steps{{"a", fakes.failing("a", "first")},
                            {"b", fakes.hanging("b", &slow)},
                            {"c", fakes.failing("c", "second")},
                            {"d", fakes.op("d")}};
        auto phase = bootTogether(std::move(steps), trace);
        // The other three have ended by now, failed ones included, so the label has shrunk to the
        // one still running.
        QCOMPARE(trace.label(), QStringLiteral("b"));
        m_now += 120;
        slow.complete();
        // The error of a is known from the first moment but comes out only here, after b has
        // ended. The "b done after 120ms" line checked next shows that the slow step was not
        // abandoned.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, testsupport::await(std::move(phase)));
        // The lines follow the order of finishing, not the table: b is second in the table and
        // last here. A failed step also gets its "done" line.
        QCOMPARE(bootLines(log), (QStringList{"[boot]   a done after 0ms", "[boot]   c done after 0ms",
                                              "[boot]   d done after 0ms", "[boot]   b done after 120ms"}));
        // The end of the phase does not clear the label: it keeps the last name it showed.
        QCOMPARE(trace.label(), QStringLiteral("b"));
    }

    void uncaughtErrorReachesTheHookAndTheProcessGoesOn()
    {
        QStringList captured;
        // The first function receives the errors, the second says which ones to drop as noise. The
        // third, which toolkit errors use for the reporting service, is left empty.
        error_hooks::install({[&](const QString &source, const QString &error, const QVariantMap &) {
                                  captured << source + ":" + error;
                              },
                              [](const QString &error) { return error.contains("closed"); },
                              {}});
        // Nobody awaits these two tasks, so their exceptions have no caller to go to and end in
        // the hook. The second contains "closed", is taken for noise and does not show up in the
        // list.
        async::detach(failWith("lost reply"), "refresh");
        async::detach(failWith("socket closed"), "socket");
        QCoreApplication::processEvents();
        QCOMPARE(captured, QStringList{"uncaught_error:lost reply"});
    }

    void toolkitErrorsAreFiltered_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("reportingStarted");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("widget error") << "widgets library"
                                      << "bad index" << false
                                      << QStringList{"analytics:toolkit_error:bad index:widgets library"};
        // With reporting started, one error goes to two receivers, and the list fixes the order:
        // the service first, then analytics.
        QTest::newRow("with error reporting")
            << "widgets library"
            << "bad index" << true
            << QStringList{"service:bad index", "analytics:toolkit_error:bad index:widgets library"};
        // Dropped because of the library name: the text "bad gif" does not match the noise filter,
        // which looks for "closed".
        QTest::newRow("image loader") << "image resource service"
                                      << "bad gif" << true << QStringList{};
        QTest::newRow("teardown noise") << "widgets library"
                                        << "socket closed" << true << QStringList{};
    }
    void toolkitErrorsAreFiltered()
    {
        QFETCH(QString, library);
        QFETCH(QString, error);
        QFETCH(bool, reportingStarted);
        QFETCH(QStringList, expected);

        QStringList seen;
        process_flags::setErrorReportingStarted(reportingStarted);
        // Both receivers write to one list with different prefixes, so a single comparison shows
        // who was told, in what order and with which library.
        error_hooks::install({[&](const QString &source, const QString &e, const QVariantMap &extra) {
                                  seen << "analytics:" + source + ":" + e + ":" + extra.value("library").toString();
                              },
                              [](const QString &e) { return e.contains("closed"); },
                              [&](const QString &, const QString &e) { seen << "service:" + e; }});
        // Starts after the hooks are installed and before the error is reported, so the text found
        // at the end can only come from the report.
        testsupport::LogCapture log;
        error_hooks::reportToolkitError(library, error, "ChannelList");
        QCOMPARE(seen, expected);
        QVERIFY(log.contains(error)); // always printed
    }

    // What reaches the application's last net is a fault: its line says so and names the
    // receiver, and it is reported as a toolkit error of the widgets library.
    void anExceptionAtTheLastNetIsLoggedAsAFault()
    {
        QStringList seen;
        // Here the noise filter and the service function are both empty, so reporting a fault has
        // to work with the first function alone.
        error_hooks::install({[&](const QString &source, const QString &e, const QVariantMap &extra) {
                                  seen << source + ":" + e + ":" + extra.value("context").toString();
                              },
                              {},
                              {}});
        testsupport::LogCapture log;
        // The receiver comes first and the error second, the other way round from what the
        // recorded entry shows. The receiver ends up under "context" in the extra values.
        error_hooks::reportFault("ChannelList", "bad index");
        QCOMPARE(seen, QStringList{"toolkit_error:bad index:ChannelList"});
        const QStringList faults = log.lines().filter("Fault:");
        QCOMPARE(faults.size(), 1);
        QVERIFY(faults.first().contains("ChannelList") && faults.first().contains("bad index"));
    }
};

// The class is declared in a .cpp file, so the moc output included after this line has to be
// compiled with it. Without that include the class would have no meta object, and Qt Test finds
// the test slots through it.
VEBRIN_TEST(TestBoot)
#include "test_boot.moc"
