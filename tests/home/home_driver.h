#pragma once
// The home window through the program's real screens on the local service: a window with the
// sign-in gate, a sign-in typed and clicked, the home window of the session, and its pictures.
//
//     class TestX : public QObject, private testsupport::HomeDriver
//     private Q_SLOTS:
//         void init() { QVERIFY(startService()); }
//         void cleanup() { stopService(); }
//         void road() { const Account ada = fx->signUp("ada"); QVERIFY(signIn(ada)); ... home() ... }
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/forms/form_field.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/navigation/navigator.h"
#include "app/root/auth_or_email_flow_gate.h"
#include "app/root/my_app.h"
#include "app/root/session_root.h"
#include "await.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/services/env.h"
#include "core/l10n/translations.h"
#include "core/shell/core_health.h"
#include "core/boot_support/winter_snow.h"
#include "core/theme/theme_state.h"
#include "core/utils/text/profanity_filter.h"
#include "session_fixture.h"
#include "kit/images/ui_services_app.h"
#include "app/root/auth_gate.h"
#include "features/auth/login_screen.h"
#include "features/home/centre_switcher.h"
#include "features/home/home_screen.h"
#include "features/home/side_drawer.h"
#include "localsvc/localsvc_fixture.h"
#include "screens.h"
#include "test_context.h"
#include "ui_input.h"

namespace testsupport {

class HomeDriver
{
protected:
    std::unique_ptr<svctest::ServiceFixture> fx;
    std::unique_ptr<Navigator> nav;
    // The program's own window content (startProgramWindow), in place of `nav`.
    std::unique_ptr<QWidget> programWindow;
    QPointer<MyApp> programRoot;

    // A fresh local service, the central service's address pointed at it (with `moreEnv` beside it
    // in the environment file); false when it did not start.
    [[nodiscard]] bool startService(localsvc::Options options = {}, const QHash<QString, QString> &moreEnv = {})
    {
        fx = std::make_unique<svctest::ServiceFixture>(std::move(options));
        if (!fx->started)
            return false;
        QHash<QString, QString> env = moreEnv;
        env.insert(QStringLiteral("CORE_SERVER_URL"), fx->base());
        EnvFile::setForTesting(env);
        await(ApiConfig::initApiClients(fx->session.app()));
        return true;
    }
    void stopService()
    {
        nav.reset();
        programWindow.reset();
        EnvFile::unload();
        fx.reset();
    }

    AuthGate *gate() const
    {
        if (nav)
            return qobject_cast<AuthGate *>(nav->current());
        QWidget *first = programRoot ? programRoot->navigator()->current() : nullptr;
        if (auto *flow = qobject_cast<AuthOrEmailFlowGate *>(first))
            return qobject_cast<AuthGate *>(flow->content());
        return qobject_cast<AuthGate *>(first);
    }
    LoginScreen *login() const { return gate() ? qobject_cast<LoginScreen *>(gate()->content()) : nullptr; }
    HomeScreen *home() const
    {
        SessionRoot *root = gate() ? gate()->sessionRoot() : nullptr;
        return root ? qobject_cast<HomeScreen *>(root->navigator()->current()) : nullptr;
    }
    template <typename T = QPushButton> T *find(const QString &name) const
    {
        return home() ? home()->findChild<T *>(name) : nullptr;
    }

    // A new window with the sign-in gate (a new start of the program's window).
    void startWindow(QSize size = QSize(1280, 800))
    {
        programWindow.reset();
        nav = std::make_unique<Navigator>();
        nav->setAttribute(Qt::WA_DontShowOnScreen);
        nav->resize(size);
        nav->push({QStringLiteral("auth"), [] { return new AuthGate(testsupport::app()); }, RouteTransition::none});
        nav->show();
        QApplication::processEvents();
    }
    // A new window as main makes it: the root view (MyApp, with the Sparks strike host around the
    // root navigator) in a window with its toasts.
    void startProgramWindow(QSize size = QSize(1280, 800))
    {
        nav.reset();
        programWindow = std::make_unique<QWidget>();
        programWindow->setAttribute(Qt::WA_DontShowOnScreen);
        auto *layout = new QVBoxLayout(programWindow.get());
        layout->setContentsMargins(0, 0, 0, 0);
        programRoot = new MyApp(testsupport::app(), &screensHost());
        layout->addWidget(programRoot);
        ToastMessenger::install(programWindow.get(), &testsupport::app().timers());
        programWindow->resize(size);
        programWindow->show();
        QApplication::processEvents();
    }
    // The home window of a window started anew has loaded its server list.
    [[nodiscard]] bool homeLoaded() const
    {
        return svctest::spinUntil([this] { return home() && !home()->controller().state().loadingServers; }, 10000);
    }
    // A new window, `who` signed in through the sign-in screen; true once the home window has its
    // server list.
    [[nodiscard]] bool signIn(const svctest::Account &who)
    {
        startWindow();
        return signInHere(who);
    }
    // `who` signed in through the sign-in screen the window shows now; true once the home window
    // has its server list.
    [[nodiscard]] bool signInHere(const svctest::Account &who)
    {
        if (!svctest::spinUntil([this] { return login() && login()->primaryButton()->isEnabled(); }))
            return false;
        type(login()->emailField(), who.email);
        type(login()->passwordField(), who.password);
        click(login()->primaryButton());
        return homeLoaded();
    }
    // Animations of the centre and the drawers run to their end.
    void settle()
    {
        if (HomeScreen *window = home()) {
            window->centre()->finishAnimation();
            window->startDrawer()->finishAnimation();
            window->endDrawer()->finishAnimation();
        }
        QApplication::processEvents();
    }
    // The program ends as on quit and starts again on the same preferences, device settings and
    // secret store: the window goes, pending preference writes reach the file, the context is
    // destroyed, the process-wide language is back to a fresh process's; then a new context is
    // booted as main does (mode, filters, language and theme from the preferences, the API clients
    // and the stored session) and a new window opens. `beforeWindow` runs on the new context
    // before the window (to hang what follows its theme on it).
    void restartProgram(const std::function<void(AppContext &)> &beforeWindow = {})
    {
        testsupport::SessionFixture &data = fx->session;
        nav.reset();
        QApplication::processEvents();
        data.context->preferences().flush();
        const QString prefsPath = data.prefs->filePath();
        testsupport::setApp(nullptr);
        data.context.reset();
        QApplication::processEvents();
        i18n::resetForTesting();

        data.prefs = std::make_shared<Preferences>(prefsPath);
        AppContext::Options options;
        options.preferences = data.prefs;
        options.secrets = data.secrets;
        options.blobDirectory = data.dir.filePath(QStringLiteral("device_settings"));
        data.context = std::make_unique<AppContext>(options);
        installUiServices(*data.context);
        testsupport::setApp(data.context.get());
        AppContext &app = *data.context;
        app.mode().restore();
        await(app.trustStore().load());
        await(app.profanityFilter().restore(app.preferences()));
        await(app.winterSnow().restore(app.preferences()));
        await(i18n::loadLanguagePreference(app.preferences()));
        await(loadThemePreference(app.ui().theme()));
        await(ApiConfig::initApiClients(app));
        if (beforeWindow)
            beforeWindow(app);
        startWindow();
    }

    // "<name>-dark.png" and "<name>-light.png" of the window at `size`; `before` runs after each
    // palette change (to open a drawer, ...).
    void shoot(const QString &name, QSize size, const std::function<void()> &before = {})
    {
        AppearanceHost &host = screensHost();
        for (const bool light : {false, true}) {
            host.applyPalette(paletteFor(AppThemeType::black, light));
            QWidget *window = nav ? static_cast<QWidget *>(nav.get()) : programWindow.get();
            window->resize(size);
            QApplication::processEvents();
            if (before)
                before();
            settle();
            const QImage image = window->grab().toImage();
            QVERIFY(
                image.save(QDir(screensDir())
                               .filePath(name + (light ? QStringLiteral("-light.png") : QStringLiteral("-dark.png")))));
        }
    }
};

} // namespace testsupport
