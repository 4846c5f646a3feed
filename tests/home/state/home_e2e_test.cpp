// The home window through the program's real screens against the local service: sign in, open a
// server, pick a channel; a new start of the window lands on that channel again. Also the pictures
// of the home window in both palettes at two sizes.
#include <QPushButton>

#include "channel_list_probe.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "home/home_driver.h"
#include "home/rail_input.h"
#include "localsvc/localsvc_fixture.h"
#include "test_context.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::click;

using namespace svctest;

class TestHomeEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init() { QVERIFY(startService()); }
    void cleanup() { stopService(); }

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

        QVERIFY(signIn(ada));
        QVERIFY(spinUntil([&] { return testsupport::tileListed(home(), serverId); }));

        QVERIFY(testsupport::clickTile(home(), serverId));
        QVERIFY(spinUntil([&] { return testsupport::hasChannelRow(home(), garden); }));
        QVERIFY2(spinUntil([this] { return home()->centreText().startsWith(QStringLiteral("#")); }),
                 qPrintable(home()->centreText()));
        QVERIFY(testsupport::clickChannelRow(home(), garden));
        QVERIFY2(spinUntil([this] { return home()->centreText() == QStringLiteral("#garden in Tea Room"); }),
                 qPrintable(home()->centreText()));
        QCOMPARE(testsupport::app().preferences().string(QStringLiteral("lastChannel_") + serverId),
                 std::optional(garden));
        shoot(QStringLiteral("home-window-1280x800"), QSize(1280, 800));
        shoot(QStringLiteral("home-window-800x700"), QSize(800, 700));

        // A new start of the window, still signed in, lands on the same channel.
        nav.reset();
        startWindow();
        QVERIFY(homeLoaded());
        QVERIFY2(spinUntil([this] { return home()->centreText() == QStringLiteral("#garden in Tea Room"); }, 10000),
                 qPrintable(home()->centreText()));
        QCOMPARE(home()->controller().state().selectedServer->id(), serverId);
        QVERIFY(spinUntil([&] { return testsupport::channelRowSelected(home(), garden); }));
    }
};

VEBRIN_TEST(TestHomeEndToEnd)
#include "home_e2e_test.moc"
