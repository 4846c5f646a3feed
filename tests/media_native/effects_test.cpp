// Background effects of a camera: the face-based mask keeps a drawn face sharp and blurs or
// replaces everything else, the face is looked for again every few frames, a frame without a face
// goes out as it came; and the half's two methods on a test camera.
#include <QElapsedTimer>
#include <QPainter>
#include <QtTest>

#include <cmath>

#include "effects.h"
#include "face_scene.h"
#include "media_fixture.h"
#include "test_registry.h"

using namespace mediatest;
using media::gst::FaceMaskEffect;
using namespace facescene;

namespace {

// Mean absolute Laplacian of the luma in `region`: high where detail is sharp.
double sharpness(const Frame &f, const QRect &region)
{
    double sum = 0;
    int n = 0;
    for (int y = region.top() + 1; y < region.bottom(); ++y)
        for (int x = region.left() + 1; x < region.right(); ++x) {
            sum +=
                std::abs(4 * f.luma(x, y) - f.luma(x - 1, y) - f.luma(x + 1, y) - f.luma(x, y - 1) - f.luma(x, y + 1));
            ++n;
        }
    return n ? sum / n : 0;
}

double meanLuma(const Frame &f, const QRect &region)
{
    double sum = 0;
    int n = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x, ++n)
            sum += f.luma(x, y);
    return n ? sum / n : 0;
}

// The inner face (eyes to mouth) and two corners far from the person.
const QRect kInnerFace(kFaceCentre.x() - 30, kFaceCentre.y() - 25, 60, 65);
const QList<QRect> kBackground = {QRect(8, 8, 120, 80), QRect(kWidth - 128, 8, 120, 80)};

} // namespace

class TestMediaNativeEffects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (FaceMaskEffect::cascadeFile().isEmpty())
            QSKIP("OpenCV's face model is not installed (opencv-data; scripts/install-deps installs it)");
    }

    // Each effect over the same person: the face stays as sharp as it came, the background goes
    // soft (blur) or becomes the picture; the time per frame is printed for the bench record.
    void theMaskKeepsTheFaceSharp_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("radius");
        QTest::newRow("blur") << "blur" << 10.0;
        QTest::newRow("heavy blur") << "blur" << 20.0;
        QTest::newRow("picture") << "image" << 10.0;
    }
    void theMaskKeepsTheFaceSharp()
    {
        QFETCH(QString, mode);
        QFETCH(double, radius);
        FaceMaskEffect effect;
        QVERIFY(effect.usable());
        QImage picture(64, 36, QImage::Format_RGB888);
        picture.fill(QColor(20, 200, 40));
        const bool image = mode == u"image";
        effect.configure(image ? FaceMaskEffect::Mode::image : FaceMaskEffect::Mode::blur, radius, picture);
        const Frame original = Frame::of(scene(true));

        constexpr int kFrames = 48;
        Frame out;
        qint64 totalNs = 0;
        for (int i = 0; i < kFrames; ++i) {
            out = original;
            QElapsedTimer t;
            t.start();
            QCOMPARE(out.through(effect), FaceMaskEffect::Outcome::drawn);
            totalNs += t.nsecsElapsed();
        }
        qInfo("background effect %s radius %.0f: %.2f ms per %dx%d frame (mean of %d, a look every %d)",
              qPrintable(mode), radius, double(totalNs) / kFrames / 1e6, kWidth, kHeight, kFrames,
              FaceMaskEffect::kDetectEvery);

        QVERIFY2(effect.face().contains(kFaceCentre), qPrintable(QStringLiteral("face at %1,%2 %3x%4")
                                                                     .arg(effect.face().x())
                                                                     .arg(effect.face().y())
                                                                     .arg(effect.face().width())
                                                                     .arg(effect.face().height())));
        const double faceBefore = sharpness(original, kInnerFace);
        QVERIFY2(sharpness(out, kInnerFace) >= 0.9 * faceBefore,
                 qPrintable(QStringLiteral("%1 of %2").arg(sharpness(out, kInnerFace)).arg(faceBefore)));
        for (const QRect &corner : kBackground) {
            const double before = sharpness(original, corner);
            QVERIFY2(sharpness(out, corner) <= 0.3 * before,
                     qPrintable(QStringLiteral("%1 of %2").arg(sharpness(out, corner)).arg(before)));
            if (image) // the picture's green, not the blurred checkerboard's grey
                QVERIFY(std::abs(meanLuma(out, corner) - meanLuma(Frame::of(picture.scaled(kWidth, kHeight)), corner)) <
                        3);
        }
    }

    // The face is looked for every few frames: found when it comes into view, kept over one
    // missed look, let go after the next; without it the frame is left exactly as it came.
    void theFaceIsFoundAgain()
    {
        FaceMaskEffect effect;
        effect.configure(FaceMaskEffect::Mode::blur, 10.0);
        const Frame empty = Frame::of(scene(false));
        const Frame person = Frame::of(scene(true));
        const auto run = [&](const Frame &in, int frames) {
            QList<FaceMaskEffect::Outcome> outcomes;
            for (int i = 0; i < frames; ++i) {
                Frame f = in;
                outcomes << f.through(effect);
                if (outcomes.last() != FaceMaskEffect::Outcome::drawn && f.bytes != in.bytes)
                    return QList<FaceMaskEffect::Outcome>{}; // touched a frame it did not draw on
            }
            return outcomes;
        };
        using O = FaceMaskEffect::Outcome;
        const int n = FaceMaskEffect::kDetectEvery;
        QCOMPARE(run(empty, n + 1), QList<O>(n + 1, O::noFace)); // looks at the first and the last
        QVERIFY(effect.face().isNull());
        // The person comes in just after a look: seen at the next one.
        QCOMPARE(run(person, n), QList<O>(n - 1, O::noFace) << O::drawn);
        QVERIFY(!effect.face().isNull());
        // Gone: one missed look keeps the mask, the second lets it go.
        QCOMPARE(run(empty, 2 * n), QList<O>(2 * n - 1, O::drawn) << O::noFace);
        QVERIFY(effect.face().isNull());
        // Switched off: nothing is looked at or drawn.
        effect.configure(FaceMaskEffect::Mode::none, 10.0);
        QCOMPARE(run(person, n), QList<O>(n, O::off));
    }

    // Through the half: a camera track takes the effects, a broken picture is refused, a track
    // that is not a camera is not found; the test camera shows no face and the half says so.
    void theHalfAppliesEffects()
    {
        Driver driver(media::GstNativeHalf::Options{true, false});
        QVERIFY(!driver.call(QStringLiteral("initialize")).error);
        const media::NativeReply supported = driver.call(QStringLiteral("videoTrack/backgroundEffectSupported"));
        QVERIFY(!supported.error);
        QCOMPARE(supported.value, Json(true));
        const media::NativeReply media = driver.call(
            QStringLiteral("getUserMedia"),
            Json{{"constraints", Json{{"audio", false},
                                      {"video", Json{{"deviceId", "test:camera"}, {"width", 320}, {"height", 240}}}}}});
        QVERIFY2(!media.error, qPrintable(media.error ? media.error->message : QString()));
        const QString camera = str(media.value["videoTracks"][0], "id");
        QVERIFY(!camera.isEmpty());

        const auto apply = [&](Json args) {
            return driver.call(QStringLiteral("videoTrack/setBackgroundEffect"), std::move(args));
        };
        QVERIFY(apply(Json{{"trackId", "no-such-track"}, {"mode", "blur"}, {"blurRadius", 10.0}}).error);
        QCOMPARE(apply(Json{{"trackId", camera},
                            {"mode", "image"},
                            {"blurRadius", 10.0},
                            {"image", Json::binary({0x01, 0x02, 0x03})}})
                     .value,
                 Json(false));
        QCOMPARE(apply(Json{{"trackId", camera}, {"mode", "blur"}, {"blurRadius", 20.0}}).value, Json(true));
        const Json said = driver.waitEvent(QString::fromLatin1(media::channels::kGlobal), "backgroundEffectFace");
        QCOMPARE(said.value("trackId", std::string()), camera.toStdString());
        QCOMPARE(said.value("faceFound", true), false);
        QCOMPARE(apply(Json{{"trackId", camera}, {"mode", "none"}, {"blurRadius", 10.0}}).value, Json(true));
    }
};

VEBRIN_TEST(TestMediaNativeEffects)
#include "effects_test.moc"
