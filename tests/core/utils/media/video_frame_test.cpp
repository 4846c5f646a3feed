// First frames of videos through the player library, and the throw-away files they need.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "await.h"
#include "core/utils/media/attachment_preview.h"
#include "core/utils/media/private_files.h"
#include "core/utils/media/video_frame.h"
#include "log_capture.h"
#include "test_registry.h"
#include "time_scale.h"
#include "video_fixtures.h"

using namespace media;

namespace {

// Samples one pixel from the middle of the decoded PNG. The bytes must decode to a non-empty
// image, because pixel() needs coordinates inside it, so callers check the captured frame before
// passing it here.
QRgb centre(const QByteArray &png)
{
    const QImage image = QImage::fromData(png);
    return image.pixel(image.width() / 2, image.height() / 2);
}

} // namespace

// The cases share one private media directory, set once in initTestCase. The capture cases that
// end by checking that it is empty would also notice a file left behind by an earlier case.
class TestVideoFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A failure in initTestCase keeps Qt Test from running the test functions, so a missing
        // player is reported once here instead of as a failure in each capture.
        QVERIFY2(mediaPlayerAvailable(), "libmpv.so.2 is needed (scripts/install-deps installs it)");
        QVERIFY(m_dir.isValid());
        setPrivateMediaDirectoryForTesting(m_dir.filePath(QStringLiteral("media")));
    }
    // Undoes the process-wide override while m_dir still exists, since m_dir is removed later,
    // together with the test object.
    void cleanupTestCase() { setPrivateMediaDirectoryForTesting(QString()); }

    // The rows pin down one rule: the text after the last dot, lower-cased, counts if it is one to
    // eight ASCII letters or digits and something stands before the dot. Otherwise the result is
    // mp4.
    void extension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::newRow("upper case") << "Clip.WEBM"
                                    << "webm";
        QTest::newRow("no dot") << "clip"
                                << "mp4";
        QTest::newRow("leading dot only") << ".mov"
                                          << "mp4";
        QTest::newRow("trailing dot") << "clip."
                                      << "mp4";
        // After the last dot comes "/x", which is not alphanumeric, so no path separator can reach
        // a file name built from the extension.
        QTest::newRow("path characters") << "a.mp4/../../x"
                                         << "mp4";
        // Nine characters after the dot, one over the limit; the next row has exactly eight and is
        // kept.
        QTest::newRow("too long") << "a.abcdefghi"
                                  << "mp4";
        QTest::newRow("eight is fine") << "a.abcdefgh"
                                       << "abcdefgh";
        QTest::newRow("not alphanumeric") << "a.m-v"
                                          << "mp4";
        QTest::newRow("non-ascii letters") << "a.mp\u00e9"
                                           << "mp4";
    }
    void extension()
    {
        QFETCH(QString, name);
        QFETCH(QString, ext);
        QCOMPARE(videoFrameExtension(name), ext);
    }

    void shortVideoIsCapturedAtItsStart()
    {
        const auto frame = testsupport::await(firstVideoFrame(videofixtures::short_red(), QStringLiteral("a.mp4")));
        QVERIFY(frame);
        const QImage image = QImage::fromData(*frame);
        QCOMPARE(image.size(), QSize(64, 48));
        // Wide limits instead of exact red, since video colour conversion can move the channel
        // values a little.
        QVERIFY2(qRed(centre(*frame)) > 200 && qBlue(centre(*frame)) < 60, "expected a red frame");
        QVERIFY(QDir(privateMediaDirectory()).isEmpty());
    }

    void longVideoIsCapturedAtOneSecond()
    {
        const auto frame = testsupport::await(firstVideoFrame(videofixtures::long_red_blue(), QStringLiteral("b.mov")));
        QVERIFY(frame);
        // The mirror image of the limits in the short case: a frame taken from the red part would
        // fail both halves.
        QVERIFY2(qBlue(centre(*frame)) > 200 && qRed(centre(*frame)) < 60, "expected the blue frame at 1 s");
        QVERIFY(QDir(privateMediaDirectory()).isEmpty());
    }

    void unplayableBytesGiveNothingQuickly()
    {
        // Must exist before the capture starts, so that the message logged on failure falls within
        // its lifetime.
        testsupport::LogCapture log;
        QElapsedTimer clock;
        clock.start();
        const auto frame = testsupport::await(firstVideoFrame(QByteArray(5000, 'z'), QStringLiteral("x.mp4")));
        QVERIFY(!frame);
        // Bounds the whole await, not just the player. The limit goes through scaledMs so that
        // slower runs can be given more time.
        QVERIFY(clock.elapsed() < testsupport::scaledMs(8500));
        QVERIFY(log.contains(QStringLiteral("[video frame] ")));
        QVERIFY(QDir(privateMediaDirectory()).isEmpty());
    }

    void audioOnlyGivesNothing()
    {
        // The length 44 is passed explicitly because the header contains zero bytes, at which a
        // plain C string would end.
        QByteArray wav(
            "RIFF\x24\x7d\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0data\0\x7d\0\0", 44);
        wav.append(QByteArray(32000, '\0'));
        QVERIFY(!testsupport::await(firstVideoFrame(wav, QStringLiteral("x.wav"))));
        QVERIFY(QDir(privateMediaDirectory()).isEmpty());
    }

    void waitForPictureIsBounded()
    {
        // A limit shorter than any player needs to open a file: the wait ends at the limit.
        setVideoOpenTimeoutForTesting(std::chrono::milliseconds(1));
        testsupport::LogCapture log;
        const auto frame = testsupport::await(firstVideoFrame(videofixtures::short_red(), QStringLiteral("x.mp4")));
        // Reset before the checks, because a failing QVERIFY returns at once and would leave the 1
        // ms limit in force for videoPreviewCarriesTheVideoSize, which needs a video to open.
        setVideoOpenTimeoutForTesting(std::chrono::milliseconds(0));
        QVERIFY(!frame);
        QVERIFY(log.contains(QStringLiteral("[video frame] no video picture within 1 ms")));
        QVERIFY(QDir(privateMediaDirectory()).isEmpty());
    }

    void videoPreviewCarriesTheVideoSize()
    {
        const auto preview =
            testsupport::await(previewForVideo(videofixtures::long_red_blue(), QStringLiteral("c.mp4")));
        QVERIFY(preview);
        QCOMPARE(preview->width, std::optional<qint64>(80));
        QCOMPARE(preview->height, std::optional<qint64>(40));
        QVERIFY(preview->thumbhash);
        // Unplayable bytes yield no preview at all, rather than one with its size or thumbhash
        // missing.
        QVERIFY(!testsupport::await(previewForVideo(QByteArray(100, 'q'), QStringLiteral("d.mp4"))));
    }

private:
    QTemporaryDir m_dir;
};

VEBRIN_TEST(TestVideoFrame)
#include "video_frame_test.moc"
