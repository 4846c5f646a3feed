// Moving channels and categories: the new order and the saves it needs, with stored gaps and
// repeats, empty categories and out-of-range indexes.
#include <QtTest>

#include "core/base/json.h"
#include "core/channel_list/channel_reorder.h"
#include "test_registry.h"

using channel_reorder::moveCategory;
using channel_reorder::moveChannel;

namespace {

// "A:c1:0 B:c1:1 X::0" -> channels (an empty category is none).
QList<Channel> channelsOf(const QString &spec)
{
    // Each part is id:category:position and needs both colons, since all three fields are read by
    // index. L::0 gives channel L with no category at position 0.
    QList<Channel> list;
    for (const QString &part : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList f = part.split(QLatin1Char(':'));
        Json j{{"id", f[0]}, {"name", f[0]}, {"position", f[2].toLongLong()}};
        if (!f[1].isEmpty())
            j["category_id"] = f[1];
        list.append(Channel::fromJson(j));
    }
    return list;
}

// Writes the form that channelsOf reads, so an expected list can be compared as text and a
// mismatch shows ids, categories and positions together.
QString show(const QList<Channel> &list)
{
    QStringList parts;
    for (const Channel &c : list)
        parts << QStringLiteral("%1:%2:%3").arg(c.id(), c.categoryId().value_or(QString())).arg(c.position());
    return parts.join(QLatin1Char(' '));
}

// Uses the same form for the saves, with a null category shown as an empty middle field.
QString show(const QList<channel_reorder::ChannelPlacement> &placements)
{
    QStringList parts;
    for (const auto &p : placements)
        parts << QStringLiteral("%1:%2:%3").arg(p.id, p.categoryId.value_or(QString())).arg(p.position);
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Each data row gives the stored state, the move, the whole order afterwards and the saves. Saves
// are checked apart from the order because only entries whose category or position differs from
// the stored one may be saved.
class TestChannelReorder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void channelMoves_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("moving");
        QTest::addColumn<QString>("target"); // "" for no category
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("placements");

        const QString abc = QStringLiteral("A:k:0 B:k:1 C:k:2");
        QTest::newRow("own place: nothing to save") << abc << "B"
                                                    << "k" << 1 << abc << "";
        // The index counts places in the target category without the moving channel: taking A out
        // leaves B C, and index 2 puts it after both. All three positions change, so all three are
        // saved.
        QTest::newRow("first to last") << abc << "A"
                                       << "k" << 2 << "B:k:0 C:k:1 A:k:2"
                                       << "B:k:0 C:k:1 A:k:2";
        QTest::newRow("last to first") << abc << "C"
                                       << "k" << 0 << "C:k:0 A:k:1 B:k:2"
                                       << "C:k:0 A:k:1 B:k:2";
        // Index 99 is brought back to 2, the number of channels left in the category, which gives
        // the result of the first to last row.
        QTest::newRow("index past the end goes last") << abc << "A"
                                                      << "k" << 99 << "B:k:0 C:k:1 A:k:2"
                                                      << "B:k:0 C:k:1 A:k:2";
        QTest::newRow("negative index goes first") << abc << "C"
                                                   << "k" << -4 << "C:k:0 A:k:1 B:k:2"
                                                   << "C:k:0 A:k:1 B:k:2";
        // Saves are judged against the stored numbers, not against the old order: B goes from 7 to
        // 0, A from 3 to 1 and C from 9 to 2.
        QTest::newRow("stored gaps renumber every channel") << "A:k:3 B:k:7 C:k:9"
                                                            << "A"
                                                            << "k" << 1 << "B:k:0 A:k:1 C:k:2"
                                                            << "B:k:0 A:k:1 C:k:2";
        // C stays last, yet numbering from zero turns the stored 0, 0, 1 into 0, 1, 2. A already
        // has its number and is not saved.
        QTest::newRow("stored repeats renumber the repeated ones") << "A:k:0 B:k:0 C:k:1"
                                                                   << "C"
                                                                   << "k" << 2 << "A:k:0 B:k:1 C:k:2"
                                                                   << "B:k:1 C:k:2";
        // A is the first channel of category e. The gap it leaves in k is closed, B from 1 to 0
        // and C from 2 to 1, while X in m is not part of the move and is not saved.
        QTest::newRow("into an empty category; the source closes up") << "A:k:0 B:k:1 C:k:2 X:m:0"
                                                                      << "A"
                                                                      << "e" << 0 << "X:m:0 A:e:0 B:k:0 C:k:1"
                                                                      << "A:e:0 B:k:0 C:k:1";
        // B has position 1 before and after, so comparing positions alone would miss its save; the
        // changed category is what calls for it. E makes room, from 1 to 2, and D and A keep their
        // numbers.
        QTest::newRow("other category at the old index still saves") << "A:k:0 B:k:1 D:m:0 E:m:1"
                                                                     << "B"
                                                                     << "m" << 1 << "D:m:0 B:m:1 E:m:2 A:k:0"
                                                                     << "B:m:1 E:m:2";
        // B goes in front of L among the channels without a category, so L moves from 0 to 1 and
        // is saved too.
        QTest::newRow("out of every category saves a null category") << "A:k:0 B:k:1 L::0"
                                                                     << "B"
                                                                     << "" << 0 << "B::0 L::1 A:k:0"
                                                                     << "B::0 L::1";
        // Z is alone in its category at position 4. It keeps that number instead of becoming 0,
        // because only the source and target categories are renumbered.
        QTest::newRow("untouched categories keep stored values") << "A:k:0 B:k:5 Z:z:4"
                                                                 << "A"
                                                                 << "k" << 1 << "Z:z:4 B:k:0 A:k:1"
                                                                 << "B:k:0 A:k:1";
    }
    void channelMoves()
    {
        QFETCH(QString, before);
        QFETCH(QString, moving);
        QFETCH(QString, target);
        QFETCH(int, index);
        QFETCH(QString, after);
        QFETCH(QString, placements);
        const QList<Channel> input = channelsOf(before);
        const auto move = moveChannel(input, moving, target.isEmpty() ? std::nullopt : std::optional(target), index);
        QVERIFY(move);
        QCOMPARE(show(move->channels), after);
        QCOMPARE(show(move->placements), placements);
        // The expected side is parsed again from the text, so a change made to the list passed in
        // would show.
        QCOMPARE(show(input), show(channelsOf(before))); // the input is left alone
    }

    void unknownIdsChangeNothing()
    {
        // Both functions give an empty result for an id they do not find, also when the list
        // itself is empty.
        QVERIFY(!moveChannel(channelsOf(QStringLiteral("A:k:0")), QStringLiteral("nope"), QStringLiteral("k"), 0));
        QVERIFY(!moveCategory({}, QStringLiteral("nope"), 0));
    }

    void categoryMoves_data()
    {
        QTest::addColumn<QList<int>>("positions"); // stored positions of c0, c1, c2
        QTest::addColumn<QString>("moving");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("saves");
        QTest::newRow("last to first") << QList<int>{0, 1, 2} << "c2" << 0 << "c2 c0 c1"
                                       << "c2:0 c0:1 c1:2";
        QTest::newRow("own place") << QList<int>{0, 1, 2} << "c1" << 1 << "c0 c1 c2"
                                   << "";
        // c0 already stands at index 0, but 2, 4, 6 becomes 0, 1, 2, so a move to the own place
        // still saves all three.
        QTest::newRow("gaps all renumbered") << QList<int>{2, 4, 6} << "c0" << 0 << "c0 c1 c2"
                                             << "c0:0 c1:1 c2:2";
        QTest::newRow("clamped past the end") << QList<int>{0, 1, 2} << "c0" << 10 << "c1 c2 c0"
                                              << "c1:0 c2:1 c0:2";
    }
    void categoryMoves()
    {
        QFETCH(QList<int>, positions);
        QFETCH(QString, moving);
        QFETCH(int, index);
        QFETCH(QString, after);
        QFETCH(QString, saves);
        QList<Category> input;
        // The id comes from the index in the list, so the category with the first stored position
        // is c0.
        for (int i = 0; i < positions.size(); ++i)
            input << Category::fromJson(Json{{"id", QStringLiteral("c%1").arg(i)}, {"position", positions[i]}});
        const auto move = moveCategory(input, moving, index);
        QVERIFY(move);
        QStringList order, got;
        for (int i = 0; i < move->categories.size(); ++i) {
            order << move->categories[i].id();
            // After a move each category carries its own index as its position, including those
            // that needed no save.
            QCOMPARE(move->categories[i].position(), i);
        }
        for (const auto &p : move->positions)
            got << QStringLiteral("%1:%2").arg(p.id).arg(p.position);
        QCOMPARE(order.join(QLatin1Char(' ')), after);
        QCOMPARE(got.join(QLatin1Char(' ')), saves);
    }
};

VEBRIN_TEST(TestChannelReorder)
#include "reorder_test.moc"
