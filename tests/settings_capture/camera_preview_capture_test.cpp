// The settings' camera preview on the real media half: switching the camera leaves one capture in
// the pipeline, and ending the preview leaves what was there before it opened.
#include <QtTest>

#include "await.h"
#include "core/context/app_context.h"
#include "core/media/plugin/media_plugin.h"
#include "core/settings/camera_preview.h"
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
};

VEBRIN_TEST(TestCameraPreviewCapture)
#include "camera_preview_capture_test.moc"
