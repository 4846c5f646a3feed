// The video renderer on a scripted native half, and the video view that shows it (its content box
// for contain, cover and mirrored, with pictures of each in a dark and a light palette).
#include <QPainter>
#include <QtTest>

#include "core/media/plugin/video_renderer.h"
#include "kit/controls/video/rtc_video_view.h"
#include "screens.h"
#include "scripted_half.h"
#include "test_registry.h"

using namespace media;
using testsupport::failureOf;

namespace {

// Scripts the replies and events of a native half and checks what the renderer does with them:
// which calls it sends, which value it holds and how often it tells its listeners. A test builds
// its own fixture with both counters at zero, so the expected counts add up from its first event.
// Calls are read back from the half's record, while events come in on the channel of texture 7,
// the id the fixture has the half hand out. The view tests feed the renderer first and build the
// view on it afterwards.
struct WithRenderer
{
    testsupport::ScriptedPlugin p;
    // Built from the plugin, so it has to stay declared after p: members are constructed in this
    // order and destroyed in reverse.
    std::shared_ptr<RTCVideoRenderer> renderer = std::make_shared<RTCVideoRenderer>(*p);
    int told = 0;
    int resized = 0;
    WithRenderer()
    {
        // The id has to match the channel suffix in event() and the id given to frame() in the
        // pictures test; change all three together.
        p.half->answer(QStringLiteral("createVideoRenderer"), Json{{"textureId", 7}});
        // This callback and onResize capture the fixture's address, so a fixture must stay where
        // it was built and not be copied or moved.
        QObject::connect(renderer.get(), &RTCVideoRenderer::valueChanged, [this] { ++told; });
        renderer->onResize = [this] { ++resized; };
    }
    void event(Json e) { p.half->event(QLatin1String(channels::kTexturePrefix) + QStringLiteral("7"), e); }
    StreamPtr stream() { return std::make_shared<MediaStreamNative>(*p, QStringLiteral("s1"), QStringLiteral("pc1")); }
};

// A test picture: a warm left half, a cool right half and a dot near the top left corner, so a
// mirrored or cropped view is told apart by eye.
QImage testFrame(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h, QColor(0xE0, 0x6C, 0x3C));
    // The right half takes the rest of the width, so an odd width leaves no unpainted column: 5
    // gives 2 and 3.
    p.fillRect(w / 2, 0, w - w / 2, h, QColor(0x3C, 0x8C, 0xE0));
    p.setBrush(Qt::white);
    // At 640 x 360 the dot is centred on (80, 60) with a radius of 36, well inside the warm half.
    p.drawEllipse(QPoint(w / 8, h / 6), h / 10, h / 10);
    return image;
}

} // namespace

class TestVideoRenderer : public QObject
{
    Q_OBJECT
private slots:
    void twoInitializeCallsCreateOnce()
    {
        WithRenderer r;
        // The reply is held back so that the second call arrives while the first is still waiting;
        // an immediate reply would not test the overlap.
        r.p.half->hold(QStringLiteral("createVideoRenderer"));
        auto first = r.renderer->initialize();
        auto second = r.renderer->initialize();
        testsupport::drain();
        r.p.half->release();
        testsupport::await(std::move(first));
        testsupport::await(std::move(second));
        QCOMPARE(r.p.half->count(QStringLiteral("createVideoRenderer")), 1);
        QCOMPARE(*r.renderer->textureId(), 7);
        QCOMPARE(json::dump(r.p.half->last(QStringLiteral("createVideoRenderer"))), QByteArray("{}"));
    }

    void aFailedCreateFailsEveryCaller()
    {
        WithRenderer r;
        r.p.half->fail(QStringLiteral("createVideoRenderer"), QStringLiteral("no textures"));
        r.p.half->hold(QStringLiteral("createVideoRenderer"));
        auto first = r.renderer->initialize();
        auto second = r.renderer->initialize();
        testsupport::drain();
        r.p.half->release();
        QCOMPARE(failureOf(std::move(first)), QStringLiteral("no textures"));
        QCOMPARE(failureOf(std::move(second)), QStringLiteral("no textures"));
        QCOMPARE(failureOf(r.renderer->initialize()), QStringLiteral("no textures")); // a later caller as well
        // One native call for three callers: the failure is kept, and an initialize after it does
        // not try again.
        QCOMPARE(r.p.half->count(QStringLiteral("createVideoRenderer")), 1);
    }

    void streamBinding()
    {
        WithRenderer r;
        // setSrcObject is no task and throws straight away, so a small coroutine turns the
        // exception into a failed task that failureOf can read. The renderer and stream are
        // parameters because those are kept in the coroutine's frame, while captures would live in
        // the lambda object.
        QCOMPARE(failureOf([](RTCVideoRenderer *v, StreamPtr s) -> QCoro::Task<> {
                     v->setSrcObject(std::move(s));
                     co_return;
                 }(r.renderer.get(), r.stream())),
                 QStringLiteral("Call initialize before setting the stream"));
        QCOMPARE(r.p.half->count(QStringLiteral("videoRendererSetSrcObject")), 0);
        testsupport::await(r.renderer->initialize());
        r.renderer->setSrcObject(r.stream());
        testsupport::drain();
        // The dump is compared as text, so the order of the keys counts as well as their values.
        QCOMPARE(json::dump(r.p.half->last(QStringLiteral("videoRendererSetSrcObject"))),
                 QByteArray(R"({"textureId":7,"streamId":"s1","ownerTag":"pc1"})"));
        QCOMPARE(r.told, 0); // a copy of the empty value of construction tells nobody
        QVERIFY(r.renderer->renderVideo());
        r.event(Json{{"event", "didTextureChangeVideoSize"}, {"width", 1280}, {"height", 720}});
        r.renderer->setSrcObject(nullptr);
        testsupport::drain();
        // Unbinding is a native call too: the texture id stays, and both stream fields go out as
        // empty strings.
        QCOMPARE(json::dump(r.p.half->last(QStringLiteral("videoRendererSetSrcObject"))),
                 QByteArray(R"({"textureId":7,"streamId":"","ownerTag":""})"));
        QCOMPARE(r.renderer->value(), RTCVideoValue{});
        QCOMPARE(r.told, 2); // the size, then the reset
        r.renderer->setSrcObject(r.stream());
        testsupport::drain();
        QCOMPARE(r.told, 2); // the empty value of the unbinding, copied, tells nobody
        // With a stream bound this event leaves the count alone; in textureEvents, where none is
        // bound, the same event is told.
        r.event(Json{{"event", "didFirstFrameRendered"}});
        QCOMPARE(r.told, 2);
        r.event(Json{{"event", "didTextureChangeVideoSize"}, {"width", 1280}, {"height", 720}});
        r.renderer->setSrcObject(r.stream());
        testsupport::drain();
        // The size made it three and binding the stream again made it four.
        QCOMPARE(r.told, 4); // a copy of a real value is told, though the numbers stay
    }

    void textureEvents()
    {
        WithRenderer r;
        testsupport::await(r.renderer->initialize());
        r.event(Json{{"event", "didTextureChangeVideoSize"}, {"width", 1280}, {"height", 720}});
        QCOMPARE(r.renderer->value().aspectRatio(), 1280.0 / 720.0);
        r.event(Json{{"event", "didTextureChangeRotation"}, {"rotation", 90}});
        // A quarter turn swaps the sides: 1280 / 720 is about 1.78, and turned by 90 it becomes
        // 720 / 1280, or 0.5625.
        QCOMPARE(r.renderer->value().aspectRatio(), 720.0 / 1280.0);
        // One call for the size and one for the rotation, since both change the shape of the
        // picture.
        QCOMPARE(r.resized, 2);
        r.event(Json{{"event", "didFirstFrameRendered"}});
        QCOMPARE(r.told, 3);
        QCOMPARE(r.resized, 2); // the first frame tells the listeners only
        QList<Json> stats;
        // The reports are listened to on the plugin, although the event below arrives on the
        // renderer's own texture channel.
        r.p->videoRenderStats().listen(this, [&stats](const Json &e) { stats << e; });
        const Json report{{"event", "renderStats"}, {"trackId", "v1"}, {"id", "s"}, {"in", 15}, {"shown", 14},
                          {"skipped", 1}, {"pullGapMs", 66.5}, {"width", 320}, {"height", 240}};
        r.event(report);
        QVERIFY(stats.isEmpty()); // delivered later
        testsupport::drain();
        QCOMPARE(stats, QList<Json>{report}); // the whole event, once
        r.event(Json{{"event", "didTextureChangeVideoSize"}, {"width", 0}, {"height", 720}});
        // A side of zero gives a square instead of a quotient with zero in it.
        QCOMPARE(r.renderer->value().aspectRatio(), 1.0);
    }

    void frameRateCap()
    {
        WithRenderer r;
        testsupport::await(r.renderer->setMaxFrameRate(15));
        QCOMPARE(r.p.half->count(QStringLiteral("videoRendererSetMaxFps")), 0); // no texture yet
        testsupport::await(r.renderer->initialize());
        r.p.half->missing(QStringLiteral("videoRendererSetMaxFps"));
        // The await has to complete although the half lacks the method: a cap that can't be set is
        // no failure for the caller. The call itself still goes out, as the next check shows.
        testsupport::await(r.renderer->setMaxFrameRate(15));
        QCOMPARE(json::dump(r.p.half->last(QStringLiteral("videoRendererSetMaxFps"))), QByteArray(R"({"textureId":7,"maxFps":15})"));
    }

    void disposeReleasesEvenWhenTheNativeHalfFails_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("released") << false;
        QTest::newRow("native release fails") << true;
    }
    void disposeReleasesEvenWhenTheNativeHalfFails()
    {
        QFETCH(bool, fails);
        WithRenderer r;
        testsupport::await(r.renderer->initialize());
        if (fails)
            r.p.half->fail(QStringLiteral("videoRendererDispose"), QStringLiteral("busy"));
        // An empty string from failureOf stands for success. A native failure is reported with the
        // renderer's own prefix, yet the checks after it hold for both rows.
        QCOMPARE(failureOf(r.renderer->dispose()), fails ? QStringLiteral("Failed to RTCVideoRenderer::dispose: busy") : QString());
        QVERIFY(r.renderer->disposed());
        QVERIFY(!r.renderer->textureId());
        // Taken after dispose, so the check below covers only what the late event does, whether or
        // not disposing told anybody.
        const int told = r.told;
        r.event(Json{{"event", "didTextureChangeVideoSize"}, {"width", 640}, {"height", 480}});
        QCOMPARE(r.told, told);
        // Even a null stream is refused once the renderer is disposed, whereas the frame rate cap
        // and a second dispose below finish quietly without a native call.
        QCOMPARE(failureOf([](RTCVideoRenderer *v) -> QCoro::Task<> {
                     v->setSrcObject(nullptr);
                     co_return;
                 }(r.renderer.get())),
                 QStringLiteral("Can't set srcObject: The RTCVideoRenderer is disposed"));
        testsupport::await(r.renderer->setMaxFrameRate(10));
        testsupport::await(r.renderer->dispose());
        QCOMPARE(r.p.half->count(QStringLiteral("videoRendererSetMaxFps")), 0);
        QCOMPARE(r.p.half->count(QStringLiteral("videoRendererDispose")), 1);
    }
};

class TestVideoView : public QObject
{
    Q_OBJECT
private slots:
    void contentBox_data()
    {
        QTest::addColumn<int>("fit");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRectF>("expected"); // in a 320 x 240 view
        // Contain takes the smaller scale, 320 / 1280 = 0.25, so the picture is 320 x 180 and the
        // 60 rows left are split into two bars of 30.
        QTest::newRow("contain, wide frame: bars above and below")
            << int(RTCVideoViewObjectFit::contain) << QSize(1280, 720) << QRectF(0, 30, 320, 180);
        // Cover takes the larger scale, 240 / 720 = 1/3, so the width is 426.67 and x is (320 -
        // 426.67) / 2 = -53.33, outside the view.
        QTest::newRow("cover, wide frame: sides clipped")
            << int(RTCVideoViewObjectFit::cover) << QSize(1280, 720) << QRectF(-53.333333, 0, 426.666667, 240);
        // The height decides here: 240 / 640 = 0.375 gives a width of 135, with 92.5 left on each
        // side.
        QTest::newRow("contain, tall frame") << int(RTCVideoViewObjectFit::contain) << QSize(360, 640)
                                             << QRectF(92.5, 0, 135, 240);
        // Without a size the ratio is 1, so the box is 240 x 240 with 40 on each side.
        QTest::newRow("no size yet: square") << int(RTCVideoViewObjectFit::contain) << QSize(0, 0) << QRectF(40, 0, 240, 240);
    }
    void contentBox()
    {
        QFETCH(int, fit);
        QFETCH(QSize, frame);
        QFETCH(QRectF, expected);
        WithRenderer r;
        testsupport::await(r.renderer->initialize());
        r.event(Json{{"event", "didTextureChangeVideoSize"}, {"width", frame.width()}, {"height", frame.height()}});
        RTCVideoView view(r.renderer, RTCVideoViewObjectFit(fit));
        view.resize(320, 240);
        const QRectF got = view.contentRect();
        // The expected thirds are written to six decimals, hence a tolerance instead of an exact
        // comparison.
        QVERIFY2(std::abs(got.x() - expected.x()) < 1e-3 && std::abs(got.width() - expected.width()) < 1e-3 &&
                     std::abs(got.y() - expected.y()) < 1e-3 && std::abs(got.height() - expected.height()) < 1e-3,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
        QVERIFY(!view.showsTexture()); // no stream when the view was built
    }

    void pictures_data()
    {
        QTest::addColumn<int>("fit");
        QTest::addColumn<bool>("mirror");
        QTest::newRow("contain") << int(RTCVideoViewObjectFit::contain) << false;
        QTest::newRow("cover") << int(RTCVideoViewObjectFit::cover) << false;
        QTest::newRow("mirrored") << int(RTCVideoViewObjectFit::contain) << true;
    }
    void pictures()
    {
        QFETCH(int, fit);
        QFETCH(bool, mirror);
        WithRenderer r;
        testsupport::await(r.renderer->initialize());
        // Bound before any view exists, because a view built on a renderer without a stream shows
        // no texture, as contentBox checks.
        r.renderer->setSrcObject(r.stream());
        testsupport::drain();
        r.event(Json{{"event", "didTextureChangeVideoSize"}, {"width", 640}, {"height", 360}});
        r.p.half->frame(7, testFrame(640, 360));
        QVERIFY(!r.renderer->frame().isNull());
        const QString name = QStringLiteral("video-") + QString::fromLatin1(QTest::currentDataTag());
        const auto shots = testsupport::saveScreens(
            name, [&] { return new RTCVideoView(r.renderer, RTCVideoViewObjectFit(fit), mirror); }, QSize(320, 240));
        // The warm half is on the left unless mirrored; "cover" fills the whole height at the edges.
        const QColor left = shots.dark.pixelColor(shots.dark.width() / 4, shots.dark.height() / 2);
        // At 320 x 240 the sample is (80, 120), which lies in the picture's left half under both
        // fits and clear of the dot. Warm has red 0xE0 over blue 0x3C, and the cool half has them
        // the other way round.
        QCOMPARE(left.red() > left.blue(), !mirror);
        // Two pixels in from the top right corner: contain has its 30-row bar there, cover has
        // picture.
        const QColor topEdge = shots.dark.pixelColor(shots.dark.width() - 2, 2);
        const QColor topEdgeLight = shots.light.pixelColor(shots.light.width() - 2, 2);
        QCOMPARE(topEdge == topEdgeLight, fit == int(RTCVideoViewObjectFit::cover)); // bars show the palette
    }
};

VEBRIN_TEST(TestVideoRenderer)
VEBRIN_TEST(TestVideoView)
#include "video_renderer_test.moc"
