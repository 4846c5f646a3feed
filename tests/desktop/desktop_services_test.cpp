// Start at login (the autostart entry), the "--autostart" flag and the quoting of the program's
// path in the entry.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "kit/desktop/desktop_services.h"
#include "await.h"
#include "session_fixture.h"
#include "test_registry.h"

// Checks how the start-at-login choice is stored and written out as a desktop entry. The whole
// class runs with XDG_CONFIG_HOME pointed at a temporary directory, which keeps the user's own
// autostart folder out of it. init() then gives each test a fresh session and no entry file. Tests
// run the service's tasks through await() and look at the stored preference or read the file back;
// the flag and quoting tables need no file at all.
class TestAutostartService : public QObject
{
    Q_OBJECT

    QTemporaryDir config;
    QByteArray savedConfig;
    std::unique_ptr<testsupport::SessionFixture> fx;

    QByteArray entry() const
    {
        QFile file(AutostartService::entryPath());
        // A missing or unreadable entry gives empty bytes, so a later contains() check fails
        // instead of reading stale text.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(config.isValid());
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    }
    // A variable that was unset comes back as an empty one, which the XDG base directory rules
    // treat as unset.
    void cleanupTestCase() { qputenv("XDG_CONFIG_HOME", savedConfig); }
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        // All tests share one directory, so an entry left by an earlier test would otherwise be
        // judged as this one's result.
        QFile::remove(AutostartService::entryPath());
    }
    void cleanup() { fx.reset(); }

    // The entry exists from the first start but stays switched off until the user turns it on;
    // the stored choice is what isEnabled answers, and it is written before the entry.
    void offUntilEnabled()
    {
        testsupport::await(AutostartService::init(*fx->prefs, "/opt/vebrin/vebrin"));
        QVERIFY(!testsupport::await(AutostartService::isEnabled(*fx->prefs)));
        // The line breaks on both sides tie the match to a whole line, so a longer key that ends
        // in Hidden cannot satisfy it.
        QVERIFY(entry().contains("\nHidden=true\n"));
        QVERIFY(entry().contains("\nX-GNOME-Autostart-enabled=false\n"));

        QVERIFY(testsupport::await(AutostartService::setEnabled(*fx->prefs, true, "/opt/vebrin/vebrin")));
        QVERIFY(testsupport::await(AutostartService::isEnabled(*fx->prefs)));
        // Comparing with a filled optional makes a missing key fail just as a stored false does.
        QVERIFY(fx->prefs->value("autostart_enabled") == std::optional<Json>(true));
        QVERIFY(entry().contains("\nHidden=false\n"));
        QVERIFY(entry().contains("\nX-GNOME-Autostart-enabled=true\n"));
        // A later start keeps it on.
        testsupport::await(AutostartService::init(*fx->prefs, "/opt/vebrin/vebrin"));
        QVERIFY(entry().contains("\nHidden=false\n"));

        QVERIFY(testsupport::await(AutostartService::setEnabled(*fx->prefs, false, "/opt/vebrin/vebrin")));
        QVERIFY(!testsupport::await(AutostartService::isEnabled(*fx->prefs)));
        QVERIFY(entry().contains("\nHidden=true\n"));
        // An entry that cannot be written is answered, not thrown.
        QVERIFY(!testsupport::await(AutostartService::setEnabled(*fx->prefs, true, "/opt/vebrin\nvebrin")));
    }

    void flagIsAWholeArgument_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("autostart");
        QTest::newRow("present") << QStringList{"--autostart"} << true;
        QTest::newRow("among others") << QStringList{"vebrin://j/x", "--autostart"} << true;
        QTest::newRow("absent") << QStringList{} << false;
        // The first argument begins with the flag and the second ends with it, so a prefix, suffix
        // or substring match would wrongly accept one of them.
        QTest::newRow("only as part") << QStringList{"--autostart=1", "x--autostart"} << false;
    }
    void flagIsAWholeArgument()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, autostart);
        QCOMPARE(AutostartService::launchedFromAutostart(args), autostart);
    }

    void execPathIsQuotedForTheEntry_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "/usr/bin/vebrin"
                               << "/usr/bin/vebrin";
        QTest::newRow("space") << "/opt/my apps/vebrin"
                               << "\"/opt/my apps/vebrin\"";
        // Two layers of escaping apply. Exec quoting puts a backslash before the dollar sign and
        // each backtick, then the entry's general string escaping doubles that backslash. The file
        // therefore holds two, which the C++ literal writes as four.
        QTest::newRow("shell characters") << "/opt/$HOME`x`/vebrin"
                                          << "\"/opt/\\\\$HOME\\\\`x\\\\`/vebrin\"";
        // A percent sign starts a field code in Exec, so a literal one is doubled. It does not
        // call for quotes.
        QTest::newRow("percent") << "/opt/100%/vebrin"
                                 << "/opt/100%%/vebrin";
        // Refusal is answered with an empty string; QCOMPARE does not tell a null QString from an
        // empty one.
        QTest::newRow("newline refused") << "/opt/a\nb/vebrin" << QString();
        QTest::newRow("empty refused") << QString() << QString();
    }
    void execPathIsQuotedForTheEntry()
    {
        QFETCH(QString, path);
        QFETCH(QString, quoted);
        QCOMPARE(AutostartService::quoteExecArgument(path), quoted);
    }

    void initWritesTheEntryOnce()
    {
        const QString path = AutostartService::entryPath();
        QCOMPARE(path, config.filePath("autostart/vebrin.desktop"));
        testsupport::await(AutostartService::init(*fx->prefs, "/opt/vebrin/vebrin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        file.close();
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(text.contains("\nExec=/opt/vebrin/vebrin --autostart\n"));
        QVERIFY(text.contains("\nType=Application\n"));

        // Unchanged: the same file stays; changed: a new file takes its place atomically.
        const auto inode = [&path] {
            struct stat st = {};
            ::stat(QFile::encodeName(path).constData(), &st);
            return st.st_ino;
        };
        // The inode identifies the file itself, not its name. Rewriting in place would keep the
        // number, while renaming a new file over the path changes it.
        const ino_t written = inode();
        testsupport::await(AutostartService::init(*fx->prefs, "/opt/vebrin/vebrin"));
        QCOMPARE(inode(), written);
        testsupport::await(AutostartService::init(*fx->prefs, "/usr/bin/vebrin"));
        QVERIFY(inode() != written);
        // QFile opens by name, so this reads the replacement and not the file read earlier.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("\nExec=/usr/bin/vebrin --autostart\n"));
    }

    void unwritablePathFails()
    {
        // init() throws for a path with a line break, while setEnabled() answers false for one.
        // Callers of init() have to handle the exception themselves.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 testsupport::await(AutostartService::init(*fx->prefs, "/opt/a\nb")));
    }
};

VEBRIN_TEST(TestAutostartService)
#include "desktop_services_test.moc"
