// Channel messages of the local service: pages that keep deleted messages, a repeated post stored
// once by its nonce, a timed-out member's refusal, edits and their history, pins, search, reaction
// and tip toggles, polls and reports, and attachment addresses that outlive the port of the run
// they were posted in.
#include "core/context/app_context.h"
#include "localsvc_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {
// The starting point that the tests build on: a server created by ada, bob as a joined member, and
// the channel they write in. It holds plain values, so a test can hand it on by const reference.
struct RoomMessages
{
    Account ada;
    Account bob;
    QString serverId;
    // Taken from the answer to the creation, not built here. Channels, members, messages, roles
    // and polls are addressed under it, while servers and reports are addressed under the
    // fixture's base.
    QString apiUrl;
    QString channel;
};

// Builds the room over HTTP, with the same requests a client would send. It needs a started
// fixture, because the ids are read straight from the answers and later requests depend on earlier
// ones.
RoomMessages makeRoomMessages(ServiceFixture &fx)
{
    // A braced list is evaluated from left to right, so ada signs up before bob. The three strings
    // stay empty until the answers below fill them.
    RoomMessages r{fx.signUp(QStringLiteral("ada")), fx.signUp(QStringLiteral("bob")), {}, {}, {}};
    // The address is sent empty and the answer names the one to use, which is why it is read back
    // below. Creating the server with ada's token makes her its owner.
    const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                Json{{"name", "Tea room"}, {"api_url", ""}, {"is_public", true}}, r.ada.access);
    r.serverId = *json::text(created.body["server"]["id"]);
    r.apiUrl = *json::text(created.body["server"]["api_url"]);
    // Without joining, bob would be no member, and the tests use him as the ordinary member who
    // posts, reacts and votes.
    request("POST", r.apiUrl + QStringLiteral("/members/join"), Json::object(), r.bob.access);
    // No channel is created here: the first one listed for the new server is used, so a new server
    // must come with at least one.
    const Raw channels = request("GET", r.apiUrl + QStringLiteral("/channels"), std::nullopt, r.ada.access);
    r.channel = *json::text(channels.body["channels"][0]["id"]);
    return r;
}

// One address serves both directions: POST sends a message, GET reads a page. Callers append the
// query for a limit or a cursor themselves.
QString messagesUrl(const RoomMessages &r)
{
    return r.apiUrl + QStringLiteral("/channels/") + r.channel + QStringLiteral("/messages");
}
} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data feeds rows to the
// slot of the same name. Each test sets up its own fixture and room, so none relies on what
// another has stored.
class TestLocalSvcMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesKeepDeletedMessagesAndCarryTheirExtras()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const RoomMessages r = makeRoomMessages(fx);
        const Raw first = request("POST", messagesUrl(r), Json{{"content", "first"}}, r.ada.access);
        QCOMPARE(first.status, 201);
        const QString firstId = *json::text(first.body["id"]);
        // The reply is posted while its target still exists. The target is deleted further down,
        // so the page has to cope with a reply to a deleted message.
        const Raw reply = request("POST", messagesUrl(r),
                                  Json{{"content", "answer"}, {"reply_to_id", firstId}, {"forwarded", true}},
                                  r.bob.access);
        QCOMPARE(reply.status, 201);
        const QString replyId = *json::text(reply.body["id"]);
        QCOMPARE(request("PUT", r.apiUrl + QStringLiteral("/messages/") + replyId + QStringLiteral("/reactions"),
                         Json{{"emoji", "👍"}}, r.ada.access)
                     .status,
                 200);
        // Ada gives both the reaction and the tip because bob wrote the reply, and an author can't
        // tip their own message.
        QCOMPARE(request("PUT", r.apiUrl + QStringLiteral("/messages/") + replyId + QStringLiteral("/tips"),
                         Json{{"hat_id", "hat-1"}}, r.ada.access)
                     .status,
                 200);
        QCOMPARE(request("DELETE", r.apiUrl + QStringLiteral("/messages/") + firstId, std::nullopt, r.ada.access).status,
                 200);

        const Raw page = request("GET", messagesUrl(r), std::nullopt, r.bob.access);
        QCOMPARE(page.status, 200);
        // The deleted message still counts, so the page holds two entries and the reply sits at
        // index 1.
        QCOMPARE(page.body["messages"].size(), size_t(2));
        QVERIFY(page.body["messages"][0]["deleted_at"].is_string()); // oldest first, kept with its time
        // Deletion blanks the text but leaves the entry in place, so a reader sees that something
        // was there without seeing what it said.
        QCOMPARE(page.body["messages"][0]["content"], Json(""));
        QCOMPARE(page.body["messages"][1]["forwarded"], Json(true));
        // Reactions and tips sit beside the message list, keyed by message id, not inside each
        // message. The key must be a std::string for the JSON lookup.
        QCOMPARE(page.body["reactions"][replyId.toStdString()][0]["user_ids"].size(), size_t(1));
        QCOMPARE(page.body["tips"][replyId.toStdString()][0]["hat_id"], Json("hat-1"));

        // A page that starts after the deleted one names it as a reply target.
        const Raw last = request("GET", messagesUrl(r) + QStringLiteral("?limit=1"), std::nullopt, r.bob.access);
        // With a limit of 1 the page holds the newest message, the reply. The deleted one is left
        // over, so there is more to fetch.
        QCOMPARE(last.body["has_more"], Json(true));
        QVERIFY(last.body["reply_targets"][firstId.toStdString()]["deleted_at"].is_string());
        // The cursor is the creation time of the oldest message at hand. It is percent-encoded so
        // that characters such as a colon or a plus sign survive the query unchanged.
        const Raw older = request("GET",
                                  messagesUrl(r) + QStringLiteral("?cursor=") +
                                      QString::fromLatin1(QUrl::toPercentEncoding(
                                          *json::text(last.body["messages"][0]["created_at"]))),
                                  std::nullopt, r.bob.access);
        // The cursor is exclusive: of the two messages the reply itself is left out and one
        // remains. Were it inclusive, paging would show the reply twice.
        QCOMPARE(older.body["messages"].size(), size_t(1));
        QCOMPARE(older.body["has_more"], Json(false));

        // Reacting again takes the reaction back; tipping one's own message is refused.
        const Raw again = request("PUT", r.apiUrl + QStringLiteral("/messages/") + replyId + QStringLiteral("/reactions"),
                                  Json{{"emoji", "👍"}}, r.ada.access);
        // With the last reaction gone the answer carries an empty array, not null or a missing
        // field.
        QCOMPARE(again.body["reactions"], Json::array());
        QCOMPARE(request("PUT", r.apiUrl + QStringLiteral("/messages/") + replyId + QStringLiteral("/tips"),
                         Json::object(), r.bob.access)
                     .status,
                 400);
    }

    // A post repeated with its nonce (its first answer was lost) is answered with the message stored
    // the first time and announced once; the nonce is the author's, so another author's post with
    // the same nonce is a message of its own. The message and its echo name the nonce.
    void aRepeatedNonceIsStoredOnce()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const RoomMessages r = makeRoomMessages(fx);
        // The socket must be ready before the first post, or the echo of that post could be missed
        // and the count below would be wrong.
        CommunitySocket listener(r.apiUrl, r.bob.access);
        QVERIFY(listener.ready());
        const Json body{{"content", "once"}, {"nonce", "n-1"}};
        const Raw first = request("POST", messagesUrl(r), body, r.ada.access);
        QCOMPARE(first.status, 201);
        QCOMPARE(first.body["nonce"], Json("n-1"));
        const Raw again = request("POST", messagesUrl(r), body, r.ada.access);
        // The status tells the two cases apart: 201 for a message newly stored, 200 for a repeat
        // answered with the stored one.
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body["id"], first.body["id"]);
        const Raw other = request("POST", messagesUrl(r), body, r.bob.access);
        QCOMPARE(other.status, 201);
        QVERIFY(other.body["id"] != first.body["id"]);
        // A nonce of 65 characters is too long and the whole post is refused, not stored with a
        // shortened nonce.
        QCOMPARE(request("POST", messagesUrl(r), Json{{"content", "long"}, {"nonce", std::string(65, 'n')}}, r.ada.access)
                     .status,
                 400);

        const Raw page = request("GET", messagesUrl(r), std::nullopt, r.ada.access);
        // Four posts leave two messages, one of ada and one of bob. The repeat and the refused
        // post add nothing.
        QCOMPARE(page.body["messages"].size(), size_t(2));
        QVERIFY(spinUntil([&] { return listener.ofType("new_message").size() == 2; }));
        // The check above passes as soon as two echoes are in, so it can't notice a later one.
        // qWait keeps the event loop running, which lets a late echo arrive and be counted.
        QTest::qWait(100); // room for a third echo, which must not come
        const QList<Json> echoes = listener.ofType("new_message");
        QCOMPARE(echoes.size(), 2);
        QCOMPARE(echoes.first()["message"]["nonce"], Json("n-1"));
    }

    void attachmentAddressesFollowThisRun_data()
    {
        QTest::addColumn<QString>("posted");
        QTest::addColumn<QString>("answered"); // "<base>" stands for this run's address
        // An upload link on a loopback host counts as the service's own whatever its port, and is
        // answered with the address of the present run.
        QTest::newRow("own upload of an earlier port")
            << QStringLiteral("http://127.0.0.1:1/uploads/abc") << QStringLiteral("<base>/uploads/abc");
        QTest::newRow("own upload by name")
            << QStringLiteral("http://localhost:2/uploads/abc") << QStringLiteral("<base>/uploads/abc");
        // The same path on another host stays untouched, so the path alone must not decide that a
        // link is the service's own.
        QTest::newRow("elsewhere") << QStringLiteral("https://cdn.example.org/uploads/abc")
                                   << QStringLiteral("https://cdn.example.org/uploads/abc");
        // A query keeps the link exactly as posted, old port included, even though host and path
        // match the first row.
        QTest::newRow("own signed link") << QStringLiteral("http://127.0.0.1:1/uploads/abc?exp=1")
                                         << QStringLiteral("http://127.0.0.1:1/uploads/abc?exp=1");
    }

    void attachmentAddressesFollowThisRun()
    {
        QFETCH(QString, posted);
        QFETCH(QString, answered);
        ServiceFixture fx;
        QVERIFY(fx.started);
        const RoomMessages r = makeRoomMessages(fx);
        // The port is known only once the fixture runs, after the rows were made, so the
        // placeholder is filled in here. Rows without it pass through unchanged.
        answered.replace(QStringLiteral("<base>"), fx.base());
        // An attachment is enough for a message: the empty text is accepted with 201.
        const Raw sent = request("POST", messagesUrl(r),
                                 Json{{"content", ""}, {"attachment_url", posted.toStdString()}}, r.ada.access);
        QCOMPARE(sent.status, 201);
        // The fallback turns a missing address into an empty string, which then fails the
        // comparison. The answer to the sender and the page read by bob must agree.
        QCOMPARE(json::text(sent.body["attachment_url"]).value_or(QString()), answered);
        const Raw page = request("GET", messagesUrl(r), std::nullopt, r.bob.access);
        QCOMPARE(json::text(page.body["messages"][0]["attachment_url"]).value_or(QString()), answered);
    }

    void timedOutMemberIsRefusedWithUntilAndReason()
    {
        ServiceFixture fx;
        const RoomMessages r = makeRoomMessages(fx);
        const qint64 until = testsupport::app().nowMs() + 60000;
        // The time-out is set on the service object itself, not through a request. Bob's next post
        // must already run into it.
        fx.service->timeOutMember(r.serverId, fx.userId(r.bob), until, QStringLiteral("spam"));
        const Raw refused = request("POST", messagesUrl(r), Json{{"content", "hi"}}, r.bob.access);
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.body["code"], Json("timed_out"));
        QCOMPARE(refused.body["reason"], Json("spam"));
        // The end is compared as a point in time, so the time zone of the text doesn't matter. The
        // format with milliseconds is needed because the end is set to the millisecond.
        QCOMPARE(QDateTime::fromString(*json::text(refused.body["until"]), Qt::ISODateWithMs).toMSecsSinceEpoch(),
                 until);
        *fx.clock.shiftMs = 61000; // over: sending works again
        // The clock is moved one second past the 60000 ms of the time-out instead of waiting. The
        // very post that got 403 is now stored.
        QCOMPARE(request("POST", messagesUrl(r), Json{{"content", "hi"}}, r.bob.access).status, 201);
    }

    void editsPinsAndSearch()
    {
        ServiceFixture fx;
        const RoomMessages r = makeRoomMessages(fx);
        QString id;
        // Twelve messages, "tea 0" to "tea 11", are more than one search returns. The id that
        // remains is that of the last one, "tea 11".
        for (int i = 0; i < 12; ++i)
            id = *json::text(
                request("POST", messagesUrl(r), Json{{"content", QStringLiteral("tea %1").arg(i)}}, r.ada.access)
                    .body["id"]);
        const QString message = r.apiUrl + QStringLiteral("/messages/") + id;
        // Bob is not the author. His refused edit must leave no trace either: the history below
        // has one entry, from ada's edit.
        QCOMPARE(request("PATCH", message, Json{{"content", "coffee"}}, r.bob.access).status, 403);
        const Raw edited = request("PATCH", message, Json{{"content", "coffee"}}, r.ada.access);
        QCOMPARE(edited.body["content"], Json("coffee"));
        QVERIFY(edited.body["edited_at"].is_string());
        const Raw edits = request("GET", message + QStringLiteral("/edits"), std::nullopt, r.bob.access);
        QCOMPARE(edits.body["edits"].size(), size_t(1));
        // The history keeps the text that was replaced, while the message itself carries the new
        // one.
        QCOMPARE(edits.body["edits"][0]["old_content"], Json("tea 11"));

        // There are two kinds of pin: this one is for the whole channel, the next one for the
        // caller alone. Both are set on the same message, so the lists below show whether they are
        // kept apart.
        QCOMPARE(request("PUT", message + QStringLiteral("/pin"), Json::object(), r.ada.access).status, 200);
        QCOMPARE(request("PUT", message + QStringLiteral("/pin/me"), Json::object(), r.bob.access).status, 200);
        const QString channel = r.apiUrl + QStringLiteral("/channels/") + r.channel;
        QCOMPARE(request("GET", channel + QStringLiteral("/pinned"), std::nullopt, r.ada.access).body["messages"].size(),
                 size_t(1));
        // Ada's own list stays empty: neither the channel pin she set nor bob's personal pin may
        // show up in it.
        QCOMPARE(
            request("GET", channel + QStringLiteral("/pinned/me"), std::nullopt, r.ada.access).body["messages"].size(),
            size_t(0));
        QCOMPARE(
            request("GET", channel + QStringLiteral("/pinned/me"), std::nullopt, r.bob.access).body["messages"].size(),
            size_t(1));

        // The query goes into the address as it stands, so each call decides its own encoding. The
        // limit of 50 is higher than what the service grants.
        const auto hits = [&](const QString &query) {
            return request("GET", channel + QStringLiteral("/messages/search?q=") + query + QStringLiteral("&limit=50"),
                           std::nullopt, r.bob.access)
                .body["messages"]
                .size();
        };
        // After the edit eleven messages still contain "tea", from "tea 0" to "tea 10". Ten hits
        // therefore show the cap and not the number of matches.
        QCOMPARE(hits(QStringLiteral("tea")), size_t(10)); // at most 10
        QCOMPARE(hits(QStringLiteral("coffee")), size_t(1));
        // "tea 11" would match as well, but its text is now "coffee". The search goes by the
        // current text, not by the history.
        QCOMPARE(hits(QStringLiteral("tea+1")), size_t(2)); // "+" is a blank: "tea 1" and "tea 10"
        // "%25" decodes to "%". Treated as a wildcard it would match every message and give ten
        // hits.
        QCOMPARE(hits(QStringLiteral("%25")), size_t(0)); // a wildcard is a plain character
    }

    // Who may end and who may edit a poll: its author both, a moderator (the owner, or a member
    // given the manage-messages bit) only ending it, any other member neither; a refusal changes
    // nothing.
    void pollEndAndEditByRole_data()
    {
        // Each row names the caller, the action and the status expected for it. Bob is the author
        // because the poll below is created with his token.
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::newRow("author ends") << "bob"
                                     << "end" << 200;
        QTest::newRow("author edits") << "bob"
                                      << "edit" << 200;
        QTest::newRow("owner ends") << "ada"
                                    << "end" << 200;
        // Ending and editing are separate rights: the owner may close someone else's poll but not
        // change its wording.
        QTest::newRow("owner edits") << "ada"
                                     << "edit" << 403;
        QTest::newRow("moderator ends") << "carol"
                                        << "end" << 200;
        QTest::newRow("moderator edits") << "carol"
                                         << "edit" << 403;
        QTest::newRow("member ends") << "dave"
                                     << "end" << 403;
        QTest::newRow("member edits") << "dave"
                                      << "edit" << 403;
    }
    void pollEndAndEditByRole()
    {
        QFETCH(QString, who);
        QFETCH(QString, action);
        QFETCH(int, status);
        ServiceFixture fx;
        const RoomMessages r = makeRoomMessages(fx);
        QHash<QString, Account> people{{QStringLiteral("ada"), r.ada}, {QStringLiteral("bob"), r.bob}};
        // Carol and dave both join as plain members. The role given to carol below is what sets
        // them apart.
        for (const char *name : {"carol", "dave"}) {
            people.insert(QLatin1String(name), fx.signUp(QLatin1String(name)));
            request("POST", r.apiUrl + QStringLiteral("/members/join"), Json::object(),
                    people[QLatin1String(name)].access);
        }
        // The three lowest permission bits, 7 together, go into one role. Dave doesn't get it and
        // stands for a member without it.
        const Raw role = request("POST", r.apiUrl + QStringLiteral("/roles"),
                                 Json{{"name", "mods"}, {"permissions", 0x1 | 0x2 | 0x4}}, r.ada.access);
        // Integer division accepts any success status: 200, 201 and 204 all give 2.
        QCOMPARE(role.status / 100, 2);
        // Both ids are passed to a single arg call, which fills the two places at once, so the
        // text of the first id can't be taken for a placeholder.
        QCOMPARE(request("PUT",
                         r.apiUrl + QStringLiteral("/members/%1/roles/%2")
                                        .arg(fx.userId(people[QStringLiteral("carol")]), *json::text(role.body["id"])),
                         Json::object(), r.ada.access)
                         .status /
                     100,
                 2);
        const Raw created =
            request("POST", r.apiUrl + QStringLiteral("/channels/") + r.channel + QStringLiteral("/polls"),
                    Json{{"question", "Tea?"}, {"options", {"yes", "no"}}, {"multiple", false}}, r.bob.access);
        QCOMPARE(created.status, 201);
        const QString polls = r.apiUrl + QStringLiteral("/polls/") + *json::text(created.body["poll"]["id"]);
        // The id is kept because an edit names the options it keeps by id, and because the closing
        // vote needs an option that survives the edit.
        const QString yes = *json::text(created.body["poll"]["options"][0]["id"]);
        const Account &caller = people[who];
        // In the edit "yes" keeps its id, "maybe" comes without one and is new, and "no" is
        // dropped by being left out.
        const Raw answer = action == QLatin1String("end")
                               ? request("POST", polls + QStringLiteral("/end"), Json::object(), caller.access)
                               : request("PATCH", polls,
                                         Json{{"question", "Coffee?"},
                                              {"options", {{{"id", yes}, {"text", "yes"}}, {{"text", "maybe"}}}}},
                                         caller.access);
        QCOMPARE(answer.status, status);
        // What the poll is afterwards, as its author sees it.
        const Raw vote = request("POST", polls + QStringLiteral("/vote"), Json{{"option_id", yes}}, r.bob.access);
        // For "member ends" the status is 403, so the poll counts as open: the vote must get 200
        // and the question must still be "Tea?". For "owner ends" it is 200, and the vote must get
        // 400.
        const bool ended = action == QLatin1String("end") && status == 200;
        QCOMPARE(vote.status, ended ? 400 : 200);
        // A refused vote is checked by its status alone, since the question is read from the
        // answer to an accepted one.
        if (!ended)
            QCOMPARE(vote.body["poll"]["question"],
                     Json(action == QLatin1String("edit") && status == 200 ? "Coffee?" : "Tea?"));
    }

    void pollsAndReports()
    {
        ServiceFixture fx;
        const RoomMessages r = makeRoomMessages(fx);
        const QString channel = r.apiUrl + QStringLiteral("/channels/") + r.channel;
        // Creating a poll also posts a message in the channel. The answer carries both, and the
        // message id is used below to find the poll again.
        const Raw created = request("POST", channel + QStringLiteral("/polls"),
                                    Json{{"question", "Tea?"}, {"options", {"yes", "no"}}, {"multiple", false}},
                                    r.ada.access);
        QCOMPARE(created.status, 201);
        const QString pollId = *json::text(created.body["poll"]["id"]);
        const QString yes = *json::text(created.body["poll"]["options"][0]["id"]);
        const QString no = *json::text(created.body["poll"]["options"][1]["id"]);
        const QString polls = r.apiUrl + QStringLiteral("/polls/") + pollId;
        request("POST", polls + QStringLiteral("/vote"), Json{{"option_id", yes}}, r.bob.access);
        // The poll allows one choice, so a second vote moves the first: "no" becomes bob's vote
        // and the count of "yes" falls back to 0.
        const Raw switched = request("POST", polls + QStringLiteral("/vote"), Json{{"option_id", no}}, r.bob.access);
        QCOMPARE(switched.body["my_votes"], Json::array({no.toStdString()})); // one choice only
        QCOMPARE(switched.body["poll"]["options"][0]["count"], Json(0));
        const Raw byMessage = request(
            "GET", r.apiUrl + QStringLiteral("/messages/") + *json::text(created.body["message"]["id"]) +
                       QStringLiteral("/poll"),
            std::nullopt, r.ada.access);
        QCOMPARE(byMessage.body["poll"]["id"], Json(pollId.toStdString()));
        // The votes in the answer are the caller's own. Ada hasn't voted, so her list is empty
        // although bob's vote exists.
        QCOMPARE(byMessage.body["my_votes"], Json::array());
        const Raw edited = request(
            "PATCH", polls, Json{{"question", "Tea!"}, {"options", {{{"id", yes}, {"text", "yes"}}, {{"text", "maybe"}}}}},
            r.ada.access);
        QCOMPARE(edited.body["poll"]["options"].size(), size_t(2)); // "no" and its vote are gone
        QCOMPARE(edited.body["poll"]["options"][1]["text"], Json("maybe"));
        // Bob is neither the author nor a moderator here, and his refused attempt leaves the poll
        // open for ada to end.
        QCOMPARE(request("POST", polls + QStringLiteral("/end"), Json::object(), r.bob.access).status, 403);
        QCOMPARE(request("POST", polls + QStringLiteral("/end"), Json::object(), r.ada.access).status, 200);
        // The option itself is still valid, so the refusal comes from the poll having ended.
        QCOMPARE(request("POST", polls + QStringLiteral("/vote"), Json{{"option_id", yes}}, r.bob.access).status, 400);

        const Json report{{"target_type", "user"}, {"target_id", "u1"}, {"reason", "spam"}};
        // Reports go to the base address and not to a server's own, as they concern the service
        // and not one room.
        const Raw receipt = request("POST", fx.base() + QStringLiteral("/reports"), report, r.bob.access);
        QCOMPARE(receipt.status, 201);
        QVERIFY(!json::text(receipt.body["reference"])->isEmpty());
        QCOMPARE(receipt.body["hosted"], Json(true));
        // The same report by the same account is a conflict, not a second receipt.
        QCOMPARE(request("POST", fx.base() + QStringLiteral("/reports"), report, r.bob.access).status, 409);
        // Without a token the request is refused before it counts as anyone's report.
        QCOMPARE(request("POST", fx.base() + QStringLiteral("/reports"), report).status, 401);
    }
};

// Registers the class with the test runner. The moc include must stay after the class, because a
// Q_OBJECT class defined in a source file needs its generated code in the same file.
VEBRIN_TEST(TestLocalSvcMessages)
#include "messages_test.moc"
