// The bubble chart's frames as the painter draws them: a fixed room of eight (a set clock, a seeded
// random, weapons, a swing every 250 ms) is painted at several moments and compared with pictures
// of the same moments kept under tests/fixtures/voice_bubbles/ (made by the QPainter drawing the
// painter replaced). A frame passes when at most 3 % of its pixels differ by more than 24 in any
// channel, in the dark black theme. VEBRIN_BAKE_BUBBLES=1 writes the pictures instead of reading
// them.
#include <QtTest>

#include <QDir>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

#include "bubble_fixture.h"
#include "features/voice/voice_bubble_chart.h"
#include "features/voice/voice_bubble_painter.h"
#include "pixel_difference.h"
#include "screens.h"
#include "test_registry.h"

namespace {

constexpr QSize kSceneSize(960, 540);
const char *const kSceneWeapons[] = {"katana", "flail", "crystal_staff", "trident", "sword", "axe", "spear"};

QString fixturePath(int frame)
{
    return qEnvironmentVariable("VEBRIN_TEST_FIXTURES") + QStringLiteral("/voice_bubbles/frame_%1.png").arg(frame);
}

// How a scene is painted: each frame whole, or (`partial`) only where the painter says it changed,
// onto the frame before, as the widget's repaints do; `reducedMotion` leaves the chart still
// (no shake, turn or squash).
struct SceneWay
{
    bool partial = false;
    bool reducedMotion = false;
    int partialFrames = 0; // frames neither skipped nor painted whole
};

// The room's frames at the moments `at` (frame numbers of 16 ms from the first swing), on a dark
// ground. `format` is the surface's; `margin` (points) a border of it around the scene, which the
// painter moves past and clips away.
QList<QImage> paintScene(const QList<int> &at, bool rightToLeft, qreal dpr,
                         QImage::Format format = QImage::Format_ARGB32_Premultiplied, int margin = 0,
                         SceneWay *way = nullptr)
{
    bubbletest::ChartRig rig{QSizeF(kSceneSize)};
    rig.chart.random().seed(42);
    rig.chart.setReducedMotion(way && way->reducedMotion);
    const int members = 8;
    const auto [maxR, minR] = voice_view::BubbleChart::radiiFor(QSizeF(kSceneSize), members);
    rig.chart.setRadii(minR, maxR);
    QList<BubbleMember> list;
    QList<voice_view::BubbleParticipant> participants;
    for (int i = 0; i < members; ++i) {
        BubbleMember m;
        m.identity = QStringLiteral("m%1").arg(i);
        m.userId = m.identity;
        m.name = QStringLiteral("Member %1").arg(i);
        m.local = i == 0;
        m.speaking = i % 3 != 2;
        m.audioLevel = m.speaking ? 0.4 : 0;
        m.micOff = i % 5 == 3;
        m.camera = i == 4;
        m.sharing = i == 6;
        list << m;
        participants.append({m.identity, m.local, m.speaking, m.audioLevel});
        rig.weapons.insert(m.identity, QString::fromLatin1(kSceneWeapons[i % 7]));
    }
    rig.chart.setParticipants(participants);
    VoiceBubblePainter painter;
    painter.setRightToLeft(rightToLeft);
    const QHash<QString, QImage> pictures;
    const std::function<double()> angle = [&rig] { return rig.chart.random().uniform() * 6.28; };
    for (int i = 0; i < 60; ++i)
        rig.chart.tick();
    QList<QImage> frames;
    double nextSwing = 0;
    int swings = 0;
    const int last = *std::max_element(at.begin(), at.end());
    for (int frame = 0; frame <= last; ++frame) {
        const double t = frame * 0.016;
        if (t >= nextSwing) {
            const int who = swings % members;
            const int to = (who + 1 + swings / members) % members;
            rig.chart.startAttack(list[who].identity, list[to == who ? (to + 1) % members : to].identity, {},
                                  1 + swings % 3);
            ++swings;
            nextSwing += 0.25;
        }
        rig.chart.motionStep();
        if (frame % 3 == 0)
            rig.chart.tick();
        rig.ms += 16;
        for (const BubbleMember &m : std::as_const(list))
            rig.chart.setLabelHalfWidth(m.identity, painter.labelHalfWidth(m, rig.chart.radiusFor(m.identity)));
        if (way && way->partial) {
            // Onto the frame before, only where it changed.
            static QImage kept;
            if (frame == 0) {
                kept = QImage(kSceneSize * dpr, format);
                kept.setDevicePixelRatio(dpr);
            }
            const QRegion changed = frame == 0 ? QRegion(QRect(QPoint(0, 0), kSceneSize))
                                               : painter.changedSince(kSceneSize, rig.chart, list);
            if (!changed.isEmpty() && changed != QRegion(QRect(QPoint(0, 0), kSceneSize)))
                ++way->partialFrames;
            QPainter p(&kept);
            p.setClipRegion(changed);
            p.fillRect(QRect(QPoint(0, 0), kSceneSize), QColor(0xFF1E1F22));
            if (!changed.isEmpty())
                painter.paint(p, kSceneSize, rig.chart, list, pictures, dpr, angle);
            p.end();
            if (at.contains(frame))
                frames << kept.copy();
            continue;
        }
        QImage image((kSceneSize + QSize(2 * margin, 2 * margin)) * dpr, format);
        image.setDevicePixelRatio(dpr);
        image.fill(QColor(0xFF1E1F22));
        {
            QPainter p(&image);
            if (margin) {
                p.translate(margin, margin);
                p.setClipRect(QRect(QPoint(0, 0), kSceneSize));
            }
            painter.paint(p, kSceneSize, rig.chart, list, pictures, dpr, angle);
        }
        if (at.contains(frame))
            frames << image;
    }
    return frames;
}

const QList<int> kMoments = {8, 31, 57, 90, 140};

} // namespace

class TestBubblePaint : public QObject
{
    Q_OBJECT
private slots:
    // The frames match the pictures kept of the same moments.
    void framesMatchTheKeptPictures()
    {
        // The colours of the dark black theme, whatever an earlier test left.
        testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, false));
        const QList<QImage> frames = paintScene(kMoments, false, 1.0);
        QCOMPARE(frames.size(), kMoments.size());
        if (qEnvironmentVariableIsSet("VEBRIN_BAKE_BUBBLES")) {
            QDir().mkpath(QFileInfo(fixturePath(0)).path());
            for (int i = 0; i < frames.size(); ++i)
                QVERIFY(frames[i].convertToFormat(QImage::Format_RGB32).save(fixturePath(i)));
            return;
        }
        const QString out = testsupport::screensDir();
        for (int i = 0; i < frames.size(); ++i) {
            const QImage kept(fixturePath(i));
            QVERIFY2(!kept.isNull(), qPrintable(fixturePath(i)));
            QCOMPARE(kept.size(), frames[i].size());
            frames[i].save(out + QStringLiteral("/voice_bubbles_frame_%1.png").arg(i));
            QImage marks;
            const auto [share, most] = testsupport::pixelDifference(frames[i], kept, 24, &marks);
            marks.save(out + QStringLiteral("/voice_bubbles_frame_%1_off.png").arg(i));
            qInfo("frame %d: %.3f %% of pixels off by more than 24 (most %d)", i, 100 * share, most);
            QVERIFY2(share <= 0.03, qPrintable(QStringLiteral("frame %1: %2 % of pixels off (most %3)")
                                                   .arg(i)
                                                   .arg(100 * share, 0, 'f', 2)
                                                   .arg(most)));
        }
    }

    // The frame is the same whatever it is painted on: a premultiplied picture, the same behind a
    // moved and clipped painter (nothing lands beyond the clip), an opaque picture and a plain
    // ARGB32 one.
    void framesOnEverySurface_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("tolerance");
        const int premultiplied = int(QImage::Format_ARGB32_Premultiplied);
        QTest::newRow("moved and clipped") << premultiplied << 20 << 4;
        QTest::newRow("opaque picture") << int(QImage::Format_RGB32) << 0 << 4;
        QTest::newRow("not premultiplied") << int(QImage::Format_ARGB32) << 0 << 8;
    }
    void framesOnEverySurface()
    {
        QFETCH(int, format);
        QFETCH(int, margin);
        QFETCH(int, tolerance);
        testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, false));
        const QList<int> at = {kMoments[0], kMoments[2]};
        // The plain frames are the same for every row: painted once.
        static const QList<QImage> plain = paintScene(at, false, 1.0, QImage::Format_ARGB32_Premultiplied, 0);
        const QList<QImage> other = paintScene(at, false, 1.0, QImage::Format(format), margin);
        QCOMPARE(other.size(), plain.size());
        for (int i = 0; i < plain.size(); ++i) {
            const QImage inner = other[i].copy(QRect(QPoint(margin, margin), kSceneSize));
            const auto [share, most] = testsupport::pixelDifference(inner, plain[i], tolerance);
            QVERIFY2(share == 0, qPrintable(QStringLiteral("%1 % off (most %2)").arg(100 * share).arg(most)));
            if (margin) {
                const QImage ground = other[i].convertToFormat(QImage::Format_RGB32);
                for (int y = 0; y < ground.height(); ++y)
                    for (int x = 0; x < ground.width(); ++x)
                        if (!QRect(QPoint(margin, margin), kSceneSize).contains(x, y))
                            QCOMPARE(ground.pixel(x, y), 0xFF1E1F22u);
            }
        }
    }

    // Painting only where the painter says a frame changed, onto the frame before, gives the
    // frames painted whole: swings, sparks, weapons, knocks and labels leave nothing behind, and
    // most frames paint less than the whole chart.
    void partialFramesMatchWholeOnes_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("a pixel a point") << qreal(1);
        QTest::newRow("twice the pixels") << qreal(2);
    }
    void partialFramesMatchWholeOnes()
    {
        QFETCH(qreal, dpr);
        testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, false));
        QList<int> at;
        for (int frame = 4; frame <= 150; frame += 7)
            at << frame;
        // Still bubbles: a shake moves the whole chart, and every frame of it is painted whole.
        SceneWay whole{false, true};
        SceneWay partial{true, true};
        const QList<QImage> a = paintScene(at, false, dpr, QImage::Format_ARGB32_Premultiplied, 0, &whole);
        const QList<QImage> b = paintScene(at, false, dpr, QImage::Format_ARGB32_Premultiplied, 0, &partial);
        QCOMPARE(b.size(), a.size());
        for (int i = 0; i < a.size(); ++i) {
            const auto [share, most] = testsupport::pixelDifference(a[i], b[i], 2);
            QVERIFY2(
                share == 0,
                qPrintable(
                    QStringLiteral("frame %1: %2 % off (most %3)").arg(at[i]).arg(100 * share, 0, 'f', 3).arg(most)));
        }
        QVERIFY2(partial.partialFrames > 75, qPrintable(QString::number(partial.partialFrames)));
    }

    // A bubble is laid at its radius as it grows, shrinks and comes back to a size it had, and
    // lit exactly while its member speaks: the kept pictures follow the radius and the speech.
    void bodyFollowsRadiusAndSpeech()
    {
        testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, false));
        bubbletest::ChartRig rig{QSizeF(600, 400)};
        rig.chart.setReducedMotion(true);
        rig.chart.setRadii(20, 120);
        BubbleMember m;
        m.identity = QStringLiteral("m0");
        m.userId = m.identity;
        m.name = QStringLiteral("Ada");
        rig.chart.setParticipants({{m.identity, false, false, 0}});
        const QPointF at(300, 200);
        rig.chart.setPosition(m.identity, at);
        VoiceBubblePainter painter;
        const QRgb ground = 0xFF1E1F22;
        const auto off = [&](const QImage &image, double x) {
            const QRgb c = image.pixel(int(std::lround(x)), int(at.y()));
            return std::max({std::abs(qRed(c) - qRed(ground)), std::abs(qGreen(c) - qGreen(ground)),
                             std::abs(qBlue(c) - qBlue(ground))});
        };
        const struct
        {
            double energy;
            bool speaking;
        } steps[] = {{0.2, false}, {0.9, false}, {0.2, false}, {0.2, true}, {0.2, false}, {0.9, true}, {0.9, false}};
        for (const auto &step : steps) {
            rig.chart.setEnergy(m.identity, step.energy);
            m.speaking = step.speaking;
            QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor::fromRgb(ground));
            QPainter p(&image);
            painter.paint(p, image.size(), rig.chart, {m}, {}, 1.0, [] { return 0.0; });
            p.end();
            const double r = rig.chart.radiusFor(m.identity);
            const QString what =
                QStringLiteral("energy %1, %2").arg(step.energy).arg(step.speaking ? "speaking" : "silent");
            QVERIFY2(off(image, at.x() + r - 3) > 24, qPrintable(what));
            if (step.speaking)
                QVERIFY2(off(image, at.x() + r + 3) > 8, qPrintable(what));
            else
                QVERIFY2(off(image, at.x() + r + 3) <= 2, qPrintable(what));
        }
    }

    // At two device pixels a point the same frame, halved, matches the kept picture nearly as well
    // (the halving softens every edge).
    void framesAtTwicePixels()
    {
        testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, false));
        const QList<QImage> frames = paintScene({kMoments[1]}, false, 2.0);
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0].size(), kSceneSize * 2);
        const QImage halved = frames[0].scaled(kSceneSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage kept(fixturePath(1));
        QVERIFY(!kept.isNull());
        const auto [share, most] = testsupport::pixelDifference(halved, kept, 24);
        qInfo("twice the pixels: %.3f %% off by more than 24 (most %d)", 100 * share, most);
        QVERIFY(share <= 0.05);
    }
};

VEBRIN_TEST(TestBubblePaint)
#include "bubble_paint_test.moc"
