// The room client's signalling against a scripted media server, its timers on ManualTimers: the
// join and subscriptions, publishing, data, talking, keepalive, reconnection and claim, and the
// server's verdicts (kicked, twin identity, room destroyed); and the frame readers on bad input.
#include <QSignalSpy>
#include <QTcpServer>

#include "core/media/room/room.h"
#include "manual_timers.h"
#include "scripted_janus.h"
#include "test_context.h"
#include "test_registry.h"
#include "time_scale.h"

using media::room::Room;
using namespace roomtest;

namespace {

// The room and our own feed, as the grant names them. Feeds that a test invents for other people
// have to differ from kOurFeed, or the room would take them for ourselves.
constexpr quint64 kRoomId = 9001;
constexpr quint64 kOurFeed = 11;

// A cap, not a bound under test: a state that comes at once costs nothing, and a run on a busy
// machine may take several seconds over a scripted server's many frames.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    // The limit goes through scaledMs(), so it can grow with the test run's time scale. No timer
    // of the room depends on it: those are fired by hand on ManualTimers.
    QDeadlineTimer deadline(testsupport::scaledMs(timeoutMs));
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A room with its scripted surroundings. The room is built on timers and peers, so it is declared
// last and destroyed first, while both still exist.
struct Joined
{
    ScriptedJanus janus;
    ScriptedPeers peers;
    testsupport::ManualTimers timers;
    std::unique_ptr<Room> room;

    // The publishers are those the server reports in its answer to the join, so they have to be
    // set before join() is called.
    explicit Joined(Json publishers = Json::array())
    {
        janus.publishers = std::move(publishers);
        room = std::make_unique<Room>(timers, peers);
    }
    // Joins as "ada" in the normal seat. The spy is set up before connectTo(), so the signal
    // cannot be missed, and a grant that is refused gives false at once without waiting. Tests
    // that need another seat, or expect trouble, call connectTo() themselves.
    bool join()
    {
        QSignalSpy connected(room.get(), &Room::connected);
        return room->connectTo(janus.url(), grantToken(QStringLiteral("ada"), kRoomId, kOurFeed)) &&
               spinUntil([&] { return connected.count() == 1; });
    }
};

} // namespace

// Every test talks to its scripted server over a real local socket, so what the server has
// received is waited for. A common pattern is a marker: frames are read in the order they were
// sent, so once the effect of a later frame shows, the earlier ones have been read too.
class TestMediaRoom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void joinsWithItsGrantAndSubscribesToEachPublisher()
    {
        Joined fx(Json::array({Json{{"id", 77}, {"display", "bob"}}}));
        // Watches from before the join, because bob is in the list that the join's answer brings.
        QSignalSpy arrived(fx.room.get(), &Room::participantConnected);
        QVERIFY(fx.join());
        const Json join = fx.janus.first("join/publisher");
        QCOMPARE(join["token"], Json("server-token"));
        QCOMPARE(join["body"]["room"], Json(kRoomId));
        QCOMPARE(join["body"]["id"], Json(kOurFeed));
        QCOMPARE(join["body"]["display"], Json("ada"));
        QCOMPARE(fx.room->state(), Room::State::Connected);

        // bob's feed gets a handle of its own; our answer to the server's offer starts it.
        QVERIFY(spinUntil([&] { return fx.janus.count("start") == 1; }));
        // bob's entry lists no streams, so the whole feed is asked for, with no mid.
        QCOMPARE(fx.janus.first("join/subscriber")["body"]["streams"], Json::array({Json{{"feed", 77}}}));
        QVERIFY(fx.janus.first("join/subscriber")["handle_id"] != fx.janus.first("join/publisher")["handle_id"]);
        QCOMPARE(fx.janus.first("start")["jsep"]["sdp"], Json("v=0 our answer"));
        QCOMPARE(arrived.count(), 1);
        // The list holds the others and not ourselves, which is why bob is at index 0 although ada
        // has joined too.
        QCOMPARE(fx.room->participants().value(0).identity, QStringLiteral("bob"));
        // Its connection is made for bob's feed.
        QCOMPARE(fx.peers.links.back()->feed.identity, QStringLiteral("bob"));
        QCOMPARE(fx.peers.links.back()->feed.feed, quint64(77));

        // A second publisher comes later; one leaves.
        fx.janus.pushRoomEvent(
            Json{{"videoroom", "event"}, {"publishers", Json::array({Json{{"id", 78}, {"display", "cy"}}})}});
        QVERIFY(spinUntil([&] { return fx.janus.count("start") == 2; }));
        // Set up before the event is pushed. Of bob and cy one is left afterwards, so the list
        // goes from two to one.
        QSignalSpy left(fx.room.get(), &Room::participantDisconnected);
        fx.janus.pushRoomEvent(Json{{"videoroom", "event"}, {"unpublished", 77}});
        QVERIFY(spinUntil([&] { return left.count() == 1; }));
        QCOMPARE(fx.room->participants().size(), 1);
        // Sent before the signal; the server reads it on its own turn of the loop.
        QVERIFY(spinUntil([&] { return fx.janus.count("detach") == 1; }));
    }

    // The server trickles its candidates; each reaches the connection of the handle it names.
    void serverCandidatesReachTheirConnection()
    {
        Joined fx(Json::array({Json{{"id", 77}, {"display", "bob"}}}));
        QVERIFY(fx.join());
        fx.room->publish(true, false);
        // Waits until both handles are in use, so that each trickle below has a connection to
        // reach.
        QVERIFY(spinUntil([&] { return fx.janus.count("start") == 1 && fx.janus.count("configure") == 1; }));
        const quint64 subscriberHandle = fx.janus.first("join/subscriber")["handle_id"].get<quint64>();
        // The sender field holds the handle a frame is meant for. It is the only thing that tells
        // the two connections' candidates apart.
        const auto trickle = [&](quint64 handle, Json candidate) {
            fx.janus.push(Json{{"janus", "trickle"},
                               {"session_id", ScriptedJanus::kSession},
                               {"sender", handle},
                               {"candidate", std::move(candidate)}});
        };
        trickle(fx.janus.publisherHandle,
                Json{{"candidate", "candidate:p"}, {"sdpMid", "audio0"}, {"sdpMLineIndex", 0}});
        trickle(subscriberHandle, Json{{"candidate", "candidate:s"}, {"sdpMid", "v1"}, {"sdpMLineIndex", 1}});
        // The server's end of candidates carries no candidate line and must not show up as an
        // empty one in the list.
        trickle(subscriberHandle, Json{{"completed", true}});
        // 999 is a handle the room does not have, so this candidate must reach neither connection.
        trickle(999, Json{{"candidate", "candidate:nobody"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}});
        ScriptedPeers::Link *publisher = nullptr, *subscriber = nullptr;
        // Sorts the connections by role through the conditional's reference. With several of one
        // role the last one made wins; here there is one of each.
        for (auto *link : fx.peers.links)
            (link->role == ScriptedPeers::Role::Publisher ? publisher : subscriber) = link;
        QVERIFY(publisher && subscriber);
        QVERIFY(spinUntil([&] { return subscriber->candidates.size() == 1 && publisher->candidates.size() == 1; }));
        QCOMPARE(publisher->candidates[0].candidate, QStringLiteral("candidate:p"));
        QCOMPARE(publisher->candidates[0].sdpMid, QStringLiteral("audio0"));
        QCOMPARE(subscriber->candidates[0].candidate, QStringLiteral("candidate:s"));
        QCOMPARE(subscriber->candidates[0].sdpMLineIndex, 1);
        // A frame after all of them: once it is read, the others were too.
        QSignalSpy arrived(fx.room.get(), &Room::participantConnected);
        fx.janus.pushRoomEvent(
            Json{{"videoroom", "event"}, {"publishers", Json::array({Json{{"id", 78}, {"display", "cy"}}})}});
        QVERIFY(spinUntil([&] { return arrived.count() == 1; }));
        // The sizes are read again after the marker: the end of candidates and the stray one have
        // been handled by now, and neither added an entry.
        QCOMPARE(subscriber->candidates.size(), size_t(1));
        QCOMPARE(publisher->candidates.size(), size_t(1));
    }

    void publishesAndCarriesData()
    {
        Joined fx(Json::array({Json{{"id", 77}, {"display", "bob"}}}));
        QVERIFY(fx.join());
        fx.room->publish(true, false);
        QVERIFY(spinUntil([&] { return fx.janus.count("configure") == 1; }));
        const Json configure = fx.janus.first("configure");
        QCOMPARE(configure["jsep"]["sdp"], Json("v=0 our offer"));
        QCOMPARE(configure["body"]["audio"], Json(true));
        QCOMPARE(configure["body"]["video"], Json(false));
        // publish() was asked for audio and no video. Data is announced all the same, since the
        // publisher's connection carries the room's messages.
        QCOMPARE(configure["body"]["data"], Json(true));
        ScriptedPeers::Link *publisher = nullptr;
        // The server has the request before we have its answer, so seeing "configure" is not
        // enough. The loop waits until the answer was given to the publisher's connection.
        QVERIFY(spinUntil([&] {
            for (auto *link : fx.peers.links)
                if (link->role == ScriptedPeers::Role::Publisher && link->remote)
                    publisher = link;
            return publisher != nullptr;
        }));
        QCOMPARE(publisher->remote->sdp, QStringLiteral("v=0 server answer"));
        QCOMPARE(publisher->dataLabel, QStringLiteral("ada")); // the label is who sent it
        QCOMPARE(publisher->feed.feed, kOurFeed);

        // Sent on the publisher's connection; data from others comes in on the subscribers'
        // connections.
        QVERIFY(fx.room->sendData(QStringLiteral("vebrin.bubbles.v1"), QStringLiteral("{\"swing\":1}")));
        QCOMPARE(publisher->sent.size(), size_t(1));
        // The payload travels as a string inside the JSON object, with its own quotes escaped. It
        // is not turned into a nested object, so the receiver gets back the text that was sent.
        QCOMPARE(json::parse(publisher->sent[0]).value_or(Json()),
                 (Json{{"topic", "vebrin.bubbles.v1"}, {"payload", "{\"swing\":1}"}}));
        // Over 15 KiB is refused before it reaches the channel.
        QVERIFY(!fx.room->sendData(QStringLiteral("t"), QString(15 * 1024, u'x')));
        // The refused payload has 15 * 1024 = 15360 characters, and the topic and the JSON around
        // it take the message over the limit. The count still at 1 shows that nothing of it was
        // sent, not even a part.
        QCOMPARE(publisher->sent.size(), size_t(1));

        QSignalSpy data(fx.room.get(), &Room::dataReceived);
        ScriptedPeers::Link *subscriber = nullptr;
        for (auto *link : fx.peers.links)
            if (link->role == ScriptedPeers::Role::Subscriber)
                subscriber = link;
        QVERIFY(subscriber);
        // The server labels the channel with the feed; the sender is that feed's identity.
        subscriber->onData(R"({"topic":"t1","payload":"hi"})", QStringLiteral("77"));
        // A topic that is no string and a text that is no JSON are both dropped without a signal,
        // so one signal for three messages is right. It is emitted within the onData call, so no
        // waiting is needed.
        subscriber->onData(R"({"topic":5,"payload":"hi"})", QStringLiteral("bob"));
        subscriber->onData("not json", QStringLiteral("bob"));
        QCOMPARE(data.count(), 1);
        QCOMPARE(data[0], (QVariantList{QStringLiteral("t1"), QStringLiteral("hi"), QStringLiteral("bob")}));
    }

    // A track added to the publisher (the camera) is offered again with "configure" on the same
    // connection; a refusal is said; the server's new offer on a subscription that asked for
    // another publisher's new stream is answered on that subscription's connection and started
    // again, and an offer nobody asked for (the server's own, as a publisher leaves) is not.
    void renegotiatesOnTheSameConnections()
    {
        // Two streams of bob's feed, told apart by their mid. He starts with audio alone; listing
        // the video later is what makes the room ask for an update.
        const Json audio{{"type", "audio"}, {"mid", "0"}};
        const Json video{{"type", "video"}, {"mid", "1"}};
        Joined fx(Json::array({Json{{"id", 77}, {"display", "bob"}, {"streams", Json::array({audio})}}}));
        QVERIFY(fx.join());
        fx.room->publish(true, false);
        QVERIFY(spinUntil([&] { return fx.janus.count("configure") == 1 && fx.janus.count("start") == 1; }));
        ScriptedPeers::Link *publisher = nullptr, *subscriber = nullptr;
        // Waits for the server's first answer to be set on the publisher. Until then the first
        // exchange is still open, and a new offer has to follow a finished one.
        QVERIFY(spinUntil([&] {
            for (auto *link : fx.peers.links)
                (link->role == ScriptedPeers::Role::Publisher ? publisher : subscriber) = link;
            return publisher && publisher->remote;
        }));
        // Remembered to show that neither our new offer nor the server's makes another connection.
        const size_t links = fx.peers.links.size();

        // Empty until the callback ran. After that an empty text means the server accepted the
        // offer, and any other text is the reason it did not.
        std::optional<QString> said;
        fx.room->renegotiate(true, true, [&](const QString &error) { said = error; });
        QVERIFY(spinUntil([&] { return said.has_value(); }));
        QCOMPARE(*said, QString());
        QCOMPARE(fx.janus.count("configure"), 2);
        // The newest request is the one to look at: the callback came after the server's answer to
        // it, and nothing else was sent since.
        QCOMPARE(fx.janus.received.back()["jsep"]["sdp"], Json("v=0 our new offer"));
        QCOMPARE(fx.janus.received.back()["body"]["video"], Json(true));
        QCOMPARE(publisher->reoffers, 1);
        QCOMPARE(fx.peers.links.size(), links); // no new connection

        // The next "configure" is refused by the server, so the callback has to bring an error and
        // not stay silent.
        fx.janus.configureRefusals = 1;
        said.reset();
        fx.room->renegotiate(true, false, [&](const QString &error) { said = error; });
        QVERIFY(spinUntil([&] { return said.has_value(); }));
        QCOMPARE(*said, QStringLiteral("the offer was refused"));

        const quint64 subscriberHandle = fx.janus.first("join/subscriber")["handle_id"].get<quint64>();
        // Pushes an offer as the server does for a changed subscription, addressed to the handle
        // of bob's subscription.
        const auto offerOnTheSubscription = [&](const char *sdp) {
            fx.janus.push(
                Json{{"janus", "event"},
                     {"session_id", ScriptedJanus::kSession},
                     {"sender", subscriberHandle},
                     {"plugindata", {{"plugin", "janus.plugin.videoroom"}, {"data", {{"videoroom", "updated"}}}}},
                     {"jsep", {{"type", "offer"}, {"sdp", sdp}}}});
        };
        // Comes while no update has been asked for, so it is the unasked one. The publisher's news
        // right after it makes the room send its update.
        offerOnTheSubscription("v=0 unasked");
        fx.janus.pushRoomEvent(
            Json{{"videoroom", "event"},
                 {"publishers",
                  Json::array({Json{{"id", 77}, {"display", "bob"}, {"streams", Json::array({audio, video})}}})}});
        QVERIFY(spinUntil([&] { return fx.janus.count("update") == 1; }));
        // The update was sent on news that came after the unasked offer, so that offer has been
        // read. No second start went out for it, and the connection still has the server's first
        // offer.
        QCOMPARE(fx.janus.count("start"), 1);
        QCOMPARE(subscriber->remote->sdp, QStringLiteral("v=0 server offer"));
        offerOnTheSubscription("v=0 server offer 2");
        // Now an update is under way, so the same kind of frame is answered: the new offer is set
        // on the old connection and a second start carries our new answer.
        QVERIFY(spinUntil([&] { return fx.janus.count("start") == 2; }));
        QCOMPARE(subscriber->remote->sdp, QStringLiteral("v=0 server offer 2"));
        QCOMPARE(fx.janus.received.back()["handle_id"], Json(subscriberHandle));
        QCOMPARE(fx.janus.received.back()["jsep"]["sdp"], Json("v=0 our new answer"));
        QCOMPARE(fx.peers.links.size(), links);
        // An offer for a handle that is no subscription of ours is left alone.
        fx.janus.push(Json{{"janus", "event"},
                           {"session_id", ScriptedJanus::kSession},
                           {"sender", 999},
                           {"plugindata", {{"plugin", "janus.plugin.videoroom"}, {"data", {{"videoroom", "updated"}}}}},
                           {"jsep", {{"type", "offer"}, {"sdp", "v=0 stray"}}}});
        QSignalSpy arrived(fx.room.get(), &Room::participantConnected);
        fx.janus.pushRoomEvent(
            Json{{"videoroom", "event"}, {"publishers", Json::array({Json{{"id", 78}, {"display", "cy"}}})}});
        // The third start belongs to cy's subscription: one for bob's first offer, one for his
        // second, one for cy. The stray offer came before cy's news, so it has been read by now.
        QVERIFY(spinUntil([&] { return arrived.count() == 1 && fx.janus.count("start") == 3; }));
        // Goes through everything the server got, since an answer to the stray offer could be
        // anywhere in it. Messages without a handle count as handle 0.
        for (const Json &m : fx.janus.received)
            QVERIFY(m.value("handle_id", quint64(0)) != 999);
    }

    // Another publisher's news lists its streams: a stream it added is asked for on its
    // subscription, one it disabled is dropped, and news that changes nothing asks nothing.
    void aPublishersNewStreamsAreAskedFor()
    {
        // The same feed with a varying list of streams. The server's news gives the full list and
        // not the change, so the room has to find the difference itself.
        const auto bob = [](Json streams) {
            return Json::array({Json{{"id", 77}, {"display", "bob"}, {"streams", streams}}});
        };
        const Json audio{{"type", "audio"}, {"mindex", 0}, {"mid", "0"}};
        const Json video{{"type", "video"}, {"mindex", 1}, {"mid", "1"}};
        // The video as the server lists it when it is switched off: the entry stays in the list,
        // with the same mid, and is marked disabled.
        Json off = video;
        off["disabled"] = true;
        Joined fx(bob(Json::array({audio})));
        QVERIFY(fx.join());
        QVERIFY(spinUntil([&] { return fx.janus.count("start") == 1; }));
        QTest::qWait(50); // the start's answer is read: the subscription can change

        fx.janus.pushRoomEvent(Json{{"videoroom", "event"}, {"publishers", bob(Json::array({audio, video}))}});
        QVERIFY(spinUntil([&] { return fx.janus.count("update") == 1; }));
        Json update = fx.janus.received.back();
        // The audio was subscribed to with the join, so mid 1 is the only one missing. The request
        // leaves out the "unsubscribe" list instead of sending it empty.
        QCOMPARE(update["body"]["subscribe"], (Json::array({Json{{"feed", 77}, {"mid", "1"}}})));
        QVERIFY(!update["body"].contains("unsubscribe"));
        QCOMPARE(update["handle_id"], fx.janus.first("join/subscriber")["handle_id"]);

        fx.janus.pushRoomEvent(Json{{"videoroom", "event"}, {"publishers", bob(Json::array({audio, off}))}});
        QVERIFY(spinUntil([&] { return fx.janus.count("update") == 2; }));
        update = fx.janus.received.back();
        QCOMPARE(update["body"]["unsubscribe"], (Json::array({Json{{"feed", 77}, {"mid", "1"}}})));
        QVERIFY(!update["body"].contains("subscribe"));

        QSignalSpy arrived(fx.room.get(), &Room::participantConnected);
        // The same news again, with the video still disabled. The newcomer cy is the marker: once
        // cy has arrived this frame was read, and the count of updates is still 2.
        fx.janus.pushRoomEvent(Json{{"videoroom", "event"}, {"publishers", bob(Json::array({audio, off}))}});
        fx.janus.pushRoomEvent(
            Json{{"videoroom", "event"}, {"publishers", Json::array({Json{{"id", 78}, {"display", "cy"}}})}});
        QVERIFY(spinUntil([&] { return arrived.count() == 1; }));
        QCOMPARE(fx.janus.count("update"), 2);
    }

    // A hostile server's churn of publishers: one seen leaving gets no new subscription until
    // its hold ends (then one, if it is still there); newcomers faster than any room turns over
    // leave the room as flooded, with no more handles asked for; a full room, and the next one
    // once the window passed, are no flood.
    void publisherChurnIsHeldBack_data()
    {
        QTest::addColumn<QList<int>>("batches"); // new feeds per frame
        QTest::addColumn<bool>("windowEndsBetween");
        QTest::addColumn<int>("churnRounds"); // the first batch leaves and comes back this often
        QTest::addColumn<bool>("flooded");
        QTest::addColumn<int>("subscriptions"); // subscription handles asked for
        const int full = media::room::kMaxPublishers;
        // The first batch fills the room and the window is ended by hand before the second one, so
        // both batches count as normal traffic and each publisher gets its handle: 2 * full.
        QTest::newRow("a full room, then another") << QList<int>{full, full} << true << 0 << false << 2 * full;
        // Three full rooms within one window are too many. The room asks for handles up to
        // kMaxNewHandles and then gives up, so this is the exact number that the server sees.
        QTest::newRow("newcomers by the hundred")
            << QList<int>{full, full, full} << false << 0 << true << Room::kMaxNewHandles;
        // Eight publishers return 40 times, 320 returns in all, and yet cost 16 handles: 8 for the
        // first subscriptions and 8 once their holds have ended.
        QTest::newRow("the same publishers leave and come back") << QList<int>{8} << false << 40 << false << 16;
    }
    void publisherChurnIsHeldBack()
    {
        QFETCH(QList<int>, batches);
        QFETCH(bool, windowEndsBetween);
        QFETCH(int, churnRounds);
        QFETCH(bool, flooded);
        QFETCH(int, subscriptions);
        Joined fx;
        QVERIFY(fx.join());
        QSignalSpy floods(fx.room.get(), &Room::flooded);
        // Builds n entries with ids counted up from first, so publishers(1000, 8) gives 1000 to
        // 1007, named p1000 to p1007. Called again with the same first it gives the same people,
        // which is how they come back.
        const auto publishers = [](quint64 first, int n) {
            Json list = Json::array();
            for (int i = 0; i < n; ++i)
                list.push_back(Json{{"id", first + quint64(i)}, {"display", QStringLiteral("p%1").arg(first + i)}});
            return list;
        };
        // Each subscription asks for a handle with "attach". The join has asked for one for our
        // own publisher, so 9 attaches mean 8 subscriptions.
        const auto subscribed = [&] { return fx.janus.count("attach") - 1; }; // less our publisher's
        int asked = 0;
        quint64 next = 1000;
        for (const int n : batches) {
            if (windowEndsBetween && asked > 0) {
                // The first batch has to be counted before its window is ended. If the timer fired
                // earlier, part of the batch would fall into the next window and the row would
                // test something else.
                QVERIFY(spinUntil([&] { return subscribed() == asked; }));
                QVERIFY(fx.timers.fire(Room::kNewHandleWindow));
            }
            fx.janus.pushRoomEvent(Json{{"videoroom", "event"}, {"publishers", publishers(next, n)}});
            // Moves on by the size of the batch, so that no two batches share a feed: each of them
            // is made of newcomers.
            next += quint64(n);
            asked += n;
        }
        if (churnRounds > 0) // the first publishers are listened to before they start to leave
            QVERIFY(spinUntil([&] { return fx.janus.count("join/subscriber") == asked; }));
        // All rounds are pushed without waiting in between, so the room meets them as one burst,
        // in which a publisher's leaving and its return come close together.
        for (int round = 0; round < churnRounds; ++round) {
            for (int i = 0; i < batches[0]; ++i)
                fx.janus.pushRoomEvent(Json{{"videoroom", "event"}, {"leaving", 1000 + i}});
            fx.janus.pushRoomEvent(Json{{"videoroom", "event"}, {"publishers", publishers(1000, batches[0])}});
        }
        if (flooded) {
            // wait() needs a signal that comes after it was called. In this row nothing has run
            // the event loop since the frames were pushed, so the signal is still to come.
            QVERIFY(floods.wait(3000));
            QCOMPARE(fx.room->state(), Room::State::Disconnected);
            QCOMPARE(fx.room->failure(), media::room::RoomFailure::flooded);
            // Leaving as flooded also ends the session at the server, which releases the handles
            // asked for so far.
            QVERIFY(spinUntil([&] { return fx.janus.count("destroy") == 1; }));
            QCOMPARE(subscribed(), subscriptions);
            return;
        }
        // The server's frames reach the room in order: once a newcomer sent after all of them is
        // asked a handle for, the room has read every frame before it.
        fx.janus.pushRoomEvent(Json{{"videoroom", "event"}, {"publishers", publishers(8000, 1)}});
        // In the churn row this is 8 + 1 = 9 attaches: none of the 320 returns got a handle while
        // the holds ran, only the newcomer did.
        QVERIFY(spinUntil([&] { return subscribed() == asked + 1; }));
        // Every hold ends: the publishers that came back are subscribed to once more.
        QCOMPARE(fx.timers.activeCount(Room::kGoneHold), churnRounds ? batches[0] : 0);
        // fire() answers false when no such timer is left, which ends the loop. There is one hold
        // for each publisher and not for each time it left, so 8 are fired after 40 rounds.
        while (fx.timers.fire(Room::kGoneHold)) {
        }
        // A second newcomer after the holds: once its handle is asked for, the others were too.
        fx.janus.pushRoomEvent(Json{{"videoroom", "event"}, {"publishers", publishers(9000, 1)}});
        // With the two markers the churn row ends at 16 + 2 = 18 subscriptions. Waiting for the
        // joins, not just the handles, shows that the late subscriptions are really made.
        QVERIFY(spinUntil([&] { return fx.janus.count("join/subscriber") == subscriptions + 2; }));
        QCOMPARE(subscribed(), subscriptions + 2);
        QCOMPARE(floods.count(), 0);
        // Those who came back are listed once each, so the churn row ends with 8 + 2 = 10 people.
        // In the full room's row everybody who was announced is still there, plus the two markers.
        QCOMPARE(fx.room->participants().size(), (churnRounds ? batches[0] : asked) + 2);
    }

    // A trickled candidate longer than any real one is dropped whole, never cut to size.
    void overlongCandidatesAreDropped_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("mid");
        QTest::addColumn<bool>("reaches");
        // A candidate line of ordinary length. The other rows pad this one, so that length is all
        // they differ in.
        const QString real = QStringLiteral("candidate:1 1 udp 2130706431 127.0.0.1 40000 typ host");
        QTest::newRow("a real one") << real << QStringLiteral("0") << true;
        QTest::newRow("padded past any real one") << real + QString(600, u'x') << QStringLiteral("0") << false;
        QTest::newRow("a hundred kilobytes") << real + QString(100'000, u'x') << QStringLiteral("0") << false;
        QTest::newRow("an over-long mid") << real << QString(200, u'm') << false;
        // Padded to 512 characters in all, the longest line let through. The next row has 513 and
        // is dropped, so the pair fixes the limit exactly.
        QTest::newRow("the longest line") << real + QString(512 - real.size(), u'x') << QStringLiteral("0") << true;
        QTest::newRow("one past the longest line")
            << real + QString(513 - real.size(), u'x') << QStringLiteral("0") << false;
        // A mid may have 64 characters. The row with 200 shows that an overlong mid drops the
        // candidate even when its line is fine.
        QTest::newRow("the longest mid") << real << QString(64, u'm') << true;
    }
    void overlongCandidatesAreDropped()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, mid);
        QFETCH(bool, reaches);
        Joined fx(Json::array({Json{{"id", 77}, {"display", "bob"}}}));
        QVERIFY(fx.join());
        // By the time of the start bob's connection exists and has the server's offer, so a
        // missing candidate further down can only have been dropped by the room.
        QVERIFY(spinUntil([&] { return fx.janus.count("start") == 1; }));
        // Picked before the marker cy arrives. cy's subscription adds another connection with the
        // same role, and this pointer has to stay bob's.
        ScriptedPeers::Link *subscriber = nullptr;
        for (auto *link : fx.peers.links)
            if (link->role == ScriptedPeers::Role::Subscriber)
                subscriber = link;
        QVERIFY(subscriber);
        const quint64 handle = fx.janus.first("join/subscriber")["handle_id"].get<quint64>();
        fx.janus.push(Json{{"janus", "trickle"},
                           {"session_id", ScriptedJanus::kSession},
                           {"sender", handle},
                           {"candidate", {{"candidate", candidate}, {"sdpMid", mid}, {"sdpMLineIndex", 0}}}});
        // A frame after it: once it is read, the trickle was too.
        QSignalSpy arrived(fx.room.get(), &Room::participantConnected);
        fx.janus.pushRoomEvent(
            Json{{"videoroom", "event"}, {"publishers", Json::array({Json{{"id", 78}, {"display", "cy"}}})}});
        QVERIFY(spinUntil([&] { return arrived.count() == 1; }));
        // Either the candidate arrived or nothing did. When it did, its full text is compared, so
        // a line that had been shortened would fail.
        QCOMPARE(subscriber->candidates.size(), size_t(reaches ? 1 : 0));
        if (reaches)
            QCOMPARE(subscriber->candidates[0].candidate, candidate);
    }

    // Not joined, or joined without publishing: nothing to offer again.
    void renegotiatingWithoutAPublisherIsRefused()
    {
        Joined fx;
        // Set by the callback within the call itself: a refusal for want of a publisher needs no
        // server, so the result is read without running the event loop.
        std::optional<QString> said;
        fx.room->renegotiate(true, true, [&](const QString &error) { said = error; });
        QCOMPARE(said, std::optional<QString>(QStringLiteral("not publishing")));
        QVERIFY(fx.join());
        said.reset();
        fx.room->renegotiate(true, true, [&](const QString &error) { said = error; });
        QCOMPARE(said, std::optional<QString>(QStringLiteral("not publishing")));
        // Neither call sent anything. The second one was made on a joined room with an open
        // socket, so it was the missing publisher that stopped it.
        QCOMPARE(fx.janus.count("configure"), 0);
    }

    void talkingEventsGiveSpeakers()
    {
        Joined fx(Json::array({Json{{"id", 77}, {"display", "bob"}}}));
        QVERIFY(fx.join());
        QSignalSpy speakers(fx.room.get(), &Room::activeSpeakersChanged);
        // The five events make three changes: bob starts, giving [bob]; ada starts, giving [bob,
        // ada]; bob stops, giving [ada]. The room counts our own feed as a speaker as well.
        fx.janus.pushRoomEvent(Json{{"videoroom", "talking"}, {"id", 77}});
        fx.janus.pushRoomEvent(Json{{"videoroom", "talking"}, {"id", kOurFeed}});
        fx.janus.pushRoomEvent(Json{{"videoroom", "talking"}, {"id", 77}}); // no change
        fx.janus.pushRoomEvent(Json{{"videoroom", "talking"}, {"id", 5}});  // nobody we know
        fx.janus.pushRoomEvent(Json{{"videoroom", "stopped-talking"}, {"id", 77}});
        QVERIFY(spinUntil([&] { return speakers.count() == 3; }));
        // The repeated and the unknown event come before the last one. If either gave a signal,
        // three would be reached too early and bob would still be in this list.
        QCOMPARE(fx.room->activeSpeakers(), QStringList{QStringLiteral("ada")});
        QCOMPARE(speakers[1][0].toStringList(), (QStringList{QStringLiteral("bob"), QStringLiteral("ada")}));
    }

    void keepsTheSessionAlive()
    {
        Joined fx;
        QVERIFY(fx.join());
        // Joining arms one keepalive and sends none, so the first goes out when the timer fires
        // and not together with the join.
        QCOMPARE(fx.timers.activeCount(Room::kKeepalive), 1);
        QCOMPARE(fx.janus.count("keepalive"), 0);
        QVERIFY(fx.timers.fire(Room::kKeepalive));
        QVERIFY(spinUntil([&] { return fx.janus.count("keepalive") == 1; }));
        QCOMPARE(fx.janus.first("keepalive")["session_id"], Json(ScriptedJanus::kSession));
        QCOMPARE(fx.timers.activeCount(Room::kKeepalive), 1); // and the next one is due
        // Leaving has to cancel the timer, or a keepalive would later be sent for a session that
        // is given up.
        fx.room->leave();
        QCOMPARE(fx.timers.activeCount(Room::kKeepalive), 0);
    }

    void lostSocketClaimsTheSession_data()
    {
        QTest::addColumn<bool>("claimSucceeds");
        QTest::newRow("claimed") << true;
        QTest::newRow("session gone") << false;
    }
    void lostSocketClaimsTheSession()
    {
        QFETCH(bool, claimSucceeds);
        Joined fx;
        QVERIFY(fx.join());
        // Decides how the server answers a "claim". It is set after the join and before the socket
        // drops, so the answer is ready when the room comes back.
        fx.janus.claimSucceeds = claimSucceeds;
        QSignalSpy reconnecting(fx.room.get(), &Room::reconnecting);
        QSignalSpy reconnected(fx.room.get(), &Room::reconnected);
        QSignalSpy failed(fx.room.get(), &Room::signalingConnectionFailure);
        fx.janus.dropSocket();
        QVERIFY(spinUntil([&] { return reconnecting.count() == 1; }));
        QCOMPARE(fx.room->state(), Room::State::Reconnecting);
        QCOMPARE(fx.janus.connections, 1); // nothing until the delay ran
        // The new attempt hangs on this timer alone, so the test decides when the room connects
        // again.
        QVERIFY(fx.timers.fire(Room::kReconnectDelay));
        // Waits for either outcome. The two counts below then say which one came, so a wrong
        // outcome fails right there and does not run into the time limit.
        QVERIFY(spinUntil([&] { return reconnected.count() + failed.count() == 1; }));
        // The claim has to name the old session: it moves that session to the new socket, so the
        // handles and connections live on.
        QCOMPARE(fx.janus.first("claim")["session_id"], Json(ScriptedJanus::kSession));
        QCOMPARE(reconnected.count(), claimSucceeds ? 1 : 0);
        QCOMPARE(failed.count(), claimSucceeds ? 0 : 1);
        QCOMPARE(fx.room->state(), claimSucceeds ? Room::State::Connected : Room::State::Disconnected);
        // One "create" in both rows. When the claim is refused the room ends as failed, and
        // starting a new session is left to whoever uses it.
        QCOMPARE(fx.janus.count("create"), 1); // the same session, never a new one
    }

    void unreachableServerFailsAfterItsAttempts()
    {
        Joined fx;
        QVERIFY(fx.join());
        QSignalSpy failed(fx.room.get(), &Room::signalingConnectionFailure);
        // Stops new connections before the present one is cut. The other way round an early
        // attempt could still get through.
        fx.janus.stopListening();
        fx.janus.dropSocket();
        // Each failed attempt arms the delay for the next one, so there is one timer at a time.
        // The loop waits for it before firing; the message gives the number of the attempt that
        // got stuck.
        for (int attempt = 0; attempt < Room::kReconnectAttempts; ++attempt) {
            QVERIFY2(spinUntil([&] { return fx.timers.activeCount(Room::kReconnectDelay) == 1; }),
                     qPrintable(QString::number(attempt)));
            QVERIFY(fx.timers.fire(Room::kReconnectDelay));
        }
        QVERIFY(spinUntil([&] { return failed.count() == 1; }));
        // After the last attempt no further delay is armed: the room has given up and is not
        // waiting any more.
        QCOMPARE(fx.timers.activeCount(Room::kReconnectDelay), 0);
    }

    void serverVerdicts_data()
    {
        QTest::addColumn<Json>("before"); // an event first, or null
        QTest::addColumn<Json>("verdict");
        QTest::addColumn<QString>("signal");
        // Here "leaving" holds the word "ok" and not a feed's number. That form is about
        // ourselves, while a number is about somebody else, as in the churn test.
        const Json kicked{{"videoroom", "event"}, {"room", kRoomId}, {"leaving", "ok"}, {"reason", "kicked"}};
        QTest::newRow("kicked") << Json() << kicked << "participantRemoved";
        // The verdict is the same as in the row before; what came earlier makes the difference.
        // Feed 99 carries our own name, so being kicked after that means our place was taken by a
        // twin.
        QTest::newRow("kicked after our twin joined")
            << Json{{"videoroom", "event"}, {"joining", {{"id", 99}, {"display", "ada"}}}} << kicked
            << "duplicateIdentity";
        QTest::newRow("kicked after our twin published")
            << Json{{"videoroom", "event"}, {"publishers", Json::array({Json{{"id", 99}, {"display", "ada"}}})}}
            << kicked << "duplicateIdentity";
        // Somebody else joining first must not change the meaning of the kick, so the name is what
        // counts and not the mere fact that someone joined.
        QTest::newRow("kicked after someone else joined")
            << Json{{"videoroom", "event"}, {"joining", {{"id", 98}, {"display", "bob"}}}} << kicked
            << "participantRemoved";
        QTest::newRow("room destroyed") << Json() << Json{{"videoroom", "destroyed"}, {"room", kRoomId}}
                                        << "roomDeleted";
    }
    void serverVerdicts()
    {
        QFETCH(Json, before);
        QFETCH(Json, verdict);
        QFETCH(QString, signal);
        Joined fx;
        QVERIFY(fx.join());
        QSignalSpy removed(fx.room.get(), &Room::participantRemoved);
        QSignalSpy twin(fx.room.get(), &Room::duplicateIdentity);
        QSignalSpy deleted(fx.room.get(), &Room::roomDeleted);
        QSignalSpy failed(fx.room.get(), &Room::signalingConnectionFailure);
        QSignalSpy reconnecting(fx.room.get(), &Room::reconnecting);
        // A null row has no earlier event. Otherwise the event goes first, and since frames are
        // read in order, the room knows of the twin when the verdict comes.
        if (!before.is_null())
            fx.janus.pushRoomEvent(before);
        fx.janus.pushRoomEvent(verdict);
        // The sum makes sure that one of the three signals came, and the comparisons below that it
        // was the right one and the other two kept quiet.
        QVERIFY(spinUntil([&] { return removed.count() + twin.count() + deleted.count() == 1; }));
        QCOMPARE(removed.count(), signal == u"participantRemoved" ? 1 : 0);
        QCOMPARE(twin.count(), signal == u"duplicateIdentity" ? 1 : 0);
        QCOMPARE(deleted.count(), signal == u"roomDeleted" ? 1 : 0);
        QCOMPARE(fx.room->state(), Room::State::Disconnected);
        // The room ends there: no reconnection and no failure follow.
        QTest::qWait(50); // a check that nothing follows
        // The server's verdict is final. A reconnection here would bring back a member who has
        // just been put out.
        QCOMPARE(reconnecting.count(), 0);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(fx.timers.activeCount(), 0);
    }

    // Nothing waits forever: each kind of trouble ends the room with its kind of failure (the
    // voice session rejoins on it), or heals in place; either way no timer of the room is left.
    void troubleEndsOrHealsTheRoom_data()
    {
        // A word for the trouble, which the test turns into events, and the failure expected from
        // it. Several rows are pairs around a limit: one step less heals, one step more ends the
        // room.
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<int>("failure"); // Room::Failure; none: the room holds
        using F = Room::Failure;
        // Two ways to get no result. Without any reply the short answer deadline ends the join; a
        // bare acknowledgement satisfies that one, and then the settle deadline has to end it.
        QTest::newRow("no answer to the join") << "join unanswered" << int(F::unanswered);
        QTest::newRow("the join acked, never settled") << "join unsettled" << int(F::unanswered);
        QTest::newRow("a keepalive unanswered once") << "keepalive unanswered once" << int(F::none);
        QTest::newRow("keepalives unanswered twice") << "keepalive unanswered twice" << int(F::unanswered);
        QTest::newRow("a keepalive refused") << "keepalive refused" << int(F::ended);
        QTest::newRow("no answer to a trickle") << "trickle unanswered" << int(F::unanswered);
        QTest::newRow("our publisher hung up") << "hangup" << int(F::media);
        QTest::newRow("our publisher detached") << "detached" << int(F::ended);
        QTest::newRow("the session timed out") << "timeout" << int(F::ended);
        QTest::newRow("another session's timeout") << "stray timeout" << int(F::none);
        QTest::newRow("our connection failed") << "link failed" << int(F::media);
        // The seconds in these names stand for the two sides of the grace period. No time passes
        // in the test: the connection either comes back before the grace timer is fired, or the
        // timer is fired.
        QTest::newRow("disconnected, back at 4.9 s") << "link back" << int(F::none);
        QTest::newRow("disconnected 5.1 s") << "link lost" << int(F::media);
        QTest::newRow("a subscription failed") << "subscription failed" << int(F::media);
        QTest::newRow("a subscription hung up once") << "subscription hung up" << int(F::none);
        QTest::newRow("a subscription hung up twice") << "subscription hung up twice" << int(F::media);
        // Deafened and heard again, the room listens anew: a later hang-up is a first one.
        QTest::newRow("hung up, deafened and heard again, hung up")
            << "subscription hung up, deafened, hung up" << int(F::none);
    }
    // Our candidates go to the server on the handle that gathered them, and the end of gathering
    // says so with a completed candidate.
    void localCandidatesAndTheirEndReachTheServer()
    {
        Joined fx(Json::array());
        QVERIFY(fx.join());
        fx.room->publish(true, false);
        // Waits until the room has no request open, so the publisher is fully set up and the
        // trickles below are the next things sent.
        QVERIFY(spinUntil([&] { return fx.janus.count("configure") == 1 && fx.room->unanswered() == 0; }));
        ScriptedPeers::Link *publisher = nullptr;
        for (auto *link : fx.peers.links)
            if (link->role == ScriptedPeers::Role::Publisher)
                publisher = link;
        QVERIFY(publisher);
        // Called by hand in place of a real connection's gathering. The empty optional after it is
        // the end of gathering.
        publisher->onLocalCandidate(media::room::IceCandidate{QStringLiteral("candidate:1"), QStringLiteral("0"), 0});
        publisher->onLocalCandidate(std::nullopt);
        QVERIFY(spinUntil([&] { return fx.janus.count("trickle") == 2; }));
        std::vector<Json> trickles;
        for (const Json &m : fx.janus.received)
            if (m.value("janus", std::string()) == "trickle")
                trickles.push_back(m);
        QCOMPARE(trickles[0]["candidate"].value("candidate", std::string()), std::string("candidate:1"));
        // The closing trickle holds the completed mark and nothing else. It is compared whole, so
        // a leftover candidate line in it would fail.
        QCOMPARE(trickles[1]["candidate"], (Json{{"completed", true}}));
        QCOMPARE(trickles[1]["handle_id"], trickles[0]["handle_id"]);
    }

    void troubleEndsOrHealsTheRoom()
    {
        QFETCH(QString, trouble);
        QFETCH(int, failure);
        Joined fx(Json::array({Json{{"id", 77}, {"display", "bob"}}}));
        // Set up before any joining, since two of the troubles end the room while it is still
        // connecting.
        QSignalSpy failed(fx.room.get(), &Room::signalingConnectionFailure);
        QSignalSpy connected(fx.room.get(), &Room::connected);
        if (trouble == u"join unanswered" || trouble == u"join unsettled") {
            (trouble == u"join unanswered" ? fx.janus.silent : fx.janus.ackOnly).insert("join/publisher");
            // The script was changed before this call, so the join's request already meets a
            // server that is silent or that acknowledges and says no more.
            QVERIFY(fx.room->connectTo(fx.janus.url(), grantToken(QStringLiteral("ada"), kRoomId, kOurFeed)));
            // The timer is fired once the server has the request. Fired earlier, it would not be
            // the deadline of this join.
            QVERIFY(spinUntil([&] { return fx.janus.count("join/publisher") == 1; }));
            QCOMPARE(fx.room->state(), Room::State::Connecting);
            QVERIFY(fx.timers.fire(trouble == u"join unanswered" ? Room::kAnswerDeadline : Room::kSettleDeadline));
        } else {
            QVERIFY(fx.join());
            // Waits for open requests to be answered, here and after publishing. A deadline fired
            // further down then belongs to the trouble's own request and not to one left over from
            // the start.
            QVERIFY(spinUntil([&] { return fx.janus.count("start") == 1 && fx.room->unanswered() == 0; }));
            fx.room->publish(true, false);
            QVERIFY(spinUntil([&] { return fx.janus.count("configure") == 1 && fx.room->unanswered() == 0; }));
        }
        ScriptedPeers::Link *publisher = nullptr, *subscriber = nullptr;
        // In the two join rows no connection was made and both pointers stay null. The branches
        // that use them belong to rows that have joined and published.
        for (auto *link : fx.peers.links)
            (link->role == ScriptedPeers::Role::Publisher ? publisher : subscriber) = link;
        // Goes through all requests and keeps the last match, so after a renewed subscription this
        // is the new handle, where first() would still give the old one.
        const auto lastSubscriberHandle = [&] {
            Json handle;
            for (const Json &m : fx.janus.received)
                if (m.contains("body") && m["body"].value("ptype", std::string()) == "subscriber")
                    handle = m["handle_id"];
            return handle;
        };
        // The frame by which the server says that a handle's connection is over. The sender
        // decides whether it concerns our publisher or a subscription.
        const auto gone = [&](const char *kind, Json sender) {
            fx.janus.push(Json{{"janus", kind},
                               {"session_id", ScriptedJanus::kSession},
                               {"sender", sender},
                               {"reason", "ICE failed"}});
        };
        // One keepalive due; when the server answers it, its answer is read before the next.
        const auto keepalive = [&] {
            // Counted before the timer fires, so the lambda can be called several times and each
            // call waits for its own keepalive.
            const int sent = fx.janus.count("keepalive");
            QVERIFY(fx.timers.fire(Room::kKeepalive));
            // The room may end instead of sending, and then no further keepalive will come. A
            // failed QVERIFY in here would leave just the lambda, not the test.
            if (failed.count())
                return;
            QVERIFY(spinUntil([&] { return fx.janus.count("keepalive") == sent + 1; }));
            if (!fx.janus.silent.count("keepalive"))
                QVERIFY(spinUntil([&] { return fx.room->unanswered() == 0 || failed.count(); }));
        };
        if (trouble == u"keepalive unanswered once") {
            fx.janus.silent.insert("keepalive");
            keepalive();
            // The server answers again. Three more rounds follow because a missed one that was
            // still counted would end the room within them.
            fx.janus.silent.clear();
            for (int i = 0; i < 3; ++i) // answered again: the count starts anew
                keepalive();
        } else if (trouble == u"keepalive unanswered twice") {
            // Round one leaves one unanswered, round two leaves two, and the third timer finds
            // both and ends the room without sending. That is why the count is 2 after three
            // rounds.
            fx.janus.silent.insert("keepalive");
            for (int i = 0; i < 3; ++i) // the third finds two unanswered
                keepalive();
            QCOMPARE(fx.janus.count("keepalive"), 2);
        } else if (trouble == u"keepalive refused") {
            // Unlike silence, an error answer to the keepalive says that the session is gone, so a
            // single one ends the room, and as "ended", not "unanswered".
            fx.janus.replies["keepalive"] =
                Json{{"janus", "error"}, {"error", {{"code", 458}, {"reason", "No such session"}}}};
            keepalive();
        } else if (trouble == u"trickle unanswered") {
            // Even a trickle is a request the server has to acknowledge. Left open, it ends the
            // room by the same deadline as the join.
            fx.janus.silent.insert("trickle");
            publisher->onLocalCandidate(
                media::room::IceCandidate{QStringLiteral("candidate:1"), QStringLiteral("0"), 0});
            QVERIFY(spinUntil([&] { return fx.janus.count("trickle") == 1; }));
            QVERIFY(fx.timers.fire(Room::kAnswerDeadline));
        } else if (trouble == u"hangup" || trouble == u"detached") {
            gone(trouble == u"hangup" ? "hangup" : "detached", fx.janus.publisherHandle);
        } else if (trouble == u"timeout" || trouble == u"stray timeout") {
            // The stray one names session 1, not ours. The room has to compare the id, or it would
            // end itself over somebody else's session.
            fx.janus.push(
                Json{{"janus", "timeout"}, {"session_id", trouble == u"timeout" ? ScriptedJanus::kSession : 1}});
        } else if (trouble == u"link failed") {
            publisher->onConnection(media::room::PeerLink::Connection::failed);
        } else if (trouble == u"link back" || trouble == u"link lost") {
            publisher->onConnection(media::room::PeerLink::Connection::connected);
            publisher->onConnection(media::room::PeerLink::Connection::disconnected);
            // The news of a connection is taken up on a later turn of the event loop, so the grace
            // timer appears after a turn and not within the call.
            QVERIFY(spinUntil([&] { return fx.timers.activeCount(Room::kDisconnectGrace) == 1; }));
            if (trouble == u"link back") {
                publisher->onConnection(media::room::PeerLink::Connection::connected);
                // Coming back cancels the grace timer. If it kept running it would end a healthy
                // room later.
                QVERIFY(spinUntil([&] { return fx.timers.activeCount(Room::kDisconnectGrace) == 0; }));
            } else {
                QVERIFY(fx.timers.fire(Room::kDisconnectGrace));
            }
        } else if (trouble == u"subscription failed") {
            subscriber->onConnection(media::room::PeerLink::Connection::failed);
        } else if (trouble.startsWith(u"subscription hung up")) {
            // The first hang-up of a subscription is repaired in place: the old handle is given
            // back and the feed is asked for again on a new one. bob stays in the list meanwhile.
            gone("hangup", fx.janus.first("join/subscriber")["handle_id"]);
            // Made again on a handle of its own, and answered.
            QVERIFY(spinUntil([&] { return fx.janus.count("start") == 2 && fx.janus.count("detach") == 1; }));
            QCOMPARE(fx.room->participants().size(), 1);
            QCOMPARE(fx.peers.links.size(), size_t(3)); // ours, the first subscription, the new one
            // The second hang-up hits the renewed subscription, so it is addressed to the newest
            // handle. A feed that fails again right after its repair ends the room.
            if (trouble.endsWith(u"twice"))
                gone("hangup", lastSubscriberHandle());
            if (trouble.contains(u"deafened")) {
                // Not listening ends the subscription and listening again makes a new one, the
                // third start. The hang-up after it is repaired with a fourth start, which shows
                // that the earlier hang-up no longer counts.
                fx.room->setListening(false);
                fx.room->setListening(true);
                QVERIFY(spinUntil([&] { return fx.janus.count("start") == 3; }));
                gone("hangup", lastSubscriberHandle());
                QVERIFY(spinUntil([&] { return fx.janus.count("start") == 4 || failed.count(); }));
            }
        }
        // A frame after the trouble: once it is read, so was the trouble.
        QSignalSpy speakers(fx.room.get(), &Room::activeSpeakersChanged);
        // bob starting to talk is the marker. In rows where the room ends the frame goes unheard,
        // so the wait below takes the failure as well.
        fx.janus.pushRoomEvent(Json{{"videoroom", "talking"}, {"id", 77}});
        QVERIFY(spinUntil([&] { return failed.count() == 1 || speakers.count() == 1; }));
        QCoreApplication::processEvents(); // a link's news is heard queued
        // The kind of failure is compared in every row, so a room that ended for the wrong reason
        // fails as surely as one that did not end.
        QCOMPARE(int(fx.room->failure()), failure);
        if (failure == int(Room::Failure::none)) {
            QCOMPARE(failed.count(), 0);
            QCOMPARE(fx.room->state(), Room::State::Connected);
            // A room that holds keeps its keepalive going and has just one; an extra timer would
            // show that a repair had started a second.
            QCOMPARE(fx.timers.activeCount(Room::kKeepalive), 1);
        } else {
            QVERIFY(spinUntil([&] { return failed.count() == 1; }));
            QCOMPARE(fx.room->state(), Room::State::Disconnected);
            QCOMPARE(fx.timers.activeCount(), 0);
            // A room that ended during its join never said it was connected. In the other rows it
            // said so once, with no second time during the trouble.
            QCOMPARE(connected.count(), trouble.startsWith(u"join") ? 0 : 1);
        }
    }

    // The media server answers no join: a socket that opens and never answers is given up after
    // its 15 s; one that nobody listens on, at once.
    void aHungOrGoneServerEndsTheJoin_data()
    {
        QTest::addColumn<bool>("hung");
        QTest::newRow("hung") << true;
        QTest::newRow("gone") << false;
    }
    void aHungOrGoneServerEndsTheJoin()
    {
        QFETCH(bool, hung);
        QTcpServer mute; // takes the connection and says nothing
        // Port 0 lets the system pick a free port, so runs side by side do not collide.
        QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
        const quint16 port = mute.serverPort();
        // The port was read before the server closes, so the "gone" row has an address where
        // nobody listens and the connection is refused.
        if (!hung)
            mute.close();
        ScriptedPeers peers;
        testsupport::ManualTimers timers;
        Room room(timers, peers);
        QSignalSpy failed(&room, &Room::signalingConnectionFailure);
        QVERIFY(room.connectTo(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)),
                               grantToken(QStringLiteral("ada"), kRoomId, kOurFeed)));
        if (hung) {
            // The TCP connection is taken, but the WebSocket handshake after it gets no answer. To
            // the room this still looks like connecting, with no failure to report.
            QVERIFY(spinUntil([&] { return mute.hasPendingConnections(); }));
            QCOMPARE(room.state(), Room::State::Connecting);
            QCOMPARE(failed.count(), 0);
            QVERIFY(timers.fire(Room::kSettleDeadline));
        }
        // In the "gone" row no timer was fired: the refused connection alone has to end the room.
        QVERIFY(spinUntil([&] { return failed.count() == 1; }));
        QCOMPARE(room.failure(), hung ? Room::Failure::unanswered : Room::Failure::unreachable);
        QCOMPARE(room.state(), Room::State::Disconnected);
        QCOMPARE(timers.activeCount(), 0);
    }

    // Shares: another member's share feed (its display names the sharer) is subscribed as that
    // member's share, never as a member; our own is not subscribed; the share seat joins as the
    // grant's share feed and hears nothing of the others; a grant without one seats no share.
    void sharesRideBesideTheSeats()
    {
        // The prefix in the display name is what marks a share; the rest is the sharer's name.
        // Feed 12 is also the share feed in our grant.
        const Json bobShare{{"id", 90}, {"display", "screen_share:bob"}};
        const Json ourShare{{"id", 12}, {"display", "screen_share:ada"}};
        Joined fx(Json::array({Json{{"id", 77}, {"display", "bob"}}, bobShare, ourShare}));
        QSignalSpy shares(fx.room.get(), &Room::shareStarted);
        QSignalSpy members(fx.room.get(), &Room::participantConnected);
        QVERIFY(fx.room->connectTo(fx.janus.url(), grantToken(QStringLiteral("ada"), kRoomId, kOurFeed, 12)));
        // Two starts for three publishers: bob's seat and bob's share. Our own share is left out,
        // since we would be receiving our own screen.
        QVERIFY(spinUntil([&] { return fx.janus.count("start") == 2 && members.count() == 1 && shares.count() == 1; }));
        QCOMPARE(fx.janus.count("join/subscriber"), 2);
        QCOMPARE(members.count(), 1);
        QCOMPARE(shares.count(), 1);
        QCOMPARE(shares.first().first().toString(), QStringLiteral("bob"));
        QCOMPARE(fx.room->participants().size(), 1);
        QCOMPARE(fx.room->sharers(), QStringList{QStringLiteral("bob")});
        // The share's connection carries bob's plain name together with the share mark, so whoever
        // gets its tracks can tell them from his camera and microphone.
        QVERIFY(std::any_of(fx.peers.links.begin(), fx.peers.links.end(), [](const auto *l) {
            return l->feed.share && l->feed.identity == u"bob" && l->feed.feed == 90;
        }));
        QSignalSpy ended(fx.room.get(), &Room::shareEnded);
        QSignalSpy left(fx.room.get(), &Room::participantDisconnected);
        // The same event that ends a member's feed. The room has to know that 90 is a share, so
        // bob's share ends and bob himself stays.
        fx.janus.pushRoomEvent(Json{{"videoroom", "event"}, {"unpublished", 90}});
        QVERIFY(spinUntil([&] { return ended.count() == 1; }));
        QCOMPARE(left.count(), 0);
        QVERIFY(fx.room->sharers().isEmpty());

        // A second room with a server of its own, since the seat is chosen when connecting. It
        // joins with feed 12 from the grant in place of 11.
        Joined seat(Json::array({Json{{"id", 77}, {"display", "bob"}}}));
        QVERIFY(seat.room->connectTo(seat.janus.url(), grantToken(QStringLiteral("ada"), kRoomId, kOurFeed, 12),
                                     Room::Seat::share));
        QVERIFY(spinUntil([&] { return seat.room->state() == Room::State::Connected; }));
        QCOMPARE(seat.janus.first("join/publisher")["body"]["id"], Json(12));
        QCOMPARE(seat.janus.first("join/publisher")["body"]["display"], Json("screen_share:ada"));
        QTest::qWait(20); // a check that nothing follows: no subscription for a share seat
        // bob is publishing and is still not subscribed to. The people in the call are heard
        // through the normal seat, and a second subscription would bring everything twice.
        QCOMPARE(seat.janus.count("join/subscriber"), 0);

        Joined none;
        QVERIFY(!none.room->connectTo(none.janus.url(), grantToken(QStringLiteral("ada"), kRoomId, kOurFeed),
                                      Room::Seat::share));
        // A share feed equal to the seat's own feed is refused too: both seats would join under
        // one id.
        QVERIFY(!none.room->connectTo(none.janus.url(), grantToken(QStringLiteral("ada"), kRoomId, kOurFeed, kOurFeed),
                                      Room::Seat::share));
    }

    void unreadableGrantsAreRefused_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("empty") << QString();
        QTest::newRow("the old placeholder") << "call-token-abc";
        QTest::newRow("two parts") << "a.b";
        // Three parts like a real token, so it passes the check on its shape and is refused when
        // its claims are read.
        QTest::newRow("claims not JSON") << "a.bm90IGpzb24.c";
        // A zero for the feed or the room counts as missing, as does an empty name. These tokens
        // are well formed otherwise, so what is refused is their content.
        QTest::newRow("no feed") << grantToken(QStringLiteral("ada"), kRoomId, 0);
        QTest::newRow("no room") << grantToken(QStringLiteral("ada"), 0, kOurFeed);
        QTest::newRow("no identity") << grantToken(QString(), kRoomId, kOurFeed);
    }
    void unreadableGrantsAreRefused()
    {
        QFETCH(QString, token);
        ScriptedJanus janus;
        ScriptedPeers peers;
        testsupport::ManualTimers timers;
        Room room(timers, peers);
        QVERIFY(!room.connectTo(janus.url(), token));
        // The refusal leaves the room as it was before the call, and no failure has to be waited
        // for: connectTo() has already said no.
        QCOMPARE(room.state(), Room::State::Disconnected);
        QTest::qWait(20); // a check that nothing follows: no connection is opened later
        QCOMPARE(janus.connections, 0);
    }

    void framesReadSafely_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("publishers");
        using K = media::room::Frame::Kind;
        // Text that is no JSON and JSON that is no object both give a frame of kind Unknown, so a
        // caller checks the kind and needs no error handling.
        QTest::newRow("not JSON") << QByteArray("{") << int(K::Unknown) << 0;
        QTest::newRow("an array") << QByteArray("[1]") << int(K::Unknown) << 0;
        // The frame is still an event, but its parts are of the wrong type: the sender is text,
        // the id is negative and the publishers are an object. Each reads as absent, so the sender
        // becomes 0 and the list is empty.
        QTest::newRow("ids of the wrong type")
            << QByteArray(R"({"janus":"event","sender":"x","plugindata":{"data":{"id":-4,"publishers":{"a":1}}}})")
            << int(K::Event) << 0;
        // The entry without an id is skipped and the one after it is kept, so one bad entry does
        // not spoil the list. A missing name is no reason to skip.
        QTest::newRow("publishers without ids")
            << QByteArray(R"({"janus":"event","plugindata":{"data":{"publishers":[{"display":"x"},{"id":3}]}}})")
            << int(K::Event) << 1;
        QTest::newRow("jsep without sdp")
            << QByteArray(R"({"janus":"event","jsep":{"type":"offer"}})") << int(K::Event) << 0;
        // 100 entries with a comma after each and one more without, 101 in all and still correct
        // JSON. The reader stops at kMaxPublishers, so a long frame cannot make the room's list
        // longer than that.
        const QByteArray many = "{\"janus\":\"event\",\"plugindata\":{\"data\":{\"publishers\":[" +
                                QByteArray("{\"id\":1},").repeated(100) + "{\"id\":2}]}}}";
        QTest::newRow("more publishers than a room holds") << many << int(K::Event) << media::room::kMaxPublishers;
    }
    void framesReadSafely()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, kind);
        QFETCH(int, publishers);
        const media::room::Frame frame = media::room::readFrame(text);
        QCOMPARE(int(frame.kind), kind);
        QCOMPARE(frame.publishers.size(), publishers);
        // No row has a complete jsep or a readable sender, so these two checks hold for all of
        // them. The offer without an sdp counts as no jsep at all, not as one with an empty text.
        QVERIFY(!frame.jsep);
        QCOMPARE(frame.sender, quint64(0));
    }
};

// Registers the class with the test program; the moc file included after it holds the code for its
// Q_OBJECT.
VEBRIN_TEST(TestMediaRoom)
#include "room_test.moc"
