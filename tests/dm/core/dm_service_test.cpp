// The direct-message and call services against the scripted peer: pages whose messages were all
// deleted, the muted set from the settings and a refused mute undone, ids in paths, offgrid, and
// the call list: merging "call_state" changes, 404 and failing refreshes, ringing and joining.
#include <QUrlQuery>
#include <QtTest>

#include "core/context/session_context.h"
#include "core/dm/dm_call_service.h"
#include "core/dm/dm_service.h"
#include "core/home/conversations_source.h"
#include "peer_session.h"
#include "test_registry.h"

using namespace dm;
using testpeer::Reply;
using testsupport::await;

namespace {

// Serves hand-built JSON from a local peer and drives one session's message and call services
// through it, checking both what they return and how many requests they made. A test routes an
// answer, awaits a service call, then often routes another answer for the same path, and the later
// route replaces the earlier one. State built up by one step is what the next step checks, so the
// order inside a slot matters. Call changes enter either directly through apply() or through
// refresh(), and both have to agree on which calls are still running.
Json messageDmService(const QString &id, const QString &createdAt, bool deleted)
{
    // Every message belongs to "c1" and comes from "u2", so only the id, the time and the deletion
    // differ between pages. A live message has no "deleted_at" key at all, rather than a null one.
    Json m{{"id", id}, {"conversation_id", "c1"}, {"sender_id", "u2"}, {"content", "x"}, {"created_at", createdAt}};
    if (deleted)
        m["deleted_at"] = createdAt;
    return m;
}

// A call "u2" started and already sits in. Only the state of "me" varies; "in_room" stays false
// for "me" even when that state is "joined".
QByteArray callJson(const QString &id, const QString &conversation, const QString &myState, bool ended = false)
{
    Json call{{"id", id},
              {"conversation_id", conversation},
              {"started_by", "u2"},
              {"members", Json::array({Json{{"user_id", "me"}, {"state", myState}, {"in_room", false}},
                                       Json{{"user_id", "u2"}, {"state", "joined"}, {"in_room", true}}})}};
    // The presence of this time is what marks a call as ended. The members keep their states, so
    // an ended call can still say "ringing" for "me".
    if (ended)
        call["ended_at"] = "2026-03-01T12:00:00Z";
    return QByteArray::fromStdString(call.dump());
}

// Goes through the same text the peer would send, so a call handed to apply() and one read by
// refresh() are parsed from the same shape.
DmCall callOf(const QString &id, const QString &conversation, const QString &myState, bool ended = false)
{
    return DmCall::fromJson(Json::parse(callJson(id, conversation, myState, ended).toStdString()));
}

} // namespace

// PeerSession supplies `peer` and `fx`. QObject has to stay the first base, as moc requires. Qt
// Test runs init() and cleanup() around each slot and again around each data row.
class TestDmServices : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    DMService &service() { return fx->session().dms(); }
    // Looked up through the session on each use, as service() is, so that a test which switches
    // accounts does not keep using a reference taken before the switch.
    DmCallService &calls() { return fx->session().dmCalls(); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        // The "sub" claim decides whose account this is. It has to equal the "me" member in
        // callJson(), or no call would ring for this user.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
    }
    void cleanup() { stopPeerSession(); }

    // Pages made only of deleted messages are followed by the next older one (at most 10 fetches),
    // the cursor being the first raw message's time; their rows become tombstones.
    void deletedPages_data()
    {
        QTest::addColumn<int>("deletedPages"); // pages of deleted messages before a live one
        QTest::addColumn<int>("fetches");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("hasMore");
        // Page 0 is already live, so one fetch is enough.
        QTest::newRow("live first page") << 0 << 1 << 1 << true;
        // Pages 0 and 1 are deleted and page 2 is live: three fetches, one message shown.
        QTest::newRow("two deleted pages") << 2 << 3 << 1 << true;
        // Twelve deleted pages exceed the limit, so loading ends after 10 fetches with nothing
        // shown. "hasMore" stays true, which tells the caller that older messages remain.
        QTest::newRow("ten deleted pages") << 12 << 10 << 0 << true;
    }
    void deletedPages()
    {
        QFETCH(int, deletedPages);
        QFETCH(int, fetches);
        QFETCH(int, shown);
        QFETCH(bool, hasMore);
        QStringList cursors;
        QStringList limits;
        int served = 0;
        // The handler captures this slot's locals by reference, so every request has to be
        // answered before the slot returns; awaiting loadMessages() below sees to that.
        peer->routeHandler("GET", "/dm/conversations/c1/messages", [&](const testpeer::Request &r) {
            const QUrlQuery query(r.query);
            // Fully decoded, so that a time whose colons were sent percent-encoded still compares
            // equal to the plain text. A missing cursor reads as an empty string.
            cursors.append(query.queryItemValue(QStringLiteral("cursor"), QUrl::FullyDecoded));
            limits.append(query.queryItemValue(QStringLiteral("limit")));
            const int page = served++;
            // Each page is a minute older than the one before: page 0 is 12:59, page 1 is 12:58.
            // Distinct times show which page a cursor was taken from.
            const QString at = QStringLiteral("2026-03-01T12:%1:00Z").arg(59 - page, 2, 10, QLatin1Char('0'));
            // Keyed by the page's own message id, so merged reactions never overlap and their
            // number equals the number of pages fetched.
            Json reactions{{QStringLiteral("d%1").arg(page).toStdString(), Json::array({Json{{"emoji", "x"}}})}};
            Json messages = Json::array({messageDmService(QStringLiteral("d%1").arg(page), at, page < deletedPages)});
            // "has_more" is true on every page, so only a live message or the fetch limit can end
            // the loop.
            return Reply::json(200,
                               QByteArray::fromStdString(
                                   Json{{"messages", messages}, {"has_more", true}, {"reactions", reactions}}.dump()));
        });
        const DmMessagePage page =
            await(service().loadMessages(QStringLiteral("c1"), false, false, false, false, QStringLiteral("u2")));
        QVERIFY(!page.failed);
        QCOMPARE(served, fetches);
        QCOMPARE(page.messages.size(), shown);
        QCOMPARE(page.hasMore, hasMore);
        QCOMPARE(page.reactions.size(), fetches); // every fetched page's reactions
        QCOMPARE(limits.value(0), QStringLiteral("100"));
        // The first request carries no cursor and so asks for the newest page.
        QCOMPARE(cursors.value(0), QString());
        // The second request continues from page 0's time. With a single fetch there is no second
        // entry to compare.
        if (fetches > 1)
            QCOMPARE(cursors.value(1), QStringLiteral("2026-03-01T12:59:00Z"));
        // One tombstone for each deleted page actually fetched: 0 of 1, 2 of 3, and 10 of 10 in
        // the last row, where the other two pages were never asked for.
        QCOMPARE(service().deletedMessages().size(), std::min(deletedPages, fetches));
    }

    // An empty page offers no message time to use as the next cursor, so loading stops after one
    // request although the peer claims more. That claim is passed on, and the page does not count
    // as failed.
    void emptyPageWithMoreStops()
    {
        peer->route("GET", "/dm/conversations/c1/messages", Reply::json(200, R"({"messages":[],"has_more":true})"));
        const DmMessagePage page =
            await(service().loadMessages(QStringLiteral("c1"), false, false, false, false, std::nullopt));
        QCOMPARE(peer->count("GET", "/dm/conversations/c1/messages"), 1);
        QVERIFY(page.hasMore && page.messages.isEmpty() && !page.failed);
    }

    void mutedFromSettings_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("muted");
        // Only the exact text "true" under the "mute_conv_" prefix mutes. A JSON boolean, other
        // capitals or a shorter prefix are ignored.
        QTest::newRow("text true") << R"({"key":"mute_conv_c1","value":"true"})" << true;
        QTest::newRow("boolean true") << R"({"key":"mute_conv_c1","value":true})" << false;
        QTest::newRow("capitals") << R"({"key":"mute_conv_c1","value":"TRUE"})" << false;
        QTest::newRow("other key") << R"({"key":"mute_c1","value":"true"})" << false;
    }
    void mutedFromSettings()
    {
        QFETCH(QString, entry);
        QFETCH(bool, muted);
        peer->route("GET", "/settings", Reply::json(200, QStringLiteral(R"({"data":[%1]})").arg(entry).toUtf8()));
        await(service().loadMutedConversations());
        QCOMPARE(service().isConversationMuted(QStringLiteral("c1")), muted);
        // Only the row that muted "c1" can tell a kept set from a cleared one; in the other rows
        // the answer is false either way.
        peer->route("GET", "/settings", Reply::json(500, "{}"));
        await(service().loadMutedConversations());
        QCOMPARE(service().isConversationMuted(QStringLiteral("c1")), muted); // a failed load keeps the set
    }

    // A refused mute or unmute is undone; the ids go into the path escaped.
    void refusedMuteUndone()
    {
        // Unescaped, the slash in "c/1" would split the id into two path segments and miss this
        // route.
        const QString path = QStringLiteral("/conversations/c%2F1/mute");
        peer->route("PUT", path, Reply::json(500, "{}"));
        QVERIFY(!await(service().muteConversation(QStringLiteral("c/1"))));
        QVERIFY(!service().isConversationMuted(QStringLiteral("c/1")));
        peer->route("PUT", path, Reply::json(200, "{}"));
        QVERIFY(await(service().muteConversation(QStringLiteral("c/1"))));
        QVERIFY(service().isConversationMuted(QStringLiteral("c/1")));
        peer->route("DELETE", path, Reply::json(503, "{}"));
        QVERIFY(!await(service().unmuteConversation(QStringLiteral("c/1"))));
        QVERIFY(service().isConversationMuted(QStringLiteral("c/1")));
        // "c/1" is still muted after the refused unmute above, so its 4 unread messages are left
        // out and only the 3 of "c2" count.
        const QList<Conversation> list{Conversation::fromJson(Json{{"id", "c/1"}, {"unread_count", 4}}),
                                       Conversation::fromJson(Json{{"id", "c2"}, {"unread_count", 3}})};
        QCOMPARE(home::CentralConversationsSource(fx->session().dms()).pingingUnread(list), 3); // the home badge
    }

    // A conversation seen encrypted once never gets a plain body on this device again: not after
    // a reply without "e2ee_since", not in a later session of the same account; another account
    // is not affected.
    void onceEncryptedStaysEncrypted()
    {
        peer->route("POST", "/dm/conversations/c1/messages", Reply::json(200, R"({"id":"s1","conversation_id":"c1"})"));
        service().noteEncrypted(QStringLiteral("c1"));
        SendOptions options;
        options.clientMsgId = QStringLiteral("cm");
        // Asks the session for its message service on each call, because the account changes
        // between the sends.
        const auto sendPlain = [&] {
            return await(
                fx->session().dms().sendMessage(QStringLiteral("hi"), QStringLiteral("c1"), std::nullopt, options));
        };
        QCOMPARE(sendPlain().reason, std::optional(QStringLiteral("plaintext into an encrypted conversation")));
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "other"}}), QStringLiteral("r")));
        QVERIFY(sendPlain().message); // another account's conversation of that id
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        QCOMPARE(sendPlain().reason, std::optional(QStringLiteral("plaintext into an encrypted conversation")));
        // Only the other account's send reached the peer. Both sends as "me" were refused on the
        // device, before any request.
        QCOMPARE(peer->count("POST", "/dm/conversations/c1/messages"), 1);
    }

    // An account switch leaves nothing of the first account's conversations behind: list, muted
    // set, tombstones, outbox and cached pages.
    void accountSwitchDropsConversations()
    {
        peer->route("GET", "/dm/conversations", Reply::json(200, R"({"conversations":[{"id":"c1"}]})"));
        peer->route("PUT", "/conversations/c1/mute", Reply::json(200, "{}"));
        QCOMPARE(await(service().loadConversations()).items.size(), 1);
        QVERIFY(await(service().muteConversation(QStringLiteral("c1"))));
        // A deleted message passed in here is remembered as a tombstone, which gives the switch
        // something to clear.
        service().dropDeleted({DmMessage::fromJson(Json{{"id", "m1"}, {"deleted_at", "2026-03-01T12:00:00Z"}})});
        service().outbox().put(QueuedDm{QStringLiteral("temp_1"),
                                        QStringLiteral("c1"),
                                        QStringLiteral("x"),
                                        {},
                                        {},
                                        false,
                                        QStringLiteral("cm"),
                                        nullptr});
        // An empty page still counts as cached, so the check at the end asks whether an entry
        // exists, not whether it holds messages.
        service().setCachedMessages(QStringLiteral("c1"), {});
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "other"}}), QStringLiteral("r")));
        // Fetched again after the switch, so the checks run on the service the new account sees.
        DMService &next = service();
        QVERIFY(next.lastConversations().isEmpty());
        QVERIFY(!next.isConversationMuted(QStringLiteral("c1")));
        QVERIFY(next.deletedMessages().isEmpty());
        QCOMPARE(next.outbox().size(), 0);
        QVERIFY(!next.cachedMessages(QStringLiteral("c1")));
    }

    void offgridAsksNothing()
    {
        fx->app().mode().enterOffgrid();
        // Offgrid, the list is empty but not failed, whereas a send comes back with a reason.
        const ListLoad<Conversation> list = await(service().loadConversations());
        QVERIFY(!list.failed() && list.items.isEmpty());
        const SendOutcome sent =
            await(service().sendMessage(QStringLiteral("hi"), QStringLiteral("c1"), std::nullopt, {}));
        QCOMPARE(sent.reason, std::optional(QStringLiteral("offgrid")));
        QCOMPARE(peer->requests().size(), 0);
    }

    // "call_state" changes: an end of another call leaves the running one, an ended call never
    // comes back, a declined call does not ring again until it ends.
    void callMerging()
    {
        // Connected before the first apply(), so the count below covers both calls: storing "k1"
        // signals once, and the end of the unrelated "k0" signals nothing.
        QSignalSpy changed(&calls(), &DmCallService::changed);
        calls().apply(callOf("k1", "c1", "ringing"));
        QCOMPARE(calls().incoming()->id, QStringLiteral("k1"));
        calls().apply(callOf("k0", "c1", "ringing", true)); // an older call's end
        QCOMPARE(calls().callIn(QStringLiteral("c1"))->id, QStringLiteral("k1"));
        QCOMPARE(changed.size(), 1);
        peer->route("POST", "/dm/conversations/c1/call/decline", Reply::json(500, "{}"));
        await(calls().decline(QStringLiteral("c1")));
        QVERIFY(!calls().incoming()); // kept declined although the request failed
        // The same call reported as ringing again must not undo the decline.
        calls().apply(callOf("k1", "c1", "ringing"));
        QVERIFY(!calls().incoming());
        // The end removes both the call and its declined mark, so from here on the mark can no
        // longer be what keeps "k1" quiet.
        calls().apply(callOf("k1", "c1", "ringing", true));
        QVERIFY(!calls().callIn(QStringLiteral("c1")));
        QVERIFY(!calls().declined().contains(QStringLiteral("k1")));
        // The list still reports "k1" as ringing, as an answer older than its end would. It has to
        // stay out because its end is remembered, while "k2" and "k3" are taken in.
        peer->route("GET", "/dm/calls",
                    Reply::json(200, "{\"enabled\":true,\"calls\":[" + callJson("k1", "c1", "ringing") + "," +
                                         callJson("k2", "c2", "ringing") + "," + callJson("k3", "c3", "ringing") +
                                         "]}"));
        await(calls().refresh());
        QVERIFY(calls().enabled());
        QVERIFY(!calls().callIn(QStringLiteral("c1")));         // ended stays ended
        QCOMPARE(calls().incoming()->id, QStringLiteral("k2")); // the first stored
    }

    void callRefreshFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("404 turns calls off") << 404 << false;
        QTest::newRow("500 keeps the calls") << 500 << true;
        // The body "{}" has neither "enabled" nor "calls", and a successful answer is taken at its
        // word: calls are off and the stored one goes.
        QTest::newRow("an answer without a list clears them") << 200 << false;
    }
    void callRefreshFailures()
    {
        QFETCH(int, status);
        QFETCH(bool, keeps);
        // The first refresh stores a call and turns calls on, so that the second has something to
        // keep or lose.
        peer->route("GET", "/dm/calls",
                    Reply::json(200, "{\"enabled\":true,\"calls\":[" + callJson("k1", "c1", "ringing") + "]}"));
        await(calls().refresh());
        peer->route("GET", "/dm/calls", Reply::json(status, "{}"));
        await(calls().refresh());
        QCOMPARE(calls().enabled(), keeps);
        QCOMPARE(calls().callIn(QStringLiteral("c1")).has_value(), keeps);
    }

    void ringingMatch_data()
    {
        QTest::addColumn<QString>("myState");
        QTest::addColumn<QString>("callId");
        QTest::addColumn<bool>("declined");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<bool>("rings");
        QTest::newRow("ringing") << "ringing"
                                 << "" << false << false << true;
        // The call's id is "call-ab"; ids are matched without regard to letter case.
        QTest::newRow("id in other letter case") << "ringing"
                                                 << "CALL-AB" << false << false << true;
        QTest::newRow("another call id") << "ringing"
                                         << "call-zz" << false << false << false;
        QTest::newRow("joined") << "joined"
                                << "" << false << false << false;
        QTest::newRow("declined") << "ringing"
                                  << "" << true << false << false;
        // The member state still says "ringing"; the end time alone stops it.
        QTest::newRow("ended") << "ringing"
                               << "" << false << true << false;
    }
    void ringingMatch()
    {
        QFETCH(QString, myState);
        QFETCH(QString, callId);
        QFETCH(bool, declined);
        QFETCH(bool, ended);
        QFETCH(bool, rings);
        const DmCall call = callOf("call-ab", "c1", myState, ended);
        const QSet<QString> declinedSet = declined ? QSet<QString>{QStringLiteral("call-ab")} : QSet<QString>{};
        // An empty table entry stands for "no particular call asked for", which matches whichever
        // call is given.
        const auto match = DmCallService::ringingMatch(call, callId.isEmpty() ? std::nullopt : std::optional(callId),
                                                       declinedSet, QStringLiteral("me"));
        QCOMPARE(match.has_value(), rings);
        // Without a known own user there is no member to look up, so nothing rings, even for the
        // call of the first row.
        QVERIFY(!DmCallService::ringingMatch(call, std::nullopt, {}, std::nullopt));
    }

    void joinNeedsTokenAndUrl()
    {
        // This answer has a call and a url but no token. The join fails as a whole: the call it
        // carries is not stored either.
        peer->route("POST", "/dm/conversations/c1/call",
                    Reply::json(200, "{\"call\":" + callJson("k1", "c1", "joined") + ",\"url\":\"ws://media\"}"));
        QVERIFY(!await(calls().join(QStringLiteral("c1"))));
        QVERIFY(!calls().callIn(QStringLiteral("c1")));
        peer->route("POST", "/dm/conversations/c1/call",
                    Reply::json(200, "{\"call\":" + callJson("k1", "c1", "joined") +
                                         ",\"token\":\"t\",\"url\":\"ws://media\"}"));
        const std::optional<DmCallJoin> joined = await(calls().join(QStringLiteral("c1")));
        QVERIFY(joined);
        QCOMPARE(joined->token, QStringLiteral("t"));
        QCOMPARE(calls().callIn(QStringLiteral("c1"))->id, QStringLiteral("k1"));
    }
};

VEBRIN_TEST(TestDmServices)
#include "dm_service_test.moc"
