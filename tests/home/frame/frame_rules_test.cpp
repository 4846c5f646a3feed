// The frame's decisions over tables of flags: the centre's view and identity, the end pane's
// precedence, drawer swipes, the side chat's width; the member snapshot; and a failed server list
// refresh that must not replace the list on screen.
#include <QtTest>

#include "core/home/frame_rules.h"
#include "core/home/home_state.h"
#include "core/home/member_snapshot.h"
#include "home/home_fixture.h"
#include "test_registry.h"

using home::CentreInputs;
using home::CentrePane;
using home::EndInputs;
using home::EndPane;
using home::SwipeOpens;
using testpeer::Reply;
using testsupport::await;

// QTest stores the cells of a data table by meta type, which is why the enums used as columns are
// declared here, at global scope, before the first addColumn or QFETCH names them.
Q_DECLARE_METATYPE(CentrePane)
Q_DECLARE_METATYPE(EndPane)
Q_DECLARE_METATYPE(SwipeOpens)

namespace {
// A server view with a reachable server and a text channel open, on a wide window.
CentreInputs serverView()
{
    // A default CentreInputs describes the home area, as the home rows of centreChoice_data rely
    // on. So showHome has to be cleared here before the flags of the server view can count.
    CentreInputs in;
    in.showHome = false;
    in.serverSelected = true;
    in.serversEmpty = false;
    in.serverReachable = true;
    in.channelSelected = true;
    return in;
}

Channel channelOf(const char *json)
{
    return Channel::fromJson(Json::parse(json));
}
} // namespace

// Apart from failedRefreshKeepsTheList, the tests call plain functions on values built on the spot
// and do not start the fixture. Qt Test calls a slot with a _data twin once for each row of its
// table, and the row's name tells which rule broke.
class TestFrameRules : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

private Q_SLOTS:
    void centreChoice_data()
    {
        QTest::addColumn<CentreInputs>("in");
        QTest::addColumn<CentrePane>("pane");
        const CentreInputs base = serverView();
        // Each row starts from a fresh copy of the base and changes just the flags it names, so a
        // row cannot influence the next. To show that one rule outranks another, a row sets the
        // flags of both.
        auto with = [&](auto change) {
            CentreInputs in = base;
            change(in);
            return in;
        };
        QTest::newRow("text channel") << base << CentrePane::channelChat;
        QTest::newRow("core down wins over all") << with([](auto &in) {
            in.coreDown = true;
            in.kickedBanned = true;
        }) << CentrePane::coreUnreachable;
        QTest::newRow("no server, list empty") << with([](auto &in) {
            in.serverSelected = false;
            in.serversEmpty = true;
        }) << CentrePane::noServers;
        QTest::newRow("no server, list empty, offgrid") << with([](auto &in) {
            in.serverSelected = false;
            in.serversEmpty = true;
            in.offgrid = true;
        }) << CentrePane::offgridEmpty;
        QTest::newRow("no server, list not empty")
            << with([](auto &in) { in.serverSelected = false; }) << CentrePane::selectingServer;
        // The base still has its channel selected, so kickedBanned has to win here over two other
        // candidates, serverOffline and channelChat.
        QTest::newRow("kicked wins over reachability and channel") << with([](auto &in) {
            in.kickedBanned = true;
            in.serverReachable = false;
        }) << CentrePane::kickedBanned;
        // Reachability has three states: true, false and, after reset(), not known yet. No channel
        // is selected either, so the row pins the order: asked the other way round, the answer
        // would be noChannel while the check still runs.
        QTest::newRow("checking: never the empty channel pane") << with([](auto &in) {
            in.serverReachable.reset();
            in.channelSelected = false;
        }) << CentrePane::serverChecking;
        QTest::newRow("unreachable") << with([](auto &in) { in.serverReachable = false; }) << CentrePane::serverOffline;
        QTest::newRow("unreachable and suspended") << with([](auto &in) {
            in.serverReachable = false;
            in.suspended = true;
        }) << CentrePane::suspended;
        QTest::newRow("channels loading") << with([](auto &in) {
            in.channelSelected = false;
            in.channelsLoading = true;
        }) << CentrePane::channelsLoading;
        QTest::newRow("channels failed") << with([](auto &in) {
            in.channelSelected = false;
            in.channelsLoadFailed = true;
        }) << CentrePane::channelsFailed;
        QTest::newRow("channels failed, suspended") << with([](auto &in) {
            in.channelSelected = false;
            in.channelsLoadFailed = true;
            in.suspended = true;
        }) << CentrePane::suspended;
        QTest::newRow("no channel") << with([](auto &in) { in.channelSelected = false; }) << CentrePane::noChannel;
        QTest::newRow("voice channel") << with([](auto &in) { in.voiceChannel = true; }) << CentrePane::voiceRoom;
        QTest::newRow("voice chat open, wide: the room") << with([](auto &in) {
            in.voiceChannel = true;
            in.voiceChatOpen = true;
        }) << CentrePane::voiceRoom;
        // The same flags as the row above plus narrow. A wide window has room for the chat in its
        // end pane, a narrow one has to show it in place of the room.
        QTest::newRow("voice chat open, narrow: the chat") << with([](auto &in) {
            in.voiceChannel = true;
            in.voiceChatOpen = true;
            in.narrow = true;
        }) << CentrePane::channelChat;

        // Left at its defaults, this is the home area with nothing chosen. The rows below test its
        // order by setting two neighbours at a time: discover, friends, conversation, restoring.
        const CentreInputs homeArea;
        auto inHome = [&](auto change) {
            CentreInputs in = homeArea;
            change(in);
            return in;
        };
        QTest::newRow("home, discover before friends") << inHome([](auto &in) {
            in.showDiscover = true;
            in.showFriendsView = true;
        }) << CentrePane::discover;
        QTest::newRow("home, friends before conversation") << inHome([](auto &in) {
            in.showFriendsView = true;
            in.conversationSelected = true;
        }) << CentrePane::friends;
        QTest::newRow("home, conversation before restoring") << inHome([](auto &in) {
            in.conversationSelected = true;
            in.restoringFromCache = true;
        }) << CentrePane::conversation;
        QTest::newRow("home, restoring") << inHome([](auto &in) { in.restoringFromCache = true; })
                                         << CentrePane::restoring;
        // In a server view coreDown decides the pane, as the second row shows. In the home area it
        // has no say, and the choice falls through to the plain welcome.
        QTest::newRow("home, core down is not asked")
            << inHome([](auto &in) { in.coreDown = true; }) << CentrePane::welcome;
        QTest::newRow("home, offgrid") << inHome([](auto &in) { in.offgrid = true; }) << CentrePane::offgridWelcome;
    }
    void centreChoice()
    {
        QFETCH(CentreInputs, in);
        QFETCH(CentrePane, pane);
        QCOMPARE(home::chooseCentre(in), pane);
    }

    void centreIdentity()
    {
        HomeState s;
        s.selectedChannel = channelOf(R"({"id":"c1","name":"general","type":"text"})");
        s.shareDraftNonce = 3;
        // The key joins the channel's id, the highlighted message's id and the share draft nonce
        // with underscores. Nothing is highlighted yet, so the middle part is empty and the two
        // underscores meet: c1__3. With m9 set below it becomes c1_m9_3.
        QCOMPARE(home::centreKey(CentrePane::channelChat, s), QStringLiteral("c1__3"));
        s.highlightMessageId = QStringLiteral("m9");
        QCOMPARE(home::centreKey(CentrePane::channelChat, s), QStringLiteral("c1_m9_3"));
        s.friendsTabNonce = 2;
        QCOMPARE(home::centreKey(CentrePane::friends, s), QStringLiteral("friends_view_2"));
        QCOMPARE(home::centreKey(CentrePane::serverChecking, s), QStringLiteral("server_checking"));
        // A conversation known by its id alone is another view than the loaded one with its partner.
        s.selectedConversation = Conversation::fromJson(Json{{"id", "d1"}});
        // The parts are the conversation's id, the share draft nonce and a suffix for the missing
        // participants. The highlight m9 is still set in s but has no part in this key.
        QCOMPARE(home::centreKey(CentrePane::conversation, s), QStringLiteral("d1_3_bare"));
        s.selectedConversation = Conversation::fromJson(Json::parse(
            R"({"id":"d1","participants":[{"user_id":"u1","username":"ada"},{"user_id":"u2","username":"bob"}]})"));
        QCOMPARE(home::centreKey(CentrePane::conversation, s), QStringLiteral("d1_3"));

        // Opening a conversation on a narrow window is instant; everything else slides in.
        CentreInputs in;
        in.conversationSelected = true;
        QVERIFY(home::centreAnimates(in));
        in.narrow = true;
        QVERIFY(!home::centreAnimates(in));
        // The friends view ranks before a conversation, as in chooseCentre. The pane on show is
        // then no longer the conversation, so the exception for narrow windows does not apply.
        in.showFriendsView = true;
        QVERIFY(home::centreAnimates(in));
    }

    void endPanePrecedence_data()
    {
        QTest::addColumn<EndInputs>("in");
        QTest::addColumn<EndPane>("pane");
        EndInputs base;
        base.showHome = false;
        base.serverSelected = true;
        base.channelSelected = true;
        // An end pane needs a server view, an open channel and a server known to be reachable. The
        // rows from "home area" on spoil one condition at a time and expect none.
        base.serverReachable = true;
        auto with = [&](auto change) {
            EndInputs in = base;
            change(in);
            return in;
        };
        QTest::newRow("nothing open: members") << base << EndPane::members;
        QTest::newRow("search before threads and pinned")
            << with([](auto &in) { in.searchOpen = in.threadsOpen = in.pinnedOpen = true; }) << EndPane::search;
        QTest::newRow("threads before pinned")
            << with([](auto &in) { in.threadsOpen = in.pinnedOpen = true; }) << EndPane::threads;
        QTest::newRow("pinned") << with([](auto &in) { in.pinnedOpen = true; }) << EndPane::pinned;
        QTest::newRow("voice chat on a wide window") << with([](auto &in) {
            in.voiceChatOpen = true;
            in.searchOpen = true;
        }) << EndPane::voiceSideChat;
        // On a narrow window the voice chat is shown in the centre (see centreChoice_data), so
        // voiceChatOpen is ignored here and the choice falls back to the member list.
        QTest::newRow("voice chat on a narrow window") << with([](auto &in) {
            in.voiceChatOpen = true;
            in.narrow = true;
        }) << EndPane::members;
        QTest::newRow("home area") << with([](auto &in) { in.showHome = true; }) << EndPane::none;
        QTest::newRow("no channel") << with([](auto &in) { in.channelSelected = false; }) << EndPane::none;
        QTest::newRow("checking") << with([](auto &in) { in.serverReachable.reset(); }) << EndPane::none;
        QTest::newRow("unreachable") << with([](auto &in) { in.serverReachable = false; }) << EndPane::none;
        QTest::newRow("removed from the server") << with([](auto &in) { in.kickedBanned = true; }) << EndPane::none;
    }
    void endPanePrecedence()
    {
        QFETCH(EndInputs, in);
        QFETCH(EndPane, pane);
        QCOMPARE(home::chooseEndPane(in), pane);
        // In these rows both functions must agree: a pane is chosen exactly where one can exist.
        // They part when a wide window's member list is hidden, where the choice is none but a
        // pane still exists; hiddenMemberList covers that.
        QCOMPARE(home::endPaneExists(in), pane != EndPane::none);
    }

    // The wide window's member list put away: the column stays empty until another pane opens;
    // a narrow window's drawer still offers the list.
    void hiddenMemberList_data()
    {
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<EndPane>("pane");
        QTest::newRow("wide") << false << false << EndPane::none;
        QTest::newRow("wide, pinned open") << false << true << EndPane::pinned;
        QTest::newRow("narrow") << true << false << EndPane::members;
    }
    void hiddenMemberList()
    {
        QFETCH(bool, narrow);
        QFETCH(bool, pinned);
        QFETCH(EndPane, pane);
        // The inputs are derived from a HomeState through EndInputs::of instead of being filled by
        // hand, so the test also covers how memberListHidden and pinnedPanelOpen get into them.
        HomeState s;
        s.showHome = false;
        s.selectedServer = Server::fromJson(Json{{"id", "s1"}, {"name", "Tea Room"}});
        s.selectedChannel = Channel::fromJson(Json{{"id", "c1"}, {"name", "general"}, {"type", "text"}});
        s.serverReachable = true;
        s.memberListHidden = true;
        s.pinnedPanelOpen = pinned;
        const EndInputs in = EndInputs::of(s, narrow);
        QCOMPARE(home::chooseEndPane(in), pane);
        QVERIFY(home::endPaneExists(in)); // the channel still has its panes to open
    }

    void swipes_data()
    {
        QTest::addColumn<double>("startX");
        QTest::addColumn<double>("velocity");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<bool>("endExists");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<SwipeOpens>("opens");
        // A window 800 wide: the outer quarters end at 200 and begin at 600.
        QTest::newRow("right from the left quarter")
            << 100.0 << 300.0 << false << true << false << SwipeOpens::startDrawer;
        QTest::newRow("left from the right quarter")
            << 700.0 << -300.0 << false << true << false << SwipeOpens::endDrawer;
        QTest::newRow("left, no end pane") << 700.0 << -300.0 << false << false << false << SwipeOpens::nothing;
        QTest::newRow("slow: 200 px/s") << 100.0 << 200.0 << false << true << false << SwipeOpens::nothing;
        // 240 of 800 lies past the end of the left quarter at 200. The speed of 900 is well above
        // the 300 that suffices in the first row, so the start point alone decides.
        QTest::newRow("from the middle (30 %)") << 240.0 << 900.0 << false << true << false << SwipeOpens::nothing;
        QTest::newRow("towards the end from 30 %") << 240.0 << -900.0 << false << true << false << SwipeOpens::nothing;
        // Right to left mirrors the sides: the start drawer belongs to the right edge, so a
        // leftward swipe from there opens it. The need for an end pane moves along and then holds
        // for the rightward swipe, as the row after next shows.
        QTest::newRow("rtl: left from the right quarter")
            << 700.0 << -300.0 << true << true << false << SwipeOpens::startDrawer;
        QTest::newRow("rtl: right from the left quarter")
            << 100.0 << 300.0 << true << true << false << SwipeOpens::endDrawer;
        QTest::newRow("rtl: right, no end pane") << 100.0 << 300.0 << true << false << false << SwipeOpens::nothing;
        QTest::newRow("activity in fullscreen") << 100.0 << 300.0 << false << true << true << SwipeOpens::nothing;
    }
    void swipes()
    {
        QFETCH(double, startX);
        QFETCH(double, velocity);
        QFETCH(bool, rtl);
        QFETCH(bool, endExists);
        QFETCH(bool, fullscreen);
        QFETCH(SwipeOpens, opens);
        QCOMPARE(home::swipeResult(startX, velocity, 800, rtl, endExists, fullscreen), opens);
    }

    void sideChatWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("dx");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<double>("expected");
        // Left to right, dragging left widens the chat: 420 - (-30) = 450. The next two rows leave
        // the range: 5420 is cut to 640 and -4580 is raised to 320. Right to left the sign turns
        // round, so +30 gives 450 as well.
        QTest::newRow("drag towards the start widens") << 420.0 << -30.0 << false << 450.0;
        QTest::newRow("far beyond the top") << 420.0 << -5000.0 << false << 640.0;
        QTest::newRow("far beyond the bottom") << 420.0 << 5000.0 << false << 320.0;
        QTest::newRow("rtl: drag right widens") << 420.0 << 30.0 << true << 450.0;
    }
    void sideChatWidth()
    {
        QFETCH(double, width);
        QFETCH(double, dx);
        QFETCH(bool, rtl);
        QFETCH(double, expected);
        QCOMPARE(home::sideChatWidthAfterDrag(width, dx, rtl), expected);
    }

    void isNarrow()
    {
        QVERIFY(home::isNarrowWidth(991));
        QVERIFY(!home::isNarrowWidth(992));
    }

    void memberSnapshot_data()
    {
        QTest::addColumn<QString>("ownerId");
        QTest::addColumn<bool>("meListed");
        QTest::addColumn<QString>("roleList");
        QTest::addColumn<qint64>("bits");
        // Role e is the default role and counts for a member without being listed on them. Role m
        // is an ordinary role that nobody here holds, so its 2048 must not show up in a result.
        const QString everyone = R"([{"id":"e","permissions":3,"is_default":true},{"id":"m","permissions":2048}])";
        // Ownership alone is enough: the user is not in the member list and no roles are given,
        // yet the result is 0x3FFFFFF, the lowest 26 bits set.
        QTest::newRow("owner, not listed: every bit") << "me" << false << QString() << qint64(0x3FFFFFF);
        // The default role would give 3, but a user who is not in the list gets nothing from it.
        QTest::newRow("member, not listed: none") << "ada" << false << everyone << qint64(0);
        QTest::newRow("member with a role") << "ada" << true << QString() << qint64(0x8);
        // The default role's 3 and the 8 of the member's own role are combined bit by bit: 3 | 8 =
        // 0xB.
        QTest::newRow("member with a role and the default role") << "ada" << true << everyone << qint64(0xB);
    }
    void memberSnapshot()
    {
        QFETCH(QString, ownerId);
        QFETCH(bool, meListed);
        QFETCH(QString, roleList);
        QFETCH(qint64, bits);
        QList<Role> roles;
        if (!roleList.isEmpty())
            for (const Json &role : Json::parse(roleList.toStdString()))
                roles << Role::fromJson(role);
        HomeState s;
        s.selectedServer = Server::fromJson(Json{{"id", "s1"}, {"name", "Tea"}, {"owner_id", ownerId.toStdString()}});
        QList<Member> members{Member::fromJson(Json{{"user_id", "ada"},
                                                    {"avatar_url", ""},
                                                    {"profile",
                                                     {{"id", "ada"},
                                                      {"avatar_url", "https:"
                                                                     "//cdn.example/ada.png"}}}})};
        // The member entry carries role r together with its permissions, so the 8 counts even when
        // the list of roles is empty.
        if (meListed)
            members << Member::fromJson(Json::parse(R"({"user_id":"me","roles":[{"id":"r","permissions":8}]})"));
        // The call writes the snapshot into s and returns the user's own member entry, or an empty
        // optional when the user is not listed. That goes for the owner too, who has every bit but
        // no entry.
        const std::optional<Member> me =
            home::applyMemberSnapshot(s, members, roles, QStringLiteral("me"), QStringLiteral("https://tea.example"));
        QCOMPARE(me.has_value(), meListed);
        QCOMPARE(s.myPermissions, bits);
        QCOMPARE(s.loadedMembersServerId, std::optional<QString>("s1"));
        QCOMPARE(s.loadedMembers->size(), members.size());
        // An empty own avatar falls back to the profile's, unchanged.
        QCOMPARE(s.memberAvatars.value("ada"), QStringLiteral("https:"
                                                              "//cdn.example/ada.png"));
        QVERIFY(!s.memberAvatars.contains("me"));
    }

    void failedRefreshKeepsTheList()
    {
        QVERIFY(startHome());
        const Json servers{
            {"servers", Json::array({Json{{"server", {{"id", "s1"}, {"name", "One"}}}, {"position", 0}},
                                     Json{{"server", {{"id", "s2"}, {"name", "Two"}}}, {"position", 1}}})}};
        bool down = false;
        // The handler reads down by reference when a request arrives, so flipping it later turns
        // the same route from a 200 into a 500.
        peer->routeHandler("GET", "/me/servers", [&](const testpeer::Request &) {
            return down ? Reply::json(500, R"({"error":"down"})")
                        : Reply::json(200, QByteArray::fromStdString(servers.dump()));
        });
        for (const char *id : {"s1", "s2", "s3"})
            peer->route("GET", QStringLiteral("/servers/") + id,
                        Reply::json(200, QByteArray::fromStdString(Json{{"id", id}, {"name", id}}.dump())));
        await(home->loadServers());
        QCOMPARE(home->state().servers.size(), 2);
        // The reload fails while the list on screen changed under it (a server joined and
        // opened): the list it started from must not come back.
        down = true;
        now += 3'600'000; // the next request goes out with a fresh token
        // The refresh is started here and awaited only after the state change below, so its
        // failure finds a list that differs from the one it began with.
        auto refreshing = home->refreshServers();
        home->setState([](HomeState &s) {
            s.servers.append(Server::fromJson(Json{{"id", "s3"}, {"name", "Three"}}));
            s.showHome = false;
            s.selectedServer = s.servers.at(2);
        });
        await(std::move(refreshing));
        // One request comes from loadServers and one from the refresh. Without this count the test
        // would also pass if the refresh had never gone out, as the list would then stay untouched
        // anyway.
        QCOMPARE(peer->count("GET", "/me/servers"), 2);
        QCOMPARE(home->state().servers.size(), 3);
        QCOMPARE(home->state().selectedServer->id(), QStringLiteral("s3"));
        stopHome();
    }
};

VEBRIN_TEST(TestFrameRules)
#include "frame_rules_test.moc"
