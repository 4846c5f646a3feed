// The camera and its background effect on a recording host: the saved camera's fallback, the
// effect sent for each saved setting, an effect that cannot be applied said before the camera goes
// out, the picture checks; and the two plug-in methods on a scripted native half.
#include <stdexcept>

#include "../../media_plugin/scripted_half.h"
#include "await.h"
#include "core/voice/camera_controls.h"
#include "core/voice/video_effects.h"
#include "manual_timers.h"
#include "test_registry.h"

using voice::BackgroundEffect;
using voice::CameraControls;
using voice::CameraTrack;

namespace {

// Stands in for the real host: the test sets the fields at the top, CameraControls calls the
// overrides, and each call leaves its trace in log, applied, asked, errors or updates for the test
// to compare. No call touches a device or a stored setting outside this object.
class FakeCameraHost final : public voice::CameraHost
{
public:
    bool mayUseCamera = true;
    std::optional<QString> savedDevice;
    QString effect = QStringLiteral("none");
    std::optional<QString> image;
    bool supported = true;
    bool agree = true;
    // Set by the test to start with a track already out, or by the first successful switch-on.
    // Neither switching off nor retargeting changes it, so the device inside stays the one it was
    // created with.
    std::optional<CameraTrack> published;
    QSet<QString> overconstrained; // devices that refuse
    // One text is used up for each switch that fails, so a single entry lets a second attempt
    // succeed.
    QStringList failWith;          // the next camera switch fails with this text
    // With timers, each camera switch, retarget and question waits for a 100 ms timer of them
    // (the change in flight); without, they answer at once.
    testsupport::ManualTimers *timers = nullptr;
    // Owner passed with the timers that pause() starts. It belongs to the host and not to the
    // controls, so a running timer does not depend on the controls still being there.
    QObject timerContext;
    int inFlight = 0;    // switches and retargets running now
    int mostInFlight = 0; // the most that ever ran side by side

    // Saves, camera switches and retargets share this one list, so a test can check their order
    // against each other and not only that they happened.
    QStringList log;
    QList<BackgroundEffect> applied;
    QStringList asked;
    QStringList errors;
    QList<bool> updates;

    bool hasRoom() const override { return true; }
    bool hasLocalParticipant() const override { return true; }
    bool canUseCamera() const override { return mayUseCamera; }
    void refresh() override {}
    QCoro::Task<std::optional<QString>> savedCameraDeviceId() override { co_return std::optional<QString>(savedDevice); }
    // Both a choice and its removal come through here. Forgetting the camera is logged as a bare
    // "save:", choosing one as "save:usb-cam".
    QCoro::Task<> saveCameraDeviceId(QString id) override
    {
        savedDevice = id;
        log << "save:" + id;
        co_return;
    }
    QCoro::Task<QString> savedBackgroundEffect() override { co_return QString(effect); }
    QCoro::Task<std::optional<QString>> savedBackgroundImage() override { co_return std::optional<QString>(image); }
    std::optional<CameraTrack> publishedCameraTrack() const override { return published; }
    // Waits for the next 100 ms timer when the test holds the changes on timers.
    QCoro::Task<> pause()
    {
        if (!timers)
            co_return;
        auto done = std::make_shared<async::CompletionSignal>();
        timers->start(&timerContext, std::chrono::milliseconds(100), [done] { done->complete(); });
        auto waiting = done->wait();
        co_await std::move(waiting);
    }
    // Logs the request before anything can fail, so a refused switch-on still shows up as
    // "camera:1:usb-cam". The order is log, wait, then fail or publish; a failure is thus seen
    // only after the timer has fired.
    QCoro::Task<> setCameraEnabled(bool on, std::optional<voice::CameraCapture> capture) override
    {
        // No capture, or one without a device id, gives an empty name, so the default camera is
        // logged as "camera:1:" and switching off as "camera:0:".
        const QString device = capture && capture->deviceId ? *capture->deviceId : QString();
        log << QStringLiteral("camera:%1:%2").arg(on).arg(device);
        // Counted before the wait. Were a second change to start while this one is suspended,
        // inFlight would reach 2 and mostInFlight would keep that value after both had ended.
        mostInFlight = std::max(mostInFlight, ++inFlight);
        auto held = pause();
        co_await std::move(held);
        // Lowered before the throws below, so a failed switch does not count as running for the
        // rest of the test.
        --inFlight;
        if (!failWith.isEmpty())
            throw std::runtime_error(failWith.takeFirst().toStdString());
        // The error name at the front of the text is what sets this failure apart from the others:
        // the tests expect a retry with the default camera here, and the camera off with an error
        // for a text such as "NotReadableError".
        if (on && overconstrained.contains(device))
            throw std::runtime_error("OverconstrainedError: deviceId");
        // A track the test put there beforehand is kept with its old device, which leaves a
        // difference from the saved device for the controls to act on.
        if (on && !published)
            published = CameraTrack{QStringLiteral("cam-1"), device};
        co_return;
    }
    // Unlike a switch-on, a refusal here comes before the log line and the wait. A retarget to a
    // missing device leaves no entry, and only the retry that follows it is seen.
    QCoro::Task<> retargetCapture(QString trackId, std::optional<QString> id, voice::CameraPosition position) override
    {
        if (id && overconstrained.contains(*id))
            throw std::runtime_error("OverconstrainedError: deviceId");
        // A "-" means that no device was asked for. The last number is the camera position: 0 in
        // the device switches the tests make, 1 after the first flip, as in "retarget:cam-1:-:1".
        log << QStringLiteral("retarget:%1:%2:%3").arg(trackId, id.value_or("-")).arg(int(position));
        mostInFlight = std::max(mostInFlight, ++inFlight);
        auto held = pause();
        co_await std::move(held);
        --inFlight;
    }
    QCoro::Task<QHash<QString, QString>> cameraLabels() override { co_return {}; }
    QCoro::Task<bool> effectsSupported() override { co_return supported; }
    // Records every effect sent, mode "none" included, so the size of applied tells how often the
    // controls sent one again after a move.
    QCoro::Task<bool> applyEffect(QString, BackgroundEffect e) override
    {
        applied.push_back(e);
        co_return true;
    }
    // The question is noted before the wait, so it can be held open on a timer like a change. It
    // is not counted in inFlight, which covers switches and retargets only.
    QCoro::Task<bool> confirmCameraWithoutEffect(QString key) override
    {
        asked << key;
        auto held = pause();
        co_await std::move(held);
        co_return agree;
    }
    void showCameraError(const QString &error) override { errors << error; }
    void sendCameraUpdate(bool on) override { updates << on; }
};

QString dataUri(const QByteArray &bytes)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Builds the PNG signature, filler up to the offset, the acTL marker and 64 more bytes. The offset
// must be at least 8, the length of the signature, or the marker lands later than asked. The
// filler holds no real chunks, so this suits a search for the marker and not a PNG decoder.
QByteArray pngWithChunkAt(qsizetype at)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes += QByteArray(at - bytes.size(), 'x');
    bytes += "acTL";
    bytes += QByteArray(64, 'y');
    return bytes;
}

} // namespace

// Most tests run a CameraControls against the fake host and then compare what the host recorded.
// Without timers one await carries a change to its end; the tests with ManualTimers start several
// changes and fire the timers by hand. The rest call the effect, picture and plug-in functions
// directly.
class TestCameraControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aSavedCameraThatIsGoneFallsBackToTheDefault()
    {
        FakeCameraHost host;
        host.savedDevice = QStringLiteral("usb-cam");
        host.overconstrained = {QStringLiteral("usb-cam")};
        CameraControls camera(host);
        testsupport::await(camera.toggleCamera());
        // The order matters: the refused attempt, then the saved choice cleared, then the default
        // camera. The others are told once, after the attempt that worked, and the user sees no
        // error.
        QCOMPARE(host.log, (QStringList{"camera:1:usb-cam", "save:", "camera:1:"}));
        QVERIFY(camera.cameraEnabled());
        QCOMPARE(host.updates, QList<bool>{true});
        QVERIFY(host.errors.isEmpty());
    }

    void anotherCameraFailureTurnsTheCameraOffWithItsError()
    {
        FakeCameraHost host;
        // Only one failure is queued. If the controls retried with the default camera, that
        // attempt would succeed and the camera would be on, so this also proves that no retry
        // takes place.
        host.failWith = {QStringLiteral("NotReadableError")};
        CameraControls camera(host);
        testsupport::await(camera.toggleCamera());
        QVERIFY(!camera.cameraEnabled());
        QCOMPARE(host.errors, QStringList{"NotReadableError"});
        QVERIFY(host.updates.isEmpty());
    }

    void aStillPublishedCameraMovesToTheSavedDevice()
    {
        FakeCameraHost host;
        host.published = CameraTrack{QStringLiteral("cam-1"), QStringLiteral("old-cam")};
        host.savedDevice = QStringLiteral("new-cam");
        host.effect = QStringLiteral("blur");
        CameraControls camera(host);
        testsupport::await(camera.toggleCamera());
        // Only the last entry is compared; what must hold is that the move to the new device comes
        // after everything else that was logged.
        QCOMPARE(host.log.last(), QStringLiteral("retarget:cam-1:new-cam:0"));
        QCOMPARE(host.applied.size(), 1); // the effect again, on the moved track
    }

    void theSavedEffectIsSentAsItsModeAndRadius_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("radius");
        QTest::addColumn<bool>("withImage");

        QTest::newRow("heavy blur") << "heavy_blur" << "" << "blur" << 20.0 << false;
        QTest::newRow("blur") << "blur" << "" << "blur" << 10.0 << false;
        // The radius stays at 10 in the modes that do not blur, so 20 belongs to heavy_blur alone.
        QTest::newRow("none") << "none" << "" << "none" << 10.0 << false;
        QTest::newRow("picture") << "image" << dataUri("picture") << "image" << 10.0 << true;
        // The prefix is right but "@@@" is not base64. The effect falls back to "none" without an
        // image instead of sending an empty picture.
        QTest::newRow("broken picture") << "image" << "data:image/png;base64,@@@" << "none" << 10.0 << false;
    }
    void theSavedEffectIsSentAsItsModeAndRadius()
    {
        QFETCH(QString, effect);
        QFETCH(QString, image);
        QFETCH(QString, mode);
        QFETCH(double, radius);
        QFETCH(bool, withImage);
        // An empty cell in the table stands for no saved picture and is passed as nullopt, not as
        // an empty text.
        const BackgroundEffect sent = voice::effectFor(effect, image.isEmpty() ? std::nullopt : std::optional(image));
        QCOMPARE(sent.mode, mode);
        QCOMPARE(sent.blurRadius, radius);
        QCOMPARE(sent.image.has_value(), withImage);
        if (withImage)
            QCOMPARE(*sent.image, QByteArray("picture"));
    }

    void anEffectThatCannotBeAppliedIsSaidBeforeTheCameraGoesOut_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("agree");
        QTest::addColumn<QString>("asked"); // "": nothing asked
        QTest::addColumn<bool>("cameraOn");

        // The length is given by hand: 8 bytes of signature plus the 5 of "still". With no acTL
        // marker in it, this counts as a still picture.
        const QString still = dataUri(QByteArray("\x89PNG\r\n\x1a\nstill", 13));
        QTest::newRow("blur unsupported, agreed") << "blur" << "" << false << true << "voice_camera_blur_unavailable" << true;
        QTest::newRow("blur unsupported, declined")
            << "heavy_blur" << "" << false << false << "voice_camera_blur_unavailable" << false;
        // Effects are supported in the picture rows, so the question can only come from the
        // picture itself: here it cannot be read, in the next row it is animated.
        QTest::newRow("broken picture, declined")
            << "image" << "data:x" << true << false << "voice_camera_picture_unavailable" << false;
        QTest::newRow("animated picture, agreed")
            << "image" << dataUri(pngWithChunkAt(37)) << true << true << "voice_camera_picture_unavailable" << true;
        // The answer is set to "declined" in this row and the next, yet the camera goes on. That
        // can only happen if the question is never asked.
        QTest::newRow("still picture") << "image" << still << true << false << "" << true;
        QTest::newRow("no effect, unsupported") << "none" << "" << false << false << "" << true;
    }
    void anEffectThatCannotBeAppliedIsSaidBeforeTheCameraGoesOut()
    {
        QFETCH(QString, effect);
        QFETCH(QString, image);
        QFETCH(bool, supported);
        QFETCH(bool, agree);
        QFETCH(QString, asked);
        QFETCH(bool, cameraOn);

        FakeCameraHost host;
        host.effect = effect;
        host.image = image.isEmpty() ? std::nullopt : std::optional(image);
        host.supported = supported;
        host.agree = agree;
        CameraControls camera(host);
        testsupport::await(camera.toggleCamera());
        QCOMPARE(host.asked, asked.isEmpty() ? QStringList{} : QStringList{asked});
        QCOMPARE(camera.cameraEnabled(), cameraOn);
        // Declined: nothing went out and nothing was told.
        QCOMPARE(host.log.filter("camera:1").size(), cameraOn ? 1 : 0);
        // The update must go out only when the camera really did; a declined question must not
        // announce a camera to the others.
        QCOMPARE(host.updates, cameraOn ? QList<bool>{true} : QList<bool>{});
    }

    void switchingToACameraThatIsGoneFallsBackToTheDefault_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("present") << "usb-cam" << QStringList{"save:usb-cam", "retarget:cam-1:usb-cam:0"};
        // The choice is saved before the move is tried, so a refusal has to undo it with "save:".
        // The refused retarget is not logged, which is why only the one without a device appears.
        QTest::newRow("gone: default camera, choice forgotten")
            << "gone-cam" << QStringList{"save:gone-cam", "save:", "retarget:cam-1:-:0"};
    }
    void switchingToACameraThatIsGoneFallsBackToTheDefault()
    {
        QFETCH(QString, device);
        QFETCH(QStringList, log);
        FakeCameraHost host;
        host.overconstrained = {QStringLiteral("gone-cam")};
        CameraControls camera(host);
        testsupport::await(camera.toggleCamera());
        // Switching the camera on was needed to have a published track to move. Its own entries
        // are dropped so that the comparison covers the device switch alone.
        host.log.clear();
        host.applied.clear();
        testsupport::await(camera.switchCameraDevice(device));
        QCOMPARE(host.log, log);
        QVERIFY(host.errors.isEmpty());
        QCOMPARE(host.applied.size(), 1); // the effect follows the moved camera
    }

    // Each click is one letter: t the camera button, d a switch to "usb-cam", f a flip. All are
    // clicked at once, while the first change is in flight; the changes then end one by one.
    void clicksWhileACameraChangeIsInFlightWaitForIt_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QString>("effect");    // an unsupported effect asks first
        QTest::addColumn<QStringList>("first");  // the log while the first change is in flight
        QTest::addColumn<QStringList>("log");    // the log at the end
        QTest::addColumn<bool>("cameraOn");
        QTest::addColumn<QList<bool>>("updates");

        QTest::newRow("on, off") << "tt" << "none" << QStringList{"camera:1:"}
                                 << QStringList{"camera:1:", "camera:0:"} << false << QList<bool>{true, false};
        QTest::newRow("on, off, on") << "ttt" << "none" << QStringList{"camera:1:"}
                                     << QStringList{"camera:1:", "camera:0:", "camera:1:"} << true
                                     << QList<bool>{true, false, true};
        QTest::newRow("on, then a device") << "td" << "none" << QStringList{"camera:1:"}
                                           << QStringList{"camera:1:", "save:usb-cam", "retarget:cam-1:usb-cam:0"}
                                           << true << QList<bool>{true};
        // A flip saves after its retarget and clears the stored device, whereas a device switch
        // saves first. The two rows hold both orders in place.
        QTest::newRow("on, then a flip") << "tf" << "none" << QStringList{"camera:1:"}
                                         << QStringList{"camera:1:", "retarget:cam-1:-:1", "save:"} << true
                                         << QList<bool>{true};
        // The question waits on the first timer, so no camera entry exists yet and the second
        // click still has to queue. Three timers fire in all: question, on, off. The second click
        // then finds the camera on and switches it off.
        QTest::newRow("on while its question is open, off") << "tt" << "blur" << QStringList{}
                                                            << QStringList{"camera:1:", "camera:0:"} << false
                                                            << QList<bool>{true, false};
    }
    void clicksWhileACameraChangeIsInFlightWaitForIt()
    {
        QFETCH(QString, clicks);
        QFETCH(QString, effect);
        QFETCH(QStringList, first);
        QFETCH(QStringList, log);
        QFETCH(bool, cameraOn);
        QFETCH(QList<bool>, updates);

        testsupport::ManualTimers timers;
        FakeCameraHost host;
        host.timers = &timers;
        host.effect = effect;
        // Applies to every row, but only the "blur" row asks, since an effect of "none" needs no
        // support.
        host.supported = false;
        CameraControls camera(host);
        QObject owner;
        for (const QChar click : clicks) {
            if (click == 't')
                async::detach(&owner, camera.toggleCamera(), "camera click");
            else if (click == 'd')
                async::detach(&owner, camera.switchCameraDevice(QStringLiteral("usb-cam")), "camera device");
            else
                async::detach(&owner, camera.flipCamera(), "camera flip");
        }
        QCoreApplication::processEvents();
        QVERIFY(camera.changing());
        // If a later click had started too early, its entry would already be here. The first
        // change is held by its timer, so only its own entries may show.
        QCOMPARE(host.log, first);
        // Every change ends on its timer; the next starts only after it.
        for (int i = 0; i < 50 && camera.changing(); ++i) {
            // This also covers the question, which mostInFlight does not count.
            QVERIFY(timers.activeCount() <= 1); // never two changes side by side
            timers.fireNext();
            QCoreApplication::processEvents();
        }
        QVERIFY(!camera.changing());
        QCOMPARE(host.log, log);
        QCOMPARE(host.mostInFlight, 1);
        QCOMPARE(camera.cameraEnabled(), cameraOn);
        QCOMPARE(host.updates, updates);
    }

    // The first click is held on its timer and the second waits behind it when the controls are
    // destroyed. Host and timers live on, so the first change can still finish inside the host,
    // and the second must end without touching the controls.
    void aChangeWaitingForAnotherEndsWithTheControls()
    {
        testsupport::ManualTimers timers;
        FakeCameraHost host;
        host.timers = &timers;
        auto camera = std::make_unique<CameraControls>(host);
        QObject owner;
        async::detach(&owner, camera->toggleCamera(), "camera click");
        async::detach(&owner, camera->toggleCamera(), "camera click");
        QCoreApplication::processEvents();
        camera.reset();
        timers.fireNext();
        QCoreApplication::processEvents();
        // A second pass picks up work that the first one queued, so a click that wrongly went on
        // would have its chance to show up in the log.
        QCoreApplication::processEvents();
        // The waiting click never ran on the gone controls.
        QCOMPARE(host.log, QStringList{"camera:1:"});
    }

    void withoutTheCameraRightOnlySwitchingOffWorks()
    {
        FakeCameraHost host;
        host.mayUseCamera = false;
        CameraControls camera(host);
        testsupport::await(camera.toggleCamera());
        QVERIFY(!camera.cameraEnabled());
        QVERIFY(host.log.isEmpty());
        // The right is given just long enough to switch the camera on and is then taken away
        // again, so the last click meets a running camera without the right to use it.
        host.mayUseCamera = true;
        testsupport::await(camera.toggleCamera());
        host.mayUseCamera = false;
        testsupport::await(camera.toggleCamera());
        QVERIFY(!camera.cameraEnabled());
        QCOMPARE(host.log.last(), QStringLiteral("camera:0:"));
    }

    void animatedPicturesAreRecognised_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("animated");

        // The explicit length of 16 keeps the four zero bytes of the size field; without it the
        // array would stop after "RIFF".
        QByteArray webp("RIFF\0\0\0\0WEBPVP8X", 16);
        // The signature alone is enough for a GIF; no frames are counted.
        QTest::newRow("gif") << QByteArray("GIF89a...") << true;
        // In a real PNG a chunk type sits at 37 when its chunk directly follows IHDR: 8 bytes of
        // signature, 25 of IHDR and 4 of length.
        QTest::newRow("png acTL at 37") << pngWithChunkAt(37) << true;
        // This marker ends exactly at byte 4096 and must be found. The one at 4094 would end at
        // 4098 and must not be, so the two rows pin the edge of the search.
        QTest::newRow("png acTL at 4092") << pngWithChunkAt(4092) << true;
        QTest::newRow("png acTL at 4094") << pngWithChunkAt(4094) << false;
        QTest::newRow("webp with ANIM") << webp + QByteArray(20, 'z') + "ANIM" << true;
        QTest::newRow("webp still") << webp + QByteArray(20, 'z') << false;
        // ANIM starts at 16 + 1010 = 1026 here, beyond the first 1024 bytes; in the row with 20
        // filler bytes it starts at 36.
        QTest::newRow("webp ANIM past 1024") << webp + QByteArray(1010, 'z') + "ANIM" << false;
        QTest::newRow("too short for a signature") << QByteArray("\x89PN", 3) << false;
        QTest::newRow("jpeg") << QByteArray("\xff\xd8\xff\xe0", 4) << false;
    }
    void animatedPicturesAreRecognised()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, animated);
        QCOMPARE(voice::isAnimatedImageBytes(bytes), animated);
    }

    void theEffectMethodsAnswerOnlyTrueAsApplied_data()
    {
        QTest::addColumn<int>("answer"); // 0 true, 1 false, 2 native error, 3 missing
        QTest::addColumn<bool>("applied");
        QTest::newRow("applied") << 0 << true;
        QTest::newRow("refused") << 1 << false;
        QTest::newRow("native error") << 2 << false;
        QTest::newRow("missing method") << 3 << false;
    }
    void theEffectMethodsAnswerOnlyTrueAsApplied()
    {
        QFETCH(int, answer);
        QFETCH(bool, applied);
        testsupport::ScriptedPlugin plugin;
        // Both methods get the same scripted answer, so each row checks that apply and isSupported
        // turn a refusal, an error and a missing method alike into false rather than an exception.
        for (const char *m : {"videoTrack/setBackgroundEffect", "videoTrack/backgroundEffectSupported"}) {
            const QString method = QString::fromLatin1(m);
            if (answer == 0 || answer == 1)
                plugin.half->answer(method, Json(answer == 0));
            else if (answer == 2)
                plugin.half->fail(method, QStringLiteral("boom"));
            else
                plugin.half->missing(method);
        }
        BackgroundEffect effect;
        effect.mode = QStringLiteral("image");
        effect.blurRadius = 20.0;
        effect.image = QByteArray("png");
        QCOMPARE(testsupport::await(voice::VebrinVideoEffects::apply(*plugin, QStringLiteral("cam-1"), effect)), applied);
        QCOMPARE(testsupport::await(voice::VebrinVideoEffects::isSupported(*plugin)), applied);
        // The arguments are checked in every row, so they must be sent in full even when the
        // native half refuses or fails.
        const Json sent = plugin.half->last(QStringLiteral("videoTrack/setBackgroundEffect"));
        // A field that is missing yields the default given here, so the comparison fails with a
        // readable message instead of an exception.
        QCOMPARE(QString::fromStdString(sent.value("trackId", std::string())), QStringLiteral("cam-1"));
        QCOMPARE(QString::fromStdString(sent.value("mode", std::string())), QStringLiteral("image"));
        QCOMPARE(sent.value("blurRadius", 0.0), 20.0);
        // The picture must travel as raw bytes, 3 for "png", and not as base64 text.
        QVERIFY(sent["image"].is_binary());
        QCOMPARE(sent["image"].get_binary().size(), std::size_t(3));
    }
};

VEBRIN_TEST(TestCameraControls)
#include "camera_controls_test.moc"
