// Saving, downloading and copying images through the hooks the UI installs.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "await.h"
#include "core/utils/media/download_native.h"
#include "log_capture.h"
#include "test_peer.h"
#include "test_registry.h"

using namespace media;

namespace {

// Runs the save, download and copy helpers against replaceable hooks instead of a real file dialog
// and clipboard. The save picker records the suggested name and answers with m_answer, while the
// clipboard writer records the bytes it gets or throws on request. Downloads and copies by URL
// fetch from a local TestPeer that starts listening once for the whole class, with routes added by
// each test. Both hooks capture the fixture, so init() installs them afresh and cleanup() removes
// them. Failures are expected to come back as false, in several cases with a log line, and not as
// exceptions.
QByteArray png()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// A file that cannot be opened reads as empty, so comparing with non-empty content also proves
// that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestDownloadNative : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_peer.listen()); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_suggested.clear();
        m_answer = m_dir->filePath(QStringLiteral("saved.bin"));
        // The picker reads m_answer when it is called, so a test can change the answer after
        // init() has run.
        setSaveLocationPicker([this](QString suggested) -> QCoro::Task<std::optional<QString>> {
            m_suggested.append(suggested);
            co_return std::optional<QString>(m_answer);
        });
        m_copied.clear();
        setClipboardImageWriter([this](const QByteArray &bytes) {
            // The data itself selects the failure: any bytes starting with "bad" throw before they
            // are recorded, so m_copied holds only accepted images.
            if (bytes.startsWith("bad"))
                throw std::runtime_error("clipboard refused");
            m_copied.append(bytes);
        });
    }
    void cleanup()
    {
        setSaveLocationPicker({});
        setClipboardImageWriter({});
    }

    // File pickers open in the pictures folder, or the home folder without one; never in the folder
    // the program was started from.
    void pickerStartFolder()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        // A failed QVERIFY or QCOMPARE returns from the test at once, so the guard is what puts
        // the environment back for later tests on every path.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        qputenv("HOME", home.path().toUtf8());
        // On Linux the pictures folder can be redirected by user-dirs.dirs in the config folder,
        // so that folder must also lie inside the temporary home or the real user's settings would
        // decide the result.
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
        QCOMPARE(QDir(media::pickerStartFolder()), QDir(home.path()));
        // Creating the folder between the two calls shows that the answer is worked out anew each
        // time and not remembered.
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Pictures")));
        QCOMPARE(QDir(media::pickerStartFolder()), QDir(home.path() + QStringLiteral("/Pictures")));
    }

    void fileNameFromUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        // The last slash of the whole text counts, even one inside the query, so "sig=a/b" gives
        // "b".
        QTest::newRow("slash inside the query") << "https://x/files/report.pdf?sig=a/b"
                                                << "b";
        QTest::newRow("plain") << "https://x/files/report.pdf?sig=1"
                               << "report.pdf";
        // Nothing follows the last slash, so the name is empty.
        QTest::newRow("trailing slash") << "https://x/files/"
                                        << "";
    }
    void fileNameFromUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(downloadFileName(url), name);
    }

    void saveWritesWhereTheUserChose()
    {
        QVERIFY(testsupport::await(saveBytesNative("hello", QStringLiteral("hello.txt"))));
        QCOMPARE(m_suggested, QStringList{QStringLiteral("hello.txt")});
        QCOMPARE(readAll(m_answer), QByteArray("hello"));

        // The picker now returns an optional that holds an empty path, not an empty optional, and
        // this too must count as no place to save.
        m_answer.clear(); // cancelled
        QVERIFY(!testsupport::await(saveBytesNative("again", QStringLiteral("a.txt"))));
    }

    void saveFailuresAnswerFalse()
    {
        testsupport::LogCapture log;
        // The picker still answers, but the parent folder does not exist, so it is the write that
        // fails and gets logged.
        m_answer = m_dir->filePath(QStringLiteral("missing-folder/x.bin"));
        QVERIFY(!testsupport::await(saveBytesNative("x", QStringLiteral("x.bin"))));
        QVERIFY(log.contains(QStringLiteral("Save failed: ")));

        // Without a picker there is no way to choose a location, and the save answers false.
        setSaveLocationPicker({});
        QVERIFY(!testsupport::await(saveBytesNative("x", QStringLiteral("x.bin"))));
    }

    void downloadSavesTheBody()
    {
        m_peer.route("GET", QStringLiteral("/files/clip.mp4"), testpeer::Reply::json(200, "video bytes"));
        // The query is cut from the suggested name, so "clip.mp4?token=1" is offered as
        // "clip.mp4".
        QVERIFY(testsupport::await(downloadNative(m_peer.baseUrl() + QStringLiteral("/files/clip.mp4?token=1"))));
        QCOMPARE(m_suggested, QStringList{QStringLiteral("clip.mp4")});
        QCOMPARE(readAll(m_answer), QByteArray("video bytes"));

        // A name passed by the caller wins over the one in the URL. The picker has been asked
        // twice by now, hence the look at the last entry.
        QVERIFY(testsupport::await(
            downloadNative(m_peer.baseUrl() + QStringLiteral("/files/clip.mp4"), QStringLiteral("named.mp4"))));
        QCOMPARE(m_suggested.last(), QStringLiteral("named.mp4"));
    }

    void downloadFailures()
    {
        m_peer.route("GET", QStringLiteral("/gone"), testpeer::Reply::json(404, "{}"));
        QVERIFY(!testsupport::await(downloadNative(m_peer.baseUrl() + QStringLiteral("/gone"))));
        // The picker was never called: the reply is checked before the user is asked for a place
        // to save.
        QVERIFY(m_suggested.isEmpty());

        // Capturing starts after the 404 case, so the logged line must come from the dropped
        // connection.
        testsupport::LogCapture log;
        m_peer.route("GET", QStringLiteral("/cut"), testpeer::Reply::drop());
        QVERIFY(!testsupport::await(downloadNative(m_peer.baseUrl() + QStringLiteral("/cut"))));
        QVERIFY(log.contains(QStringLiteral("Download failed: ")));
        QVERIFY(m_suggested.isEmpty());
    }

    void copyImage()
    {
        const QByteArray image = png();
        m_peer.route("GET", QStringLiteral("/a.png"), testpeer::Reply::json(200, image));
        // This reply succeeds, so its body reaches the clipboard writer, which then refuses it.
        // The 500 reply below is a failure of the fetch itself.
        m_peer.route("GET", QStringLiteral("/bad.png"), testpeer::Reply::json(200, "bad data"));
        m_peer.route("GET", QStringLiteral("/missing.png"), testpeer::Reply::json(500, "{}"));
        QVERIFY(testsupport::await(copyImageNative(m_peer.baseUrl() + QStringLiteral("/a.png"))));
        QCOMPARE(m_copied, QList<QByteArray>{image});
        QVERIFY(!testsupport::await(copyImageNative(m_peer.baseUrl() + QStringLiteral("/missing.png"))));

        testsupport::LogCapture log;
        QVERIFY(!testsupport::await(copyImageNative(m_peer.baseUrl() + QStringLiteral("/bad.png"))));
        // The text of the exception thrown by the writer ends up in the log line.
        QVERIFY(log.contains(QStringLiteral("Copy image failed: clipboard refused")));
        QVERIFY(testsupport::await(copyImageBytesNative(image)));
        QVERIFY(!testsupport::await(copyImageBytesNative("bad bytes")));
        // Two copies were accepted, one by URL and one from bytes. The server error and both "bad"
        // inputs added nothing.
        QCOMPARE(m_copied.size(), 2);
    }

    void defaultClipboardNeedsAGuiApplication()
    {
        // This test process has no GUI application, so the system clipboard cannot be used.
        setClipboardImageWriter({});
        testsupport::LogCapture log;
        // The bytes are a valid PNG, so a failure here cannot be blamed on undecodable data.
        QVERIFY(!testsupport::await(copyImageBytesNative(png())));
        QVERIFY(log.contains(QStringLiteral("Copy image failed: ")));
    }

private:
    testpeer::TestPeer m_peer;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Names offered to the picker, in call order; an empty list proves that the user was not
    // asked.
    QStringList m_suggested;
    // The path the picker returns; empty stands for a cancelled dialog.
    QString m_answer;
    QList<QByteArray> m_copied;
};

VEBRIN_TEST(TestDownloadNative)
#include "download_native_test.moc"
