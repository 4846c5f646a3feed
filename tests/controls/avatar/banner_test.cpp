// Banners as rows and pickers show them: the waved face and its caches, the still frames, the
// veils, moving only while asked or hovered, the backdrop following the wearer's banner, and the
// swatch chips; pictures of all 21 chips and of rows over banners.
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <QtTest>
#include <cmath>
#include <limits>

#include "await.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/cosmetics/banner_cloth.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/theme/app_colors.h"
#include "kit/cosmetics/banner_painter.h"
#include "kit/cosmetics/banner_views.h"
#include "kit/desktop/reduced_motion.h"
#include "manual_timers.h"
#include "screens.h"
#include "test_registry.h"

using namespace cosmetics;
using namespace std::chrono_literals;

namespace {

const BannerItem &bannerNamed(const char *id)
{
    return *bannerById(QString::fromLatin1(id));
}

QImage paintedBanner(const BannerItem &item, QSize size, double time, double wave)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintBanner(p, QRectF(QPointF(0, 0), QSizeF(size)), item, time, wave);
    return image;
}

double meanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (a.width() * a.height());
}

// What the view and its children draw, over nothing.
QImage rendered(QWidget *view)
{
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void applyTheme(bool light)
{
    testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, light));
}

// A row as the member list draws one: a name and a line under it.
QWidget *sampleRow(const QString &name)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    auto *dot = new QLabel(QStringLiteral("●"));
    auto *text = new QLabel(name + QStringLiteral("\nonline"));
    layout->addWidget(dot);
    layout->addWidget(text, 1);
    row->setFixedSize(280, 52);
    return row;
}

} // namespace

class TestBannerPaint : public QObject
{
    Q_OBJECT

private slots:
    void init() { banner_faces::clearForTesting(); }

    // Without wave every time gives the flat face; with wave the still frame is a frozen wave.
    void waveZeroIsFlat()
    {
        const BannerItem &stripes = bannerNamed("stripes");
        const QImage flat = paintedBanner(stripes, QSize(200, 60), 0.9, 0);
        QCOMPARE(paintedBanner(stripes, QSize(200, 60), 7.3, 0), flat);
        QImage face(200, 60, QImage::Format_ARGB32_Premultiplied);
        face.fill(Qt::transparent);
        {
            QPainter p(&face);
            p.setRenderHint(QPainter::Antialiasing);
            paintBannerFace(p, QSizeF(200, 60), stripes, 0.9);
        }
        QVERIFY2(meanDifference(flat, face) < 2, "the flat banner is its face");
        const QImage waved = paintedBanner(stripes, QSize(200, 60), 0.9, 1);
        QVERIFY(meanDifference(waved, flat) > 5);
        QVERIFY(meanDifference(paintedBanner(stripes, QSize(200, 60), 1.4, 1), waved) > 5);
    }

    // Storm: the flash at 0.12 lights the whole face; at 0.9 only the dark top shows, so the bottom
    // row is the base colour; another cycle draws another bolt.
    void stormFlashAndBolt()
    {
        const BannerItem &storm = bannerNamed("storm");
        const QImage still = bannerFace(storm, QSizeF(160, 96), 0.9);
        const QColor base = QColor::fromRgba(storm.colour);
        const QColor bottom = still.pixelColor(still.width() / 8, still.height() - 1);
        QVERIFY(std::abs(bottom.red() - base.red()) <= 2 && std::abs(bottom.blue() - base.blue()) <= 2);
        const QImage flash = bannerFace(storm, QSizeF(160, 96), 0.12);
        const QColor lit = flash.pixelColor(flash.width() / 8, flash.height() - 1);
        // 0.25 × 0.657 of the second colour over the base (the bolt may cross elsewhere).
        const QColor c2 = QColor::fromRgba(*storm.colour2);
        const double a = 0.25 * stormFlash(0.12);
        QVERIFY2(std::abs(lit.red() - (base.red() * (1 - a) + c2.red() * a)) <= 3, qPrintable(lit.name()));
        const QImage nextCycle = bannerFace(storm, QSizeF(160, 96), 3.1 + 0.12);
        QVERIFY(meanDifference(flash, nextCycle) > 0.5);
    }

    // One face per banner and rounded size; a moving face is reused within 1/30 s only.
    void facesAreShared()
    {
        const BannerItem &red = bannerNamed("red");
        bannerFace(red, QSizeF(100.4, 60), 0.9);
        const quint64 drawn = banner_faces::drawn();
        bannerFace(red, QSizeF(100.2, 60), 5);
        QCOMPARE(banner_faces::drawn(), drawn);
        QVERIFY(banner_faces::holds(QStringLiteral("red:100x60")));
        const BannerItem &aurora = bannerNamed("aurora");
        bannerFace(aurora, QSizeF(100, 60), 1.0);
        bannerFace(aurora, QSizeF(100, 60), 1.02);
        QCOMPARE(banner_faces::drawn(), drawn + 1);
        bannerFace(aurora, QSizeF(100, 60), 1.04);
        QCOMPARE(banner_faces::drawn(), drawn + 2);
        QCOMPARE(banner_faces::movingCount(), 1);
    }

    void cachesEvictTheOldest_data()
    {
        QTest::addColumn<QString>("bannerId");
        QTest::addColumn<int>("bound");
        QTest::newRow("moving") << "embers" << cloth::kMovingFaces;
        QTest::newRow("still") << "checker" << cloth::kStillFaces;
    }
    void cachesEvictTheOldest()
    {
        QFETCH(QString, bannerId);
        QFETCH(int, bound);
        const BannerItem &item = *bannerById(bannerId);
        for (int i = 0; i < bound; ++i)
            bannerFace(item, QSizeF(20 + i, 10), 0.9);
        bannerFace(item, QSizeF(20, 10), 0.9); // the first is used again: the second is now oldest
        QVERIFY(banner_faces::holds(bannerFaceKey(bannerId, 20, 10)));
        bannerFace(item, QSizeF(20 + bound, 10), 0.9);
        QCOMPARE(banner_faces::stillCount() + banner_faces::movingCount(), bound);
        QVERIFY(banner_faces::holds(bannerFaceKey(bannerId, 20, 10)));
        QVERIFY(!banner_faces::holds(bannerFaceKey(bannerId, 21, 10)));
        const quint64 drawn = banner_faces::drawn();
        bannerFace(item, QSizeF(21, 10), 0.9);
        QCOMPARE(banner_faces::drawn(), drawn + 1);
    }

    // A size that is empty, not finite or huge paints nothing and rasters no face.
    void unpaintableSizes_data()
    {
        QTest::addColumn<QRectF>("rect");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("empty") << QRectF(0, 0, 0, 40);
        QTest::newRow("nan") << QRectF(0, 0, nan, 40);
        QTest::newRow("infinite") << QRectF(0, 0, 100, inf);
        QTest::newRow("huge") << QRectF(0, 0, 1e8, 1e8);
    }
    void unpaintableSizes()
    {
        QFETCH(QRectF, rect);
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const QImage before = image;
        {
            QPainter p(&image);
            paintBanner(p, rect, bannerNamed("vice"), 0.9, 1);
        }
        QCOMPARE(image, before);
        QCOMPARE(banner_faces::stillCount(), 0);
    }

    void veils()
    {
        applyTheme(true);
        QVERIFY(!bannerVeil(bannerNamed("white")));
        const std::optional<QColor> onBlack = bannerVeil(bannerNamed("black"));
        QVERIFY(onBlack);
        QCOMPARE(onBlack->red(), 255);
        const double steps = onBlack->alphaF() / 0.05;
        QVERIFY(onBlack->alphaF() > 0 && onBlack->alphaF() <= 0.6 + 1e-6);
        QVERIFY(std::abs(steps - std::round(steps)) < 0.02);
        applyTheme(false);
        const std::optional<QColor> onWhite = bannerVeil(bannerNamed("white"));
        QVERIFY(onWhite);
        QCOMPARE(onWhite->red(), 0);
        QVERIFY(std::abs(onWhite->alphaF() - 0.35) < 0.01);
        QVERIFY(!bannerVeil(bannerNamed("black")));
    }
};

class TestBannerViews : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        desktop::setReducedMotionForTesting(false);
        applyTheme(false);
        QCursor::setPos(QPoint(4000, 4000)); // no window shows under the pointer
    }
    void cleanup() { desktop::setReducedMotionForTesting(std::nullopt); }

    void stillTimes()
    {
        testsupport::ManualTimers timers;
        const Clock clock;
        QCOMPARE(BannerView(timers, clock, "storm", false, 1).time(), 0.12);
        QCOMPARE(BannerView(timers, clock, "royal", false, 1).time(), 0.9);
        BannerView unknown(timers, clock, "unicorn", true, 1);
        QCOMPARE(unknown.time(), 0.9);
        QCOMPARE(unknown.sizeHint(), QSize(0, 0));
        unknown.show();
        QVERIFY(!unknown.ticking());
    }

    // A banner moves from its still frame without a jump and goes back to it when it stops; it
    // does not move while hidden or when the desktop asks for reduced motion.
    void movesFromTheStillFrame()
    {
        testsupport::ManualTimers timers;
        qint64 now = 1000;
        const Clock clock([&] { return now; });
        BannerView view(timers, clock, "storm", false, 1);
        view.resize(200, 60);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!view.ticking());
        view.setAnimate(true);
        QVERIFY(view.ticking());
        now += 16;
        QVERIFY(timers.fire(16ms));
        QCOMPARE(view.time(), 0.12);
        now += 20;
        QVERIFY(timers.fire(16ms));
        QVERIFY(std::abs(view.time() - 0.14) < 1e-9);
        view.setBannerId("aurora"); // keeps running
        QVERIFY(view.ticking());
        QVERIFY(std::abs(view.time() - 0.14) < 1e-9);
        view.setAnimate(false);
        QVERIFY(!view.ticking());
        QCOMPARE(view.time(), 0.9);

        view.setAnimate(true);
        view.hide();
        QVERIFY(!view.ticking());
        view.show();
        QVERIFY(view.ticking());
        desktop::setReducedMotionForTesting(true);
        now += 16;
        QVERIFY(timers.fire(16ms));
        QVERIFY(!view.ticking());
        QCOMPARE(view.time(), 0.9);
    }

    // A moving banner made before its window shows starts once the window is on screen (its
    // window is exposed only after it is shown).
    void movesOnceItsWindowShows()
    {
        testsupport::ManualTimers timers;
        const Clock clock;
        QWidget window;
        auto *view = new BannerView(timers, clock, "storm", true, 1, &window);
        view->resize(200, 60);
        QVERIFY(!view->ticking());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(view->ticking());
    }

    // Hovering the row moves its banner from the still frame; leaving snaps it back. A row whose
    // user wears no banner is the row alone and does not follow the pointer.
    void backdropHover()
    {
        testsupport::ManualTimers timers;
        qint64 now = 1000;
        const Clock clock([&] { return now; });
        WornCosmetics worn;
        worn.rememberBanner("u1", Json("storm"));
        BannerBackdrop row(worn, timers, clock, QStringLiteral("u1"), sampleRow("Ada"));
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(row.banner());
        QVERIFY(!row.banner()->ticking());
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(&row, &enter);
        QVERIFY(row.hovered());
        QVERIFY(row.banner()->ticking());
        now += 16;
        QVERIFY(timers.fire(16ms));
        QCOMPARE(row.banner()->time(), 0.12);
        now += 16;
        QVERIFY(timers.fire(16ms));
        QVERIFY(std::abs(row.banner()->time() - 0.136) < 1e-9);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&row, &leave);
        QVERIFY(!row.banner()->ticking());
        QCOMPARE(row.banner()->time(), 0.12);

        BannerBackdrop plain(worn, timers, clock, QStringLiteral("nobody"), sampleRow("Bea"));
        QWidget *child = plain.child();
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QVERIFY(!plain.banner());
        QApplication::sendEvent(&plain, &enter);
        QVERIFY(!plain.hovered());
        QCOMPARE(rendered(&plain), rendered(child));
    }

    // A "banners_changed" notice gives the row its new banner, or takes it away.
    void backdropFollowsChanges()
    {
        testsupport::ManualTimers timers;
        const Clock clock;
        WornCosmetics worn;
        worn.rememberBanner("u1", Json("red"));
        BannerBackdrop row(worn, timers, clock, QStringLiteral("u1"), sampleRow("Ada"));
        QCOMPARE(row.banner()->bannerId(), QStringLiteral("red"));
        worn.applyBannersChanged(Json{{"banners", {{"u1", "royal"}}}});
        QTRY_VERIFY(row.banner() && row.banner()->bannerId() == QStringLiteral("royal"));
        worn.applyBannersChanged(Json{{"banners", {{"u1", nullptr}}}});
        QTRY_VERIFY(!row.banner());
        worn.applyBannersChanged(Json{{"banners", {{"u1", "unicorn"}}}});
        testsupport::deliverQueued();
        QVERIFY(!row.banner());
    }

    // Anchored at the end in left-to-right text the banner is mirrored and fades towards the left;
    // in right-to-left text the end is the left side and nothing is mirrored.
    void backdropFromEnd()
    {
        testsupport::ManualTimers timers;
        const Clock clock;
        WornCosmetics worn;
        worn.rememberBanner("u1", Json("white"));
        BannerBackdrop::Options options;
        options.fromEnd = true;
        BannerBackdrop row(worn, timers, clock, QStringLiteral("u1"), sampleRow("Ada"), options);
        row.resize(280, 52);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(row.banner()->fade()->mirrored);
        QVERIFY(row.banner()->fade()->anchorRight);
        const QImage art = rendered(row.banner());
        QVERIFY(qAlpha(art.pixel(art.width() - 2, 26)) > qAlpha(art.pixel(art.width() / 2, 26)));
        QCOMPARE(qAlpha(art.pixel(0, 26)), 0);
        // The anchored side shows the banner at its strength (0.55).
        QVERIFY(std::abs(qAlpha(art.pixel(art.width() - 1, 26)) - 0.55 * 255) < 8);

        row.setLayoutDirection(Qt::RightToLeft);
        QVERIFY(!row.banner()->fade()->mirrored);
        QVERIFY(!row.banner()->fade()->anchorRight);
    }

    // A chip of an animated banner moves while selected; a plain or pattern one only on hover.
    void chipMotion_data()
    {
        QTest::addColumn<QString>("bannerId");
        QTest::addColumn<bool>("movesSelected");
        QTest::newRow("animated") << "embers" << true;
        QTest::newRow("pattern") << "stripes" << false;
        QTest::newRow("plain") << "red" << false;
    }
    void chipMotion()
    {
        QFETCH(QString, bannerId);
        QFETCH(bool, movesSelected);
        testsupport::ManualTimers timers;
        const Clock clock;
        BannerChip chip(timers, clock, *bannerById(bannerId));
        int taps = 0;
        connect(&chip, &BannerChip::clicked, [&] { ++taps; });
        chip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chip));
        QCOMPARE(chip.size().width(), BannerChip::kWidth);
        QVERIFY(!chip.swatch()->ticking());
        chip.setSelected(true);
        QCOMPARE(chip.swatch()->ticking(), movesSelected);
        chip.setSelected(false);
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(&chip, &enter);
        QVERIFY(chip.swatch()->ticking());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&chip, &leave);
        QVERIFY(!chip.swatch()->ticking());
        QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(50, 30));
        QCOMPARE(taps, 1);
    }

    void screens()
    {
        testsupport::ManualTimers timers;
        const Clock clock;
        testsupport::saveScreens(QStringLiteral("banner_chips"), [&] {
            auto *sheet = new QWidget;
            sheet->setAutoFillBackground(true);
            auto *grid = new QGridLayout(sheet);
            int i = 0;
            for (const BannerItem &item : bannerCatalog()) {
                auto *chip = new BannerChip(timers, clock, item);
                chip->setSelected(i == 3);
                grid->addWidget(chip, i / 7, i % 7);
                ++i;
            }
            return sheet;
        });
        WornCosmetics worn;
        const QStringList ids{"storm", "vice", "white", "royal", "runes", "embers"};
        for (int i = 0; i < ids.size(); ++i)
            worn.rememberBanner(QStringLiteral("u%1").arg(i), Json(ids[i]));
        testsupport::saveScreens(QStringLiteral("banner_backdrops"), [&] {
            auto *sheet = new QWidget;
            sheet->setAutoFillBackground(true);
            auto *grid = new QGridLayout(sheet);
            for (int i = 0; i < ids.size(); ++i) {
                BannerBackdrop::Options options;
                options.fromEnd = i % 2 == 1;
                options.radius = 8;
                grid->addWidget(
                    new BannerBackdrop(worn, timers, clock, QStringLiteral("u%1").arg(i), sampleRow(ids[i]), options),
                    i / 2, i % 2);
            }
            auto *big = new BannerView(timers, clock, QStringLiteral("vice"), false, 1);
            big->setFixedSize(300, 60);
            grid->addWidget(big, 3, 0);
            auto *storm = new BannerView(timers, clock, QStringLiteral("storm"), false, 1);
            storm->setFixedSize(160, 96);
            grid->addWidget(storm, 3, 1);
            return sheet;
        });
    }
};

VEBRIN_TEST(TestBannerPaint)
VEBRIN_TEST(TestBannerViews)
#include "banner_test.moc"
