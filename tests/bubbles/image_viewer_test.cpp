// The image viewer over a window: double click to 2.5 and back, wheel zoom within 0.5 to 5,
// Escape closes it and nothing behind it, copying reports only what reached the clipboard, and
// saving asks the installed save dialog while the event loop runs on.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <qcoro/qcorosignal.h>

#include "core/base/async.h"
#include "core/bubbles/sheet_rules.h"
#include "core/context/ui_services.h"
#include "core/services/voice_volumes.h"
#include "core/utils/media/download_native.h"
#include "fake_player.h"
#include "features/bubbles/image_viewer.h"
#include "features/bubbles/video_viewer.h"
#include "manual_timers.h"
#include "screens.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace bubbles;

namespace {

QByteArray png(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return bytes;
}

// Pictures that arrive when the test answers them (a platform fetch still on its way).
class HeldImages final : public RemoteImages
{
public:
    void fetch(const QUrl &, QObject *owner, std::function<void(const QImage &)> done) override
    {
        held.append({QPointer<QObject>(owner), std::move(done)});
    }
    QByteArray animation(const QUrl &) const override { return {}; }
    void answerAll(const QImage &image)
    {
        const auto answers = std::exchange(held, {});
        for (const auto &[owner, done] : answers)
            if (owner)
                done(image);
    }
    QList<std::pair<QPointer<QObject>, std::function<void(const QImage &)>>> held;
};

} // namespace

class TestImageViewer : public QObject
{
    Q_OBJECT

private slots:
    void zoomsAndCloses()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QPointer<ImageViewer> viewer = ImageViewer::openBytes(&window, png({400, 300}, Qt::darkCyan), "a.png");
        QCOMPARE(viewer->geometry(), window.rect());
        QVERIFY(!viewer->failed());
        const QPoint centre = viewer->imageRect().center().toPoint();
        QTest::mouseDClick(viewer, Qt::LeftButton, {}, centre);
        QCOMPARE(viewer->zoom().scale, kViewerDoubleTapScale);
        QCOMPARE(viewer->zoom().pan, QPointF());
        QTest::mouseDClick(viewer, Qt::LeftButton, {}, centre);
        QCOMPARE(viewer->zoom().scale, 1.0);

        for (int i = 0; i < 30; ++i) {
            QWheelEvent wheel(centre, viewer->mapToGlobal(centre), {}, QPoint(0, 120), Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewer, &wheel);
        }
        QCOMPARE(viewer->zoom().scale, kViewerMaxScale);

        QTest::keyClick(viewer, Qt::Key_Escape);
        QTRY_VERIFY(!viewer);
        QVERIFY(window.isVisible());
    }

    void clickOutsideThePictureCloses()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QPointer<ImageViewer> viewer = ImageViewer::openBytes(&window, png({100, 400}, Qt::red), "tall.png");
        QTest::mouseClick(viewer, Qt::LeftButton, {}, viewer->imageRect().center().toPoint());
        QVERIFY(viewer);
        QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(10, 300));
        QTRY_VERIFY(!viewer);
    }

    void copyReportsWhatHappened_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("key");
        QTest::newRow("a picture") << png({40, 30}, Qt::blue) << copyOutcomeKey(CopyOutcome::copied, true);
        QTest::newRow("bytes that are no picture")
            << QByteArray("not a picture") << copyOutcomeKey(CopyOutcome::fetchFailed, true);
    }
    void copyReportsWhatHappened()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, key);
        QWidget window;
        window.resize(640, 480);
        window.show();
        ImageViewer *viewer = ImageViewer::openBytes(&window, bytes, "x.png");
        QSignalSpy done(viewer, &ImageViewer::copyFinished);
        QTest::mouseClick(viewer->copyButton(), Qt::LeftButton);
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.at(0).at(0).toString(), key);
        if (key == copyOutcomeKey(CopyOutcome::copied, true))
            QCOMPARE(QApplication::clipboard()->image().size(), QSize(40, 30));
    }

    // A copy still waiting for its picture ends as cancelled when the viewer closes, with its own
    // note; the picture arriving afterwards writes nothing.
    void closingCancelsACopy()
    {
        QWidget window;
        window.resize(640, 480);
        window.show();
        auto images = std::make_shared<HeldImages>();
        QPointer<ImageViewer> viewer =
            ImageViewer::openUrl(&window, QUrl(QStringLiteral("https://example.org/p.png")), images);
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        images->answerAll(picture); // the picture the viewer shows
        QSignalSpy done(viewer.data(), &ImageViewer::copyFinished);
        QApplication::clipboard()->clear();
        QTest::mouseClick(viewer->copyButton(), Qt::LeftButton);
        QCOMPARE(images->held.size(), 1);
        QVERIFY(done.isEmpty());
        viewer->close();
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.at(0).at(0).toString(), copyOutcomeKey(CopyOutcome::cancelled, true));
        QTRY_VERIFY(!viewer);
        images->answerAll(picture);
        QVERIFY(QApplication::clipboard()->image().isNull());
    }

    // The save button asks the installed save dialog for a place under the picture's name and
    // returns at once (no nested event loop); the bytes land where the answer says. A cancel
    // writes nothing, and so does an answer that comes after the viewer closed.
    void saveAsksTheSaveDialog_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("closedFirst");
        QTest::addColumn<bool>("written");
        QTest::newRow("a place chosen") << true << false << true;
        QTest::newRow("cancelled") << false << false << false;
        QTest::newRow("closed while asking") << true << true << false;
    }
    void saveAsksTheSaveDialog()
    {
        QFETCH(bool, chosen);
        QFETCH(bool, closedFirst);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("saved.png"));
        QStringList asked;
        async::CompletionSignal answer; // the dialog's answer, given when the test says
        media::setSaveLocationPicker([&](QString name) -> QCoro::Task<std::optional<QString>> {
            asked << name;
            co_await answer.wait();
            co_return chosen ? std::optional<QString>(path) : std::nullopt;
        });
        const auto reset = qScopeGuard([] { media::setSaveLocationPicker({}); });
        QWidget window;
        window.resize(800, 600);
        window.show();
        const QByteArray bytes = png({40, 30}, Qt::darkCyan);
        QPointer<ImageViewer> viewer = ImageViewer::openBytes(&window, bytes, "trip.png");
        QTest::mouseClick(viewer->saveButton(), Qt::LeftButton);
        QCOMPARE(asked, QStringList{QStringLiteral("trip.png")}); // asked, and the click returned
        QTest::mouseClick(viewer->saveButton(), Qt::LeftButton);
        QCOMPARE(asked.size(), 1); // one question at a time
        if (closedFirst) {
            viewer->close();
            QTRY_VERIFY(!viewer);
        }
        answer.complete();
        QCoreApplication::processEvents();
        QTRY_COMPARE(QFile::exists(path), written);
        if (written) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), bytes);
        }
    }

    void screens()
    {
        testsupport::saveScreens(
            "image-viewer",
            [] {
                auto *window = new QWidget;
                window->resize(640, 420);
                ImageViewer::openBytes(window, png({300, 200}, QColor(0x44, 0x88, 0xcc)), "p.png");
                return window;
            },
            QSize(640, 420));
    }
};

class TestVideoViewer : public QObject
{
    Q_OBJECT

private slots:
    void playsPausesAndCloses()
    {
        QWidget window;
        window.resize(640, 400);
        window.show();
        LivePlayers live;
        QPointer<VideoViewer> viewer = VideoViewer::open(&window, QUrl("https://x/clip.mp4"), live,
                                                         testsupport::fakes(), testsupport::app().timers());
        QVERIFY(viewer->video().isPlaying());
        QCOMPARE(live.playing(), &viewer->video());
        QTest::mouseClick(viewer->playButton(), Qt::LeftButton);
        QVERIFY(!viewer->video().isPlaying());
        testsupport::saveScreens(
            "video-viewer",
            [] {
                auto *w = new QWidget;
                static LivePlayers shots;
                VideoViewer::open(w, QUrl("https://x/clip.mp4"), shots, testsupport::fakes(),
                                  testsupport::app().timers());
                return w;
            },
            QSize(640, 400));
        QTest::keyClick(viewer, Qt::Key_Escape);
        QTRY_VERIFY(!viewer);
        QVERIFY(!live.playing()); // the closed view left the live set
        QCOMPARE(live.liveCount(), 0);
    }

    // While the video plays the controls and the pointer hide 2500 ms after the last movement;
    // the pointer on a control, a drag of the seek bar, the open volume slider and a pause keep
    // them shown.
    void controlsHideWhilePlaying()
    {
        testsupport::SessionFixture fx; // preferences of its own, where the volume is kept
        testsupport::ManualTimers timers;
        LivePlayers live; // outlives the window, whose viewer leaves it when it goes
        QWidget window;
        window.resize(640, 400);
        window.show();
        MediaVolume &volume = fx.context->mediaVolume();
        VideoViewer *viewer =
            VideoViewer::open(&window, QUrl("https://x/clip.mp4"), live, testsupport::fakes(), timers, &volume);
        QVERIFY(viewer->video().isPlaying());
        QVERIFY(viewer->controlsBar()->isVisible() && viewer->playButton()->isVisible());
        QVERIFY(timers.fire(kControlsHideAfter));
        QVERIFY(!viewer->controlsBar()->isVisible() && !viewer->playButton()->isVisible());
        QVERIFY(!viewer->closeButton()->isVisible());
        QCOMPARE(viewer->cursor().shape(), Qt::BlankCursor);

        QTest::mouseMove(viewer, QPoint(20, 20));
        QVERIFY(viewer->controlsBar()->isVisible());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(viewer->controlsBar(), &enter);
        QVERIFY(!timers.fire(kControlsHideAfter)); // held by the pointer on the bar
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(viewer->controlsBar(), &leave);

        // The seek bar: a step seeks the player, a drag holds the controls.
        viewer->seekBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(viewer->video().player()->positionMs(),
                 1000 * viewer->seekBar()->pageStep() / viewer->seekBar()->maximum());
        viewer->seekBar()->setSliderDown(true);
        QVERIFY(!timers.fire(kControlsHideAfter));
        viewer->seekBar()->setSliderDown(false);

        // The open volume slider pins them; a step keeps the shared volume.
        QTest::mouseClick(viewer->volumeButton(), Qt::LeftButton);
        QVERIFY(viewer->volumeSlider()->isVisible());
        QVERIFY(!timers.fire(kControlsHideAfter));
        viewer->volumeSlider()->triggerAction(QAbstractSlider::SliderPageStepSub);
        QCOMPARE(volume.volume().value(), 0.9);
        QTest::mouseClick(viewer->volumeButton(), Qt::LeftButton);
        QVERIFY(timers.fire(kControlsHideAfter));
        QVERIFY(!viewer->controlsBar()->isVisible());

        // Paused, they stay.
        QTest::keyClick(viewer, Qt::Key_Space);
        QVERIFY(!viewer->video().isPlaying());
        QVERIFY(viewer->controlsBar()->isVisible());
        QVERIFY(!timers.fire(kControlsHideAfter));
        viewer->close();
    }

    void brokenVideoSaysSo()
    {
        QWidget window;
        window.resize(480, 320);
        window.show();
        LivePlayers live;
        VideoViewer *viewer = VideoViewer::open(&window, QUrl("https://x/broken"), live, testsupport::fakes(),
                                                testsupport::app().timers());
        QVERIFY(viewer->video().failed());
        QCOMPARE(live.liveCount(), 0);
        QTest::mouseClick(viewer, Qt::LeftButton, {}, viewer->rect().center());
        QVERIFY(!viewer->video().hasPlayer()); // a failed video takes no taps
    }
};

VEBRIN_TEST(TestImageViewer)
VEBRIN_TEST(TestVideoViewer)
#include "image_viewer_test.moc"
