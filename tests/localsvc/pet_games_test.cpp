// The local service's pet games: a "rather" trick asks a question in a pet message (the pet's
// zero author and persona), one vote per member that a new vote replaces, the counts told on the
// socket, 404 once closed and 429 for moves too close together; a "guess" trick starts a game
// whose tries are the pet's system rows until someone is right, then the game is gone.
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// A server of ada's with a kitten that has food; gus joined, fay is outside.
struct PetGames
{
    // fx comes first because members are built in declaration order: the three accounts call
    // fx.signUp while being initialised, and fx outlives them on destruction.
    ServiceFixture fx;
    Account ada = fx.signUp("ada");
    Account gus = fx.signUp("gus");
    Account fay = fx.signUp("fay");
    QString api;
    QString id;

    PetGames()
    {
        // With the clock frozen, only nextMove() opens the gap between moves. On a running clock,
        // a slow request could let a move through where the tests expect 429.
        fx.clock.freeze();
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Room"}, {"api_url", ""}, {"is_public", false}}, ada.access);
        // The community routes are built on the api_url the service answers with, the central ones
        // on fx.base() and the id. If either field isn't text, the string stays empty.
        api = json::text(created.body["server"]["api_url"]).value_or(QString());
        id = json::text(created.body["server"]["id"]).value_or(QString());
        // The join needs the code from ada's invite, so the invite comes first. Neither status is
        // checked here, so a failed join would show up later as gus being treated like an
        // outsider.
        const Raw invite = request("POST", api + QStringLiteral("/invites"), Json::object(), ada.access);
        request("POST", api + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}}, gus.access);
        fx.service->givePetEgg(id);
        fx.service->hatchPet(id, QStringLiteral("cream"));
        fx.service->setPetFood(id, 10);
    }
    // The pet message the trick wrote, as the socket told it.
    Json play(CommunitySocket &socket, const char *trick)
    {
        // Counted before the POST, because the socket may hear the message before the request
        // returns. A count taken afterwards could already include it, and the wait would then look
        // for one message too many.
        const qsizetype before = socket.ofType("new_message").size();
        const Raw asked = request("POST", api + QStringLiteral("/pet/trick"), Json{{"trick", trick}}, gus.access);
        // A refused trick, like a message that doesn't arrive in time, gives a null Json, which
        // callers can tell from a real message with is_object().
        if (asked.status != 200)
            return Json();
        if (!spinUntil([&] { return socket.ofType("new_message").size() > before; }))
            return Json();
        // The trick is asked by gus, while the message is read from the caller's socket, which may
        // be another member's. Taking the last one relies on nothing else being posted meanwhile.
        return socket.ofType("new_message").last()["message"];
    }
    Raw vote(const Account &who, const std::string &messageId, int option)
    {
        // The option is a zero-based index into the question's options, so with two options 0 and
        // 1 are valid and 2 is refused.
        return request("POST", api + QStringLiteral("/pet/rather"), Json{{"message_id", messageId}, {"option", option}},
                       who.access);
    }
    // channelId is a Json so that the "channel_id" of a received message can be passed on
    // unchanged; a plain string converts to it as well.
    Raw guess(const Account &who, const Json &channelId, qint64 number)
    {
        return request("POST", api + QStringLiteral("/pet/guess"), Json{{"number", number}, {"channel_id", channelId}},
                       who.access);
    }
    // One millisecond more than the one-second gap, so the next move is clear of the limit
    // whichever way exactly 1000 ms is treated.
    void nextMove() { *fx.clock.shiftMs += 1001; }
};

} // namespace

class TestLocalSvcPetGames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ratherVotesReplaceAndClose()
    {
        PetGames g;
        // The socket has to be ready before the trick is played, since play() waits for a message
        // to arrive on it. It belongs to ada, so the test also shows that gus's question reaches
        // another member.
        CommunitySocket socket(g.api, g.ada.access);
        QVERIFY(socket.ready());
        const Json message = g.play(socket, "rather");
        QVERIFY(message.is_object());
        QCOMPARE(message["author_id"], "00000000-0000-0000-0000-000000000000");
        QCOMPARE(message["persona"]["source"], "pet");
        // Only the start of the address is compared: it carries the coat from hatching, and what
        // follows is left open.
        QVERIFY(QString::fromStdString(message["persona"]["avatar_url"].get<std::string>())
                    .startsWith(QStringLiteral("pet://cream/")));
        QCOMPARE(message["pet_event"]["kind"], "rather");
        QCOMPARE(message["pet_event"]["options"].size(), 2u);
        const std::string id = message["id"].get<std::string>();

        QCOMPARE(g.vote(g.fay, id, 0).status, 403);
        // Refused votes don't start the gap: gus's 400 and 404 fall at the same frozen instant as
        // his first good vote, which still gets 200.
        QCOMPARE(g.vote(g.gus, id, 2).status, 400);
        QCOMPARE(g.vote(g.gus, "no-such-message", 0).status, 404);
        const Raw first = g.vote(g.gus, id, 0);
        QCOMPARE(first.status, 200);
        // The counts are in option order, so one vote for option 0 reads [1, 0]. When gus moves to
        // option 1 it becomes [0, 1], not [1, 1], and ada's vote makes it [0, 2].
        QCOMPARE(first.body["counts"], Json::array({1, 0}));
        QCOMPARE(first.body["mine"], 0);
        QCOMPARE(g.vote(g.gus, id, 1).status, 429); // one move a second
        g.nextMove();
        // A new vote replaces the member's old one.
        QCOMPARE(g.vote(g.gus, id, 1).body["counts"], Json::array({0, 1}));
        // ada votes at the same instant as gus's last vote and is counted, so the gap is measured
        // for each member separately.
        QCOMPARE(g.vote(g.ada, id, 1).body["counts"], Json::array({0, 2}));
        // Three votes were accepted: gus's first, his replacement and ada's. The refused ones, the
        // 429 included, are not told on the socket.
        QVERIFY(spinUntil([&] { return socket.ofType("pet_rather").size() == 3; }));
        QCOMPARE(socket.ofType("pet_rather").last()["message_id"], id);
        QCOMPARE(socket.ofType("pet_rather").last()["counts"], Json::array({0, 2}));

        const QString counts = g.api + QStringLiteral("/pet/rather/") + QString::fromStdString(id);
        const Raw read = request("GET", counts, std::nullopt, g.gus.access);
        QCOMPARE(read.body["counts"], Json::array({0, 2}));
        // "mine" depends on who reads: gus gets 1, the option he moved to, while the counts cover
        // everybody.
        QCOMPARE(read.body["mine"], 1);
        QCOMPARE(request("GET", counts, std::nullopt, g.fay.access).status, 403);

        g.fx.service->closePetRather(QString::fromStdString(id));
        // Moving the clock rules out the gap, so the 404 can only come from the question being
        // closed.
        g.nextMove();
        QCOMPARE(g.vote(g.gus, id, 0).status, 404);
    }

    void guessTriesUntilRight()
    {
        PetGames g;
        CommunitySocket socket(g.api, g.ada.access);
        QVERIFY(socket.ready());
        const Json message = g.play(socket, "guess");
        QVERIFY(message.is_object());
        QCOMPARE(message["pet_event"]["kind"], "guess");
        QCOMPARE(message["pet_event"]["range"], Json::array({1, 10}));
        const Json channel = message["channel_id"];
        // The running game is looked up by its channel. The optional must be checked before the
        // dereferences below, as it is empty when no answer is found.
        const std::optional<qint64> answer = g.fx.service->petGuessAnswer(QString::fromStdString(channel));
        QVERIFY(answer);

        // 11 lies just outside the range [1, 10]. Neither this refusal nor the 404 for another
        // channel uses up gus's move, as his next guess at the same instant gets 200.
        QCOMPARE(g.guess(g.gus, channel, 11).status, 400);
        QCOMPARE(g.guess(g.gus, "another-channel", 3).status, 404);
        // Picks a number that is in range but never the answer: for an answer of 10 it guesses 1
        // and expects "higher", for an answer of 4 it guesses 10 and expects "lower".
        const qint64 wrong = *answer == 10 ? 1 : 10;
        const Raw miss = g.guess(g.gus, channel, wrong);
        QCOMPARE(miss.status, 200);
        QCOMPARE(miss.body["result"], wrong < *answer ? "higher" : "lower");
        // Within the gap even the right number is refused and doesn't end the game, since ada can
        // still win it afterwards.
        QCOMPARE(g.guess(g.gus, channel, *answer).status, 429);
        // The first message is the question from play(), the second the system row for gus's miss.
        QVERIFY(spinUntil([&] { return socket.ofType("new_message").size() == 2; }));
        const Json row = socket.ofType("new_message").last()["message"];
        QCOMPARE(row["is_system"], true);
        QCOMPARE(row["pet_event"]["kind"], "guess_try");
        QCOMPARE(row["pet_event"]["number"], wrong);
        QCOMPARE(row["pet_event"]["actor"], g.fx.userId(g.gus).toStdString());

        g.nextMove();
        // Any member may finish the game, not just gus, who started it. His 404 afterwards shows
        // that it has ended for the whole channel.
        QCOMPARE(g.guess(g.ada, channel, *answer).body["result"], "right");
        g.nextMove();
        QCOMPARE(g.guess(g.gus, channel, *answer).status, 404); // the game is over
        // The rows are kept with the channel's messages.
        const Raw history =
            request("GET", g.api + QStringLiteral("/channels/%1/messages").arg(QString::fromStdString(channel)),
                    std::nullopt, g.gus.access);
        QCOMPARE(history.status, 200);
        const Json &list = history.body.is_array() ? history.body : history.body["messages"];
        // A message without "pet_event" yields a null Json whose "kind" is null as well, so
        // ordinary messages are passed over instead of failing the count.
        const auto tries = std::count_if(list.begin(), list.end(), [](const Json &m) {
            return m.value("pet_event", Json())["kind"] == "guess_try";
        });
        // The two rows are gus's miss and ada's right guess. The question has the kind "guess" and
        // isn't counted, and the refused guesses left no row.
        QCOMPARE(tries, 2);
    }

    // Reports: one per member and pet message, listed and handled by moderators only, once each;
    // deleting removes the message and handles the other open reports about it.
    void reportsAreHandledOnce()
    {
        PetGames g;
        // mod joins as a plain member and is given no role. The account serves as a second
        // reporter; the handling below is done by ada, who owns the server.
        const Account mod = g.fx.signUp("mod");
        const Raw invite = request("POST", g.api + QStringLiteral("/invites"), Json::object(), g.ada.access);
        request("POST", g.api + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}}, mod.access);
        CommunitySocket owner(g.api, g.ada.access);
        CommunitySocket member(g.api, g.gus.access);
        QVERIFY(owner.ready() && member.ready());
        const Json said = g.play(owner, "rather");
        const std::string id = said["id"].get<std::string>();
        const QString reports = g.api + QStringLiteral("/pet/reports");
        const auto report = [&](const Account &who, const Json &messageId, const char *reason = "harassment") {
            return request("POST", reports, Json{{"message_id", messageId}, {"reason", reason}}, who.access);
        };

        QCOMPARE(report(g.fay, id).status, 403);
        // An unknown reason is refused without using up gus's single report, as his next one is
        // still accepted with 201.
        QCOMPARE(report(g.gus, id, "rude").status, 400);
        QCOMPARE(report(g.gus, "no-such-message").status, 404);
        QCOMPARE(report(g.gus, id).status, 201);
        QCOMPARE(report(g.gus, id).status, 409); // once per member
        QCOMPARE(report(mod, id, "other").status, 201);
        // Waits for a first event so that last() in the next wait isn't called on an empty list.
        // The open count may pass through 1 before mod's report brings it to 2.
        QVERIFY(spinUntil([&] { return !owner.ofType("pet_reports").isEmpty(); }));
        QVERIFY(spinUntil([&] { return owner.ofType("pet_reports").last()["open"] == 2; }));
        QVERIFY(member.ofType("pet_reports").isEmpty()); // moderators only

        QCOMPARE(request("GET", reports, std::nullopt, g.gus.access).status, 403);
        const Raw open = request("GET", reports, std::nullopt, g.ada.access);
        QCOMPARE(open.body["open"], 2);
        QCOMPARE(open.body["reports"].size(), 2u);
        // Either entry would do here, because both reports are about the same message and so share
        // its text and persona.
        const Json first = open.body["reports"][1];
        QCOMPARE(first["pet_text"], said["content"]);
        QCOMPARE(first["persona"]["source"], "pet");
        const QString reportId = QString::fromStdString(first["id"].get<std::string>());
        QCOMPARE(request("POST", reports + QStringLiteral("/nope/dismiss"), std::nullopt, g.ada.access).status, 404);
        QCOMPARE(request("POST", reports + "/" + reportId + "/delete", std::nullopt, g.gus.access).status, 403);
        QCOMPARE(request("POST", reports + "/" + reportId + "/delete", std::nullopt, g.ada.access).status, 200);
        // Deleting has already handled this report, so a second decision gets 409 even from the
        // owner who made the first.
        QCOMPARE(request("POST", reports + "/" + reportId + "/dismiss", std::nullopt, g.ada.access).status, 409);
        QVERIFY(spinUntil([&] { return !member.ofType("message_deleted").isEmpty(); }));
        QCOMPARE(member.ofType("message_deleted").last()["message_id"], id);
        const Raw all = request("GET", reports + QStringLiteral("?state=all"), std::nullopt, g.ada.access);
        QCOMPARE(all.body["open"], 0);
        // Only one report was deleted by request, yet both must read "deleted" with ada as
        // handler: the open count goes from 2 to 0 in one step.
        for (const Json &r : all.body["reports"]) {
            QCOMPARE(r["state"], "deleted");
            QCOMPARE(r["handled_by"], g.fx.userId(g.ada).toStdString());
        }
        QCOMPARE(request("GET", reports, std::nullopt, g.ada.access).body["reports"].size(), 0u);
        // ada hasn't reported this message before, so the answer can't be the 409 for a repeated
        // report.
        QCOMPARE(report(g.ada, id).status, 404); // the message is gone
    }

    // The central name vote: one per member that a new one replaces, 1-24 code points, names
    // matched without letter case, 409 once closed; the close names the kitten and says so.
    void nameVoteOnePerMemberUntilClosed()
    {
        PetGames g;
        CommunitySocket socket(g.api, g.ada.access);
        QVERIFY(socket.ready());
        // Name votes go to the central address with the server's id in the path, not to the api
        // address the games use.
        const QString vote = g.fx.base() + QStringLiteral("/servers/%1/pet/name-vote").arg(g.id);
        const auto cast = [&](const Account &who, const QString &name) {
            return request("POST", vote, Json{{"name", name}}, who.access);
        };
        QString emoji;
        // Each round adds one surrogate pair, which is one code point in two UTF-16 units. The
        // result is 25 code points in 50 units, and left(48) cuts between pairs to leave 24 whole
        // ones.
        for (int i = 0; i < 25; ++i)
            emoji += QString(QChar(0xD83D)) + QChar(0xDC31);
        QCOMPARE(cast(g.fay, "Miso").status, 403);
        // Spaces are trimmed before the length is checked, so this name has no code points left
        // and falls below the minimum of 1.
        QCOMPARE(cast(g.gus, "   ").status, 400);
        QCOMPARE(cast(g.gus, emoji).status, 400);              // 25 code points
        QCOMPARE(cast(g.gus, emoji.left(48)).status, 200);     // 24 fit
        QCOMPARE(cast(g.gus, "  Miso ").body["name"], "Miso"); // replaces, trimmed
        QCOMPARE(cast(g.ada, "miso").body["name"], "Miso");    // the first spelling
        const Raw pet =
            request("GET", g.fx.base() + QStringLiteral("/servers/%1/pet").arg(g.id), std::nullopt, g.gus.access);
        // A single entry shows both rules at work: gus's emoji vote is gone, and "miso" was added
        // to "Miso" instead of opening an entry of its own.
        QCOMPARE(pet.body["tally"], Json::array({Json{{"name", "Miso"}, {"votes", 2}}}));
        QCOMPARE(pet.body["my_vote"], "Miso");

        // The first call closes the vote and returns true; the second finds nothing left to close
        // and returns false.
        QVERIFY(g.fx.service->closeNameVote(g.id));
        QVERIFY(!g.fx.service->closeNameVote(g.id));
        QCOMPARE(cast(g.gus, "Pico").status, 409);
        QVERIFY(spinUntil([&] {
            const QList<Json> rows = socket.ofType("new_message");
            return !rows.isEmpty() && rows.last()["message"]["pet_event"]["kind"] == "named";
        }));
        QCOMPARE(socket.ofType("new_message").last()["message"]["pet_event"]["pet"], "Miso");
        // The name is read with a null default, so a pet_state that carries no name keeps the wait
        // going instead of breaking it.
        QVERIFY(spinUntil([&] {
            const QList<Json> states = socket.ofType("pet_state");
            return !states.isEmpty() && states.last().value("name", Json()) == "Miso";
        }));
    }
};

VEBRIN_TEST(TestLocalSvcPetGames)
#include "pet_games_test.moc"
