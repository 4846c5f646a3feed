/*
 * Runs the start-up as a chain of coroutines, awaiting nearly every step before the next so that
 * later ones can rely on what earlier ones set up. Boot::run does the early work, starts the
 * watchdog and hands over to bootProper, which can also be entered directly. The small coroutines
 * before the class decide what a failing step does: bare ones let the exception end the boot,
 * wrapped ones log or report it and go on. In the services stage several steps run side by side,
 * and a shared Pins object holds the API clients back until the certificate check is installed.
 * The trace is created on first use and shared by the watchdog, the announcements and the
 * first-frame callback.
 */
#include "app/boot/boot.h"

#include <QUrl>

#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/log_safe.h"
#include "core/base/process_flags.h"

namespace {

const QString kAutostartArgument = QStringLiteral("--autostart");
const QString kAfterUpdateArgument = QStringLiteral("--after-update");

// An empty slot is passed over here, so callers need no check of their own; an exception from a
// filled one goes straight through to the caller.
void call(const BootAction &action)
{
    if (action)
        action();
}

// The operation is taken by value so that it lives in this coroutine's frame: a closure's captures
// must outlast the task it returned, which may still be suspended on them. An empty operation
// completes at once without error.
QCoro::Task<> runOperation(BootOperation operation)
{
    if (!operation)
        co_return;
    auto task = operation();
    co_await std::move(task);
}

QCoro::Task<> runTimeBoxed(TimerSource &timers, QString name, BootOperation operation)
{
    auto step = bootStep(timers, std::move(name), std::move(operation));
    co_await std::move(step);
}

// Strictly one after another: the first operation that throws ends the loop, and those after it
// are not started. The vector is held by value for as long as the loop is suspended.
QCoro::Task<> runInOrder(std::vector<BootOperation> operations)
{
    for (const BootOperation &operation : operations) {
        auto task = runOperation(operation);
        co_await std::move(task);
    }
}

// What an operation ended with (a task cannot hold a bare exception_ptr).
struct Outcome
{
    // Null means the operation ended normally.
    std::exception_ptr failure;
};

// Runs the operation; its failure, or none.
QCoro::Task<Outcome> failureOf(BootOperation operation)
{
    // The lambda refers to `operation` in this frame, which stays alive because the task is
    // awaited right here. It moves the operation out, so it may run only once.
    auto task = caught([&operation] { return runOperation(std::move(operation)); });
    const Caught<void> ran = co_await std::move(task);
    co_return Outcome{ran.error};
}

// The certificate pins' load, which the network's first use waits for.
struct Pins
{
    // Completed when the load has ended, whether it worked or not; read `failed` only after
    // waiting for it.
    async::CompletionSignal in;
    bool failed = false;
};

// Loads the pins and installs their check; a failure fails the boot (after the steps beside it).
QCoro::Task<> loadPins(BootOperation load, BootAction install, std::shared_ptr<Pins> pins)
{
    auto loading = failureOf(std::move(load));
    const Outcome outcome = co_await std::move(loading);
    // Set before the signal completes, since afterPins reads it as soon as it wakes.
    pins->failed = bool(outcome.failure);
    if (!pins->failed)
        call(install);
    // Comes after the install, so that a waiter finds the check in place, and before the rethrow,
    // because after a failed load afterPins would otherwise wait for good.
    pins->in.complete();
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
}

// Runs `operation` once the pins are in; nothing when they failed.
QCoro::Task<> afterPins(BootOperation operation, std::shared_ptr<Pins> pins)
{
    auto waiting = pins->in.wait();
    co_await std::move(waiting);
    // Ends without an error of its own: loadPins already carries the failure. With a failed load
    // the API clients are therefore never started, and runApiClients logs and reports nothing.
    if (pins->failed)
        co_return;
    auto running = runOperation(std::move(operation));
    co_await std::move(running);
}

// A failure of the language or the date formats must not keep the window from coming up: it is
// logged and the program goes on in English with the default theme.
QCoro::Task<> runWithFallback(QString name, BootOperation operation, BootOperation fallback)
{
    auto run = failureOf(std::move(operation));
    const Outcome outcome = co_await std::move(run);
    const std::exception_ptr failure = outcome.failure;
    if (!failure)
        co_return;
    bootLog(QStringLiteral("[boot] \"%1\" failed, going on with English and the default theme: %2")
                .arg(name, logsafe::text(async::describe(failure))));
    // The fallback runs under failureOf as well, so its own failure is only logged and the step
    // still counts as done to whoever awaits it.
    auto again = failureOf(std::move(fallback));
    const Outcome fellBack = co_await std::move(again);
    if (fellBack.failure)
        bootLog(QStringLiteral("[boot] English and the default theme could not be set: %1")
                    .arg(logsafe::text(async::describe(fellBack.failure))));
}

using BootErrorReporter = std::function<void(const QString &where, std::exception_ptr error)>;

// The failure stops here: it is logged and handed to `report`, and the task ends normally, so the
// boot goes on to the sockets and the window without working clients.
QCoro::Task<> runApiClients(BootOperation operation, BootErrorReporter report)
{
    auto run = failureOf(std::move(operation));
    const Outcome outcome = co_await std::move(run);
    const std::exception_ptr failure = outcome.failure;
    if (!failure)
        co_return;
    bootLog(QStringLiteral("[boot] initApiClients failed, continuing degraded: ") +
            logsafe::text(async::describe(failure)));
    if (report)
        report(QStringLiteral("initApiClients"), failure);
}

// Run detached, so nobody is waiting to receive an exception; it is caught here. Only outside
// offgrid mode does it reach `report`; in offgrid mode it is dropped without a log line.
QCoro::Task<> runPush(BootOperation operation, bool offgrid, BootErrorReporter report)
{
    auto run = failureOf(std::move(operation));
    const Outcome outcome = co_await std::move(run);
    const std::exception_ptr failure = outcome.failure;
    if (failure && !offgrid && report)
        report(QStringLiteral("PushService.init"), failure);
}

} // namespace

Boot::Boot(BootServices services, QStringList arguments, TimerSource &timers, const Clock &clock)
    : m_services(std::move(services)), m_arguments(std::move(arguments)), m_timers(timers), m_clock(clock)
{}

Boot::~Boot() = default;

// Held by shared_ptr because the first-frame callback keeps a copy of its own. The first caller
// fixes the start of the trace.
BootTrace &Boot::trace()
{
    if (!m_trace)
        m_trace = std::make_shared<BootTrace>(m_timers, m_clock);
    return *m_trace;
}

bool Boot::offgrid() const
{
    return m_services.isOffgrid && m_services.isOffgrid();
}

void Boot::announce(const QString &name)
{
    bootLog(trace().step(name));
}

// The stall is logged each time, even when the holding screen is already up or no longer allowed.
void Boot::onStall(const QString &label, const QString &line)
{
    bootLog(line);
    showHoldingScreen(label);
}

void Boot::showHoldingScreen(const QString &label)
{
    // The shown flag belongs to the process, not to this object, so a second Boot would not put
    // the screen up again. m_trace is tested directly, because going through trace() would begin a
    // trace merely by asking.
    if (process_flags::holdingScreenShown() || (m_trace && m_trace->firstFrameMarked()))
        return;
    process_flags::setHoldingScreenShown(true);
    if (m_services.attachHoldingScreen)
        m_services.attachHoldingScreen(label);
}

// Only builds the operation; nothing runs until it is called. The closure copies the slots rather
// than capturing `this`.
BootOperation Boot::withFallback(QString name, BootOperation operation)
{
    return [name, operation, fallback = m_services.useFallbackLanguageAndTheme] {
        return runWithFallback(name, operation, fallback);
    };
}

BootOperation Boot::languageAndTheme()
{
    // The three share one fallback, so a failure in any of them ends the group: if loadLanguage
    // throws, loadTheme and loadSpellCheck are skipped and useFallbackLanguageAndTheme runs
    // instead. If only loadSpellCheck throws, the fallback still replaces the language and theme
    // just loaded.
    std::vector<BootOperation> inOrder{m_services.loadLanguage, m_services.loadTheme, m_services.loadSpellCheck};
    return [inOrder] { return runInOrder(inOrder); };
}

BootOperation Boot::apiClients()
{
    return [operation = m_services.initApiClients, report = m_services.reportError] {
        return runApiClients(operation, report);
    };
}

QCoro::Task<> Boot::run()
{
    call(m_services.attachSplash);
    call(m_services.installAppBinding);
    call(m_services.startFocusTracking);
    call(m_services.registerAppLicenses);
    call(m_services.installPetScreens);
    call(m_services.installErrorPanel);

    // The callback captures `this`; the watchdog is owned by this Boot and is started before the
    // first step that can wait.
    m_watchdog = std::make_unique<BootWatchdog>(
        trace(), [this](const QString &label, const QString &line) { onStall(label, line); });
    m_watchdog->start();

    if (m_services.screenShareLogEnabled && m_services.screenShareLogEnabled())
        call(m_services.startUiStallLog);

    announce(QStringLiteral("preferences"));
    {
        auto repair = runOperation(m_services.repairPreferences);
        co_await std::move(repair);
        auto move = runOperation(m_services.moveLargeValuesOut);
        co_await std::move(move);
    }

    if (m_arguments.contains(kAutostartArgument)) {
        process_flags::setLaunchedFromAutostart(true);
        call(m_services.setLaunchedFromAutostart);
    }

    // Detached, so the boot does not wait for it and it may still be running during any later
    // step. Nothing below may count on the purge being finished.
    if (m_services.purgeMediaSources)
        async::detach(runOperation(m_services.purgeMediaSources), "purgeMediaSources");

    announce(QStringLiteral("app mode"));
    call(m_services.restoreAppMode);
    {
        auto profanity = runOperation(m_services.restoreProfanityFilter);
        co_await std::move(profanity);
        auto snow = runOperation(m_services.restoreWinterSnow);
        co_await std::move(snow);
    }

    announce(QStringLiteral("env"));
    // Unlike the bare calls above, a throw here does not end the boot.
    try {
        call(m_services.loadEnv);
    } catch (...) {
        // Every setting of the environment file stays empty.
        bootLog(QStringLiteral("[boot] environment file not loaded: ") + async::describe(std::current_exception()));
    }

    // Asked only after the app mode has been restored above. With an empty coreServerUrl slot the
    // host is an empty string, and errorReportingApplies decides on that.
    if (!offgrid()) {
        const QString url = m_services.coreServerUrl ? m_services.coreServerUrl() : QString();
        const QString host = QUrl(url).host();
        if (m_services.errorReportingApplies && m_services.errorReportingApplies(host)) {
            process_flags::setErrorReportingStarted(true);
            call(m_services.removeToolkitErrorHook);
            announce(QStringLiteral("error reporting"));
            auto start = runOperation(m_services.startErrorReporting);
            co_await std::move(start);
        }
    }

    auto proper = bootProper();
    co_await std::move(proper);
}

// Called without run(), this has no splash, no watchdog and no restored preferences. An exception
// from an unwrapped step leaves it early, with rootAttached() still false.
QCoro::Task<> Boot::bootProper()
{
    trace(); // started here when run() did not start it
    // Read once, so that the error hooks, the email verification and the push start all act on the
    // same mode even if it changes while a step waits.
    const bool inOffgrid = offgrid();

    if (!inOffgrid)
        call(m_services.installErrorHooks);
    call(m_services.setImageCacheLimits);

    call(m_services.markPushUnavailable);

    announce(QStringLiteral("media player"));
    call(m_services.initMediaPlayer);

    announce(QStringLiteral("services"));
    {
        // The certificate pins come from the keychain while the steps that use no network run;
        // the API clients (the session's restore is the first request) start once they are in.
        const auto pins = std::make_shared<Pins>();
        // The steps start together, so their order in the table is no guarantee; the one
        // dependency, API clients after trust store, is kept by `pins`. Two entries capture `this`
        // for m_timers, so the Boot must stay alive until the whole group has ended.
        BootStepTable services;
        services.emplace_back(QStringLiteral("trust store"),
                              [pins, load = m_services.loadTrustStore, install = m_services.installCertificatePinning] {
                                  return loadPins(load, install, pins);
                              });
        services.emplace_back(QStringLiteral("date formats"),
                              withFallback(QStringLiteral("date formats"), m_services.initDateFormats));
        services.emplace_back(QStringLiteral("language and theme"),
                              withFallback(QStringLiteral("language and theme"), languageAndTheme()));
        services.emplace_back(QStringLiteral("api clients"),
                              [pins, clients = apiClients()] { return afterPins(clients, pins); });
        services.emplace_back(QStringLiteral("deep link"), [this, op = m_services.captureDeepLink] {
            return runTimeBoxed(m_timers, QStringLiteral("deep link"), op);
        });
        services.emplace_back(QStringLiteral("share intake"), [this, op = m_services.captureSharedContent] {
            return runTimeBoxed(m_timers, QStringLiteral("share intake"), op);
        });
        auto together = bootTogether(std::move(services), trace());
        co_await std::move(together);
    }

    // Reached only after the whole group above has been awaited.
    call(m_services.connectSockets);
    call(m_services.startEncryption);

    announce(QStringLiteral("window manager"));
    {
        auto step = bootStep(m_timers, QStringLiteral("window manager"), m_services.initWindowManager);
        co_await std::move(step);
    }
    announce(QStringLiteral("window ready to show"));
    {
        auto step = bootStep(m_timers, QStringLiteral("window ready to show"), m_services.waitUntilReadyToShow);
        co_await std::move(step);
    }
    if (m_arguments.contains(kAfterUpdateArgument)) {
        // Window size is not worth losing the start for: an exception let out here would skip
        // attachRoot and leave the user without the main view.
        try {
            call(m_services.maximiseWindow);
        } catch (...) {
            // The window keeps its size.
            bootLog(QStringLiteral("[boot] maximize after update failed: ") +
                    async::describe(std::current_exception()));
        }
    }
    announce(QStringLiteral("autostart"));
    {
        auto step = bootStep(m_timers, QStringLiteral("autostart"), m_services.setUpAutostart);
        co_await std::move(step);
        auto protocol = bootStep(m_timers, QStringLiteral("url-protocol"), m_services.registerUrlProtocol);
        co_await std::move(protocol);
    }

    if (!inOffgrid)
        call(m_services.startEmailVerification);

    announce(QStringLiteral("first frame"));
    call(m_services.attachRoot);
    m_rootAttached = true;
    // Marked right after the root goes in: from here showHoldingScreen returns early, so a late
    // stall cannot cover the root view.
    trace().firstFrame();
    if (m_services.whenFirstFrameDrawn) {
        // The callback takes its own share of the trace and not `this`, so it can still run after
        // the Boot is gone.
        std::shared_ptr<BootTrace> trace = m_trace;
        m_services.whenFirstFrameDrawn(
            [trace] { bootLog(QStringLiteral("[boot] first frame drawn (+%1ms)").arg(trace->sinceStartMs())); });
    }

    if (m_services.startPush)
        async::detach(runPush(m_services.startPush, inOffgrid, m_services.reportError), "PushService.init");

    call(m_services.listenDeepLinks);
}
