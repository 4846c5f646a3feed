// The message list's own rules without widgets: the prefix-sum height index and the selection
// transcript.
#include <QtTest>

#include "core/chat/chat_selection.h"
#include "core/chat/row_heights.h"
#include "test_registry.h"

using chat_selection::Part;
using chat_selection::Point;

Q_DECLARE_METATYPE(chat_selection::Point)

class TestChatListRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Offsets are prefix sums from the newest row; a height fix moves only the rows above it, and
    // a lookup finds the row whose span holds the offset (clamped at both ends).
    void heightIndex()
    {
        RowHeights h;
        QCOMPARE(h.rowAt(10), -1);
        h.assign({10, 20, 30, 40});
        QCOMPARE(h.total(), 100.0);
        QCOMPARE(h.offsetOf(0), 0.0);
        QCOMPARE(h.offsetOf(2), 30.0);
        QCOMPARE(h.rowAt(0), 0);
        QCOMPARE(h.rowAt(9.9), 0);
        QCOMPARE(h.rowAt(10), 1);
        QCOMPARE(h.rowAt(59), 2);
        QCOMPARE(h.rowAt(60), 3);
        QCOMPARE(h.rowAt(500), 3);
        QCOMPARE(h.rowAt(-5), 0);
        h.set(2, 5);
        QCOMPARE(h.offsetOf(2), 30.0); // below the fix: unchanged
        QCOMPARE(h.offsetOf(3), 35.0);
        QCOMPARE(h.total(), 75.0);
        h.set(0, 1);
        QCOMPARE(h.offsetOf(3), 26.0);
        QCOMPARE(h.rowAt(26), 3);
        h.reset(3, 8);
        QCOMPARE(h.total(), 24.0);
    }

    void transcript_data()
    {
        QTest::addColumn<Point>("from");
        QTest::addColumn<Point>("to");
        QTest::addColumn<QString>("copied");
        // Rows: 0 "Ann 12:00" / "first body"; 1 (continues the block) "second body";
        // 2 "Bob 12:07" / "third body".
        QTest::newRow("inside one body: exactly the characters")
            << Point{0, Part::body, 2} << Point{0, Part::body, 7} << QStringLiteral("rst b");
        QTest::newRow("order of the end points does not matter")
            << Point{0, Part::body, 7} << Point{0, Part::body, 2} << QStringLiteral("rst b");
        QTest::newRow("tail of one body into the head of the next in its block")
            << Point{0, Part::body, 6} << Point{1, Part::body, 6} << QStringLiteral("body\nsecond");
        QTest::newRow("across three messages with an author line between")
            << Point{0, Part::body, 6} << Point{2, Part::body, 5}
            << QStringLiteral("body\nsecond body\nBob 12:07\nthird");
        QTest::newRow("from an author line")
            << Point{0, Part::author, 0} << Point{0, Part::body, 5} << QStringLiteral("Ann 12:00\nfirst");
        QTest::newRow("a collapsed selection copies nothing")
            << Point{1, Part::body, 3} << Point{1, Part::body, 3} << QString();
    }
    void transcript()
    {
        QFETCH(Point, from);
        QFETCH(Point, to);
        QFETCH(QString, copied);
        const QList<chat_selection::RowTexts> rows{{QStringLiteral("Ann 12:00"), QStringLiteral("first body")},
                                                   {QString(), QStringLiteral("second body")},
                                                   {QStringLiteral("Bob 12:07"), QStringLiteral("third body")}};
        QCOMPARE(chat_selection::transcript(from, to, [&](int index) { return rows.at(index); }), copied);
    }
};

VEBRIN_TEST(TestChatListRules)
#include "chat_list_rules_test.moc"
