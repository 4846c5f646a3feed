#pragma once
// The ordered start-up of the program, from a bare process to the first drawn screen. Every
// operation it performs is a slot of BootServices, so the order and its "[boot] " lines are the
// same whatever fills the slots: main.cpp puts the real services in, tests put in fakes. An empty
// slot is skipped (a step that is announced stays announced).
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

#include "app/boot/boot_steps.h"
#include "app/boot/boot_trace.h"

using BootAction = std::function<void()>;

struct BootServices
{
    // First of all: puts the splash up as the whole window, so the window never shows empty
    // while a step waits (a locked keyring holds the session's restore for seconds).
    BootAction attachSplash;

    // --- before the boot proper, in this order ---
    BootAction installAppBinding;
    BootAction startFocusTracking;
    BootAction registerAppLicenses;
    BootAction installPetScreens;
    BootAction installErrorPanel;
    std::function<bool()> screenShareLogEnabled;
    BootAction startUiStallLog;
    BootOperation repairPreferences;
    BootOperation moveLargeValuesOut;
    BootAction setLaunchedFromAutostart; // called only with "--autostart"
    BootOperation purgeMediaSources;     // not waited for
    BootAction restoreAppMode;
    BootOperation restoreProfanityFilter;
    BootOperation restoreWinterSnow;
    BootAction loadEnv;
    std::function<bool()> isOffgrid;
    // Whether error reports may be sent for the central service's host (empty slot: never).
    std::function<bool(const QString &coreHost)> errorReportingApplies;
    std::function<QString()> coreServerUrl;
    BootAction removeToolkitErrorHook;
    BootOperation startErrorReporting;

    // --- the boot proper ---
    BootAction installErrorHooks; // core mode only
    BootAction setImageCacheLimits;
    BootOperation loadTrustStore;
    BootAction installCertificatePinning;
    BootAction markPushUnavailable;
    BootAction initMediaPlayer;
    BootOperation initDateFormats;
    BootOperation loadLanguage;
    BootOperation loadTheme;
    BootOperation loadSpellCheck;
    // After "date formats" or "language and theme" failed: English and the default theme.
    BootOperation useFallbackLanguageAndTheme;
    BootOperation initApiClients;
    std::function<void(const QString &where, std::exception_ptr error)> reportError;
    BootOperation captureDeepLink;
    BootOperation captureSharedContent;
    BootAction connectSockets;
    BootAction startEncryption;
    BootOperation initWindowManager;
    BootOperation waitUntilReadyToShow;
    BootAction maximiseWindow;
    BootOperation setUpAutostart;
    BootOperation registerUrlProtocol;
    BootAction startEmailVerification; // not in offgrid mode
    BootAction attachRoot;
    // Calls back once when the window has drawn its first frame.
    std::function<void(std::function<void()> drawn)> whenFirstFrameDrawn;
    BootOperation startPush; // not waited for
    BootAction listenDeepLinks;

    // Puts the holding screen up as the whole window, naming what the boot waits on.
    std::function<void(const QString &label)> attachHoldingScreen;
};

class Boot
{
public:
    // The steps are timed on `timers` and `clock` (neither owned; both outlive the boot).
    Boot(BootServices services, QStringList arguments, TimerSource &timers, const Clock &clock);
    ~Boot();

    // The process entry's start-up; ends when the boot proper has ended.
    QCoro::Task<> run();
    // The boot proper: ends with the root view attached.
    QCoro::Task<> bootProper();

    // The watchdog's reaction to a stall: the holding screen, once, and only before the first
    // frame.
    void showHoldingScreen(const QString &label);

    // The trace of this start, begun at its first use.
    BootTrace &trace();
    BootWatchdog *watchdog() const { return m_watchdog.get(); }
    bool rootAttached() const { return m_rootAttached; }

private:
    void announce(const QString &name);
    void onStall(const QString &label, const QString &line);
    BootOperation withFallback(QString name, BootOperation operation);
    BootOperation languageAndTheme();
    BootOperation apiClients();
    bool offgrid() const;

    BootServices m_services;
    QStringList m_arguments;
    TimerSource &m_timers;
    const Clock &m_clock;
    std::shared_ptr<BootTrace> m_trace;
    std::unique_ptr<BootWatchdog> m_watchdog;
    bool m_rootAttached = false;
};
