// What the gear panel says about an item and where it goes: uses, stats and effects of a few
// items, stat numbers per language, knock classes and the panel's placement beside its anchor.
#include <QtTest>

#include <cmath>

#include "core/cosmetics/gear_info.h"
#include "core/l10n/translations.h"
#include "test_registry.h"

using namespace cosmetics;

namespace {
// Checks the texts, numbers and position of the gear panel. Number formatting, knock classes and
// placement run from row tables with plain inputs, while the item tests start from a catalogue
// reference and compare the lines built for it. The helper makes that reference from a kind and an
// id. Most expected texts are written out in English, so the tests that use them need English as
// the current language.
GearRef ref(const char *kind, const char *id)
{
    // The optional is read without a check, so the kind and id must exist in the catalogue. Tests
    // of unknown items construct a GearRef directly.
    return *GearRef::of(QString::fromLatin1(kind), QString::fromLatin1(id));
}
} // namespace

// The slots share no state; each pair of a _data slot and its namesake forms one table-driven
// test.
class TestGearInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 3.0 << "en"
                               << "3";
        QTest::newRow("half up") << 0.125 << "en"
                                 << "0.13";
        // The double nearest to 2.675 lies slightly below it, so rounding the raw binary value to
        // two places would give 2.67. The expected 2.68 follows the decimal number as written.
        QTest::newRow("2.675") << 2.675 << "en"
                               << "2.68";
        // Trailing zeros and the point are dropped, so a value that rounds to 0.00 reads "0".
        QTest::newRow("rounds to zero") << 0.004 << "en"
                                        << "0";
        QTest::newRow("french comma") << 12.5 << "fr"
                                      << "12,5";
        QTest::newRow("german comma") << 0.75 << "de"
                                      << "0,75";
        // Arabic keeps the point and the digits 0 to 9, unlike the comma languages above.
        QTest::newRow("arabic point") << 12.5 << "ar"
                                      << "12.5";
        // Halves round away from zero on both sides. Adding a half and taking the floor would give
        // -0.12 here.
        QTest::newRow("negative half away") << -0.125 << "en"
                                            << "-0.13";
    }
    void statNumbers()
    {
        QFETCH(double, value);
        QFETCH(QString, language);
        QFETCH(QString, text);
        QCOMPARE(hatStatNumber(value, language), text);
    }

    void knocks_data()
    {
        QTest::addColumn<double>("strength");
        QTest::addColumn<QString>("knock");
        QTest::newRow("0.59") << 0.59 << "GearKnock.light";
        // A limit belongs to the class above it: 0.59 is still light, 0.6 is already medium.
        QTest::newRow("0.6") << 0.6 << "GearKnock.medium";
        QTest::newRow("1.25") << 1.25 << "GearKnock.heavy";
        QTest::newRow("1.8") << 1.8 << "GearKnock.huge";
        // NaN is not less than any limit, and it is expected to land in the top class.
        QTest::newRow("nan") << double(NAN) << "GearKnock.huge";
    }
    void knocks()
    {
        QFETCH(double, strength);
        QFETCH(QString, knock);
        QCOMPARE(textOf(gearKnockOf(strength)), knock);
    }

    void weaponKnocksAndStyles_data()
    {
        QTest::addColumn<QString>("weaponId");
        QTest::addColumn<QString>("knock");
        QTest::addColumn<QString>("style");
        QTest::newRow("dagger") << "dagger"
                                << "light"
                                << "a wide slash";
        QTest::newRow("wooden sword") << "wooden_sword"
                                      << "medium"
                                      << "a wide slash";
        QTest::newRow("spear") << "spear"
                               << "medium"
                               << "a forward thrust";
        QTest::newRow("flail") << "flail"
                               << "medium"
                               << "an overhead whirl";
        QTest::newRow("katana") << "katana"
                                << "medium"
                                << "a lightning quick cut";
        QTest::newRow("crystal staff") << "crystal_staff"
                                       << "medium"
                                       << "a slam from above";
        QTest::newRow("axe") << "axe"
                             << "heavy"
                             << "an overhead chop";
        QTest::newRow("king's sword") << "kings_sword"
                                      << "heavy"
                                      << "a wide slash";
        QTest::newRow("war hammer") << "war_hammer"
                                    << "huge"
                                    << "an overhead chop";
        // An id that is no weapon falls back to the light knock and the wide slash instead of
        // giving an empty text.
        QTest::newRow("not a weapon") << "fedora"
                                      << "light"
                                      << "a wide slash";
    }
    void weaponKnocksAndStyles()
    {
        QFETCH(QString, weaponId);
        QFETCH(QString, knock);
        QFETCH(QString, style);
        QCOMPARE(gearKnockText(weaponId), knock);
        QCOMPARE(gearSwingStyleText(weaponId), style);
    }

    void katanaText()
    {
        const auto uses = gearUseLines(ref("weapon", "katana"));
        // This check also guards the indexing below, because a failed QCOMPARE returns from the
        // test before uses[3] is read.
        QCOMPARE(uses.size(), size_t(4));
        // The position in the list is part of the result: chess comes third and the bubble view
        // fourth.
        QCOMPARE(uses[2].use, GearUse::chess);
        QCOMPARE(uses[2].lines.size(), 2);
        QVERIFY(uses[2].lines[1].contains(QStringLiteral("three fast cuts")));
        QVERIFY(uses[1].lines[0].contains(QStringLiteral("a lightning quick cut")));
        QCOMPARE(uses[3].place, i18n::tr(QStringLiteral("bubble_view")));
        QCOMPARE(gearEffectLines(ref("weapon", "katana")),
                 QStringList{QStringLiteral("Sheds blossom petals and sweeps a white swoosh")});
    }

    void speedboatText()
    {
        const QString text = gearInfoText(ref("vehicle", "speedboat"));
        // The whole text is compared, so headings, their order and the line breaks are all fixed.
        // A vehicle has no stat lines, and the Stats heading is then followed by a sentence saying
        // so.
        QCOMPARE(text, QStringLiteral("Where it is used\nTivro Dash: Your ball rides it down the track.\nStats\n"
                                      "No stats: it only changes how you look.\nEffects\nThrows up water spray"));
        QVERIFY(gearStatLines(ref("vehicle", "speedboat")).empty());
    }

    void statLines()
    {
        const auto fedora = gearStatLines(ref("hat", "fedora"), StatPalette{true, Qt::white});
        QCOMPARE(fedora.size(), size_t(1));
        // The number inside the sentence is the hat's bonus of 0.75, written with the point used
        // in English.
        QCOMPARE(fedora[0].text, QStringLiteral("Takes 0.75% less damage"));
        QCOMPARE(fedora[0].icon, QStringLiteral("shield_outlined"));
        QCOMPARE(fedora[0].color, QColor(0x10, 0xB9, 0x81));

        const auto sword = gearStatLines(ref("weapon", "wooden_sword"));
        QCOMPARE(sword.size(), size_t(3));
        // Damage, reach and weight come in this order, and 2 is written without decimals.
        QCOMPARE(sword[0].text, QStringLiteral("Damage 8.75"));
        QCOMPARE(sword[1].text, QStringLiteral("Reach 2"));
        QCOMPARE(sword[2].text, QStringLiteral("Weight (slows you down) 0.5"));
        QVERIFY(gearStatLines(GearRef(GearKind::weapon, QStringLiteral("unicorn"))).empty());
    }

    void tooltip()
    {
        // No item and an unknown item both give no message, so no empty tooltip has to be shown.
        QVERIFY(!gearTooltipMessage(std::nullopt, std::nullopt, std::nullopt));
        QVERIFY(!gearTooltipMessage(GearRef(GearKind::hat, QStringLiteral("unicorn")), std::nullopt, std::nullopt));
        // A note of spaces alone adds no second line. The next case shows a real note trimmed and
        // put on a line of its own.
        const QString title = rewardTooltip(QStringLiteral("Halo"), QStringLiteral("legendary"), QStringLiteral("   "));
        QCOMPARE(title, QStringLiteral("Halo · Legendary"));
        QCOMPARE(rewardTooltip(QStringLiteral("Halo"), QStringLiteral("rare"), QStringLiteral(" won it ")),
                 QStringLiteral("Halo · Rare\nwon it"));
        const auto message = gearTooltipMessage(ref("hat", "fedora"), std::nullopt, std::nullopt);
        // Only the start is compared: the title line with name and rarity, then the first heading
        // of the panel text.
        QVERIFY(message && message->startsWith(QStringLiteral("Fedora · Common\nWhere it is used\n")));
    }

    void panelPosition_data()
    {
        QTest::addColumn<QSizeF>("overlay");
        QTest::addColumn<QRectF>("anchor");
        QTest::addColumn<bool>("preferBelow");
        QTest::addColumn<QPointF>("expected");
        const QSizeF tall(800, 600);
        // The panel is 300 by 200. Centred on the anchor at x 120 it would start at -30, so it is
        // moved to the margin of 10. Below it would end at 748, past 600, so it goes above: 500 -
        // 8 - 200 = 292.
        QTest::newRow("only above") << tall << QRectF(100, 500, 40, 40) << true << QPointF(10, 292);
        QTest::newRow("below") << tall << QRectF(100, 100, 40, 40) << true << QPointF(10, 148);
        // The preference gives way when that side has no room: above would start at -108, so the
        // panel goes below at 140 + 8 = 148.
        QTest::newRow("below, no room above") << tall << QRectF(100, 100, 40, 40) << false << QPointF(10, 148);
        QTest::newRow("both fit") << tall << QRectF(100, 300, 40, 40) << true << QPointF(10, 348);
        QTest::newRow("both fit, above") << tall << QRectF(100, 300, 40, 40) << false << QPointF(10, 92);
        // With a height of 300 neither above nor below fits. The panel moves to the right, x = 140
        // + 8 = 148, and is centred on the anchor, y = 120 - 100 = 20.
        QTest::newRow("beside") << QSizeF(800, 300) << QRectF(100, 100, 40, 40) << true << QPointF(148, 20);
        // On the right the panel would end at 748 + 300 = 1048, past 800, so it goes left: 700 - 8
        // - 300 = 392.
        QTest::newRow("beside, left") << QSizeF(800, 300) << QRectF(700, 100, 40, 40) << true << QPointF(392, 20);
    }
    void panelPosition()
    {
        QFETCH(QSizeF, overlay);
        QFETCH(QRectF, anchor);
        QFETCH(bool, preferBelow);
        QFETCH(QPointF, expected);
        QCOMPARE(gearPanelPosition(QSizeF(300, 200), preferBelow, overlay, anchor), expected);
    }
};

VEBRIN_TEST(TestGearInfo)
#include "gear_info_test.moc"
