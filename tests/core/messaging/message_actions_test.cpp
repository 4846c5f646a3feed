// Reactions, hat tips, polls and reports against the scripted peer: request bodies and paths,
// reply reading, the socket's reaction and tip changes of a channel, and the offgrid report.
#include <QtTest>

#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/api/ws_client.h"
#include "core/services/app_mode.h"
#include "core/services/messaging/message_actions.h"
#include "log_capture.h"
#include "peer_session.h"
#include "test_registry.h"

using testsupport::await;
using testpeer::Reply;

// The message actions against a scripted peer that serves as the current community. Requests are
// checked through the peer's record of them, socket events through frames that the peer sends.
class TestMessageActions : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    MessageActions &actions() { return fx->session().messageActions(); }
    // Points at the peer, so that actions which take a target send their requests there.
    CommunityTarget here() const { return CommunityTarget::atUrl(peer->baseUrl()); }

private Q_SLOTS:
    // The order matters: the session provides `fx` and `peer`, and the token and the community
    // address are in place before the socket is opened.
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl()));
        // Connects only from the disconnected state, so a socket that is already connecting or
        // open is left alone.
        if (fx->session().api().communityWs->state() == WsConnectionState::disconnected)
            await(fx->session().api().communityWs->connect());
    }
    void cleanup() { stopPeerSession(); }

    void togglesSendTheirBodiesAndReadTheWholeList()
    {
        // The id "m/1" has a slash, so the route matches only if the id is escaped as one path
        // segment.
        peer->route("PUT", QStringLiteral("/messages/m%2F1/reactions"),
                    Reply::json(200, R"({"reactions":[{"emoji":"👍","count":2,"user_ids":["a","b"]}]})"));
        // "hat_id" is a number here on purpose: the reader must turn 7 into the text "7".
        peer->route("PUT", QStringLiteral("/messages/m1/tips"), Reply::json(200, R"({"tippers":[{"user_id":"a","hat_id":7}]})"));
        const auto reactions = await(actions().toggleReaction(here(), QStringLiteral("👍"), QStringLiteral("m/1")));
        QVERIFY(reactions);
        QCOMPARE(reactions->value(0).userIds(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(peer->requests().last().body, QByteArray(R"({"emoji":"👍"})"));

        const auto tips = await(actions().toggleTip(here(), std::nullopt, QStringLiteral("m1")));
        QCOMPARE(peer->requests().last().body, QByteArray("{}")); // no hat: the empty object
        QCOMPARE(tips->value(0).hatId(), std::optional<QString>(QStringLiteral("7")));
        await(actions().toggleTip(here(), QStringLiteral("h1"), QStringLiteral("m1")));
        QCOMPARE(peer->requests().last().body, QByteArray(R"({"hat_id":"h1"})"));

        // A failed toggle gives an empty result and does not throw, unlike a failed report further
        // down.
        peer->route("PUT", QStringLiteral("/messages/m2/reactions"), Reply::json(500, R"({})"));
        QVERIFY(!await(actions().toggleReaction(here(), QStringLiteral("👍"), QStringLiteral("m2"))));
    }

    // "my_votes" can stand both inside the poll and beside it. The one beside it decides, even
    // when it is missing: the second row has "o1" inside the poll and still ends with no votes.
    // Without a poll object there is no result, whatever the votes say.
    void pollReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QStringList>("myVotes");
        QTest::newRow("votes of the reply replace the poll's")
            << QByteArray(R"({"poll":{"id":"p1","my_votes":["o1"]},"my_votes":["o2"]})") << true << QStringList{"o2"};
        QTest::newRow("missing votes are none")
            << QByteArray(R"({"poll":{"id":"p1","my_votes":["o1"]}})") << true << QStringList{};
        QTest::newRow("no poll object") << QByteArray(R"({"poll":"p1","my_votes":["o1"]})") << false << QStringList{};
    }
    void pollReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, present);
        QFETCH(QStringList, myVotes);
        peer->route("POST", QStringLiteral("/polls/p%2F1/vote"), Reply::json(200, reply));
        // Made before the request, so that whatever is logged while the reply is read is captured.
        testsupport::LogCapture log;
        const auto poll = await(actions().vote(here(), QStringLiteral("o2"), QStringLiteral("p/1")));
        QCOMPARE(poll.has_value(), present);
        if (poll)
            QCOMPARE(poll->myVotes(), myVotes);
        QVERIFY(!log.contains(QStringLiteral("vote"))); // nothing to log, also without a poll
        QCOMPARE(peer->requests().last().body, QByteArray(R"({"option_id":"o2"})"));
    }

    // Takes a poll through creating, editing, ending and reading, and compares the bodies as
    // bytes, so both the order of keys and the absence of unset ones are checked.
    void pollRequests()
    {
        peer->route("POST", QStringLiteral("/channels/c1/polls"), Reply::json(201, R"({"message":{"id":"m1"}})"));
        // The `true` is the multiple-choice flag. The last value is the end time; while it is
        // empty, the body carries no "ends_at", as the exact comparison below shows.
        NewPoll poll{
            here(), QStringLiteral("c1"), QStringLiteral("Tea?"), {QStringLiteral("yes"), QStringLiteral("no")},
            true,   std::nullopt};
        const auto created = await(actions().createPoll(poll));
        QCOMPARE((*created)["message"]["id"], Json("m1"));
        QCOMPARE(peer->requests().last().body, QByteArray(R"({"question":"Tea?","options":["yes","no"],"multiple":true})"));
        poll.endsAt = QStringLiteral("2030-01-01T00:00:00Z");
        await(actions().createPoll(poll));
        // Once set, the end time is passed on as given and comes last, after "multiple".
        QVERIFY(peer->requests().last().body.endsWith(R"("multiple":true,"ends_at":"2030-01-01T00:00:00Z"})"));

        peer->route("PATCH", QStringLiteral("/polls/p1"), Reply::json(200, R"({"poll":{"id":"p1"}})"));
        // An option with an id is an existing one that keeps its identity under its new text; one
        // without is new, and its "id" key is left out instead of being sent as null.
        QVERIFY(await(actions().editPoll(
            here(), QStringLiteral("p1"), QStringLiteral("Tea!"),
            {{QStringLiteral("o1"), QStringLiteral("yes")}, {std::nullopt, QStringLiteral("maybe")}})));
        QCOMPARE(peer->requests().last().body,
                 QByteArray(R"({"question":"Tea!","options":[{"id":"o1","text":"yes"},{"text":"maybe"}]})"));
        peer->route("POST", QStringLiteral("/polls/p1/end"), Reply::json(200, R"({"poll":{"id":"p1"}})"));
        QVERIFY(await(actions().endPoll(here(), QStringLiteral("p1"))));
        QCOMPARE(peer->requests().last().body, QByteArray("{}"));

        // A message still being sent has no poll to ask for.
        const int before = peer->requests().size();
        // An id with the "temp_" form gives no poll at once. The request count is compared because
        // an empty result alone could also come from a failed request.
        QVERIFY(!await(actions().getPollByMessage(here(), QStringLiteral("temp_123_1"))));
        QCOMPARE(peer->requests().size(), before);
        peer->route("GET", QStringLiteral("/messages/m1/poll"), Reply::json(200, R"({"poll":{"id":"p1"},"my_votes":[]})"));
        QCOMPARE(await(actions().getPollByMessage(here(), QStringLiteral("m1")))->id(), QStringLiteral("p1"));
    }

    // The replies differ in what they leave out. A missing "reference" reads as empty text, and a
    // missing "hosted" reads as true, so only an explicit false makes a report not hosted.
    void reports_data()
    {
        QTest::addColumn<QString>("details");
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("hosted");
        // Details are trimmed before they are checked for being empty, so three spaces count as
        // none.
        QTest::newRow("blank details and empty context are left out")
            << "   " << QByteArray("{}") << QByteArray(R"({"reference":"R-1"})")
            << QByteArray(R"({"target_type":"user","target_id":"u1","reason":"spam"})") << "R-1" << true;
        QTest::newRow("details trimmed, context kept, not hosted")
            << " rude " << QByteArray(R"({"channel_id":"c1"})") << QByteArray(R"({"hosted":false})")
            << QByteArray(R"({"target_type":"user","target_id":"u1","reason":"spam","details":"rude","context":{"channel_id":"c1"}})")
            << "" << false;
    }
    void reports()
    {
        QFETCH(QString, details);
        QFETCH(QByteArray, context);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, body);
        QFETCH(QString, reference);
        QFETCH(bool, hosted);
        peer->route("POST", QStringLiteral("/reports"), Reply::json(201, reply));
        const ReportReceipt receipt = await(actions().report(QStringLiteral("user"), QStringLiteral("u1"),
                                                             QStringLiteral("spam"), details, json::parse(context)));
        // `value(0)` gives a default entry when nothing was sent, so a missing request shows up as
        // a failed comparison and not as an access out of range.
        QCOMPARE(peer->requests("POST", QStringLiteral("/reports")).value(0).body, body);
        QCOMPARE(receipt.reference, reference);
        QCOMPARE(receipt.hosted, hosted);
    }

    // Two halves that share one route, which keeps answering 409. A report sent in offgrid mode
    // would therefore throw, besides being counted.
    void reportFailuresReachTheCallerAndOffgridSendsNothing()
    {
        peer->route("POST", QStringLiteral("/reports"), Reply::json(409, R"({"error":"Already","code":"ALREADY_REPORTED"})"));
        try {
            await(actions().report(QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("spam")));
            // Reached only when the call returns normally. An exception of another type is not
            // caught here and fails the test as well.
            QFAIL("a refusal must reach the caller");
        } catch (const ApiException &e) {
            QCOMPARE(e.status, 409);
        }
        fx->app().mode().enterOffgrid();
        // Forgets the refused report above, so that the count at the end covers only what is sent
        // after the switch to offgrid.
        peer->clearRequests();
        const ReportReceipt receipt =
            await(actions().report(QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("spam")));
        // Offgrid gives the caller an ordinary receipt, with no reference and with `hosted` true,
        // the same value a reply without that key gives.
        QVERIFY(receipt.reference.isEmpty());
        QVERIFY(receipt.hosted);
        QCOMPARE(peer->count("POST", QStringLiteral("/reports")), 0);
    }

    // `heard` is what the callbacks write down: "reactions:", the message id and the number of
    // entries, or "tips:", the message id and the user ids. Empty means that no callback may run
    // for the frame.
    void socketChanges_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("heard");
        QTest::newRow("reaction added")
            << QByteArray(R"({"type":"reaction_added","channel_id":"c1","message_id":"m1","reactions":[{"emoji":"x","count":1}]})")
            << "reactions:m1:1";
        // A frame without a "reactions" list is still delivered, as an empty list, so the last
        // reaction can disappear from a message.
        QTest::newRow("reaction removed to none")
            << QByteArray(R"({"type":"reaction_removed","channel_id":"c1","message_id":"m1"})") << "reactions:m1:0";
        QTest::newRow("reaction of another channel")
            << QByteArray(R"({"type":"reaction_added","channel_id":"c2","message_id":"m1","reactions":[]})") << "";
        QTest::newRow("reaction without message id")
            << QByteArray(R"({"type":"reaction_added","channel_id":"c1","reactions":[]})") << "";
        // One bad entry discards the whole event. Skipping just the 3 would report
        // "reactions:m1:1", a list that looks complete but is not.
        QTest::newRow("an entry that is no object drops the event")
            << QByteArray(R"({"type":"reaction_added","channel_id":"c1","message_id":"m1","reactions":[{"emoji":"x"},3]})")
            << "";
        QTest::newRow("tip added")
            << QByteArray(R"({"type":"tip_added","channel_id":"c1","message_id":"m2","tippers":[{"user_id":"u1","hat_id":"h"}]})")
            << "tips:m2:u1";
        QTest::newRow("tip removed elsewhere")
            << QByteArray(R"({"type":"tip_removed","channel_id":"c3","message_id":"m2","tippers":[]})") << "";
    }
    // Sends the frame under test and then a second one as an end mark. Frames on one socket arrive
    // in order, so once the mark is heard the first frame has been dealt with. That lets the rows
    // that expect silence pass without a fixed delay.
    void socketChanges()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, heard);
        // The peer can send a frame only over an open socket, and connecting may still be under
        // way after init().
        QVERIFY(peer->waitForSockets(1));
        QObject owner;
        QStringList got;
        bool sentinel = false;
        auto reactions = actions().subscribeToReactions(&owner, QStringLiteral("c1"),
                                                        [&](const QString &id, const QList<Json> &list) {
                                                            // The end mark sets its flag and stays out of `got`,
                                                            // which holds just what the tested frame caused.
                                                            if (id == QLatin1String("end"))
                                                                sentinel = true;
                                                            else
                                                                got << QStringLiteral("reactions:%1:%2").arg(id).arg(list.size());
                                                        });
        auto tips = actions().subscribeToTips(&owner, QStringLiteral("c1"), [&](const QString &id, const QList<Tipper> &list) {
            QStringList users;
            for (const Tipper &t : list)
                users << t.userId();
            got << QStringLiteral("tips:%1:%2").arg(id, users.join(QLatin1Char(',')));
        });
        peer->sendFrame(QString::fromUtf8(frame));
        // Must pass the same filter as real events, hence channel "c1" and a message id. It has no
        // list and relies on that being read as an empty one.
        peer->sendFrame(QStringLiteral(R"({"type":"reaction_added","channel_id":"c1","message_id":"end"})"));
        QTRY_VERIFY(sentinel);
        // Joined with a bar, so an event delivered twice, or to both subscriptions, would give a
        // longer text and fail the comparison.
        QCOMPARE(got.join(QLatin1Char('|')), heard);
    }
};

VEBRIN_TEST(TestMessageActions)
#include "message_actions_test.moc"
