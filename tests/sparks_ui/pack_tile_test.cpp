// The pack tile: its ribbon from the pack's key and bonus, its bar's price (or "buy" without
// one), a tap and the keyboard run it, a tile without an action is inert; and its look in both
// palettes.
#include <QHBoxLayout>
#include <QtTest>

#include "core/l10n/translations.h"
#include "features/sparks/pack_tile.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

// Fills only the fields the tests vary and fixes the currency, so amounts can be compared between
// packs. Passing std::nullopt for the amount makes a pack without a price.
SparksPack pack(const QString &key, qint64 sparks, std::optional<qint64> amount)
{
    SparksPack p;
    p.key = key;
    p.sparks = sparks;
    p.amount = amount;
    p.currency = QStringLiteral("usd");
    return p;
}

} // namespace

class TestSparksPackTile : public QObject
{
    Q_OBJECT

private slots:
    // The expected bonuses fit a base of one spark per 10 units of amount: 10000 pays for 1000
    // sparks, so 1100 gives +10% while 1040 is only 4% over and shows no bonus.
    void ribbon_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("sparks");
        QTest::addColumn<qint64>("amount"); // 0: none
        QTest::addColumn<QString>("ribbon");
        const QString popular = i18n::tr(QStringLiteral("sparks_popular"));
        const QString best = i18n::tr(QStringLiteral("sparks_best_value"));
        QTest::newRow("popular with a bonus")
            << "m" << qint64(1100) << qint64(10000) << popular + QStringLiteral(" · +10%");
        QTest::newRow("popular under 5 %") << "m" << qint64(1040) << qint64(10000) << popular;
        // Without an amount there is nothing to measure a bonus against, so the label must stand
        // alone.
        QTest::newRow("best value without a price") << "xl" << qint64(5000) << qint64(0) << best;
        QTest::newRow("bonus alone") << "l" << qint64(1100) << qint64(10000) << QStringLiteral("+10%");
        QTest::newRow("neither") << "s" << qint64(100) << qint64(1000) << QString();
    }
    void ribbon()
    {
        QFETCH(QString, key);
        QFETCH(qint64, sparks);
        QFETCH(qint64, amount);
        QFETCH(QString, ribbon);
        // The table's 0 becomes std::nullopt here, so the function sees a missing price and not a
        // price of zero.
        QCOMPARE(sparks::packRibbon(pack(key, sparks, amount ? std::optional(amount) : std::nullopt)), ribbon);
    }

    void barAndTap()
    {
        int taps = 0;
        // The action holds taps by reference, so the counter is declared before the tile and
        // outlives it.
        SparksPackTile priced(testsupport::app(), pack(QStringLiteral("s"), 100, 499), 0, [&] { ++taps; });
        // The exact price text is left open. It only has to be non-empty and different from the
        // "buy" label.
        QVERIFY(priced.barText() != i18n::tr(QStringLiteral("sparks_buy")));
        QVERIFY(!priced.barText().isEmpty());
        SparksPackTile unpriced(testsupport::app(), pack(QStringLiteral("s"), 100, std::nullopt), 7, nullptr);
        QCOMPARE(unpriced.barText(), i18n::tr(QStringLiteral("sparks_buy")));
        QCOMPARE(unpriced.tier(), 3); // a place past the fourth looks like the fourth
        QVERIFY(!unpriced.isEnabled());
        // The tile sits in no layout, so it gets its size by hand before the click is aimed at its
        // centre.
        priced.resize(priced.sizeHint());
        priced.show();
        QTest::mouseClick(&priced, Qt::LeftButton, {}, priced.rect().center());
        QTest::keyClick(&priced, Qt::Key_Space);
        // One run from the mouse and one from Space. An exact 2 also catches an action that fires
        // on both press and release.
        QCOMPARE(taps, 2);
    }

    // A card's glow is blurred once per size, colour and tier for every tile: a page built again
    // blurs nothing new.
    void glowBlurredOnce()
    {
        // grab() paints the tile at once, without waiting for the event loop, so a glow made while
        // painting is counted before the next line reads the counter.
        const auto shown = [](SparksPackTile &tile) {
            tile.resize(tile.sizeHint());
            tile.show();
            return tile.grab();
        };
        SparksPackTile first(testsupport::app(), pack(QStringLiteral("l"), 1200, 9990), 2, [] {});
        shown(first);
        // The counter is shared by all tiles and earlier tests may have raised it, so the checks
        // compare with this reading, taken after the first tile is painted.
        const int made = SparksPackTile::glowsMade();
        SparksPackTile again(testsupport::app(), pack(QStringLiteral("l"), 1200, 9990), 2, [] {});
        shown(again);
        QCOMPARE(SparksPackTile::glowsMade(), made);
        SparksPackTile other(testsupport::app(), pack(QStringLiteral("xl"), 2600, 19990), 3, [] {});
        shown(other);
        QCOMPARE(SparksPackTile::glowsMade(), made + 1); // another tier, another glow
    }

    void looks()
    {
        testsupport::saveScreens(QStringLiteral("sparks-pack-tiles"), [] {
            auto *row = new QWidget;
            auto *layout = new QHBoxLayout(row);
            const QList<SparksPack> packs{pack("s", 100, 1000), pack("m", 550, 4990), pack("l", 1200, 9990),
                                          pack("xl", 2600, 19990)};
            // The index doubles as the tile's place, so the row covers places 0 to 3. The second
            // tile also shows a days label and the last one its busy state.
            for (int i = 0; i < packs.size(); ++i) {
                auto *tile = new SparksPackTile(testsupport::app(), packs[i], i, [] {});
                if (i == 1)
                    tile->setDaysLabel(QStringLiteral("30 days"));
                if (i == 3)
                    tile->setBusy(true);
                layout->addWidget(tile);
            }
            return row;
        });
    }
};

VEBRIN_TEST(TestSparksPackTile)
#include "pack_tile_test.moc"
