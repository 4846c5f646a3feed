// The image viewer over a window: double click to 2.5 and back, wheel zoom within 0.5 to 5,
// Escape closes it and nothing behind it, and copying reports only what reached the clipboard.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QToolButton>
#include <QtTest>

#include "core/bubbles/sheet_rules.h"
#include "fake_player.h"
#include "features/bubbles/image_viewer.h"
#include "features/bubbles/video_viewer.h"
#include "screens.h"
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
        QPointer<VideoViewer> viewer = VideoViewer::open(&window, QUrl("https://x/clip.mp4"), live, testsupport::fakes());
        QVERIFY(viewer->video().isPlaying());
        QCOMPARE(live.playing(), &viewer->video());
        QTest::mouseClick(viewer, Qt::LeftButton, {}, viewer->rect().center());
        QVERIFY(!viewer->video().isPlaying());
        testsupport::saveScreens("video-viewer", [] {
            auto *w = new QWidget;
            static LivePlayers shots;
            VideoViewer::open(w, QUrl("https://x/clip.mp4"), shots, testsupport::fakes());
            return w;
        }, QSize(640, 400));
        QTest::keyClick(viewer, Qt::Key_Escape);
        QTRY_VERIFY(!viewer);
        QVERIFY(!live.playing()); // the closed view left the live set
        QCOMPARE(live.liveCount(), 0);
    }

    void brokenVideoSaysSo()
    {
        QWidget window;
        window.resize(480, 320);
        window.show();
        LivePlayers live;
        VideoViewer *viewer = VideoViewer::open(&window, QUrl("https://x/broken"), live, testsupport::fakes());
        QVERIFY(viewer->video().failed());
        QCOMPARE(live.liveCount(), 0);
        QTest::mouseClick(viewer, Qt::LeftButton, {}, viewer->rect().center());
        QVERIFY(!viewer->video().hasPlayer()); // a failed video takes no taps
    }
};

VEBRIN_TEST(TestImageViewer)
VEBRIN_TEST(TestVideoViewer)
#include "image_viewer_test.moc"
