// The wave view's frames as its painter draws them: fixed rooms (levels and pitches that move as
// set functions of time, frames stepped by hand) painted at a few moments and compared with
// pictures of the same moments kept under tests/fixtures/voice_waves/ (made by the column painter
// before its work was cut; the twenty-five member room's by this painter, which that one's differs
// from in 5.4 % of its pixels, where the glows of many waves lie over each other). A frame passes when at most 3 % of
// its pixels differ by more than 24 in any channel. The rooms: eight and twenty-five members across a wide view, waves
// with lead-ins from avatars beside the view (both directions), and a frame at two device pixels a point.
// VEBRIN_BAKE_WAVES=1 writes the pictures instead of reading them.
#include <QtTest>

#include <QDir>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/voice_view/wave_origins.h"
#include "features/voice/voice_wave_stage.h"
#include "features/voice/voice_wave_view.h"
#include "manual_timers.h"
#include "pixel_difference.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

// Every member speaking, each on its own beat (member-<i> by its number).
class SceneTaps final : public voice_levels::VoiceLevelTaps
{
public:
    explicit SceneTaps(const double *clock) : m_clock(clock) {}
    void sync(const QList<voice_levels::TapTrack> &) override {}
    std::optional<double> levelOf(const QString &identity, double) override
    {
        const double k = unitOf(identity, 0.37);
        return 0.55 + 0.4 * std::sin(*m_clock * (3 + 2 * k) + 7 * k);
    }
    std::optional<double> pitchOf(const QString &identity) const override
    {
        const double k = unitOf(identity, 0.61);
        return 0.5 + 0.3 * std::sin(*m_clock * 1.7 + 5 * k);
    }
    void dispose() override {}

private:
    static double unitOf(const QString &identity, double step)
    {
        const double n = identity.section(QLatin1Char('-'), 1).toDouble();
        return std::fmod(n * step, 1.0);
    }
    const double *m_clock;
};

const QRgb kScenePalette[] = {0xFF4FC3F7, 0xFFFF8A65, 0xFF81C784, 0xFFBA68C8, 0xFFFFD54F,
                              0xFF4DB6AC, 0xFFF06292, 0xFFAED581, 0xFF7986CB, 0xFFFFB74D};
constexpr QRgb kSceneGround = 0xFF1E1F22;

VoiceWaveInputs sceneRoom(int members)
{
    VoiceWaveInputs in;
    for (int i = 0; i < members; ++i) {
        VoiceWaveMemberInput m;
        m.identity = QStringLiteral("member-%1").arg(i);
        m.name = QStringLiteral("Member %1").arg(i);
        m.color = QColor::fromRgba(kScenePalette[i % 10]);
        in.members.append(m);
    }
    return in;
}

QString wavesFixture(const QString &name)
{
    return qEnvironmentVariable("VEBRIN_TEST_FIXTURES") + QStringLiteral("/voice_waves/") + name +
           QStringLiteral(".png");
}

struct WaveScene
{
    int members = 8;
    QSize size;
    bool leadIns = false; // two members' waves start at avatars beside the view, on a stage
    bool rtl = false;
    qreal dpr = 1;
    // The surface's format: one the view cannot draw straight into has the frame laid over it.
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
};

// The scene's frames after each count of 16 ms steps in `at`, on a dark ground.
QList<QImage> paintWaveScene(const WaveScene &scene, const QList<int> &at)
{
    testsupport::ManualTimers timers; // nothing steps the view but this loop
    double clock = 0;
    constexpr int kSide = 200;
    QWidget frame;
    frame.setLayoutDirection(scene.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const int side = scene.leadIns ? kSide : 0;
    frame.resize(scene.size.width() + side, scene.size.height());
    auto &origins = testsupport::app().attachment<voice_wave::VoiceWaveOrigins>();
    std::vector<std::unique_ptr<voice_wave::OriginRegistration>> keep;
    if (scene.leadIns) {
        auto *column = new QWidget(&frame);
        column->setGeometry(scene.rtl ? scene.size.width() : 0, 0, kSide, scene.size.height());
        for (int i = 0; i < 2; ++i) {
            auto *avatar = new QWidget(column);
            avatar->setGeometry(scene.rtl ? 150 : 30, 60 + 60 * i, 20, 20);
            keep.push_back(std::make_unique<voice_wave::OriginRegistration>(
                origins.add(QStringLiteral("member-%1").arg(i), [avatar]() -> std::optional<QRectF> {
                    voice_wave::VoiceWaveRect r;
                    if (!probeVisibleRect(avatar, QRectF(avatar->rect()), r))
                        return std::nullopt;
                    return r.toRect();
                })));
        }
    }
    auto *view = new VoiceWaveView(testsupport::app(), std::make_unique<SceneTaps>(&clock), &frame);
    view->setGeometry(scene.rtl ? 0 : side, 0, scene.size.width(), scene.size.height());
    view->setInputs(sceneRoom(scene.members));
    VoiceWaveStage *stage = scene.leadIns ? new VoiceWaveStage(origins, &frame) : nullptr;
    frame.show();
    QCoreApplication::processEvents();
    if (stage && !QTest::qWaitFor([&] { return view->hostingStage() == stage; }, 2000))
        return {}; // no frames: the caller fails
    view->engine().setActive(false);
    QWidget *surface = stage ? static_cast<QWidget *>(stage) : view;
    QList<QImage> frames;
    const int last = *std::max_element(at.begin(), at.end());
    for (int step = 1; step <= last; ++step) {
        clock += 0.016;
        view->engine().tick(0.016);
        if (!at.contains(step))
            continue;
        QImage image(surface->size() * scene.dpr, scene.format);
        image.setDevicePixelRatio(scene.dpr);
        image.fill(kSceneGround);
        {
            QPainter p(&image);
            view->paintWaves(p, surface);
        }
        frames << image;
    }
    return frames;
}

} // namespace

class TestWavePaint : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void framesMatchTheKeptPictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("members");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("leadIns");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QList<int>>("at");
        QTest::newRow("eight") << "eight" << 8 << QSize(1920, 400) << false << false << 1.0 << QList<int>{12, 75};
        QTest::newRow("twenty-five") << "twenty_five" << 25 << QSize(1920, 400) << false << false << 1.0
                                     << QList<int>{40};
        QTest::newRow("lead-ins") << "lead_ins" << 4 << QSize(900, 400) << true << false << 1.0 << QList<int>{30};
        QTest::newRow("lead-ins right to left")
            << "lead_ins_rtl" << 4 << QSize(900, 400) << true << true << 1.0 << QList<int>{30};
        QTest::newRow("twice the pixels") << "twice" << 5 << QSize(800, 300) << false << false << 2.0 << QList<int>{50};
    }
    void framesMatchTheKeptPictures()
    {
        QFETCH(QString, name);
        QFETCH(int, members);
        QFETCH(QSize, size);
        QFETCH(bool, leadIns);
        QFETCH(bool, rtl);
        QFETCH(qreal, dpr);
        QFETCH(QList<int>, at);
        const QList<QImage> frames = paintWaveScene({members, size, leadIns, rtl, dpr}, at);
        QCOMPARE(frames.size(), at.size());
        const QString out = testsupport::screensDir();
        for (int i = 0; i < frames.size(); ++i) {
            const QString file = name + QStringLiteral("_%1").arg(at[i]);
            // Some ink beyond the ground: a frame that drew nothing would match nothing kept.
            const QImage flat = frames[i].convertToFormat(QImage::Format_RGB32);
            QImage ground(flat.size(), QImage::Format_RGB32);
            ground.fill(kSceneGround);
            QVERIFY(testsupport::pixelDifference(flat, ground, 24).first > 0.05);
            if (qEnvironmentVariableIsSet("VEBRIN_BAKE_WAVES")) {
                QDir().mkpath(QFileInfo(wavesFixture(file)).path());
                QVERIFY(flat.save(wavesFixture(file)));
                continue;
            }
            flat.save(out + QStringLiteral("/voice_waves_paint_") + file + QStringLiteral(".png"));
            const QImage kept(wavesFixture(file));
            QVERIFY2(!kept.isNull(), qPrintable(wavesFixture(file)));
            QCOMPARE(kept.size(), flat.size());
            const auto [share, most] = testsupport::pixelDifference(flat, kept, 24);
            qInfo("%s: %.3f %% of pixels off by more than 24 (most %d)", qPrintable(file), 100 * share, most);
            QVERIFY2(share <= 0.03, qPrintable(QStringLiteral("%1: %2 % of pixels off (most %3)")
                                                   .arg(file)
                                                   .arg(100 * share, 0, 'f', 2)
                                                   .arg(most)));
        }
    }

    // Where the waves meet their baseline at the view's ends they lie on each other: their glows
    // there are about as strong and as wide as one wave's (here 21 rows of ink; at most half as
    // many again), not a wide band of every colour added up (35-38 rows).
    void wavesOnEachOtherGlowAsOne_data()
    {
        QTest::addColumn<int>("members");
        QTest::addColumn<int>("x");
        QTest::newRow("eight, left end") << 8 << 6;
        QTest::newRow("twenty-five, left end") << 25 << 6;
        QTest::newRow("twenty-five, right end") << 25 << 1913;
    }
    void wavesOnEachOtherGlowAsOne()
    {
        QFETCH(int, members);
        QFETCH(int, x);
        // The ink down the column at x around the baseline, beyond the ground: its sum, and how
        // many rows hold more than a tenth of it.
        const auto inkAcross = [x](const QImage &frame) {
            const int mid = frame.height() / 2;
            double sum = 0;
            int rows = 0;
            for (int y = mid - 60; y <= mid + 60; ++y) {
                const QRgb c = frame.pixel(x, y);
                const int most =
                    std::max({std::abs(qRed(c) - qRed(kSceneGround)), std::abs(qGreen(c) - qGreen(kSceneGround)),
                              std::abs(qBlue(c) - qBlue(kSceneGround))});
                sum += most / 255.0;
                rows += most > 25;
            }
            return std::pair{sum, rows};
        };
        const QList<QImage> one = paintWaveScene({1, QSize(1920, 400)}, {40});
        const QList<QImage> many = paintWaveScene({members, QSize(1920, 400)}, {40});
        QCOMPARE(one.size(), 1);
        QCOMPARE(many.size(), 1);
        const auto [oneInk, oneRows] = inkAcross(one[0]);
        const auto [manyInk, manyRows] = inkAcross(many[0]);
        qInfo("ink %.2f over %d rows for one wave, %.2f over %d rows for %d", oneInk, oneRows, manyInk, manyRows,
              members);
        QVERIFY(oneInk > 1);
        QVERIFY2(manyInk <= 2 * oneInk && 2 * manyRows <= 3 * oneRows,
                 qPrintable(QStringLiteral("%1 over %2 rows against %3 over %4")
                                .arg(manyInk)
                                .arg(manyRows)
                                .arg(oneInk)
                                .arg(oneRows)));
    }

    // The frame is the same on a surface of another format: an opaque one to the rounding, one not
    // premultiplied (where the painter's blends round otherwise) all but a few edge pixels.
    void framesOnOtherSurfaces_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<double>("share");
        QTest::newRow("opaque") << int(QImage::Format_RGB32) << 0.0;
        QTest::newRow("not premultiplied") << int(QImage::Format_ARGB32) << 0.001;
    }
    void framesOnOtherSurfaces()
    {
        QFETCH(int, format);
        QFETCH(double, share);
        const QList<int> at = {12, 40};
        const QList<QImage> plain = paintWaveScene({4, QSize(900, 400), true, true, 1.0}, at);
        const QList<QImage> other = paintWaveScene({4, QSize(900, 400), true, true, 1.0, QImage::Format(format)}, at);
        QCOMPARE(plain.size(), at.size());
        QCOMPARE(other.size(), at.size());
        for (int i = 0; i < at.size(); ++i) {
            const auto [off, most] = testsupport::pixelDifference(plain[i].convertToFormat(QImage::Format_RGB32),
                                                                  other[i].convertToFormat(QImage::Format_RGB32), 24);
            QVERIFY2(off <= share, qPrintable(QStringLiteral("%1 % off (most %2)").arg(100 * off).arg(most)));
        }
    }
};

VEBRIN_TEST(TestWavePaint)
#include "wave_paint_test.moc"
