// The window's view of direct-message conversations over the central service (list, by id, the
// own conversation, the muted set) and the unseen round results of the global game with the queue
// that presents them one at a time.
#include "core/api/api_clients.h"
#include "core/context/session_context.h"
#include "core/home/conversations_source.h"
#include "core/home/round_results.h"
#include "peer_session.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

// Drives the conversation and round-result code against a scripted peer: a test sets the reply for
// a method and path, awaits the call through the session of `fx`, then checks the parsed values or
// the request the peer received. A fresh session with a signed-in user is set up before a test
// function or data row runs and stopped afterwards, so routes and tokens do not carry over. Slots
// ending in `_data` supply rows to the test of the same name. The muted-set parser and the
// presenter are instead fed values built in the test itself.
class TestConversationsSource : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        // The `sub` claim "me" is the user id that the own-conversation test expects back as the
        // sole participant.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
    }
    void cleanup() { stopPeerSession(); }

    void listsTellFailureFromEmpty()
    {
        home::CentralConversationsSource source(fx->session().dms());
        // Answers a single request, so the load after it gets the lasting route set below.
        peer->routeOnce("GET", QStringLiteral("/dm/conversations"), Reply::json(500, R"({"error":"down"})"));
        const ListLoad<Conversation> failed = await(source.loadConversations());
        QVERIFY(failed.failed());
        QVERIFY(failed.failure->isRefusal(500));

        // Stays in place for the rest of the test, however many requests the two lookups by id
        // make.
        peer->route(
            "GET", QStringLiteral("/dm/conversations"),
            Reply::json(200, R"({"conversations":[{"id":"d1","unread_count":2},{"id":"d2","unread_count":5}]})"));
        const ListLoad<Conversation> list = await(source.loadConversations());
        QVERIFY(!list.failed());
        QCOMPARE(list.items.size(), 2);
        QCOMPARE(await(source.conversationById(QStringLiteral("d2")))->unreadCount(), 5);
        // An id missing from the list gives an empty optional, not a default conversation.
        QVERIFY(!await(source.conversationById(QStringLiteral("d9"))).has_value());
    }

    void ownConversationIsMadeAndMustBeTheUsersOwn_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("id"); // "" none
        QTest::newRow("made") << 201 << R"({"id":"self1","is_self":true})"
                              << "self1";
        // A 201 alone is not enough: a conversation that is not flagged as the user's own is
        // dropped.
        QTest::newRow("not marked as own") << 201 << R"({"id":"d1","is_self":false})"
                                           << "";
        // The flag must be a JSON boolean; the text "true" does not count.
        QTest::newRow("own flag as text") << 201 << R"({"id":"d1","is_self":"true"})"
                                          << "";
        // A refusal ends in the same empty optional as an unsuitable reply, unlike the list load,
        // which reports its failure.
        QTest::newRow("refused") << 403 << R"({"error":"no"})"
                                 << "";
    }
    void ownConversationIsMadeAndMustBeTheUsersOwn()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QString, id);
        peer->route("POST", QStringLiteral("/dm/conversations"), Reply::json(status, reply.toUtf8()));
        home::CentralConversationsSource source(fx->session().dms());
        const std::optional<Conversation> own = await(source.ownConversation());
        QCOMPARE(own ? own->id() : QString(), id);
        // Compared byte for byte, and on the refused row too, so even a change in spacing would
        // fail here.
        QCOMPARE(peer->requests("POST", QStringLiteral("/dm/conversations")).last().body,
                 QByteArray(R"({"participant_ids":["me"]})"));
    }

    void mutedSetReadsOnlyTheTextTrue_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("muted");
        // The id is what follows `mute_conv_` in the key, so `mute_conv_d1` gives d1.
        QTest::newRow("text true") << R"({"data":[{"key":"mute_conv_d1","value":"true"}]})" << QStringList{"d1"};
        QTest::newRow("flag true is not") << R"({"data":[{"key":"mute_conv_d1","value":true}]})" << QStringList{};
        QTest::newRow("capitals are not") << R"({"data":[{"key":"mute_conv_d1","value":"TRUE"}]})" << QStringList{};
        // The first key lacks the `conv_` part and the second is unrelated, so a value of "true"
        // does not help either.
        QTest::newRow("other keys") << R"({"data":[{"key":"mute_d1","value":"true"},{"key":"theme","value":"true"}]})"
                                    << QStringList{};
        // The bare 7 is skipped without ending the read: b, which comes after it, is still found.
        QTest::newRow("two and a broken entry")
            << R"({"data":[{"key":"mute_conv_a","value":"true"},7,{"key":"mute_conv_b","value":"true"}]})"
            << QStringList{"a", "b"};
        QTest::newRow("no data") << R"({})" << QStringList{};
    }
    void mutedSetReadsOnlyTheTextTrue()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, muted);
        const QSet<QString> ids = home::mutedConversationIds(Json::parse(reply.toStdString()));
        QCOMPARE(ids, QSet<QString>(muted.begin(), muted.end()));
    }

    void mutedConversationsDoNotPingAndAFailedReloadKeepsTheSet()
    {
        home::CentralConversationsSource source(fx->session().dms());
        // The one-time reply is used up by the first load; the second then meets the 500.
        peer->routeOnce("GET", QStringLiteral("/settings"),
                        Reply::json(200, R"({"data":[{"key":"mute_conv_d1","value":"true"}]})"));
        peer->route("GET", QStringLiteral("/settings"), Reply::json(500, R"({"error":"down"})"));
        await(source.loadMutedConversations());
        QVERIFY(source.isConversationMuted(QStringLiteral("d1")));
        await(source.loadMutedConversations()); // fails
        QVERIFY(source.isConversationMuted(QStringLiteral("d1")));

        const QList<Conversation> list{Conversation::fromJson(Json{{"id", "d1"}, {"unread_count", 4}}),
                                       Conversation::fromJson(Json{{"id", "d2"}, {"unread_count", 3}})};
        // d1 is muted, so its 4 unread are left out and only the 3 of d2 count, not 7.
        QCOMPARE(source.pingingUnread(list), 3);
    }

    void unseenRoundResultsReadTheirList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("games");
        // A numeric id is read as text, 7 becoming "7", and the entry without a `game_id` is
        // dropped, so three entries give two results.
        QTest::newRow("list") << 200 << R"({"results":[{"game_id":"g1"},{"game_id":7},{"won":true}]})"
                              << QStringList{"g1", "7"};
        QTest::newRow("failure is empty") << 503 << R"({"error":"down"})" << QStringList{};
    }
    void unseenRoundResultsReadTheirList()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QStringList, games);
        peer->route("GET", QStringLiteral("/quorin-world/results"), Reply::json(status, reply.toUtf8()));
        QStringList ids;
        for (const home::RoundResult &r :
             await(home::unseenRoundResults(fx->app().mode(), fx->session().api().coreApi)))
            ids << r.gameId;
        QCOMPARE(ids, games);
    }

    void presenterAnnouncesOneAtATimeWhileQuiet()
    {
        QStringList announced;
        QStringList shown;
        // Captured by reference, so changing it later changes what `isQuiet` answers.
        bool quiet = false;
        home::RoundResultsPresenter presenter({
            .load = {},
            .announce = [&](const home::RoundResult &r) { announced << r.gameId; },
            .show = [&](const home::RoundResult &r) { shown << r.gameId; },
            .isQuiet = [&] { return quiet; },
        });
        const auto result = [](const char *id) { return *home::RoundResult::fromJson(Json{{"game_id", id}}); };
        presenter.add(result("g1"));
        presenter.add(result("g2"));
        presenter.add(result("g1"));  // already queued
        QVERIFY(announced.isEmpty()); // in a call or typing
        quiet = true;
        // Flipping the flag notifies nobody; this call makes the presenter look at its queue
        // again.
        presenter.present();
        QCOMPARE(announced, QStringList{"g1"});
        presenter.add(result("g3"));
        QCOMPARE(announced, QStringList{"g1"}); // one at a time
        // Showing g1 takes it off the queue and frees the slot, so g2 is announced at once,
        // without another `present()`.
        presenter.showNow(result("g1"));
        QCOMPARE(shown, QStringList{"g1"});
        QCOMPARE(announced, (QStringList{"g1", "g2"}));
        presenter.add(result("g1")); // already shown
        // g1 is remembered after it leaves the queue, so adding it again does nothing. g2 has been
        // announced but stays queued because it has not been shown.
        QCOMPARE(presenter.queuedIds(), (QStringList{"g2", "g3"}));
        presenter.onEvent(Json{{"type", "quorin_world_result"}, {"result", {{"game_id", "g4"}}}});
        // The result must be an object; a bare text is ignored, so g5 never reaches the queue.
        presenter.onEvent(Json{{"type", "quorin_world_result"}, {"result", "g5"}});
        QCOMPARE(presenter.queuedIds(), (QStringList{"g2", "g3", "g4"}));
        // Disposing empties the queue and makes later adds do nothing, so g6 is not kept.
        presenter.dispose();
        presenter.add(result("g6"));
        QVERIFY(presenter.queuedIds().isEmpty());
    }
};

VEBRIN_TEST(TestConversationsSource)
#include "conversations_source_test.moc"
