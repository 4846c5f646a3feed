// The lightning of a Sparks strike: the jagged bolt shape and its partial path, a tier's scene
// (the same every time, with the bolts, flickers and particles its tier asks for), the particles'
// flight, and frames painted at the strike and after the gather against what the scene says.
#include <QRandomGenerator>
#include <QtTest>

#include "core/cosmetics/lightning.h"
#include "core/sparks/sparks_strike.h"
#include "core/sparks/strike_scene.h"
#include "core/theme/theme_palette.h"
#include "features/sparks/strike_painter.h"
#include "screens.h"
#include "test_registry.h"

namespace {

namespace sc = sparks::scene;

const SparksStrikeTier &tierAt(int i)
{
    return sparks::strike::tier(i);
}

QImage frame(sparks::StrikePainter &painter, const sc::Scene &scene, const SparksStrikeTier &tier, double ms,
             bool light, QSize size = {640, 360})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, size, scene, tier, ms, 1, sparks::strikeColors(paletteFor(AppThemeType::black, light), tier));
    p.end();
    return image;
}

int litPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 8 ? 1 : 0;
    return n;
}

} // namespace

class TestStrikePainter : public QObject
{
    Q_OBJECT

private slots:
    void jagKeepsEndsAndDoubles_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("none") << 0;
        QTest::newRow("branch") << 4;
        QTest::newRow("bolt") << 6;
    }
    void jagKeepsEndsAndDoubles()
    {
        QFETCH(int, depth);
        QRandomGenerator a(7919), b(7919);
        const auto points = cosmetics::lightningJag(a, {0, 0}, {0, 1}, depth, 0.42);
        QCOMPARE(points.size(), (1 << depth) + 1);
        QCOMPARE(points.first(), QPointF(0, 0));
        QCOMPARE(points.last(), QPointF(0, 1));
        QCOMPARE(cosmetics::lightningJag(b, {0, 0}, {0, 1}, depth, 0.42), points);
        // Displacement is perpendicular and bounded by roughness / 2 of the segment: on a vertical
        // line the first midpoint keeps y = 0.5 and |x| <= 0.21.
        if (depth > 0) {
            const QPointF mid = points[points.size() / 2];
            QCOMPARE(mid.y(), 0.5);
            QVERIFY(std::abs(mid.x()) <= 0.21);
        }
    }

    void partialPathEndsAlongTheLength_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<int>("elements");
        QTest::newRow("none") << 0.0 << QPointF(0, 0) << 0;
        QTest::newRow("inside the first segment") << 0.25 << QPointF(1, 0) << 2;
        QTest::newRow("at the corner") << 0.5 << QPointF(2, 0) << 2;
        QTest::newRow("into the second") << 0.75 << QPointF(2, 1) << 3;
        QTest::newRow("whole") << 1.0 << QPointF(2, 2) << 3;
        QTest::newRow("past the end") << 1.5 << QPointF(2, 2) << 3;
    }
    void partialPathEndsAlongTheLength()
    {
        QFETCH(double, progress);
        QFETCH(QPointF, end);
        QFETCH(int, elements);
        const QList<QPointF> points{{0, 0}, {2, 0}, {2, 2}};
        const QPainterPath path = cosmetics::lightningPath(points, progress);
        QVERIFY(path.elementCount() >= elements);
        if (elements == 0) {
            QVERIFY(path.isEmpty());
            return;
        }
        QCOMPARE(path.currentPosition(), end);
        QCOMPARE(cosmetics::lightningEnd(points, progress), end);
    }

    void sceneFollowsItsTier_data()
    {
        QTest::addColumn<int>("tier");
        for (int i = 0; i < 4; ++i)
            QTest::addRow("tier %d", i) << i;
    }
    void sceneFollowsItsTier()
    {
        QFETCH(int, tier);
        const SparksStrikeTier &t = tierAt(tier);
        const sc::Scene a = sc::build(t);
        const sc::Scene b = sc::build(t);
        QCOMPARE(a.bolts.size(), t.bolts);
        QCOMPARE(a.flickers.size(), t.flickers);
        QCOMPARE(a.particles.size(), t.particles);
        for (qsizetype i = 0; i < a.bolts.size(); ++i) {
            QCOMPARE(a.bolts[i].path, b.bolts[i].path);
            QCOMPARE(a.bolts[i].branches.size(), b.bolts[i].branches.size());
            QCOMPARE(a.bolts[i].path.size(), 65);
            QCOMPARE(a.bolts[i].path.last(), sc::kImpact);
            QCOMPARE(a.bolts[i].startMs, t.chargeMs + 60 + 28 * int(i));
            const auto branches = std::count_if(a.bolts[i].branches.cbegin(), a.bolts[i].branches.cend(),
                                                [](const sc::Branch &b) { return b.width > 0.5; });
            QVERIFY(branches >= 2 && branches <= 3);
            QVERIFY(a.bolts[i].branches.size() <= 2 * branches);
        }
        for (qsizetype i = 0; i < a.flickers.size(); ++i) {
            QCOMPARE(a.flickers[i].path, b.flickers[i].path);
            QCOMPARE(a.flickers[i].path.size(), 33);
            QVERIFY(a.flickers[i].startMs >= 120 && a.flickers[i].startMs <= t.chargeMs - 260);
        }
        for (qsizetype i = 0; i < a.particles.size(); ++i) {
            const sc::Particle &p = a.particles[i];
            QCOMPARE(p.vx, b.particles[i].vx);
            const int expected = (tier == 3 && i % 3 == 0) ? sc::Particle::Gold
                                 : i % 5 == 0              ? sc::Particle::CoreColor
                                                           : sc::Particle::PackColor;
            QCOMPARE(p.kind, expected);
            // Particles with i mod 3 = 2 spring from the secondary bolts in turn.
            const int source = (i % 3 == 2 && t.bolts >= 2) ? 1 + int(i / 3) % (t.bolts - 1) : 0;
            const double start = a.bolts[source].startMs + sc::kGrowMs;
            QVERIFY2(p.launchMs >= start && p.launchMs < start + 70, qPrintable(QString::number(i)));
            QVERIFY(p.vy < 0); // upwards
        }
    }

    void particleRestsOnTheGroundThenGathers()
    {
        sc::Particle up;
        up.launchMs = 0;
        up.vx = 0;
        up.vy = -1;
        up.gatherMs = 3000;
        const QSizeF window(1000, 500);
        const double impactY = sc::kImpact.y() * window.height();
        // Up for half a second, down again by about one, resting 4 px below the impact point.
        QVERIFY(sc::particleAt(up, 400, window.width(), window.height()).at.y() < impactY - 100);
        QCOMPARE(sc::particleAt(up, 2000, window.width(), window.height()).at, QPointF(500, impactY + 4));
        QCOMPARE(sc::particleAt(up, -1, window.width(), window.height()).alpha, 0.0);
        const auto done = sc::particleAt(up, 3380, window.width(), window.height());
        QCOMPARE(done.at, QPointF(500, sc::kCounterY * window.height()));
        QCOMPARE(done.alpha, 0.0);
        QCOMPARE(sc::particleAt(up, 3000 + 0.75 * 380, window.width(), window.height()).alpha, 1.0);
    }

    // A frame at the strike shows the bolt and the bloom at the impact point; one after the
    // gather has nothing left but the top tier's afterglow.
    void framesMatchTheScene_data()
    {
        QTest::addColumn<int>("tier");
        QTest::addColumn<bool>("light");
        for (int i = 0; i < 4; ++i) {
            QTest::addRow("tier %d dark", i) << i << false;
            QTest::addRow("tier %d light", i) << i << true;
        }
    }
    void framesMatchTheScene()
    {
        QFETCH(int, tier);
        QFETCH(bool, light);
        const SparksStrikeTier &t = tierAt(tier);
        const sc::Scene scene = sc::build(t);
        sparks::StrikePainter painter;
        const QSize size(640, 360);
        const QPointF impact(size.width() / 2.0, sc::kImpact.y() * size.height());
        const sparks::StrikeColors colors = sparks::strikeColors(paletteFor(AppThemeType::black, light), t);

        const QImage strike = frame(painter, scene, t, t.chargeMs + 260, light);
        // The bloom's heart is the core colour, almost opaque.
        const QColor heart = strike.pixelColor(impact.toPoint());
        QVERIFY2(heart.alphaF() > 0.8, qPrintable(QString::number(heart.alphaF())));
        QVERIFY(std::abs(heart.lightnessF() - colors.core.lightnessF()) < 0.35);
        // The main bolt is whole: its middle point is lit on the frame.
        const QPointF mid = scene.bolts[0].path[32];
        const QPoint onBolt(int(size.width() / 2 + mid.x() * size.height()), int(mid.y() * size.height()));
        QVERIFY(qAlpha(strike.pixel(onBolt)) > 200);
        // Once grown, every bolt is its own picture: on tier 1 both bolts flash at full alpha
        // 33 and 5 ms after they struck, each lit along its own path.
        if (tier == 1) {
            const QImage both = frame(painter, scene, t, t.chargeMs + 293, light);
            for (const sc::Bolt &bolt : scene.bolts) {
                const QPointF p = bolt.path[40];
                QVERIFY(qAlpha(both.pixel(int(size.width() / 2 + p.x() * size.height()), int(p.y() * size.height()))) >
                        200);
            }
        }
        // A corner far from every bolt and glow has only the whole window's faint flash.
        const int flash = qAlpha(strike.pixel(2, size.height() - 2));
        QVERIFY2(std::abs(flash - 255 * 0.08 * t.bloom) <= 1.5, qPrintable(QString::number(flash)));

        const QImage after = frame(painter, scene, t, t.chargeMs + 1900, light);
        if (t.afterglow) {
            const QColor glow = after.pixelColor(impact.toPoint());
            QVERIFY(glow.alphaF() > 0.1);      // (1 - 1640 / 1900) of the scorch and the gold
            QVERIFY(glow.red() > glow.blue()); // gold over the scorch
            QCOMPARE(qAlpha(after.pixel(impact.toPoint() - QPoint(0, 60))), 0);
        } else {
            QCOMPARE(litPixels(after), 0);
        }
        // For review: the frames over the window and the backdrop at the tier's darkest.
        const ThemePalette palette = paletteFor(AppThemeType::black, light);
        for (const auto &[image, at] : {std::pair{&strike, 260}, std::pair{&after, 1900}}) {
            QImage shot(size, QImage::Format_ARGB32_Premultiplied);
            shot.fill(palette.background);
            QPainter p(&shot);
            QColor dim = palette.deepBackground;
            dim.setAlphaF(float(t.dimMax));
            p.fillRect(shot.rect(), dim);
            p.drawImage(0, 0, *image);
            p.end();
            shot.save(
                QDir(testsupport::screensDir())
                    .filePath(
                        QStringLiteral("strike-tier%1-T%2-%3.png").arg(tier).arg(at).arg(light ? "light" : "dark")));
        }
    }

    // A whole show at 60 frames a second lays out at most nine spark sprites per kind and colour,
    // and paints nothing before its start.
    void wholeShowKeepsSpritesBounded()
    {
        const SparksStrikeTier &t = tierAt(3);
        const sc::Scene scene = sc::build(t);
        sparks::StrikePainter painter;
        const sparks::StrikeColors colors = sparks::strikeColors(paletteFor(AppThemeType::black, false), t);
        QCOMPARE(litPixels(frame(painter, scene, t, -16, false)), 0);
        QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
        for (double ms = 0; ms <= t.chargeMs + 2600; ms += 1000.0 / 60) {
            image.fill(Qt::transparent);
            QPainter p(&image);
            painter.paint(p, image.size(), scene, t, ms, 1, colors);
        }
        for (const QColor &c : {colors.pack, colors.core, QColor::fromRgba(sparks::kSparksGold)}) {
            for (int kind = 0; kind <= sc::Particle::Gold; ++kind)
                QVERIFY(painter.glyphSprites(kind, c) <= 9);
        }
        QVERIFY(painter.glyphSprites(sc::Particle::Gold, QColor::fromRgba(sparks::kSparksGold)) > 0);
        const int pictures = painter.pictures();
        for (double ms = 0; ms <= t.chargeMs + 2600; ms += 1000.0 / 60) {
            image.fill(Qt::transparent);
            QPainter p(&image);
            painter.paint(p, image.size(), scene, t, ms, 1, colors);
        }
        QCOMPARE(painter.pictures(), pictures); // a second show makes nothing new
    }

    // A frame is the same whatever the painter drew before it: nothing of an earlier frame's
    // glows, flash or rings stays on its layer.
    void frameOwesNothingToTheOneBefore_data()
    {
        QTest::addColumn<int>("tier");
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("at");
        const double T3 = tierAt(3).chargeMs;
        QTest::newRow("the strike, then a re-flash") << 3 << T3 + 260 << T3 + 545;
        QTest::newRow("the bloom, then wide rings") << 3 << T3 + 300 << T3 + 800;
        QTest::newRow("a re-flash, then the afterglow") << 3 << T3 + 540 << T3 + 1900;
        QTest::newRow("the charge, then the strike") << 3 << T3 - 200 << T3 + 265;
        QTest::newRow("tier 1, the strike, then its rings")
            << 1 << tierAt(1).chargeMs + 262.0 << tierAt(1).chargeMs + 700.0;
    }
    void frameOwesNothingToTheOneBefore()
    {
        QFETCH(int, tier);
        QFETCH(double, before);
        QFETCH(double, at);
        const SparksStrikeTier &t = tierAt(tier);
        const sc::Scene scene = sc::build(t);
        sparks::StrikePainter painter;
        frame(painter, scene, t, before, false);
        const QImage after = frame(painter, scene, t, at, false);
        sparks::StrikePainter fresh;
        QCOMPARE(after, frame(fresh, scene, t, at, false));
    }

    // The shock rings' pictures are made ahead, so no frame of the strike makes one: during the
    // charge, a few a frame once the grown bolts are made (none on the first frame, which makes
    // one of those), or by `prepare` for a tier without a charge.
    void ringPicturesMadeAhead_data()
    {
        QTest::addColumn<int>("tier");
        QTest::addColumn<bool>("prepared");
        QTest::newRow("tier 1, in the charge") << 1 << false;
        QTest::newRow("tier 3, in the charge") << 3 << false;
        QTest::newRow("tier 0, prepared") << 0 << true;
    }
    void ringPicturesMadeAhead()
    {
        QFETCH(int, tier);
        QFETCH(bool, prepared);
        const SparksStrikeTier &t = tierAt(tier);
        const sc::Scene scene = sc::build(t);
        const sparks::StrikeColors colors = sparks::strikeColors(paletteFor(AppThemeType::black, false), t);
        const QSize size(640, 360);
        sparks::StrikePainter painter;
        double ms = 0;
        if (prepared) {
            painter.prepare(size, scene, t, colors);
        } else {
            frame(painter, scene, t, ms, false, size);
            QCOMPARE(painter.ringPictures(), 0);
            for (; ms < scene.bolts.first().startMs - 100; ms += 1000.0 / 60)
                frame(painter, scene, t, ms, false, size);
        }
        const int made = painter.ringPictures();
        QVERIFY(made > 0);
        for (; ms <= t.chargeMs + 2600; ms += 1000.0 / 60)
            frame(painter, scene, t, ms, false, size);
        QCOMPARE(painter.ringPictures(), made);
    }

    // After `ready` the grown bolts are there before the first frame, and the impact's pictures
    // come during the charge: from the moment the first bolt is near (or, without a charge, from
    // the first frame) to the end no frame makes a picture.
    void readyLeavesTheStrikeNothingToMake_data()
    {
        QTest::addColumn<int>("tier");
        for (int i = 0; i < 4; ++i)
            QTest::addRow("tier %d", i) << i;
    }
    void readyLeavesTheStrikeNothingToMake()
    {
        QFETCH(int, tier);
        const SparksStrikeTier &t = tierAt(tier);
        const sc::Scene scene = sc::build(t);
        const sparks::StrikeColors colors = sparks::strikeColors(paletteFor(AppThemeType::black, false), t);
        const QSize size(640, 360);
        sparks::StrikePainter painter;
        painter.ready(size, scene, t, colors);
        QCOMPARE(painter.grownBolts(), int(scene.bolts.size()));
        double ms = 0;
        for (; ms < scene.bolts.first().startMs - 100; ms += 1000.0 / 60)
            frame(painter, scene, t, ms, false, size);
        const int made = painter.pictures();
        QCOMPARE(painter.glyphSprites(sc::Particle::PackColor, colors.pack), sparks::StrikePainter::kAlphaSteps);
        for (; ms <= t.chargeMs + 2600; ms += 1000.0 / 60)
            frame(painter, scene, t, ms, false, size);
        QCOMPARE(painter.pictures(), made);
    }

    void boltFlashPattern_data()
    {
        QTest::addColumn<double>("s");
        QTest::addColumn<double>("alpha");
        QTest::newRow("struck") << 0.0 << 1.0;
        QTest::newRow("dim") << 60.0 << 0.3;
        QTest::newRow("again") << 100.0 << 0.95;
        QTest::newRow("fading") << 290.0 << 0.4;
        QTest::newRow("gone") << 390.0 << 0.0;
    }
    void boltFlashPattern()
    {
        QFETCH(double, s);
        QFETCH(double, alpha);
        QCOMPARE(sc::boltAlpha(s), alpha);
    }
};

VEBRIN_TEST(TestStrikePainter)
#include "strike_painter_test.moc"
