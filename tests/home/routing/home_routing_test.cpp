// The home state's ways in, over the scripted peer with a recording window: notification payloads,
// message links and the slots other features reach the window through, the push-to-talk key, the
// egg game, share intake (one share at a time, the next one after it, failures reported) and the
// rail and left-panel handlers.
#include <QSignalSpy>
#include <QtTest>

#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/context/app_context.h"
#include "core/home/conversations_source.h"
#include "core/home/home_view.h"
#include "core/home/round_results.h"
#include "core/pets/pet_hooks.h"
#include "core/push/push_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/utils/links/internal_links.h"
#include "home/home_fixture.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {

Server server(const QString &id, qint64 position = 0)
{
    return Server::fromJson(Json{{"id", id},
                                 {"name", "Server " + id.toStdString()},
                                 {"slug", "slug-" + id.toStdString()},
                                 {"position", position},
                                 {"api_url", "http://community.test/" + id.toStdString()}});
}

// The name equals the id, so a map from channel id to name built from these channels reads v1 to
// v1.
Channel channel(const QString &id, const QString &type = QStringLiteral("text"))
{
    return Channel::fromJson(Json{{"id", id}, {"name", id}, {"type", type}});
}

Conversation conversation(const QString &id, qint64 unread = 0)
{
    return Conversation::fromJson(Json{{"id", id}, {"unread_count", unread}});
}

PendingShare shareOf(const QString &text)
{
    PendingShare s;
    s.text = text;
    return s;
}

// What a payload changed, in a few words.
QString summary(const HomeState &s)
{
    // The parts are appended in a fixed order: home, friends, pending-tab, server, conversation,
    // linked, chat. Expected strings in the data tables have to follow that order, since they are
    // compared as whole text. An empty string means that none of these is set.
    QStringList out;
    if (s.showHome)
        out << QStringLiteral("home");
    if (s.showFriendsView)
        out << QStringLiteral("friends");
    if (s.friendsTab == home::FriendsTab::pending)
        out << QStringLiteral("pending-tab");
    if (s.selectedServer)
        out << QStringLiteral("server=") + s.selectedServer->id();
    if (s.selectedConversation)
        out << QStringLiteral("conversation=") + s.selectedConversation->id();
    if (s.pendingChannelId)
        out << QStringLiteral("linked=") + *s.pendingChannelId;
    // The tables expect at most one open chat per row, so the order in which the ids are walked
    // cannot change the text.
    for (const QString &id : s.openVoiceChats)
        out << QStringLiteral("chat=") + id;
    return out.join(QLatin1Char(' '));
}

// Counts the calls instead of touching a microphone, so a test can tell how many key events got
// through. The mode starts as push-to-talk.
class FakePushToTalk : public home::PushToTalk
{
public:
    bool mode = true;
    int activations = 0;
    int deactivations = 0;
    bool pttMode() const override { return mode; }
    void activate() override { ++activations; }
    void deactivate() override { ++deactivations; }
};

} // namespace

// Each test scripts the peer's answers, sets the state it needs, acts on the controller, then
// reads the state and what the fake view and voice session recorded. Results that come through the
// network are waited for with QTRY_ macros or waitForRequests, which keep the event loop turning.
// Tests that need the window's slots or the share intake call home->start() themselves.
class TestHomeRouting : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

    PendingShareInbox &inbox() { return fx->session().pendingShare(); }
    // Replaces the whole rail list, so a server left out of the call counts as not joined.
    void withServers(const QList<Server> &servers)
    {
        home->setState([&servers](HomeState &s) { s.servers = servers; });
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so no row sees
    // state or requests left by another. If the check fails, the test function is not run.
    void init()
    {
        QVERIFY(startHome());
        peer->route("GET", QStringLiteral("/dm/conversations"),
                    Reply::json(200, R"({"conversations":[{"id":"d1","unread_count":7}]})"));
        peer->route("GET", QStringLiteral("/quorin-world/results"), Reply::json(200, R"({"results":[]})"));
    }
    // Runs after each row even when a check in it failed, so the fixture is taken down in either
    // case.
    void cleanup() { stopHome(); }

    void payloadsOpenWhatTheyName_data()
    {
        // String literals in the rows below are stored as QString by Qt Test, which matches these
        // column types. The columns are the raw payload, the expected summary() text, and the
        // servers whose sparks were opened.
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("sparks");
        QTest::newRow("friend request") << R"({"type":"friend_request"})"
                                        << "home friends pending-tab" << QStringList{};
        QTest::newRow("conversation") << R"({"type":"dm","conversation_id":"d1"})"
                                      << "home conversation=d1" << QStringList{};
        // Without an id there is nothing to open, and the view must not move to home either: the
        // expected summary is empty.
        QTest::newRow("conversation without id") << R"({"type":"dm"})"
                                                 << "" << QStringList{};
        // A gift goes to the view and leaves the selection alone, so the summary stays empty while
        // s2 is recorded in sparksOpened.
        QTest::newRow("gift to a listed server") << R"({"type":"sparks_gift","server_id":"s2"})"
                                                 << "" << QStringList{"s2"};
        QTest::newRow("gift to a server not listed") << R"({"type":"sparks_gift","server_id":"s9"})"
                                                     << "" << QStringList{};
        // The link is still pending here because the summary is read right after the call, before
        // any channel list could have been answered. The chat of v1 is already marked open by
        // then.
        QTest::newRow("channel opens a voice channel's chat")
            << R"({"type":"channel","server_id":"s2","channel_id":"v1"})"
            << "server=s2 linked=v1 chat=v1" << QStringList{};
        QTest::newRow("voice waiting only selects") << R"({"type":"voice_waiting","server_id":"s2","channel_id":"v1"})"
                                                    << "server=s2 linked=v1" << QStringList{};
        // s9 is missing from the rail, so neither the server nor the channel is taken over, and no
        // link is left pending for later.
        QTest::newRow("channel of a server not in the rail")
            << R"({"type":"channel","server_id":"s9","channel_id":"c1"})"
            << "" << QStringList{};
        QTest::newRow("unknown type") << R"({"type":"party","server_id":"s2"})"
                                      << "" << QStringList{};
    }
    void payloadsOpenWhatTheyName()
    {
        QFETCH(QString, payload);
        withServers({server(QStringLiteral("s1")), server(QStringLiteral("s2"))});
        // Home is switched off first, so "home" in the summary can only come from the payload.
        home->setState([](HomeState &s) { s.showHome = false; });
        home->applyPushPayload(Json::parse(payload.toStdString()));
        QTEST(summary(home->state()), "after");
        QTEST(view->sparksOpened, "sparks");
    }

    void linkedChannelIsSelectedOnceItsServerOpensAndNeverJoined_data()
    {
        // chatOpen tells the three ways in apart: a channel payload opens the voice channel's
        // chat, the other two leave it closed. Only the message link carries a message to
        // highlight.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("chatOpen");
        QTest::addColumn<QString>("highlight");
        QTest::newRow("channel payload") << "channel" << true << "";
        QTest::newRow("voice waiting payload") << "voice_waiting" << false << "";
        QTest::newRow("message link") << "link" << false << "m1";
    }
    void linkedChannelIsSelectedOnceItsServerOpensAndNeverJoined()
    {
        QFETCH(QString, how);
        // This s2 has the peer's own address, so that its channel list is answered by the script
        // below.
        const Json s2{{"id", "s2"}, {"name", "Two"}, {"slug", "two"}, {"api_url", peer->baseUrl()}, {"online", true}};
        peer->route("GET", QStringLiteral("/servers/s2"), Reply::json(200, QByteArray::fromStdString(s2.dump())));
        // The text channel t1 stands first in the list. Ending up on v1 therefore shows that the
        // link decided the selection, not the list's order.
        peer->route("GET", QStringLiteral("/channels"),
                    Reply::json(200, R"({"channels":[{"id":"t1","name":"general","type":"text","position":0},)"
                                     R"({"id":"v1","name":"Lounge","type":"voice","position":1}]})"));
        withServers({server(QStringLiteral("s1")), Server::fromJson(s2)});
        // The link names the slug as "TWO" while the record says "two", so this row also needs the
        // match to ignore case.
        if (how == QLatin1String("link"))
            QVERIFY(home->openMessageLink(QStringLiteral("TWO"), QStringLiteral("v1"), QStringLiteral("m1")));
        else
            home->applyPushPayload(Json{{"type", how}, {"server_id", "s2"}, {"channel_id", "v1"}});
        // The selection waits for the server and channel answers, so the event loop has to run
        // before the state can be compared.
        QTRY_VERIFY(home->state().selectedChannel.has_value());
        QCOMPARE(home->state().selectedServer->id(), QStringLiteral("s2"));
        QCOMPARE(home->state().selectedChannel->id(), QStringLiteral("v1"));
        QTEST(home->state().openVoiceChats.contains(QStringLiteral("v1")), "chatOpen");
        QTEST(home->state().highlightMessageId.value_or(QString()), "highlight");
        // The pending link is spent once its channel is selected.
        QVERIFY(!home->state().pendingChannelId);
        // A frame is run before looking at the joins, so a join put off until after the frame
        // would be caught too.
        view->runFrame();
        QVERIFY(voice->joins.isEmpty());
    }

    void conversationPayloadShowsTheLoadedConversation()
    {
        // The conversation is selected at once with an unread count of 0 and is replaced when the
        // list arrives with the count of 7.
        home->applyPushPayload(Json{{"type", "dm"}, {"conversation_id", "d1"}});
        QCOMPARE(home->state().selectedConversation->unreadCount(), 0); // the stand-in first
        QTRY_COMPARE(home->state().selectedConversation->unreadCount(), 7);

        // A conversation that arrives after another was opened is dropped.
        home->applyPushPayload(Json{{"type", "dm"}, {"conversation_id", "d1"}});
        // The user moves to d2 while the second load is still out. Its answer must not pull the
        // selection back to d1.
        home->setState([](HomeState &s) { s.selectedConversation = conversation(QStringLiteral("d2")); });
        // The count is 2 because the first payload of this test already made one request for the
        // list.
        QVERIFY(peer->waitForRequests("GET", QStringLiteral("/dm/conversations"), 2));
        QTest::qWait(0); // a turn for the late answer, which must be dropped
        QCOMPARE(home->state().selectedConversation->id(), QStringLiteral("d2"));
    }

    void waitingPayloadIsTakenOnce()
    {
        withServers({server(QStringLiteral("s1"))});
        // The push service holds the payload until the window asks for it. The first
        // applyPendingPushPayload() takes it out and the second finds nothing, so s1 is recorded
        // once.
        fx->app().push().handleOpenPayload(Json{{"type", "sparks_gift"}, {"server_id", "s1"}});
        home->applyPendingPushPayload();
        home->applyPendingPushPayload();
        QCOMPARE(view->sparksOpened, QStringList{"s1"});
    }

    void friendRequestPayloadReloadsFriends()
    {
        peer->route("GET", QStringLiteral("/friends/requests/incoming"), Reply::json(200, R"({"requests":[]})"));
        home->applyPushPayload(Json{{"type", "friend_request"}});
        // The nonce goes from 0 to 1, which marks the request for the tab as new even if the
        // friends view was already open on it.
        QCOMPARE(home->state().friendsTabNonce, 1);
        QVERIFY(peer->waitForRequests("GET", QStringLiteral("/friends/requests/incoming"), 1));
    }

    void callPayloadsGoToTheCallHook_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("accept");
        QTest::newRow("shown") << "dm_call" << false;
        QTest::newRow("accepted") << "dm_call_accept" << true;
    }
    void callPayloadsGoToTheCallHook()
    {
        QFETCH(QString, type);
        QList<std::pair<QString, bool>> calls;
        // The single call counted below also shows that this payload is not kept back and
        // delivered once a hook is set.
        home->applyPushPayload(Json{{"type", type}, {"conversation_id", "d1"}}); // no hook: nothing
        // The hook gets the payload itself plus a flag for whether the call was already accepted:
        // false for dm_call, true for dm_call_accept.
        home->setCallOpener([&calls](const Json &payload, bool accept) {
            calls.append({QString::fromStdString(payload.value("conversation_id", std::string())), accept});
        });
        home->applyPushPayload(Json{{"type", type}, {"conversation_id", "d1"}});
        // QCOMPARE leaves the test when it fails, so calls[0] is not read from an empty list.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].first, QStringLiteral("d1"));
        QTEST(calls[0].second, "accept");
    }

    void roundResultPayloadShowsItsResultAndQueuesTheRest()
    {
        // The payload names the middle result on purpose: g2 must jump ahead of g1, and the
        // remaining two must keep their order.
        peer->route("GET", QStringLiteral("/quorin-world/results"),
                    Reply::json(200, R"({"results":[{"game_id":"g1"},{"game_id":"g2"},{"game_id":"g3"}]})"));
        home->applyPushPayload(Json{{"type", "quorin_world_result"}, {"game_id", "g2"}});
        QTRY_COMPARE(view->resultCards.size(), 1);
        QCOMPARE(view->resultCards[0].gameId, QStringLiteral("g2"));
        // The others wait their turn: one notice at a time, its action shows the result.
        QCOMPARE(view->announcedResults.size(), 1);
        QCOMPARE(view->announcedResults[0].gameId, QStringLiteral("g1"));
        // Running the action of g1's notice shows its card, the second one, and that in turn lets
        // the notice for g3 out. Both happen within the call, so no waiting is needed.
        view->resultViewActions[0]();
        QCOMPARE(view->resultCards.size(), 2);
        QCOMPARE(view->announcedResults.last().gameId, QStringLiteral("g3"));
    }

    void roundResultsComeAfterTheFirstFrameAndOverTheCoreSocket()
    {
        peer->route("GET", QStringLiteral("/quorin-world/results"),
                    Reply::json(200, R"({"results":[{"game_id":"g1"}]})"));
        home->start();
        // start() alone asks for nothing; the request goes out after the first frame.
        QCOMPARE(peer->count("GET", QStringLiteral("/quorin-world/results")), 0);
        view->runFrame();
        QTRY_COMPARE(view->announcedResults.size(), 1);
        // Showing g1 empties the queue. Otherwise its open notice would hold back the result that
        // arrives over the socket below.
        view->resultViewActions[0]();
        QCOMPARE(view->resultCards.size(), 1);

        fx->session().connectSockets();
        QVERIFY(peer->waitForSockets(1));
        // The peer seeing a socket does not mean that the client has finished connecting, so the
        // client's own state is waited for before a frame is sent.
        QTRY_VERIFY(fx->session().api().coreWs->state() == WsConnectionState::connected);
        // The test does not know which index belongs to the core socket, so the frame goes to each
        // one. The count of 2 below also requires that g7 is announced once.
        for (int i = 0; i < peer->socketCount(); ++i) // the core socket is one of them
            peer->sendFrame(R"({"type":"quorin_world_result","result":{"game_id":"g7"}})", i);
        QTRY_COMPARE(view->announcedResults.size(), 2);
        QCOMPARE(view->announcedResults.last().gameId, QStringLiteral("g7"));

        home->stop(); // the queue is stopped with the window
        // The result is added directly to the stopped queue, and the count staying at 2 shows that
        // nothing more is announced.
        home->roundResults().add(*home::RoundResult::fromJson(Json{{"game_id", "g8"}}));
        QCOMPARE(view->announcedResults.size(), 2);
    }

    // A result is marked seen on the central service once its card was shown, however the card
    // ended, and never in offgrid mode; a result is shown once.
    void shownResultIsMarkedSeen_data()
    {
        // "card" picks how the card ends: closed, left for the game, or failing with an exception.
        // "marks" is the number of seen requests expected.
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<int>("marks");
        QTest::newRow("closed") << "closed" << false << 1;
        QTest::newRow("go to the game") << "game" << false << 1;
        QTest::newRow("card failed") << "fails" << false << 1;
        // This row uses the "game" ending because no request will come that could be waited for.
        // The switch to the game view serves as the signal that the step for marking has passed.
        QTest::newRow("offgrid") << "game" << true << 0;
    }
    void shownResultIsMarkedSeen()
    {
        QFETCH(QString, card);
        QFETCH(bool, offgrid);
        const QString seen = QStringLiteral("/quorin-world/results/g1/seen");
        peer->route("POST", seen, Reply::json(200, "{}"));
        // Offgrid mode is entered before the result is shown, since the mark follows directly from
        // showing it.
        if (offgrid)
            fx->app().mode().enterOffgrid();
        view->resultCardAnswers = {card == QLatin1String("game")};
        view->resultCardThrows = card == QLatin1String("fails");
        const home::RoundResult result = *home::RoundResult::fromJson(Json{{"game_id", "g1"}});
        home->roundResults().showNow(result);
        // The second call with the same game id must neither open another card nor send another
        // mark.
        home->roundResults().showNow(result);
        QCOMPARE(view->resultCards.size(), 1);
        // The view switch comes after the mark, so once it is seen the count of requests is final.
        // The other endings leave no trace in the view, so the request itself is waited for.
        if (card == QLatin1String("game"))
            QTRY_COMPARE(view->voiceViewModes, QStringList{"quorinWorld"}); // after the mark
        else
            QVERIFY(peer->waitForRequests("POST", seen, 1));
        // QTEST looks the column up with the type of the value it is given, so the count is cast
        // to the column's int.
        QTEST(int(peer->count("POST", seen)), "marks");
    }

    void roundResultPayloadWithoutResultsOpensTheGameWhichNeedsVoice()
    {
        // init() scripted an empty result list, so g1 is not found and no card can be shown. The
        // game view is opened instead, and since there is no call, the user is told to join voice.
        // No channel is linked either.
        home->applyPushPayload(Json{{"type", "quorin_world_result"}, {"game_id", "g1"}});
        QTRY_COMPARE(view->voiceViewModes, QStringList{"quorinWorld"});
        QCOMPARE(view->snackKeys(), QStringList{"qk_results_join_voice"});
        QVERIFY(!home->state().pendingChannelId);
    }

    void gameLauncherOnTheCallsChannelOnlySwitchesTheView()
    {
        withServers({server(QStringLiteral("s1"))});
        voice->setConnected(Json{{"id", "v1"}, {"name", "Lounge"}});
        // The call is in v1 of s1 and v1 is also the selected channel, so there is nowhere to go
        // and only the view mode changes.
        home->setState([](HomeState &s) {
            s.voiceServerId = QStringLiteral("s1");
            s.selectedServer = server(QStringLiteral("s1"));
            s.selectedChannel = channel(QStringLiteral("v1"), QStringLiteral("voice"));
        });
        await(home->openQuorinKingdom());
        QCOMPARE(view->voiceViewModes, QStringList{"quorinWorld"});
        QVERIFY(view->snacks.isEmpty());
        QVERIFY(!home->state().pendingChannelId);

        // With c1 selected the same call has to travel: the channel of the running call becomes
        // the pending link.
        home->setState([](HomeState &s) { s.selectedChannel = channel(QStringLiteral("c1")); });
        await(home->openQuorinKingdom());
        QCOMPARE(home->state().pendingChannelId, std::optional<QString>(QStringLiteral("v1")));
    }

    void messageLinks()
    {
        withServers({server(QStringLiteral("s1")), server(QStringLiteral("s2"))});
        home->start();
        QVERIFY(links::hasMessageLinkOpener());

        // A server the user has not joined goes on to the join preview.
        QVERIFY(!home->openMessageLink(QStringLiteral("elsewhere"), QStringLiteral("c1"), QStringLiteral("m1")));
        QVERIFY(!home->state().pendingChannelId);

        // Another joined server, its slug in other case: opened on the linked channel and message.
        QVERIFY(home->openMessageLink(QStringLiteral("SLUG-S2"), QStringLiteral("c1"), QStringLiteral("m1")));
        QCOMPARE(home->state().pendingChannelId, std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(home->state().pendingMessageId, std::optional<QString>(QStringLiteral("m1")));

        // The open channel: the highlight is cleared, then set again after the frame.
        home->setState([](HomeState &s) {
            s.selectedServer = server(QStringLiteral("s1"));
            s.selectedChannel = channel(QStringLiteral("c1"));
            s.highlightMessageId = QStringLiteral("m1");
        });
        QSignalSpy changed(home.get(), &HomeController::changed);
        QVERIFY(home->openMessageLink(QStringLiteral("slug-s1"), QStringLiteral("c1"), QStringLiteral("m1")));
        QTRY_VERIFY(!home->state().highlightMessageId.has_value());
        view->runFrame();
        QCOMPARE(home->state().highlightMessageId, std::optional<QString>(QStringLiteral("m1")));

        // A channel of the open server that it does not have: nothing happens.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl()));
        peer->route("GET", QStringLiteral("/channels"),
                    Reply::json(200, R"({"channels":[{"id":"c1","type":"text"}]})"));
        await(home->jumpWithinServer(QStringLiteral("c9"), QStringLiteral("m2")));
        QCOMPARE(home->state().selectedChannel->id(), QStringLiteral("c1"));
        // A link to c1 may still be pending from the step above, so the check is that c9 did not
        // take its place, not that the field is empty.
        QVERIFY(!home->state().pendingChannelId || *home->state().pendingChannelId != QStringLiteral("c9"));

        // Stopping the window gives the link slot back.
        home->stop();
        QVERIFY(!links::hasMessageLinkOpener());
    }

    void slotsAreEmptiedOnlyWhileTheyHoldThisWindowsCallbacks()
    {
        home->start();
        QVERIFY(links::hasMessageLinkOpener());
        QVERIFY(petHooks(fx->app()).canPlayKessoTrail());

        // A newer window takes the slots; the older one's stop leaves them.
        testsupport::FakeHomeView newerView;
        testsupport::FakeVoiceSession newerVoice;
        HomeController newer(fx->session(), newerView, newerVoice);
        newer.start();
        // The older window stops while the slots hold the newer one's callbacks. Clearing them
        // blindly here would leave the open window without message links and without the egg game.
        home->stop();
        QVERIFY(links::hasMessageLinkOpener());
        QVERIFY(petHooks(fx->app()).canPlayKessoTrail());
        newer.stop();
        QVERIFY(!links::hasMessageLinkOpener());
        QVERIFY(!petHooks(fx->app()).canPlayKessoTrail());
    }

    void eggGame_data()
    {
        // "closed" is how many times windows were closed, and "after" uses the words of summary().
        // Each row starts on s1 with the chat of v1 open, so "chat=v1" in "after" means that it
        // was left open.
        QTest::addColumn<QString>("voiceServer"); // "" not in voice
        QTest::addColumn<QString>("selectedChannel");
        QTest::addColumn<QStringList>("snacks");
        QTest::addColumn<QString>("snackServer");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("channelAfter");
        QTest::addColumn<int>("closed");
        // Without a call the game view is still opened and the windows are closed, but the user is
        // asked to join voice and the selection does not move.
        QTest::newRow("not in voice") << ""
                                      << "c1" << QStringList{"pet_none_join_voice"} << ""
                                      << "server=s1 chat=v1"
                                      << "c1" << 1;
        // A call on another server stops the game: nothing is closed, and the message names that
        // server. The two escapes are the Unicode isolate marks, which keep a name's writing
        // direction from disturbing the sentence around it.
        QTest::newRow("in voice elsewhere") << "s2"
                                            << "c1" << QStringList{"pet_none_other_call"}
                                            << QStringLiteral("\u2068Server s2\u2069") << "server=s1 chat=v1"
                                            << "c1" << 0;
        // The user is already on v1, so the channel stays and its chat is closed to make room for
        // the game view.
        QTest::newRow("in voice here, reading its chat") << "s1"
                                                         << "v1" << QStringList{} << ""
                                                         << "server=s1"
                                                         << "v1" << 1;
        // The user is on c1 while the call is in v1, so the selection moves to v1 as well as the
        // chat being closed.
        QTest::newRow("in voice here, another channel") << "s1"
                                                        << "c1" << QStringList{} << ""
                                                        << "server=s1"
                                                        << "v1" << 1;
    }
    void eggGame()
    {
        QFETCH(QString, voiceServer);
        QFETCH(QString, selectedChannel);
        // The rail's s1 made by server() points at community.test. This answer gives the peer's
        // address, where the channel list is scripted.
        const Json s1{{"id", "s1"}, {"name", "Server s1"}, {"api_url", peer->baseUrl()}, {"online", true}};
        peer->route("GET", QStringLiteral("/servers/s1"), Reply::json(200, QByteArray::fromStdString(s1.dump())));
        peer->route("GET", QStringLiteral("/channels"),
                    Reply::json(200, R"({"channels":[{"id":"c1","type":"text"},{"id":"v1","type":"voice"}]})"));
        withServers({server(QStringLiteral("s1")), server(QStringLiteral("s2"))});
        if (!voiceServer.isEmpty())
            voice->setConnected(Json{{"id", "v1"}, {"name", "Lounge"}});
        home->setState([&](HomeState &s) {
            s.showHome = false;
            s.selectedServer = server(QStringLiteral("s1"));
            // The channel's type follows from its id in the table: v1 is voice, c1 is text.
            s.selectedChannel = channel(selectedChannel, selectedChannel.startsWith(u'v') ? QStringLiteral("voice")
                                                                                          : QStringLiteral("text"));
            s.openVoiceChats = {QStringLiteral("v1")};
            if (!voiceServer.isEmpty())
                s.voiceServerId = voiceServer;
        });
        await(home->playKessoTrail(QStringLiteral("s1")));
        QTEST(view->snackKeys(), "snacks");
        if (!view->snacks.isEmpty())
            QTEST(view->snacks[0].args.value(QStringLiteral("server")), "snackServer");
        QTEST(summary(home->state()), "after");
        QTEST(home->state().selectedChannel->id(), "channelAfter");
        QTEST(view->windowsClosed, "closed");
        // The game view is set as often as the windows are closed: once in three of the rows, and
        // not at all when the call is elsewhere.
        QCOMPARE(view->voiceViewModes.size(), view->windowsClosed);
    }

    void pushToTalkKeyWhileFocused()
    {
        FakePushToTalk ptt;
        home->setPushToTalk(&ptt);
        home->setState([](HomeState &s) { s.pttKeyId = 32; });
        // The return value says whether the key was used up. Without a call it must be false, so
        // that the key keeps its ordinary meaning.
        QVERIFY(!home->handleKeyEvent(32, home::KeyPhase::down, false)); // not in voice
        voice->setConnected(Json{{"id", "v1"}});
        QVERIFY(home->handleKeyEvent(32, home::KeyPhase::down, false));
        QVERIFY(home->handleKeyEvent(32, home::KeyPhase::repeat, false));
        QVERIFY(!home->handleKeyEvent(32, home::KeyPhase::down, true)); // typing in the composer
        QVERIFY(home->handleKeyEvent(32, home::KeyPhase::up, false));
        // Of the four down and repeat events above, two reach activate(). The single release
        // accounts for the one deactivate().
        QCOMPARE(ptt.activations, 2);
        QCOMPARE(ptt.deactivations, 1);
    }

    void shareToAConversationFillsTheDraftOnce()
    {
        home->start();
        // One answer is queued for each of the two shares in this test, both naming d5, so the
        // second share goes to a place that is already open.
        view->shareAnswers.push_back(home::ShareDestination::toConversation(conversation(QStringLiteral("d5"))));
        view->shareAnswers.push_back(home::ShareDestination::toConversation(conversation(QStringLiteral("d5"))));
        inbox().set(shareOf(QStringLiteral("look at this")));
        // handlingShare is also false before the intake begins, so the nonce is waited for along
        // with it.
        QTRY_VERIFY(!home->state().handlingShare && home->state().shareDraftNonce == 1);
        QVERIFY(!inbox().current().value().has_value());
        QCOMPARE(home->state().selectedConversation->id(), QStringLiteral("d5"));
        QVERIFY(home->state().showHome);
        QCOMPARE(home->state().shareDraftText, std::optional<QString>(QStringLiteral("look at this")));
        // The draft text is there for one frame for the composer to pick up, then it is cleared.
        // The nonce stays, since lowering it would look like another change.
        view->runFrame();
        QVERIFY(!home->state().shareDraftText.has_value());
        QCOMPARE(home->state().shareDraftNonce, 1);

        // The same place again takes the new share as new.
        inbox().set(shareOf(QStringLiteral("and this")));
        // The conversation is d5 both times, so the selection alone cannot signal the second
        // share. The nonce rising from 1 to 2 does.
        QTRY_COMPARE(home->state().shareDraftNonce, 2);
        QCOMPARE(home->state().shareDraftText, std::optional<QString>(QStringLiteral("and this")));
    }

    void shareIntakeRoutesOneAtATime_data()
    {
        // No shareAnswers are queued in this test, so a sheet that does not throw counts as
        // dismissed. "inboxHolds" tells whether a share is left in the inbox at the end.
        QTest::addColumn<bool>("dismiss");
        QTest::addColumn<bool>("sheetThrows");
        QTest::addColumn<bool>("anotherArrives");
        QTest::addColumn<int>("sheets");
        QTest::addColumn<QStringList>("snacks");
        QTest::addColumn<bool>("inboxHolds");
        QTest::newRow("dismissed drops the share") << true << false << false << 1 << QStringList{} << false;
        QTest::newRow("one that came meanwhile goes next") << true << false << true << 2 << QStringList{} << false;
        // A share whose sheet failed stays in the inbox, but it is not offered again by itself:
        // one sheet, one message.
        QTest::newRow("a broken sheet is reported once")
            << false << true << false << 1 << QStringList{"action_failed"} << true;
        // Each share fails on its own account, hence two sheets and two messages. The second share
        // is the one left in the inbox.
        QTest::newRow("a broken sheet, then the one that came")
            << false << true << true << 2 << QStringList{"action_failed", "action_failed"} << true;
    }
    void shareIntakeRoutesOneAtATime()
    {
        QFETCH(bool, sheetThrows);
        QFETCH(bool, anotherArrives);
        home->start();
        view->shareSheetThrows = sheetThrows;
        bool published = false;
        // Runs while the first sheet is open, which is when a second share has to wait its turn.
        // The published flag keeps the second sheet from publishing yet another share, which would
        // go on without end.
        view->onShareSheet = [&] {
            if (anotherArrives && !published) {
                published = true;
                inbox().set(shareOf(QStringLiteral("second")));
            }
        };
        inbox().set(shareOf(QStringLiteral("first")));
        QTRY_VERIFY(!home->state().handlingShare);
        QTest::qWait(0); // a turn for a share published late
        // Waited for again because the turn above may have started the intake of the second share.
        QTRY_VERIFY(!home->state().handlingShare);
        QTEST(int(view->sharesOffered.size()), "sheets");
        if (anotherArrives)
            QCOMPARE(view->sharesOffered.last().text, QStringLiteral("second"));
        QTEST(view->snackKeys(), "snacks");
        QTEST(inbox().current().value().has_value(), "inboxHolds");
    }

    void emptyShareOpensNoSheet()
    {
        home->start();
        // The frame gets the check for a share waiting from before the window out of the way, so
        // what follows tests the live inbox alone.
        view->runFrame();
        inbox().set(PendingShare{});
        QVERIFY(view->sharesOffered.isEmpty());
    }

    void shareToSelfMakesTheOwnConversation()
    {
        // The one-time answer is used up first, so the first attempt to make the conversation
        // fails and the next one gets the 201.
        peer->routeOnce("POST", QStringLiteral("/dm/conversations"), Reply::json(500, R"({"error":"down"})"));
        peer->route("POST", QStringLiteral("/dm/conversations"),
                    Reply::json(201, R"({"id":"me-notes","is_self":true})"));
        home->start();
        view->shareAnswers.push_back(home::ShareDestination::toOwnConversation());
        view->shareAnswers.push_back(home::ShareDestination::toOwnConversation());
        inbox().set(shareOf(QStringLiteral("note 1")));
        QTRY_COMPARE(view->snackKeys(), QStringList{"share_self_failed"});
        QTRY_VERIFY(!home->state().handlingShare);
        // A failed share must leave no draft behind, so the nonce is still 0 and the second share
        // brings it to 1.
        QCOMPARE(home->state().shareDraftNonce, 0);

        inbox().set(shareOf(QStringLiteral("note 2")));
        QTRY_COMPARE(home->state().shareDraftNonce, 1);
        QCOMPARE(home->state().selectedConversation->id(), QStringLiteral("me-notes"));
    }

    void shareWaitingBeforeTheWindowIsTakenAfterTheFirstFrame()
    {
        // The share is in the inbox before start(), so the intake cannot rely on being told of a
        // change. It has to look at what is already there, and it does so after the first frame.
        inbox().set(shareOf(QStringLiteral("early")));
        home->start();
        QVERIFY(view->sharesOffered.isEmpty());
        view->runFrame();
        QTRY_COMPARE(view->sharesOffered.size(), 1);
    }

    void railTilesFollowReadStateAndRemovals()
    {
        const Server s1 = server(QStringLiteral("s1"));
        // s2 is listed first but has position 1, while s1 has position 0. railOrder() must go by
        // position.
        withServers({server(QStringLiteral("s2"), 1), s1});
        // The read state is filed under the server's address, so the tile finds its counts through
        // s1.apiUrl(). With 4 unread and 3 mentions the corner shows the 3.
        fx->session().readState().applyUnreadReply(
            s1.apiUrl(), Json::parse(R"({"channels":[{"channel_id":"c1","unread_count":4,"mention_count":3}]})"));
        QCOMPARE(home->railOrder().first().id(), QStringLiteral("s1"));
        QCOMPARE(home->railTile(s1).corner, home::RailTileState::Corner::mentions);
        QCOMPARE(home->railTile(s1).mentionCount, 3);
        QCOMPARE(home->railTile(s1).pillHeight, 20);
        // The mentions are still counted at this point, so the check shows that a ban takes the
        // corner over from them.
        home->setState([](HomeState &s) { s.kickedBanned.insert(QStringLiteral("s1"), {QStringLiteral("ban"), {}}); });
        QCOMPARE(home->railTile(s1).corner, home::RailTileState::Corner::banned);
    }

    void droppingAServerSavesTheNewOrder()
    {
        withServers({server(QStringLiteral("a"), 0), server(QStringLiteral("b"), 1), server(QStringLiteral("c"), 2)});
        // Dropping a tile on its own place sends no request.
        await(home->dropServer(server(QStringLiteral("a")), 0)); // unchanged
        QCOMPARE(peer->count("PUT", QStringLiteral("/me/servers/reorder")), 0);

        // The entries of the reply carry just an id and a position, which is enough to put the
        // rail in its new order.
        peer->routeOnce("PUT", QStringLiteral("/me/servers/reorder"),
                        Reply::json(200, R"({"servers":[{"server":{"id":"b"},"position":0},)"
                                         R"({"server":{"id":"c"},"position":1},{"server":{"id":"a"},"position":2}]})"));
        // Place 5 lies past the end of three servers, so a lands last and the request lists b, c,
        // a.
        await(home->dropServer(server(QStringLiteral("a")), 5)); // clamped to the end
        QCOMPARE(peer->requests("PUT", QStringLiteral("/me/servers/reorder")).last().body,
                 QByteArray(R"({"server_ids":["b","c","a"]})"));
        QCOMPARE(home->railOrder().last().id(), QStringLiteral("a"));
        QVERIFY(view->snacks.isEmpty());

        peer->routeOnce("PUT", QStringLiteral("/me/servers/reorder"), Reply::json(500, R"({"error":"down"})"));
        // After the move a stands at position 2. Dropping it at the front is a real change, so a
        // request goes out and its failure is reported.
        await(home->dropServer(server(QStringLiteral("a"), 2), 0));
        QCOMPARE(view->snackKeys(), QStringList{"server_reorder_failed"});
    }

    void statusPickIsKeptOnTheDeviceAndTheAccount()
    {
        // Starts from an automatic away, so the test can show that a pick by hand replaces the
        // status and also ends the automatic state.
        home->setState([](HomeState &s) {
            s.status = QStringLiteral("away");
            s.autoAway = true;
        });
        peer->route("PUT", QStringLiteral("/settings"), Reply::json(200, R"({})"));
        view->statusAnswers.push_back(QStringLiteral("busy"));
        await(home->onStatusPressed());
        QCOMPARE(home->state().status, QStringLiteral("busy"));
        QCOMPARE(home->state().pickedStatus, QStringLiteral("busy"));
        QVERIFY(!home->state().autoAway);
        // The device keeps the pick under manual_status, while the account gets it as
        // status.manual in the request below.
        QCOMPARE(fx->app().preferences().value(QStringLiteral("manual_status")), std::optional<Json>(Json("busy")));
        QVERIFY(peer->waitForRequests("PUT", QStringLiteral("/settings"), 1));
        QCOMPARE(peer->requests("PUT", QStringLiteral("/settings")).last().body,
                 QByteArray(R"({"key":"status.manual","value":"busy"})"));
    }

    // The unread line of an opened conversation stands where the sidebar's badge counted, not at
    // the count of the conversation's record from the last load; without the sidebar's count
    // (the friends view) the record's count holds.
    void openedConversationUnread_data()
    {
        // A column of type int cannot say "no count", so -1 stands for it and becomes std::nullopt
        // in the test. A handed 0 is a real count and wins over the record's 3.
        QTest::addColumn<int>("handed"); // -1: none
        QTest::addColumn<int>("unread");
        QTest::newRow("read since the load") << 0 << 0;
        QTest::newRow("more since the load") << 5 << 5;
        QTest::newRow("the record's count alone") << -1 << 3;
    }
    void openedConversationUnread()
    {
        QFETCH(int, handed);
        QFETCH(int, unread);
        const Conversation conversation = Conversation::fromJson(
            Json::parse(R"({"id":"d1","unread_count":3,"participants":[{"user_id":"me"},{"user_id":"ada"}]})"));
        home->onOpenConversation(
            {.conversation = conversation, .unread = handed < 0 ? std::nullopt : std::optional<int>(handed)});
        QCOMPARE(home->state().conversationUnread, unread);
    }

    void conversationListHandOvers()
    {
        // The callback is passed to both openings below, one for the conversation and one for the
        // friends view, so the count ends at 2.
        int selectionChanges = 0;
        const auto changed = [&selectionChanges] { ++selectionChanges; };
        home->setState([](HomeState &s) { s.showDiscover = true; });
        // No unread count is handed over here, so the 3 of the record is used. Opening a
        // conversation also has to close the discover page.
        home->onOpenConversation(
            {.conversation = Conversation::fromJson(
                 Json::parse(R"({"id":"d1","unread_count":3,"participants":[{"user_id":"me"},{"user_id":"ada"}]})")),
             .partner = User::fromJson(Json{{"id", "ada"}, {"username", "ada"}})},
            changed);
        QCOMPARE(home->state().selectedConversation->id(), QStringLiteral("d1"));
        QCOMPARE(home->state().conversationUnread, 3);
        QCOMPARE(home->state().dmPartner->id(), QStringLiteral("ada"));
        QVERIFY(!home->state().showDiscover);

        // bob is not the partner of the open conversation, so this update is ignored. The next
        // one, with ada's id, is taken.
        home->onPartnerProfileChanged(QStringLiteral("bob"), User::fromJson(Json{{"id", "bob"}, {"username", "bob"}}));
        QCOMPARE(home->state().dmPartner->username(), QStringLiteral("ada"));
        home->onPartnerProfileChanged(QStringLiteral("ada"), User::fromJson(Json{{"id", "ada"}, {"username", "ada2"}}));
        QCOMPARE(home->state().dmPartner->username(), QStringLiteral("ada2"));

        home->onOpenFriends(changed);
        QVERIFY(home->state().showFriendsView);
        QVERIFY(!home->state().selectedConversation);
        QCOMPARE(selectionChanges, 2);

        home->setState([](HomeState &s) { s.dmUnreadCount = 4; });
        home->onDmUnreadSeen();
        QCOMPARE(home->state().dmUnreadCount, 0);
    }

    void channelListHandsBackPresenceAndPermissions()
    {
        // The channel list does not name its server when it reports, so the presence is filed
        // under the selected one, s1.
        home->setState([](HomeState &s) {
            s.selectedServer = server(QStringLiteral("s1"));
            s.channelsLoading = true;
        });
        home::VoicePresenceMap presence;
        presence[QStringLiteral("v1")] = {Json{{"user_id", "ada"}}};
        home->onVoicePresenceChanged(
            {channel(QStringLiteral("c1")), channel(QStringLiteral("v1"), QStringLiteral("voice"))}, presence);
        QCOMPARE(home->state().voicePresenceByServer.value(QStringLiteral("s1")), presence);
        // The names are kept for voice channels alone: c1 is a text channel and does not appear.
        QCOMPARE(home->state().voiceChannelNamesByServer.value(QStringLiteral("s1")),
                 (QHash<QString, QString>{{QStringLiteral("v1"), QStringLiteral("v1")}}));
        QVERIFY(!home->state().channelsLoading);
        // An empty report removes the server's entries altogether instead of leaving empty maps
        // behind.
        home->onVoicePresenceChanged({}, {});
        QVERIFY(!home->state().voicePresenceByServer.contains(QStringLiteral("s1")));
        QVERIFY(!home->state().voiceChannelNamesByServer.contains(QStringLiteral("s1")));

        QSignalSpy changed(home.get(), &HomeController::changed);
        home->onPermissionsChanged(0x40);
        // The same permissions a second time must not signal a change, so the spy counts one.
        home->onPermissionsChanged(0x40);
        QCOMPARE(changed.count(), 1);
        home->onVoiceAvatars({{QStringLiteral("ada"), QStringLiteral("http://a/1.png")}});
        // The second batch is merged into the first. If it replaced it, ada's picture would be
        // lost and the size would be 1.
        home->onVoiceAvatars({{QStringLiteral("bob"), QStringLiteral("http://a/2.png")}});
        QCOMPARE(home->state().voiceAvatars.size(), 2);
    }
};

// The .moc file is included after this because a class with Q_OBJECT is declared in a .cpp file,
// and its generated code needs the full class definition above it.
VEBRIN_TEST(TestHomeRouting)
#include "home_routing_test.moc"
