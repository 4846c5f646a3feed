// The hat grid of the wear-hat dialog and the role editor: the "No hat" card first and chosen when
// no hat is, hats outside the catalogue left out, the caller's cards after the hats, every card
// as tall as the others, and a picture of the whole catalogue.
#include <QLabel>
#include <QtTest>

#include "core/services/cosmetics/cosmetics_catalog.h"
#include "features/cosmetics/hat_select_grid.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using cosmetics::Hat;
using cosmetics::HatSelectCard;
using cosmetics::HatSelectGrid;
using cosmetics::hatCatalog;

// Each slot builds its own Options and grid, so no selection or layout carries over from one to
// the next. Cards are looked up by optional id: nullopt stands for the "No hat" card, and card()
// gives null when the grid holds no such card.
class TestHatSelectGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }

    void noHatIsChosenAndReportsNone()
    {
        // Declared before the grid because the callback holds it by reference and must not outlive
        // it.
        QList<std::optional<QString>> picks;
        HatSelectGrid::Options options;
        options.noHatCard = true;
        HatSelectGrid grid(
            {QStringLiteral("fedora")}, std::nullopt, [&](std::optional<QString> id) { picks << id; }, options);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // A selection of nullopt marks the "No hat" card; no catalogue id stands for it.
        QVERIFY(grid.card(std::nullopt)->isMarked());
        QVERIFY(!grid.card(QStringLiteral("fedora"))->isMarked());
        testsupport::click(grid.card(std::nullopt));
        testsupport::click(grid.card(QStringLiteral("fedora")));
        QCOMPARE(picks, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("fedora")}));
        // Marks are checked again only after setSelected, so this test leaves open whether a click
        // alone moves them.
        grid.setSelected(QStringLiteral("fedora"));
        QVERIFY(!grid.card(std::nullopt)->isMarked());
        QVERIFY(grid.card(QStringLiteral("fedora"))->isMarked());
    }

    void unknownHatsAreLeftOut()
    {
        HatSelectGrid::Options options;
        auto *extra = new QLabel(QStringLiteral("extra"));
        options.extra = {extra};
        // Four ids go in and two come out: "unicorn" is not in the catalogue and the second
        // "fedora" is a repeat. The empty callback is fine here because nothing is clicked.
        HatSelectGrid grid(
            {QStringLiteral("fedora"), QStringLiteral("unicorn"), QStringLiteral("beanie"), QStringLiteral("fedora")},
            QStringLiteral("beanie"), {}, options);
        QCOMPARE(grid.hats(), (QStringList{"fedora", "beanie"}));
        // noHatCard was left at its default, which adds no such card.
        QVERIFY(!grid.card(std::nullopt));
        QVERIFY(!grid.card(QStringLiteral("unicorn")));
        // The grid becomes the parent of the caller's card and so deletes it, which is why the
        // label is made with new.
        QCOMPARE(extra->parentWidget(), &grid);
        grid.resize(grid.sizeHint());
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // In order: fedora, beanie, then the caller's card.
        QVERIFY(grid.card(QStringLiteral("fedora"))->x() < grid.card(QStringLiteral("beanie"))->x());
        // The extra card may wrap to a lower row, where its x can be smaller, so either a larger x
        // or a y above 0 counts as coming after.
        QVERIFY(grid.card(QStringLiteral("beanie"))->x() < extra->x() || extra->y() > 0);
    }

    void cardsShareOneHeight()
    {
        HatSelectGrid::Options options;
        options.noHatCard = true;
        options.maxCellWidth = 94;
        HatSelectGrid grid({QStringLiteral("crown")}, std::nullopt, {}, options);
        // The grid is never shown here, so the cards must already have their size when the
        // constructor returns. The width is the 94 cap, and the height is 94 / kAspect rounded to
        // the nearest pixel, the same for both kinds of card.
        QCOMPARE(grid.card(std::nullopt)->height(), grid.card(QStringLiteral("crown"))->height());
        QCOMPARE(grid.card(std::nullopt)->width(), 94);
        QCOMPARE(grid.card(std::nullopt)->height(), int(std::lround(94 / HatSelectCard::kAspect)));
    }

    void screens()
    {
        QStringList all;
        for (const Hat &h : hatCatalog())
            all << h.id;
        HatSelectGrid::Options options;
        options.noHatCard = true;
        // The picture size is worked out as seven 92-pixel columns with six gaps by five 122-pixel
        // rows with four gaps, plus 10 pixels of height.
        testsupport::saveScreens(
            QStringLiteral("hat-select-grid"),
            [&] {
                auto *grid = new HatSelectGrid(all, QStringLiteral("fedora"), {}, options);
                grid->setAutoFillBackground(true);
                return grid;
            },
            QSize(7 * 92 + 6 * HatSelectGrid::kGap, 5 * 122 + 4 * HatSelectGrid::kGap + 10));
    }
};

VEBRIN_TEST(TestHatSelectGrid)
#include "hat_select_grid_test.moc"
