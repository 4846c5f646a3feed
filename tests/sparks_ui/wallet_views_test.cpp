// The wallet's small views: the podium's order and what a supporter without a picture shows, the
// fuel gauge's fill and low mark, and the looks of the hero, gauge, perk chips, board and heading
// in both palettes.
#include <QVBoxLayout>
#include <QtTest>

#include "core/context/ui_services.h"
#include "features/sparks/level_badge.h"
#include "features/sparks/wallet_views.h"
#include "screens.h"
#include "test_registry.h"

// Checks the wallet's free functions against tables of values and its widgets by building them
// from literals, with no server behind them. A slot ending in _data fills the rows, and the slot
// of the same name fetches them, so the column names and types have to agree between the two. The
// board tests size the widget by its own hint before they read geometry or pixels. The last slot
// builds one page of the views for the saved pictures. The slots share no members, so each can run
// alone.
class TestSparksWalletViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void podium_data()
    {
        QTest::addColumn<int>("supporters");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("none") << 0 << QList<int>{};
        QTest::newRow("one") << 1 << QList<int>{0};
        QTest::newRow("two: second before first") << 2 << QList<int>{1, 0};
        // The indices count from the best supporter and run left to right, so second, first,
        // third; supporters 3 and 4 have no place on the podium.
        QTest::newRow("five: the best in the middle") << 5 << QList<int>{1, 0, 2};
    }
    void podium()
    {
        QFETCH(int, supporters);
        QFETCH(QList<int>, order);
        QCOMPARE(sparks::podiumOrder(supporters), order);
    }

    void avatarLetter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("lower case") << "ada"
                                    << "A";
        QTest::newRow("empty") << ""
                               << "?";
        // Spaces count as no name, so three of them give the same question mark as the empty name.
        QTest::newRow("blank") << "   "
                               << "?";
        // U+1D4D0 takes two UTF-16 units in a QString. The letter must be the whole pair; the
        // first QChar alone would be half a surrogate pair.
        QTest::newRow("outside the basic plane")
            << QString::fromUcs4(U"\U0001D4D0bc") << QString::fromUcs4(U"\U0001D4D0");
    }
    void avatarLetter()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QCOMPARE(sparks::avatarLetter(name), letter);
    }

    // A supporter's level is a SparksLevelBadge of its own, on the podium and in the rows, and
    // none below the first level.
    void boardBadges()
    {
        const QList<SparksLevel> &ladder = sparks::defaultLadder();
        QList<SparksSupporter> five;
        // 30 comes before 120 here, and the expected levels follow this order: the board takes the
        // supporters as ranked by the caller and does not sort them by total.
        for (const qint64 total : {qint64(10000), qint64(600), qint64(30), qint64(120), qint64(5)})
            five.append({QStringLiteral("S%1").arg(total), std::nullopt, total});
        SupportersBoard board(five, ladder);
        board.resize(board.sizeHint());
        // Children of a hidden widget report isVisible() as false, so the board is shown before
        // its badges are checked.
        board.show();
        const QList<int> levels{8, 4, 0, 2, 0};
        QCOMPARE(board.badges().size(), 5);
        for (int i = 0; i < 5; ++i) {
            SparksLevelBadge *badge = board.badges().at(i);
            // The list keeps an entry for each supporter, null where the level is 0, so index i
            // means the same supporter in both lists. The totals 30 and 5 are the null ones here.
            QCOMPARE(badge != nullptr, levels[i] != 0);
            if (!badge)
                continue;
            QCOMPARE(badge->level().level, levels[i]);
            QVERIFY(badge->isVisible());
            QVERIFY2(board.rect().contains(badge->geometry().center()), qPrintable(QString::number(i)));
        }
        // The first place stands in the middle, its pill above its block; "#4"'s pill is in its row.
        QVERIFY(qAbs(board.badges()[0]->geometry().center().x() - board.width() / 2) <= 2);
        // The badge widget may start kBadgeGlowMargin above the podium's lower edge, because its
        // geometry takes in the margin for the glow.
        QVERIFY(board.badges()[3]->geometry().top() >= SupportersBoard::kPodiumHeight - sparks::kBadgeGlowMargin);
    }

    // A supporter with an avatar URL shows the picture once it arrives; without images, the letter.
    void boardAvatars()
    {
        // Answers inside fetch() itself, so the picture is there without an event loop turn and
        // the board can be grabbed straight after it is built.
        struct RedPictures : RemoteImages
        {
            QStringList asked;
            void fetch(const QUrl &url, QObject *, std::function<void(const QImage &)> done) override
            {
                asked << url.toString();
                QImage red(64, 64, QImage::Format_ARGB32_Premultiplied);
                red.fill(Qt::red);
                done(red);
            }
            QByteArray animation(const QUrl &) const override { return {}; }
        } pictures;
        const QList<SparksSupporter> one{
            {QStringLiteral("Ada"), QStringLiteral("https://cdn.example.test/ada.png"), 40},
            {QStringLiteral("Bo"), std::nullopt, 30}};
        // The same supporters go to both boards; only the image source differs, so a difference
        // between the two grabs comes from the picture.
        SupportersBoard lettered(one, sparks::defaultLadder());
        SupportersBoard pictured(one, sparks::defaultLadder(), nullptr, &pictures);
        // One request, made during construction: Ada has an address, Bo has none and is not asked
        // for.
        QCOMPARE(pictures.asked, QStringList{QStringLiteral("https://cdn.example.test/ada.png")});
        for (SupportersBoard *b : {&lettered, &pictured})
            b->resize(b->sizeHint());
        const QImage a = lettered.grab().toImage();
        const QImage b = pictured.grab().toImage();
        // Counts pixels that are pure red with pictures and something else without, so red that
        // the board draws by itself does not add to the sum.
        int red = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                if (b.pixelColor(x, y) == QColor(Qt::red) && a.pixelColor(x, y) != QColor(Qt::red))
                    ++red;
        // A disc of radius 26 covers about 2124 pixels (3.14 x 26 x 26), so 1000 leaves room for
        // smoothed edges and for anything drawn over it.
        QVERIFY2(red > 1000, qPrintable(QString::number(red))); // the first place's disc, radius 26
    }

    void fuel_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("low");
        QTest::newRow("empty") << 0 << 0.0 << true;
        // With a full mark of 30 days, 6 / 30 is 0.2, and 6 is below the low mark of 7.
        QTest::newRow("six days") << 6 << 0.2 << true;
        // The low mark itself is not low, as the comparison is strict. The 30.0 keeps the division
        // in floating point; 7 / 30 in integers would be 0.
        QTest::newRow("seven days is not low") << 7 << 7 / 30.0 << false;
        // 45 / 30 would be 1.5; the fraction stops at 1.0, and in the same way -3 days stop at
        // 0.0.
        QTest::newRow("45 days is full") << 45 << 1.0 << false;
        QTest::newRow("below zero") << -3 << 0.0 << true;
    }
    void fuel()
    {
        QFETCH(int, days);
        QFETCH(double, fraction);
        QFETCH(bool, low);
        QCOMPARE(sparks::fuelFraction(days, 30), fraction);
        QCOMPARE(sparks::fuelLow(days, 7), low);
    }

    void looks()
    {
        testsupport::saveScreens(
            QStringLiteral("sparks-wallet-views"),
            [] {
                auto *page = new QWidget;
                auto *column = new QVBoxLayout(page);
                column->addWidget(new SparksSection(QStringLiteral("Wallet")));
                auto *hero = new SparksHero(12450, QStringLiteral("Hosting paid until 14 February"),
                                            QStringLiteral("SERVER WALLET"));
                hero->setPhase(0.45);
                column->addWidget(hero);
                // The gauge sits on the plan's coloured card.
                auto *plan = new QWidget;
                // The style sheet selects by this name, so the background stays on the card and is
                // not passed on to the gauges inside it.
                plan->setObjectName(QStringLiteral("plan"));
                plan->setStyleSheet(QStringLiteral("#plan { background: #6d3fd8; border-radius: 14px; }"));
                auto *gauges = new QVBoxLayout(plan);
                // 5 days of 30 lie below the low mark of 7 and 22 lie above it, so the picture
                // holds both looks of the gauge.
                gauges->addWidget(new FuelGauge(5, 30, 7, QStringLiteral("5 days of fuel left")));
                gauges->addWidget(new FuelGauge(22, 30, 7, QStringLiteral("22 days of fuel left")));
                column->addWidget(plan);
                // This layout has no parent yet; its chips become children of the page when
                // addLayout() puts it into the column.
                auto *chips = new QHBoxLayout;
                chips->addWidget(new SparksPerkChip(glyphs::autoAwesome, QStringLiteral("Better hardware")));
                chips->addWidget(new SparksPerkChip(glyphs::star, QStringLiteral("Role icons")));
                chips->addStretch();
                column->addLayout(chips);
                column->addWidget(new SparksSection(QStringLiteral("Top supporters")));
                // Five supporters fill the three podium places and two rows. Among them are a name
                // too long for its place and an empty one, which falls back to the question mark.
                column->addWidget(new SupportersBoard({{QStringLiteral("Ada"), {}, 12000},
                                                       {QStringLiteral("bartholomew the very long named"), {}, 2600},
                                                       {QStringLiteral("Cy"), {}, 120},
                                                       {QString(), {}, 60},
                                                       {QStringLiteral("eve"), {}, 10}},
                                                      sparks::defaultLadder()));
                column->addStretch();
                return page;
            },
            QSize(460, 820));
    }
};

VEBRIN_TEST(TestSparksWalletViews)
#include "wallet_views_test.moc"
