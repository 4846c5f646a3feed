// Device settings: long values in files of their own, the start-up move, and file replacement
// that survives a writer killed at any moment.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include "await.h"
#include "core/base/file_replace.h"
#include "core/base/preferences.h"
#include "core/services/device_settings_store.h"
#include "session_fixture.h"
#include "test_registry.h"

using testsupport::await;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes every later write of the preferences file fail: its path becomes a folder.
void breakPreferencesFile(Preferences &prefs)
{
    QFile::remove(prefs.filePath());
    QVERIFY(QDir().mkpath(prefs.filePath()));
    (void)prefs.setValue(QStringLiteral("force.write"), Json(1));
    QVERIFY(!prefs.flush());
    QVERIFY(prefs.lastWriteFailed());
}

QString textOf(int units, QChar c)
{
    return QString(units, c);
}

// The two values the killed writer alternates between.
const QString kOld = textOf(200000, QLatin1Char('o'));
const QString kNew = textOf(300000, QLatin1Char('n'));

// Child: rewrites one blob with the two values, in turns, until it is killed; a line on its
// output after each write that completed.
int blobWriter(const QStringList &arguments)
{
    const QString dir = arguments.value(0);
    FileDeviceSettingsBlobs blobs([dir] { return dir; });
    for (quint64 i = 0;; ++i) {
        if (!blobs.writeNow(QStringLiteral("call_sound"), (i % 2) ? kNew : kOld))
            return 1;
        std::fputs("written\n", stdout);
        std::fflush(stdout);
    }
}

} // namespace

VEBRIN_TEST_CHILD(blob_writer, blobWriter)

class TestDeviceSettingsStore : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;

    DeviceSettingsStore &store() { return fx->app().deviceSettings(); }
    QString blobDir() { return fx->dir.filePath(QStringLiteral("device_settings")); }
    QString blobPath(const QString &name) { return blobDir() + QLatin1Char('/') + name; }
    std::optional<QString> entry(const QString &key) { return fx->prefs->string(QStringLiteral("setting.") + key); }

private Q_SLOTS:
    void init() { fx = std::make_unique<testsupport::SessionFixture>(); }
    void cleanup() { fx.reset(); }

    void lengthDecidesWhereAValueLives_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("file"); // empty: inline
        QTest::newRow("8192 units inline") << "voice_background_image" << textOf(8192, 'x') << "";
        QTest::newRow("8193 units in a file")
            << "voice_background_image" << textOf(8193, 'x') << "voice_background_image.txt";
        QTest::newRow("key with a slash") << "call/sound" << textOf(9000, 'y') << "call_sound.txt";
        // Two UTF-8 bytes each, one UTF-16 unit each: still inline.
        QTest::newRow("8192 two-byte characters inline") << "name" << textOf(8192, QChar(0xE9)) << "";
        // 4097 characters outside the BMP are 8194 units.
        QString emoji;
        for (int i = 0; i < 4097; ++i)
            emoji += QString::fromUtf8("\xF0\x9F\x8E\xB5");
        QTest::newRow("surrogate pairs counted as two units")
            << "call_sound_custom" << emoji << "call_sound_custom.txt";
    }
    void lengthDecidesWhereAValueLives()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, file);

        QVERIFY(await(store().set(key, value)));
        QCOMPARE(await(store().get(key)), std::optional<QString>(value));
        QVERIFY(await(store().has(key)));
        const auto all = await(store().all());
        const bool listed = std::any_of(all.begin(), all.end(), [&](const auto &e) { return e.first == key; });
        if (file.isEmpty()) {
            QCOMPARE(entry(key), std::optional<QString>(value));
            QVERIFY(listed);
            QVERIFY(!QDir(blobDir()).exists() || QDir(blobDir()).isEmpty());
        } else {
            QCOMPARE(entry(key), std::optional<QString>(device_settings::kBlobMarker));
            QVERIFY(!listed);
            QCOMPARE(QString::fromUtf8(readFile(blobPath(file))), value);
            QCOMPARE(QDir(blobDir()).entryList(QDir::Files), QStringList{file});
        }
    }

    void rewritingABlobBackedKey()
    {
        const QString key = QStringLiteral("call_sound_custom");
        QVERIFY(await(store().set(key, textOf(9000, 'a'))));
        QVERIFY(fx->prefs->flush());
        const int writes = fx->prefs->writeCount();

        // Long over long: only the file changes; the preferences have nothing to write.
        QVERIFY(await(store().set(key, textOf(9001, 'b'))));
        QVERIFY(fx->prefs->flush());
        QCOMPARE(fx->prefs->writeCount(), writes);
        QCOMPARE(QString::fromUtf8(readFile(blobPath("call_sound_custom.txt"))), textOf(9001, 'b'));

        // Short over long: inline, and the file goes.
        QVERIFY(await(store().set(key, QStringLiteral("short"))));
        QCOMPARE(entry(key), std::optional<QString>("short"));
        QVERIFY(!QFile::exists(blobPath("call_sound_custom.txt")));

        // Removing a blob-backed key removes its file.
        QVERIFY(await(store().set(key, textOf(9000, 'c'))));
        QVERIFY(await(store().remove(key)));
        QVERIFY(!await(store().has(key)));
        QCOMPARE(await(store().get(key)), std::nullopt);
        QVERIFY(!QFile::exists(blobPath("call_sound_custom.txt")));
    }

    void aMissingBlobFileReadsAsAbsent()
    {
        QVERIFY(await(store().set("voice_background_image", textOf(9000, 'a'))));
        QVERIFY(QFile::remove(blobPath("voice_background_image.txt")));
        QCOMPARE(await(store().get("voice_background_image")), std::nullopt);
        QVERIFY(await(store().has("voice_background_image")));
    }

    void aStoreThatCannotWriteAnswersFalse()
    {
        QVERIFY(await(store().set("call_sound_custom", textOf(9000, 'a'))));
        breakPreferencesFile(*fx->prefs);

        // The short write is refused by the store: the file stays, since the entry on disk
        // still points to it.
        QVERIFY(!await(store().set("call_sound_custom", "short")));
        QCOMPARE(readFile(blobPath("call_sound_custom.txt")).size(), 9000);
        QVERIFY(!await(store().remove("call_sound_custom")));
        QVERIFY(QFile::exists(blobPath("call_sound_custom.txt")));

        // Every entry is tried; the batch answers false. The values are kept for this run.
        const DeviceSettingsStore::Entries batch{{"a", "1"}, {"b", textOf(9000, 'b')}, {"c", "3"}};
        QVERIFY(!await(store().setMany(batch)));
        QCOMPARE(await(store().get("a")), std::optional<QString>("1"));
        QCOMPARE(await(store().get("b")), std::optional<QString>(textOf(9000, 'b')));
        QCOMPARE(await(store().get("c")), std::optional<QString>("3"));
    }

    void aBlobThatCannotBeWrittenStaysInline()
    {
        QVERIFY(QDir().mkpath(fx->dir.path()));
        QFile occupied(blobDir());
        QVERIFY(occupied.open(QIODevice::WriteOnly)); // a file where the folder should be
        occupied.close();
        const QString value = textOf(9000, 'z');
        QVERIFY(await(store().set("voice_background_image", value)));
        QCOMPARE(entry("voice_background_image"), std::optional<QString>(value));
        QCOMPARE(await(store().get("voice_background_image")), std::optional<QString>(value));
        QCOMPARE(await(store().moveLargeValuesOut()), 0);
        QCOMPARE(entry("voice_background_image"), std::optional<QString>(value));
    }

    void startUpMovesLongValuesOut()
    {
        Preferences &prefs = *fx->prefs;
        const QString longText = textOf(20000, 'x');
        QVERIFY(prefs.setValue("setting.call_sound/custom", Json(longText.toStdString())));
        QVERIFY(prefs.setValue("setting.volume", Json(textOf(8192, 'y').toStdString())));
        QVERIFY(prefs.setValue("setting.moved", Json(device_settings::kBlobMarker)));
        QVERIFY(prefs.setValue("draft", Json(longText.toStdString())));
        // What a write cut short by a crash leaves beside a blob file.
        QVERIFY(QDir().mkpath(blobDir()));
        QFile leftover(blobPath("moved.txt.Ab12Cd"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        QCOMPARE(await(store().moveLargeValuesOut()), 1);
        QCOMPARE(entry("call_sound/custom"), std::optional<QString>(device_settings::kBlobMarker));
        QCOMPARE(QString::fromUtf8(readFile(blobPath("call_sound_custom.txt"))), longText);
        QCOMPARE(await(store().get("call_sound/custom")), std::optional<QString>(longText));
        QCOMPARE(entry("volume"), std::optional<QString>(textOf(8192, 'y')));
        QCOMPARE(entry("moved"), std::optional<QString>(device_settings::kBlobMarker));
        QCOMPARE(prefs.string("draft"), std::optional<QString>(longText));
        QCOMPARE(QDir(blobDir()).entryList(QDir::Files), QStringList{"call_sound_custom.txt"});
        // A second start has nothing left to move.
        QCOMPARE(await(store().moveLargeValuesOut()), 0);
    }

    void leftoverNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("leftover");
        QTest::newRow("temporary file of a blob") << "call_sound.txt.x7Qp2Z" << true;
        QTest::newRow("a blob file") << "call_sound.txt" << false;
        QTest::newRow("a blob whose key looks like one") << "a.txt.Ab12Cd.txt" << false;
        QTest::newRow("too short a suffix") << "call_sound.txt.Ab12C" << false;
        QTest::newRow("not a letter or digit") << "call_sound.txt.Ab-2Cd" << false;
        QTest::newRow("nothing before it") << ".txt.Ab12Cd" << false;
    }
    void leftoverNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, leftover);
        QCOMPARE(file_replace::isLeftoverOf(name, ".txt"), leftover);
    }

    // A writer killed at any moment leaves the old value or the new one, never a partial or
    // missing file.
    void killedWriterLeavesOldOrNewValue()
    {
        constexpr int kRounds = 25;
        QVERIFY(QDir().mkpath(blobDir()));
        const QString path = blobPath("call_sound.txt");
        int sawNew = 0;
        for (int round = 0; round < kRounds; ++round) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {"-child", "blob_writer", blobDir()});
            QVERIFY(child.waitForStarted(-1));
            // Killed while it writes again after a few completed writes (at least the first, so
            // the file exists). Waits on the child's own progress, however slowly it starts.
            const int completed = QRandomGenerator::global()->bounded(1, 5);
            for (int written = 0; written < completed;) {
                if (!child.canReadLine())
                    QVERIFY2(child.waitForReadyRead(-1), qPrintable(child.readAllStandardError()));
                while (child.canReadLine() && written < completed) {
                    child.readLine();
                    ++written;
                }
            }
            // Every other round waits until the next write's temporary file is there, so some
            // kills land inside a write however fast the child is beside this process.
            if (round % 2) {
                QElapsedTimer waited;
                waited.start();
                while (waited.elapsed() < 2000 && QDir(blobDir()).entryList(QDir::Files).size() < 2)
                    QThread::yieldCurrentThread();
            }
            child.kill();
            QVERIFY(child.waitForFinished(-1));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            const QByteArray after = readFile(path);
            const bool isOld = after == kOld.toUtf8();
            const bool isNew = after == kNew.toUtf8();
            QVERIFY2(isOld || isNew, qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(after.size())));
            sawNew += isNew ? 1 : 0;
        }
        qInfo("new value seen after %d of %d kills", sawNew, kRounds);
        // The start-up sweep leaves only the blob file itself.
        // Leftover temporary files show that kills landed in the middle of writes.
        FileDeviceSettingsBlobs blobs([dir = blobDir()] { return dir; });
        const int interrupted = blobs.removeLeftoversNow();
        qInfo("%d of %d kills interrupted a write", interrupted, kRounds);
        QVERIFY(interrupted > 0);
        QCOMPARE(QDir(blobDir()).entryList(QDir::Files), QStringList{"call_sound.txt"});
    }
};

VEBRIN_TEST(TestDeviceSettingsStore)
#include "device_settings_test.moc"
