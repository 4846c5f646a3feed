// Entering and leaving a self-hosted session: the authentication answer, the order of a switch as
// observers see it, displaced accounts, the per-server forgetting, and a failed switch undone.
#include <QtTest>

#include "await.h"
#include "core/api/api_client.h"
#include "core/api/api_config.h"
#include "core/api/community_ws_pool.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/context/app_context.h"
#include "core/home/open_community.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/services/mention_patterns.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/offgrid_server_store.h"
#include "core/shell/offgrid_service.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;
using testsupport::makeJwt;

namespace {
OffgridServerInfo infoFor(const QString &url, const QString &serverId = QStringLiteral("s1"),
                          const QString &ownerId = QString())
{
    return OffgridServerInfo::fromJson(
        url,
        Json{{"server_id", serverId}, {"offgrid", true}, {"name", "Team"}, {"owner_id", ownerId}, {"icon_url", ""}});
}

QString yes(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

class TestOffgridSession : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;
    std::unique_ptr<testpeer::TestPeer> core;
    std::unique_ptr<testpeer::TestPeer> server;
    QString coreAccess;

    QString serverUrl() const { return OffgridServerStore::normalizeUrl(server->baseUrl()); }
    // The community server the app uses now: what a failed switch goes back to.
    QString communityInUse() const { return home::openCommunityUrl(fx->app().session().api()); }
    bool storedFor(const QString &url)
    {
        const QString ns = TokenManager::namespaceFor(url);
        return fx->secrets->entries.contains(TokenManager::keyFor(QStringLiteral("access_token"), ns));
    }
    // A saved account on the server, with its stored session and mention patterns.
    void savedAccount(const QString &userId, std::optional<QString> username)
    {
        OffgridBookmark b;
        b.url = serverUrl();
        b.userId = userId;
        b.username = username;
        b.lastChannelId = QStringLiteral("c9");
        fx->app().offgridServers().upsertNow(b);
        await(fx->secrets->write(
            TokenManager::keyFor(QStringLiteral("access_token"), TokenManager::namespaceFor(serverUrl())),
            QStringLiteral("old")));
        testsupport::session().mentionPatterns().setPatterns(serverUrl(), {QStringLiteral("ann")});
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        core = std::make_unique<testpeer::TestPeer>();
        server = std::make_unique<testpeer::TestPeer>();
        QVERIFY(core->listen() && server->listen());
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), core->baseUrl()}});
        await(ApiConfig::initApiClients(fx->app()));
        coreAccess = testsupport::jwtExpiringIn(3600, Json{{"sub", "core-user"}});
        await(fx->tokens().setTokens(coreAccess, QStringLiteral("core-refresh")));
    }
    void cleanup()
    {
        EnvFile::unload();
        server.reset();
        core.reset();
        fx.reset();
    }

    void readsTheAuthAnswer_data()
    {
        const QString token = makeJwt(Json{{"sub", "from-token"}});
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("read"); // access|refresh|user id|must change, or the failure
        QTest::newRow("full") << QByteArray(R"({"access_token":"a","refresh_token":"r","user":{"id":"u1",)"
                                            R"("must_change_password":true}})")
                              << "a|r|u1|1";
        QTest::newRow("number token and id")
            << QByteArray(R"({"access_token":12,"refresh_token":"r","user":{"id":7}})") << "12|r|7|0";
        QTest::newRow("must change as text") << QByteArray(R"({"access_token":"a","refresh_token":"r",)"
                                                           R"("user":{"id":"u","must_change_password":"true"}})")
                                             << "a|r|u|0";
        QTest::newRow("no user: the subject")
            << (R"({"access_token":")" + token.toUtf8() + R"(","refresh_token":"r"})") << token + "|r|from-token|0";
        QTest::newRow("user not an object")
            << (R"({"access_token":")" + token.toUtf8() + R"(","refresh_token":"r","user":"u"})")
            << token + "|r|from-token|0";
        QTest::newRow("id null: the subject")
            << (R"({"access_token":")" + token.toUtf8() + R"(","refresh_token":"r","user":{"id":null}})")
            << token + "|r|from-token|0";
        QTest::newRow("no subject either") << QByteArray(R"({"access_token":"a.b","refresh_token":"r"})") << "a.b|r||0";
        QTest::newRow("null refresh token")
            << QByteArray(R"({"access_token":"a","refresh_token":null})") << "500 invalid auth response";
        QTest::newRow("no access token") << QByteArray(R"({"refresh_token":"r"})") << "500 invalid auth response";
    }
    void readsTheAuthAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, read);
        QString got;
        try {
            const auto a = offgrid_session::readAuthAnswer(Json::parse(answer.toStdString()));
            got = QStringList{a.accessToken, a.refreshToken, a.userId, yes(a.mustChangePassword)}.join('|');
        } catch (const ApiException &e) {
            got = QString::number(e.status) + QLatin1Char(' ') + e.error;
        }
        QCOMPARE(got, read);
    }

    void switchesInOrder()
    {
        QStringList effects;
        QObject owner;
        const QString url = serverUrl();
        const QString access = makeJwt(Json{{"sub", "u1"}});
        const auto snapshot = [&] {
            const auto bookmark = fx->app().offgridServers().byUrlNow(url);
            const QString community = home::openCommunityUrl(fx->session().api());
            return QStringLiteral("mode=%1 core=%2 saved=%3 selected=%4 community=%5 socket=%6")
                .arg(toString(fx->app().mode().value()), fx->session().api().coreApi->disabled() ? "off" : "on",
                     yes(bookmark && bookmark->userId == QLatin1String("u1")),
                     yes(fx->app().offgridServers().lastSelectedUrlNow() == url),
                     community == url                                          ? QStringLiteral("server")
                     : community == fx->app().apiSettings().communityServerUrl ? QStringLiteral("default")
                                                                               : QStringLiteral("other"),
                     toString(fx->session().api().communityWs->state()).section(QLatin1Char('.'), 1));
        };
        fx->tokens().identity().listen(&owner, [&](const SessionIdentity &id) {
            effects << QStringLiteral("identity %1 %2: ")
                               .arg(id.storageNamespace == QLatin1String("core") ? "core" : "server",
                                    id.userId.value_or(QStringLiteral("-"))) +
                           snapshot();
        });
        fx->app().mode().notifier().listen(&owner,
                                           [&](AppMode) { effects << QStringLiteral("notified: ") + snapshot(); });

        const auto displaced =
            await(fx->app().offgrid().activateSession(infoFor(url), access, QStringLiteral("refresh-1"),
                                                      QStringLiteral("u1"), QStringLiteral("ann"), communityInUse()));
        QVERIFY(!displaced);
        // The server's socket authenticated with the new session.
        QVERIFY(server->waitForFrames(1));
        QCOMPARE(Json::parse(server->frames().first().toStdString())["token"], Json(access));

        effects << QStringLiteral("-- leave");
        await(offgrid_session::leaveOffgrid(fx->app()));
        QVERIFY(core->waitForSockets(1));
        QCOMPARE(effects,
                 (QStringList{
                     // Mode, central client, bookmark and selection are in place before the tokens;
                     // the server's socket connects only after them.
                     "identity server u1: mode=AppMode.offgrid core=off saved=1 selected=1 community=server "
                     "socket=disconnected",
                     "notified: mode=AppMode.offgrid core=off saved=1 selected=1 community=server socket=connected",
                     "-- leave",
                     // The server's socket is closed and the mode back before the tokens go.
                     "identity core -: mode=AppMode.core core=off saved=1 selected=1 community=default "
                     "socket=disconnected",
                     "identity core core-user: mode=AppMode.core core=on saved=1 selected=1 community=default "
                     "socket=disconnected",
                     "notified: mode=AppMode.core core=on saved=1 selected=1 community=default socket=disconnected",
                 }));
        QCOMPARE(fx->tokens().accessToken(), std::optional<QString>(coreAccess));
        // Leaving is not signing out of the server: bookmark and stored session stay.
        QVERIFY(storedFor(url));
    }

    void displacedAccounts_data()
    {
        QTest::addColumn<QString>("savedUser"); // "" none
        QTest::addColumn<QString>("savedName"); // "-" none
        QTest::addColumn<QString>("newUser");
        QTest::addColumn<QString>("displaced"); // "-" none
        QTest::newRow("same user") << "u1"
                                   << "ann"
                                   << "u1"
                                   << "-";
        QTest::newRow("saved without user") << ""
                                            << "ann"
                                            << "u2"
                                            << "-";
        QTest::newRow("new user unknown") << "u1"
                                          << "ann"
                                          << ""
                                          << "-";
        QTest::newRow("another user") << "u1"
                                      << "ann"
                                      << "u2"
                                      << "ann";
        QTest::newRow("another user, name unknown") << "u1"
                                                    << "-"
                                                    << "u2"
                                                    << "";
    }
    void displacedAccounts()
    {
        QFETCH(QString, savedUser);
        QFETCH(QString, savedName);
        QFETCH(QString, newUser);
        QFETCH(QString, displaced);
        const QString url = serverUrl();
        savedAccount(savedUser, savedName == QLatin1String("-") ? std::nullopt : std::optional<QString>(savedName));
        QStringList forgotten;
        fx->app().offgrid().registerServerStateForgetter(
            QStringLiteral("test"), 10, [&forgotten](QString u) -> QCoro::Task<> {
                forgotten << u + QStringLiteral(" patterns=") +
                                 QString::number(testsupport::session().mentionPatterns().patterns(u).size());
                co_return;
            });
        const auto result =
            await(fx->app().offgrid().activateSession(infoFor(url), makeJwt(Json{{"sub", "x"}}), QStringLiteral("r"),
                                                      newUser, QStringLiteral("bob"), communityInUse()));
        QCOMPARE(result.value_or(QStringLiteral("-")), displaced);
        const auto bookmark = fx->app().offgridServers().byUrlNow(url);
        QVERIFY(bookmark);
        QCOMPARE(bookmark->userId, newUser.isEmpty() ? savedUser : newUser);
        if (displaced == QLatin1String("-")) {
            QVERIFY(forgotten.isEmpty());
            QCOMPARE(bookmark->lastChannelId, std::optional<QString>(QStringLiteral("c9")));
        } else {
            // Forgotten in rank order: this one before the mention patterns.
            QCOMPARE(forgotten, QStringList{url + QStringLiteral(" patterns=1")});
            QVERIFY(!bookmark->lastChannelId);
            QCOMPARE(bookmark->username, std::optional<QString>(QStringLiteral("bob")));
        }
    }

    void purgeForgetsEveryServerState()
    {
        const QString url = serverUrl();
        const QString other = QStringLiteral("https://other.example");
        savedAccount(QStringLiteral("u1"), QStringLiteral("ann"));
        SessionContext &session = testsupport::session();
        ReadStateService &readState = session.readState();
        MentionPatternsService &patterns = session.mentionPatterns();
        const Json unread = Json::parse(R"({"channels":[{"channel_id":"c1","unread_count":3,"mention_count":2}]})");
        readState.applyUnreadReply(url, unread);
        readState.applyUnreadReply(other, unread);
        patterns.setPatterns(other, {QStringLiteral("bob")});
        await(fx->session().communityPool().sync({url}, std::nullopt));
        QVERIFY(fx->session().communityPool().pooledUrls().contains(url));
        // What later forgetters see of the server: the read state is gone before the patterns.
        const auto observe = [&](const QString &name, int rank, QStringList &into) {
            fx->app().offgrid().registerServerStateForgetter(name, rank, [&into](QString u) -> QCoro::Task<> {
                SessionContext &s = testsupport::session();
                into << QStringLiteral("unread=%1 patterns=%2")
                            .arg(s.readState().channel(u, QStringLiteral("c1")).has_value())
                            .arg(s.mentionPatterns().patterns(u).size());
                co_return;
            });
        };
        QStringList between;
        QStringList last;
        observe(QStringLiteral("test"), 15, between);
        observe(QStringLiteral("test last"), 30, last);
        QVERIFY(fx->app().offgrid().serverStateForgetters().contains(QStringLiteral("read state")));
        QVERIFY(fx->app().offgrid().serverStateForgetters().contains(QStringLiteral("mention patterns")));

        await(fx->app().offgrid().purgeOffgridServerState(url));

        QVERIFY(!storedFor(url));
        QCOMPARE(between, QStringList{QStringLiteral("unread=0 patterns=1")});
        QCOMPARE(last, QStringList{QStringLiteral("unread=0 patterns=0")});
        QVERIFY(!readState.channel(url, QStringLiteral("c1")));
        QCOMPARE(readState.getTotalMentionsForServer(url), 0);
        QVERIFY(patterns.patterns(url).isEmpty());
        // Other servers keep theirs.
        QCOMPARE(readState.channel(other, QStringLiteral("c1")), std::optional<ChannelUnread>(ChannelUnread{3, 2}));
        QCOMPARE(readState.getTotalMentionsForServer(other), 2);
        QCOMPARE(patterns.patterns(other), QSet<QString>{QStringLiteral("bob")});
        QVERIFY(!fx->session().communityPool().pooledUrls().contains(url));
        QCOMPARE(fx->tokens().accessToken(), std::optional<QString>(coreAccess)); // another namespace
    }

    void failedSwitchIsUndone()
    {
        const QString url = serverUrl();
        const QString communityBefore = home::openCommunityUrl(fx->session().api());
        savedAccount(QStringLiteral("u1"), QStringLiteral("ann"));
        fx->app().offgrid().registerServerStateForgetter(QStringLiteral("test"), 10, [](QString) -> QCoro::Task<> {
            throw std::runtime_error("state could not be forgotten");
            co_return;
        });
        QObject owner;
        QList<AppMode> heard;
        fx->app().mode().notifier().listen(&owner, [&](AppMode m) { heard << m; });
        bool failed = false;
        try {
            await(fx->app().offgrid().activateSession(infoFor(url), makeJwt(Json{{"sub", "u2"}}), QStringLiteral("r"),
                                                      QStringLiteral("u2"), QStringLiteral("bob"), communityBefore));
        } catch (const std::runtime_error &e) {
            failed = QString::fromUtf8(e.what()).contains(QLatin1String("could not be forgotten"));
        }
        QVERIFY(failed);
        QVERIFY(fx->app().mode().value() == AppMode::core);
        QVERIFY(!fx->session().api().coreApi->disabled());
        QCOMPARE(fx->tokens().storageNamespace(), std::optional<QString>());
        QCOMPARE(fx->tokens().accessToken(), std::optional<QString>(coreAccess));
        QCOMPARE(home::openCommunityUrl(fx->session().api()), communityBefore);
        QVERIFY(!fx->prefs->contains(QStringLiteral("app_mode")));
        QVERIFY(heard.isEmpty() || heard.last() == AppMode::core);
    }

    void enterFromAnAnswer()
    {
        const QString url = serverUrl();
        // Registration claimed the server: the info without an owner is fetched again.
        server->route("GET", "/info", Reply::json(200, R"({"server_id":"s1","offgrid":true,"owner_id":"o1"})"));
        const Json answer = Json::parse(R"({"access_token":"a","refresh_token":"r",
                                             "user":{"id":"u1","must_change_password":true}})");

        // A screen gone during the refresh: nothing changes.
        const auto cancelled = await(offgrid_session::enterOffgridSession(
            fx->app().offgrid(), [] { return true; }, infoFor(url), answer, QStringLiteral("ann"), communityInUse()));
        QVERIFY(!cancelled);
        QCOMPARE(server->count("GET", "/info"), 1);
        QVERIFY(fx->app().mode().value() == AppMode::core);
        QVERIFY(!fx->app().offgridServers().byUrlNow(url));

        const auto result = await(offgrid_session::enterOffgridSession(
            fx->app().offgrid(), [] { return false; }, infoFor(url), answer, QStringLiteral("ann"), communityInUse()));
        QVERIFY(result);
        QCOMPARE(result->serverId, QStringLiteral("s1"));
        QCOMPARE(result->url, url);
        QVERIFY(result->mustChangePassword);
        QVERIFY(!result->displacedUsername);
        QCOMPARE(fx->app().offgridServers().byUrlNow(url)->ownerId, QStringLiteral("o1"));

        // A refreshed info of another server is ignored; one with an owner is not fetched again.
        server->route("GET", "/info", Reply::json(200, R"({"server_id":"other","offgrid":true,"owner_id":"o2"})"));
        QCOMPARE(await(offgrid_session::infoAfterAuth(fx->app().offgrid(), infoFor(url))).serverId(),
                 QStringLiteral("s1"));
        QCOMPARE(await(offgrid_session::infoAfterAuth(fx->app().offgrid(), infoFor(url, "s1", "o1"))).ownerId(),
                 QStringLiteral("o1"));
        QCOMPARE(server->count("GET", "/info"), 3);
    }
};

VEBRIN_TEST(TestOffgridSession)
#include "offgrid_session_test.moc"
