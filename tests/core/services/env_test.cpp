// The environment file's syntax, its loading and the device id.
#include <QTemporaryDir>
#include <QtTest>

#include "core/base/preferences.h"
#include "core/services/env.h"
#include "log_capture.h"
#include "test_registry.h"

// Checks how environment text becomes settings, which limits hold back an oversized file, and how
// the device id survives a restart. The parsing rows pass text to EnvFile::parse and install the
// result with setForTesting, while the loading tests go through loadFrom; either way env() then
// answers from one process-wide set of values. Because that set outlives a test, cleanup has to
// unload it. The device id test needs no environment values, only a Preferences file in a
// temporary folder.
class TestEnvFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each data row too, so a value left by one row cannot satisfy the
    // next.
    void cleanup() { EnvFile::unload(); }

    void parses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "A=1" << "A" << "1";
        QTest::newRow("blanks trimmed") << "  A =  spaced value  " << "A" << "spaced value";
        QTest::newRow("export") << "export A=x" << "A" << "x";
        QTest::newRow("comment line") << "# A=1\nA=2" << "A" << "2";
        QTest::newRow("trailing comment") << "A=abc # note" << "A" << "abc";
        QTest::newRow("hash before quote kept") << "A=\"x # y\"" << "A" << "x # y";
        // The raw string keeps the backslash, so the parser itself has to turn \' into a quote. $B
        // stays as written, since single quotes switch expansion off.
        QTest::newRow("single quoted") << R"(A='it\'s $B')" << "A" << "it's $B";
        QTest::newRow("double quoted") << "A=\"say \\\"hi\\\"\\nbye\"" << "A" << "say \"hi\"\nbye";
        QTest::newRow("expansion") << "B=base\nA=${B}/x/$B" << "A" << "base/x/base";
        // The name ends at the hyphen: $NOPE vanishes, and "a" and "-b" close up.
        QTest::newRow("unknown expands to nothing") << "A=a$NOPE-b" << "A" << "a-b";
        // Expansion knows only the lines already read, so B on the second line comes too late.
        QTest::newRow("later key not seen") << "A=$B\nB=1" << "A" << "";
        QTest::newRow("escaped dollar") << "A=\\$B" << "A" << "$B";
        QTest::newRow("first wins") << "A=1\nA=2" << "A" << "1";
        QTest::newRow("no equals ignored") << "A\nB=2" << "A" << "";
        QTest::newRow("empty key ignored") << "=x\nA=3" << "A" << "3";
        QTest::newRow("url keeps slashes") << "CORE_SERVER_URL=https://chat.example.org//" << "CORE_SERVER_URL"
                                           << "https://chat.example.org//";
    }
    void parses()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        EnvFile::setForTesting(EnvFile::parse(text));
        QCOMPARE(env(key), value);
    }

    void missingOrEmptyFileReadsEmpty()
    {
        QTemporaryDir dir;
        QVERIFY(!EnvFile::loadFrom(dir.filePath(QStringLiteral("missing.env"))));
        QFile empty(dir.filePath(QStringLiteral(".env")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        // An empty file counts as not loaded, just like a missing one.
        QVERIFY(!EnvFile::loadFrom(empty.fileName()));
        QVERIFY(!EnvFile::loaded());
        QCOMPARE(env(QStringLiteral("CORE_SERVER_URL")), QString());
        QFile file(dir.filePath(QStringLiteral("full.env")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("APP_URL= https://app.example \n");
        file.close();
        QVERIFY(EnvFile::loadFrom(file.fileName()));
        QCOMPARE(env(QStringLiteral("APP_URL")), QStringLiteral("https://app.example"));
    }

    // Each line of the fixture doubles the one before it. Expansion stops at a value's bound: that
    // setting is refused (by name, in the log) and the rest of the file is kept.
    void expansionIsBounded()
    {
        testsupport::LogCapture log;
        const QString fixtures = qEnvironmentVariable("VEBRIN_TEST_FIXTURES");
        if (fixtures.isEmpty())
            QSKIP("VEBRIN_TEST_FIXTURES is not set (ctest sets it)");
        QVERIFY(EnvFile::loadFrom(fixtures + QStringLiteral("/hostile/doubling.env")));
        // A value exactly at the bound is accepted. D13 doubles these 65536 characters to 131072
        // and is the first one refused.
        QCOMPARE(env(QStringLiteral("D12")).size(), 16 * 4096); // 64 KiB, the largest value taken
        QCOMPARE(env(QStringLiteral("D13")), QString());
        QVERIFY(env(QStringLiteral("D40")).size() <= 64 * 1024);
        QCOMPARE(env(QStringLiteral("APP_URL")), QStringLiteral("https://app.example"));
        QCOMPARE(env(QStringLiteral("ANALYTICS_STAGING_DOMAIN")), QStringLiteral("after.example"));
        QVERIFY2(log.contains(QStringLiteral("[env] setting D13 ignored: its value would pass 64 KiB")),
                 qPrintable(log.lines().join('\n')));
        QVERIFY(!log.contains(QStringLiteral("0123456789abcdef")));

        // Values together are bounded too: fifteen 64 KiB copies nearly fill the budget.
        QString text = QStringLiteral("FIRST=small\nB=") + QString(64 * 1024, QLatin1Char('b')) + QLatin1Char('\n');
        // B and C0 to C13 are fifteen values, 15 * 64 = 960 KiB. C14 would be the sixteenth and
        // make 1024 KiB, with the five characters of FIRST on top.
        for (int i = 0; i < 20; ++i)
            text += QStringLiteral("C%1=$B\n").arg(i);
        log.clear();
        const auto values = EnvFile::parse(text);
        QCOMPARE(values.value(QStringLiteral("C13")).size(), 64 * 1024);
        QVERIFY(!values.contains(QStringLiteral("C14")));
        QVERIFY(log.contains(QStringLiteral("[env] setting C14 ignored: the file's settings together would pass")));
        QCOMPARE(values.value(QStringLiteral("FIRST")), QStringLiteral("small"));

        // A file past its bound is read up to its last whole line within it.
        QTemporaryDir dir;
        QFile big(dir.filePath(QStringLiteral("big.env")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write("FIRST=1\n");
        // Each line takes 4 + 32768 + 1 = 32773 bytes. After the 8 bytes of FIRST=1, 31 lines end
        // at 1015971 and the 32nd would end at 1048744, past 1048576, so the bound falls inside a
        // PAD line and TAIL lies well behind it.
        for (int i = 0; i < 40; ++i)
            big.write("PAD=" + QByteArray(32 * 1024, 'p') + "\n");
        big.write("TAIL=never read\n");
        big.close();
        log.clear();
        // A file that was cut still counts as loaded.
        QVERIFY(EnvFile::loadFrom(big.fileName()));
        QCOMPARE(env(QStringLiteral("FIRST")), QStringLiteral("1"));
        QCOMPARE(env(QStringLiteral("TAIL")), QString());
        QVERIFY(log.contains(QStringLiteral("[env] environment file longer than 1024 KiB")));
    }

    void deviceIdIsMadeOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        auto prefs = std::make_unique<Preferences>(path);
        // A stored but empty id must be treated like no id, so the next call has to make one.
        QVERIFY(prefs->setValue(QStringLiteral("push_device_id"), ""));
        const QString id = installDeviceId(*prefs);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch());
        QCOMPARE(installDeviceId(*prefs), id);
        QVERIFY(prefs->flush()); // a restart: the old process wrote its changes at quit
        // The new object is built before the assignment destroys the old one, so the id must
        // already be on disk by then.
        prefs = std::make_unique<Preferences>(path);
        QCOMPARE(installDeviceId(*prefs), id);
        QCOMPARE(installPlatformKey(), QStringLiteral("linux"));
    }
};
VEBRIN_TEST(TestEnvFile)

#include "env_test.moc"
