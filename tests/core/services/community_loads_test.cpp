// Shared loads of the community services against a scripted server with a replaced clock: the
// channel list shared while it runs and reused once within three seconds; the member list merged,
// reused within its age limit and revalidated by ETag; the owner's fallbacks; bot members.
#include <QtTest>

#include "await.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/cache/cache_manager.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/member_service.h"
#include "core/services/community/member_store.h"
#include "core/services/community/server_service.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;
using namespace std::chrono_literals;

namespace {
QByteArray membersJson(int n, bool withBot = false)
{
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(
            Json{{"id", "m" + std::to_string(i)}, {"user_id", "u" + std::to_string(i)}, {"nickname", "Nick"}});
    if (withBot)
        list.push_back(Json{{"id", "mb"}, {"user_id", "bot1"}, {"is_bot", true}, {"nickname", "Helper"}});
    return json::dump(Json{{"members", list}});
}
QByteArray profilesJson(const QStringList &ids)
{
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(Json{{"id", id}, {"username", "name_" + id.toStdString()}});
    return json::dump(Json{{"profiles", list}});
}
QStringList ownersOf(const QList<Member> &members)
{
    QStringList out;
    for (const Member &m : members)
        if (m.isOwner())
            out << m.userId();
    return out;
}
} // namespace

class TestCommunityLoads : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    qint64 m_now = 1000000;

    ChannelService &channels() { return fx->session().channels(); }
    CommunityTarget at(const QString &serverId) const { return CommunityTarget::atUrl(peer->baseUrl(), serverId); }
    ServerService &servers() { return fx->session().servers(); }
    MemberService &members() { return fx->session().members(); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        m_now = 1000000;
        fx->app().setClock([this] { return m_now; });
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl()));
        peer->route("POST", "/profiles/batch", Reply::json(200, profilesJson({"u0", "u1", "u2"})));
        peer->route("GET", "/servers/s1", Reply::json(200, R"({"id":"s1","owner_id":"u1"})"));
    }
    void cleanup() { stopPeerSession(); }

    void sharedChannelLoads_data()
    {
        QTest::addColumn<qint64>("laterMs");
        QTest::addColumn<int>("requests");
        QTest::newRow("2 s later: reused") << qint64(2000) << 1;
        QTest::newRow("3 s later: reused") << qint64(3000) << 1;
        QTest::newRow("4 s later: fetched") << qint64(4000) << 2;
    }
    void sharedChannelLoads()
    {
        QFETCH(qint64, laterMs);
        QFETCH(int, requests);
        peer->route("GET", "/channels",
                    Reply::json(200, R"({"channels":[{"id":"c1","name":"general"}],"pinned_threads":[)"
                                     R"({"id":"t1","name":"faq","parent_channel_id":"c1"},{"id":"t2","name":"x"},7]})")
                        .delay(50));
        // Two loads while one runs share it.
        auto first = channels().loadChannelsResult(at(QStringLiteral("s1")), true);
        auto second = channels().loadChannelsResult(at(QStringLiteral("s1")), true);
        const ChannelLoadResult a = await(std::move(first));
        const ChannelLoadResult b = await(std::move(second));
        QCOMPARE(peer->count("GET", "/channels"), 1);
        QCOMPARE(a.channels.size(), 1);
        QCOMPARE(b.channels.first().id(), QStringLiteral("c1"));
        QCOMPARE(a.pinnedByParent->value("c1").size(), 1); // the thread without a parent and the number are left out
        QCOMPARE(channels().knownChannelNames().value("t1"), QStringLiteral("faq"));

        m_now += laterMs;
        const ChannelLoadResult later = await(channels().loadChannelsResult(at(QStringLiteral("s1")), true));
        QCOMPARE(later.channels.size(), 1);
        QCOMPARE(peer->count("GET", "/channels"), requests);
        // A finished load is reused once only: after a reuse the next load fetches, after a fetch
        // the next load reuses that fetch.
        await(channels().loadChannelsResult(at(QStringLiteral("s1")), true));
        QCOMPARE(peer->count("GET", "/channels"), 2);
        // Another server id (same base URL) never shares.
        await(channels().loadChannelsResult(at(QStringLiteral("s2")), true));
        QCOMPARE(peer->count("GET", "/channels"), 3);
    }

    // A server listing a flood of pinned threads: a channel keeps the first few, a thread list the
    // first thousand, and only kept threads are named.
    void pinnedThreadFloodsAreCut()
    {
        Json pinned = Json::array();
        for (int i = 0; i < 99000; ++i)
            pinned.push_back(Json{{"id", QStringLiteral("t%1").arg(i).toStdString()},
                                  {"name", "spam"},
                                  {"type", "text"},
                                  {"parent_channel_id", i % 2 ? "c1" : "c2"}});
        QHash<QString, QString> names;
        const auto grouped = ChannelService::groupPinnedThreads(pinned, &names);
        QVERIFY(grouped);
        QCOMPARE(grouped->value(QStringLiteral("c1")).size(), ChannelService::kMaxPinnedPerChannel);
        QCOMPARE(grouped->value(QStringLiteral("c2")).size(), ChannelService::kMaxPinnedPerChannel);
        QCOMPARE(grouped->value(QStringLiteral("c2")).front().id(), QStringLiteral("t0"));
        QCOMPARE(names.size(), 2 * ChannelService::kMaxPinnedPerChannel);

        peer->route("GET", "/threads", testpeer::Reply::json(200, json::dump(Json{{"threads", pinned}})));
        const ListLoad<Channel> all = await(fx->session().channels().loadAllThreads(CommunityTarget::atUrl(peer->baseUrl())));
        QVERIFY(!all.failed());
        QCOMPARE(std::size_t(all.items.size()), ChannelService::kMaxThreads);
    }

    void failedChannelLoadIsNotReused()
    {
        peer->routeOnce("GET", "/channels", Reply::json(500, R"({"error":"x"})"));
        peer->route("GET", "/channels", Reply::json(200, R"({"channels":[{"id":"c1","name":"general"}]})"));
        const ChannelLoadResult failed = await(channels().loadChannelsResult(at(QStringLiteral("s1")), true));
        QVERIFY(failed.failed());
        QVERIFY(failed.channels.isEmpty());
        const ChannelLoadResult again = await(channels().loadChannelsResult(at(QStringLiteral("s1")), true));
        QVERIFY(!again.failed());
        QVERIFY(!again.pinnedByParent.has_value()); // no "pinned_threads" in the reply
        QCOMPARE(peer->count("GET", "/channels"), 2);
    }

    // A load that finished before this client changed a channel or thread is not handed out again.
    void loadBeforeAWriteIsNotReused()
    {
        peer->route("GET", "/channels", Reply::json(200, R"({"channels":[{"id":"c1","name":"general"}]})"));
        peer->route("PATCH", "/channels/c1", Reply::json(200, R"({"id":"c1","name":"general","position":3})"));
        peer->route("PATCH", "/threads/t1/pin", Reply::json(200, R"({"ok":true})"));
        await(channels().loadChannelsResult(at(QStringLiteral("s1")), true));
        ChannelUpdate move;
        move.position = 3;
        QVERIFY(await(channels().updateChannel(at(QStringLiteral("s1")), QStringLiteral("c1"), move)));
        await(channels().loadChannelsResult(at(QStringLiteral("s1")), true));
        QCOMPARE(peer->count("GET", "/channels"), 2);
        QVERIFY(await(channels().pinThread(at(QStringLiteral("s1")), QStringLiteral("t1"), false)));
        await(channels().loadChannelsResult(at(QStringLiteral("s1")), true));
        QCOMPARE(peer->count("GET", "/channels"), 3);
    }

    void membersAreMergedReusedAndRevalidated()
    {
        int bodies = 0;
        peer->routeHandler("GET", "/members", [&bodies](const testpeer::Request &r) {
            if (r.header("if-none-match") == "\"v1\"")
                return Reply::empty(304);
            ++bodies;
            return Reply::json(200, membersJson(3)).header("ETag", "\"v1\"").delay(30);
        });
        // The session's own overlays: the views of merged profiles hear of each member list stored.
        reactive::ValueNotifier<int> &overlaysChanged = fx->session().caches().memberOverlaysChanged;
        int heard = 0;
        QObject owner;
        overlaysChanged.listen(&owner, [&heard](const int &) { ++heard; });
        auto first = members().loadMembers(at(QStringLiteral("s1")));
        auto second = members().loadMembers(at(QStringLiteral("s1")));
        const QList<Member> a = await(std::move(first)).items;
        const QList<Member> b = await(std::move(second)).items;
        QCOMPARE(peer->count("GET", "/members"), 1);
        QCOMPARE(overlaysChanged.value(), 1);
        QCOMPARE(heard, 1);
        QCOMPARE(a.size(), 3);
        QCOMPARE(b.size(), 3);
        QCOMPARE(ownersOf(a), QStringList{"u1"});
        QCOMPARE(a[0].profile()->username(), QStringLiteral("name_u0"));
        const QString key = CacheManager::overlayKey(peer->baseUrl(), QStringLiteral("u2"));
        QCOMPARE(fx->session().caches().memberOverlays.get(key)->nickname.value_or(QString()), QStringLiteral("Nick"));

        // Within maxAge: no request at all.
        m_now += 10000;
        QCOMPARE(await(members().loadMembers(at(QStringLiteral("s1")), 30s)).items.size(), 3);
        QCOMPARE(peer->count("GET", "/members"), 1);
        // Without maxAge: a conditional request answered 304 gives the kept list.
        const QList<Member> revalidated = await(members().loadMembers(at(QStringLiteral("s1")))).items;
        QCOMPARE(peer->count("GET", "/members"), 2);
        QCOMPARE(bodies, 1);
        QCOMPARE(peer->requests("GET", "/members").last().header("if-none-match"), QByteArray("\"v1\""));
        QCOMPARE(revalidated.size(), 3);
        QCOMPARE(revalidated[2].nickname().value_or(QString()), QStringLiteral("Nick"));
        // Each 304 is read from a copy: a third one gives the same content again.
        QCOMPARE(await(members().loadMembers(at(QStringLiteral("s1")))).items.size(), 3);
        // A list exactly maxAge old is still reused; one past it is loaded again.
        m_now += 30000;
        QCOMPARE(await(members().loadMembers(at(QStringLiteral("s1")), 30s)).items.size(), 3);
        QCOMPARE(peer->count("GET", "/members"), 3);
        m_now += 1000;
        QVERIFY(!await(members().loadMembers(at(QStringLiteral("s1")), 30s)).failed());
        QCOMPARE(peer->count("GET", "/members"), 4);

        // An unchanged list (304) still follows a new owner, and profiles refreshed since.
        peer->route("GET", "/servers/s1", Reply::json(200, R"({"id":"s1","owner_id":"u2"})"));
        m_now += 2000; // past the client's sharing of identical GETs, profiles still fresh
        QCOMPARE(ownersOf(await(members().loadMembers(at(QStringLiteral("s1")))).items), QStringList{"u2"});
        peer->route("POST", "/profiles/batch",
                    Reply::json(200,
                                R"({"profiles":[{"id":"u0","username":"renamed"},{"id":"u1","username":"name_u1"},)"
                                R"({"id":"u2","username":"name_u2"}]})"));
        m_now += 60000; // the cached profiles have expired
        const QList<Member> changed = await(members().loadMembers(at(QStringLiteral("s1")))).items;
        QCOMPARE(bodies, 1);
        QCOMPARE(ownersOf(changed), QStringList{"u2"});
        QCOMPARE(changed[0].profile()->username(), QStringLiteral("renamed"));
        QCOMPARE(changed[1].profile()->username(), QStringLiteral("name_u1"));
        QCOMPARE(changed[2].nickname().value_or(QString()), QStringLiteral("Nick"));
    }

    // A loaded list comes with the store made as it arrived: the same one for the list and for a
    // reuse of it, never for another list (an edited copy gets its own).
    void aLoadedListComesWithItsStore()
    {
        peer->route("GET", "/members", Reply::json(200, membersJson(3)));
        const QList<Member> list = await(members().loadMembers(at(QStringLiteral("s1")))).items;
        const std::shared_ptr<const MemberStore> store = members().storeOf(list);
        QVERIFY(store->holds(list));
        QCOMPARE(members().storeOf(list), store);
        QCOMPARE(int(store->facts().size()), 3);
        QCOMPARE(store->ownerIndex(), 1); // u1 owns s1
        m_now += 1000;
        QCOMPARE(members().storeOf(await(members().loadMembers(at(QStringLiteral("s1")), 30s)).items), store);
        QList<Member> edited = list;
        edited.removeLast();
        const std::shared_ptr<const MemberStore> other = members().storeOf(edited);
        QVERIFY(other != store);
        QVERIFY(other->holds(edited));
        QCOMPARE(int(other->facts().size()), 2);
    }

    void emptyListIsNeverReused()
    {
        peer->route("GET", "/members", Reply::json(200, R"({"members":[]})"));
        QVERIFY(await(members().loadMembers(at(QStringLiteral("s1")), 30s)).items.isEmpty());
        QVERIFY(await(members().loadMembers(at(QStringLiteral("s1")), 30s)).items.isEmpty());
        QCOMPARE(peer->count("GET", "/members"), 2);
        QCOMPARE(peer->count("POST", "/profiles/batch"), 0);
    }

    void ownerFallbacks_data()
    {
        QTest::addColumn<bool>("earlierList"); // a previous member list of the same server
        QTest::addColumn<bool>("serverList");  // the server list names the owner
        QTest::addColumn<QStringList>("owners");
        QTest::newRow("previous list") << true << false << QStringList{"u1"};
        QTest::newRow("server list") << false << true << QStringList{"u2"};
        QTest::newRow("no fallback") << false << false << QStringList();
    }
    void ownerFallbacks()
    {
        QFETCH(bool, earlierList);
        QFETCH(bool, serverList);
        QFETCH(QStringList, owners);
        peer->route("GET", "/members", Reply::json(200, membersJson(3)));
        if (earlierList)
            QCOMPARE(ownersOf(await(members().loadMembers(at(QStringLiteral("s1")))).items), QStringList{"u1"});
        if (serverList) {
            peer->route("GET", "/me/servers",
                        Reply::json(200, R"({"servers":[{"server":{"id":"s1","owner_id":"u2"}}]})"));
            await(servers().loadServers());
        }
        peer->route("GET", "/servers/s1", Reply::json(500, R"({"error":"down"})"));
        QCOMPARE(ownersOf(await(members().loadMembers(at(QStringLiteral("s1")))).items), owners);
    }

    void failedListFallsBackToTheLastOfTheSameServer()
    {
        peer->route("GET", "/members", Reply::json(200, membersJson(2)));
        QCOMPARE(await(members().loadMembers(at(QStringLiteral("s1")))).items.size(), 2);
        peer->route("GET", "/members", Reply::json(500, R"({"error":"x"})"));
        const ListLoad<Member> failed = await(members().loadMembers(at(QStringLiteral("s1"))));
        QVERIFY(failed.failed());
        QCOMPARE(failed.items.size(), 2);
        const ListLoad<Member> other = await(members().loadMembers(at(QStringLiteral("s2"))));
        QVERIFY(other.failed());
        QCOMPARE(other.items.size(), 0);
        // A failed load is not reused within the age limit: the next load asks again.
        peer->route("GET", "/members", Reply::json(200, membersJson(1)));
        const ListLoad<Member> again = await(members().loadMembers(at(QStringLiteral("s2")), 30s));
        QVERIFY(!again.failed());
        QCOMPARE(again.items.size(), 1);
    }

    void botMembersGetBotProfilesAndClans()
    {
        peer->route("GET", "/members", Reply::json(200, membersJson(1, true)));
        peer->route("POST", "/bots/clans",
                    Reply::json(200, R"({"clans":{"bot1":{"clan_tag":"ABC","worn_banner_id":"b1"}}})"));
        const QList<Member> list = await(members().loadMembers(at(QStringLiteral("s1")))).items;
        QCOMPARE(list.size(), 2);
        QVERIFY(list[1].isBot());
        QVERIFY(list[1].profile().has_value()); // no user profile: the bot map
        const auto request = peer->requests("POST", "/bots/clans");
        QCOMPARE(request.size(), 1);
        QCOMPARE(*json::parse(request.first().body), (Json{{"bot_ids", {"bot1"}}}));
        QCOMPARE(fx->session().cosmetics().clanOf("bot1")->tag, QStringLiteral("ABC"));

        // Clans that are no object are a broken answer and change nothing; a bot without an
        // entry in a real answer wears nothing.
        fx->session().cosmetics().applyBotClans({"bot1", ""}, Json::array());
        QCOMPARE(fx->session().cosmetics().clanOf("bot1")->tag, QStringLiteral("ABC"));
        fx->session().cosmetics().applyBotClans({"bot1", ""}, Json::object());
        QVERIFY(!fx->session().cosmetics().clanOf("bot1").has_value());
        QVERIFY(!fx->session().cosmetics().bannerOf("bot1").has_value());
    }
};

VEBRIN_TEST(TestCommunityLoads)
#include "community_loads_test.moc"
