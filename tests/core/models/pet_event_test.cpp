// Pet event records and the account-id test.
#include <QtTest>

#include "core/base/json.h"
#include "core/models/pet_event.h"
#include "test_registry.h"

namespace {
// Fixtures are written with single quotes (moc misreads JSON inside raw string literals).
Json parsedPetEvent(QByteArray text)
{
    // The parameter is a copy, so the replacement leaves the caller's bytes alone. Every single
    // quote becomes a double quote, so a fixture value can't hold an apostrophe without breaking
    // the JSON.
    return Json::parse(text.replace('\'', '"').toStdString());
}

// Keeps an absent number ("-") apart from a real zero ("0"), which the number rows depend on.
QString orDash(const std::optional<qint64> &v)
{
    return v ? QString::number(*v) : QStringLiteral("-");
}
} // namespace

// Qt Test runs a slot ending in _data first and then calls the slot of the same name once per row.
// The names have to stay paired, and the column names have to match the QFETCH names.
class TestPetEvent : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noEvent_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("text") << QByteArray("'hatched'");
        // A well-formed event inside an array still gives nothing, because the top level itself
        // has to be an object.
        QTest::newRow("array") << QByteArray("[{'kind':'fed'}]");
        QTest::newRow("no kind") << QByteArray("{'pet':'Mo'}");
        QTest::newRow("empty kind") << QByteArray("{'kind':''}");
        QTest::newRow("numeric kind") << QByteArray("{'kind':3}");
        QTest::newRow("null") << QByteArray("null");
    }
    void noEvent()
    {
        QFETCH(QByteArray, input);
        QVERIFY(!PetEvent::tryParse(parsedPetEvent(input)));
    }

    void numbers_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("positive"); // as count, number and answer
        QTest::addColumn<QString>("online");
        QTest::newRow("3") << QByteArray("3") << "3"
                           << "3";
        QTest::newRow("2.9") << QByteArray("2.9") << "2"
                             << "2";
        // The sign is judged on the real number and the cut comes after it: 0.5 counts as positive
        // and becomes 0, whereas a plain 0 in the next row is refused by the three positive
        // fields.
        QTest::newRow("0.5") << QByteArray("0.5") << "0"
                             << "0";
        QTest::newRow("0") << QByteArray("0") << "-"
                           << "0";
        QTest::newRow("-1") << QByteArray("-1") << "-"
                            << "-";
        // Cutting first would turn -0.5 into 0, which online accepts. The "-" expected here pins
        // the order: sign check, then cut.
        QTest::newRow("-0.5") << QByteArray("-0.5") << "-"
                              << "-";
        QTest::newRow("text 3") << QByteArray("'3'") << "-"
                                << "-";
    }
    void numbers()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, positive);
        QFETCH(QString, online);
        // The value goes in without added quotes, so the row decides its JSON kind; the text row
        // brings its own quotes. All four fields get the same value, and only online takes zero.
        const auto e = PetEvent::tryParse(parsedPetEvent("{'kind':'game','count':" + value + ",'number':" + value +
                                                         ",'answer':" + value + ",'online':" + value + "}"));
        QVERIFY(e);
        QCOMPARE(orDash(e->count()), positive);
        QCOMPARE(orDash(e->number()), positive);
        QCOMPARE(orDash(e->answer()), positive);
        QCOMPARE(orDash(e->online()), online);
    }

    void shapes_data()
    {
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("options");
        QTest::newRow("pair") << QByteArray("'range':[1,10],'options':['red','blue']") << "1..10"
                              << "red,blue";
        // Both ends are cut toward zero (1.9 to 1, -2.5 to -2), and the second may be smaller than
        // the first. The absent options key reads as an empty list.
        QTest::newRow("reals cut") << QByteArray("'range':[1.9,-2.5]") << "1..-2"
                                   << "";
        QTest::newRow("three") << QByteArray("'range':[1,2,3],'options':['a','b','c']") << "-"
                               << "";
        QTest::newRow("one") << QByteArray("'range':[1],'options':['a']") << "-"
                             << "";
        // One bad element discards the whole pair: the text '2' drops the range and the empty
        // string drops both options.
        QTest::newRow("text element") << QByteArray("'range':[1,'2'],'options':['a','']") << "-"
                                      << "";
        QTest::newRow("not arrays") << QByteArray("'range':{'a':1},'options':'a,b'") << "-"
                                    << "";
    }
    void shapes()
    {
        QFETCH(QByteArray, members);
        QFETCH(QString, range);
        QFETCH(QString, options);
        const auto e = PetEvent::tryParse(parsedPetEvent("{'kind':'guess'," + members + "}"));
        QVERIFY(e);
        QCOMPARE(e->range() ? QStringLiteral("%1..%2").arg(e->range()->first).arg(e->range()->second)
                            : QStringLiteral("-"),
                 range);
        QCOMPARE(e->options().join(u','), options);
    }

    void textsListsAndLeaderboard()
    {
        const auto e = PetEvent::tryParse(parsedPetEvent(
            "{'kind':'visit','actor':'u1','pet':5,'trick':'','until':'2024-05-01T10:00:00Z','from':'s2',"
            "'visitor':7,'players':['u1','',3,'u2'],'result':'win','top':[{'user_id':'a','count':3},{'count':2},"
            "{'user_id':'','count':1},{'user_id':'b','count':'4'},{'user_id':'c','count':2.7},'x']}"));
        QVERIFY(e);
        QCOMPARE(e->kind(), QStringLiteral("visit"));
        QCOMPARE(e->actor(), std::optional<QString>(QStringLiteral("u1")));
        // pet is the number 5 here. It reads as an empty string, not as a failure, while the empty
        // trick and the numeric visitor read as absent.
        QVERIFY(e->pet().isEmpty());
        QVERIFY(!e->trick());
        QVERIFY(!e->visitor());
        QCOMPARE(*e->until()->time(), QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
        // Bad players are dropped one by one and the rest keep their order, unlike range and
        // options, where one bad element costs the whole pair.
        QCOMPARE(e->players(), (QStringList{QStringLiteral("u1"), QStringLiteral("u2")}));
        // Six entries go in and two survive, a and c. The others lack a user_id, have an empty
        // one, give the count as text, or aren't objects.
        QCOMPARE(e->top().size(), 2);
        QCOMPARE(e->top().at(0).userId, QStringLiteral("a"));
        QCOMPARE(e->top().at(1).userId, QStringLiteral("c"));
        // The count 2.7 is cut to 2, the same way as the single numbers.
        QCOMPARE(e->top().at(1).count, 2);
        QCOMPARE(PetEvent::tryParse(parsedPetEvent("{'kind':'named','pet':''}"))->pet(), QString());
        QCOMPARE(PetEvent::tryParse(parsedPetEvent("{'kind':'named','pet':'Mo'}"))->pet(), QStringLiteral("Mo"));
        // A list field of the wrong kind doesn't cost the event: it still parses, and players is
        // simply empty.
        QVERIFY(PetEvent::tryParse(parsedPetEvent("{'kind':'fed','players':'u1','top':{}}"))->players().isEmpty());
    }

    void accountIds()
    {
        QVERIFY(!isAccountId(QString()));
        QVERIFY(!isAccountId(QStringLiteral("00000000-0000-0000-0000-000000000000")));
        QVERIFY(isAccountId(QStringLiteral("00000000-0000-0000-0000-000000000001")));
        // An id doesn't need the shape of a UUID.
        QVERIFY(isAccountId(QStringLiteral("u1")));
    }
};
VEBRIN_TEST(TestPetEvent)

#include "pet_event_test.moc"
