// The colour family of an id: the worked values, the band no hue may enter, surrogate pairs hashed
// unit by unit, and hues outside 0..360 reduced before they become colours.
#include <QtTest>

#include "core/servers/server_tint.h"
#include "test_registry.h"

using servers::ServerTint;

// Checks that a text's hue, its companion hue and the colours made from them stay at fixed values,
// so an id keeps its colour. The hash starts at 5381 and folds in one UTF-16 unit at a time; its
// remainder by 305, plus 80, modulo 360 lands in 80 to 359 or 0 to 24, which leaves the band out.
// The companion lies 38 degrees further on, or 38 back when that would enter the band.
class TestServerTint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void workedValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("second");
        QTest::addColumn<quint32>("bannerStart");
        QTest::addColumn<quint32>("bannerEnd");
        QTest::newRow("abc") << "abc" << 143.0 << 181.0 << 0xFF29D66Bu << 0xFF24BABCu;
        // 350 + 38 is 388, that is 28, inside the band, so the companion becomes 350 - 38 = 312.
        QTest::newRow("cm: the companion would fall in the band") << "cm" << 350.0 << 312.0 << 0xFFD62946u
                                                                  << 0xFFBC249Eu;
        // With nothing to fold in, the start value decides: 5381 % 305 is 196, and 196 + 80 is
        // 276.
        QTest::newRow("empty") << "" << 276.0 << 314.0 << 0xFF9129D6u << 0xFFBC2499u;
    }
    void workedValues()
    {
        QFETCH(QString, text);
        QFETCH(double, hue);
        QFETCH(double, second);
        QFETCH(quint32, bannerStart);
        QFETCH(quint32, bannerEnd);
        const ServerTint tint = ServerTint::of(text);
        QCOMPARE(tint.hue(), hue);
        QCOMPARE(tint.secondHue(), second);
        QCOMPARE(tint.bannerColors()[0].rgba(), bannerStart);
        QCOMPARE(tint.bannerColors()[1].rgba(), bannerEnd);
    }

    void avatarColours()
    {
        const ServerTint tint = ServerTint::of(QStringLiteral("abc"));
        QCOMPARE(tint.avatarForeground().rgba(), 0xFFCFFCE0u);
        QCOMPARE(tint.avatarBackground().rgba(), 0xFF2BA158u);
    }

    // No id, however long or odd, gives a hue or a companion hue from 25 up to 80.
    void hueNeverInTheBand()
    {
        QString text;
        for (int i = 0; i < 4000; ++i) {
            // Up to 40 characters of the previous text are carried along, so the samples grow to
            // several dozen characters and mix digits with non-Latin letters.
            text = QString::number(i * 7919) + QChar(0x4E00 + i % 500) + text.left(40);
            const ServerTint tint = ServerTint::of(text);
            QVERIFY2(tint.hue() < 25 || tint.hue() >= 80, qPrintable(text));
            QVERIFY2(tint.secondHue() < 25 || tint.secondHue() >= 80, qPrintable(text));
            QVERIFY(tint.hue() >= 0 && tint.hue() < 360);
        }
    }

    // A character outside the Basic Multilingual Plane counts as its two UTF-16 units.
    void surrogatesHashUnitByUnit()
    {
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600
        QCOMPARE(emoji.size(), 2);
        quint32 h = 5381;
        for (const char16_t unit : {char16_t(0xD83D), char16_t(0xDE00)})
            h = (h * 33u + unit) & 0x7FFFFFFFu;
        QCOMPARE(ServerTint::hueFor(emoji), double((h % 305u + 80u) % 360u));
        // Guards against a hash that stops after the first half of the pair.
        QVERIFY(ServerTint::hueFor(emoji) != ServerTint::hueFor(QString(QChar(0xD83D))));
    }

    void hueReducedBeforeColour_data()
    {
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("same");
        QTest::newRow("372 is 12") << 372.0 << 12.0;
        // A plain remainder of a negative number stays negative, so 360 has to be added.
        QTest::newRow("-10 is 350") << -10.0 << 350.0;
        QTest::newRow("720 is 0") << 720.0 << 0.0;
    }
    void hueReducedBeforeColour()
    {
        QFETCH(double, hue);
        QFETCH(double, same);
        QCOMPARE(ServerTint::hsl(hue, 0.68, 0.5).rgba(), ServerTint::hsl(same, 0.68, 0.5).rgba());
        QCOMPARE(ServerTint::hsl(hue, 0.68, 0.5).alpha(), 255);
    }
};

VEBRIN_TEST(TestServerTint)
#include "server_tint_test.moc"
