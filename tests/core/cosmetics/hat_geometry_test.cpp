// Where hats and held weapons sit on an avatar, how much room they need outside it, and the SVG
// texts a hat is drawn from (head clip, tones of a tinted hat, preview box).
#include <QtTest>

#include "core/cosmetics/hat_geometry.h"
#include "core/cosmetics/hat_svg.h"
#include "core/cosmetics/weapon_geometry.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "test_registry.h"

using namespace cosmetics;

namespace {

// The reference points at the entry hatById returns, so that entry must outlive the test using it.
// Where Q_ASSERT is compiled in, an unknown id stops here rather than being dereferenced.
const Hat &hat(const char *id)
{
    const Hat *h = hatById(QString::fromLatin1(id));
    Q_ASSERT(h);
    return *h;
}

// Each side must lie strictly within eps. A failing QVERIFY2 returns from this helper only: the
// remaining sides go unchecked, and the calling test runs on with the failure recorded.
void compareInsets(const Insets &got, double left, double top, double right, double bottom, double eps)
{
    QVERIFY2(qAbs(got.left() - left) < eps, qPrintable(QString::number(got.left())));
    QVERIFY2(qAbs(got.top() - top) < eps, qPrintable(QString::number(got.top())));
    QVERIFY2(qAbs(got.right() - right) < eps, qPrintable(QString::number(got.right())));
    QVERIFY2(qAbs(got.bottom() - bottom) < eps, qPrintable(QString::number(got.bottom())));
}

} // namespace

// Placement tests work in avatar pixels with the avatar's top left at (0, 0), so a negative left
// or top means the art sticks out. Insets count the same overhang as positive room per side.
class TestHatGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fedoraOnFortyPixels()
    {
        const Hat &fedora = hat("fedora");
        // This is 30 / 33.607, the ratio that brings the fedora's head circle to a radius of 30
        // art units.
        QVERIFY(qAbs(seatScale(fedora.seat) - 0.892679) < 1e-6);
        const HatPlacement p = wornPlacement(fedora, 40);
        // The box is 120 art units wide and the avatar spans 60, so 40 / 60 × 0.892679 × 120 =
        // 71.414.
        QCOMPARE(QString::number(p.size, 'f', 3), QStringLiteral("71.414"));
        QCOMPARE(QString::number(p.left, 'f', 3), QStringLiteral("-15.707"));
        QCOMPARE(QString::number(p.top, 'f', 3), QStringLiteral("-28.517"));
        // The origin is the avatar's top centre seen from the hat's box: 20 + 15.707 across and 0
        // + 28.517 down.
        QCOMPARE(QString::number(p.origin.x(), 'f', 3), QStringLiteral("35.707"));
        QCOMPARE(QString::number(p.origin.y(), 'f', 3), QStringLiteral("28.517"));
        // The room is less than the box's own overhang of 15.707 at the sides and 28.517 at the
        // top, so it can't be worked out from the placement alone.
        compareInsets(hatRoom(&fedora, 40), 6.483, 9.473, 6.780, 0, 5e-4);
    }

    void roomFor_data()
    {
        QTest::addColumn<QString>("hatId");
        QTest::addColumn<bool>("sides");
        QTest::addColumn<double>("existingTop");
        QTest::addColumn<QString>("weaponId");
        QTest::addColumn<QMarginsF>("expected");
        // The exact room of 6.483, 9.473 and 6.780 is rounded up to whole pixels.
        QTest::newRow("fedora") << "fedora" << true << 0.0 << "" << QMarginsF(7, 10, 7, 0);
        QTest::newRow("no sides") << "fedora" << false << 0.0 << "" << QMarginsF(0, 10, 0, 0);
        // The 20 pixels already left above cover the hat's 10, so no more is asked for at the top;
        // the sides keep theirs.
        QTest::newRow("top already left") << "fedora" << true << 20.0 << "" << QMarginsF(7, 0, 7, 0);
        QTest::newRow("unknown hat") << "unicorn" << true << 0.0 << "" << QMarginsF();
        QTest::newRow("sword alone") << "unicorn" << true << 0.0 << "wooden_sword" << QMarginsF(15, 0, 0, 1);
        // Each side takes the larger need, not the sum: left is max(7, 15), bottom is max(0, 1).
        QTest::newRow("fedora and sword") << "fedora" << true << 0.0 << "wooden_sword" << QMarginsF(15, 10, 7, 1);
        QTest::newRow("unknown weapon") << "fedora" << true << 0.0 << "unicorn" << QMarginsF(7, 10, 7, 0);
    }
    void roomFor()
    {
        QFETCH(QString, hatId);
        QFETCH(bool, sides);
        QFETCH(double, existingTop);
        QFETCH(QString, weaponId);
        QFETCH(QMarginsF, expected);
        QCOMPARE(hatRoomFor(hatId, sides, Insets(0, existingTop, 0, 0), weaponId, 40), expected);
    }

    // Every seated hat's head circle lands exactly on the avatar circle; hats drawn around the
    // head put the art's (50, 50) on the avatar's centre at the avatar's scale.
    void headMatchesAvatarForEveryHat()
    {
        for (const Hat &h : hatCatalog()) {
            for (double size : {24.0, 40.0, 72.0}) {
                const HatPlacement p = wornPlacement(h, size);
                // Pixels per art unit; for the fedora at 40 this is 71.414 / 120 = 0.595.
                const double unit = p.size / 120;
                const HeadCircle head = seatHead(h.seat);
                // The art's view box starts at (-10, -25), so 10 and 25 turn head coordinates into
                // distances from the box's corner. For the fedora at 40: -15.707 + 60 × 0.595
                // gives 20, the avatar's centre.
                QVERIFY2(qAbs(p.left + (head.cx + 10) * unit - size / 2) < 1e-9, qPrintable(h.id));
                QVERIFY2(qAbs(p.top + (head.cy + 25) * unit - size / 2) < 1e-9, qPrintable(h.id));
                QVERIFY2(qAbs(head.r * unit - size / 2) < 1e-9, qPrintable(h.id));
                // Without a fit rule the seat doesn't scale the art: at 40 a unit is 0.667 pixels
                // and the box is 80 wide.
                if (!fitRule(h.seat.fit))
                    QVERIFY(qAbs(unit - size / 60) < 1e-12);
            }
        }
    }

    void weaponReach_data()
    {
        QTest::addColumn<QString>("weaponId");
        QTest::addColumn<bool>("lowGrip");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QMarginsF>("expected");
        QTest::newRow("wooden sword") << "wooden_sword" << false << "regal" << QMarginsF(14.20, 0, 0, 0.39);
        // The low grip moves the same sword further out, from 14.20 to 21.08 on the left and from
        // 0.39 to 7.84 below.
        QTest::newRow("wooden sword, low grip") << "wooden_sword" << true << "regal" << QMarginsF(21.08, 0, 0, 7.84);
        QTest::newRow("unknown") << "unicorn" << false << "regal" << QMarginsF();
    }
    void weaponReach()
    {
        QFETCH(QString, weaponId);
        QFETCH(bool, lowGrip);
        QFETCH(QString, variant);
        QFETCH(QMarginsF, expected);
        // The qualifier is needed because this slot's own name hides the free function inside the
        // class.
        const Insets got = cosmetics::weaponReach(weaponId, lowGrip, 40, variant);
        // The expected values have two decimals, so they can be off by up to 0.005 from rounding
        // alone.
        compareInsets(got, expected.left(), expected.top(), expected.right(), expected.bottom(), 0.006);
    }

    void weaponPlacementAndScales()
    {
        const auto p = weaponPlacement(QStringLiteral("wooden_sword"), false, 40);
        QVERIFY(p);
        // The box is 0.92 of the avatar. The pivot minus the top left is (18.4, 30.912), which is
        // half the box across and 0.84 of it down.
        QVERIFY(qAbs(p->box - 36.8) < 1e-9);
        QVERIFY(qAbs(p->pivot.x() - 4) < 1e-9 && qAbs(p->pivot.y() - 34.4) < 1e-9);
        QVERIFY(qAbs(p->topLeft.x() + 14.4) < 1e-9 && qAbs(p->topLeft.y() - 3.488) < 1e-9);
        QVERIFY(!weaponPlacement(QStringLiteral("unicorn"), false, 40));

        QVERIFY(weaponPlacement(QStringLiteral("dagger"), false, 40)->box < p->box);
        const Weapon &king = *weaponById(QStringLiteral("kings_sword"));
        QCOMPARE(heldScale(king, QStringLiteral("regal")), 1.0);
        QCOMPARE(heldScale(king, QStringLiteral("pink")), 0.8);
        QCOMPARE(heldScale(king, QStringLiteral("golden")), 1.0); // unknown variants show as regal
        // "big" has a scale but no picture of its own, so scale and asset have to be looked up
        // separately.
        QCOMPARE(variantScale(king, QStringLiteral("big")), 5.0);
        QVERIFY(!weaponAsset(king, QStringLiteral("big")));
        QCOMPARE(weaponAsset(king, QStringLiteral("regal")).value_or(QString()),
                 QStringLiteral("assets/weapons/kings_sword.png"));
        const Insets regal = cosmetics::weaponReach(king.id, false, 40, QStringLiteral("regal"));
        const Insets big = cosmetics::weaponReach(king.id, false, 40, QStringLiteral("big"));
        // The larger scale must show in the reach as well, or a big weapon would be cut off at the
        // edge of the room reserved for it.
        QVERIFY(big.left() > regal.left() && big.top() > regal.top() && big.bottom() > regal.bottom());
        QVERIFY(weaponSvg(*weaponById(QStringLiteral("katana")), {})
                    .startsWith(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">")));
    }

    // Whole strings are compared, so attribute order, spacing and the three decimals of each
    // number are part of what is fixed here.
    void svgTexts()
    {
        const Hat &fedora = hat("fedora");
        const QString open = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-10 -25 120 120\">");
        const QString clip =
            QStringLiteral("<defs><clipPath id=\"head\"><circle cx=\"50.000\" cy=\"56.525\" r=\"33.607\"/></clipPath>"
                           "<linearGradient id=\"hatShade\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" "
                           "stop-color=\"#000000\" stop-opacity=\"0.5\"/>"
                           "<stop offset=\"0.5\" stop-color=\"#000000\" stop-opacity=\"0.38\"/><stop offset=\"1\" "
                           "stop-color=\"#000000\" stop-opacity=\"0\"/>"
                           "</linearGradient></defs>");
        QCOMPARE(hatHeadClip(fedora), clip);
        // The fedora has no colour slots, so red and blue leave its art as it stands in the
        // catalog.
        QCOMPARE(hatSvg(fedora, Qt::red, Qt::blue), open + clip + fedora.front + QStringLiteral("</svg>"));
        // Checked before the back is dereferenced in the comparisons below.
        QVERIFY(!fedora.front.isEmpty() && fedora.back && !fedora.back->isEmpty());
        QCOMPARE(hatBackSvg(fedora, Qt::red, Qt::blue).value_or(QString()),
                 open + *fedora.back + QStringLiteral("</svg>"));
        QVERIFY(!hatBackSvg(hat("beret"), Qt::red, Qt::blue));

        // SVG paints in document order, so the back must come first, then the face circle, then
        // the front; another order would hide the face or the brim.
        const QString preview = hatPreviewSvg(fedora, Qt::red, Qt::blue);
        QVERIFY(preview.startsWith(
            QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"2.5 -22.5 95.0 95.0\">") + clip +
            *fedora.back + QStringLiteral("<defs><radialGradient id=\"cloakFace\"")));
        QVERIFY(preview.endsWith(
            QStringLiteral("<circle cx=\"50.000\" cy=\"56.525\" r=\"33.607\" fill=\"url(#cloakFace)\"/>") +
            fedora.front + QStringLiteral("</svg>")));
        QCOMPARE(svgNum(50), QStringLiteral("50.000"));
    }

    void tones()
    {
        const auto white = knitTones(Qt::white, Qt::white);
        QCOMPARE(white.size(), 8);
        // White has a lightness of 1, yet its tones come out at 0.74 and 0.63. The tolerance
        // leaves space for rounding to 8-bit channels.
        QVERIFY(qAbs(QColor(white.value(QStringLiteral("k1"))).lightnessF() - 0.74) < 0.005);
        QVERIFY(qAbs(QColor(white.value(QStringLiteral("k2"))).lightnessF() - 0.63) < 0.005);
        const auto dark = knitTones(QColor(0x10, 0x10, 0x30), QColor(0x10, 0x10, 0x30));
        // The input's lightness is (16 + 48) / 2 / 255 = 0.125; k2 is lifted well above that,
        // while r2 stays near it.
        QVERIFY(qAbs(QColor(dark.value(QStringLiteral("k2"))).lightnessF() - 0.45) < 0.005);
        QVERIFY(qAbs(QColor(dark.value(QStringLiteral("r2"))).lightnessF() - 0.14) < 0.005);

        const Hat &beanie = hat("beanie");
        const QString filled = fillHatSlots(beanie, beanie.front, QColor(0x84, 0x45, 0xEE), QColor(0x0A, 0xBC, 0xEA));
        for (const char *slot : {"k1", "k2", "k3", "r1", "c1", "c2", "c3", "r2"}) {
            // The slot must be in the art to begin with, or its absence after filling would prove
            // nothing.
            QVERIFY2(beanie.front.contains(QStringLiteral("{%1}").arg(QLatin1String(slot))), slot);
            QVERIFY2(!filled.contains(QStringLiteral("{%1}").arg(QLatin1String(slot))), slot);
        }
        QVERIFY(QRegularExpression(QStringLiteral("stop-color=\"#[0-9a-f]{6}\"")).match(filled).hasMatch());
        const QString body = QStringLiteral("<rect fill=\"{k1}\" stroke=\"{zz}\"/>");
        // A name that isn't a tone is left in place, braces included.
        QCOMPARE(fillHatSlots(beanie, body, Qt::white, Qt::white),
                 QStringLiteral("<rect fill=\"%1\" stroke=\"{zz}\"/>").arg(white.value(QStringLiteral("k1"))));
        // The hat decides whether slots are filled, not the text: the same body passes through the
        // fedora untouched.
        QCOMPARE(fillHatSlots(hat("fedora"), body, Qt::white, Qt::white), body);
    }
};

VEBRIN_TEST(TestHatGeometry)
#include "hat_geometry_test.moc"
