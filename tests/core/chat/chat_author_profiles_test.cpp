// Authors of loaded messages without a profile are fetched and put on their messages: a definite
// not-found marks the author deleted, a failed fetch leaves the message as it was and is tried
// again with the next page. Own messages carry the own name whether or not anything had read the
// own profile before (an account restored late, after its keyring was unlocked).
#include <QtTest>

#include "chat/chat_fixture.h"
#include "core/cache/cache_manager.h"
#include "core/chat/channel_chat_state.h"
#include "core/context/state_services.h"
#include "core/l10n/translations.h"
#include "core/services/profile_service.h"
#include "core/utils/profiles/channel_profile_merge.h"
#include "test_registry.h"

using namespace chattest;

class TestChatAuthorProfiles : public QObject
{
    Q_OBJECT

    Fixture f;

private Q_SLOTS:
    void cleanup() { f.tearDown(); }

    void authorsOfAPage_data()
    {
        QTest::addColumn<int>("status");    // of GET /profiles/u7 the first time
        QTest::addColumn<QString>("first"); // the name shown after the first page
        QTest::newRow("found") << 200 << "Seven";
        QTest::newRow("no such profile") << 404 << "deleted_user";
        QTest::newRow("server error") << 500 << "anonymous";
        QTest::newRow("unavailable") << 503 << "anonymous";
    }
    void authorsOfAPage()
    {
        QFETCH(int, status);
        QFETCH(QString, first);
        const Json m{
            {"id", "m1"}, {"channel_id", "c1"}, {"author_id", "u7"}, {"content", "hi"}, {"created_at", isoAt(kBaseMs)}};
        f.setUp(3, {m});
        const QByteArray seven = R"({"id":"u7","username":"seven","display_name":"Seven"})";
        f.peer->route("GET", "/profiles/u7",
                      status == 200 ? testpeer::Reply::json(200, seven)
                                    : testpeer::Reply::json(status, R"({"error":"x"})"));
        ChannelChatState state(channelChatServicesOf(f.fx->session()),
                               CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")));
        state.open({QStringLiteral("c1")});
        QTRY_VERIFY(!state.showSkeleton());
        QTRY_VERIFY(!f.peer->requests("GET", "/profiles/u7").isEmpty());
        const QString shown = first.front().isUpper() ? first : i18n::tr(first);
        QTRY_COMPARE_WITH_TIMEOUT(state.messages().first().authorDisplayName(), shown, testsupport::kAwaitMs);
        QCOMPARE(state.messages().first().isDeletedUser(), status == 404);
        if (status < 500)
            return;
        // The next page asks again and names the author.
        f.peer->route("GET", "/profiles/u7", testpeer::Reply::json(200, seven));
        f.now += 10 * 60 * 1000; // past the profile cache's freshness
        testsupport::await(state.load(false));
        QTRY_COMPARE_WITH_TIMEOUT(state.messages().first().authorDisplayName(), QStringLiteral("Seven"),
                                  testsupport::kAwaitMs);
        QVERIFY(!state.messages().first().isDeletedUser());
    }

    // A profile change heard from the users cache reaches the author's loaded messages: a new
    // name, an avatar the message had none of. A member with a server nickname keeps the name
    // the message shows. Other authors' messages keep theirs.
    void aRenamedAuthorsMessagesTakeTheChange_data()
    {
        QTest::addColumn<bool>("nicknamed"); // u7 has a nickname on the server
        QTest::addColumn<QString>("shown");  // u7's name after the change
        QTest::newRow("no nickname") << false << "Renamed";
        QTest::newRow("nicknamed") << true << "Seven";
    }
    void aRenamedAuthorsMessagesTakeTheChange()
    {
        QFETCH(bool, nicknamed);
        QFETCH(QString, shown);
        const auto message = [](const char *id, const char *author) {
            return Json{{"id", id},
                        {"channel_id", "c1"},
                        {"author_id", author},
                        {"content", "hi"},
                        {"created_at", isoAt(kBaseMs)}};
        };
        f.setUp(3, {message("m1", "u7"), message("m2", "u2")});
        f.peer->route("GET", "/profiles/u7",
                      testpeer::Reply::json(200, R"({"id":"u7","username":"seven","display_name":"Seven"})"));
        const CommunityTarget server = CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1"));
        ChannelChatState state(channelChatServicesOf(f.fx->session()), server);
        state.open({QStringLiteral("c1")});
        QTRY_VERIFY(!state.showSkeleton());
        const auto of = [&](const QString &id) { return state.messages()[state.indexOf(id)]; };
        QTRY_COMPARE(of(QStringLiteral("m1")).authorDisplayName(), QStringLiteral("Seven"));
        QVERIFY(!of(QStringLiteral("m1")).authorAvatarUrl());

        CacheManager &caches = f.fx->session().caches();
        if (nicknamed) {
            CommunityMemberOverlay overlay;
            overlay.nickname = QStringLiteral("Nick");
            caches.memberOverlays.put(profiles::communityMemberOverlayKey(server, QStringLiteral("u7")), overlay);
        }
        caches.users.put(QStringLiteral("u7"), User::fromJson(Json{{"id", "u7"},
                                                                   {"username", "seven"},
                                                                   {"display_name", "Renamed"},
                                                                   {"avatar_url", "https://cdn.example/u7.png"}}));
        QTRY_COMPARE(of(QStringLiteral("m1")).authorAvatarUrl().value_or(QString()),
                     QStringLiteral("https://cdn.example/u7.png"));
        QCOMPARE(of(QStringLiteral("m1")).authorDisplayName(), shown);
        QCOMPARE(of(QStringLiteral("m2")).authorDisplayName(), QStringLiteral("Name u2"));
    }

    // A page that comes while the author's fetch is under way, a fetch that then fails: the
    // author is asked for again at once, not only with the page after. A definite answer is not
    // asked again, nor is an author already known when a later page comes.
    void aPageDuringAFetchAsksAgainOnlyAfterAFailure_data()
    {
        QTest::addColumn<int>("status"); // of the fetch under way
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("fetches");
        QTest::newRow("failed") << 500 << "anonymous" << 2;
        QTest::newRow("no such profile") << 404 << "deleted_user" << 1;
    }
    void aPageDuringAFetchAsksAgainOnlyAfterAFailure()
    {
        QFETCH(int, status);
        QFETCH(QString, shown);
        QFETCH(int, fetches);
        const Json m{
            {"id", "m1"}, {"channel_id", "c1"}, {"author_id", "u7"}, {"content", "hi"}, {"created_at", isoAt(kBaseMs)}};
        f.setUp(3, {m});
        auto gate = std::make_shared<testpeer::Gate>();
        f.peer->route("GET", "/profiles/u7", testpeer::Reply::json(status, R"({"error":"x"})").heldBy(gate));
        ChannelChatState state(channelChatServicesOf(f.fx->session()),
                               CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")));
        state.open({QStringLiteral("c1")});
        QTRY_VERIFY(!state.showSkeleton());
        QTRY_COMPARE(gate->held(), 1);
        f.now += 10 * 60 * 1000;
        testsupport::await(state.load(false));
        const auto fetched = [&] { return int(f.peer->requests("GET", "/profiles/u7").size()); };
        QCOMPARE(fetched(), 1); // one fetch at a time
        // The fetch asked again for the waiting page fails as well: that one is not asked again.
        f.peer->route("GET", "/profiles/u7", testpeer::Reply::json(status, R"({"error":"x"})"));
        gate->open();
        QTRY_COMPARE(fetched(), fetches);
        QTest::qWait(100); // room for a fetch too many, which must not come
        QCOMPARE(fetched(), fetches);
        QCOMPARE(state.messages().first().authorDisplayName(), i18n::tr(shown));
        if (status == 404)
            return;
        // The page after names the author, and the one after that asks nothing.
        f.peer->route("GET", "/profiles/u7",
                      testpeer::Reply::json(200, R"({"id":"u7","username":"seven","display_name":"Seven"})"));
        f.now += 10 * 60 * 1000;
        testsupport::await(state.load(false));
        QTRY_COMPARE_WITH_TIMEOUT(state.messages().first().authorDisplayName(), QStringLiteral("Seven"),
                                  testsupport::kAwaitMs);
        testsupport::await(state.load(false));
        QTest::qWait(50); // room for a fetch, which must not come
        QCOMPARE(fetched(), fetches + 1);
    }

    // Own new, failed and echoed messages show the own name: from the profile the session read
    // already, or from the own profile fetched once when nothing had read it.
    void ownMessagesCarryTheOwnName_data()
    {
        QTest::addColumn<bool>("readBefore"); // the session read the own profile before the send
        QTest::addColumn<bool>("sendFails");
        QTest::newRow("read before, sent") << true << false;
        QTest::newRow("read before, failed") << true << true;
        QTest::newRow("not read yet, sent") << false << false;
        QTest::newRow("not read yet, failed") << false << true;
    }
    void ownMessagesCarryTheOwnName()
    {
        QFETCH(bool, readBefore);
        QFETCH(bool, sendFails);
        f.setUp(3, {});
        f.peer->route("GET", "/profiles/me",
                      testpeer::Reply::json(200, R"({"id":"me","username":"myself","display_name":"Me Myself"})"));
        if (sendFails)
            f.peer->route("POST", "/channels/c1/messages", testpeer::Reply::json(500, R"({"error":"x"})"));
        if (readBefore)
            QVERIFY(testsupport::await(f.fx->session().profiles().getMyProfile()));
        ChannelChatState state(channelChatServicesOf(f.fx->session()),
                               CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")));
        state.open({QStringLiteral("c1")});
        QTRY_VERIFY(!state.showSkeleton());
        QCOMPARE(state.send(QStringLiteral("hello")), ChannelChatState::SendOutcome::queued);
        if (readBefore)
            QCOMPARE(state.messages().last().authorDisplayName(), QStringLiteral("Me Myself"));
        QTRY_COMPARE(state.messages().last().authorDisplayName(), QStringLiteral("Me Myself"));
        if (sendFails)
            QTRY_VERIFY(state.messages().last().isFailed());
        QCOMPARE(state.messages().last().authorDisplayName(), QStringLiteral("Me Myself"));
        // Another own message heard from the socket, without a profile.
        state.onNewMessage(Json{{"id", "m9"},
                                {"channel_id", "c1"},
                                {"author_id", "me"},
                                {"content", "from elsewhere"},
                                {"created_at", isoAt(f.now)}});
        QCOMPARE(state.messages().last().id(), QStringLiteral("m9"));
        QCOMPARE(state.messages().last().authorDisplayName(), QStringLiteral("Me Myself"));
        QCOMPARE(f.peer->count("GET", "/profiles/me"), 1);
    }
};

VEBRIN_TEST(TestChatAuthorProfiles)
#include "chat_author_profiles_test.moc"
