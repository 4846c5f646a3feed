// Process entry of the Vebrin desktop program: wires the real services into the ordered start-up.
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>
#include <QWindow>

#include <clocale>
#include <thread>

#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <qcoro/qcorosignal.h>

#include "app/boot/boot.h"
#include "app/boot/boot_screens.h"
#include "app/boot/error_hooks.h"
#include "app/boot/first_frame.h"
#include "app/root/auth_gate.h"
#include "app/root/least_screens.h"
#include "app/root/mode_roots.h"
#include "app/root/my_app.h"
#include "core/activities/activity_window_module.h"
#include "core/analytics/analytics.h"
#include "core/analytics/error_reporting.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/community_ws_pool.h"
#include "core/api/trust_store.h"
#include "core/api/ws_client.h"
#include "core/auth/email_verification.h"
#include "core/auth/loopback_signin.h"
#include "core/base/async.h"
#include "core/base/heap.h"
#include "core/base/log_safe.h"
#include "core/base/preferences.h"
#include "core/boot_support/date_formats.h"
#include "core/boot_support/prefs_repair.h"
#include "core/boot_support/screen_share_log.h"
#include "core/boot_support/session_watchers.h"
#include "core/boot_support/winter_snow.h"
#include "core/context/app_context.h"
#include "core/context/app_wiring.h"
#include "core/context/session_context.h"
#include "core/focus/app_focus.h"
#include "core/l10n/translations.h"
#include "core/legal/app_licenses.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/native_module.h"
#include "core/push/push_service.h"
#include "core/services/app_mode.h"
#include "core/services/device_settings_store.h"
#include "core/services/env.h"
#include "core/services/presence_service.h"
#include "core/services/profile_service.h"
#include "core/shell/offgrid_service.h"
#include "core/sound/sound_notification_service.h"
#include "core/spell_check/spell_check.h"
#include "core/theme/theme_state.h"
#include "core/utils/links/deep_link_handler.h"
#include "core/utils/media/download_native.h"
#include "core/utils/media/media_source.h"
#include "core/utils/media/ui_stall_log.h"
#include "core/utils/media/video_frame.h"
#include "core/utils/misc/traversal_after_first_layout.h"
#include "core/utils/text/profanity_filter.h"
#include "features/auth/guest_dialogs.h"
#include "features/auth/offgrid/offgrid_session_ui.h"
#include "features/pets/install_pet_screens.h"
#include "features/shell/shell_hooks.h"
#include "kit/banners/app_mode_toggle.h"
#include "kit/banners/installed_web_app_banner.h"
#include "kit/banners/update_banner.h"
#include "kit/controls/badges/badges.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/desktop/desktop_services.h"
#include "kit/desktop/desktop_window_listener.h"
#include "kit/desktop/image_codecs.h"
#include "kit/desktop/single_instance.h"
#include "kit/desktop/window_manager.h"
#include "kit/desktop/x11_activity_native.h"
#include "kit/hotkeys/ptt_hotkeys.h"
#include "kit/images/network_image_cache.h"
#include "kit/images/ui_services_app.h"
#include "kit/navigation/navigator.h"
#include "kit/theme/appearance_host.h"
#include "kit/theme/portal_brightness.h"

namespace {

constexpr QSize kInitialWindowSize{1100, 720};

// The lines of every logging category (core/base/log.h): informational and debug lines
// ("[boot] ", "[auth] ", ...) go to standard output, warnings to standard error, each flushed at
// once so a reader of the output sees them as they happen. Addresses in the toolkit's lines lose
// their queries.
void consoleHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Our own lines are made safe where they are written; the toolkit's may quote a whole address
    // (a sign-in address with its state and code challenge), so those lose their queries here.
    const bool ours = context.category && qstrncmp(context.category, "vebrin.", 7) == 0;
    const QByteArray line = (ours ? message : logsafe::addressesIn(message)).toLocal8Bit() + '\n';
    FILE *stream = (type == QtInfoMsg || type == QtDebugMsg) ? stdout : stderr;
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
    std::fflush(stream);
    if (type == QtFatalMsg)
        std::abort();
}

QCoro::Task<> moveLargeValuesOut(AppContext &app)
{
    auto move = app.deviceSettings().moveLargeValuesOut();
    co_await std::move(move);
}

QCoro::Task<> useEnglishAndDefaultTheme(ThemeState &theme)
{
    theme.theme().restore(AppThemeConfig());
    auto english = i18n::setLanguage(QStringLiteral("en"));
    co_await std::move(english);
}

// Connects a session's sockets; the attempts are bound to the session, so one that ends after a
// sign-out reports nothing.
QCoro::Task<> startErrorReporting(AppContext &app)
{
    app.errorReporter().start();
    co_return;
}

QCoro::Task<> loadSpellCheck(AppContext &app)
{
    SpellCheck::load(app.preferences());
    co_return;
}

QCoro::Task<> sendToErrorReporter(QPointer<AppContext> app, QString error, Json extra)
{
    if (!app)
        co_return;
    auto send = app->errorReporter().captureException(CapturedError(error), QString(), QStringLiteral("toolkit_error"),
                                                      false, extra);
    co_await std::move(send);
}

// The two error hooks report to product analytics and, once it runs, to the error reporter.
error_hooks::Reporting errorReporting(AppContext &app)
{
    error_hooks::Reporting reporting;
    const QPointer<AppContext> context(&app);
    reporting.captureException = [context](const QString &source, const QString &error, const QVariantMap &extra) {
        if (!context)
            return;
        Json properties = Json::object();
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            properties[it.key().toStdString()] = it.value().toString().toStdString();
        async::detach(context->analytics().captureException(CapturedError(error), QString(), source, properties),
                      "analytics error report");
    };
    reporting.isTeardownNoise = [](const QString &error) { return isTeardownNoise(error); };
    reporting.reportingServiceHook = [context](const QString &library, const QString &error) {
        Json extra = Json::object();
        extra["library"] = library.toStdString();
        async::detach(sendToErrorReporter(context, error, extra), "error report");
    };
    return reporting;
}

// The save dialog of downloads and "save as": a window-modal dialog, awaited without a nested
// event loop.
QCoro::Task<std::optional<QString>> pickSaveLocation(QString suggestedName)
{
    QPointer<QFileDialog> dialog = new QFileDialog(
        QApplication::activeWindow(), QString(),
        QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).filePath(suggestedName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    dialog->open();
    const int result = co_await std::move(finished);
    std::optional<QString> chosen;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    if (dialog)
        dialog->deleteLater();
    co_return chosen;
}

QCoro::Task<> captureDeepLink(AppContext &app)
{
    auto capture = app.deepLinks().captureColdStart(app.mode());
    co_await std::move(capture);
}

} // namespace

int main(int argc, char **argv)
{
    // Before any thread starts, so that every thread's heap follows it.
    heap::boundRetention();
    qInstallMessageHandler(consoleHandler);
    VebrinApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vebrin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vebrin"));
    QApplication::setOrganizationName(QStringLiteral("vebrin"));
    // The media player library reads numbers in the C locale.
    std::setlocale(LC_NUMERIC, "C");

    // What the contexts hand to deleteLater as they end (their sockets) is deleted before the
    // application object, also when the program ends before its event loop ran (a second start).
    const auto flushDeletes = qScopeGuard([] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); });
    int code = 0;
    {
        // The application context: every process-wide service, and the session context of whoever
        // is signed in (replaced by the token manager's identity changes). It dies before the
        // application object.
        AppContext appContext;
        // The theme's accent reaches the servers through the current session.
        app_wiring::installAccentSync(appContext);
#ifdef VEBRIN_MEDIA_NATIVE
        // Voice and video: the media plug-in's native half (GStreamer) behind its program side, a
        // module beside the program opened when media is first needed.
        appContext.media().install(std::make_shared<media::NativeModule>(QCoreApplication::applicationDirPath() +
                                                                         QStringLiteral("/" VEBRIN_MEDIA_MODULE_FILE)));
#endif
        // However the program ends, preference changes not yet written reach the file.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                         [&appContext] { appContext.preferences().flush(); });

        const QStringList arguments = QApplication::arguments().mid(1);
        const bool fromAutostart = arguments.contains(QStringLiteral("--autostart"));

        // A second start hands its arguments to the running instance and ends here. The running one
        // gives the app's deep-link handler the receiver of its start link; later starts deliver
        // theirs to it.
        const SingleInstance::Claim claim = SingleInstance::claimOrHandOff(appContext.timers(), arguments);
        if (!claim.keepRunning)
            return 0;
        appContext.deepLinks().setReceiver(SingleInstance::linkReceiver());
        // Game detection reads windows through an X connection of its own when there is an X server,
        // else /proc alone; a second start that only hands over never opens it.
        appContext.activity().setNative(desktop::X11ActivityNative::createForPlatform());
        // The global voice keys use the platform's key hook, opened when a voice session first needs it;
        // its push-to-talk key opens the microphone through the media plug-in's gate.
        hotkeys::globalHotkeys(appContext).setNativeMaker(hotkeys::platformHookMaker(appContext));
        app_wiring::installActivityPublisher(appContext);
        // Two slow reads that nothing before them needs start now, off the boot's path: the font
        // configuration (read on the first text drawn) and the certificate pins (awaited by the
        // "trust store" step, before any connection is made).
        std::thread([] { FcInit(); }).detach();
        const auto trustStoreLoad = async::SharedTask<void>::start(appContext.trustStore().load());

        // Until the window listener exists (it handles later starts itself), a second start is
        // remembered and the window comes to the front once the root view is attached.
        bool frontRequested = false;
        QPointer<DesktopWindowListener> windowListener;
        if (claim.listener)
            QObject::connect(claim.listener, &SingleInstance::secondStart, &app, [&](const HandOff &handOff) {
                if (!windowListener && !handOff.autostart)
                    frontRequested = true;
            });

        // Keeps every window in step with the theme and the language once the root view is attached;
        // it goes after the window and before the context whose theme it follows.
        std::unique_ptr<AppearanceHost> appearance;
        QMainWindow window;
        window.resize(kInitialWindowSize);
        window.setWindowTitle(QStringLiteral("Vebrin"));
        if (!fromAutostart)
            window.show();

        const auto windowManager = std::make_shared<QtWindowManager>(&window);
        ToastMessenger::install(&window, &appContext.timers());
        // Guests and Google sign-in; a browser sign-in that reached the program brings it to the front.
        const std::shared_ptr<AppImages> images = installUiServices(appContext);
        installGuestFeature(appContext);
        installModeRoots(appContext);
        loopback::Listener::setBringToFront([&windowListener] {
            if (windowListener)
                windowListener->requestBringToFront();
        });
        media::setSaveLocationPicker([](QString suggestedName) { return pickSaveLocation(std::move(suggestedName)); });

#ifdef VEBRIN_ACTIVITY_MODULE_FILE
        // The games' page windows: a module beside the program, opened when the first one opens.
        shellHooks(appContext).activityWindow = std::make_shared<activities::ModuleWindowHost>(
            QCoreApplication::applicationDirPath() + QStringLiteral("/" VEBRIN_ACTIVITY_MODULE_FILE),
            QStringLiteral(":/activities"));
#endif
        // The home window shows whether something is unread as a dot on the tray icon. The hook may
        // run while the context goes (after main's locals), so it holds its own pointer.
        auto dotTarget = std::make_shared<QPointer<DesktopWindowListener>>();
        // A Sparks checkout opens in the desktop's browser.
        shellHooks(appContext).checkoutOpener = [](QUrl url) -> QCoro::Task<bool> { co_return QDesktopServices::openUrl(url); };
        shellHooks(appContext).unreadDot = [dotTarget](bool unread) {
            if (*dotTarget)
                (*dotTarget)->setUnreadDot(unread);
        };

        // The mode switches run on this context's offgrid service; after one the whole stack is
        // replaced by that mode's first screen.
        AppModeToggle::setSwitchers([&appContext](AppMode) { return appContext.offgrid().exitToCore(); },
                                    [&appContext](AppMode) { return appContext.offgrid().enterOffgridMode(); },
                                    [&appContext] { appContext.session().communityPool().disconnectAll(); });
        AppModeToggle::setStackReplacer([&appContext](AppMode mode) {
            Navigator *navigator = Navigator::root();
            if (!navigator)
                return;
            if (mode == AppMode::offgrid)
                navigator->replaceAll(offgrid_ui::modeSwitchRoute(
                    QStringLiteral("offgrid"), [&appContext] { return new OffgridGate(appContext); }));
            else
                navigator->replaceAll(offgrid_ui::modeSwitchRoute(QStringLiteral("auth"),
                                                                  [&appContext] { return new AuthGate(appContext); }));
        });
        auto *traversal = new TraversalAfterFirstLayout(&app);

        BootServices services;
        services.attachSplash = [&window] { window.setCentralWidget(new BootSplash); };
        services.installAppBinding = [&appContext] {
            installAppBinding(appContext.focus());
            // Icons that name the sparkle show the Sparks spark.
            glyph::setSparkPainter([](QPainter *p, const QRectF &box, const QColor &) { SparkIcon::paint(p, box); });
        };
        services.startFocusTracking = [&appContext] { appContext.focus().start(); };
        services.registerAppLicenses = [&appContext] { registerAppLicenses(appContext.licenses()); };
        services.installPetScreens = [&appContext] { installPetScreens(appContext); };
        services.installErrorPanel = [] {
            Navigator::setErrorViewBuilder([](const QString &error) { return new VisibleErrorPanel(error); });
        };
        services.screenShareLogEnabled = [] { return screen_share_log_io::screenShareLogEnabled(); };
        services.startUiStallLog = [&app, &appContext] {
            auto *stalls = new media::UiStallLog(
                appContext.timers(), [](const QString &line) { screen_share_log_io::screenShareLog(line); });
            stalls->setParent(&app);
            stalls->start();
        };
        services.repairPreferences = [] { return prefs_repair::repairPreferencesFile(); };
        services.moveLargeValuesOut = [&appContext] { return moveLargeValuesOut(appContext); };
        services.purgeMediaSources = [] { return media::purgeMediaSources(); };
        services.restoreAppMode = [&appContext] { appContext.mode().restore(); };
        services.restoreProfanityFilter = [&appContext] {
            return appContext.profanityFilter().restore(appContext.preferences());
        };
        services.restoreWinterSnow = [&appContext] {
            return appContext.winterSnow().restore(appContext.preferences());
        };
        services.loadEnv = [] { EnvFile::load(); };
        services.isOffgrid = [&appContext] { return appContext.offgridMode(); };
        services.coreServerUrl = [] { return env(QStringLiteral("CORE_SERVER_URL")); };

        services.errorReportingApplies = [](const QString &host) { return errorReportingApplies(host); };
        services.removeToolkitErrorHook = [] {};
        services.startErrorReporting = [&appContext] { return startErrorReporting(appContext); };
        services.installErrorHooks = [&appContext] { error_hooks::install(errorReporting(appContext)); };
        services.setImageCacheLimits = [images] { images->cache().setLimits(200, 157286400); };
        services.markPushUnavailable = [&appContext] { appContext.push().markUnavailable(); };
        services.loadSpellCheck = [&appContext] { return loadSpellCheck(appContext); };
        services.startPush = [&appContext] { return appContext.push().init(); };
        services.initWindowManager = [windowManager] { return desktop::initWindowManager(windowManager); };
        services.waitUntilReadyToShow = [windowManager] { return desktop::waitUntilWindowReadyToShow(windowManager); };
        services.setUpAutostart = [&appContext] { return AutostartService::init(appContext.preferences()); };
        services.loadTrustStore = [trustStoreLoad] { return trustStoreLoad.result(); };
        services.installCertificatePinning = [&appContext] {
            installCertificatePinning([&appContext]() -> TrustStore & { return appContext.trustStore(); });
        };
        // The player library brings in a hundred others: loading it beside the first paint would
        // slow that paint down by more than it takes. A worker loads it once the first frame is out;
        // a video opened before that waits for it there.
        bool loadMediaPlayer = false;
        services.initMediaPlayer = [&loadMediaPlayer] { loadMediaPlayer = true; };
        services.initDateFormats = [] { return date_formats::initDateFormats(); };
        services.loadLanguage = [&appContext] { return i18n::loadLanguagePreference(appContext.preferences()); };
        services.loadTheme = [&appContext] {
            // The desktop's own palette, before any of ours is installed, is the fallback.
            ThemeState &theme = appContext.ui().theme();
            theme.followPlatform(*new PortalBrightness(qApp->palette(), qApp));
            return loadThemePreference(theme);
        };
        services.useFallbackLanguageAndTheme = [&appContext] {
            return useEnglishAndDefaultTheme(appContext.ui().theme());
        };
        services.initApiClients = [&appContext] { return ApiConfig::initApiClients(appContext); };
        services.reportError = [](const QString &where, std::exception_ptr error) { async::reportError(where, error); };
        services.captureDeepLink = [&appContext] { return captureDeepLink(appContext); };
        // From the boot's "sockets" step on, every new session context (sign-in, account switch)
        // connects its own sockets.
        bool socketsStarted = false;
        services.connectSockets = [&appContext, &socketsStarted] {
            socketsStarted = true;
            appContext.session().connectSockets();
        };
        QObject::connect(&appContext, &AppContext::sessionChanged, &app, [&socketsStarted](SessionContext *session) {
            if (socketsStarted && session->identity().signedIn())
                session->connectSockets();
        });
        services.startEncryption = [&appContext] { boot_support::startEncryption(appContext); };
        services.maximiseWindow = [&window] { window.showMaximized(); };
        services.startEmailVerification = [&appContext] { appContext.emailVerification().start(); };
        services.attachRoot = [&appContext, &appearance, &window, windowManager, single = claim.listener, traversal,
                               &frontRequested, &windowListener, dotTarget] {
            if (!appearance) {
                appearance = std::make_unique<AppearanceHost>(appContext.ui().theme());
                appearance->install();
            }
            MyApp::setUpdateBannerFactory(
                [&appContext](QWidget *parent) { return new UpdateBanner(appContext.updates(), parent); });
            MyApp::setInstalledWebAppBannerFactory([](QWidget *parent) { return new InstalledWebAppBanner(parent); });
            auto *root = new MyApp(appContext, appearance.get());
            window.setWindowTitle(root->windowTitle());
            // Replaces the holding screen, if any. After a start at login the wrapper hides the
            // window again once its first frame is drawn, leaving the tray icon.
            auto *wrapper =
                new MinimizeOnCloseWrapper(appContext, root, &window, windowManager, std::make_shared<QtTrayService>(),
                                           &appContext.ui().theme(), single);
            window.setCentralWidget(wrapper);
            window.show();
            windowListener = wrapper->listener();
            *dotTarget = windowListener;
            if (frontRequested && windowListener)
                windowListener->requestBringToFront();
            traversal->install(window.windowHandle());
        };
        // The media player library (with the codecs it pulls in, about 25 MiB) is of no use to the
        // sign-in screen: it loads (and the sounds' player is made), on workers, once the first frame is drawn and
        // someone is signed in, whichever comes last.
        bool firstFrameDrawn = false;
        bool mediaPlayerLoading = false;
        const auto preloadMediaPlayer = [&] {
            if (!loadMediaPlayer || !firstFrameDrawn || mediaPlayerLoading ||
                !appContext.session().identity().signedIn())
                return;
            mediaPlayerLoading = true;
            QThreadPool::globalInstance()->start([] { media::mediaPlayerAvailable(); });
            // The everyday sounds' player too: made on the first sound, it held that sound back
            // by about 300 ms.
            appContext.sounds().warmUp();
        };
        QObject::connect(&appContext, &AppContext::sessionChanged, &app,
                         [&preloadMediaPlayer] { preloadMediaPlayer(); });
        services.whenFirstFrameDrawn = [&window, &firstFrameDrawn, &preloadMediaPlayer](std::function<void()> drawn) {
            whenFirstFrameDrawn(&window, [drawn = std::move(drawn), &firstFrameDrawn, &preloadMediaPlayer] {
                drawn();
                firstFrameDrawn = true;
                preloadMediaPlayer();
            });
        };
        services.listenDeepLinks = [&appContext] { appContext.deepLinks().listen(appContext.mode()); };
        services.attachHoldingScreen = [&window](const QString &label) {
            window.setCentralWidget(new BootHoldingScreen(label));
        };

        Boot boot(std::move(services), arguments, appContext.timers(), appContext.clock());
        async::detach(boot.run(), "boot");
        code = QApplication::exec();
    }
    // The window and the contexts are gone; what still waited at the exit ends now, before the
    // application object goes.
    app_exit::endLeftoverWork();
    return code;
}
