// Throw-away media files in the private folder, playback time texts and the background shrink.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "await.h"
#include "core/utils/media/background_image_shrink.h"
#include "core/utils/media/media_source.h"
#include "core/utils/media/private_files.h"
#include "core/utils/media/video_time.h"
#include "test_registry.h"

using namespace media;
using namespace std::chrono_literals;

namespace {

// Tests three separate groups of helpers: private media files on disk, playback time and seek
// values, and the shrinking of background images. The file tests share a folder path that init()
// points into a new temporary directory, and they check permissions, names and the handling of
// symbolic links there. The time tests are plain calls with fixed values. The image tests build
// pictures in memory, encode them and look at the size and format of what comes back, where no
// result means that the input is kept.
int modeOf(const QString &path)
{
    struct stat st
    {
    };
    // lstat describes a symbolic link itself and not its target, so a link cannot pass for a file
    // with the right mode. The -1 on failure matches no real mode.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type bits and keeps the permissions: 0100600 becomes 0600.
    return int(st.st_mode & 07777);
}

// A quality of -1 leaves the choice to the image format's default.
QByteArray encodedMediaFiles(const QImage &image, const char *format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return out;
}

// Noise compresses badly, so a small picture makes a large file.
QImage noise(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on every run, so the encoded sizes checked by the tests
    // do not vary by chance.
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = random.generate() | 0xFF000000u;
    }
    return image;
}

// Red rises from left to right and green from top to bottom, while blue stays at 128. At half the
// width, red is 127 (500 * 255 / 1000), which the resize test relies on.
QImage smooth(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb(x * 255 / w, y * 255 / h, 128);
    }
    return image;
}

} // namespace

class TestMediaFiles : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Only the path is set here and the folder is not created, so a test can first leave it
        // missing, make it with loose permissions or put a link in its place.
        m_folder = m_dir->filePath(QStringLiteral("vebrin_e2ee_media"));
        setPrivateMediaDirectoryForTesting(m_folder);
    }
    // The override outlives the fixture. Clearing it once at the end is enough, since init() sets
    // a new one before each test.
    void cleanupTestCase() { setPrivateMediaDirectoryForTesting(QString()); }

    void sourcesArePrivateAndUnpredictable()
    {
        // The codecs parameter must not disturb the type lookup: "audio/mp4" still gives the .m4a
        // ending, while the generic type below gives no ending at all.
        const MediaSource a =
            testsupport::await(createMediaSource("abc", QStringLiteral("audio/mp4; codecs=\"mp4a.40.2\"")));
        const MediaSource b = testsupport::await(createMediaSource("abc", QStringLiteral("application/octet-stream")));
        QVERIFY(a.isLocalFile);
        QCOMPARE(QFileInfo(a.path).absolutePath(), QFileInfo(m_folder).absoluteFilePath());
        QVERIFY(
            QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.m4a$")).match(QFileInfo(a.path).fileName()).hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(QFileInfo(b.path).fileName()).hasMatch());
        // Both sources hold the same bytes, so different paths show that the name does not depend
        // on the content alone.
        QVERIFY(a.path != b.path);
        // Only the owner may enter the folder or read and write the file.
        QCOMPARE(modeOf(m_folder), 0700);
        QCOMPARE(modeOf(a.path), 0600);
        QFile file(a.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("abc"));

        testsupport::await(disposeMediaSource(a));
        QVERIFY(!QFile::exists(a.path));
        testsupport::await(disposeMediaSource(a)); // a second dispose is harmless
    }

    void looseFolderIsTightened()
    {
        QVERIFY(QDir().mkpath(m_folder));
        // An explicit chmod is not subject to the umask, so the folder is certain to start open to
        // everyone, and createMediaSource has to tighten a folder that already exists.
        QVERIFY(::chmod(QFile::encodeName(m_folder).constData(), 0777) == 0);
        testsupport::await(createMediaSource("x", QStringLiteral("video/mp4")));
        QCOMPARE(modeOf(m_folder), 0700);
    }

    void linkedFolderIsRefused()
    {
        const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        // The private folder's path is now a link to a real, writable directory, so a plain write
        // through it would succeed.
        QVERIFY(QFile::link(elsewhere, m_folder));
        bool failed = false;
        try {
            testsupport::await(createMediaSource("secret", QStringLiteral("video/mp4")));
        } catch (const PrivateFileError &) {
            // Only PrivateFileError counts as the expected refusal; another exception would leave
            // the test and fail it.
            failed = true;
        }
        QVERIFY(failed);
        // The refusal has to come before anything is written, so the link's target stays empty.
        QVERIFY(QDir(elsewhere).isEmpty());
    }

    void purgeRemovesEverythingButFollowsNoLink()
    {
        testsupport::await(purgeMediaSources()); // no folder yet: nothing happens
        QVERIFY(!QFileInfo::exists(m_folder));

        const MediaSource a = testsupport::await(createMediaSource("1", QStringLiteral("video/webm")));
        // Two levels of folders with a file at the bottom show that the purge works its way down.
        QVERIFY(QDir(m_folder).mkpath(QStringLiteral("sub/deeper")));
        QFile nested(m_folder + QStringLiteral("/sub/deeper/f"));
        QVERIFY(nested.open(QIODevice::WriteOnly));
        nested.close();
        const QString outside = m_dir->filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        QFile kept(outside + QStringLiteral("/keep"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        // The link has to be removed as an entry of its own. Following it would delete the "keep"
        // file outside the private folder.
        QVERIFY(QFile::link(outside, m_folder + QStringLiteral("/link")));

        testsupport::await(purgeMediaSources());
        QVERIFY(QDir(m_folder).isEmpty());
        QVERIFY(!QFile::exists(a.path));
        QVERIFY(QFile::exists(outside + QStringLiteral("/keep")));
    }

    void playbackTime_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("65 s") << qint64(65000) << "01:05";
        // Part seconds are cut off, not rounded: 59999 ms is 59 s and not 01:00.
        QTest::newRow("just under a minute") << qint64(59999) << "00:59";
        // The hour part appears only from one hour on and is not padded, while minutes and seconds
        // keep two digits: 3723 s is 1 h, 2 min and 3 s, so "1:02:03".
        QTest::newRow("one hour") << qint64(3600000) << "1:00:00";
        QTest::newRow("hour, minutes, seconds") << qint64(3723000) << "1:02:03";
        QTest::newRow("ten hours") << qint64(36000000) << "10:00:00";
        // Negative times are shown as zero.
        QTest::newRow("negative") << qint64(-5000) << "00:00";
    }
    void playbackTime()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(formatPlaybackTime(Duration(ms)), text);
    }

    void seekRange()
    {
        // A duration of zero means that the length is not known. The seekable length then comes
        // from the list, here 9 s out of 3 s and 9 s.
        PlayerState live{Duration(0), 5s, {3s, 9s}};
        QVERIFY(!hasKnownDuration(live));
        QCOMPARE(seekableLength(live), std::optional<Duration>(9s));
        // A known duration takes precedence, so the 30 s in the list is ignored and 20 s is the
        // answer.
        PlayerState known{20s, 5s, {30s}};
        QVERIFY(hasKnownDuration(known));
        QCOMPARE(seekableLength(known), std::optional<Duration>(20s));
        // With neither a duration nor a list there is no length to seek in.
        QVERIFY(!seekableLength(PlayerState{}));
    }

    void smallBackgroundIsKept()
    {
        // The input is exactly as large as the threshold, which still counts as small.
        const QByteArray exact(kShrinkThresholdBytes, 'x');
        QVERIFY(!testsupport::await(shrinkBackgroundImage(exact)));
    }

    void largePngWithinBoundsIsReencoded()
    {
        const QByteArray png = encodedMediaFiles(noise(800, 600), "PNG");
        // Confirms that the input is over the threshold; otherwise the helper would have reason to
        // leave it alone and the test would not reach the encoder.
        QVERIFY(png.size() > kShrinkThresholdBytes);
        const auto jpeg = testsupport::await(shrinkBackgroundImage(png));
        QVERIFY(jpeg);
        QVERIFY(jpeg->size() < png.size());
        // The picture fits the size limits, so only the format changes and not the dimensions.
        QCOMPARE(QImage::fromData(*jpeg).size(), QSize(800, 600));
        // JPEG data begins with the bytes FF D8.
        QVERIFY(jpeg->startsWith(QByteArray::fromHex("ffd8")));
    }

    void oversizedBackgroundIsResized_data()
    {
        QTest::addColumn<QSize>("input");
        QTest::addColumn<QSize>("output");
        // Width sets the scale here: 3840 to 1920 is one half, so 1600 becomes 800.
        QTest::newRow("wide") << QSize(3840, 1600) << QSize(1920, 800);
        // Height sets the scale here: 2000 to 1080 is a factor of 0.54, so 1000 becomes 540 and
        // the proportions stay the same.
        QTest::newRow("tall") << QSize(1000, 2000) << QSize(540, 1080);
    }
    void oversizedBackgroundIsResized()
    {
        QFETCH(QSize, input);
        QFETCH(QSize, output);
        // Saved as a BMP so that the input is large whatever the content.
        const QByteArray bmp = encodedMediaFiles(smooth(input.width(), input.height()), "BMP");
        const auto jpeg = testsupport::await(shrinkBackgroundImage(bmp));
        QVERIFY(jpeg);
        const QImage out = QImage::fromData(*jpeg);
        QCOMPARE(out.size(), output);
        // Averaging keeps the gradient: the middle pixel is about half way.
        QVERIFY(qAbs(qRed(out.pixel(output.width() / 2, output.height() / 2)) - 128) < 8);
    }

    void noGainOrNoPictureKeepsTheInput()
    {
        // One byte over the threshold gets past the size check, but the bytes are not a picture,
        // so there is nothing to encode.
        QVERIFY(!testsupport::await(shrinkBackgroundImage(QByteArray(kShrinkThresholdBytes + 1, 'x'))));
        // A JPEG of noise at low quality only grows when written again at quality 88.
        const QByteArray lowQuality = encodedMediaFiles(noise(1920, 1080), "JPEG", 40);
        // Rules out the size check as the reason for the missing result. At 1920 x 1080 the
        // picture needs no resizing either, so what remains is that the new file would not be
        // smaller.
        QVERIFY(lowQuality.size() > kShrinkThresholdBytes);
        QVERIFY(!testsupport::await(shrinkBackgroundImage(lowQuality)));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
};

VEBRIN_TEST(TestMediaFiles)
#include "media_files_test.moc"
