// The mark-read throttle, the read state (counts, marks, held channels, change events), mute and
// mentions-only with their undo on refusal, and the push preferences, against a scripted server
// with manual timers.
#include <QtTest>

#include "await.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/ws_client.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/app_mode.h"
#include "core/services/mention_patterns.h"
#include "core/services/messaging/mark_read_throttle.h"
#include "core/services/messaging/notification_prefs_service.h"
#include "core/services/messaging/read_state_service.h"
#include "peer_session.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;
using namespace std::chrono_literals;

namespace {

// Builds the body of a GET /channels/unread reply. A row reads channel id, unread count, mention
// count, muted, mentions-only, so {"c1", 3, 2, false, false} is a channel with three unread
// messages, two of them mentions. Two neighbouring ints and two neighbouring bools are easy to
// swap without a type error.
QByteArray unreadList(const QList<std::tuple<const char *, int, int, bool, bool>> &rows)
{
    // Started as an array so that a call without rows still yields a list under "channels".
    Json list = Json::array();
    for (const auto &[id, unread, mention, muted, mentionsOnly] : rows)
        list.push_back(Json{{"channel_id", id},
                            {"unread_count", unread},
                            {"mention_count", mention},
                            {"muted", muted},
                            {"mentions_only", mentionsOnly}});
    return json::dump(Json{{"channels", list}});
}

} // namespace

// ---- the throttle alone ----------------------------------------------------------------------

class TestMarkReadThrottle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Steps: "m <server> <channel> <id>" marks, "f ..." forces, "t" ends the oldest window,
    // "flush <server> <channel>", "all", "cancel <server> <channel>", "reset <server>".
    void script_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("sends");
        // The number of windows still open when the script ends, which separates a send that
        // opened a new window from one that left none behind.
        QTest::addColumn<int>("openAfter");
        // m1 goes out at once and opens a window, m2 waits, and m3 takes its place. The first "t"
        // sends m3 and opens a second window; the second "t" finds nothing waiting and closes it,
        // so 0 stay open.
        QTest::newRow("three marks in one window: one at once, one trailing with the third id")
            << QStringList{"m s c m1", "m s c m2", "m s c m3", "t", "t"} << QStringList{"s|c|m1", "s|c|m3"} << 0;
        // A trailing send opens a window of its own, so c, marked after b went out, waits for the
        // second "t". The third "t" closes the last window with nothing to send.
        QTest::newRow("marks keep coming: one trailing send per window")
            << QStringList{"m s c a", "m s c b", "t", "m s c c", "t", "t"} << QStringList{"s|c|a", "s|c|b", "s|c|c"}
            << 0;
        // The forced m3 supersedes the waiting m2, which is never sent. One "t" then ends the
        // window that m3 opened, so m4 goes out at once and leaves its own window open.
        QTest::newRow("a forced mark sends at once and opens a new window")
            << QStringList{"m s c m1", "m s c m2", "f s c m3", "t", "m s c m4"}
            << QStringList{"s|c|m1", "s|c|m3", "s|c|m4"} << 1;
        QTest::newRow("cancel drops the waiting mark for good")
            << QStringList{"m s c m1", "m s c m2", "cancel s c", "t", "t"} << QStringList{"s|c|m1"} << 0;
        // The window of s1 is the older one, so "t" would end that one if reset had left its timer
        // running. It ends the window of s2 instead: y is sent, x is lost, and the window opened
        // by y remains.
        QTest::newRow("reset spares other servers")
            << QStringList{"m s1 c a", "m s2 c b", "m s1 c x", "m s2 c y", "reset s1", "t"}
            << QStringList{"s1|c|a", "s2|c|b", "s2|c|y"} << 1;
        QTest::newRow("flush sends the waiting mark now")
            << QStringList{"m s c a", "m s c b", "flush s c", "t"} << QStringList{"s|c|a", "s|c|b"} << 0;
        // c1 has c waiting and c2 has nothing waiting, so "all" sends one mark and does not repeat
        // b.
        QTest::newRow("flushAll sends only waiting marks and empties the map")
            << QStringList{"m s c1 a", "m s c2 b", "m s c1 c", "all", "t", "t"}
            << QStringList{"s|c1|a", "s|c2|b", "s|c1|c"} << 0;
        // No window is ended here, so the second mark of c2 is still waiting when the script stops
        // and is missing from the sends. Both windows count as open.
        QTest::newRow("channels have their own windows")
            << QStringList{"m s c1 a", "m s c2 b", "m s c2 c"} << QStringList{"s|c1|a", "s|c2|b"} << 2;
        // "-" stands for a mark without a message id. The last mark wins even when it carries less
        // than the one before, so the trailing send goes out as "none" and b is dropped.
        QTest::newRow("a later mark without id replaces an earlier id")
            << QStringList{"m s c a", "m s c b", "m s c -", "t"} << QStringList{"s|c|a", "s|c|none"} << 1;
    }
    void script()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, sends);
        QFETCH(int, openAfter);
        testsupport::ManualTimers timers;
        QObject context;
        QStringList sent;
        // Declared after timers, context and sent, so it is destroyed before them; its two
        // callbacks hold references to timers and sent.
        MarkReadThrottle throttle(
            [&sent](const QString &server, const QString &channel, const std::optional<QString> &id) {
                sent << server + QLatin1Char('|') + channel + QLatin1Char('|') + id.value_or(QStringLiteral("none"));
            },
            2000ms, [&timers]() -> TimerSource & { return timers; }, &context);
        for (const QString &step : steps) {
            // Words 2 to 4 are read only in the branches that need them, so "t" and "all" may be a
            // single word, while "m" and "f" need all four, with "-" for a missing id.
            const QStringList w = step.split(QLatin1Char(' '));
            if (w[0] == "m" || w[0] == "f")
                throttle.mark(w[1], w[2], w[3] == "-" ? std::nullopt : std::optional<QString>(w[3]), w[0] == "f");
            else if (w[0] == "t")
                timers.fireNext();
            else if (w[0] == "flush")
                throttle.flush(w[1], w[2]);
            else if (w[0] == "all")
                throttle.flushAll();
            else if (w[0] == "cancel")
                throttle.cancel(w[1], w[2]);
            else if (w[0] == "reset")
                throttle.reset(w[1]);
        }
        // The whole list is compared, so the order of the sends counts as well as their number and
        // ids.
        QCOMPARE(sent, sends);
        QCOMPARE(throttle.openWindows(), openAfter);
        // Leading, trailing and forced windows must have the same length, so the delays of the
        // timers started during the script are checked one by one.
        for (auto delay : timers.started())
            QCOMPARE(delay, 2000ms);
    }

    void mentionPatterns_data()
    {
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mentioned");
        // "@everyone" counts without a registered pattern and without regard to case.
        QTest::newRow("everyone in any case, no patterns") << QStringList{} << "hi @EveryOne" << true;
        // The pattern alone is not enough: "bea" in plain text is no mention, it has to follow an
        // at sign.
        QTest::newRow("no at sign") << QStringList{"bea"} << "bea" << false;
        QTest::newRow("name without patterns") << QStringList{} << "@b hi" << false;
        QTest::newRow("own name") << QStringList{"b"} << "@B hi" << true;
        // The match has no word boundary at its end: "@ann" is found inside "@anna", so a user
        // with the pattern ann is also notified for the longer name.
        QTest::newRow("substring counts") << QStringList{"ann"} << "@anna" << true;
        // An empty pattern would reduce the search to a bare "@", which this text contains, so it
        // has to be skipped.
        QTest::newRow("empty pattern never matches") << QStringList{""} << "@ x" << false;
    }
    void mentionPatterns()
    {
        QFETCH(QStringList, patterns);
        QFETCH(QString, text);
        QFETCH(bool, mentioned);
        MentionPatternsService service;
        service.setPatterns("srv", QSet<QString>(patterns.begin(), patterns.end()));
        QCOMPARE(service.isMentioned("srv", text), mentioned);
        service.clearForServer("srv");
        // Once the patterns of the server are cleared only the everyone rule is left: "hi
        // @EveryOne" is still a mention, "@B hi" no longer is.
        QCOMPARE(service.isMentioned("srv", text), text.toLower().contains("@everyone"));
    }
};

// ---- the read state against a server ---------------------------------------------------------

class TestReadState : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<testsupport::ManualTimers> timers;
    // Incremented by the listener that init registers. Tests read it through events(), which first
    // lets queued deliveries run.
    int heard = 0;

    // Looked up on each call and not kept, because a test may renew the session, and the read
    // state then belongs to the new one.
    ReadStateService &rs() { return fx->session().readState(); }
    QString key() const { return peer->baseUrl(); }
    // Change events delivered so far (the stream is asynchronous).
    int events()
    {
        // Without this turn of the event loop a change made just before would not be counted yet,
        // and a comparison with an earlier value would be one short.
        QCoreApplication::processEvents();
        return heard;
    }
    // Sets the reply for later requests until the next call. It does not refresh anything itself,
    // so a test calls serve and then refresh.
    void serve(const QByteArray &list) { peer->route("GET", "/channels/unread", Reply::json(200, list)); }
    void refresh() { await(rs().fetchUnreadCountsForServer(key())); }
    // Returns unread and mention count as a pair. A channel without a record gives (0, 0), the
    // same as one that is fully read, so a test that must tell the two apart asks rs().channel()
    // directly.
    std::pair<int, int> counts(const QString &channel)
    {
        return {rs().channel(key(), channel).value_or(ChannelUnread{}).unreadCount,
                rs().channel(key(), channel).value_or(ChannelUnread{}).mentionCount};
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        timers = std::make_unique<testsupport::ManualTimers>();
        // A fixed clock keeps time-based rules from depending on how long a test runs. The value
        // is in milliseconds.
        testsupport::app().setClock([] { return qint64(1800000000000LL); });
        // The "sub" claim makes the user id "me", the id under which mute reloads are claimed
        // later on.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        // The server is selected but reported offline, so marks travel over REST unless a test
        // connects the socket itself.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl(), /*isServerOnline=*/false));
        heard = 0;
        // Registered after the session is set up and the counter is zeroed, so changes made by the
        // setup are not counted.
        rs().onChange().listen(this, [this](const std::monostate &) { ++heard; });
    }
    void cleanup()
    {
        timers.reset();
        // The clock belongs to the application object, not to the session, so it has to be given
        // back or it would stay in force for later tests.
        testsupport::app().setClock({});
        stopPeerSession();
    }

    void refreshNeverLowersALocalMentionCount()
    {
        serve(unreadList({{"c1", 3, 2, false, false}}));
        refresh();
        QCOMPARE(counts("c1"), std::make_pair(3, 2));
        serve(unreadList({{"c1", 5, 0, false, false}, {"c2", 1, 0, false, false}}));
        refresh();
        // The unread count follows the server from 3 to 5, while the mention count stays at the
        // higher local figure: 2 against the server's 0.
        QCOMPARE(counts("c1"), std::make_pair(5, 2));
        QCOMPARE(counts("c2"), std::make_pair(1, 0));
        // One event per refresh that changed something, not one per channel: the second refresh
        // altered c1 and added c2 and still counts once.
        QCOMPARE(events(), 2);
        refresh(); // the same list again: nothing visible changes
        QCOMPARE(events(), 2);
        // A pending server is never asked.
        const int asked = peer->count("GET", "/channels/unread");
        await(rs().fetchUnreadCountsForServer("https://pending-abc.local"));
        QCOMPARE(peer->count("GET", "/channels/unread"), asked);
        // A failed refresh keeps the state.
        serve("{}");
        peer->route("GET", "/channels/unread", Reply::json(500, R"({"error":"down"})"));
        refresh();
        QCOMPARE(counts("c1"), std::make_pair(5, 2));
    }

    // A reply that left before a message was counted must not take its dot away; a channel
    // nothing counted since takes the server's figure, lower or not.
    void aCountMadeDuringARefreshOutlivesItsReply()
    {
        // The first refresh gives both channels a starting figure. c2 begins at 4 so that the
        // later reply with 1 lowers it visibly.
        serve(unreadList({{"c1", 0, 0, false, false}, {"c2", 4, 0, false, false}}));
        refresh();
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("GET", "/channels/unread",
                    Reply::json(200, unreadList({{"c1", 0, 0, false, false}, {"c2", 1, 0, false, false}}))
                        .heldBy(gate));
        auto pending = rs().fetchUnreadCountsForServer(key());
        // The second request must have reached the server before the message is counted. Otherwise
        // the count would be older than the question, and the reply would be entitled to overwrite
        // it.
        QVERIFY(peer->waitForRequests("GET", "/channels/unread", 2));
        rs().incrementUnreadForServer(key(), "c1");
        gate->open();
        await(std::move(pending));
        QCOMPARE(counts("c1"), std::make_pair(1, 0));
        // Nothing was counted in c2 while the reply was held, so it drops from 4 to 1, although
        // the same reply was not allowed to lower c1.
        QCOMPARE(counts("c2"), std::make_pair(1, 0));
        // The next refresh, asked after the count, is the server's word again.
        serve(unreadList({{"c1", 0, 0, false, false}, {"c2", 1, 0, false, false}}));
        // c1 falls from 1 to 0 here: the protection covers just the refresh that was under way
        // when the message was counted.
        refresh();
        QCOMPARE(counts("c1"), std::make_pair(0, 0));
    }

    void markedReadChannelStaysReadForTenSeconds()
    {
        serve(unreadList({{"c1", 4, 1, false, false}}));
        refresh();
        rs().markReadForServer(key(), "c1", QStringLiteral("m9"));
        QCOMPARE(counts("c1"), std::make_pair(0, 0)); // read up to here, its mentions too
        // The server still reports 4 and 1. The hold keeps that stale answer from bringing the dot
        // back right after reading.
        refresh();
        QCOMPARE(counts("c1"), std::make_pair(0, 0));
        // Marked again: the hold starts over, and the first one's end no longer counts.
        rs().markReadForServer(key(), "c1", QStringLiteral("m9"));
        // One active timer after two marks shows that the second mark replaced the first timer. If
        // both ran, the earlier one would end the hold too soon.
        QCOMPARE(timers->activeCount(ReadStateService::kMarkedReadHold), 1);
        QVERIFY(timers->fire(ReadStateService::kMarkedReadHold));
        // With the hold ended the same list is believed again, so the counts return to 4 and 1.
        refresh();
        QCOMPARE(counts("c1"), std::make_pair(4, 1));
        // The socket is down: the mark went over REST with its message id.
        QVERIFY(peer->waitForRequests("PUT", "/channels/c1/read", 1));
        QCOMPARE(json::parse(peer->requests("PUT", "/channels/c1/read").front().body),
                 std::optional<Json>(Json{{"message_id", "m9"}}));
        rs().clearMentionsForServer(key(), "c1");
        // The second call finds no mentions left and must not announce a change.
        rs().clearMentionsForServer(key(), "c1");
        QCOMPARE(counts("c1"), std::make_pair(4, 0));
        // The steps that change nothing visible add no event: the refresh during the hold, the
        // second mark and the second clearing.
        QCOMPARE(events(), 4); // list, read, list again, mentions cleared once
    }

    void incrementsOutsideTheListedSetAreIgnored()
    {
        rs().incrementUnreadForServer(key(), "x"); // before any list every channel counts
        QCOMPARE(counts("x"), std::make_pair(1, 0));
        serve(unreadList({{"c1", 0, 0, false, false}}));
        refresh();
        QCOMPARE(counts("x"), std::make_pair(0, 0)); // dropped: not in the list
        // Taken after the refresh, so the comparisons below count only the increments.
        const int before = events();
        rs().incrementUnreadForServer(key(), "c2");
        rs().incrementMentionForServer(key(), "c2");
        QCOMPARE(counts("c2"), std::make_pair(0, 0));
        QCOMPARE(events(), before);
        rs().incrementUnreadForServer(key(), "c1");
        rs().incrementMentionForServer(key(), "c1");
        QCOMPARE(counts("c1"), std::make_pair(1, 1));
        // An unread increment and a mention increment each announce their own change.
        QCOMPARE(events(), before + 2);
        // The restriction to listed channels is kept per server. This one has never delivered a
        // list, so its channel z is counted although the other server already has one.
        rs().incrementUnreadForServer("https://other.example", "z");
        QCOMPARE(rs().channel("https://other.example", "z")->unreadCount, 1);
    }

    // A caller that names its server reaches that server's state and server, whichever one is
    // selected; a key with a trailing slash is the same server.
    void namedServerIsTheOneChanged()
    {
        serve(unreadList({{"c1", 3, 1, false, false}}));
        refresh();
        testpeer::TestPeer other;
        QVERIFY(other.listen());
        // Selects the other server, so a method that used the current server in place of the named
        // one would fail the checks below.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), other.baseUrl(), /*isServerOnline=*/false));
        rs().markReadForServer(peer->baseUrl() + QStringLiteral("/"), "c1", QStringLiteral("m3"), /*opened=*/true);
        QCOMPARE(rs().channel(peer->baseUrl(), "c1")->unreadCount, 0);
        // Asks for the record itself, since counts() could not tell a missing channel from one at
        // zero.
        QVERIFY(!rs().channel(other.baseUrl(), "c1"));
        QVERIFY(peer->waitForRequests("PUT", "/channels/c1/read", 1));
        QCOMPARE(other.count("PUT", "/channels/c1/read"), 0);
        rs().clearMentionsForServer(peer->baseUrl(), "c1");
        QCOMPARE(rs().channel(peer->baseUrl() + QStringLiteral("/"), "c1")->mentionCount, 0);
    }

    void heldUnreadChannelIsNotMarkedReadUntilOpened()
    {
        // With the socket up, marks go out as frames and not as PUT requests, so the rest of this
        // test counts frames.
        await(fx->session().api().communityWs->connect());
        QVERIFY(peer->waitForFrames(1)); // its auth frame
        serve(unreadList({{"c1", 0, 0, false, false}}));
        refresh();

        // A reply without "unread": true changes nothing.
        peer->routeOnce("PUT", "/channels/c1/unread", Reply::json(200, "{}"));
        QVERIFY(!await(rs().markUnreadForServer(key(), "c1")));
        rs().markReadForServer(key(), "c1", QStringLiteral("a"));
        // The auth frame was the first, so the second is the mark for "a". It proves that the
        // failed attempt to mark the channel unread left no hold behind.
        QVERIFY(peer->waitForFrames(2));

        peer->route("PUT", "/channels/c1/unread", Reply::json(200, R"({"unread":true})"));
        serve(unreadList({{"c1", 1, 0, false, false}}));
        // The channel was marked read just before, yet the server's 1 shows up at once: marking
        // unread has to win over the hold that keeps a read channel at zero.
        QVERIFY(await(rs().markUnreadForServer(key(), "c1")));
        QCOMPARE(counts("c1"), std::make_pair(1, 0));
        const int framesBefore = peer->frames().size();
        rs().markReadForServer(key(), "c1", QStringLiteral("b")); // held: nothing changes, nothing is sent
        QCOMPARE(counts("c1"), std::make_pair(1, 0));
        // Opening the channel lifts the hold. The mark goes out although no timer is fired in this
        // test.
        rs().markReadForServer(key(), "c1", QStringLiteral("c"), /*opened=*/true);
        QCOMPARE(counts("c1"), std::make_pair(0, 0));
        QVERIFY(peer->waitForFrames(framesBefore + 1));
        // Exactly one more frame, and its id is "c". A mark for "b" would have travelled ahead of
        // it on the same socket, so it would already be counted here.
        QCOMPARE(peer->frames().size(), framesBefore + 1);
        QCOMPARE(json::parse(peer->frames().last().toUtf8()),
                 std::optional<Json>(Json{{"type", "mark_read"}, {"channel_id", "c1"}, {"message_id", "c"}}));
        QCOMPARE(peer->count("PUT", "/channels/c1/read"), 0);
        // Marking the whole server read clears both counts and the hold.
        rs().incrementUnreadForServer(key(), "c1");
        rs().incrementMentionForServer(key(), "c1");
        peer->route("PUT", "/server/read", Reply::json(200, "{}"));
        await(rs().markServerRead(key()));
        QCOMPARE(counts("c1"), std::make_pair(0, 0));
    }

    void mentionRefreshesAreCoalesced()
    {
        serve(unreadList({{"c1", 1, 1, false, false}}));
        for (int i = 0; i < 3; ++i)
            rs().scheduleMentionRefreshForServer(key());
        // Three requests in a row share one pending timer. Firing it leads to a single fetch.
        QCOMPARE(timers->activeCount(ReadStateService::kRefreshDelay), 1);
        QVERIFY(timers->fire(ReadStateService::kRefreshDelay));
        QVERIFY(peer->waitForRequests("GET", "/channels/unread", 1));
        // The request has arrived, but its reply is handled later in the event loop, so the counts
        // are polled.
        QTRY_COMPARE(counts("c1"), std::make_pair(1, 1));
        rs().scheduleMentionRefreshForServer("https://a.example");
        rs().scheduleMentionRefreshForServer("https://b.example");
        rs().scheduleMentionRefreshForServer("https://a.example");
        QCOMPARE(timers->activeCount(ReadStateService::kRefreshDelay), 2); // one per server
        // The timers of the two other servers were never fired, and the first server had its
        // single fetch, so the number stays at 1.
        QCOMPARE(peer->count("GET", "/channels/unread"), 1);
    }

    // A server's refresh fetches its counts every time, its mute and mentions-only states at most
    // once per 600 s per user and server, also across sessions of the application context.
    void muteStatesReloadAtMostEvery600Seconds_data()
    {
        // Seconds added to the clock before each refresh, not time since the start: {0, 599, 1}
        // refreshes at 0, 599 and 600 s.
        QTest::addColumn<QList<int>>("secondsBetween");
        QTest::addColumn<QList<int>>("muteLoads"); // after each refresh
        QTest::newRow("599 s is too early, 600 s is due") << QList<int>{0, 599, 1} << QList<int>{1, 1, 2};
        QTest::newRow("a minute apart") << QList<int>{0, 60, 60, 60} << QList<int>{1, 1, 1, 1};
        // The interval runs from the last load: at 600 s the second load is due, and the third
        // follows 600 s after that one, at 1200 s.
        QTest::newRow("ten minutes apart") << QList<int>{0, 600, 600} << QList<int>{1, 2, 3};
    }
    void muteStatesReloadAtMostEvery600Seconds()
    {
        QFETCH(QList<int>, secondsBetween);
        QFETCH(QList<int>, muteLoads);
        // Shared with the clock function, which stays installed until cleanup and so outlives this
        // function's local variables.
        auto now = std::make_shared<qint64>(1800000000000LL);
        testsupport::app().setClock([now] { return *now; });
        serve(unreadList({{"c1", 1, 0, false, false}}));
        peer->route("GET", "/server/mute", Reply::json(200, R"({"muted":true})"));
        peer->route("GET", "/server/mentions-only", Reply::json(200, R"({"mentions_only":false})"));
        for (int i = 0; i < secondsBetween.size(); ++i) {
            *now += qint64(secondsBetween[i]) * 1000;
            await(rs().refreshServer(key()));
            // The counts are fetched on each pass, i + 1 in total, while the two state requests
            // follow the slower schedule.
            QCOMPARE(peer->count("GET", "/channels/unread"), i + 1);
            QCOMPARE(peer->count("GET", "/server/mute"), muteLoads[i]);
            QCOMPARE(peer->count("GET", "/server/mentions-only"), muteLoads[i]);
        }
        QVERIFY(rs().isServerMuted(key()));
        // A new session of the same user does not load them again within the interval; another
        // server is loaded on its own.
        fx->app().renewSession();
        // The new session needs its server selected again. The refresh then goes through the read
        // state of the new session, since rs() looks it up anew.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl(), /*isServerOnline=*/false));
        await(rs().refreshServer(key()));
        QCOMPARE(peer->count("GET", "/server/mute"), muteLoads.last());
        MuteStateReloads &reloads = fx->app().muteStateReloads();
        // A claim that succeeds also records the time, so repeating it at the same moment is
        // refused. Another user has a separate record for the same server and may load at once.
        QVERIFY(reloads.claim(QStringLiteral("me"), QStringLiteral("https://other.example"), *now));
        QVERIFY(!reloads.claim(QStringLiteral("me"), QStringLiteral("https://other.example"), *now));
        QVERIFY(reloads.claim(QStringLiteral("someone"), QStringLiteral("https://other.example"), *now));
    }

    void clearForServerForgetsOnlyThatServer()
    {
        serve(unreadList({{"c1", 2, 1, true, false}}));
        refresh();
        rs().incrementUnreadForServer("https://other.example", "z");
        rs().markReadForServer(key(), "c1");
        // Read after the mark, so the changes made while setting up are not attributed to the
        // clearing.
        const int before = events();
        rs().clearForServer(key());
        QCOMPARE(counts("c1"), std::make_pair(0, 0));
        // The mute flag came with the list and has to go together with the counts.
        QVERIFY(!rs().isChannelMutedForServer(key(), "c1"));
        QCOMPARE(rs().channel("https://other.example", "z")->unreadCount, 1);
        QCOMPARE(events(), before + 1);
        rs().clearForServer(key()); // nothing left to change: no event
        rs().clearForServer("https://never.example");
        QCOMPARE(events(), before + 1);
    }

    void notificationRules_data()
    {
        QTest::addColumn<bool>("serverMuted");
        QTest::addColumn<bool>("serverMentionsOnly");
        QTest::addColumn<bool>("channelMuted");
        QTest::addColumn<bool>("channelMentionsOnly");
        QTest::addColumn<int>("mentions");   // c1 has unread 5 and this many mentions
        QTest::addColumn<bool>("mentioned"); // the new message mentions the user
        QTest::addColumn<bool>("notify");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("hasUnread");
        // Muted, on the channel or the server, beats everything: no notification, no mentions in
        // the total, no unread dot. Mentions-only lets just mentions through: 5 unread with 0
        // mentions shows nothing, while 2 mentions notify, count as 2 and show the dot.
        QTest::newRow("plain") << false << false << false << false << 0 << false << true << 0 << true;
        QTest::newRow("plain, mentioned") << false << false << false << false << 2 << true << true << 2 << true;
        QTest::newRow("channel muted, mentioned")
            << false << false << true << false << 2 << true << false << 0 << false;
        QTest::newRow("channel mentions-only") << false << false << false << true << 0 << false << false << 0 << false;
        QTest::newRow("channel mentions-only, mentioned")
            << false << false << false << true << 2 << true << true << 2 << true;
        QTest::newRow("server muted, mentioned") << true << false << false << false << 2 << true << false << 0 << false;
        QTest::newRow("server mentions-only") << false << true << false << false << 0 << false << false << 0 << false;
        QTest::newRow("server mentions-only, mentioned")
            << false << true << false << false << 2 << true << true << 2 << true;
        // The two levels combine to the stricter result: the server would let the mention through,
        // but the muted channel stops it.
        QTest::newRow("server mentions-only, channel muted")
            << false << true << true << false << 2 << true << false << 0 << false;
    }
    void notificationRules()
    {
        QFETCH(bool, serverMuted);
        QFETCH(bool, serverMentionsOnly);
        QFETCH(bool, channelMuted);
        QFETCH(bool, channelMentionsOnly);
        QFETCH(int, mentions);
        QFETCH(bool, mentioned);
        QFETCH(bool, notify);
        QFETCH(int, total);
        QFETCH(bool, hasUnread);
        // c2 has nothing unread, so when c1 is left out as the channel being read, no row may
        // report unread messages.
        serve(unreadList({{"c1", 5, mentions, channelMuted, channelMentionsOnly}, {"c2", 0, 0, false, false}}));
        refresh();
        peer->route("GET", "/server/mute", Reply::json(200, serverMuted ? R"({"muted":true})" : R"({"muted":false})"));
        // The empty object stands for a reply without the field, which has to read as not
        // mentions-only.
        peer->route("GET", "/server/mentions-only",
                    Reply::json(200, serverMentionsOnly ? R"({"mentions_only":true})" : "{}"));
        await(rs().loadServerMuteState(key()));
        await(rs().loadServerMentionsOnlyState(key()));
        QCOMPARE(rs().shouldNotify(key(), "c1", mentioned), notify);
        QCOMPARE(rs().getTotalMentionsForServer(key()), total);
        QCOMPARE(rs().hasUnmutedUnreadForServer(key()), hasUnread);
        QVERIFY(!rs().hasUnmutedUnreadForServer(key(), QStringLiteral("c1"))); // the channel being read
    }

    void flagSwitches_data()
    {
        QTest::addColumn<QString>("start");  // "", "muted" or "mentionsOnly" (channel c1 or the server)
        QTest::addColumn<QString>("action"); // muteChannel, setChannelMentionsOnly, unmuteChannel, muteServer, ...
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("after");
        QTest::newRow("mute refused: undone") << ""
                                              << "muteChannel" << 403 << "";
        QTest::newRow("mute taken") << ""
                                    << "muteChannel" << 200 << "muted";
        // Muted and mentions-only exclude each other: setting one clears the other, and a refusal
        // has to bring back the earlier one, not merely clear the new one.
        QTest::newRow("mentions-only on a muted channel") << "muted"
                                                          << "setChannelMentionsOnly" << 200 << "mentionsOnly";
        QTest::newRow("mentions-only refused on a muted channel: muted again")
            << "muted"
            << "setChannelMentionsOnly" << 500 << "muted";
        // Unmuting a channel that is not muted must not wipe its mentions-only state. The end
        // equals the start, so no event is expected.
        QTest::newRow("unmute keeps mentions-only") << "mentionsOnly"
                                                    << "unmuteChannel" << 200 << "mentionsOnly";
        QTest::newRow("server mute on a mentions-only server") << "mentionsOnly"
                                                               << "muteServer" << 200 << "muted";
        QTest::newRow("server mute refused: mentions-only again") << "mentionsOnly"
                                                                  << "muteServer" << 403 << "mentionsOnly";
        QTest::newRow("server unmute refused: muted again") << "muted"
                                                            << "unmuteServer" << 500 << "muted";
    }
    void flagSwitches()
    {
        QFETCH(QString, start);
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QString, after);
        // Decides whether "start" and "after" describe the server or channel c1. In a server row
        // the channel starts without flags.
        const bool server = action.contains("Server");
        serve(unreadList({{"c1", 1, 0, !server && start == "muted", !server && start == "mentionsOnly"}}));
        refresh();
        peer->route("GET", "/server/mute", Reply::json(200, start == "muted" ? R"({"muted":true})" : "{}"));
        peer->route("GET", "/server/mentions-only",
                    Reply::json(200, start == "mentionsOnly" ? R"({"mentions_only":true})" : "{}"));
        // Server flags are not part of the unread list, so they have to be loaded separately
        // before the switch under test.
        if (server) {
            await(rs().loadServerMuteState(key()));
            await(rs().loadServerMentionsOnlyState(key()));
        }
        for (const char *path :
             {"/channels/c1/mute", "/channels/c1/mentions-only", "/server/mute", "/server/mentions-only"}) {
            // Both verbs on the four paths answer with the status of the row, so the test does not
            // depend on which request a switch uses.
            peer->route("PUT", path, Reply::json(status, "{}"));
            peer->route("DELETE", path, Reply::json(status, "{}"));
        }
        const int before = events();
        bool ok = false;
        if (action == "muteChannel")
            ok = await(rs().muteChannelForServer(key(), "c1"));
        else if (action == "setChannelMentionsOnly")
            ok = await(rs().setChannelMentionsOnlyForServer(key(), "c1"));
        else if (action == "unmuteChannel")
            ok = await(rs().unmuteChannelForServer(key(), "c1"));
        else if (action == "muteServer")
            ok = await(rs().muteServer(key()));
        else if (action == "unmuteServer")
            ok = await(rs().unmuteServer(key()));
        QCOMPARE(ok, status == 200);
        const bool muted = server ? rs().isServerMuted(key()) : rs().isChannelMutedForServer(key(), "c1");
        const bool mentionsOnly =
            server ? rs().isServerMentionsOnly(key()) : rs().isChannelMentionsOnlyForServer(key(), "c1");
        QCOMPARE(muted, after == "muted");
        QCOMPARE(mentionsOnly, after == "mentionsOnly");
        if (!server) {
            // The flag is visible through the query methods and in the channel record. Both have
            // to agree after a change and after its undo.
            QCOMPARE(rs().channel(key(), "c1")->muted, muted);
            QCOMPARE(rs().channel(key(), "c1")->mentionsOnly, mentionsOnly);
        }
        // The change was announced before the request; a refusal announces its undo.
        QCOMPARE(events() - before, status == 200 ? (after == start ? 0 : 1) : 2);
    }

    // A refusal that comes back after a newer switch of the same channel leaves the newer one
    // (mute refused slowly, mentions-only taken at once: mentions-only stays); a refusal of a
    // switch still newest is undone as before.
    void aLateRefusalLeavesANewerSwitch_data()
    {
        QTest::addColumn<int>("mentionsStatus");
        QTest::addColumn<bool>("mentionsOnlyAfter");
        QTest::newRow("the newer switch taken") << 200 << true;
        QTest::newRow("the newer switch refused too") << 403 << false;
    }
    void aLateRefusalLeavesANewerSwitch()
    {
        QFETCH(int, mentionsStatus);
        QFETCH(bool, mentionsOnlyAfter);
        serve(unreadList({{"c1", 1, 0, false, false}}));
        refresh();
        // The delay makes this refusal arrive after the answer to the mentions-only request, which
        // is sent later but answered at once.
        peer->route("PUT", "/channels/c1/mute", Reply::json(403, "{}").delay(300));
        peer->route("PUT", "/channels/c1/mentions-only", Reply::json(mentionsStatus, "{}"));
        // Not awaited yet: the flag must be set as soon as the call is made, and the second switch
        // has to start while this request is still open.
        QCoro::Task<bool> muting = rs().muteChannelForServer(key(), "c1");
        QVERIFY(rs().isChannelMutedForServer(key(), "c1"));
        QCOMPARE(await(rs().setChannelMentionsOnlyForServer(key(), "c1")), mentionsStatus == 200);
        QVERIFY(!await(std::move(muting)));
        // When mentions-only was switched on, the channel showed as muted. If both switches are
        // refused, the channel must not end up muted again, because that state was never accepted
        // either.
        QVERIFY(!rs().isChannelMutedForServer(key(), "c1"));
        QCOMPARE(rs().isChannelMentionsOnlyForServer(key(), "c1"), mentionsOnlyAfter);
        QCOMPARE(rs().channel(key(), "c1")->mentionsOnly, mentionsOnlyAfter);
    }

    void muteOfAChannelWithoutRecordCreatesNone()
    {
        peer->route("PUT", "/channels/c9/mute", Reply::json(200, "{}"));
        QVERIFY(await(rs().muteChannelForServer(key(), "c9")));
        QVERIFY(rs().isChannelMutedForServer(key(), "c9"));
        // The mute is remembered apart from the channel records, so it holds for a channel that no
        // list has named, without inventing a record with counts for it.
        QVERIFY(!rs().channel(key(), "c9"));
        // A pending server is not asked for its mute state, just as it is not asked for unread
        // counts.
        await(rs().loadServerMuteState("https://pending-x.local"));
        QCOMPARE(peer->count("GET", "/server/mute"), 0);
    }
};

// ---- push preferences ------------------------------------------------------------------------

class TestNotificationPrefs : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    NotificationPrefsService &prefs() { return fx->session().notificationPrefs(); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
    }
    void cleanup() { stopPeerSession(); }

    void load_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("pushAll");
        // A preference is on unless the server says false, either as a bool or as the text
        // "false". Other values, a missing key and a reply without data leave it on.
        QTest::newRow("false as a bool") << QByteArray(R"({"data":[{"key":"push_all","value":false}]})") << false;
        QTest::newRow("false as text") << QByteArray(R"({"data":[{"key":"push_all","value":"false"}]})") << false;
        QTest::newRow("zero is not false") << QByteArray(R"({"data":[{"key":"push_all","value":"0"}]})") << true;
        QTest::newRow("missing") << QByteArray(R"({"data":[{"key":"other","value":"false"}]})") << true;
        QTest::newRow("no data") << QByteArray(R"({})") << true;
    }
    void load()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, pushAll);
        peer->route("GET", "/settings", Reply::json(200, reply));
        QVERIFY(await(prefs().load()));
        QCOMPARE(prefs().isEnabled("push_all"), pushAll);
        // No reply in the table names this key, so it has to stay at the default whatever happens
        // to push_all.
        QVERIFY(prefs().isEnabled("push_voice_waiting"));
    }

    // A read that fails says so and keeps what was read before.
    void failedLoadKeepsTheCache()
    {
        peer->route("GET", "/settings", Reply::json(200, R"({"data":[{"key":"push_all","value":"false"}]})"));
        QVERIFY(await(prefs().load()));
        peer->route("GET", "/settings", Reply::json(503, R"({"error":"down"})"));
        QVERIFY(!await(prefs().load()));
        // The default is on, so seeing it off after the failed read proves that the earlier value
        // was kept and not reset.
        QVERIFY(!prefs().isEnabled("push_all"));
    }

    void failedWriteRollsBack()
    {
        peer->route("PUT", "/settings", Reply::json(500, R"({"error":"down"})"));
        QVERIFY(!await(prefs().setEnabled("push_all", false)));
        // The refused change returns to the value held before, here the default.
        QVERIFY(prefs().isEnabled("push_all"));

        peer->route("PUT", "/settings", Reply::json(200, "{}"));
        QVERIFY(await(prefs().setEnabled("push_all", false)));
        QVERIFY(!prefs().isEnabled("push_all"));
        // The value is written as the text "false", not as a JSON bool.
        QCOMPARE(json::parse(peer->requests("PUT", "/settings").last().body),
                 std::optional<Json>(Json{{"key", "push_all"}, {"value", "false"}}));
        // Switching back on deletes the stored key, since a missing key already means on. When
        // that is refused the preference stays off.
        peer->route("DELETE", "/settings/push_all", Reply::json(500, "{}"));
        QVERIFY(!await(prefs().setEnabled("push_all", true)));
        QVERIFY(!prefs().isEnabled("push_all"));

        fx->app().mode().enterOffgrid();
        // Counts requests of any kind, so the check below shows that offgrid mode turns the change
        // down before anything is sent.
        const int sent = peer->requests().size();
        QVERIFY(!await(prefs().setEnabled("push_all", true)));
        QCOMPARE(peer->requests().size(), sent);
    }
};

// The test classes carry Q_OBJECT inside a .cpp file, so the moc file has to be included here,
// after their definitions.
VEBRIN_TEST(TestMarkReadThrottle)
VEBRIN_TEST(TestReadState)
VEBRIN_TEST(TestNotificationPrefs)
#include "read_state_test.moc"
