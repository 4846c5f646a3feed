// Poll and poll option records.
#include <QtTest>

#include "core/models/poll.h"
#include "test_registry.h"

namespace {
Json parsedPollRecord(const QByteArray &text)
{
    return Json::parse(text.constBegin(), text.constEnd());
}
// Records are compared as dumped text, so a difference in number form, such as 2 against 2.0,
// shows up as well as a difference in value.
QString shownPollRecord(const Json &j)
{
    return json::dumpText(j);
}
} // namespace

// Covers reading with strict kinds, fallbacks for absent keys, writing back, and what equality and
// copyWith look at.
class TestPollRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void strictRules_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("fails");
        QTest::newRow("minimal") << QByteArray(R"({"id":"p"})") << false;
        // The JSON kind decides, not the value: 3.0 is whole but still a real, so it fails.
        QTest::newRow("option count real") << QByteArray(R"({"options":[{"id":"o","count":3.0}]})") << true;
        QTest::newRow("option position text") << QByteArray(R"({"options":[{"position":"1"}]})") << true;
        QTest::newRow("option voters object") << QByteArray(R"({"options":[{"voters":{}}]})") << true;
        // The valid first option doesn't save the poll. One element of the wrong kind fails the
        // whole record.
        QTest::newRow("option not object") << QByteArray(R"({"options":[{"id":"o"},"x"]})") << true;
        QTest::newRow("options object") << QByteArray(R"({"options":{"id":"o"}})") << true;
        QTest::newRow("my_votes text") << QByteArray(R"({"my_votes":"o1"})") << true;
        QTest::newRow("question number") << QByteArray(R"({"question":1})") << true;
        QTest::newRow("ends_at number") << QByteArray(R"({"ends_at":1700000000})") << true;
        QTest::newRow("multiple as text is false, not a failure") << QByteArray(R"({"multiple":"yes"})") << false;
    }
    void strictRules()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, fails);
        // The passing branch needs no check of its own, because an exception that escapes from
        // fromJson makes the test fail.
        if (fails)
            QVERIFY_THROWS_EXCEPTION(RecordParseError, Poll::fromJson(parsedPollRecord(input)));
        else
            Poll::fromJson(parsedPollRecord(input));
    }

    void defaultsAndDerivedValues()
    {
        const Poll empty = Poll::fromJson(parsedPollRecord(R"({"id":"p1","question":"Tea?"})"));
        QVERIFY(empty.options().isEmpty());
        QVERIFY(empty.myVotes().isEmpty());
        QCOMPARE(empty.totalVotes(), 0);
        QVERIFY(!empty.endsAt());
        QVERIFY(!empty.multiple());
        QCOMPARE(empty.toString(), QStringLiteral("Poll(id: p1, question: Tea?)"));

        const Poll poll = Poll::fromJson(
            parsedPollRecord(R"({"id":"p1","my_votes":[7,"o2"],"ends_at":"2024-03-01T12:00:00+01:00",)"
                             R"("options":[{"id":"o1","count":2},{"id":"o2","count":5,"voters":["u1","u2"]}]})"));
        // The total adds the option counts, 2 + 5 = 7. It doesn't use the voter lists: o2 names
        // two voters but counts five.
        QCOMPARE(poll.totalVotes(), 7);
        // Elements of my_votes are turned into text, so the number 7 becomes "7", although a
        // number in question fails.
        QCOMPARE(poll.myVotes(), (QStringList{QStringLiteral("7"), QStringLiteral("o2")}));
        // Noon at an offset of +01:00 is 11:00 in UTC.
        QCOMPARE(poll.endsAt()->time()->toUTC(), QDateTime(QDate(2024, 3, 1), QTime(11, 0), Qt::UTC));
        QCOMPARE(poll.options().at(1).toString(), QStringLiteral("PollOption(id: o2, text: , count: 5)"));
    }

    void roundTripWritesEveryKey()
    {
        // Every key the record writes is present here with a value, so a key that toJson drops,
        // adds or changes makes the texts differ.
        const Json full = parsedPollRecord(
            R"({"id":"p1","message_id":"m1","channel_id":"c1","author_id":"u1","question":"Tea?","multiple":true,)"
            R"("ends_at":"2024-03-01T12:00:00Z","created_at":"2024-02-01T12:00:00Z","edited_at":"2024-02-02T12:00:00Z",)"
            R"("options":[{"id":"o1","poll_id":"p1","text":"Yes","position":0,"count":2,"voters":["u1","u2"]},)"
            R"({"id":"o2","poll_id":"p1","text":"No","position":1,"count":0,"voters":[]}],"my_votes":["o1"]})");
        const Poll poll = Poll::fromJson(full);
        QCOMPARE(shownPollRecord(poll.toJson()), shownPollRecord(full));
        // The written form has to pass the strict reader again and come out the same.
        QCOMPARE(shownPollRecord(Poll::fromJson(poll.toJson()).toJson()), shownPollRecord(full));

        // Absent times are written as null and read back as absent.
        const Json open = Poll::fromJson(parsedPollRecord(R"({"id":"p2"})")).toJson();
        QCOMPARE(shownPollRecord(open["ends_at"]), QStringLiteral("null"));
        // An absent created_at is written as an empty string, whereas ends_at becomes null. The
        // two must not be treated alike when the output changes.
        QCOMPARE(shownPollRecord(open["created_at"]), QStringLiteral("\"\""));
        QVERIFY(!Poll::fromJson(open).endsAt());
    }

    void equalityAndCopyWith()
    {
        const Poll a =
            Poll::fromJson(parsedPollRecord(R"({"id":"p1","options":[{"id":"o1","count":1}],"my_votes":["o1"]})"));
        const Poll b = Poll::fromJson(parsedPollRecord(R"({"id":"p1","options":[{"id":"o1","count":9}]})"));
        // The polls share an id but differ in counts and votes, and they still compare equal. The
        // checks further down therefore look at single members, since comparing whole polls would
        // not notice a wrong count or vote.
        QCOMPARE(a, b);
        // Equal polls need equal hashes, or a QHash or QSet would treat them as different keys.
        QCOMPARE(qHash(a), qHash(b));

        // An empty list that is given clears the votes, while a member left out of the braces
        // keeps its old value, as the call with {} below shows.
        const Poll cleared = a.copyWith({.myVotes = QStringList{}});
        QVERIFY(cleared.myVotes().isEmpty());
        QCOMPARE(cleared.options().at(0).count(), 1);
        // The server's new version keeps the user's own votes.
        const Poll merged = b.copyWith({.myVotes = a.myVotes()});
        QCOMPARE(merged.myVotes(), QStringList{QStringLiteral("o1")});
        // The count of 9 comes from b and the vote from a, so replacing the votes leaves the
        // options untouched.
        QCOMPARE(merged.totalVotes(), 9);
        QCOMPARE(a.copyWith({}).myVotes(), a.myVotes());
    }
};
VEBRIN_TEST(TestPollRecords)

#include "poll_record_test.moc"
