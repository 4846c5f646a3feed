// The weapon and vehicle cards: one tap reports once, the selected card is marked, each is as
// tall as a hat card of its width and reads its rarity; the vehicle stage seats its rider (with
// room for a hat) and draws a vehicle without a seat alone; and pictures of every card.
#include <QHBoxLayout>
#include <QtTest>

#include "core/l10n/translations.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "features/cosmetics/hat_select_grid.h"
#include "features/cosmetics/item_cards.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using cosmetics::HatRarity;
using cosmetics::HatSelectCard;
using cosmetics::HatSelectGrid;
using cosmetics::ItemCard;
using cosmetics::nameOf;
using cosmetics::rarityColour;
using cosmetics::RiderStage;
using cosmetics::riderStage;
using cosmetics::VehicleCard;
using cosmetics::vehicleById;
using cosmetics::vehicleCatalog;
using cosmetics::VehicleItem;
using cosmetics::VehicleWithRider;
using cosmetics::Weapon;
using cosmetics::weaponById;
using cosmetics::WeaponCard;
using cosmetics::weaponCatalog;

namespace {

// Hides the different constructors behind the shared ItemCard type so one test body can drive both
// kinds. The caller owns the returned card, and taps must outlive it since each tap writes through
// the pointer. The id has to be in the matching catalogue because the lookup is dereferenced
// straight away; any kind other than "weapon" is taken as a vehicle.
ItemCard *makeCard(const QString &kind, const QString &id, bool selected, int *taps)
{
    const auto tap = [taps] { ++*taps; };
    if (kind == QLatin1String("weapon"))
        return new WeaponCard(*weaponById(id), selected, std::nullopt, tap);
    // A vehicle card is told its rarity, here fixed to "rare", while the weapon card gets nullopt
    // and falls back to the rarity in its catalogue entry.
    return new VehicleCard(*vehicleById(id), QStringLiteral("rare"), selected, tap);
}

} // namespace

class TestItemCards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }

    // The expected rarity is built from the same translation key the interface uses,
    // "reward_rarity_" plus the rarity's name, then upper-cased. The rows therefore hold in
    // whichever language is loaded, and the weapon rows follow the catalogue if a rarity changes
    // there.
    void cardsTapAndMark_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rarity");
        QTest::newRow("katana, selected")
            << "weapon"
            << "katana" << true << "weapon_card_katana"
            << i18n::tr(QStringLiteral("reward_rarity_") + nameOf(weaponById(QStringLiteral("katana"))->rarity))
                   .toUpper();
        QTest::newRow("wooden sword") << "weapon"
                                      << "wooden_sword" << false << "weapon_card_wooden_sword"
                                      << i18n::tr(QStringLiteral("reward_rarity_") +
                                                  nameOf(weaponById(QStringLiteral("wooden_sword"))->rarity))
                                             .toUpper();
        QTest::newRow("jetski, given rare")
            << "vehicle"
            << "jetski" << false << "vehicle_card_jetski" << i18n::tr(QStringLiteral("reward_rarity_rare")).toUpper();
    }
    void cardsTapAndMark()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(bool, selected);
        QFETCH(QString, name);
        QFETCH(QString, rarity);
        // Comes before the card so that it is destroyed after it; the card's callback keeps a
        // pointer to it.
        int taps = 0;
        std::unique_ptr<ItemCard> card(makeCard(kind, id, selected, &taps));
        card->show();
        QVERIFY(QTest::qWaitForWindowExposed(card.get()));
        QCOMPARE(card->objectName(), name);
        QCOMPARE(card->isMarked(), selected);
        QCOMPARE(card->rarityText(), rarity);
        QVERIFY(!card->name().isEmpty());
        // As tall as a hat card of the same width, so they sit in one grid.
        HatSelectCard hat(QStringLiteral("fedora"), 94);
        // The card is made without a width, so this also pins its default size to that of a hat
        // card 94 wide.
        QCOMPARE(card->size(), hat.size());
        testsupport::click(card.get());
        QCOMPARE(taps, 1);
        testsupport::click(card.get());
        // The second click must add exactly one more. In the katana row the card is selected from
        // the start, so a selected card still has to report its taps.
        QCOMPARE(taps, 2);
    }

    // A vehicle rarity that is no rarity reads as given but is coloured as common.
    void unknownVehicleRarityIsCommon()
    {
        // The two fallbacks differ: the colour drops to common, while the text is still looked up
        // under the given word, here "reward_rarity_mythic".
        VehicleCard card(*vehicleById(QStringLiteral("ram")), QStringLiteral("mythic"), false, {});
        QCOMPARE(card.rarityColour(), QColor::fromRgba(rarityColour(HatRarity::common)));
        QCOMPARE(card.rarityText(), i18n::tr(QStringLiteral("reward_rarity_mythic")).toUpper());
    }

    // Expected geometry for a stage 190 wide. The height is the picture's top plus its height: for
    // the cruiser 18.69 + 105.275 = 123.965, given as 123.97. The top is the room left above the
    // picture for the rider and hat. Without a seat the rider is 0, the picture starts at 0 and
    // the stage is just as tall as the picture.
    void riderStages_data()
    {
        QTest::addColumn<QString>("vehicle");
        QTest::addColumn<double>("rider");
        QTest::addColumn<double>("pictureHeight");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("height");
        QTest::newRow("cruiser") << "cruiser" << 29.507 << 105.275 << 18.69 << 123.97;
        QTest::newRow("buggy") << "buggy" << 30.419 << 130.728 << 6.17 << 136.90;
        QTest::newRow("hoverboard") << "hoverboard" << 74.138 << 136.563 << 54.25 << 190.81;
        QTest::newRow("no seat") << "unicycle" << 0.0 << 140.741 << 0.0 << 140.741;
    }
    void riderStages()
    {
        QFETCH(QString, vehicle);
        QFETCH(double, rider);
        QFETCH(double, pictureHeight);
        QFETCH(double, top);
        QFETCH(double, height);
        const RiderStage stage = riderStage(vehicle, 190);
        // The table is rounded, to two decimals for top and height, so values are compared within
        // 0.01 instead of exactly.
        QVERIFY2(std::abs(stage.rider.width() - rider) < 0.01, qPrintable(QString::number(stage.rider.width())));
        QVERIFY(std::abs(stage.picture.height() - pictureHeight) < 0.01);
        QVERIFY2(std::abs(stage.picture.top() - top) < 0.01, qPrintable(QString::number(stage.picture.top())));
        QVERIFY(std::abs(stage.height - height) < 0.01);
        // For the cruiser the rider's box must start at least 0.8 × 29.507, about 23.6, below the
        // top of the stage. The 1e-9 absorbs floating-point error when the room is exactly 0.8.
        // The row without a seat has no rider to check.
        if (rider > 0) // room for a hat: 0.8 × the rider above its box, unless the picture gives more
            QVERIFY(stage.rider.top() >= 0.8 * rider - 1e-9);
    }

    // The view seats the rider's view on the vehicle, built for the rider's side.
    void riderSeated()
    {
        // Records the side passed on each call. It is read right after construction, so the rider
        // must be built once, inside the constructor, and not later on show.
        QList<double> asked;
        const VehicleItem &cruiser = *vehicleById(QStringLiteral("cruiser"));
        VehicleWithRider stage(cruiser, 190, [&](double side) {
            asked << side;
            return new QWidget;
        });
        QCOMPARE(asked.size(), 1);
        QVERIFY(std::abs(asked[0] - 29.507) < 0.01);
        QVERIFY(stage.rider());
        // The factory returns a widget without a parent; the view adopts it, which both places it
        // on the stage and ties its lifetime to the view.
        QCOMPARE(stage.rider()->parentWidget(), &stage);
        QCOMPARE(stage.rider()->geometry(), stage.stage().rider.toRect());
        // The stage is 123.97 high, which becomes 124 whole pixels.
        QCOMPARE(stage.size(), QSize(190, 124));
    }

    void screens()
    {
        // The layouts hang off the sheet's column, so the cards become children of the sheet and
        // go with it. The picture is 14 × 94 + 20 = 1336 wide and 2 × 124 + 40 = 288 high, for one
        // row of weapons above one of vehicles.
        testsupport::saveScreens(
            QStringLiteral("item-cards"),
            [] {
                auto *sheet = new QWidget;
                sheet->setAutoFillBackground(true);
                auto *column = new QVBoxLayout(sheet);
                auto *weapons = new QHBoxLayout;
                weapons->setSpacing(HatSelectGrid::kGap);
                // Marks the first weapon alone, so the picture shows both the selected and the
                // plain look; jetski does the same in the vehicle row.
                bool first = true;
                for (const Weapon &w : weaponCatalog()) {
                    weapons->addWidget(new WeaponCard(w, first, std::nullopt, {}, 84));
                    first = false;
                }
                column->addLayout(weapons);
                auto *vehicles = new QHBoxLayout;
                vehicles->setSpacing(HatSelectGrid::kGap);
                for (const VehicleItem &v : vehicleCatalog())
                    vehicles->addWidget(
                        new VehicleCard(v, QStringLiteral("uncommon"), v.id == QLatin1String("jetski"), {}, 84));
                vehicles->addWidget(new VehicleWithRider(*vehicleById(QStringLiteral("cruiser")), 190, [](double side) {
                    auto *rider = new QWidget;
                    rider->setAutoFillBackground(true);
                    QPalette palette = rider->palette();
                    palette.setColor(QPalette::Window, QColor(0x8445EE));
                    rider->setPalette(palette);
                    // The side is fractional, and int() cuts it down: 29.507 gives a square of 29.
                    rider->resize(int(side), int(side));
                    return rider;
                }));
                // Takes up the spare width so the vehicles stay together at the left.
                vehicles->addStretch(1);
                column->addLayout(vehicles);
                return sheet;
            },
            QSize(14 * 94 + 20, 2 * 124 + 40));
    }
};

VEBRIN_TEST(TestItemCards)
#include "item_cards_test.moc"
