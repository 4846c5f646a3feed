// The share log: its switch from the environment value, its console and file lines, and the
// time written before each file line.
#include <QtTest>

#include "core/boot_support/screen_share_log.h"
#include "log_capture.h"
#include "share_test_types.h"
#include "test_registry.h"

using screen_share_log_io::ScreenShareLogTarget;

namespace {
using Target = std::optional<QString>;
}

// QtTest runs each test slot once per row of its `_data` slot and matches columns to QFETCH by
// name and exact type. The log target outlives a row, so cleanup() resets it after each one, a
// failed row included.
class TestShareLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The reset value means the same as the "not set" row below, so the log is off again when the
    // next row starts.
    void cleanup() { screen_share_log_io::setTargetForTesting(std::nullopt); }

    void logTarget_data()
    {
        QTest::addColumn<Target>("value");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<Target>("path");
        QTest::newRow("not set") << Target() << false << Target();
        // Text is trimmed before it is judged, so spaces alone leave the log off and do not become
        // a path.
        QTest::newRow("empty") << Target("  ") << false << Target();
        QTest::newRow("0") << Target("0") << false << Target();
        QTest::newRow("1 with spaces") << Target(" 1 ") << true << Target();
        QTest::newRow("a path") << Target(" logs/share.log\n") << true << Target("logs/share.log");
        // Words are not read as yes or no: "false" turns the log on and names a file.
        QTest::newRow("false is a path") << Target("false") << true << Target("false");
    }
    void logTarget()
    {
        QFETCH(Target, value);
        QFETCH(bool, enabled);
        QFETCH(Target, path);
        QCOMPARE(ScreenShareLogTarget::parse(value), (ScreenShareLogTarget{enabled, path}));
        // The raw value is passed again, so the setter must reach the same answer as parse(), for
        // example for " 1 ".
        screen_share_log_io::setTargetForTesting(value);
        QCOMPARE(screen_share_log_io::screenShareLogEnabled(), enabled);
    }

    // On: the console line and, with a path, the file line behind its time; off: neither.
    void logLines_data()
    {
        QTest::addColumn<QString>("value"); // "<file>" stands for the temporary file
        QTest::addColumn<bool>("printed");
        QTest::addColumn<bool>("written");
        QTest::newRow("off") << "0" << false << false;
        QTest::newRow("console") << "1" << true << false;
        QTest::newRow("file") << "<file>" << true << true;
    }
    void logLines()
    {
        QFETCH(QString, value);
        QFETCH(bool, printed);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("share.log"));
        screen_share_log_io::setTargetForTesting(value == QLatin1String("<file>") ? path : value);
        testsupport::LogCapture log;
        screen_share_log_io::screenShareLog(QStringLiteral("[ScreenShare] one"));
        // A second line shows that the file is appended to. If each call started the file afresh,
        // the split below would give 2 parts, not 3.
        screen_share_log_io::screenShareLog(QStringLiteral("[ScreenShare] two"));
        QCOMPARE(log.lines().count(QStringLiteral("[ScreenShare] two")), printed ? 1 : 0);
        // The directory is new, so share.log exists only if the log created it.
        QCOMPARE(QFile::exists(path), written);
        if (!written)
            return;
        // The target is still set here, so both lines must already have reached the file; text
        // held back in a buffer would be missing.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3); // two lines and the end after the last
        // The fraction has 3 or 6 digits because the microseconds are left out when they are zero.
        static const QRegularExpression stamped(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})? \\[ScreenShare\\] one$"));
        QVERIFY2(stamped.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QVERIFY(lines[1].endsWith(QStringLiteral(" [ScreenShare] two")));
        QCOMPARE(lines[2], QString());
    }

    void logTime_data()
    {
        QTest::addColumn<int>("micros");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole milliseconds") << 0 << "2025-03-14T09:26:53.589";
        // The 7 is padded to "007"; unpadded, the fraction .5897 would read as 589.7 ms.
        QTest::newRow("with microseconds") << 7 << "2025-03-14T09:26:53.589007";
    }
    void logTime()
    {
        QFETCH(int, micros);
        QFETCH(QString, text);
        const QDateTime t(QDate(2025, 3, 14), QTime(9, 26, 53, 589), Qt::LocalTime);
        QCOMPARE(screen_share_log_io::logTime(t, micros), text);
    }
};

VEBRIN_TEST(TestShareLog)
#include "share_log_test.moc"
