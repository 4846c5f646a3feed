// Swing packets: what a receiver refuses whole, what it reads, the text an own swing sends; the
// combo counter's numbering of own and received swings; the limiter's burst and refill, and the
// chart's acceptance of received swings from a fake link on a set clock.
#include <QtTest>

#include "bubble_fixture.h"
#include "core/base/json.h"
#include "core/voice_view/bubble_packet.h"
#include "test_registry.h"

using namespace bubbletest;
using namespace voice_view;

namespace {
// A packet of exactly `chars` characters: a valid one padded with spaces.
QString bubblePaddedPacket(int chars)
{
    QString text = QStringLiteral(R"({"t":"s","to":"b","combo":1})");
    return text + QString(chars - text.size(), QLatin1Char(' '));
}
QString bubbleAreaOf(int n)
{
    QStringList ids;
    for (int i = 0; i < n; ++i)
        ids << QStringLiteral("\"m%1\"").arg(i);
    return ids.join(QLatin1Char(','));
}
} // namespace

class TestBubblePacket : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("combo");
        QTest::addColumn<QStringList>("area");
        QTest::newRow("plain") << QStringLiteral(R"({"t":"s","to":"b","combo":2})") << true << "b" << 2 << QStringList();
        QTest::newRow("1400 characters") << bubblePaddedPacket(1400) << true << "b" << 1 << QStringList();
        QTest::newRow("1401 characters") << bubblePaddedPacket(1401) << false << "" << 0 << QStringList();
        QTest::newRow("an extra key") << QStringLiteral(R"({"t":"s","to":"b","combo":1,"x":0})") << false << "" << 0
                                      << QStringList();
        QTest::newRow("combo 0") << QStringLiteral(R"({"t":"s","to":"b","combo":0})") << false << "" << 0 << QStringList();
        QTest::newRow("combo 4") << QStringLiteral(R"({"t":"s","to":"b","combo":4})") << false << "" << 0 << QStringList();
        QTest::newRow("combo \"2\"") << QStringLiteral(R"({"t":"s","to":"b","combo":"2"})") << false << "" << 0
                                     << QStringList();
        QTest::newRow("combo 2.0") << QStringLiteral(R"({"t":"s","to":"b","combo":2.0})") << false << "" << 0
                                   << QStringList();
        QTest::newRow("no combo") << QStringLiteral(R"({"t":"s","to":"b"})") << false << "" << 0 << QStringList();
        QTest::newRow("8 area entries") << QStringLiteral(R"({"t":"s","to":"","combo":1,"area":[%1]})").arg(bubbleAreaOf(8))
                                        << true << "" << 1
                                        << QStringList{"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7"};
        QTest::newRow("9 area entries") << QStringLiteral(R"({"t":"s","to":"","combo":1,"area":[%1]})").arg(bubbleAreaOf(9))
                                        << false << "" << 0 << QStringList();
        QTest::newRow("a repeated identity") << QStringLiteral(R"({"t":"s","to":"","combo":1,"area":["a","a"]})")
                                             << false << "" << 0 << QStringList();
        QTest::newRow("an empty identity") << QStringLiteral(R"({"t":"s","to":"","combo":1,"area":[""]})") << false
                                           << "" << 0 << QStringList();
        QTest::newRow("a number in the area") << QStringLiteral(R"({"t":"s","to":"","combo":1,"area":["a",3]})")
                                              << false << "" << 0 << QStringList();
        QTest::newRow("area null, no target") << QStringLiteral(R"({"t":"s","to":"","combo":3,"area":null})") << true
                                              << "" << 3 << QStringList();
        QTest::newRow("area not a list") << QStringLiteral(R"({"t":"s","to":"","combo":1,"area":"a"})") << false << ""
                                         << 0 << QStringList();
        QTest::newRow("target of 129 characters")
            << QStringLiteral(R"({"t":"s","to":"%1","combo":1})").arg(QString(129, QLatin1Char('x'))) << false << ""
            << 0 << QStringList();
        QTest::newRow("target not a text") << QStringLiteral(R"({"t":"s","to":5,"combo":1})") << false << "" << 0
                                           << QStringList();
        QTest::newRow("no target key") << QStringLiteral(R"({"t":"s","combo":1})") << false << "" << 0 << QStringList();
        QTest::newRow("another type") << QStringLiteral(R"({"t":"p","to":"b","combo":1})") << false << "" << 0
                                      << QStringList();
        QTest::newRow("a list") << QStringLiteral(R"([{"t":"s","to":"b","combo":1}])") << false << "" << 0
                                << QStringList();
        QTest::newRow("not JSON") << QStringLiteral(R"({"t":"s","to":"b","combo":1)") << false << "" << 0
                                  << QStringList();
    }
    void decode()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, to);
        QFETCH(int, combo);
        QFETCH(QStringList, area);
        const auto swing = BubbleSwing::decode(text);
        QCOMPARE(swing.has_value(), accepted);
        if (!swing)
            return;
        QCOMPARE(swing->to.value_or(QString()), to);
        QCOMPARE(swing->to.has_value(), !to.isEmpty());
        QCOMPARE(swing->combo, combo);
        QCOMPARE(swing->area, area);
    }

    void encodeInKeyOrder_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("combo");
        QTest::addColumn<QStringList>("area");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a first swing") << "u2" << 1 << QStringList() << R"({"t":"s","to":"u2","combo":1})";
        QTest::newRow("a whirl at nobody") << "" << 2 << QStringList{"a", "b"}
                                           << R"({"t":"s","to":"","combo":2,"area":["a","b"]})";
    }
    void encodeInKeyOrder()
    {
        QFETCH(QString, to);
        QFETCH(int, combo);
        QFETCH(QStringList, area);
        QFETCH(QString, expected);
        const BubbleSwing swing{to.isEmpty() ? std::nullopt : std::optional<QString>(to), combo, area};
        // Receivers parse, they do not compare bytes: compare what a parser sees, keys in order.
        const auto parsed = json::parse(swing.encode().toUtf8());
        QVERIFY(parsed);
        QCOMPARE(json::dumpText(*parsed), expected);
        QCOMPARE(BubbleSwing::decode(swing.encode()), std::optional<BubbleSwing>(swing));
    }

    void ownCombos_data()
    {
        QTest::addColumn<double>("gap");
        QTest::addColumn<QList<int>>("numbers");
        QTest::newRow("1 s apart") << 1.0 << QList<int>{1, 2, 3, 1};
        QTest::newRow("1.5 s apart") << 1.5 << QList<int>{1, 2, 3};
        QTest::newRow("1.6 s apart") << 1.6 << QList<int>{1, 1};
    }
    void ownCombos()
    {
        QFETCH(double, gap);
        QFETCH(QList<int>, numbers);
        BubbleComboCounter counter;
        QList<int> got;
        for (qsizetype i = 0; i < numbers.size(); ++i)
            got << counter.next(10 + gap * double(i));
        QCOMPARE(got, numbers);
    }

    void receivedCombos_data()
    {
        QTest::addColumn<QList<int>>("claims");
        QTest::addColumn<double>("gap");
        QTest::addColumn<QList<int>>("played");
        QTest::newRow("a first swing plays as 1") << QList<int>{3} << 1.0 << QList<int>{1};
        QTest::newRow("3 after 1 and 2 within 1.85 s") << QList<int>{1, 2, 3} << 1.85 << QList<int>{1, 2, 3};
        QTest::newRow("beyond the grace") << QList<int>{1, 2} << 1.86 << QList<int>{1, 1};
        QTest::newRow("a lower claim stays lower") << QList<int>{1, 1, 3} << 0.5 << QList<int>{1, 1, 2};
        QTest::newRow("after a finisher") << QList<int>{1, 2, 3, 3} << 0.5 << QList<int>{1, 2, 3, 1};
    }
    void receivedCombos()
    {
        QFETCH(QList<int>, claims);
        QFETCH(double, gap);
        QFETCH(QList<int>, played);
        BubbleComboCounter counter;
        QList<int> got;
        for (qsizetype i = 0; i < claims.size(); ++i)
            got << counter.accept(claims[i], 5 + gap * double(i));
        QCOMPARE(got, played);
    }

    void limiterBurstAndRefill()
    {
        BubbleEventLimiter limiter;
        int played = 0;
        for (int i = 0; i < 9; ++i)
            played += limiter.allow(QStringLiteral("b"), 1.0 + i * 0.001) ? 1 : 0;
        QCOMPARE(played, 8);
        QVERIFY(!limiter.allow(QStringLiteral("b"), 1.1));
        QVERIFY(limiter.allow(QStringLiteral("b"), 1.35));
        QVERIFY(!limiter.allow(QStringLiteral("b"), 1.36));
        QVERIFY(limiter.allow(QStringLiteral("c"), 1.36)); // each sender has a bucket of its own
        limiter.retain({QStringLiteral("c")});
        QCOMPARE(limiter.senders(), 1);
        limiter.retain({});
        QCOMPARE(limiter.senders(), 0);
    }

    // What the chart does with packets from the fake link.
    void chartAccepts_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plays");
        QTest::newRow("a swing at me") << "b" << R"({"t":"s","to":"me","combo":1})" << true;
        QTest::newRow("a swing at another") << "b" << R"({"t":"s","to":"c","combo":1})" << true;
        QTest::newRow("a swing at nobody") << "b" << R"({"t":"s","to":"","combo":1})" << true;
        QTest::newRow("from myself") << "me" << R"({"t":"s","to":"b","combo":1})" << false;
        QTest::newRow("from an absent member") << "z" << R"({"t":"s","to":"b","combo":1})" << false;
        QTest::newRow("at the sender") << "b" << R"({"t":"s","to":"b","combo":1})" << false;
        QTest::newRow("at an absent member") << "b" << R"({"t":"s","to":"z","combo":1})" << false;
        QTest::newRow("malformed") << "b" << R"({"t":"s","to":"c","combo":9})" << false;
    }
    void chartAccepts()
    {
        QFETCH(QString, sender);
        QFETCH(QString, text);
        QFETCH(bool, plays);
        ChartRig rig;
        rig.members({QStringLiteral("me"), QStringLiteral("b"), QStringLiteral("c")});
        rig.chart.tick();
        rig.link->deliver(sender, text);
        QCOMPARE(rig.chart.attackOf(sender) != nullptr, plays);
        QVERIFY(rig.link->sent.isEmpty());
    }

    void chartDropsWhilePaused()
    {
        ChartRig rig;
        rig.members({QStringLiteral("me"), QStringLiteral("b")});
        rig.chart.tick();
        rig.chart.setPaused(true);
        rig.link->deliver(QStringLiteral("b"), QStringLiteral(R"({"t":"s","to":"me","combo":1})"));
        QVERIFY(!rig.chart.attackOf(QStringLiteral("b")));
    }

    void burstOfNinePlaysEight()
    {
        ChartRig rig;
        rig.members({QStringLiteral("me"), QStringLiteral("b")});
        rig.chart.tick();
        const QString swing = QStringLiteral(R"({"t":"s","to":"me","combo":1})");
        QSignalSpy started(&rig.chart, &BubbleChart::attackStarted);
        // A swing that plays starts afresh (elapsed 0); a step between tells the next one apart.
        const auto deliverPlays = [&] {
            rig.link->deliver(QStringLiteral("b"), swing);
            const BubbleAttack *a = rig.chart.attackOf(QStringLiteral("b"));
            const bool played = a && a->elapsed == 0;
            rig.chart.motionStep();
            rig.ms += 1;
            return played;
        };
        int played = 0;
        for (int i = 0; i < 9; ++i)
            played += deliverPlays() ? 1 : 0;
        QCOMPARE(played, 8);
        QCOMPARE(started.size(), 8);
        rig.advance(0.25);
        QVERIFY(deliverPlays());
        QVERIFY(!deliverPlays());
        QCOMPARE(started.size(), 9);
    }

    void areaOrderDoesNotMatter()
    {
        // The same whirl with its area listed "b,a,c" and "c,a,b" hits the same bubbles at the same
        // moments: the blade's path orders the hits, not the packet.
        const auto hitsFor = [](const QString &area) {
            ChartRig rig;
            rig.members({QStringLiteral("me"), QStringLiteral("w"), QStringLiteral("a"), QStringLiteral("b"),
                         QStringLiteral("c")});
            rig.weapons.insert(QStringLiteral("w"), QStringLiteral("flail"));
            rig.place(QStringLiteral("me"), {500, 300});
            rig.place(QStringLiteral("w"), {300, 200});
            rig.place(QStringLiteral("a"), {340, 200});
            rig.place(QStringLiteral("b"), {300, 250});
            rig.place(QStringLiteral("c"), {260, 190});
            rig.link->deliver(QStringLiteral("w"), QStringLiteral(R"({"t":"s","to":"","combo":1,"area":%1})").arg(area));
            QStringList hits;
            if (const BubbleAttack *whirl = rig.chart.attackOf(QStringLiteral("w")))
                for (const BubblePendingHit &hit : whirl->hits)
                    hits << QStringLiteral("%1@%2").arg(hit.target).arg(hit.at, 0, 'f', 4);
            return hits;
        };
        const QStringList first = hitsFor(QStringLiteral(R"(["b","a","c"])"));
        QCOMPARE(first.size(), 3);
        QCOMPARE(hitsFor(QStringLiteral(R"(["c","a","b"])")), first);
        // In its second turn the blade, rising from 0.5 - 2 pi, passes b (below), c (behind), a (ahead).
        QVERIFY(first[0].startsWith(QLatin1String("b@")));
        QVERIFY(first[1].startsWith(QLatin1String("c@")));
        QVERIFY(first[2].startsWith(QLatin1String("a@")));
    }

    void areaOfASingleTargetWeaponIsIgnored()
    {
        ChartRig rig;
        rig.members({QStringLiteral("me"), QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("b")});
        rig.weapons.insert(QStringLiteral("s"), QStringLiteral("sword"));
        rig.chart.tick();
        rig.link->deliver(QStringLiteral("s"), QStringLiteral(R"({"t":"s","to":"a","combo":1,"area":["b","me"]})"));
        const BubbleAttack *swing = rig.chart.attackOf(QStringLiteral("s"));
        QVERIFY(swing);
        for (const BubblePendingHit &hit : swing->hits)
            QCOMPARE(hit.target, QStringLiteral("a"));
    }

    void whirlAreaDropsSenderAndAbsent()
    {
        ChartRig rig;
        rig.members({QStringLiteral("me"), QStringLiteral("w"), QStringLiteral("a")});
        rig.weapons.insert(QStringLiteral("w"), QStringLiteral("flail"));
        rig.chart.tick();
        rig.link->deliver(QStringLiteral("w"), QStringLiteral(R"({"t":"s","to":"","combo":1,"area":["w","z","a"]})"));
        const BubbleAttack *whirl = rig.chart.attackOf(QStringLiteral("w"));
        QVERIFY(whirl);
        QCOMPARE(whirl->hits.size(), std::size_t(1));
        QCOMPARE(whirl->hits.front().target, QStringLiteral("a"));
    }
};

VEBRIN_TEST(TestBubblePacket)
#include "bubble_packet_test.moc"
