// The server list cache in its blob file: owner and version checks, the 200-server cap, saves that
// change nothing, the wipe at sign-out, and the start-up load that combines it with the network.
#include <QtTest>

#include <QFile>

#include "await.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/community/server_list_cache.h"
#include "core/services/community/server_service.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {
// Ids run from s0 to s(n-1) with positions to match. Two calls with the same n give equal lists,
// which the test for unchanged saves relies on.
QList<Server> makeServers(int n)
{
    QList<Server> list;
    for (int i = 0; i < n; ++i)
        list.push_back(Server::fromJson(Json{{"id", "s" + std::to_string(i)}, {"name", "S"}, {"position", i}}));
    return list;
}
// Reduces a list to its ids in order, so comparisons check both the selection and the sequence.
QStringList ids(const QList<Server> &servers)
{
    QStringList out;
    for (const Server &s : servers)
        out << s.id();
    return out;
}
} // namespace

// Drives the app's own cache object and looks at its file directly, since some rules show on disk
// alone: a save that writes nothing, or a wipe. Text written by hand tests loading, saves followed
// by loads test the round trip, and loadServerList ties the cache to a scripted network reply. The
// user "me" is signed in before each test, because a save for anyone else is dropped.
class TestServerListCache : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    ServerListCache &cache() { return fx->app().serverListCache(); }
    // Has to name the file the cache itself uses; the existence checks would mean nothing for
    // another path.
    QString blobPath() { return fx->dir.filePath(QStringLiteral("device_settings/server_list_cache.txt")); }
    // Puts text into the file without going through the cache, creating the folder first because
    // nothing may have been saved yet. The file is closed at the end of the function, so its
    // content is on disk before the next load.
    void writeBlob(const QByteArray &text)
    {
        QDir().mkpath(fx->dir.filePath(QStringLiteral("device_settings")));
        QFile f(blobPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // A write ends the client's short sharing of identical GETs.
    void endGetSharing()
    {
        // The answer is irrelevant; what counts is that a write goes through the same client as
        // the GETs.
        peer->route("POST", "/noop", Reply::json(200, "{}"));
        await(fx->session().api().coreApi->post(QStringLiteral("/noop")));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
    }
    void cleanup() { stopPeerSession(); }

    void ownerAndVersionChecks_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<int>("servers"); // -1: no cached list
        QTest::newRow("sound") << QByteArray(R"({"v":1,"uid":"me","servers":[{"id":"a"},{"id":"b"}]})") << 2;
        QTest::newRow("other version") << QByteArray(R"({"v":2,"uid":"me","servers":[{"id":"a"}]})") << -1;
        QTest::newRow("other user") << QByteArray(R"({"v":1,"uid":"you","servers":[{"id":"a"}]})") << -1;
        QTest::newRow("servers not a list") << QByteArray(R"({"v":1,"uid":"me","servers":{}})") << -1;
        // The 7 is skipped and the object kept, so a bad element costs itself, while a wrong type
        // for the whole list in the row above costs the list.
        QTest::newRow("an object and a number") << QByteArray(R"({"v":1,"uid":"me","servers":[{"id":"a"},7]})") << 1;
        QTest::newRow("malformed") << QByteArray(R"({"v":1,)") << -1;
        QTest::newRow("empty file") << QByteArray() << -1;
    }
    void ownerAndVersionChecks()
    {
        QFETCH(QByteArray, blob);
        QFETCH(int, servers);
        writeBlob(blob);
        const auto loaded = await(cache().load(QStringLiteral("me")));
        // Uses -1 for no cached list, so that it cannot be mistaken for a cached list with no
        // servers, which would be 0.
        QCOMPARE(loaded ? int(loaded->size()) : -1, servers);
        QVERIFY(QFile::exists(blobPath())); // a blob that does not fit is left alone
    }

    void capsAndSkipsUnchangedSaves()
    {
        await(cache().save(QStringLiteral("me"), makeServers(250)));
        const auto stored = await(cache().load(QStringLiteral("me")));
        QCOMPARE(stored->size(), ServerListCache::kMaxServers);
        // The cap keeps the front of the list: of s0 to s249 the first 200 stay, and the last of
        // those is s199.
        QCOMPARE(stored->last().id(), QStringLiteral("s199"));
        const Json text = *json::parse([this] {
            QFile f(blobPath());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }());
        // Compares the stored text of one server, so names, order and defaults of the fields are
        // all fixed here. makeServers sets id, name and position; the other values are the
        // defaults of a server read without them.
        QCOMPARE(json::dumpText(Json(text["servers"][0])), QStringLiteral(R"({"id":"s0","owner_id":"","name":"S","slug":"",)"
                                                                        R"("api_url":"","is_public":false,"online":false,)"
                                                                        R"("is_official":false,"brazled":true,"position":0})"));

        // The same list again (after a load or a save) does not touch the file.
        QVERIFY(QFile::remove(blobPath()));
        await(cache().save(QStringLiteral("me"), makeServers(250)));
        QVERIFY(!QFile::exists(blobPath()));
        // A changed list does.
        await(cache().save(QStringLiteral("me"), makeServers(3)));
        QCOMPARE(await(cache().load(QStringLiteral("me")))->size(), 3);
        // A save for someone who is not signed in is dropped.
        await(cache().save(QStringLiteral("you"), makeServers(5)));
        // Still the three servers of "me", so the dropped save neither replaced the list nor
        // emptied it.
        QCOMPARE(await(cache().load(QStringLiteral("me")))->size(), 3);
    }

    void signOutWipesTheBlob()
    {
        await(cache().save(QStringLiteral("me"), makeServers(2)));
        QVERIFY(QFile::exists(blobPath()));
        await(fx->tokens().clearTokens(QStringLiteral("test")));
        // Polled, because the file may still be there at the moment clearTokens returns.
        QTRY_VERIFY(!QFile::exists(blobPath()));
    }

    void startupLoadCombinesCacheAndNetwork()
    {
        // The cached ids s0 and s1 differ from the ids the network replies use, so each result
        // shows its source.
        await(cache().save(QStringLiteral("me"), makeServers(2)));
        SessionContext &session = fx->session();
        // Records the ids of every call of the callback, so the test sees how often the cached
        // list was shown and not just what was in it.
        QList<QStringList> shown;
        auto onCached = [&shown](QList<Server> servers) -> QCoro::Task<> {
            shown.push_back(ids(servers));
            co_return;
        };

        // The network answers late: the cached list is shown first, the fresh one saved.
        peer->route("GET", "/me/servers", Reply::json(200, R"({"servers":[{"server":{"id":"n1"}}]})").delay(200));
        // The last two arguments are the fallback list and the user id. The fallback is empty
        // here, since both the cache and the network deliver.
        ServerListLoad load = await(loadServerList(session.servers(), session.app().serverListCache(), session.app(), onCached, {}, QStringLiteral("me")));
        QCOMPARE(shown, (QList<QStringList>{{"s0", "s1"}}));
        QCOMPARE(ids(load.servers), QStringList{"n1"});
        QVERIFY(!load.failed());
        QCOMPARE(ids(*await(cache().load(QStringLiteral("me")))), QStringList{"n1"});

        // The network fails: the cached list, marked failed; nothing saved.
        peer->route("GET", "/me/servers", Reply::json(500, R"({"error":"x"})"));
        // Without this the load below could be given the earlier n1 reply in place of the 500.
        endGetSharing();
        shown.clear();
        load = await(loadServerList(session.servers(), session.app().serverListCache(), session.app(), onCached, makeServers(1), QStringLiteral("me")));
        // The fallback passed in would give s0, so n1 proves that the cache goes ahead of it. It
        // also shows that the failure did not overwrite what the first load had saved.
        QCOMPARE(ids(load.servers), QStringList{"n1"});
        QVERIFY(load.failed());

        // No cache and a failure: the caller's fallback.
        await(cache().clear());
        load = await(loadServerList(session.servers(), session.app().serverListCache(), session.app(), onCached, makeServers(1), QStringLiteral("me")));
        QCOMPARE(ids(load.servers), QStringList{"s0"});
        QVERIFY(load.failed());

        // Without a user id nothing is read or written.
        peer->route("GET", "/me/servers", Reply::json(200, R"({"servers":[{"server":{"id":"n2"}}]})"));
        endGetSharing();
        shown.clear();
        // A missing user id does not stop the network read: n2 is returned, but no cached list is
        // shown and no file appears.
        load = await(loadServerList(session.servers(), session.app().serverListCache(), session.app(), onCached, {}, std::nullopt));
        QCOMPARE(ids(load.servers), QStringList{"n2"});
        QVERIFY(shown.isEmpty());
        QVERIFY(!QFile::exists(blobPath()));
    }
};

VEBRIN_TEST(TestServerListCache)
#include "community_cache_test.moc"
