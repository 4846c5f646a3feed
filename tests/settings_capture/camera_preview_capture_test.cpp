// The settings' camera preview on the real media half: switching the camera leaves one capture in
// the pipeline, and ending the preview leaves what was there before it opened.
#include <QtTest>

#include "await.h"
#include "core/context/app_context.h"
#include "core/media/plugin/media_plugin.h"
#include "core/settings/camera_preview.h"
#include "interleave.h"
#include "media_native/media_fixture.h"
#include "session_fixture.h"
#include "test_registry.h"

class TestCameraPreviewCapture : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    std::shared_ptr<media::GstNativeHalf> half;

private slots:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        half = std::make_shared<media::GstNativeHalf>(media::GstNativeHalf::Options{true, false});
        fx->app().media().install(half);
    }
    void cleanup()
    {
        QTRY_COMPARE_WITH_TIMEOUT(fx->app().media().pendingCalls(), 0, 10000);
        fx.reset();
        half.reset();
    }

    void aSwitchKeepsOneCameraAndTheEndLeavesNone_data()
    {
        QTest::addColumn<int>("switches");
        QTest::newRow("opened and closed") << 0;
        QTest::newRow("switched once") << 1;
        QTest::newRow("switched three times") << 3;
    }
    void aSwitchKeepsOneCameraAndTheEndLeavesNone()
    {
        QFETCH(int, switches);
        const std::shared_ptr<user_settings::CameraSource> source =
            user_settings::pluginCameraSource(fx->app().media());
        const auto preview = [&] {
            return testsupport::await(source->open(user_settings::previewCapture(QStringLiteral("test:camera"))));
        };
        const auto end = [](const std::shared_ptr<user_settings::PreviewTrack> &track) {
            testsupport::await(track->stop());
            testsupport::await(track->dispose());
        };
        // What the pipeline holds once the plug-in has no call left to answer.
        const auto settled = [&] {
            if (!QTest::qWaitFor([&] { return fx->app().media().pendingCalls() == 0; }, 10000))
                qWarning("the plug-in still has calls to answer");
            return mediatest::pipelineElements(*half);
        };
        // A branch leaves the pipeline on its streaming thread: the counts after an end are waited for.
        const QStringList before = settled();
        const std::shared_ptr<user_settings::PreviewTrack> track = preview();
        QVERIFY(track);
        const QStringList one = settled();
        QVERIFY(one != before);
        for (int i = 0; i < switches; ++i) {
            testsupport::await(source->retarget(track, QStringLiteral("test:camera"), voice::CameraPosition::front));
            QTRY_COMPARE_WITH_TIMEOUT(mediatest::pipelineElements(*half), one, 10000);
        }
        end(track);
        QTRY_COMPARE_WITH_TIMEOUT(mediatest::pipelineElements(*half), before, 10000);
    }

    // The preview ends while a camera switch waits for its new camera: whatever comes first, the
    // end leaves no camera behind. Steps: 's' the switch starts, 'S' it is awaited, 'e' the
    // preview stops and is disposed.
    void anEndDuringASwitchLeavesNoCamera_data()
    {
        testsupport::addInterleaveColumn();
        QTest::newRow("switched, then ended") << "s S e";
        QTest::newRow("ended while the switch waits") << "s e S";
    }
    void anEndDuringASwitchLeavesNoCamera()
    {
        QFETCH(QString, order);
        const std::shared_ptr<user_settings::CameraSource> source =
            user_settings::pluginCameraSource(fx->app().media());
        const QStringList before = mediatest::pipelineElements(*half);
        const std::shared_ptr<user_settings::PreviewTrack> track =
            testsupport::await(source->open(user_settings::previewCapture(QStringLiteral("test:camera"))));
        QVERIFY(track);
        std::optional<QCoro::Task<>> switching;
        QVERIFY(testsupport::interleave(order, {
                                                   {'s',
                                                    [&] {
                                                        switching =
                                                            source->retarget(track, QStringLiteral("test:camera"),
                                                                             voice::CameraPosition::front);
                                                    }},
                                                   {'S',
                                                    [&] {
                                                        try {
                                                            testsupport::await(std::move(*switching));
                                                        } catch (const std::exception &) {
                                                            // a switch of an ended preview may fail; it must leave
                                                            // nothing
                                                        }
                                                    }},
                                                   {'e',
                                                    [&] {
                                                        testsupport::await(track->stop());
                                                        testsupport::await(track->dispose());
                                                    }},
                                               }));
        QTRY_COMPARE_WITH_TIMEOUT(fx->app().media().pendingCalls(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(mediatest::pipelineElements(*half), before, 10000);
    }
};

VEBRIN_TEST(TestCameraPreviewCapture)
#include "camera_preview_capture_test.moc"
