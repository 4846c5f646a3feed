// Pixel-art pictures, tag normalisation and server-name suggestions.
#include <QBuffer>
#include <QSet>
#include <QtTest>

#include "await.h"
#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/utils/generators/pixel_art_generator.h"
#include "core/utils/generators/server_name_suggestion.h"
#include "core/utils/generators/tag_normalize.h"
#include "test_registry.h"

using testsupport::await;

namespace {

// Compares the left half with the right and stops at the first difference. With an odd width the
// middle column has no partner and is not compared.
bool mirrored(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width() / 2; ++x)
            if (image.pixel(x, y) != image.pixel(image.width() - 1 - x, y))
                return false;
    return true;
}

// Every `side` x `side` cell is one colour; returns the set of colours used.
QSet<QRgb> cellColours(const QImage &image, int side, bool *uniform)
{
    QSet<QRgb> colours;
    *uniform = true;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            colours.insert(c);
            // Each pixel is compared with the top-left pixel of its cell: with side 32, pixel (70,
            // 40) belongs to the cell at (64, 32). The scan goes on after a mismatch so the colour
            // set is complete.
            if (c != image.pixel(x - x % side, y - y % side))
                *uniform = false;
        }
    return colours;
}

// Makes the given entries the French table and switches to it. The reader has to be in place
// before setLanguage asks for the table, and the load is awaited so that texts can be looked up on
// return.
void useTable(const Json &entries)
{
    const QByteArray table = json::dump(entries);
    // The bytes are captured by value because the reader outlives this function.
    i18n::setTableReaderForTesting([table](const QString &code) -> std::optional<QByteArray> {
        if (code == QLatin1String("fr"))
            return table;
        return std::nullopt;
    });
    await(i18n::setLanguage(QStringLiteral("fr")));
}

} // namespace

// Seeds must always give the same picture, so hashes are compared with fixed numbers and pictures
// with their palette. Name suggestions vary between calls, so they are either drawn repeatedly or
// pinned down with a table that has a single place.
class TestGenerators : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Removes the reader and language that useTable() may have left, so each row starts from
        // the default texts.
        i18n::setTableReaderForTesting({});
        i18n::resetForTesting();
    }
    void cleanupTestCase()
    {
        // The reader is global state; after the last test it is removed once more for whatever
        // runs next in the process.
        i18n::setTableReaderForTesting({});
        i18n::resetForTesting();
    }

    void seedHash_data()
    {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<quint32>("hash");
        QTest::addColumn<int>("palette");
        // The hash is h = h * 31 + unit: (97 * 31 + 98) * 31 + 99 = 96354. The palette matches the
        // remainder by 8: 96354 = 8 * 12044 + 2.
        QTest::newRow("abc") << "abc" << quint32(96354) << 2;
        QTest::newRow("empty") << "" << quint32(0) << 0;
        // A seed this long overflows 32 bits on the way; the result stays below 2^31, so it is
        // never negative as a signed number.
        QTest::newRow("kept to 31 bits") << "Ann_1700000000000" << quint32(1663407692) << 4;
        // The emoji counts as its two surrogates, 55357 and 56832: (55357 * 31 + 56832) * 31 + 120
        // = 54959989. Hashing whole code points would give another picture.
        QTest::newRow("UTF-16 units") << QString::fromUtf8("\U0001F600x") << quint32(54959989) << 5;
    }
    void seedHash()
    {
        QFETCH(QString, seed);
        QFETCH(quint32, hash);
        QFETCH(int, palette);
        QCOMPARE(PixelArtGenerator::seedHash(seed), hash);
        QCOMPARE(PixelArtGenerator::paletteIndex(seed), palette);
    }

    void iconIsAMirroredGridOfThePalette()
    {
        // The empty seed is included because it must still give a full icon, from palette 0.
        for (const QString &seed : {QStringLiteral("abc"), QString(), QStringLiteral("Ann_1700000000000")}) {
            const QImage icon = PixelArtGenerator::renderIcon(seed);
            QCOMPARE(icon.size(), QSize(256, 256));
            QVERIFY(mirrored(icon));
            bool uniform = false;
            // 256 / 32 gives a grid of 8 by 8 cells.
            const QSet<QRgb> colours = cellColours(icon, 32, &uniform);
            QVERIFY(uniform);
            const auto &p = PixelArtGenerator::palettes()[PixelArtGenerator::paletteIndex(seed)];
            QVERIFY(colours.contains(p[3]) || colours.size() <= 2);
            QVERIFY(!colours.contains(p[2])); // icons never use the third colour
            // Taking the allowed colours away must leave nothing, so a blended or smoothed edge
            // pixel would fail here.
            QVERIFY((colours - QSet<QRgb>{p[0], p[1], p[3]}).isEmpty());
        }
    }

    void bannerIsAMirroredGridOfThePalette()
    {
        const QImage banner = PixelArtGenerator::renderBanner(QStringLiteral("abc"));
        QCOMPARE(banner.size(), QSize(960, 320));
        QVERIFY(mirrored(banner));
        bool uniform = false;
        // 960 / 40 by 320 / 40 gives 24 by 8 cells.
        const QSet<QRgb> colours = cellColours(banner, 40, &uniform);
        QVERIFY(uniform);
        // Palette 2 is the one seedHash_data lists for "abc".
        const auto &p = PixelArtGenerator::palettes()[2];
        QVERIFY((colours - QSet<QRgb>{p[0], p[1], p[2], p[3]}).isEmpty());
        // 192 cells drawn from 0..3: every value shows up.
        QCOMPARE(colours.size(), 4);
    }

    void sameSeedSameBytes()
    {
        // The icon is generated twice from scratch; equal bytes show that neither the drawing nor
        // the PNG encoding depends on time or chance.
        const QByteArray a = await(PixelArtGenerator::generateIcon(QStringLiteral("seed")));
        const QByteArray b = await(PixelArtGenerator::generateIcon(QStringLiteral("seed")));
        QVERIFY(a.startsWith("\x89PNG"));
        QCOMPARE(a, b);
        QVERIFY(await(PixelArtGenerator::generateIcon(QStringLiteral("seed2"))) != a);
        QImage decoded;
        QVERIFY(decoded.loadFromData(a, "PNG"));
        // The PNG reader may choose another pixel format, and images in different formats don't
        // compare equal, so the decoded one is converted first.
        QCOMPARE(decoded.convertToFormat(QImage::Format_ARGB32), PixelArtGenerator::renderIcon(QStringLiteral("seed")));

        const QByteArray banner = await(PixelArtGenerator::generateBanner(QStringLiteral("seed")));
        QCOMPARE(banner, await(PixelArtGenerator::generateBanner(QStringLiteral("seed"))));
        QVERIFY(decoded.loadFromData(banner, "PNG"));
        QCOMPARE(decoded.size(), QSize(960, 320));
    }

    void normalizeTag_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("tag");
        // Accents are folded to plain letters, a run of other characters such as " & " becomes one
        // dash, and dashes at the ends are dropped.
        QTest::newRow("accents and punctuation") << QString::fromUtf8("  Café & Crème!! ") << "cafe-creme";
        // A tag needs at least two characters; anything shorter gives an empty string.
        QTest::newRow("single letter") << "a"
                                       << "";
        QTest::newRow("dashes only") << "---"
                                     << "";
        QTest::newRow("two letters") << "ab"
                                     << "ab";
        // Tags are cut to 24 characters.
        QTest::newRow("30 letters") << QString(30, QLatin1Char('x')) << QString(24, QLatin1Char('x'));
        // The full form is 23 letters, a dash and "yz". Cutting at 24 would leave the dash at the
        // end, so it is removed and 23 remain.
        QTest::newRow("cut before a separator")
            << QString(23, QLatin1Char('x')) + " yz" << QString(23, QLatin1Char('x'));
        // The sharp s has no folded form here, so it acts as a separator, not as "ss".
        QTest::newRow("sharp s separates") << QString::fromUtf8("Straße") << "stra-e";
        QTest::newRow("folded a c d") << QString::fromUtf8("ÀÁÂÃÄÅĀĂĄ ÇĆĈĊČ Ď") << "aaaaaaaaa-ccccc-d";
        QTest::newRow("folded e g h") << QString::fromUtf8("ÈÉÊËĒĔĖĘĚ ĜĞĠĢ Ĥ") << "eeeeeeeee-gggg-h";
        QTest::newRow("folded i j k l") << QString::fromUtf8("ÌÍÎÏĨĪĬĮ Ĵ Ķ ĹĻĽ") << "iiiiiiii-j-k-lll";
        QTest::newRow("folded n o r") << QString::fromUtf8("ñńņň òóôõöōŏő ŕŗř") << "nnnn-oooooooo-rrr";
        QTest::newRow("folded s t w y z") << QString::fromUtf8("śŝşš ţť ŵ ýÿŷ źżž") << "ssss-tt-w-yyy-zzz";
        QTest::newRow("folded u") << QString::fromUtf8("ùúûüũūŭůűų") << "uuuuuuuuuu";
        QTest::newRow("digits kept") << "Guild #42"
                                     << "guild-42";
        QTest::newRow("emoji separate") << QString::fromUtf8("go\U0001F600go") << "go-go";
        // With no letter that can be folded, everything is a separator and no tag is left.
        QTest::newRow("letters outside the table") << QString::fromUtf8("æøłđ") << "";
    }
    void normalizeTag()
    {
        QFETCH(QString, input);
        QFETCH(QString, tag);
        // The leading :: is needed because this slot has the same name and hides the global
        // function.
        QCOMPARE(::normalizeTag(input), tag);
    }

    void suggestionsFromEnglishPlaces()
    {
        const QStringList places = i18n::tr(QStringLiteral("server_name_places")).split(QLatin1Char('|'));
        QCOMPARE(places.size(), 16);
        for (int i = 0; i < 20; ++i) {
            // A blank name counts as none, giving the bare place with a capital first letter;
            // lowering the case finds it in the list again. Twenty draws cover more than one
            // place.
            const QString bare = suggestServerName(QStringLiteral("  "), QString());
            QVERIFY2(places.contains(bare.toLower()) && bare.at(0).isUpper(), qPrintable(bare));
            const QString named = suggestServerName(QStringLiteral(" Bob "), QString());
            QVERIFY2(named.startsWith(QLatin1String("Bob's ")), qPrintable(named));
        }
        // Never the current suggestion while others exist.
        const QString current = suggestServerName(QStringLiteral("Bob"), QString());
        for (int i = 0; i < 20; ++i)
            QVERIFY(suggestServerName(QStringLiteral("Bob"), current) != current);
    }

    void vowelPatternAndLimits()
    {
        // The list splits at the bar; "grove" is trimmed and the blank entry dropped, leaving one
        // possible place and so a predictable result.
        useTable({{"server_name_places", " grove | "},
                  {"server_name_pattern_vowel", "{place} d\u2019{name}"},
                  {"server_name_pattern", "{place} de {name}"}});
        // H is treated as a vowel here, so Hugo takes the elided pattern.
        QCOMPARE(suggestServerName(QStringLiteral("Hugo"), QString()), QString::fromUtf8("grove d\u2019Hugo"));
        // An accented capital counts as its base letter, so É selects the vowel pattern too.
        QCOMPARE(suggestServerName(QString::fromUtf8("Émile"), QString()), QString::fromUtf8("grove d\u2019Émile"));
        QCOMPARE(suggestServerName(QStringLiteral("Bob"), QString()), QStringLiteral("grove de Bob"));
        // Without a name the place is capitalised; inside a pattern it stays as the table has it.
        QCOMPARE(suggestServerName(std::nullopt, QString()), QStringLiteral("Grove"));
        // The only place equals the current text: that same text comes back.
        QCOMPARE(suggestServerName(QStringLiteral("Bob"), QStringLiteral("grove de Bob")),
                 QStringLiteral("grove de Bob"));
        // Names are cut to 40 units, whole characters only.
        const QString longName = QString(39, QLatin1Char('b')) + QString::fromUtf8("\U0001F600") + QStringLiteral("x");
        // The emoji takes units 40 and 41, so a plain cut at 40 would keep half of it. It is
        // dropped whole, which leaves 39 letters.
        QCOMPARE(suggestServerName(longName, QString()), QStringLiteral("grove de ") + QString(39, QLatin1Char('b')));
    }

    void noPlacesGivesNothing()
    {
        // Both entries are blank, so there is no place to pick, and the result is empty even
        // though a name was given.
        useTable({{"server_name_places", " | "}});
        QCOMPARE(suggestServerName(QStringLiteral("Bob"), QString()), QString());
    }

    void suggestionsAreCutTo100Units()
    {
        useTable({{"server_name_places", std::string(97, 'p')}, {"server_name_pattern", "{name} {place}"}});
        // "Bob " and 97 letters make 101 units, so the last letter is cut: 4 + 96 = 100.
        QCOMPARE(suggestServerName(QStringLiteral("Bob"), QString()),
                 QStringLiteral("Bob ") + QString(96, QLatin1Char('p')));
    }
};

VEBRIN_TEST(TestGenerators)
#include "generators_test.moc"
