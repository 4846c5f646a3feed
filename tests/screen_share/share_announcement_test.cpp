// The layer announcement as written from a profile and as read from a peer's attribute.
#include <QtTest>

#include "core/screen_share/share_announcement.h"
#include "share_test_types.h"
#include "test_registry.h"

using namespace screen_share;

namespace {
using Attribute = std::optional<QString>;

// "WxH@bit/s" of each layer, in announcement order.
QString announced(const ScreenShareAnnouncement &a)
{
    QStringList out;
    for (const ScreenShareLayerInfo &l : a.layers)
        out << QStringLiteral("%1x%2@%3").arg(l.width).arg(l.height).arg(l.bitrate);
    return out.join(QLatin1Char(' '));
}
} // namespace

// Mostly table tests: a _data slot fills rows, and the slot of the same name without the suffix
// runs once per row. They cover writing and reading the attribute, then picking a layer for a
// view, then the bookkeeping that decides when that layer is asked for. The later tests lean on
// the earlier rules, since RemoteShares takes its layers from the same attribute text.
class TestShareAnnouncement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromProfile_data()
    {
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<int>("fps");
        QTest::addColumn<QString>("value");
        // Each layer halves both sides of the one before: 1920, 960, 480. The order is part of the
        // format, because substream numbers are counted from the end of this list.
        QTest::newRow("three layers, top first") << "1080p" << 30 << "1920x1080@5000,960x540@1400,480x270@600";
        QTest::newRow("360p alone") << "360p" << 30 << "640x360@1000";
    }
    void fromProfile()
    {
        QFETCH(QString, resolution);
        QFETCH(int, fps);
        QFETCH(QString, value);
        const auto a = ScreenShareAnnouncement::fromProfile(
            ScreenShareProfile::resolve(fps, ScreenShareOptimizeFor::motion, resolution));
        // Encoding turns bit/s into kbit/s, so the read-back below holds only while the profile's
        // bitrates are whole thousands.
        QCOMPARE(a.encode(), value);
        // What is written reads back as itself.
        QCOMPARE(ScreenShareAnnouncement::parse(value), std::optional(a));
    }

    // kbit/s on the wire are rounded half up.
    void rounding_data()
    {
        QTest::addColumn<qint64>("bitrate");
        QTest::addColumn<QString>("value");
        // 1400499 / 1000 is 1400.499 and goes down to 1400; the next row is exactly 1400.5 and
        // goes up to 1401. Together they pin the turning point.
        QTest::newRow("499 above") << qint64(1400499) << "2x2@1400";
        QTest::newRow("500 above") << qint64(1400500) << "2x2@1401";
    }
    void rounding()
    {
        QFETCH(qint64, bitrate);
        QFETCH(QString, value);
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the commas in {2, 2, bitrate} would split the macro's arguments.
        QCOMPARE((ScreenShareAnnouncement{{{2, 2, bitrate}}}).encode(), value);
    }

    void parse_data()
    {
        // The column's type must be the very one QFETCH names below. An optional keeps a missing
        // attribute apart from one that is present but empty.
        QTest::addColumn<Attribute>("value");
        QTest::addColumn<QString>("layers"); // empty: nothing
        // The wire carries kbit/s and the parsed layer holds bit/s, so 5000 becomes 5000000.
        QTest::newRow("two layers") << Attribute("1920x1080@5000,960x540@1400") << "1920x1080@5000000 960x540@1400000";
        QTest::newRow("spaces around pieces")
            << Attribute(" 1920x1080@5000 ,\t960x540@1400 ") << "1920x1080@5000000 960x540@1400000";
        QTest::newRow("smallest allowed") << Attribute("1x1@1") << "1x1@1000";
        QTest::newRow("largest allowed") << Attribute("16384x16384@1000000") << "16384x16384@1000000000";
        QTest::newRow("missing") << Attribute() << "";
        QTest::newRow("empty") << Attribute("") << "";
        // One bad piece rejects the whole announcement, even when the pieces before it are good.
        // No partial list of layers is returned.
        QTest::newRow("trailing comma") << Attribute("1920x1080@5000,") << "";
        QTest::newRow("upper-case X") << Attribute("1920X1080@5000") << "";
        QTest::newRow("zero width") << Attribute("0x1080@5000") << "";
        QTest::newRow("zero rate") << Attribute("1920x1080@0") << "";
        QTest::newRow("bad second piece") << Attribute("1920x1080@5000,960x540") << "";
        QTest::newRow("sign") << Attribute("+1920x1080@5000") << "";
        // The rate uses digits that Unicode counts as decimal but that are not ASCII 0 to 9; they
        // are refused.
        QTest::newRow("other digits") << Attribute(QStringLiteral("1920x1080@٥٠٠٠")) << "";
        // About 1e20, while a signed 64-bit integer ends near 9.2e18: the number must be refused,
        // not wrapped or clamped.
        QTest::newRow("past 64 bits") << Attribute("1920x1080@99999999999999999999") << "";
        QTest::newRow("side above 16384") << Attribute("16385x1080@5000") << "";
        // Both sides are within range here (16384 is still allowed), so only the rate, one above
        // the limit, can cause the refusal.
        QTest::newRow("rate above a million kbit/s") << Attribute("1920x16384@1000001") << "";
    }
    void parse()
    {
        QFETCH(Attribute, value);
        QFETCH(QString, layers);
        const auto a = ScreenShareAnnouncement::parse(value);
        // A refused value gives a null QString, which Qt compares equal to the empty text in the
        // table.
        QCOMPARE(a ? announced(*a) : QString(), layers);
        if (a)
            QCOMPARE(a->top().width, a->layers.first().width);
    }

    // A viewer asks for the smallest layer that covers its view.
    void aViewTakesTheLayerThatCoversIt_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QSize>("view");
        QTest::addColumn<int>("substream");
        const QString three = QStringLiteral("1920x1080@5000,960x540@1400,480x270@600");
        // Substreams count upwards from the smallest layer, the reverse of the announcement:
        // 480x270 is last in the text and is substream 0.
        QTest::newRow("a small tile: the quarter") << three << QSize(320, 180) << 0;
        QTest::newRow("exactly the quarter") << three << QSize(480, 270) << 0;
        // 481 is wider than 480, so the smallest layer no longer covers the view and 960x540 is
        // next.
        QTest::newRow("one pixel wider: the half") << three << QSize(481, 270) << 1;
        // Both sides have to be covered: 900 fits into 960, but 600 is more than 540.
        QTest::newRow("taller than the half: the top") << three << QSize(900, 600) << 2;
        // No layer covers 2560x1440, so the choice falls back to the largest one.
        QTest::newRow("full screen: the top") << three << QSize(2560, 1440) << 2;
        // A default QSize is invalid (-1 by -1) and stands for a view that is not drawn.
        QTest::newRow("not shown: the lowest") << three << QSize() << 0;
        QTest::newRow("one layer: it") << QStringLiteral("1280x720@3000") << QSize(1920, 1080) << 0;
    }
    void aViewTakesTheLayerThatCoversIt()
    {
        QFETCH(QString, value);
        QFETCH(QSize, view);
        QFETCH(int, substream);
        const auto a = ScreenShareAnnouncement::parse(value);
        // QVERIFY leaves the function when it fails, so the dereference below is not reached with
        // an empty optional.
        QVERIFY(a);
        QCOMPARE(substreamForView(*a, view), substream);
    }

    // The layer of each share goes to the server once per change; a refused one is asked again,
    // and a share that went is asked afresh.
    void aLayerIsAskedOncePerChange()
    {
        LayerAsks asks;
        QStringList sent;
        // Captured by reference, so flipping it later changes how the callback answers in the
        // following asks.
        bool takes = true;
        const auto ask = [&](const char *who, int layer) {
            asks.ask(QString::fromLatin1(who), layer, [&](int l) {
                sent << QStringLiteral("%1:%2").arg(QLatin1String(who)).arg(l);
                return takes;
            });
        };
        ask("bea", 0);
        ask("bea", 0);
        ask("cy", 0);
        ask("bea", 2);
        ask("bea", 2);
        // Five asks make three sends: the repeats of bea:0 and bea:2 are dropped, and cy's layer
        // is tracked apart from bea's.
        QCOMPARE(sent, (QStringList{"bea:0", "cy:0", "bea:2"}));
        QCOMPARE(asks.taken(QStringLiteral("bea")), std::optional<int>(2));
        sent.clear();
        takes = false;
        ask("bea", 1);
        ask("bea", 1);
        // A refusal is not remembered as taken, so the same layer is sent again, while the last
        // accepted layer, 2, stays on record.
        QCOMPARE(sent, (QStringList{"bea:1", "bea:1"}));
        QCOMPARE(asks.taken(QStringLiteral("bea")), std::optional<int>(2));
        sent.clear();
        takes = true;
        asks.forget(QStringLiteral("cy"));
        QCOMPARE(asks.taken(QStringLiteral("cy")), std::nullopt);
        // Layer 0 was accepted for cy before. It is sent again only because forget() dropped that
        // record.
        ask("cy", 0);
        QCOMPARE(sent, QStringList{"cy:0"});
    }

    // A member's next share is asked its layer afresh however the last one ended; while it goes on,
    // the same announcement and view ask nothing more.
    void aNewShareIsAskedItsLayerAfresh_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("sent");
        // Announced before it is drawn: the lowest layer, then the top once drawn at full size.
        QTest::newRow("still sharing") << "" << QStringList{"bea:0", "bea:2"};
        // The view size outlives the share: the second announcement already knows the full-size
        // view and asks for 2 straight away, without passing through 0.
        QTest::newRow("its feed ended") << "ended" << QStringList{"bea:0", "bea:2", "bea:2"};
        QTest::newRow("the announcement withdrawn") << "withdrawn" << QStringList{"bea:0", "bea:2", "bea:2"};
        QTest::newRow("a malformed announcement") << "malformed" << QStringList{"bea:0", "bea:2", "bea:2"};
        // Gone from the room, its view size goes too: the lowest layer until it is drawn again.
        QTest::newRow("its sharer left") << "left" << QStringList{"bea:0", "bea:2", "bea:0", "bea:2"};
    }
    void aNewShareIsAskedItsLayerAfresh()
    {
        QFETCH(QString, end);
        QFETCH(QStringList, sent);
        QStringList asked;
        // The callback accepts every ask, so each repeated entry in the list comes from a
        // forgotten share and not from a retry.
        RemoteShares shares([&](const QString &who, int layer) {
            asked << QStringLiteral("%1:%2").arg(who).arg(layer);
            return true;
        });
        const QString bea = QStringLiteral("bea");
        const QString layers = QStringLiteral("1920x1080@5000,960x540@1400,480x270@600");
        const QSize full(1920, 1080);
        // announce() answers whether the stored attribute changed, which the checks further down
        // rely on.
        QVERIFY(shares.announce(bea, layers));
        shares.setViewSize(bea, full);
        if (end == QLatin1String("ended"))
            shares.ended(bea);
        else if (end == QLatin1String("withdrawn"))
            QVERIFY(shares.announce(bea, QString()));
        else if (end == QLatin1String("malformed"))
            QVERIFY(shares.announce(bea, QStringLiteral("1920x1080")));
        else if (end == QLatin1String("left"))
            shares.left(bea);
        // Each way of ending removes the stored attribute; malformed text is treated like a
        // withdrawal and is not kept.
        QCOMPARE(shares.attributes().contains(bea), end.isEmpty());
        // The same text counts as a change only if the share had ended. While it goes on, this
        // call returns false and asks nothing.
        QCOMPARE(shares.announce(bea, layers), !end.isEmpty());
        // Repeating the size matters only after left(), which dropped it; in the other rows the
        // layer is already 2 and nothing more is asked.
        shares.setViewSize(bea, full);
        QCOMPARE(asked, sent);
        QCOMPARE(shares.asked(bea), std::optional<int>(2));
    }
};

VEBRIN_TEST(TestShareAnnouncement)
#include "share_announcement_test.moc"
