// The channel list state against a scripted server: cache-first paint, retries, server switches,
// late results, socket rebinding, thread events, counting and sounds, presence with the
// self-leave guard and seeding, and the permission bits.
#include <QtTest>

#include "channel_list_fixture.h"
#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/channel_list/channel_list_snapshots.h"
#include "core/services/community/channel_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/voice_presence_service.h"
#include "core/utils/permissions/permissions.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using testpeer::Reply;
using testsupport::await;

// Runs one channel list per case against a local peer whose replies are set route by route, and
// reads the outcome from the list's accessors, the peer's request counts and the fixture's records
// of selections, permissions, identity maps and sounds. Routes have to be in place before the list
// starts or switches server, because that is when the requests go out. Time is driven by hand:
// cases move now forward for rules that compare clock readings and fire timers by their delay, so
// none waits out a real retry or tick. Values that arrive over the network are polled with the
// QTRY macros, while calls made straight into the list are checked at once.
class TestChannelListState : public QObject, private testsupport::ChannelListFixture
{
    Q_OBJECT

    ReadStateService &readState() { return fx->session().readState(); }
    // Looks a channel up in what the list shows at the moment and falls back to a default-built
    // one, so callers have to load the list first and pass an id it has.
    Channel channel(const QString &id)
    {
        for (const Channel &c : list->channels())
            if (c.id() == id)
                return c;
        return {};
    }

private Q_SLOTS:
    // QtTest calls this before each test function and again before each data row, so rows share no
    // list state. A failed check here keeps the test body from running.
    void init() { QVERIFY(startList()); }
    void cleanup() { stopList(); }

    // Walks s1, s2, s1, s2 with two replies held back, so that the state between a switch and its
    // reply can be looked at. The order of route changes and switches decides which reply each
    // load gets.
    void paintsFromTheSessionCacheThenLoads()
    {
        // A list without its pinned threads: they are read per channel afterwards.
        peer->route("GET", QStringLiteral("/channels"),
                    Reply::json(200, testsupport::channelsReply().replace(R"(,"pinned_threads":[])", "")));
        // Only t1 gets a thread to answer with, which lets the check below tell that it was filed
        // under its own parent.
        peer->route("GET", QStringLiteral("/channels/t1/threads"),
                    Reply::json(200, R"({"threads":[{"id":"th7","name":"seven","parent_channel_id":"t1"}]})"));
        startOn(QStringLiteral("s1"));
        QCOMPARE(ids(), (QStringList{"v1", "t1", "t2"}));
        // The pinned threads read after the list go into the server's snapshot as well.
        QTRY_COMPARE(list->threadsByChannel().value(QStringLiteral("t1")).size(), 1);
        // Read from the session's snapshot store and not from the list: a later paint of s1 has to
        // bring the thread back without asking the server again.
        const QList<Channel> kept =
            fx->session().channelListSnapshots().find(QStringLiteral("s1"))->threads.value(QStringLiteral("t1"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().id(), QStringLiteral("th7"));
        // Automatic selection: the first text channel the user may open, never the voice one.
        QCOMPARE(selected, QStringList{"t1"});
        // The same bits are expected again further down, when s1 is painted from its snapshot.
        QCOMPARE(permissionReports.last(), qint64(0x8));
        QCOMPARE(fx->session().channelListSnapshots().size(), 1);

        // Another server held back: nothing of s1 shows meanwhile.
        auto gate = std::make_shared<testpeer::Gate>();
        // The gate keeps this reply back until it is opened, which makes the empty state after the
        // switch observable instead of a matter of timing.
        peer->route("GET", QStringLiteral("/channels"), Reply::json(200, R"({"channels":[{"id":"x1"}]})").heldBy(gate));
        now += 10000;
        list->update(paramsFor(QStringLiteral("s2")));
        // Checked without polling: the old server's channels and permissions must be gone as soon
        // as update returns, or rows of s1 would show under s2 for as long as the load takes.
        QVERIFY(list->channels().isEmpty());
        QCOMPARE(list->permissions(), qint64(0));
        gate->open();
        QTRY_COMPARE(ids(), QStringList{"x1"});

        // Back to s1: its snapshot paints at once, before its load returns.
        auto again = std::make_shared<testpeer::Gate>();
        // A second gate, since the first is already open. It stays shut across the next switch, so
        // this load of s1 is still under way when the list has moved on.
        peer->route("GET", QStringLiteral("/channels"),
                    Reply::json(200, R"({"channels":[{"id":"late"}]})").heldBy(again));
        now += 10000;
        list->update(paramsFor(QStringLiteral("s1")));
        QCOMPARE(ids(), (QStringList{"v1", "t1", "t2"}));
        QCOMPARE(list->permissions(), qint64(0x8));
        // The requests so far are s1, s2 and s1 again. Waiting for the third to arrive before the
        // route is replaced makes sure that it is the one held by the gate.
        QVERIFY(peer->waitForRequests("GET", QStringLiteral("/channels"), 3));

        // That load ends after a switch to s2: it changes nothing there.
        peer->route("GET", QStringLiteral("/channels"), Reply::json(200, R"({"channels":[{"id":"x2"}]})"));
        list->update(paramsFor(QStringLiteral("s2")));
        // The snapshot of s2 from its first load shows first, then the new reply takes its place.
        QCOMPARE(ids(), QStringList{"x1"});
        QTRY_COMPARE(ids(), QStringList{"x2"});
        again->open();
        // Awaiting the same target joins the load still in flight, so when this returns the late
        // reply has come in and the checks after it are not merely too early.
        const ChannelLoadResult late =
            await(fx->session().channels().loadChannelsResult(paramsFor(QStringLiteral("s1")).target, true));
        QCOMPARE(late.channels.size(), 1); // the held load itself, shared
        QCOMPARE(ids(), QStringList{"x2"});
        // Three channels, not the single one of the late reply: a load that ends after the switch
        // leaves the stored snapshot of its server alone too.
        QCOMPARE(fx->session().channelListSnapshots().find(QStringLiteral("s1"))->channels.size(), 3);
    }

    // The rows separate an explicit wish from the automatic choice. A pending id found in the list
    // is picked even if it is a voice channel; a missing one falls through to the first text
    // channel, but only while nothing is selected.
    void pendingChannelAndFallThrough_data()
    {
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("alreadySelected");
        QTest::addColumn<QStringList>("picked");
        QTest::newRow("pending voice channel is the host's own wish") << "v1"
                                                                      << "" << QStringList{"v1"};
        QTest::newRow("pending missing: first text channel") << "gone"
                                                             << "" << QStringList{"t1"};
        QTest::newRow("pending missing, something selected: nothing") << "gone"
                                                                      << "t2" << QStringList{};
    }
    void pendingChannelAndFallThrough()
    {
        QFETCH(QString, pending);
        QFETCH(QString, alreadySelected);
        QFETCH(QStringList, picked);
        ChannelListParams p = paramsFor(QStringLiteral("s1"));
        p.pendingChannelId = pending;
        // An empty string in the row stands for no selection, so the parameter is left unset
        // instead of being given an empty id.
        if (!alreadySelected.isEmpty())
            p.selectedChannelId = alreadySelected;
        startOn(QStringLiteral("s1"), p);
        QCOMPARE(selected, picked);
    }

    // Counts one first load plus five retries, six requests in all, with waits of 2, 4, 6, 8 and
    // 10 seconds. The retry counter rises when a load fails and another attempt is planned, so it
    // stops at 5 although six loads have failed.
    void failedLoadsRetryFiveTimesThenStop()
    {
        peer->route("GET", QStringLiteral("/channels"), Reply::json(500, "{}"));
        list->start(paramsFor(QStringLiteral("s1")));
        QTRY_COMPARE(list->loadRetries(), 1);
        for (int n = 1; n <= 4; ++n) {
            // After n failures exactly one timer of n times 2 s may be waiting: for n = 3 that is
            // 6 s, and firing it leads to the fourth failure. A second timer with that delay would
            // double the requests.
            QCOMPARE(timers().activeCount(std::chrono::milliseconds(2000 * n)), 1);
            QVERIFY(timers().fire(std::chrono::milliseconds(2000 * n)));
            QTRY_COMPARE(list->loadRetries(), n + 1);
        }
        // The loop ends with the counter at 5 and the 10 s timer waiting. Firing that one sends
        // the sixth and last request.
        QVERIFY(timers().fire(10s));
        QTRY_COMPARE(peer->count("GET", QStringLiteral("/channels")), 6);
        QTRY_COMPARE(timers().activeCount(10s), 0);
        QCOMPARE(list->loadRetries(), 5);
        for (auto delay : {2s, 4s, 6s, 8s, 10s})
            QCOMPARE(timers().activeCount(delay), 0); // no sixth retry
        QVERIFY(list->channels().isEmpty());

        // Away and back: counting starts from 0, and a success resets it.
        list->update(paramsFor(QStringLiteral("s2")));
        // Checked right after the switch, before the load of s2 can fail: a server must not
        // inherit the used-up retries of the one before it.
        QCOMPARE(list->loadRetries(), 0);
        QTRY_COMPARE(list->loadRetries(), 1); // s2 fails too (before the list is served again)
        peer->route("GET", QStringLiteral("/channels"), Reply::json(200, testsupport::channelsReply()));
        // The counter stands at 1 from the failure on s2, so the 0 after this load shows that the
        // count does not carry over into a server that answers.
        list->update(paramsFor(QStringLiteral("s1")));
        waitLoaded();
        QCOMPARE(list->loadRetries(), 0);
    }

    // Every row starts from th1 and th2 pinned under t1, in that order. The expected entries join
    // id and name, so one comparison covers order, membership and whether the event's data
    // replaced the old.
    void threadEvents_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("thread");
        QTest::addColumn<QStringList>("after"); // threads under t1, top first, with names
        const QString th2 = QStringLiteral(R"({"id":"th2","name":"renamed","parent_channel_id":"t1"})");
        QTest::newRow("created goes on top")
            << "thread_created"
            << R"({"id":"th3","name":"new","parent_channel_id":"t1"})" << QStringList{"th3:new", "th1:one", "th2:two"};
        // th2 is already in the list, so it has to be taken out of its old place before it goes on
        // top; otherwise it would appear twice, once under each name.
        QTest::newRow("pinned moves to the top with new data")
            << "thread_pinned" << th2 << QStringList{"th2:renamed", "th1:one"};
        QTest::newRow("unpinned leaves the pinned list") << "thread_unpinned" << th2 << QStringList{"th1:one"};
        QTest::newRow("closed leaves the list") << "thread_closed" << th2 << QStringList{"th1:one"};
        // Without a parent id there is no channel to file the thread under, so both pinned threads
        // keep their places and names.
        QTest::newRow("without a parent: ignored") << "thread_created"
                                                   << R"({"id":"th9","name":"x"})" << QStringList{"th1:one", "th2:two"};
        QTest::newRow("another type: ignored") << "thread_renamed" << th2 << QStringList{"th1:one", "th2:two"};
    }
    void threadEvents()
    {
        QFETCH(QString, type);
        QFETCH(QString, thread);
        QFETCH(QStringList, after);
        peer->route(
            "GET", QStringLiteral("/channels"),
            Reply::json(200, testsupport::channelsReply(R"({"id":"th1","name":"one","parent_channel_id":"t1"},)"
                                                        R"({"id":"th2","name":"two","parent_channel_id":"t1"})")));
        startOn(QStringLiteral("s1"));
        QCOMPARE(list->threadsByChannel().value(QStringLiteral("t1")).size(), 2);
        // The event goes straight into the handler, so the result can be read on the next line
        // without polling. The two-argument form of arg fills both places in one pass, so text
        // inserted from the row is not itself searched for placeholders.
        list->onThreadEvent(*json::parse(QStringLiteral(R"({"type":"%1","thread":%2})").arg(type, thread).toUtf8()));
        QStringList got;
        for (const Channel &t : list->threadsByChannel().value(QStringLiteral("t1")))
            got << t.id() + QLatin1Char(':') + t.name();
        QCOMPARE(got, after);
    }

    // A thread frame whose thread does not read ends at its listener: it is reported to the
    // error handler, changes nothing, and the frames after it still apply.
    void anUnreadableThreadFrameEndsAtItsListener()
    {
        QStringList reported;
        async::setErrorHandler([&](const QString &where, const QString &) { reported << where; });
        // A failed check returns from the function early, and the handler holds a reference to the
        // local list above. The guard takes the handler out on every way out, and it is destroyed
        // before that list because it was declared later.
        const auto reset = qScopeGuard([] { async::setErrorHandler({}); });
        await(fx->session().api().communityWs->connect());
        QVERIFY(peer->waitForSockets(1));
        startOn(QStringLiteral("s1"));
        // The name is a number where a text is expected; the rest of the frame is well formed, so
        // only the reading of the thread fails.
        peer->sendFrame(
            QStringLiteral(R"({"type":"thread_created","thread":{"id":"th1","name":7,"parent_channel_id":"t1"}})"));
        peer->sendFrame(
            QStringLiteral(R"({"type":"thread_created","thread":{"id":"th2","name":"two","parent_channel_id":"t1"}})"));
        // Frames of one socket arrive in order, so once th2 is in, the frame before it has been
        // dealt with. A size of 1 then also proves that nothing was kept of th1.
        QTRY_COMPARE(list->threadsByChannel().value(QStringLiteral("t1")).size(), 1);
        QCOMPARE(list->threadsByChannel().value(QStringLiteral("t1")).first().id(), QStringLiteral("th2"));
        QCOMPARE(reported, QStringList{QStringLiteral("a thread frame of the channel list")});
    }

    // Goes through two different changes of the socket: the same one dropping and coming back, and
    // the session being pointed at another address. The list must keep receiving in both cases
    // without being started again.
    void socketSubscriptionsFollowAReplacedSocket()
    {
        await(fx->session().api().communityWs->connect());
        QVERIFY(peer->waitForSockets(1));
        startOn(QStringLiteral("s1"));
        QCOMPARE(list->messageSubscriptionCount(), 2); // v1 and t1; t2 is closed to the user
        const QString frame =
            QStringLiteral(R"({"type":"thread_created","thread":{"id":"th1","name":"one","parent_channel_id":"t1"}})");
        peer->sendFrame(frame);
        QTRY_COMPARE(list->threadsByChannel().value(QStringLiteral("t1")).size(), 1);

        // The socket drops: the voice presence is read again once it is back, not while it is away.
        WsClient &ws = *fx->session().api().communityWs;
        // Taken before the drop, so the later checks count only the reads that the reconnect and
        // the change of address cause.
        const auto reads = peer->count("GET", QStringLiteral("/voice/presence"));
        peer->closeSockets();
        QTRY_VERIFY(ws.state() != WsConnectionState::connected);
        QTest::qWait(100); // room for a read while away, which must not come
        QCOMPARE(peer->count("GET", QStringLiteral("/voice/presence")), reads);
        await(ws.connect());
        QVERIFY(ws.state() == WsConnectionState::connected);
        QTRY_COMPARE(peer->count("GET", QStringLiteral("/voice/presence")), reads + 1);

        // The host points the community socket elsewhere: the list binds to the new one, and reads
        // the presence of its own server again (never the socket's).
        testpeer::TestPeer other;
        QVERIFY(other.listen());
        // The other peer could answer a presence read, so the count of 0 below shows that it was
        // not asked, and not that a request failed.
        other.route("GET", QStringLiteral("/voice/presence"), Reply::json(200, R"({"channels":{}})"));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), other.baseUrl(), false));
        // The socket is looked up afresh rather than through ws, which was bound before the
        // address changed.
        await(fx->session().api().communityWs->connect());
        QVERIFY(other.waitForSockets(1));
        // At least two more reads than the baseline: one from the reconnect, one from the change
        // of address. Further reads are allowed here; what matters is which server gets them.
        QTRY_VERIFY(peer->count("GET", QStringLiteral("/voice/presence")) >= reads + 2);
        QCOMPARE(other.count("GET", QStringLiteral("/voice/presence")), 0);
        other.sendFrame(
            QStringLiteral(R"({"type":"thread_created","thread":{"id":"th2","name":"two","parent_channel_id":"t1"}})"));
        // Two threads, because th1 from the old socket stays: binding to the new socket must not
        // clear what the list already holds.
        QTRY_COMPARE(list->threadsByChannel().value(QStringLiteral("t1")).size(), 2);
        other.sendFrame(
            QStringLiteral(R"({"type":"voice_presence_update","channel_id":"v1","users":[{"user_id":"bea"}]})"));
        QTRY_COMPARE(list->voicePresence().value(QStringLiteral("v1")).size(), 1);
    }

    // A flood of thread frames: a channel keeps as many pinned threads as a load would, newest
    // first, each once; threads under a channel the list lacks (or a voice one) are dropped; and
    // the burst asks for the unread counts once.
    void threadFloodsAreBounded_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<bool>("sameThread");
        QTest::addColumn<int>("kept");
        // Taken from the service, so that the limit for live frames and the limit for a load are
        // held to the same number.
        const int most = int(ChannelService::kMaxPinnedPerChannel);
        QTest::newRow("a few") << 3 << "t1" << false << 3;
        QTest::newRow("thousands in one channel") << 3000 << "t1" << false << most;
        QTest::newRow("one thread again and again") << 3000 << "t1" << true << 1;
        QTest::newRow("under a channel the list lacks") << 3000 << "nope" << false << 0;
        QTest::newRow("under a voice channel") << 300 << "v1" << false << 0;
    }
    // Sends the flood over the real socket, then uses one more thread as a marker for its end. The
    // marker sits under t2, so it does not disturb the count of the channel being tested.
    void threadFloodsAreBounded()
    {
        QFETCH(int, frames);
        QFETCH(QString, parent);
        QFETCH(bool, sameThread);
        QFETCH(int, kept);
        await(fx->session().api().communityWs->connect());
        QVERIFY(peer->waitForSockets(1));
        startOn(QStringLiteral("s1"));
        QTRY_VERIFY(peer->count("GET", QStringLiteral("/channels/unread")) >= 1);
        // The start of the list reads the counts as well. That read is awaited first, or it could
        // arrive later and be taken for one caused by the flood.
        const auto unreadReads = peer->count("GET", QStringLiteral("/channels/unread"));
        const auto frame = [](const QString &id, const QString &under) {
            return json::dumpText(
                Json{{"type", "thread_created"}, {"thread", {{"id", id}, {"name", id}, {"parent_channel_id", under}}}});
        };
        for (int i = 0; i < frames; ++i)
            peer->sendFrame(frame(sameThread ? QStringLiteral("th") : QStringLiteral("th%1").arg(i), parent));
        // A thread after them in another channel: once it is in, the flood was read.
        peer->sendFrame(frame(QStringLiteral("last"), QStringLiteral("t2")));
        QTRY_COMPARE(list->threadsByChannel().value(QStringLiteral("t2")).size(), 1);
        const QList<Channel> threads = list->threadsByChannel().value(parent);
        QCOMPARE(threads.size(), kept);
        // Newest first means the last frame sent leads: th2 after 3 frames, th2999 after 3000. The
        // check needs distinct ids and a filled list, which only rows that keep more than one
        // thread have.
        if (kept > 1)
            QCOMPARE(threads.first().id(), QStringLiteral("th%1").arg(frames - 1));
        // The frames have only armed a timer up to this point. The thread under t2 is kept in
        // every row, so there is a reason to count even where the whole flood was dropped.
        QCOMPARE(peer->count("GET", QStringLiteral("/channels/unread")), unreadReads);
        QVERIFY(timers().fire(channel_list::kThreadCountsDelay));
        QTRY_COMPARE(peer->count("GET", QStringLiteral("/channels/unread")), unreadReads + 1);
        // Nothing is left to fire: the burst shared a single timer, however many frames it had.
        QVERIFY(!timers().fire(channel_list::kThreadCountsDelay));
    }

    // A hostile server's presence frames: each channel keeps the server's members only, each once,
    // at most the room's cap, and only for voice channels the list has; the rows follow.
    void hostilePresenceIsBounded_data()
    {
        QTest::addColumn<int>("serverMembers"); // members besides "me" and "bea"
        QTest::addColumn<int>("listedMembers"); // of them, listed in the frame
        QTest::addColumn<int>("strangers");     // ids that are no member
        QTest::addColumn<int>("beaTimes");
        QTest::addColumn<QString>("channelId");
        QTest::addColumn<int>("kept");
        const int cap = VoicePresenceService::kMaxMembersPerChannel;
        QTest::newRow("an ordinary channel") << 0 << 0 << 0 << 1 << "v1" << 1;
        QTest::newRow("two hundred members") << 200 << 200 << 0 << 0 << "v1" << cap;
        QTest::newRow("five thousand strangers") << 0 << 0 << 5000 << 1 << "v1" << 1;
        QTest::newRow("one member a thousand times") << 0 << 0 << 0 << 1000 << "v1" << 1;
        QTest::newRow("a channel the list does not have") << 0 << 0 << 0 << 1 << "v404" << 0;
        QTest::newRow("a text channel") << 0 << 0 << 0 << 1 << "t1" << 0;
    }
    // The members reply decides who counts as known, so it is routed before the start and awaited
    // before the frame is sent. Presence that came earlier could not be matched against it.
    void hostilePresenceIsBounded()
    {
        QFETCH(int, serverMembers);
        QFETCH(int, listedMembers);
        QFETCH(int, strangers);
        QFETCH(int, beaTimes);
        QFETCH(QString, channelId);
        QFETCH(int, kept);
        Json members = Json::array(
            {Json{{"user_id", "me"}, {"roles", Json::array()}}, Json{{"user_id", "bea"}, {"roles", Json::array()}}});
        for (int i = 0; i < serverMembers; ++i)
            members.push_back(Json{{"user_id", QStringLiteral("m%1").arg(i)}, {"roles", Json::array()}});
        peer->route("GET", QStringLiteral("/members"), Reply::json(200, json::dump(Json{{"members", members}})));
        await(fx->session().api().communityWs->connect());
        QVERIFY(peer->waitForSockets(1));
        startOn(QStringLiteral("s1"));
        QTRY_VERIFY(!permissionReports.isEmpty()); // the members are in

        Json users = Json::array();
        // The strangers go in first and bea last. A cap applied to the raw list would cut her off
        // behind five thousand unknown ids and leave the channel empty; filtering by membership
        // has to come before capping.
        for (int i = 0; i < strangers; ++i)
            users.push_back(Json{{"user_id", QStringLiteral("x%1").arg(i)}, {"username", "x"}});
        for (int i = 0; i < listedMembers; ++i)
            users.push_back(Json{{"user_id", QStringLiteral("m%1").arg(i)}, {"username", "m"}});
        // The same id is repeated within one frame, so duplicates have to be dropped inside a
        // single update and not just between updates.
        for (int i = 0; i < beaTimes; ++i)
            users.push_back(Json{{"user_id", "bea"}, {"username", "Bea"}});
        const auto frame = [](const QString &channel, const Json &listed) {
            return json::dumpText(Json{{"type", "voice_presence_update"}, {"channel_id", channel}, {"users", listed}});
        };
        peer->sendFrame(frame(channelId, users));
        // For v1 the result can be polled for directly. A dropped frame leaves nothing to wait
        // for, so the other rows send a second, valid one and rely on the socket's order.
        if (channelId == u"v1") {
            QTRY_COMPARE(list->voicePresence().value(channelId).size(), kept);
        } else {
            // A frame after it: once it is read, the first was too.
            peer->sendFrame(frame(QStringLiteral("v1"), Json::array({Json{{"user_id", "bea"}}})));
            QTRY_COMPARE(list->voicePresence().value(QStringLiteral("v1")).size(), 1);
            QVERIFY(!list->voicePresence().contains(channelId));
        }
        // Holds in both branches: v1 is the only channel with presence, either from the tested
        // frame or from the marker after it.
        QCOMPARE(list->voicePresence().size(), 1);
        int rows = 0;
        // The drawn rows are counted separately from the presence map, since a bound on the map
        // alone would not show that the view follows it.
        for (const channel_rows::Row &row : list->rows().rows)
            rows += row.kind == channel_rows::RowKind::voiceMember ? 1 : 0;
        QCOMPARE(rows, list->voicePresence().value(QStringLiteral("v1")).size());
    }

    // Each row gives the counts and sounds for a single message. A message that counts as read
    // raises neither number and is silent, even with @everyone in it; a mention is counted on top
    // of the unread message, not instead of it.
    void countingAndMentions_data()
    {
        QTest::addColumn<QString>("channelId");
        QTest::addColumn<QString>("selectedId");
        QTest::addColumn<bool>("voiceChatOpen");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("mentions");
        QTest::addColumn<int>("sounds");
        const QString plain = QStringLiteral(R"({"author_id":"bea","content":"hello"})");
        QTest::newRow("other channel: unread and a sound") << "t1"
                                                           << "" << false << plain << 1 << 0 << 1;
        QTest::newRow("read channel, @everyone: nothing counts")
            << "t1"
            << "t1" << false << R"({"author_id":"bea","content":"hi @everyone"})" << 0 << 0 << 0;
        QTest::newRow("other channel, @everyone: unread and mention")
            << "t1"
            << "" << false << R"({"author_id":"bea","content":"hi @everyone"})" << 1 << 1 << 1;
        // Being selected is enough for a text channel to count as read, but for a voice channel
        // its chat has to be open as well. The next row differs in that flag alone.
        QTest::newRow("selected voice channel, chat closed: unread") << "v1"
                                                                     << "v1" << false << plain << 1 << 0 << 1;
        QTest::newRow("selected voice channel, chat open: read") << "v1"
                                                                 << "v1" << true << plain << 0 << 0 << 0;
        QTest::newRow("username in capitals")
            << "t1"
            << "" << false << R"({"author_id":"x","content":"yo @Bea"})" << 1 << 1 << 1;
        QTest::newRow("nickname pattern") << "t1"
                                          << "" << false << R"({"author_id":"x","content":"@bee look"})" << 1 << 1 << 1;
        // The pattern mod matches the start of @moderators, so no word boundary is required after
        // a pattern.
        QTest::newRow("role name as a prefix")
            << "t1"
            << "" << false << R"({"author_id":"x","content":"@moderators"})" << 1 << 1 << 1;
        QTest::newRow("at sign, no pattern") << "t1"
                                             << "" << false << R"({"author_id":"x","content":"a @ b"})" << 1 << 0 << 1;
        QTest::newRow("own message") << "t1"
                                     << "" << false << R"({"author_id":"me","content":"@everyone"})" << 0 << 0 << 0;
        // The persona entry with a sending time makes the difference to an ordinary message from
        // the same author: it raises no count and plays no sound.
        QTest::newRow("imported history")
            << "t1"
            << "" << false << R"({"author_id":"x","content":"hi","persona":{"sent_at":"2020-01-01T00:00:00Z"}})" << 0
            << 0 << 0;
    }
    void countingAndMentions()
    {
        QFETCH(QString, channelId);
        QFETCH(QString, selectedId);
        QFETCH(bool, voiceChatOpen);
        QFETCH(QString, message);
        QFETCH(int, unread);
        QFETCH(int, mentions);
        QFETCH(int, sounds);
        ChannelListParams p = paramsFor(QStringLiteral("s1"));
        if (!selectedId.isEmpty())
            p.selectedChannelId = selectedId;
        if (voiceChatOpen)
            p.voiceChatOpenIds.insert(channelId);
        startOn(QStringLiteral("s1"), p);
        // The patterns are not necessarily there when the channels are. Without this wait the row
        // with the role name could be judged before that name is known.
        QTRY_VERIFY(list->mentionPatterns().contains(QStringLiteral("mod")));
        list->onNewMessage(channel(channelId), *json::parse(message.toUtf8()));
        // A channel without an entry is read as zero, so rows that expect no count pass whether or
        // not an entry was created.
        QCOMPARE(readState().channel(peer->baseUrl(), channelId).value_or(ChannelUnread{}).unreadCount, unread);
        QCOMPARE(readState().channel(peer->baseUrl(), channelId).value_or(ChannelUnread{}).mentionCount, mentions);
        QCOMPARE(sink->played, sounds);
    }

    // With the first message at 0 s, the others follow at 1, 2, 3, 10.5 and 18.5 s. Attachments
    // open a quiet window for their author, and plain messages fall under it too.
    void soundsOfOneAuthor()
    {
        startOn(QStringLiteral("s1"));
        const Channel t1 = channel(QStringLiteral("t1"));
        const Json plain = *json::parse(R"({"author_id":"bea","content":"hi"})");
        const Json file = *json::parse(R"({"author_id":"bea","content":"","attachment_url":"files/f.png"})");
        list->onNewMessage(t1, plain);
        now += 1000;
        list->onNewMessage(t1, plain);
        QCOMPARE(sink->played, 2); // plain messages always sound
        now += 1000;
        list->onNewMessage(t1, file);
        now += 1000;
        list->onNewMessage(t1, file);
        QCOMPARE(sink->played, 3); // the second attachment is quiet
        // Now at 10.5 s: 8.5 s after the first attachment but 7.5 s after the second. The silence
        // shows that the window runs from the latest attachment, even though that one made no
        // sound itself.
        now += 7500;
        list->onNewMessage(t1, plain);
        QCOMPARE(sink->played, 3); // still within 8 s of the last attachment
        // Now at 18.5 s, 15.5 s after the last attachment. The plain message that was kept quiet
        // did not extend the window.
        now += 8000;
        list->onNewMessage(t1, plain);
        QCOMPARE(sink->played, 4);

        // A muted channel counts but stays quiet.
        readState().applyUnreadReply(peer->baseUrl(),
                                     *json::parse(R"({"channels":[{"channel_id":"t1","muted":true}]})"));
        // Moves well past any attachment window, so that the silence below can only come from
        // muting.
        now += 10000;
        // Read after the muting reply was applied, because that reply may set the count itself;
        // only the difference of one matters.
        const int before =
            readState().channel(peer->baseUrl(), QStringLiteral("t1")).value_or(ChannelUnread{}).unreadCount;
        list->onNewMessage(t1, plain);
        QCOMPARE(readState().channel(peer->baseUrl(), QStringLiteral("t1")).value_or(ChannelUnread{}).unreadCount,
                 before + 1);
        QCOMPARE(sink->played, 4);
    }

    // Follows one departure from v1 through all its stages: present, left and seeded, filtered by
    // the guard, disarmed, and finally empty. Each stage depends on the one before, so the steps
    // cannot be reordered.
    void selfLeaveGuardAndSeeding()
    {
        peer->route("GET", QStringLiteral("/voice/presence"),
                    Reply::json(200, R"({"channels":{"v1":[{"user_id":"me","username":"me"},)"
                                     R"({"user_id":"bea","username":"Bea B","avatar_url":"avatars/b.png"}]}})"));
        ChannelListParams p = paramsFor(QStringLiteral("s1"));
        p.connectedVoiceChannelId = QStringLiteral("v1");
        // The flags after the name mark the user's own entry, then a published microphone, then a
        // muted one. bea has a name here that must lose to her presence entry; cy has none and is
        // missing from the presence reply, so the display names have to supply it.
        p.voiceParticipants = {{QStringLiteral("me"), QStringLiteral("me"), true},
                               {QStringLiteral("bea"), QStringLiteral("ignored"), false, true, false},
                               {QStringLiteral("cy"), QString(), false, true, true}};
        p.voiceDisplayNames = {{QStringLiteral("cy"), QStringLiteral("Cy")}};
        startOn(QStringLiteral("s1"), p);
        QTRY_COMPARE(list->voicePresence().value(QStringLiteral("v1")).size(), 2);
        QTRY_COMPARE(identityMaps.size(), 1);
        // The map holds me and bea, the two people in the presence reply. cy is known only to the
        // media room and is not in it.
        QCOMPARE(identityMaps.first().keys().size(), 2);
        // The same people again change no map: nothing goes to the media room.
        list->onPresenceUpdate(QStringLiteral("v1"), list->voicePresence().value(QStringLiteral("v1")));
        QCOMPARE(identityMaps.size(), 1);

        // Leaving: the others stay, seeded from the presence entry or the media room.
        ChannelListParams left = p;
        left.connectedVoiceChannelId.reset();
        // Clearing the connected channel is what the list takes as leaving. It removes the user's
        // own entry, fills in the remaining participants and arms the guard at the current clock
        // reading.
        list->update(left);
        QList<Json> members = list->voicePresence().value(QStringLiteral("v1"));
        QCOMPARE(members.size(), 2);
        QCOMPARE(members[0]["username"], Json("Bea B"));
        QCOMPARE(members[0]["avatar_url"], Json("avatars/b.png"));
        QCOMPARE(members[0]["mic_enabled"], Json(true));
        QCOMPARE(members[1]["user_id"], Json("cy"));
        QCOMPARE(members[1]["username"], Json("Cy"));
        QCOMPARE(members[1]["mic_enabled"], Json(false)); // published but muted
        QCOMPARE(members[1]["server_muted"], Json(false));

        // What a server that has not noticed the departure yet would still send, with the user
        // listed.
        const QList<Json> stale{Json{{"user_id", "me"}}, Json{{"user_id", "bea"}}};
        now += 30000; // the guard holds up to 30 s inclusive
        list->onPresenceUpdate(QStringLiteral("v1"), stale);
        // Only bea remains: me is filtered out, and cy is gone because an update replaces the
        // seeded members instead of adding to them.
        QCOMPARE(list->voicePresence().value(QStringLiteral("v1")).size(), 1);
        // An update without the user disarms it; later ones are no longer filtered.
        list->onPresenceUpdate(QStringLiteral("v1"), {Json{{"user_id", "bea"}}});
        list->onPresenceUpdate(QStringLiteral("v1"), stale);
        QCOMPARE(list->voicePresence().value(QStringLiteral("v1")).size(), 2);
        // An empty list removes the channel's key altogether, so contains can be used to ask
        // whether anyone is there.
        list->onPresenceUpdate(QStringLiteral("v1"), {});
        QVERIFY(!list->voicePresence().contains(QStringLiteral("v1")));
    }

    void selfLeaveGuardEndsAfterThirtySeconds()
    {
        ChannelListParams p = paramsFor(QStringLiteral("s1"));
        p.connectedVoiceChannelId = QStringLiteral("v1");
        startOn(QStringLiteral("s1"), p);
        ChannelListParams left = p;
        left.connectedVoiceChannelId.reset();
        list->update(left);
        // One millisecond past the inclusive limit. No update without the user came in between, so
        // it is the time alone that ends the guard and lets the entry show again.
        now += 30001;
        list->onPresenceUpdate(QStringLiteral("v1"), {Json{{"user_id", "me"}}});
        QCOMPARE(list->voicePresence().value(QStringLiteral("v1")).size(), 1);
    }

    // The guard has to apply to presence that the list fetches itself, not only to pushed updates;
    // otherwise the periodic read would put the user back into the channel just left.
    void refetchedPresenceKeepsTheSelfLeaveGuard()
    {
        peer->route("GET", QStringLiteral("/voice/presence"),
                    Reply::json(200, R"({"channels":{"v1":[{"user_id":"me","username":"me"}]}})"));
        ChannelListParams p = paramsFor(QStringLiteral("s1"));
        p.connectedVoiceChannelId = QStringLiteral("v1");
        // The user is the only participant, so leaving seeds nobody and the channel's key
        // disappears.
        p.voiceParticipants = {{QStringLiteral("me"), QStringLiteral("me"), true}};
        startOn(QStringLiteral("s1"), p);
        QTRY_COMPARE(list->voicePresence().value(QStringLiteral("v1")).size(), 1);
        ChannelListParams left = p;
        left.connectedVoiceChannelId.reset();
        list->update(left);
        QVERIFY(!list->voicePresence().contains(QStringLiteral("v1")));

        // Within the guard the server still lists the user there: the channel stays empty.
        QVERIFY(timers().fire(30s));
        QTRY_COMPARE(peer->count("GET", QStringLiteral("/voice/presence")), 2);
        QVERIFY(!list->voicePresence().contains(QStringLiteral("v1")));
        // A reply that lists the channel without the user disarms the guard.
        peer->route("GET", QStringLiteral("/voice/presence"),
                    Reply::json(200, R"({"channels":{"v1":[{"user_id":"bea","username":"Bea"}]}})"));
        QVERIFY(timers().fire(30s));
        QTRY_COMPARE(peer->count("GET", QStringLiteral("/voice/presence")), 3);
        QTRY_COMPARE(list->voicePresence().value(QStringLiteral("v1")).size(), 1);
        // The user is listed again and shows at once, so the fetched reply did disarm the guard
        // rather than just pass through it.
        list->onPresenceUpdate(QStringLiteral("v1"), {Json{{"user_id", "me"}}, Json{{"user_id", "bea"}}});
        QCOMPARE(list->voicePresence().value(QStringLiteral("v1")).size(), 2);
    }

    // Exactly one tick may be waiting at a time, before and after it fires. Two would double the
    // reads with each round, and one left behind by stop would go on reading for a list no longer
    // in use.
    void presenceTickRefetchesEveryThirtySeconds()
    {
        startOn(QStringLiteral("s1"));
        QTRY_COMPARE(peer->count("GET", QStringLiteral("/voice/presence")), 1);
        QCOMPARE(timers().activeCount(30s), 1);
        QVERIFY(timers().fire(30s));
        QTRY_COMPARE(peer->count("GET", QStringLiteral("/voice/presence")), 2);
        QCOMPARE(timers().activeCount(30s), 1);
        list->stop();
        QCOMPARE(timers().activeCount(30s), 0);
    }

    // Each row combines the owner, the member record and the default role. Ownership needs no
    // member list, while everyone else has to be found in it: with no record, even the default
    // role's 0x28 gives nothing.
    void permissionBits_data()
    {
        QTest::addColumn<QString>("ownerId");
        QTest::addColumn<QByteArray>("members"); // empty: the member list fails
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<bool>("allAccess");
        QTest::addColumn<bool>("dragWide");
        QTest::addColumn<bool>("dragNarrow");
        QTest::addColumn<qint64>("everyone"); // the bits of the server's default role
        QTest::newRow("owner without a member list")
            << "me" << QByteArray() << permissions::kAll << true << true << false << qint64(0);
        // The single bit 64 widens to the full set, unlike 32 in the next row, which stays as it
        // is.
        QTest::newRow("administrator role") << "o"
                                            << QByteArray(R"({"members":[{"user_id":"me","roles":[{"id":"r",)"
                                                          R"("name":"Admin","position":1,"permissions":64}]}]})")
                                            << permissions::kAll << true << true << false << qint64(0);
        QTest::newRow("manage members only") << "o"
                                             << QByteArray(R"({"members":[{"user_id":"me","roles":[{"id":"r",)"
                                                           R"("name":"Mods","position":1,"permissions":32}]}]})")
                                             << qint64(0x20) << false << true << false << qint64(0);
        QTest::newRow("not in the member list")
            << "o" << QByteArray(R"({"members":[{"user_id":"bea"}]})") << qint64(0) << false << false << false
            << qint64(0x28);
        QTest::newRow("member list fails") << "o" << QByteArray() << qint64(0) << false << false << false
                                           << qint64(0x28);
        // The role every member has is in the role list only (the member record lacks it).
        QTest::newRow("default role only")
            << "o" << QByteArray(R"({"members":[{"user_id":"me","roles":[]}]})") << qint64(0x28) << false << true
            << false << qint64(0x28);
    }
    void permissionBits()
    {
        QFETCH(QString, ownerId);
        QFETCH(QByteArray, members);
        QFETCH(qint64, bits);
        QFETCH(bool, allAccess);
        QFETCH(bool, dragWide);
        QFETCH(bool, dragNarrow);
        QFETCH(qint64, everyone);
        peer->route("GET", QStringLiteral("/members"),
                    members.isEmpty() ? Reply::json(500, "{}") : Reply::json(200, members));
        // The text is put together in pieces to insert the row's number. The Staff role carries
        // 2048 but is held by nobody, so that bit turning up would mean roles were added without
        // checking who has them.
        peer->route("GET", QStringLiteral("/roles"),
                    Reply::json(200, QByteArray(R"({"roles":[{"id":"e","name":"everyone","is_default":true,)") +
                                         R"("permissions":)" + QByteArray::number(everyone) +
                                         R"(},{"id":"x","name":"Staff","permissions":2048}]})"));
        ChannelListParams p = paramsFor(QStringLiteral("s1"));
        p.ownerId = ownerId;
        startOn(QStringLiteral("s1"), p);
        QCOMPARE(list->permissions(), bits);
        QCOMPARE(list->hasAllAccess(), allAccess);
        // Dragging depends on both the rights and the width: 1200 is enough for those who may, and
        // 991 is too narrow even for the owner.
        QCOMPARE(list->canDragMembers(1200), dragWide);
        QCOMPARE(list->canDragMembers(991), dragNarrow);
        // Either bit of the mask is enough. 0x28 & 0x48 gives 0x08, so the default role may manage
        // channels; 0x20 & 0x48 gives 0, so managing members alone does not.
        QCOMPARE(list->canManageChannels(), (bits & 0x48) != 0);
        // The private channel is drawn unlocked only with every right.
        QCOMPARE(list->accessiblePrivateIds().contains(QStringLiteral("t2")), allAccess);
        QCOMPARE(permissionReports.last(), bits);
    }

    // Folds a category on s1, looks at s2 and returns. The set is swapped as part of update, so it
    // is right immediately and not only after the load.
    void foldingIsKeptPerServer()
    {
        startOn(QStringLiteral("s1"));
        list->toggleFolded(QStringLiteral("k1"));
        QVERIFY(list->foldedCategoryIds().contains(QStringLiteral("k1")));
        now += 10000;
        list->update(paramsFor(QStringLiteral("s2")));
        QVERIFY(list->foldedCategoryIds().isEmpty());
        list->update(paramsFor(QStringLiteral("s1")));
        QVERIFY(list->foldedCategoryIds().contains(QStringLiteral("k1")));
        list->toggleFolded(QStringLiteral("k1"));
        QVERIFY(list->foldedCategoryIds().isEmpty());
    }

    // Losing access counts as gone even when the channel is still listed: t1 comes back with
    // has_access false.
    void accessUpdateReselectsWhenTheChannelIsGone()
    {
        ChannelListParams p = paramsFor(QStringLiteral("s1"));
        p.selectedChannelId = QStringLiteral("t1");
        startOn(QStringLiteral("s1"), p);
        // Drops whatever was recorded during the start, so that the final comparison sees only the
        // choice made by the access update.
        selected.clear();
        // v1 comes first but is a voice channel and t1 is closed, so t3 is the first one that
        // automatic selection may take.
        peer->route("GET", QStringLiteral("/channels"),
                    Reply::json(200, R"({"channels":[{"id":"v1","type":"voice"},{"id":"t1","has_access":false},)"
                                     R"({"id":"t3","type":"text"}]})"));
        now += 10000;
        await(list->onAccessUpdated());
        QCOMPARE(selected, QStringList{"t3"});
    }
};

// The class with its Q_OBJECT macro lives in this source file and not in a header, so the
// generated moc code has to be included after it; without that include its meta-object and slots
// would be undefined at link time.
VEBRIN_TEST(TestChannelListState)
#include "state_test.moc"
