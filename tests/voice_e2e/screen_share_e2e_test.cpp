// A screen share end to end: the owner, in the program's windows, shares a display (a private X
// server of 1280x720 showing a moving ball, with a 660 Hz tone playing into the sound server's
// output) through the real share button and source picker, at 1080p, 15 fps, with sound; the
// member, the chat driver's media room on the program's own stack, sends a 440 Hz tone and says
// what arrives of the share: the picture's size and rate, whether it moves, and the share sound's
// tones. Then the owner sets 30 fps in the quality dialog and the share follows without stopping,
// its announced top layer with it; and when the native half's encoder is made too slow for 30 fps,
// the share steps down to 720p on its own.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "core/boot_support/screen_share_log.h"
#include "core/l10n/translations.h"
#include "core/screen_share/share_announcement.h"
#include "core/screen_share/viewer_metrics.h"
#include "features/screen_share/share_survey_dialog.h"
#include "features/screen_share/share_options_panel.h"
#include "features/screen_share/share_quality_dialog.h"
#include "features/screen_share/source_picker.h"
#include "kit/controls/settings/segmented_tabs.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "test_registry.h"
#include "ui_input.h"
#include "voice_e2e_fixture.h"

using voicee2e::VoiceRoomFixture;

namespace {

constexpr int kShareHz = 660;
constexpr int kMemberToneHz = 440;

// A private X server with a moving picture on it, and a tone into the sound server's output;
// everything it started ends with it.
class ShareStage
{
public:
    ~ShareStage()
    {
        for (QProcess *p : {&m_tone, &m_ball, &m_x}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(1000);
        }
    }

    // Empty when the display shows the ball; "skip: ..." when the tools are missing.
    QString startDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString gst = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
        if (xvfb.isEmpty() || gst.isEmpty())
            return QStringLiteral("skip: Xvfb or gst-launch-1.0 is not installed");
        // The first free display from the base (VEBRIN_TEST_DISPLAY_BASE, else 20).
        const int base = qEnvironmentVariableIntValue("VEBRIN_TEST_DISPLAY_BASE") > 0
                             ? qEnvironmentVariableIntValue("VEBRIN_TEST_DISPLAY_BASE")
                             : 20;
        for (int n = base; n < base + 10 && m_display.isEmpty(); ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_x.start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1280x720x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_x.waitForStarted(3000))
                continue;
            const bool up = svctest::spinUntil(
                [&] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) || m_x.state() != QProcess::Running; },
                5000);
            if (up && m_x.state() == QProcess::Running)
                m_display = QStringLiteral(":%1").arg(n);
        }
        if (m_display.isEmpty())
            return QStringLiteral("no X display could be started");
        qputenv("DISPLAY", m_display.toLatin1());
        m_ball.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_ball.start(gst, QStringLiteral("-q videotestsrc is-live=true pattern=ball ! "
                                         "video/x-raw,width=1280,height=720,framerate=30/1 ! videoconvert ! ximagesink")
                              .split(u' '));
        if (!m_ball.waitForStarted(3000))
            return QStringLiteral("the ball did not start");
        return QString();
    }

    // The tone into the default output of the sound server named by PULSE_SERVER.
    bool startTone()
    {
        const QString gst = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
        m_tone.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_tone.start(gst, QStringLiteral("-q audiotestsrc is-live=true wave=sine volume=0.3 freq=%1 ! "
                                         "audioconvert ! pulsesink")
                              .arg(kShareHz)
                              .split(u' '));
        return m_tone.waitForStarted(3000);
    }

private:
    QProcess m_x;
    QProcess m_ball;
    QProcess m_tone;
    QString m_display;
};

template <typename T> T *anyWidget(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->objectName() == name && t->isVisible())
            return t;
    return nullptr;
}

} // namespace

class TestScreenShareEndToEnd : public VoiceRoomFixture
{
    Q_OBJECT

    std::unique_ptr<ShareStage> m_stage;

    // The member's newest "media_share" line about the owner's share.
    std::optional<Json> lastShare() const
    {
        for (auto it = member->events.crbegin(); it != member->events.crend(); ++it)
            if (it->value("event", std::string()) == "media_share")
                return *it;
        return std::nullopt;
    }
    // The member's newest announcement of the owner's layers.
    QString lastAnnouncement() const
    {
        for (auto it = member->events.crbegin(); it != member->events.crend(); ++it)
            if (it->value("event", std::string()) == "media_data" &&
                json::text(it->value("topic", Json())) == screen_share::kShareAttribute)
                return json::text(it->value("payload", Json())).value_or(QString());
        return QString();
    }
    QString shareText() const
    {
        const std::optional<Json> s = lastShare();
        return (s ? QString::fromStdString(s->dump()) : QStringLiteral("no share seen")) +
               QStringLiteral(" | announced ") + lastAnnouncement();
    }
    // Waits until the member's share lines hold `fits` for two in a row.
    bool shareHolds(const std::function<bool(const Json &)> &fits, int ms)
    {
        int inRow = 0;
        qsizetype seen = member->events.size();
        return svctest::spinUntil(
            [&] {
                for (; seen < member->events.size(); ++seen) {
                    const Json &e = member->events[seen];
                    if (e.value("event", std::string()) != "media_share")
                        continue;
                    inRow = fits(e) ? inRow + 1 : 0;
                }
                return inRow >= 2;
            },
            ms);
    }

    // The share button, the display's one screen in the picker, confirmed; true once it is live.
    bool shareThroughPicker()
    {
        QAbstractButton *share = control("voice-room-share");
        if (!share || !share->isEnabled())
            return false;
        testsupport::click(share);
        ScreenSourcePicker *picker = nullptr;
        if (!svctest::spinUntil([&] { return (picker = anyWidget<ScreenSourcePicker>(QStringLiteral("screenSourcePicker"))); }) ||
            !svctest::spinUntil([&] { return picker->tile(QStringLiteral("screen:0")) != nullptr; }, 5000))
            return false;
        testsupport::click(picker->tile(QStringLiteral("screen:0")));
        testsupport::click(picker->confirmButton());
        return svctest::spinUntil([&] { return engine()->screenShare().isScreenSharing(); }, svctest::kPatienceMs);
    }
    // The share log's lines so far.
    QStringList logLines() const
    {
        QFile file(m_log.filePath(QStringLiteral("share.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QTemporaryDir m_log;

private Q_SLOTS:
    void cleanup()
    {
        screen_share_log_io::setTargetForTesting(std::nullopt);
        if (member)
            member->command(Json{{"cmd", "media_leave"}});
        endRoom();
        m_stage.reset();
    }

    // Started through the picker with sound at 1080p 15 fps: the member gets the display's
    // 1280x720 at 15 fps, moving, with the 660 Hz share sound and its own 440 Hz at least 20 dB
    // under it; 30 fps in the quality dialog reaches the member within 10 s, without a stop.
    void aShareTravelsWithItsSoundAndFollowsTheQualityDialog()
    {
        m_stage = std::make_unique<ShareStage>();
        QString failed = m_stage->startDisplay();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = ownerSignedIn();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(m_stage->startTone());

        ScreenShareOptions stored;
        stored.settings.resolution = QStringLiteral("1080p");
        stored.settings.maxFps = 15;
        stored.shareAudio = true;
        QVERIFY(testsupport::await(testsupport::app().settings().setScreenShareOptions(stored)));

        QVERIFY(svctest::spinUntil([&] { return home()->rail()->shownOrder().contains(serverId); }));
        QVERIFY(testsupport::clickTile(home(), serverId));
        QVERIFY(svctest::spinUntil([&] { return testsupport::hasChannelRow(home(), voiceId); }));
        QVERIFY(testsupport::clickChannelRow(home(), voiceId));
        QVERIFY(svctest::spinUntil([&] { return engine()->isConnected() && !engine()->isJoining() && engine()->room(); },
                                   svctest::kPatienceMs));
        QVERIFY(member->signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", textId}}));
        member->command(Json{{"cmd", "media_join"}, {"channel_id", voiceId}, {"tone_hz", kMemberToneHz},
                             {"share_tone_hz", kShareHz}});
        // The owner plays the member's voice into the output the share's sound is taken from.
        memberHz = kMemberToneHz;
        QVERIFY2(ownerHearsMember(), qPrintable(whole(why())));

        // The share button opens the picker; the display's one screen is chosen and confirmed.
        QAbstractButton *share = control("voice-room-share");
        QVERIFY(share && share->isEnabled());
        testsupport::click(share);
        ScreenSourcePicker *picker = nullptr;
        QVERIFY(svctest::spinUntil([&] { return (picker = anyWidget<ScreenSourcePicker>(QStringLiteral("screenSourcePicker"))); }));
        QVERIFY2(svctest::spinUntil([&] { return picker->tile(QStringLiteral("screen:0")) != nullptr; }, 5000),
                 qPrintable(QStringLiteral("loading %1, %2 screens on %3")
                                .arg(picker->isLoading())
                                .arg(picker->table().screens().size())
                                .arg(qEnvironmentVariable("DISPLAY"))));
        QCOMPARE(picker->workingOptions(), stored);
        testsupport::click(picker->tile(QStringLiteral("screen:0")));
        QVERIFY(picker->confirmButton()->isEnabled());
        testsupport::click(picker->confirmButton());
        QVERIFY(svctest::spinUntil([&] { return engine()->screenShare().isScreenSharing(); }, svctest::kPatienceMs));
        QVERIFY(engine()->state().screenSharing);
        QVERIFY(engine()->screenShare().captureState()->audio);

        const auto at15 = [](const Json &e) {
            return e.value("width", 0) == 1280 && e.value("height", 0) == 720 &&
                   std::abs(e.value("fps", 0.0) - 15.0) <= 1.5 && e.value("distinct", 0) >= 10;
        };
        QVERIFY2(shareHolds(at15, 20000), qPrintable(whole(shareText())));
        // The share's own sound, with the member's voice that the owner plays taken out of it.
        const auto sounds = [](const Json &e) {
            return e.value("tone_db", -200.0) > -40 && e.value("tone_db", -200.0) - e.value("other_db", -200.0) >= 20;
        };
        QVERIFY2(shareHolds(sounds, 15000), qPrintable(whole(shareText())));
        QVERIFY2(lastAnnouncement().startsWith(QLatin1String("1280x720@")), qPrintable(shareText()));

        // 30 fps in the quality dialog: the share goes on and the member sees the new rate.
        engine()->changeScreenShareQuality();
        ShareQualityDialog *dialog = nullptr;
        QVERIFY(svctest::spinUntil([&] { return (dialog = anyWidget<ShareQualityDialog>(QStringLiteral("shareQualityDialog"))); }));
        auto *fps = dialog->panel()->findChild<SegmentedTabs *>(QStringLiteral("ss_fps"));
        QVERIFY(fps);
        QTest::mouseClick(fps->segment(1), Qt::LeftButton, {}, fps->segment(1)->rect().center());
        QCOMPARE(dialog->workingOptions().settings.maxFps, 30);
        QVERIFY(dialog->applyButton()->isEnabled());
        QElapsedTimer since;
        since.start();
        testsupport::click(dialog->applyButton());
        const auto at30 = [](const Json &e) {
            return e.value("width", 0) == 1280 && std::abs(e.value("fps", 0.0) - 30.0) <= 3.0;
        };
        QVERIFY2(shareHolds(at30, 10000), qPrintable(whole(shareText())));
        QVERIFY2(since.elapsed() <= 10000 * testsupport::timeScale(), qPrintable(QString::number(since.elapsed())));
        // The top layer the member reads: the display's size at 1080p 30 fps motion's rate.
        QVERIFY2(svctest::spinUntil([&] { return lastAnnouncement().startsWith(QLatin1String("1280x720@5000,")); }, 5000),
                 qPrintable(shareText()));
        QVERIFY(engine()->screenShare().isScreenSharing());
        QCOMPARE(engine()->screenShare().captureState()->captureFps, 30);

        // The native half's slow encoder (45 ms a frame against 33 at 30 fps): within 30 s the
        // overload guard steps down, the owner is told, and the member reads the lower top layer.
        ToastMessenger *toasts = ToastMessenger::of(home());
        if (!toasts)
            toasts = home()->window()->findChild<ToastMessenger *>();
        QVERIFY(toasts);
        QStringList toasted;
        const QMetaObject::Connection seen =
            connect(toasts, &ToastMessenger::toastShown, this, [&toasted](const QString &text) { toasted << text; });
        const QString stepped = i18n::trArgs(QStringLiteral("screen_share_overload_step"),
                                             {{QStringLiteral("quality"), QStringLiteral("720p 30 fps")}});
        QVERIFY(stepped.contains(QLatin1String("720p 30 fps")));
        since.restart();
        m_half->setSlowEncoder(45);
        const bool told =
            svctest::spinUntil([&] { return toasted.contains(stepped); }, 30000 * testsupport::timeScale());
        m_half->setSlowEncoder(0);
        disconnect(seen);
        QVERIFY2(told, qPrintable(toasted.join(u'|') + QStringLiteral(" | ") + shareText()));
        QVERIFY2(svctest::spinUntil([&] { return lastAnnouncement().startsWith(QLatin1String("1280x720@3000,")); },
                                    30000 * testsupport::timeScale() - int(since.elapsed())),
                 qPrintable(shareText()));
        QVERIFY2(since.elapsed() <= 30000 * testsupport::timeScale(), qPrintable(QString::number(since.elapsed())));
        QCOMPARE(engine()->screenShare().captureState()->settings.resolution, QStringLiteral("720p"));

        // The share button again: it ends, once, and the member's picture goes.
        testsupport::click(control("voice-room-share"));
        QVERIFY(svctest::spinUntil([&] { return !engine()->state().screenSharing; }, 5000));
        QVERIFY(!engine()->screenShare().appliedPlan() && !engine()->screenShare().captureState());
    }

    // The member watches the owner's share as the program's viewer does: its status is in the
    // owner's share log every 5 s, its metrics summary reaches the owner, a 4097-byte summary is
    // dropped, and the survey after the share sends the figures with "viewers_reported": 1.
    void viewersReportToTheSharerAndTheSurveySendsTheirFigures()
    {
        QVERIFY(m_log.isValid());
        screen_share_log_io::setTargetForTesting(m_log.filePath(QStringLiteral("share.log")));
        m_stage = std::make_unique<ShareStage>();
        QString failed = m_stage->startDisplay();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = ownerSignedIn();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        ScreenShareOptions stored;
        stored.settings.resolution = QStringLiteral("720p");
        stored.settings.maxFps = 15;
        stored.shareAudio = false;
        QVERIFY(testsupport::await(testsupport::app().settings().setScreenShareOptions(stored)));
        auto feedback = std::make_shared<QList<Json>>(); // the observer may outlive a failed check
        fx->service->setRequestObserver([feedback](const localsvc::HttpRequest &request, const localsvc::HttpResponse &) {
            if (request.method == "POST" && request.path.endsWith("/feedback"))
                feedback->append(Json::parse(request.body.toStdString(), nullptr, false));
        });

        QVERIFY(svctest::spinUntil([&] { return home()->rail()->shownOrder().contains(serverId); }));
        QVERIFY(testsupport::clickTile(home(), serverId));
        QVERIFY(svctest::spinUntil([&] { return testsupport::hasChannelRow(home(), voiceId); }));
        QVERIFY(testsupport::clickChannelRow(home(), voiceId));
        QVERIFY(svctest::spinUntil([&] { return engine()->isConnected() && !engine()->isJoining() && engine()->room(); },
                                   svctest::kPatienceMs));
        QVERIFY(member->signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", textId}}));
        member->command(Json{{"cmd", "media_join"}, {"channel_id", voiceId}, {"tone_hz", kMemberToneHz}});
        memberHz = kMemberToneHz;
        QVERIFY2(ownerHearsMember(), qPrintable(whole(why())));
        QVERIFY(ask(Json{{"cmd", "media_watch"}}, "media_watching"));
        QVERIFY(shareThroughPicker());
        QElapsedTimer shared;
        shared.start();

        // The member's status, in the owner's share log every 5 s.
        const QString fromMember = QStringLiteral("[ScreenShare] viewer ") + bobId + QStringLiteral(": ");
        const auto statusLines = [&] {
            int n = 0;
            for (const QString &line : logLines())
                n += line.contains(fromMember) ? 1 : 0;
            return n;
        };
        QVERIFY2(svctest::spinUntil([&] { return statusLines() >= 1; }, 20000), qPrintable(whole(why())));
        QElapsedTimer between;
        between.start();
        QVERIFY(svctest::spinUntil([&] { return statusLines() >= 2; }, 9000));
        QVERIFY2(between.elapsed() >= 3500 && between.elapsed() <= 7000, qPrintable(QString::number(between.elapsed())));

        // A summary past 4096 bytes is dropped; the member's own summary (every 15 s) is kept.
        QString big = QStringLiteral("{\"platform\":\"linux\",\"pad\":\"");
        while (big.size() < 4097 - 2)
            big += u'x';
        big += QStringLiteral("\"}");
        QCOMPARE(big.toUtf8().size(), 4097);
        QVERIFY(ask(Json{{"cmd", "media_data"}, {"topic", screen_share::kViewerMetricsTopic.toStdString()},
                         {"payload", big.toStdString()}},
                    "media_data_sent"));
        const QString dropped = QStringLiteral("viewer metrics dropped from %1 (4097 bytes)").arg(bobId);
        QVERIFY2(svctest::spinUntil([&] { return logLines().join(u'\n').contains(dropped); }, 5000),
                 qPrintable(logLines().join(u'\n').right(2000)));
        QVERIFY2(svctest::spinUntil([&] { return engine()->remoteShares().inbox().viewers().size() == 1; }, 25000),
                 qPrintable(logLines().join(u'\n').right(2000)));
        QVERIFY(engine()->shareStats().samples() >= 1);

        // Past the survey's least share, the share ends; the survey sends the figures.
        QTest::qWait(int(std::max<qint64>(0, 31000 - shared.elapsed()))); // the share's length is what is asked
        testsupport::click(control("voice-room-share"));
        QVERIFY(svctest::spinUntil([&] { return !engine()->state().screenSharing; }, 5000));
        ShareSurveyDialog *survey = nullptr;
        QVERIFY(svctest::spinUntil([&] { return (survey = anyWidget<ShareSurveyDialog>(QStringLiteral("shareSurveyDialog"))); }, 5000));
        testsupport::click(survey->star(4));
        QVERIFY(survey->sendButton()->isEnabled());
        testsupport::click(survey->sendButton());
        QVERIFY(svctest::spinUntil([&] { return !feedback->isEmpty(); }, 5000));
        const Json sent = feedback->first();
        QCOMPARE(sent.value("category", std::string()), std::string("screen_share"));
        QCOMPARE(sent.value("rating", 0), 4);
        QCOMPARE(sent["metrics"].value("viewers_reported", -1), 1);
        QVERIFY2(sent["metrics"].contains("share"), sent.dump().c_str());
    }
};

VEBRIN_TEST(TestScreenShareEndToEnd)
#include "screen_share_e2e_test.moc"
