// A session's clients: core set-up from the environment file, the community client registry, the
// current community socket and attachment URLs, each on the context it is handed.
#include <QtTest>

#include "await.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/api/community_target.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/open_community.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "log_capture.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using testsupport::await;

// QtTest runs init() and cleanup() around each test function and data row, so the tests share no
// session. Most call start() first and then read the clients through fx; the locked-store test
// runs set-up itself because it needs its own wait.
class TestApiConfig : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;

    // Runs set-up to its end with CORE_SERVER_URL as the one environment entry. An empty coreUrl
    // gives the unconfigured state. Preferences or a mode that set-up has to see must be in place
    // before this call.
    void start(const QString &coreUrl)
    {
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), coreUrl}});
        await(ApiConfig::initApiClients(fx->app()));
    }
    ApiClients &api() { return fx->session().api(); }
    // The client of the server the community socket follows.
    std::shared_ptr<ApiClient> openClient()
    {
        // Goes through the socket's own URL, so a test can check that the registry hands out the
        // client for the server the socket is on.
        return api().clientFor(CommunityTarget::atUrl(api().communitySocketBase()));
    }
    // What a context's clients point at: the community server and whether the central service is on.
    static QString aim(AppContext &app)
    {
        ApiClients &clients = app.session().api();
        return home::openCommunityUrl(clients) +
               (clients.coreApi->disabled() ? QStringLiteral("|core off") : QStringLiteral("|core on"));
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
    }
    void cleanup()
    {
        // The environment is set through a static call and would outlive the fixture. Resetting fx
        // here also matters: the assignment in init() builds the new fixture before it destroys
        // the old one, so without the reset two would exist at once.
        EnvFile::unload();
        fx.reset();
    }

    // A secret store that does not answer (an unlock prompt left open) does not hold the boot: the
    // step ends after its wait, signed out, and the session arrives when the store answers.
    void lockedSecretStoreDoesNotHoldTheBoot()
    {
        QVERIFY(fx->prefs->setValue(QStringLiteral("token_migrated_to_secure"), true));
        fx->secrets->entries.insert(QStringLiteral("access_token"), testsupport::jwtExpiringIn(3600));
        fx->secrets->entries.insert(QStringLiteral("refresh_token"), QStringLiteral("r1"));
        // Reads are held before set-up begins, so the restore cannot finish within the wait and
        // the test does not depend on timing.
        fx->secrets->holdReads = true;
        testsupport::LogCapture log;
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), QStringLiteral("https://core.example")}});
        // The short wait keeps the test quick. The log line checked below repeats the number, so
        // change both together.
        await(ApiConfig::initApiClients(fx->app(), std::chrono::milliseconds(50)));
        QVERIFY(fx->app().apiSettings().coreConfigured);
        QVERIFY(!testsupport::app().tokens().isAuthenticated());
        QVERIFY2(log.contains(QStringLiteral("[ApiConfig] session restore still waiting after 50ms")),
                 qPrintable(log.lines().join('\n')));

        fx->secrets->releaseReads();
        // The restore goes on after initApiClients has returned and leaves no task to await here,
        // hence the polling checks, which keep the event loop running. The log capture has to stay
        // alive until the second one passes.
        QTRY_VERIFY(testsupport::app().tokens().isAuthenticated());
        QTRY_VERIFY(log.contains(QStringLiteral("[ApiConfig] session restore done, status=AuthStatus.authenticated")));
    }

    void coreUrlLosesTrailingSlashes()
    {
        start(QStringLiteral("https://core.example//"));
        QVERIFY(fx->app().apiSettings().coreConfigured);
        QCOMPARE(fx->session().api().coreApi->baseUrl(), QStringLiteral("https://core.example/"));
        QCOMPARE(fx->app().apiSettings().communityServerUrl, QStringLiteral("https://core.example"));
        QCOMPARE(home::openCommunityUrl(fx->session().api()), QStringLiteral("https://core.example"));
        QCOMPARE(fx->session().api().communityWs->baseUrl(), QStringLiteral("https://core.example"));
    }

    // With an empty URL the core client still exists, so callers need no null check; the refusal
    // arrives as a NetworkException when the request is awaited.
    void unconfiguredCoreRefusesRequests()
    {
        start(QString());
        QVERIFY(!fx->app().apiSettings().coreConfigured);
        // QFAIL is reached when the request returns normally. An exception of another type is not
        // caught here, so it cannot pass for the expected refusal.
        try {
            await(fx->session().api().coreApi->get(QStringLiteral("/profiles/me")));
            QFAIL("expected NetworkException");
        } catch (const NetworkException &e) {
            QCOMPARE(e.message, QStringLiteral("core server not configured"));
        }
        // The mode changes after set-up, and with no server chosen the client for the socket's
        // address refuses too. Its message differs from the core client's, which tells the two
        // causes apart.
        testsupport::app().mode().enterOffgrid();
        try {
            await(openClient()->get(QStringLiteral("/channels")));
            QFAIL("expected NetworkException");
        } catch (const NetworkException &e) {
            QCOMPARE(e.message, QStringLiteral("no community server selected"));
        }
    }

    // Thirteen addresses, s0 to s12, are asked for and twelve clients stay, so the oldest, s0, is
    // closed and dropped. The test's own shared pointer keeps that object alive so that closed()
    // can still be asked.
    void registryKeepsTwelve()
    {
        start(QStringLiteral("https://core.example"));
        auto first = ApiConfig::apiClientFor(api(), QStringLiteral("https://s0.example"));
        for (int i = 1; i < 13; ++i)
            ApiConfig::apiClientFor(api(), QStringLiteral("https://s%1.example").arg(i));
        QVERIFY(first->closed());
        QCOMPARE(fx->session().api().communityApiOrder.size(), 12);
        // Asking for a dropped address makes a new, open client. Code that held on to the old
        // pointer keeps a closed one, so a client is better looked up again than stored.
        auto again = ApiConfig::apiClientFor(api(), QStringLiteral("https://s0.example"));
        QVERIFY(again != first);
        QVERIFY(!again->closed());
    }

    // Eviction must not cut off a request that is under way: the client leaves the registry open
    // and closes once its last request has ended.
    void busyEvictedClientClosesWhenIdle()
    {
        testpeer::TestPeer peer;
        QVERIFY(peer.listen());
        // The delay holds the reply back long enough for the request to be seen in flight and for
        // twelve other clients to push this one out.
        peer.route("GET", "/slow", testpeer::Reply::json(200, "{}").delay(150));
        start(QStringLiteral("https://core.example"));
        auto busy = ApiConfig::apiClientFor(api(), peer.baseUrl());
        // Starts the request without waiting for it. The check on inFlight() then runs the event
        // loop until the request is counted, since evicting an idle client would close it at once.
        auto pending = async::SharedTask<Json>::start(busy->get(QStringLiteral("/slow")));
        QTRY_COMPARE(busy->inFlight(), 1);
        for (int i = 1; i < 13; ++i)
            ApiConfig::apiClientFor(api(), QStringLiteral("https://s%1.example").arg(i));
        QVERIFY(!busy->closed());
        QVERIFY(busy->closeWhenIdle());
        // A failed request would rethrow here, so this also shows that the reply still reached its
        // caller after the eviction.
        await(pending.result());
        QVERIFY(busy->closed());
    }

    void registryKeys()
    {
        start(QStringLiteral("https://core.example"));
        const QString u = QStringLiteral("https://community.example");
        // The third argument is part of the key even when it equals the first, so these are two
        // clients for one address.
        QVERIFY(ApiConfig::apiClientFor(api(), u) != ApiConfig::apiClientFor(api(), u, u));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), u, /*isServerOnline=*/false));
        // Compares shared pointers, that is, the same object: the socket's server maps to the
        // client made without the third argument.
        QCOMPARE(openClient(), ApiConfig::apiClientFor(api(), u));
        ApiConfig::disposeCommunityApis(fx->session().api());
        QVERIFY(fx->session().api().communityApiOrder.isEmpty());
    }

    void currentCommunitySocket()
    {
        start(QStringLiteral("https://core.example"));
        // Epochs are compared with the value after set-up, not with a fixed number, so the test
        // does not depend on how often set-up itself moves it. Real changes of server add one
        // each: epoch, then epoch + 1, then epoch + 2 at the end.
        const qint64 epoch = fx->session().api().communityWsEpoch.value();
        const QString own = fx->session().api().sessionCommunityBase();
        const QString u = QStringLiteral("https://community.example");
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), u, false));
        QCOMPARE(fx->session().api().communityWsEpoch.value(), epoch + 1);
        // The session's own server is not the one opened since.
        QCOMPARE(fx->session().api().sessionCommunityBase(), own);
        QCOMPARE(fx->session().api().communityWs->baseUrl(), u);
        // The same URL keeps the socket.
        WsClient *socket = fx->session().api().communityWs.get();
        // The leading spaces are trimmed before the URLs are compared, so this counts as the same
        // server. An equal pointer and an unmoved epoch show that the socket was not rebuilt.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), QStringLiteral("  ") + u, false));
        QCOMPARE(fx->session().api().communityWs.get(), socket);
        QCOMPARE(fx->session().api().communityWsEpoch.value(), epoch + 1);
        // A placeholder selects no server: back to the central service's URL, not connected.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), QStringLiteral("https://pending-abc.local"), true));
        QCOMPARE(fx->session().api().communityWs->baseUrl(), QStringLiteral("https://core.example"));
        QCOMPARE(fx->session().api().communityWsEpoch.value(), epoch + 2);
        // The call above passed true for the online flag, so this shows that a placeholder is not
        // connected to even then.
        QCOMPARE(toString(fx->session().api().communityWs->state()), toString(WsConnectionState::disconnected));
        QCOMPARE(home::openCommunityUrl(fx->session().api()), QStringLiteral("https://core.example"));
    }

    void attachmentUrls_data()
    {
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative") << false << "https://c.example" << "files/a.png" << "https://c.example/files/a.png";
        QTest::newRow("rooted") << false << "https://c.example" << "/files/a.png" << "https://c.example/files/a.png";
        // The spaces around the path are part of the case: they are trimmed, and a full URL is
        // then returned without the server's address in front.
        QTest::newRow("absolute") << false << "https://c.example" << " https://cdn.example/a.png "
                                  << "https://cdn.example/a.png";
        // An empty "current" is passed on as no server, and the core URL serves as the base.
        QTest::newRow("core fallback") << false << "" << "x.png" << "https://core.example/x.png";
        // Off the grid with no server there is no base to join, so the trimmed path comes back
        // still relative.
        QTest::newRow("offgrid none") << true << "" << " files/a.png " << "files/a.png";
    }
    void attachmentUrls()
    {
        QFETCH(bool, offgrid);
        QFETCH(QString, current);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        start(QStringLiteral("https://core.example"));
        if (offgrid)
            testsupport::app().mode().enterOffgrid();
        // The table cannot hold an absent value in a QString column, so an empty string stands for
        // it and is turned into nullopt here.
        await(ApiConfig::setCurrentCommunityBaseUrl(
            fx->session(), current.isEmpty() ? std::nullopt : std::optional<QString>(current), false));
        QCOMPARE(ApiConfig::resolveAttachmentUrl(path, home::openCommunityUrl(api())), expected);
    }

    // The order matters: the preferences are written first, restore() reads the mode from them,
    // and set-up then finds the session already off the grid and takes the stored server in place
    // of the core URL.
    void offgridStartUsesTheLastServersSession()
    {
        const QString server = QStringLiteral("https://home.example");
        QVERIFY(fx->prefs->setValue(QStringLiteral("app_mode"), "offgrid"));
        QVERIFY(
            fx->prefs->setValue(QStringLiteral("offgrid_servers"), Json::array({Json{{"url", server.toStdString()}}})));
        testsupport::app().mode().restore();
        start(QStringLiteral("https://core.example"));
        // Tokens are stored per server, under a namespace derived from its URL, so a session off
        // the grid does not use the core's tokens.
        QCOMPARE(testsupport::app().tokens().storageNamespace(), std::optional<QString>(TokenManager::namespaceFor(server)));
        QCOMPARE(home::openCommunityUrl(fx->session().api()), server);
        QCOMPARE(fx->session().api().communityWs->baseUrl(), server);
        // Opening another server moves the socket, but the session still belongs to the server it
        // started with.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), QStringLiteral("https://other.example"), false));
        QCOMPARE(fx->session().api().sessionCommunityBase(), server);
        QVERIFY(fx->session().api().coreApi->disabled());
        QVERIFY(fx->app().offgridMode());
    }

    // Each step changes the context it is handed and leaves the installed one as it was.
    void stepsChangeTheirOwnContext_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server selected") << 0 << "https://community.example|core on";
        QTest::newRow("central service off") << 1 << "https://core.example|core off";
        // Entering off-grid mode clears the open server and leaves the core client's own switch
        // alone, hence an empty URL beside "core on".
        QTest::newRow("offgrid mode") << 2 << "|core on";
    }
    void stepsChangeTheirOwnContext()
    {
        QFETCH(int, step);
        QFETCH(QString, expected);
        start(QStringLiteral("https://core.example"));
        // From here fx's context is no longer the installed one. A step that reached for the
        // installed context instead of its argument would change this one and fail both
        // comparisons below. As a local it is destroyed before cleanup() resets fx, the reverse of
        // the order in which they were installed.
        testsupport::SessionFixture installed; // installs its own context over fx's
        // start() prepared fx's context alone. This one needs its own set-up, which reads the
        // environment that start() left in place.
        await(ApiConfig::initApiClients(installed.app()));
        QVERIFY(testsupport::isApp(&installed.app()));
        if (step == 0)
            await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), QStringLiteral("https://community.example"),
                                                        false));
        else if (step == 1)
            ApiConfig::setCoreDisabled(fx->app(), true);
        else
            fx->app().mode().enterOffgrid();
        QCOMPARE(aim(fx->app()), expected);
        QCOMPARE(aim(installed.app()), QStringLiteral("https://core.example|core on"));
        QVERIFY(!installed.app().apiSettings().coreDisabled);
    }
};
VEBRIN_TEST(TestApiConfig)

#include "api_config_test.moc"
