// The voice engine's media client on a test native half: the microphone it makes is known to the
// half by its id, the way the push-to-talk gate and the level taps look it up.
#include <QtTest>

#include "await.h"
#include "core/context/app_context.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/voice_levels.h"
#include "core/voice/janus_voice_client.h"
#include "media_fixture.h"
#include "test_registry.h"

class TestVoiceClientMic : public QObject
{
    Q_OBJECT

    mediatest::PrivateSound m_sound;

private slots:
    void initTestCase()
    {
        if (const QString why = m_sound.start(); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private sound server: ") + why));
    }

    void theMicrophonesIdNamesItsTrack()
    {
        AppContext &app = testsupport::app();
        media::GstNativeHalf::Options options;
        options.testDevices = true;
        app.media().install(std::make_shared<media::GstNativeHalf>(options));
        voice::JanusVoiceClient client(app.media(), app.timers());
        voice::CaptureOptions capture;
        capture.deviceId = QStringLiteral("test:tone:440");
        const std::shared_ptr<voice::MicTrack> mic = testsupport::await(client.createMicTrack(capture));
        QVERIFY(mic);

        media::PluginVoiceLevels levels(app.media());
        std::optional<media::VoiceLevelsChannel::Reply> started;
        levels.call(QStringLiteral("start"), Json{{"trackId", mic->id()}},
                    [&](media::VoiceLevelsChannel::Reply reply) { started = std::move(reply); });
        QTRY_VERIFY(started.has_value());
        QVERIFY(!started->failed);
        QCOMPARE(started->value, Json(true));
        mic->stop();
        QTRY_COMPARE(app.media().pendingCalls(), 0);
    }
};

VEBRIN_TEST(TestVoiceClientMic)
#include "voice_client_mic_test.moc"
