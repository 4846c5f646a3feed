// The would-you-rather counts and their three sources in order (a vote's answer beats an older
// fetch, a frame beats older counts but not the member's own vote, a rebuild drops everything
// older), the numbers a guess card offers, when a guess game stops taking guesses, and what the
// name vote and the egg say.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "core/base/json.h"
#include "core/models/chat_message.h"
#include "core/pets/pet_egg.h"
#include "core/pets/pet_games.h"
#include "core/pets/pet_lines.h"
#include "core/pets/pet_name.h"
#include "core/pets/pet_reports.h"
#include "test_registry.h"

// Checks the rules behind the pet's games, reports, name vote and egg, mostly with tables of input
// and expected result. The would-you-rather tests drive one PetRatherTally by hand: a ticket is
// taken when a request starts and handed back with its answer, and the order of those calls is
// what is being tested. Other tests build JSON or chat messages and read them back through the
// models, so malformed fields are covered as well. Several limits depend on how text is counted,
// in UTF-16 units or in code points, and emoji are used to tell the two apart.
Q_DECLARE_METATYPE(PetEggStage)

namespace {

using Counts = std::optional<std::array<qint64, 2>>;

// The counts and the member's own option are separately optional, because one can be known without
// the other.
PetRatherVotes votes(Counts counts, std::optional<int> mine)
{
    return PetRatherVotes{counts, mine};
}

// The counts are taken as free JSON, so the tests can also build frames with text or with three
// numbers in that place.
Json frameOf(const char *messageId, const Json &counts)
{
    return Json{{"type", "pet_rather"}, {"message_id", messageId}, {"counts", counts}};
}

// Builds one of two message shapes around the same event: a system message with a member as its
// author, or a message spoken by the pet through a persona. guessGameEnds() needs both, since its
// guesses come as system messages while games and questions come from the pet.
ChatMessage petMessage(const Json &event, bool system = false)
{
    Json m{{"id", "m"}, {"channel_id", "c"}, {"content", ""}, {"pet_event", event}};
    if (system) {
        m["author_id"] = "u1";
        m["is_system"] = true;
    } else {
        m["author_id"] = "00000000-0000-0000-0000-000000000000";
        m["persona"] = Json{{"name", "Miso"}, {"source", "pet"}};
    }
    return ChatMessage::fromJson(m);
}

} // namespace

class TestPetGames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void votesFromJson_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("hasCounts");
        QTest::addColumn<qint64>("first");
        // The table cannot hold an empty optional in an int column, so -1 marks it and is turned
        // back in votesFromJson().
        QTest::addColumn<int>("mine"); // -1: none
        QTest::newRow("both") << R"({"counts":[4,7],"mine":1})" << true << qint64(4) << 1;
        // Real numbers are truncated, not rounded: 2.9 gives 2.
        QTest::newRow("reals cut") << R"({"counts":[2.9,1],"mine":0})" << true << qint64(2) << 0;
        // One bad count drops the pair, since half a result is of no use, but the member's own
        // option beside it is still read.
        QTest::newRow("a text count") << R"({"counts":[4,"x"],"mine":0})" << false << qint64(0) << 0;
        QTest::newRow("three counts") << R"({"counts":[1,2,3]})" << false << qint64(0) << -1;
        // There are two options, 0 and 1, so a `mine` of 2 is dropped while the valid counts stay.
        QTest::newRow("mine 2") << R"({"counts":[1,2],"mine":2})" << true << qint64(1) << -1;
        QTest::newRow("mine as text") << R"({"mine":"1"})" << false << qint64(0) << -1;
        QTest::newRow("not an object") << R"([1,2])" << false << qint64(0) << -1;
    }
    void votesFromJson()
    {
        QFETCH(QString, json);
        QFETCH(bool, hasCounts);
        QFETCH(qint64, first);
        QFETCH(int, mine);
        const PetRatherVotes v = PetRatherVotes::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(v.counts.has_value(), hasCounts);
        // The first count is read only when counts are expected; dereferencing an empty optional
        // would be undefined.
        if (hasCounts)
            QCOMPARE((*v.counts)[0], first);
        QCOMPARE(v.mine, mine < 0 ? std::nullopt : std::optional<int>(mine));
    }

    // A fetch that started before a vote's answer came is dropped; one that started after is used.
    void fetchBeatenByAVote()
    {
        PetRatherTally tally;
        // Tickets record the order in which requests start. The fetch takes its ticket first, so
        // once the later vote has been applied the fetch is out of date, whenever its answer
        // arrives.
        const auto fetchStarted = tally.ticket();
        const auto voteStarted = tally.ticket();
        QVERIFY(tally.applyVote(voteStarted, votes(std::array<qint64, 2>{3, 1}, 0)));
        // The refused fetch returns false and must leave no trace: it knew of two votes for the
        // first option and of no vote by this member.
        QVERIFY(!tally.applyFetch(fetchStarted, votes(std::array<qint64, 2>{2, 1}, std::nullopt)));
        QCOMPARE(tally.votes(), votes(std::array<qint64, 2>{3, 1}, 0));
        // This ticket is taken after the vote was applied, so the answer is newer and replaces the
        // counts.
        QVERIFY(tally.applyFetch(tally.ticket(), votes(std::array<qint64, 2>{3, 2}, 0)));
        QCOMPARE((*tally.votes().counts)[1], 2);
    }

    // A frame during a fetch keeps its newer counts; the fetch still says which option is mine.
    // A frame during a vote does the same to the vote's answer.
    void frameBeatsOlderCountsNotMine()
    {
        PetRatherTally tally;
        const auto started = tally.ticket();
        // The frame arrives after the fetch took its ticket, so its 5 and 5 are newer than the 4
        // and 4 that the fetch brings.
        QVERIFY(tally.applyFrame(frameOf("m1", Json::array({5, 5})), "m1"));
        // The call returns true although its counts are not used, because it still supplies the
        // member's option. A false here means that nothing was taken at all.
        QVERIFY(tally.applyFetch(started, votes(std::array<qint64, 2>{4, 4}, 1)));
        QCOMPARE(tally.votes(), votes(std::array<qint64, 2>{5, 5}, 1));

        const auto voting = tally.ticket();
        QVERIFY(tally.applyFrame(frameOf("m1", Json::array({6, 6})), "m1"));
        // The vote's answer says 6 and 5, but the frame during the vote said 6 and 6. The counts
        // stay with the frame, and the member's option moves from 1 to 0.
        QVERIFY(tally.applyVote(voting, votes(std::array<qint64, 2>{6, 5}, 0)));
        QCOMPARE(tally.votes(), votes(std::array<qint64, 2>{6, 6}, 0));
    }

    void framesOfOtherQuestionsOrBadCountsChangeNothing()
    {
        PetRatherTally tally;
        // The second argument names the question on show; a frame for another message must not
        // touch its counts.
        QVERIFY(!tally.applyFrame(frameOf("m2", Json::array({1, 1})), "m1"));
        QVERIFY(!tally.applyFrame(frameOf("m1", Json::array({4, "x"})), "m1"));
        QVERIFY(!tally.applyFrame(frameOf("m1", Json::array({1, 2, 3})), "m1"));
        QCOMPARE(tally.votes(), PetRatherVotes{});
        // ... and do not count as newer counts for a fetch running meanwhile.
        const auto started = tally.ticket();
        // The ticket is taken before this bad frame. Had the frame been noted as newer, the fetch
        // below would lose its counts and the comparison with 1 and 0 would fail.
        QVERIFY(!tally.applyFrame(frameOf("m1", "nope"), "m1"));
        QVERIFY(tally.applyFetch(started, votes(std::array<qint64, 2>{1, 0}, std::nullopt)));
        QCOMPARE(tally.votes().counts, (Counts{{1, 0}}));
    }

    void rebuildDropsWhatStartedBefore()
    {
        PetRatherTally tally;
        // The ticket is from before the rebuild, so both kinds of answer must be refused and the
        // tally stays empty. Accepting one would bring back a state that the rebuild dropped.
        const auto before = tally.ticket();
        tally.rebuild();
        QVERIFY(!tally.applyVote(before, votes(std::array<qint64, 2>{1, 0}, 0)));
        QVERIFY(!tally.applyFetch(before, votes(std::array<qint64, 2>{1, 0}, 0)));
        QCOMPARE(tally.votes(), PetRatherVotes{});
    }

    void guessNumbers_data()
    {
        QTest::addColumn<qint64>("low");
        QTest::addColumn<qint64>("high");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<int>("count");
        // Both ends belong to the range, so 3 to 22 is 22 - 3 + 1 = 20 numbers, the most that are
        // offered. One more, in the next row, gives 1 to 10 instead.
        QTest::newRow("3..22: twenty") << qint64(3) << qint64(22) << qint64(3) << 20;
        QTest::newRow("3..23: too many") << qint64(3) << qint64(23) << qint64(1) << 10;
        // A range whose low end lies above its high end has nothing to offer and gets the same 1
        // to 10.
        QTest::newRow("9..2: upside down") << qint64(9) << qint64(2) << qint64(1) << 10;
        QTest::newRow("5..5: one") << qint64(5) << qint64(5) << qint64(5) << 1;
    }
    void guessNumbers()
    {
        QFETCH(qint64, low);
        QFETCH(qint64, high);
        QFETCH(qint64, first);
        QFETCH(int, count);
        const QList<qint64> numbers = petGuessNumbers(std::pair{low, high});
        QCOMPARE(numbers.size(), count);
        QCOMPARE(numbers.first(), first);
        // Size, first and last together pin a run without gaps for ordered numbers: 3 + 20 - 1 =
        // 22 for the first row.
        QCOMPARE(numbers.last(), first + count - 1);
        // A game without a range also offers ten numbers.
        QCOMPARE(petGuessNumbers(std::nullopt).size(), 10);
    }

    void guessGameEnds_data()
    {
        QTest::addColumn<QString>("later");
        QTest::addColumn<bool>("system");
        QTest::addColumn<bool>("live");
        // A wrong guess leaves the game open. It ends with the right number, with a guess that
        // comes with the answer, or with a new game by the pet; another kind of pet message does
        // not end it.
        QTest::newRow("a miss") << R"({"kind":"guess_try","number":3,"result":"higher"})" << true << true;
        QTest::newRow("right") << R"({"kind":"guess_try","number":3,"result":"right"})" << true << false;
        QTest::newRow("told the answer") << R"({"kind":"guess_try","number":3,"result":"lower","answer":2})" << true
                                         << false;
        QTest::newRow("a new game") << R"({"kind":"guess","range":[1,10]})" << false << false;
        QTest::newRow("a question") << R"({"kind":"rather","options":["a","b"]})" << false << true;
    }
    void guessGameEnds()
    {
        QFETCH(QString, later);
        QFETCH(bool, system);
        QFETCH(bool, live);
        // The game sits at index 0 and the event under test comes after it, since only later
        // messages can end a game.
        const QList<ChatMessage> messages = {petMessage(Json{{"kind", "guess"}}),
                                             petMessage(Json::parse(later.toStdString()), system)};
        QCOMPARE(petGuessIsLive(messages, 0), live);
        // With nothing after it the game must be live in every row, which shows that a false above
        // comes from the later message and not from the game's own.
        QVERIFY(petGuessIsLive(messages.mid(0, 1), 0));
    }

    // The excerpt keeps 500 UTF-16 units and never half of a surrogate pair.
    void reportExcerpt()
    {
        QCOMPARE(petReportExcerpt(QString(500, QLatin1Char('a'))).size(), 500);
        QCOMPARE(petReportExcerpt(QString(501, QLatin1Char('a'))).size(), 500);
        const QString cat = QString(QChar(0xD83D)) + QChar(0xDC31); // one emoji, two units
        // A cut at 500 would fall after the first unit of the first emoji, so the excerpt stops at
        // 499. It may therefore be one unit shorter than the limit.
        const QString split = QString(499, QLatin1Char('a')) + cat + cat;
        QCOMPARE(petReportExcerpt(split), QString(499, QLatin1Char('a')));
        // Here 498 letters and one emoji fill exactly 500 units, so the first emoji stays whole
        // and the second is left out.
        const QString whole = QString(498, QLatin1Char('a')) + cat + cat;
        QCOMPARE(petReportExcerpt(whole), QString(498, QLatin1Char('a')) + cat);
        QCOMPARE(petReportExcerpt(QString()), QString());
    }

    void reportRecords()
    {
        // Two fields are wrong on purpose: the name is blank and `unnamed` is text rather than a
        // boolean. They read as no name and false, and the valid fields beside them are kept.
        const Json persona{{"name", "  "}, {"avatar_url", "pet://snow/front-sit"}, {"visit", "v1"}, {"unnamed", "yes"}};
        // A state that is a number falls back to "open", so a report with a damaged state still
        // shows as unhandled.
        const PetReport r =
            PetReport::fromJson(Json{{"id", "r1"}, {"reason", "sexual_violent"}, {"state", 7}, {"persona", persona}});
        QCOMPARE(r.reason, PetReportReason::sexualViolent);
        QCOMPARE(r.state, QStringLiteral("open"));
        QCOMPARE(r.personaName, std::nullopt); // blank
        QCOMPARE(r.personaAvatarUrl, QStringLiteral("pet://snow/front-sit"));
        QCOMPARE(r.personaVisit, QStringLiteral("v1"));
        QVERIFY(!r.unnamed);
        // A reason that the client does not know becomes `other`, and a report without any other
        // field is still read.
        QCOMPARE(PetReport::fromJson(Json::parse(R"({"reason":"rude"})")).reason, PetReportReason::other);
        // The mapping is not one to one by name: the sexual or violent reason becomes the shorter
        // "sexual", while private_info keeps its name.
        QCOMPARE(petReportCoreReason(PetReportReason::sexualViolent), QStringLiteral("sexual"));
        QCOMPARE(petReportCoreReason(PetReportReason::privateInfo), QStringLiteral("private_info"));
    }

    void namesFit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fits");
        QString cats;
        // Each emoji is one code point in two UTF-16 units, so 24 of them have a QString size of
        // 48. A limit checked with size() would refuse this name.
        for (int i = 0; i < 24; ++i)
            cats += QString(QChar(0xD83D)) + QChar(0xDC31);
        QTest::newRow("24 emoji") << cats << true;
        QTest::newRow("25 emoji") << cats + QChar(0xD83D) + QChar(0xDC31) << false;
        QTest::newRow("blank") << "   " << false;
        // The name has 28 characters as typed and 24 once the outer spaces are trimmed, so
        // trimming comes before counting.
        QTest::newRow("spaces around") << QStringLiteral("  %1  ").arg(QString(24, QLatin1Char('a'))) << true;
    }
    void namesFit()
    {
        QFETCH(QString, name);
        QFETCH(bool, fits);
        QCOMPARE(petNameFits(name), fits);
    }

    // A moved vote drops a name it alone held; the same name in other letter case keeps its
    // spelling; a new name goes after those it ties with; voting again changes nothing.
    void localTally()
    {
        const QList<NameTally> tally = {{"Miso", 2}, {"Pico", 1}};
        // The vote leaves Pico, whose 1 becomes 0 and drops out, and goes to Miso as 2 + 1 = 3.
        // Both "pico" and "miso" find their entries despite the lower case.
        QCOMPARE(petTallyWithVote(tally, std::optional<QString>("pico"), "miso"), (QList<NameTally>{{"Miso", 3}}));
        QCOMPARE(petTallyWithVote(tally, std::nullopt, "Zed"),
                 (QList<NameTally>{{"Miso", 2}, {"Pico", 1}, {"Zed", 1}}));
        // The old and the new vote differ in case alone, so nothing may be taken away or added.
        QCOMPARE(petTallyWithVote(tally, std::optional<QString>("Miso"), "MISO"), tally);
        // Miso falls from 2 to 1 and Pico rises from 1 to 2, so the list has to be sorted again
        // after the move.
        QCOMPARE(petTallyWithVote(tally, std::optional<QString>("Miso"), "Pico"),
                 (QList<NameTally>{{"Pico", 2}, {"Miso", 1}}));
    }

    // The closing text truncates: under a whole minute is "closing now", as is a past close.
    void voteCloses_data()
    {
        QTest::addColumn<qint64>("secondsAhead");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 s") << qint64(59) << "closing now";
        QTest::newRow("past") << qint64(-600) << "closing now";
        QTest::newRow("59 min 59 s") << qint64(59 * 60 + 59) << "closes in 59 min";
        // Sixty-one minutes is one whole hour, and the odd minute is not shown. In the next row 3
        // h 59 min stays at 3 h for the same reason.
        QTest::newRow("61 min") << qint64(61 * 60) << "closes in 1 h";
        QTest::newRow("3 h 59 min") << qint64(4 * 3600 - 60) << "closes in 3 h";
    }
    void voteCloses()
    {
        QFETCH(qint64, secondsAhead);
        QFETCH(QString, text);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00Z"), Qt::ISODate);
        QCOMPARE(petVoteCloses(now.addSecs(secondsAhead), now), text);
        // With no closing time there is no text, which differs from a time already past, shown as
        // "closing now".
        QCOMPARE(petVoteCloses(std::nullopt, now), QString());
    }

    // The field keeps leading spaces and 24 code points of the rest, never half an emoji.
    void nameLimited_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QString cats;
        for (int i = 0; i < 30; ++i)
            cats += QString(QChar(0xD83D)) + QChar(0xDC31);
        // Cutting at 48 units is right here because each emoji takes two, so 24 whole ones remain.
        QTest::newRow("30 emoji keep 24") << cats << cats.left(48);
        // The three leading spaces do not use up the limit: 3 + 48 = 51 units are kept.
        QTest::newRow("leading spaces stay") << "   " + cats << "   " + cats.left(48);
        // Trailing spaces are left alone while the name without them fits; 24 letters and two
        // spaces stay as typed, 26 characters in all.
        QTest::newRow("trailing spaces while it fits") << QString(24, QLatin1Char('a')) + "  "
                                                       << QString(24, QLatin1Char('a')) + "  ";
        QTest::newRow("25 letters") << QString(25, QLatin1Char('b')) << QString(24, QLatin1Char('b'));
    }
    void nameLimited()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(petNameLimited(typed), kept);
    }

    // The button's choice: typed (trimmed), picked, own vote, the tally's leader; and whether it
    // is the vote already given.
    void voteChoice()
    {
        // Miso leads with 3, so a result of Pico below must come from the pick or the member's own
        // vote, not from the tally.
        const QList<NameTally> tally = {{"Miso", 3}, {"Pico", 1}};
        const std::optional<QString> none;
        // Typed text wins over the other sources once it holds more than spaces; the spaces in the
        // next call count as nothing typed and let the pick through.
        QCOMPARE(petVoteChoice("  Zed ", QString("Pico"), QString("Miso"), tally), QString("Zed"));
        QCOMPARE(petVoteChoice("  ", QString("Pico"), QString("Miso"), tally), QString("Pico"));
        QCOMPARE(petVoteChoice("", none, QString("Pico"), tally), QString("Pico")); // not the leader
        QCOMPARE(petVoteChoice("", none, none, tally), QString("Miso"));
        // With nothing typed or picked, no own vote and an empty tally, there is no choice at all,
        // not an empty name.
        QCOMPARE(petVoteChoice("", none, none, {}), none);
        QVERIFY(petVoteSame(QString("MISO"), QString("miso")));
        QVERIFY(!petVoteSame(QString("Miso"), none));
        // Two missing names are not the same vote, so having no choice is not mistaken for having
        // voted already.
        QVERIFY(!petVoteSame(none, none));
    }

    // Days from the server are clamped for the stage and the texts.
    void eggDays_data()
    {
        QTest::addColumn<qint64>("days");
        QTest::addColumn<qint64>("clamped");
        QTest::addColumn<PetEggStage>("stage");
        QTest::newRow("0") << qint64(0) << qint64(0) << PetEggStage::egg;
        QTest::newRow("3") << qint64(3) << qint64(3) << PetEggStage::egg;
        QTest::newRow("4") << qint64(4) << qint64(4) << PetEggStage::wobble;
        QTest::newRow("6") << qint64(6) << qint64(6) << PetEggStage::crack;
        // Days are held to 0..7, so 9 reads as 7, and -2 in the next row reads as 0.
        QTest::newRow("9") << qint64(9) << qint64(7) << PetEggStage::crack;
        QTest::newRow("-2") << qint64(-2) << qint64(0) << PetEggStage::egg;
    }
    void eggDays()
    {
        QFETCH(qint64, days);
        QFETCH(qint64, clamped);
        QFETCH(PetEggStage, stage);
        QCOMPARE(petEggDaysClamped(days), clamped);
        // The stage is asked for with the raw number, so petEggStageOf() must cope with values out
        // of range without help from the caller.
        QCOMPARE(petEggStageOf(days), stage);
        PetView view;
        view.egg = EggView{days, {}};
        QCOMPARE(petEggSpotOf(view), (PetEggSpot{clamped, false}));
        // The flag in today's record is what turns the second part of the spot to true; the days
        // stay as they were.
        view.eggToday = EggToday{1, {}, true};
        QCOMPARE(petEggSpotOf(view), (PetEggSpot{clamped, true}));
        // The egg and today's record are still set, yet a present pet outweighs both and no spot
        // is returned.
        view.pet = PetRemote{};
        QCOMPARE(petEggSpotOf(view), std::nullopt); // hatched
    }

    // Today's faces: the members in the faces' order, an unknown id skipped, three at most.
    void eggFaces()
    {
        QList<Member> members;
        for (const char *id : {"u1", "u2", "u3", "u4"})
            members << Member::fromJson(Json{{"user_id", id}, {"nickname", std::string("N") + id}});
        const auto ids = [](const QList<Member> &list) {
            QStringList out;
            for (const Member &m : list)
                out << m.userId();
            return out;
        };
        // "gone" is skipped without using up one of the three places, so u4 still gets in and u2
        // is the one left out. The order is that of the ids, not that of the member list.
        QCOMPARE(ids(petEggFaces({"u3", "gone", "u1", "u4", "u2"}, members)), (QStringList{"u3", "u1", "u4"}));
        // An id without a loaded member yields no face, so an empty member list gives an empty
        // result.
        QCOMPARE(ids(petEggFaces({"u2"}, {})), QStringList());
    }

    void todayLine_data()
    {
        QTest::addColumn<qint64>("active");
        QTest::addColumn<QString>("line");
        // The rest is 3 less the active members: 3 - 0 = 3 here, and 3 - 2 = 1 below, which is
        // spelled "One". From three on, the line drops the target and gives the number alone.
        QTest::newRow("0") << qint64(0) << "Today: 0 of 3 members active. 3 more and today counts.";
        QTest::newRow("2: one more") << qint64(2) << "Today: 2 of 3 members active. One more and today counts.";
        QTest::newRow("3 counts") << qint64(3) << "Today counts: 3 members active.";
        QTest::newRow("5 counts") << qint64(5) << "Today counts: 5 members active.";
    }
    void todayLine()
    {
        QFETCH(qint64, active);
        QFETCH(QString, line);
        QCOMPARE(petEggTodayLine(active), line);
    }

    // How the vote went: only for the pet's own name; nobody voting; two rivals at most.
    void namedCountLine_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        // Names in the line stand between the same directional isolate marks as on the card, so
        // the expected texts need them too.
        const auto iso = [](const char *n) { return QChar(0x2068) + QString::fromUtf8(n) + QChar(0x2069); };
        QTest::newRow("nobody") << R"({"name":"Miso","total":0,"top":[]})" << "Miso"
                                << "Nobody suggested a name, so it is " + iso("Miso") + ".";
        // The entries "miso" and "MISO" both count for the pet's name, 4 + 1 = 5 of 9. Among the
        // rivals Pico and Zed come first; Ivy ties with Zed but would be the third.
        QTest::newRow("three rivals, two listed")
            << R"({"name":"Miso","total":9,"top":[{"name":"miso","votes":4},{"name":"Pico","votes":2},)"
               R"({"name":"Zed","votes":1},{"name":"Ivy","votes":1},{"name":"MISO","votes":1}]})"
            << "Miso" << "5 of 9 votes. " + iso("Pico") + " got 2, " + iso("Zed") + " got 1.";
        // A total of 1 takes the singular "vote", and without rivals the second sentence is left
        // out.
        QTest::newRow("one vote") << R"({"name":"Miso","total":1,"top":[{"name":"Miso","votes":1}]})" << "Miso"
                                  << "1 of 1 vote.";
        // The result is about Pico while the pet is called Miso, so the line is withheld rather
        // than shown for the wrong name.
        QTest::newRow("another name") << R"({"name":"Pico","total":3,"top":[]})" << "Miso" << QString();
    }
    void namedCountLine()
    {
        QFETCH(QString, result);
        QFETCH(QString, name);
        QFETCH(QString, line);
        const std::optional<QString> got =
            petNamedCountLine(PetNamedResult::fromJson(*json::parse(result.toUtf8())), name);
        // An absent line and an empty one look the same here; the check below asks for a true
        // nullopt when there is no result.
        QCOMPARE(got.value_or(QString()), line);
        QCOMPARE(petNamedCountLine(std::nullopt, name), std::nullopt);
    }
};

VEBRIN_TEST(TestPetGames)
#include "pet_games_test.moc"
