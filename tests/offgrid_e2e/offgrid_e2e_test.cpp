// Offgrid mode end to end: the program's own window content (MyApp and its root navigator) over
// the local service's self-hosted server, every step typed and clicked: connect with an invite
// in the address, trust the certificate the service reports, register with the carried code,
// leave, sign in again, change a password an operator reset, meet a renewed certificate (changed,
// forgotten, trusted again), and start the program again over the same data. Every sign-in lands
// in the home window of the self-hosted server, open on its server and a channel.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "kit/banners/app_mode_toggle.h"
#include "kit/controls/forms/form_field.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/navigation/navigator.h"
#include "app/root/least_screens.h"
#include "app/root/mode_roots.h"
#include "app/root/my_app.h"
#include "app/root/session_root.h"
#include "await.h"
#include "core/api/api_config.h"
#include "core/api/community_ws_pool.h"
#include "core/api/trust_store.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/services/offgrid_server_store.h"
#include "core/shell/offgrid_service.h"
#include "app/root/auth_gate.h"
#include "features/auth/offgrid/certificate_trust_dialog.h"
#include "features/auth/offgrid/connect_server_screen.h"
#include "features/auth/offgrid/offgrid_change_password_screen.h"
#include "features/auth/offgrid/offgrid_dialog_chrome.h"
#include "features/auth/offgrid/offgrid_session_ui.h"
#include "features/auth/offgrid/offgrid_welcome_landing.h"
#include "features/auth/offgrid/offgrid_widgets.h"
#include "features/auth/offgrid/server_auth_screens.h"
#include "features/home/centre_switcher.h"
#include "features/home/home_screen.h"
#include "features/home/server_rail.h"
#include "memory_secret_store.h"
#include "screens.h"
#include "service.h"
#include "test_context.h"
#include "test_registry.h"

using testsupport::await;

namespace {
// Upper limit in milliseconds for waits on the service and the windows. A wait ends as soon as its
// condition holds, so the full 15 seconds pass only on a failure.
constexpr int kWait = 15000;

// Finds a dialog by its type, since dialogs are windows of their own and not children the test
// holds. Hidden windows are skipped, because a closed dialog may still be in the list. With
// several visible matches the first one listed is returned, with none nullptr.
template <typename T> T *shownTop()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Clears first, so the text replaces whatever a field was prefilled with. The characters go in as
// key events, which makes the field react as it does to a user, unlike a plain setText().
void type(FormField *field, const QString &text)
{
    field->input()->clear();
    QTest::keyClicks(field->input(), text);
}

// Qt quietly ignores a mouse click on a disabled button, so the state is checked first and
// reported. Callers wrap the call in QVERIFY to fail at the click and not at a later time-out.
bool click(QAbstractButton *button)
{
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// The program's persistent data (preferences file and the OS secret store) and one run of it.
struct Program
{
    // The folder and the secret store belong to Program and not to one run, so stop() followed by
    // start() finds the same preferences, pins and tokens. That is what step 6 of wholeRoad()
    // relies on.
    QTemporaryDir dir;
    std::shared_ptr<testsupport::MemorySecretStore> secrets = std::make_shared<testsupport::MemorySecretStore>();
    // Declared before the window on purpose: members are destroyed in reverse order, so the
    // widgets, which hold references to the context, go first.
    std::unique_ptr<AppContext> context;
    std::unique_ptr<QWidget> window;
    // Owned by the window through its layout, so it is a plain pointer that stop() must clear once
    // the window is gone.
    MyApp *root = nullptr;

    // Starts the program as the boot does, as far as offgrid mode needs it.
    void start(const QString &coreUrl)
    {
        auto prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
        AppContext::Options options;
        options.preferences = prefs;
        options.secrets = secrets;
        options.blobDirectory = dir.filePath(QStringLiteral("device_settings"));
        context = std::make_unique<AppContext>(options);
        installModeRoots(*context);
        testsupport::setApp(context.get());
        // The saved mode and the pins are read back before MyApp is built, because the mode
        // decides which root is the first screen: after a stop in offgrid mode the next start
        // opens on the offgrid root.
        context->mode().restore();
        await(context->trustStore().load());
        // The core address is put in place before the API clients are set up, and it points at the
        // local service, so the run does not depend on an environment file.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), coreUrl}});
        await(ApiConfig::initApiClients(*context));
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        root = new MyApp(*context, &testsupport::screensHost());
        layout->addWidget(root);
        ToastMessenger::install(window.get());
        window->resize(1000, 800);
        window->show();
        // In order: how to go back to core mode, how to enter offgrid mode, and how to drop the
        // open community connections. The lambdas keep a bare pointer to this run's context, so
        // they must not outlive it; stop() replaces them with empty ones.
        AppModeToggle::setSwitchers([app = context.get()](AppMode) { return app->offgrid().exitToCore(); },
                                    [app = context.get()](AppMode) { return app->offgrid().enterOffgridMode(); },
                                    [app = context.get()] { app->session().communityPool().disconnectAll(); });
        // A mode switch replaces the whole route stack and does not push on top of it, so there is
        // no way back into a screen of the other mode. Without a root navigator it does nothing.
        AppModeToggle::setStackReplacer([app = context.get()](AppMode mode) {
            if (Navigator *navigator = Navigator::root())
                navigator->replaceAll(
                    mode == AppMode::offgrid
                        ? offgrid_ui::modeSwitchRoute(QStringLiteral("offgrid"),
                                                      [app] { return new OffgridGate(*app); })
                        : offgrid_ui::modeSwitchRoute(QStringLiteral("auth"), [app] { return new AuthGate(*app); }));
        });
    }
    void stop()
    {
        // The window goes before the context its widgets refer to, and pending events are handled
        // while the context still exists.
        window.reset();
        root = nullptr;
        QApplication::processEvents();
        // The check lets stop() run when nothing was started or when it has already run, as in
        // cleanupTestCase() after an early failure. The flush writes pending preferences to the
        // file before a following start() reads it.
        if (context)
            context->preferences().flush();
        testsupport::setApp(nullptr);
        context.reset();
        AppModeToggle::setStackReplacer({});
        AppModeToggle::setSwitchers({}, {}, {});
    }
    Navigator *navigator() const { return Navigator::root(); }
    // Null whenever another route is on top, for example the sign-in gate or the forced password
    // change, so callers also use it to tell which screen is current. It needs a started program,
    // as it goes through the root navigator.
    OffgridGate *gate() const { return qobject_cast<OffgridGate *>(navigator()->current()); }
};

struct Service
{
    // Kept across restarts of the service, so the account and its password are still there when
    // step 5 starts it again with a new certificate.
    QTemporaryDir dir;
    std::unique_ptr<localsvc::LocalService> service;

    // Builds a new service over the same folder. Step 5 passes `renew` together with the old port,
    // so the same host and port answer with another certificate. On failure the reason goes to the
    // log and the caller gets false.
    bool start(bool renew = false, quint16 tlsPort = 0)
    {
        localsvc::Options options;
        options.dataDir = dir.path();
        options.quiet = true;
        options.renewCertificate = renew;
        options.tlsPort = tlsPort;
        service = std::make_unique<localsvc::LocalService>(options);
        QString error;
        if (!service->start(&error)) {
            qWarning() << "local service did not start:" << error;
            return false;
        }
        return true;
    }
    // "127.0.0.1:PORT/CODE" as the service prints it at start.
    QString invitedAddress()
    {
        static const QRegularExpression connectWith(QStringLiteral("connect with (\\S+)"));
        for (const QString &line : service->selfHostedStartLines())
            if (const auto m = connectWith.match(line); m.hasMatch())
                return m.captured(1);
        return {};
    }
    // The address without an invite code. It is also the key under which the trust store is asked
    // for the pin, so its form has to match what the program saves.
    QString hostPort() const { return QStringLiteral("127.0.0.1:") + QString::number(service->tlsPort()); }
};
} // namespace

class TestOffgridEndToEnd : public QObject
{
    Q_OBJECT

    Service svc;
    Program program;

    // Offgrid mode from the sign-in gate, as the mode switch does it; the gate shows the landing.
    OffgridWelcomeLanding *enterOffgrid()
    {
        // The switch runs through the replacer set in Program::start(), which puts an OffgridGate
        // on the stack. The result is null if another screen is current or the gate shows
        // something other than the landing.
        await(AppModeToggle::setMode(program.context->mode(), AppMode::offgrid));
        if (!program.gate())
            return nullptr;
        return qobject_cast<OffgridWelcomeLanding *>(program.gate()->content());
    }
    // Opens the connect dialog from the landing and connects to `address`; the connect screen.
    ConnectServerScreen *connect(OffgridWelcomeLanding *landing, const QString &address)
    {
        // Within this class the name `connect` means this helper and hides QObject::connect, so a
        // signal connection written here would need the qualified name.
        if (!click(landing->connectCard()))
            return nullptr;
        OffgridDialog *dialog = nullptr;
        if (!QTest::qWaitFor([&] { return (dialog = shownTop<OffgridDialog>()) != nullptr; }, kWait))
            return nullptr;
        auto *screen = qobject_cast<ConnectServerScreen *>(dialog->steps().current());
        type(screen->addressField(), address);
        // Returns while the connection is still under way. What comes next depends on the
        // certificate: callers wait for info() when it is already pinned, or for the certificate
        // dialog when it is new or changed.
        click(screen->connectButton());
        return screen;
    }
    CertificateDialog *certificateDialog()
    {
        // The dialog appears only after the server has been contacted and its certificate turned
        // down, so it is polled for. Nullptr after the time-out lets the caller fail with its own
        // QVERIFY.
        CertificateDialog *dialog = nullptr;
        if (!QTest::qWaitFor([&] { return (dialog = shownTop<CertificateDialog>()) != nullptr; }, kWait))
            return nullptr;
        return dialog;
    }
    template <typename T> T *dialogStep()
    {
        OffgridDialog *dialog = shownTop<OffgridDialog>();
        if (!dialog)
            return nullptr;
        // Ends a running change of steps so that the new step is in place and its fields can be
        // typed into. The cast gives null if the dialog stands at another step. Unlike
        // certificateDialog(), this does not wait for the dialog to open.
        dialog->steps().finishTransitions();
        return qobject_cast<T *>(dialog->steps().current());
    }
    // The home window of the offgrid session once it shows with its server list loaded and no
    // dialog is left above it.
    HomeScreen *homeWindow()
    {
        // Looked up afresh on every poll, since the gate, its session root and the screen are
        // created while the sign-in proceeds. The pointer may be set although the other conditions
        // never held, so `shown` decides what is returned.
        HomeScreen *home = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                // The offgrid root, the first screen itself or inside the first screen's gate.
                OffgridGate *gate = program.gate() ? program.gate() : program.root->findChild<OffgridGate *>();
                SessionRoot *root = gate ? gate->sessionRoot() : nullptr;
                home = root ? qobject_cast<HomeScreen *>(root->navigator()->current()) : nullptr;
                // All of it has to hold in the same poll: a window still covered by the dialog
                // would not take clicks, and the server checks in verifyOffgridHome() would fail
                // while the list is loading.
                return home && home->isVisible() && !shownTop<OffgridDialog>() &&
                       !home->controller().state().loadingServers;
            },
            kWait);
        return shown ? home : nullptr;
    }
    // The window is the offgrid one, signed in as Ada, with the self-hosted server in the rail,
    // open on one of its channels.
    void verifyOffgridHome(HomeScreen *home)
    {
        // A failed QVERIFY leaves only this function and not the test that called it. Callers
        // therefore check QTest::currentTestFailed() afterwards, before they go on to use `home`.
        QVERIFY(home);
        QVERIFY(home->controller().isOffgrid());
        QVERIFY(!home->homeButton()->isVisible() && !home->discoverButton()->isVisible());
        QVERIFY(home->leaveOffgridButton()->isVisible());
        QCOMPARE(home->controller().state().servers.size(), 1);
        QVERIFY(home->rail()->tileRect(home->controller().state().servers.first().id()));
        // The server list is already loaded at this point, but the name in the title and the
        // selected channel can come later, so these two are waited for. The centre text is read
        // last because it depends on the channel being open.
        QTRY_VERIFY_WITH_TIMEOUT(home->titleText().contains(QStringLiteral("ada")), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(home->controller().state().selectedChannel.has_value(), kWait);
        QVERIFY2(home->centreText().startsWith(QLatin1Char('#')), qPrintable(home->centreText()));
    }
    void leave(HomeScreen *home)
    {
        // A route change may still be running after sign-in; it is ended so that the click meets a
        // settled window.
        program.navigator()->finishTransitions();
        QVERIFY(click(home->leaveOffgridButton()));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AuthGate *>(program.navigator()->current()), kWait);
        QVERIFY(program.context->mode().value() == AppMode::core);
    }
    // From the sign-in gate: connect to the saved server (trusted) and sign in.
    void signIn(const QString &password, bool expectPrefill = true)
    {
        OffgridWelcomeLanding *landing = enterOffgrid();
        QVERIFY(landing);
        ConnectServerScreen *screen = connect(landing, svc.hostPort());
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->info().has_value(), kWait);
        // The certificate was accepted earlier and its pin still matches, so the connection must
        // come through without asking again.
        QVERIFY(!shownTop<CertificateDialog>());
        QVERIFY(click(screen->signInButton()));
        auto *login = dialogStep<ServerLoginScreen>();
        QVERIFY(login);
        if (expectPrefill)
            QCOMPARE(login->usernameField()->text(), QStringLiteral("ada"));
        // Typed even when the name was offered, which changes nothing because type() clears the
        // field first. The function returns right after the click, as the next screen differs: the
        // home window, or the forced password change after a reset.
        type(login->usernameField(), QStringLiteral("ada"));
        type(login->passwordField(), password);
        QVERIFY(click(login->submitButton()));
    }

    // The program's window with `home` in both palettes, once the centre's change has ended.
    void shoot(const QString &name, HomeScreen *home)
    {
        AppearanceHost &host = testsupport::screensHost();
        // The dark palette comes first and the light one last, so the host is left in the light
        // one. With the name "offgrid-home-window" the files are offgrid-home-window-dark.png and
        // offgrid-home-window-light.png.
        for (const bool light : {false, true}) {
            host.applyPalette(paletteFor(AppThemeType::black, light));
            QApplication::processEvents();
            // The palette change is processed first, then the centre's animation is brought to its
            // end, then events run once more so that the picture shows the final state and not a
            // frame in between.
            home->centre()->finishAnimation();
            QApplication::processEvents();
            const QImage image = program.window->grab().toImage();
            QVERIFY(
                image.save(QDir(testsupport::screensDir())
                               .filePath(name + (light ? QStringLiteral("-light.png") : QStringLiteral("-dark.png")))));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Takes a function and not a store, because every Program::start() makes a new context
        // with its own trust store; the lambda looks up the one in force when it is called.
        installCertificatePinning([]() -> TrustStore & { return testsupport::app().trustStore(); });
        testsupport::screensHost();
    }
    void cleanupTestCase()
    {
        program.stop();
        svc.service.reset();
        EnvFile::unload();
        testsupport::app().mode().reset();
    }

    void wholeRoad()
    {
        // The service has to run first, since its base address is handed to the program as the
        // core server.
        QVERIFY(svc.start());
        program.start(svc.service->baseUrl());
        QVERIFY(qobject_cast<AuthGate *>(program.navigator()->current()) ||
                program.navigator()->routeNames().size() == 1);

        // 1. "127.0.0.1:PORT/CODE"; the fingerprint shown is the service's own; trust it.
        const QString invited = svc.invitedAddress();
        QVERIFY2(invited.contains(QLatin1Char('/')), qPrintable(invited));
        const QString code = invited.section(QLatin1Char('/'), 1);
        OffgridWelcomeLanding *landing = enterOffgrid();
        QVERIFY(landing);
        ConnectServerScreen *screen = connect(landing, invited);
        QVERIFY(screen);
        CertificateDialog *trust = certificateDialog();
        QVERIFY(trust);
        QCOMPARE(trust->kind(), CertificateDialog::Kind::trust);
        const QString shown = trust->rejection().displayFingerprint();
        QVERIFY(trust->shownTexts().contains(shown));
        // The dialog shows the fingerprint with colons, while digestOf() gives plain lower-case
        // hex. "AB:CD" becomes "abcd" before the comparison, which ties the text on screen to the
        // certificate the service really uses.
        QCOMPARE(QString(shown).remove(QLatin1Char(':')).toLower(), TrustStore::digestOf(svc.service->certificate()));
        QVERIFY(click(trust->confirmButton()));
        QTRY_VERIFY_WITH_TIMEOUT(screen->info().has_value(), kWait);
        // The code has been taken out of the address, so what remains in the field can be saved
        // and used again for later connections.
        QCOMPARE(screen->addressField()->text(), svc.hostPort());

        // 2. Register with the carried code.
        QVERIFY(click(screen->createAccountButton()));
        auto *reg = dialogStep<ServerRegisterScreen>();
        QVERIFY(reg);
        QCOMPARE(reg->inviteField()->text(), code);
        type(reg->usernameField(), QStringLiteral("ada"));
        type(reg->passwordField(), QStringLiteral("first password"));
        type(reg->confirmField(), QStringLiteral("first password"));
        QVERIFY(click(reg->submitButton()));
        HomeScreen *home = homeWindow();
        verifyOffgridHome(home);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(program.context->tokens().isAuthenticated());
        shoot(QStringLiteral("offgrid-home-window"), home);

        // 3. Leave, then sign in again (the saved name is offered, the pin holds).
        leave(home);
        signIn(QStringLiteral("first password"));
        home = homeWindow();
        verifyOffgridHome(home);
        QVERIFY(!QTest::currentTestFailed());
        leave(home);

        // 4. After an operator reset the sign-in lands on the forced change; a wrong current
        //    password is refused first.
        const std::optional<QString> temporary = svc.service->resetSelfHostedPassword(QStringLiteral("ada"));
        // The reset returns no value when it fails, so both the presence and the content are
        // checked before the temporary password is typed.
        QVERIFY(temporary && !temporary->isEmpty());
        signIn(*temporary);
        OffgridChangePasswordScreen *change = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((change = qobject_cast<OffgridChangePasswordScreen *>(program.navigator()->current())),
                                 kWait);
        program.navigator()->finishTransitions();
        QTest::keyClick(change, Qt::Key_Escape);
        // Compares the screen object itself, so a closed screen replaced by a new one of the same
        // kind would not pass.
        QCOMPARE(program.navigator()->current(), change);
        type(change->currentField(), QStringLiteral("not the temporary one"));
        type(change->newField(), QStringLiteral("second password"));
        type(change->confirmField(), QStringLiteral("second password"));
        QVERIFY(click(change->submitButton()));
        QTRY_VERIFY_WITH_TIMEOUT(!change->isBusy(), kWait);
        QCOMPARE(change->errorText(), QStringLiteral("Current password is incorrect"));
        QVERIFY(program.context->tokens().isAuthenticated());
        // Only the current password is typed again. The new one and its confirmation must have
        // stayed in their fields after the refusal, or this second attempt could not succeed.
        type(change->currentField(), *temporary);
        QVERIFY(click(change->submitButton()));
        // gate() is null as long as the password screen is on top, so this waits for the offgrid
        // root to take its place.
        QTRY_VERIFY_WITH_TIMEOUT(program.gate() != nullptr, kWait);
        home = homeWindow();
        verifyOffgridHome(home);
        QVERIFY(!QTest::currentTestFailed());
        leave(home);
        // Signs in with the new password over a fresh connection, which shows that the server
        // stored the change and that the program was not just living on its old session.
        signIn(QStringLiteral("second password"));
        home = homeWindow();
        verifyOffgridHome(home);
        QVERIFY(!QTest::currentTestFailed());
        leave(home);

        // 5. The service comes back with a new certificate: the changed dialog; forget; trust again.
        const QSslCertificate before = svc.service->certificate();
        // The certificate and port are copied out before the service object is destroyed. The same
        // port matters because the pin belongs to host and port: on another port the program would
        // see a new server and ask the plain trust question.
        const quint16 port = svc.service->tlsPort();
        svc.service.reset();
        QVERIFY(svc.start(true, port));
        QCOMPARE(svc.service->tlsPort(), port);
        QVERIFY(svc.service->certificate() != before);
        landing = enterOffgrid();
        QVERIFY(landing);
        screen = connect(landing, svc.hostPort());
        CertificateDialog *changed = certificateDialog();
        QVERIFY(changed);
        QCOMPARE(changed->kind(), CertificateDialog::Kind::changed);
        // Confirming here only removes the old pin; it does not accept the new certificate. The
        // user has to connect again and meets the ordinary trust question, as the next lines
        // follow.
        QVERIFY(click(changed->confirmButton()));
        QTRY_COMPARE_WITH_TIMEOUT(screen->errorText(),
                                  QStringLiteral("Trusted certificate removed. Connect again to review the new one."),
                                  kWait);
        QVERIFY(!program.context->trustStore().pinFor(svc.hostPort()));
        QVERIFY(click(screen->connectButton()));
        trust = certificateDialog();
        QVERIFY(trust);
        QCOMPARE(trust->kind(), CertificateDialog::Kind::trust);
        QCOMPARE(trust->rejection().sha256, TrustStore::digestOf(svc.service->certificate()));
        QVERIFY(click(trust->confirmButton()));
        QTRY_VERIFY_WITH_TIMEOUT(screen->info().has_value(), kWait);
        QVERIFY(click(screen->signInButton()));
        auto *login = dialogStep<ServerLoginScreen>();
        QVERIFY(login);
        // Only the password is typed, so this sign-in works only if the saved name was offered in
        // the other field.
        type(login->passwordField(), QStringLiteral("second password"));
        QVERIFY(click(login->submitButton()));
        QVERIFY(homeWindow());

        // 6. The program starts again over the same data: pin, bookmark and session are there.
        const QString pinned = TrustStore::digestOf(svc.service->certificate());
        // The service keeps running while the program restarts, so its certificate is the one just
        // pinned and the restored session can reach it at the same address.
        program.stop();
        program.start(svc.service->baseUrl());
        QCOMPARE(program.context->trustStore().pinFor(svc.hostPort()), std::optional<QString>(pinned));
        // The bookmark is looked up by the full TLS address, while the pin above goes by host and
        // port alone.
        const auto bookmark = program.context->offgridServers().byUrlNow(svc.service->tlsBaseUrl());
        QVERIFY(bookmark);
        QCOMPARE(bookmark->username, std::optional<QString>(QStringLiteral("ada")));
        QVERIFY(program.context->mode().value() == AppMode::offgrid);
        // The first screen is the offgrid root with the restored session's home window.
        verifyOffgridHome(homeWindow());
        QVERIFY(!QTest::currentTestFailed());
    }
};

VEBRIN_TEST(TestOffgridEndToEnd)
#include "offgrid_e2e_test.moc"
