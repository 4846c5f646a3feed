// The home window through the program's real screens against the local service: sign in, open a
// server, pick a channel; a new start of the window lands on that channel again. Also the pictures
// of the home window in both palettes at two sizes.
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include "app/controls/buttons/gamified_buttons.h"
#include "app/controls/forms/form_field.h"
#include "app/navigation/navigator.h"
#include "app/root/session_root.h"
#include "channel_list_probe.h"
#include "core/api/api_config.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/services/env.h"
#include "core/shell/core_health.h"
#include "features/auth/auth_gate.h"
#include "features/auth/login_screen.h"
#include "features/home/home_screen.h"
#include "home/rail_input.h"
#include "localsvc/localsvc_fixture.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::click;
using testsupport::type;

using namespace svctest;

class TestHomeEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<Navigator> nav;

    AuthGate *gate() const { return nav ? qobject_cast<AuthGate *>(nav->current()) : nullptr; }
    LoginScreen *login() const { return gate() ? qobject_cast<LoginScreen *>(gate()->content()) : nullptr; }
    HomeScreen *home() const
    {
        SessionRoot *root = gate() ? gate()->sessionRoot() : nullptr;
        return root ? qobject_cast<HomeScreen *>(root->navigator()->current()) : nullptr;
    }
    QPushButton *find(const QString &name) const { return home() ? home()->findChild<QPushButton *>(name) : nullptr; }
    void startWindow()
    {
        nav = std::make_unique<Navigator>();
        nav->setAttribute(Qt::WA_DontShowOnScreen);
        nav->resize(1280, 800);
        nav->push({QStringLiteral("auth"), [] { return new AuthGate(AppContext::current()); }, RouteTransition::none});
        nav->show();
        QApplication::processEvents();
    }
    void shoot(const QString &name, QSize size)
    {
        AppearanceHost &host = testsupport::screensHost();
        for (const bool light : {false, true}) {
            host.applyPalette(paletteFor(AppThemeType::black, light));
            nav->resize(size);
            QApplication::processEvents();
            const QImage image = nav->grab().toImage();
            QVERIFY(
                image.save(QDir(testsupport::screensDir())
                               .filePath(name + (light ? QStringLiteral("-light.png") : QStringLiteral("-dark.png")))));
        }
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        fx = std::make_unique<ServiceFixture>();
        QVERIFY(fx->started);
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx->base()}});
        testsupport::await(ApiConfig::initApiClients());
        CoreHealth::resetForTesting();
    }
    void cleanup()
    {
        nav.reset();
        CoreHealth::resetForTesting();
        EnvFile::unload();
        fx.reset();
    }

    void openPickAndComeBack()
    {
        // Ada owns a community with a second text channel; she is signed out of the program.
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Raw created = request("POST", fx->base() + QStringLiteral("/servers"),
                                    Json{{"name", "Tea Room"}, {"api_url", ""}, {"is_public", false}}, ada.access);
        QCOMPARE(created.status, 201);
        const QString serverId = *json::text(created.body["server"]["id"]);
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        const Raw made = request("POST", apiUrl + QStringLiteral("/channels"), Json{{"name", "garden"}}, ada.access);
        QCOMPARE(made.status, 201);
        const QString garden =
            *json::text(made.body.contains("channel") ? made.body["channel"]["id"] : made.body["id"]);

        startWindow();
        QVERIFY(spinUntil([this] { return login() && login()->primaryButton()->isEnabled(); }));
        type(login()->emailField(), ada.email);
        type(login()->passwordField(), ada.password);
        click(login()->primaryButton());
        QVERIFY(spinUntil([this] { return home() != nullptr; }, 10000));
        QVERIFY(spinUntil([&] { return testsupport::tileListed(home(), serverId); }));

        QVERIFY(testsupport::clickTile(home(), serverId));
        QVERIFY(spinUntil([&] { return testsupport::hasChannelRow(home(), garden); }));
        QVERIFY2(spinUntil([this] { return home()->centreText().startsWith(QStringLiteral("#")); }),
                 qPrintable(home()->centreText()));
        QVERIFY(testsupport::clickChannelRow(home(), garden));
        QVERIFY2(spinUntil([this] { return home()->centreText() == QStringLiteral("#garden in Tea Room"); }),
                 qPrintable(home()->centreText()));
        QCOMPARE(Preferences::instance().string(QStringLiteral("lastChannel_") + serverId), std::optional(garden));
        shoot(QStringLiteral("home-window-1280x800"), QSize(1280, 800));
        shoot(QStringLiteral("home-window-800x700"), QSize(800, 700));

        // A new start of the window, still signed in, lands on the same channel.
        nav.reset();
        startWindow();
        QVERIFY(spinUntil([this] { return home() != nullptr; }, 10000));
        QVERIFY2(spinUntil([this] { return home()->centreText() == QStringLiteral("#garden in Tea Room"); }, 10000),
                 qPrintable(home()->centreText()));
        QCOMPARE(home()->controller().state().selectedServer->id(), serverId);
        QVERIFY(spinUntil([&] { return testsupport::channelRowSelected(home(), garden); }));
    }
};

VEBRIN_TEST(TestHomeEndToEnd)
#include "home_e2e_test.moc"
