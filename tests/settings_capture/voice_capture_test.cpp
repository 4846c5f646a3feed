// The voice tab's microphone test on the real media half: it captures from a private sound
// server's null sink (its monitor made the default source) while a tone made by sox plays in. The
// tone's level reaches the meter, drawn in the colour of its level (the colours past 0.5 and 0.8
// are proved on a scripted tap in tests/settings); a test stopped while it is still starting
// leaves no recording stream on the server.
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "core/context/app_context.h"
#include "core/media/plugin/media_plugin.h"
#include "core/settings/mic_test.h"
#include "core/settings/voice_values.h"
#include "core/theme/app_colors.h"
#include "features/settings/settings_window.h"
#include "features/settings/voice_tab.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "media_native/media_fixture.h"
#include "session_fixture.h"
#include "test_registry.h"
#include "ui_input.h"

namespace {

QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The sound server's recording streams.
int recordingStreams()
{
    return mediatest::soundStreams("source-outputs");
}

} // namespace

class TestVoiceTabCapture : public QObject
{
    Q_OBJECT

    mediatest::PrivateSound m_sound;
    QTemporaryDir m_dir;
    QProcess m_tone;
    std::unique_ptr<testsupport::SessionFixture> fx;
    std::unique_ptr<QWidget> root;

    VoiceTab *openVoice()
    {
        root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(1280, 900);
        root->show();
        SettingsInputs inputs;
        inputs.initialTab = QStringLiteral("voice"); // the media half's devices and level tap
        SettingsWindow *w = SettingsWindow::openOver(root.get(), fx->session(), std::move(inputs));
        auto *tab = w ? qobject_cast<VoiceTab *>(w->currentPage()) : nullptr;
        if (tab)
            (void)QTest::qWaitFor([tab] { return !tab->loading(); }, 10000);
        return tab;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
            QSKIP("sox is not installed");
        if (const QString why = m_sound.start(); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private sound server: ") + why));
        runTool(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("vebrin_mic.monitor")});
        // A loud tone, over and over, into the sink whose monitor is the microphone.
        const QString tone = m_dir.filePath(QStringLiteral("tone.wav"));
        QProcess sox;
        sox.start(QStringLiteral("sox"),
                  {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                   QStringLiteral("1"), tone, QStringLiteral("synth"), QStringLiteral("60"), QStringLiteral("sine"),
                   QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.95")});
        QVERIFY(sox.waitForFinished(10000));
        QCOMPARE(sox.exitCode(), 0);
        m_tone.start(QStringLiteral("paplay"), {QStringLiteral("--device=vebrin_mic"), tone});
        QVERIFY(m_tone.waitForStarted(5000));
    }
    void cleanupTestCase()
    {
        if (m_tone.state() != QProcess::NotRunning) {
            m_tone.terminate();
            if (!m_tone.waitForFinished(3000))
                m_tone.kill();
        }
    }
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        media::GstNativeHalf::Options options;
        fx->app().media().install(std::make_shared<media::GstNativeHalf>(options));
    }
    void cleanup()
    {
        root.reset();
        QTRY_COMPARE_WITH_TIMEOUT(fx->app().media().pendingCalls(), 0, 10000);
        fx.reset();
    }

    // The tone reaches the meter, which takes the colour of its level; stopping ends the capture.
    void meterFollowsTheTone()
    {
        VoiceTab *tab = openVoice();
        QVERIFY(tab);
        const int before = recordingStreams();
        testsupport::click(tab->testButton());
        QTRY_COMPARE_WITH_TIMEOUT(tab->micTest().phase(), user_settings::MicTest::Phase::running, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(tab->meter()->level() > 0.1, 15000);
        const double level = tab->meter()->level();
        QVERIFY2(level <= 1.0, qPrintable(QString::number(level)));
        const user_settings::MeterTone tone = user_settings::meterTone(level);
        const QColor expected = tone == user_settings::MeterTone::clipping ? AppColors::danger()
                                : tone == user_settings::MeterTone::loud   ? QColor(0xFFE8C98A)
                                                                           : AppColors::primary();
        QCOMPARE(tab->meter()->fillColor(), expected);
        QVERIFY(recordingStreams() > before);
        testsupport::click(tab->stopTestButton());
        QTRY_COMPARE_WITH_TIMEOUT(recordingStreams(), before, 10000);
    }

    // A stop while the capture is still opening: the late session is stopped, nothing records.
    void stopWhileStartingLeavesNoCapture()
    {
        VoiceTab *tab = openVoice();
        QVERIFY(tab);
        const int before = recordingStreams();
        testsupport::click(tab->testButton());
        QCOMPARE(tab->micTest().phase(), user_settings::MicTest::Phase::starting);
        testsupport::click(tab->stopTestButton());
        QCOMPARE(tab->micTest().phase(), user_settings::MicTest::Phase::idle);
        // Long enough for the capture to have opened and been released.
        QTest::qWait(3000); // a capture that opens late must be closed too: room for it to open
        QTRY_COMPARE_WITH_TIMEOUT(recordingStreams(), before, 10000);
        QCOMPARE(tab->micTest().phase(), user_settings::MicTest::Phase::idle);
        QVERIFY(!tab->meter()->isVisible());
    }
};

VEBRIN_TEST(TestVoiceTabCapture)
#include "voice_capture_test.moc"
