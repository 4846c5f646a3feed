// The process-wide clients: core set-up from the environment file, the community client
// registry, the current community socket and attachment URLs.
#include <QtTest>

#include "await.h"
#include "core/api/api_client.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/context/app_context.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "log_capture.h"
#include "session_fixture.h"
#include "test_peer.h"
#include "test_registry.h"

using testsupport::await;

class TestApiConfig : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;

    void start(const QString &coreUrl)
    {
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), coreUrl}});
        await(ApiConfig::initApiClients());
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
    }
    void cleanup()
    {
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
        fx->secrets->holdReads = true;
        testsupport::LogCapture log;
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), QStringLiteral("https://core.example")}});
        await(ApiConfig::initApiClients(std::chrono::milliseconds(50)));
        QVERIFY(ApiConfig::coreConfigured());
        QVERIFY(!TokenManager::instance().isAuthenticated());
        QVERIFY2(log.contains(QStringLiteral("[ApiConfig] session restore still waiting after 50ms")),
                 qPrintable(log.lines().join('\n')));

        fx->secrets->releaseReads();
        QTRY_VERIFY(TokenManager::instance().isAuthenticated());
        QTRY_VERIFY(log.contains(QStringLiteral("[ApiConfig] session restore done, status=AuthStatus.authenticated")));
    }

    void coreUrlLosesTrailingSlashes()
    {
        start(QStringLiteral("https://core.example//"));
        QVERIFY(ApiConfig::coreConfigured());
        QCOMPARE(ApiConfig::coreApi().baseUrl(), QStringLiteral("https://core.example/"));
        QCOMPARE(ApiConfig::communityServerUrl(), QStringLiteral("https://core.example"));
        QCOMPARE(ApiConfig::currentCommunityBaseUrl(), QStringLiteral("https://core.example"));
        QCOMPARE(ApiConfig::communityWs().baseUrl(), QStringLiteral("https://core.example"));
    }

    void unconfiguredCoreRefusesRequests()
    {
        start(QString());
        QVERIFY(!ApiConfig::coreConfigured());
        try {
            await(ApiConfig::coreApi().get(QStringLiteral("/profiles/me")));
            QFAIL("expected NetworkException");
        } catch (const NetworkException &e) {
            QCOMPARE(e.message, QStringLiteral("core server not configured"));
        }
        AppContext::current().mode().enterOffgrid();
        try {
            await(ApiConfig::communityApi()->get(QStringLiteral("/channels")));
            QFAIL("expected NetworkException");
        } catch (const NetworkException &e) {
            QCOMPARE(e.message, QStringLiteral("no community server selected"));
        }
    }

    void registryKeepsTwelve()
    {
        start(QStringLiteral("https://core.example"));
        auto first = ApiConfig::apiClientFor(QStringLiteral("https://s0.example"));
        for (int i = 1; i < 13; ++i)
            ApiConfig::apiClientFor(QStringLiteral("https://s%1.example").arg(i));
        QVERIFY(first->closed());
        QCOMPARE(ApiConfig::registryKeys().size(), 12);
        auto again = ApiConfig::apiClientFor(QStringLiteral("https://s0.example"));
        QVERIFY(again != first);
        QVERIFY(!again->closed());
    }

    void busyEvictedClientClosesWhenIdle()
    {
        testpeer::TestPeer peer;
        QVERIFY(peer.listen());
        peer.route("GET", "/slow", testpeer::Reply::json(200, "{}").delay(150));
        start(QStringLiteral("https://core.example"));
        auto busy = ApiConfig::apiClientFor(peer.baseUrl());
        auto pending = async::SharedTask<Json>::start(busy->get(QStringLiteral("/slow")));
        QTRY_COMPARE(busy->inFlight(), 1);
        for (int i = 1; i < 13; ++i)
            ApiConfig::apiClientFor(QStringLiteral("https://s%1.example").arg(i));
        QVERIFY(!busy->closed());
        QVERIFY(busy->closeWhenIdle());
        await(pending.result());
        QVERIFY(busy->closed());
    }

    void registryKeys()
    {
        start(QStringLiteral("https://core.example"));
        const QString u = QStringLiteral("https://community.example");
        QVERIFY(ApiConfig::apiClientFor(u) != ApiConfig::apiClientFor(u, u));
        await(ApiConfig::setCurrentCommunityBaseUrl(u, /*isServerOnline=*/false));
        QCOMPARE(ApiConfig::communityApi(), ApiConfig::apiClientFor(u));
        ApiConfig::disposeCommunityApis();
        QVERIFY(ApiConfig::registryKeys().isEmpty());
    }

    void currentCommunitySocket()
    {
        start(QStringLiteral("https://core.example"));
        const qint64 epoch = ApiConfig::communityWsEpoch().value();
        const QString u = QStringLiteral("https://community.example");
        await(ApiConfig::setCurrentCommunityBaseUrl(u, false));
        QCOMPARE(ApiConfig::communityWsEpoch().value(), epoch + 1);
        QCOMPARE(ApiConfig::communityWs().baseUrl(), u);
        // The same URL keeps the socket.
        WsClient *socket = &ApiConfig::communityWs();
        await(ApiConfig::setCurrentCommunityBaseUrl(QStringLiteral("  ") + u, false));
        QCOMPARE(&ApiConfig::communityWs(), socket);
        QCOMPARE(ApiConfig::communityWsEpoch().value(), epoch + 1);
        // A placeholder selects no server: back to the central service's URL, not connected.
        await(ApiConfig::setCurrentCommunityBaseUrl(QStringLiteral("https://pending-abc.local"), true));
        QCOMPARE(ApiConfig::communityWs().baseUrl(), QStringLiteral("https://core.example"));
        QCOMPARE(ApiConfig::communityWsEpoch().value(), epoch + 2);
        QCOMPARE(toString(ApiConfig::communityWs().state()), toString(WsConnectionState::disconnected));
        QCOMPARE(ApiConfig::currentCommunityBaseUrl(), QStringLiteral("https://core.example"));
    }

    void attachmentUrls_data()
    {
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative") << false << "https://c.example" << "files/a.png" << "https://c.example/files/a.png";
        QTest::newRow("rooted") << false << "https://c.example" << "/files/a.png" << "https://c.example/files/a.png";
        QTest::newRow("absolute") << false << "https://c.example" << " https://cdn.example/a.png "
                                  << "https://cdn.example/a.png";
        QTest::newRow("core fallback") << false << "" << "x.png" << "https://core.example/x.png";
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
            AppContext::current().mode().enterOffgrid();
        await(ApiConfig::setCurrentCommunityBaseUrl(current.isEmpty() ? std::nullopt : std::optional<QString>(current), false));
        QCOMPARE(ApiConfig::resolveAttachmentUrl(path), expected);
    }

    void offgridStartUsesTheLastServersSession()
    {
        const QString server = QStringLiteral("https://home.example");
        QVERIFY(fx->prefs->setValue(QStringLiteral("app_mode"), "offgrid"));
        QVERIFY(
            fx->prefs->setValue(QStringLiteral("offgrid_servers"), Json::array({Json{{"url", server.toStdString()}}})));
        AppContext::current().mode().restore();
        start(QStringLiteral("https://core.example"));
        QCOMPARE(TokenManager::instance().storageNamespace(), std::optional<QString>(TokenManager::namespaceFor(server)));
        QCOMPARE(ApiConfig::currentCommunityBaseUrl(), server);
        QCOMPARE(ApiConfig::communityWs().baseUrl(), server);
        QVERIFY(ApiConfig::coreApi().disabled());
        QVERIFY(!ApiConfig::botsEnabled());
    }
};
VEBRIN_TEST(TestApiConfig)

#include "api_config_test.moc"
