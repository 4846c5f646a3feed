// The app mode: restored from the preferences file, switched in two steps (store, then tell
// observers), and the rail switch choice.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/services/app_mode.h"
#include "test_context.h"
#include "test_registry.h"

// Each test gives the shared app a Preferences object over a file in its own temporary directory,
// drives the mode object, and reads the outcome back from the mode, its notifier and the disk. The
// helpers split that work: usePrefsFile sets the starting content, and stored opens the file a
// second time to see what was really written. Since the app object outlives a single test, init
// and cleanup both reset the mode so that no choice leaks into the next test.
Q_DECLARE_METATYPE(AppMode)

class TestAppMode : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    // Shared by the app's Preferences and the second reader in stored, so both look at the same
    // file.
    QString prefsPath() const { return dir->filePath(QStringLiteral("prefs.json")); }
    void usePrefsFile(const QByteArray &content)
    {
        // A null QByteArray means that no file is made at all. An empty but non-null one would
        // still create a file, of zero bytes.
        if (!content.isNull()) {
            QFile file(prefsPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The QFile closes at the end of this block, which puts the bytes on disk before a
            // Preferences object is given the path.
            file.write(content);
        }
        testsupport::app().setPreferences(std::make_shared<Preferences>(prefsPath()));
    }
    // What a fresh start would read from the file.
    std::optional<Json> stored(const QString &key) const
    {
        // Changes may still be pending in memory, and the reader below sees only the disk, so they
        // are written out first.
        testsupport::app().preferences().flush();
        // A separate object is used because the app's own one could answer from memory. A key that
        // is absent from the file gives nullopt.
        return Preferences(prefsPath()).value(key);
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        testsupport::app().mode().reset();
    }
    void cleanup()
    {
        testsupport::app().mode().reset();
        // Detaches the app from a file whose directory the next init replaces.
        testsupport::app().setPreferences(nullptr);
    }

    void restore_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<AppMode>("mode");
        QTest::addColumn<bool>("hideRail");
        QTest::addColumn<bool>("showsRail");
        QTest::newRow("no file") << QByteArray() << AppMode::core << false << true;
        QTest::newRow("offgrid") << QByteArray(R"({"app_mode":"offgrid"})") << AppMode::offgrid << false << true;
        // The stored text is matched exactly, so a different letter case falls back to core.
        QTest::newRow("other text") << QByteArray(R"({"app_mode":"OFFGRID"})") << AppMode::core << false << true;
        QTest::newRow("not a text") << QByteArray(R"({"app_mode":1})") << AppMode::core << false << true;
        QTest::newRow("rail hidden") << QByteArray(R"({"app_mode_hide_rail_toggle":true})") << AppMode::core << true
                                     << false;
        // The text "true" is not converted to a bool; the flag stays at false.
        QTest::newRow("rail flag not a bool")
            << QByteArray(R"({"app_mode_hide_rail_toggle":"true"})") << AppMode::core << false << true;
        // The two rail columns differ here: the stored choice is still loaded as true, but offgrid
        // mode overrides it when deciding whether the switch shows.
        QTest::newRow("offgrid always shows rail")
            << QByteArray(R"({"app_mode":"offgrid","app_mode_hide_rail_toggle":true})") << AppMode::offgrid << true
            << true;
        // This is valid JSON, but the top level is an array and not an object of keys, so neither
        // setting is found.
        QTest::newRow("unreadable file") << QByteArray(R"(["app_mode","offgrid"])") << AppMode::core << false << true;
        QTest::newRow("not JSON") << QByteArray("app_mode=offgrid") << AppMode::core << false << true;
    }
    void restore()
    {
        QFETCH(QByteArray, file);
        QFETCH(AppMode, mode);
        QFETCH(bool, hideRail);
        QFETCH(bool, showsRail);
        usePrefsFile(file);
        QStringList heard;
        // Attached before restore, so a notification sent while restoring is caught as well.
        testsupport::app().mode().notifier().listen(this, [&](AppMode m) { heard << toString(m); });

        testsupport::app().mode().restore();
        QCOMPARE(toString(testsupport::app().mode().value()), toString(mode));
        QCOMPARE(toString(testsupport::app().mode().notifier().value()), toString(mode));
        // Core is already the value after a reset, so restoring it must stay silent, while offgrid
        // must be heard exactly once.
        QCOMPARE(heard, mode == AppMode::offgrid ? QStringList{toString(AppMode::offgrid)} : QStringList{});
        QCOMPARE(testsupport::app().mode().hideRailToggle().value(), hideRail);
        QCOMPARE(testsupport::app().mode().showsRailToggle(), showsRail);
    }

    // enterOffgrid/exitToCore store the mode at once; observers hear of it only on notifySwitched.
    void switchIsPublishedLast()
    {
        usePrefsFile(QByteArray());
        testsupport::app().mode().restore();
        QStringList heard;
        testsupport::app().mode().notifier().listen(this, [&](AppMode m) { heard << toString(m); });

        testsupport::app().mode().enterOffgrid();
        QCOMPARE(toString(testsupport::app().mode().value()), toString(AppMode::offgrid));
        QCOMPARE(stored(QStringLiteral("app_mode")), std::optional<Json>("offgrid"));
        // Between the two steps the values differ on purpose: value() and the file say offgrid
        // while the notifier still holds core.
        QCOMPARE(toString(testsupport::app().mode().notifier().value()), toString(AppMode::core));
        QCOMPARE(heard, QStringList{});
        testsupport::app().mode().notifySwitched();
        QCOMPARE(heard, QStringList{toString(AppMode::offgrid)});

        testsupport::app().mode().exitToCore();
        QCOMPARE(toString(testsupport::app().mode().value()), toString(AppMode::core));
        // Core is stored as the absence of the key, which matches the "no file" row of
        // restore_data, where a missing key is read as core.
        QCOMPARE(stored(QStringLiteral("app_mode")), std::nullopt);
        QCOMPARE(toString(testsupport::app().mode().notifier().value()), toString(AppMode::offgrid));
        testsupport::app().mode().notifySwitched();
        QCOMPARE(heard, (QStringList{toString(AppMode::offgrid), toString(AppMode::core)}));
    }

    void railChoiceIsStored()
    {
        usePrefsFile(QByteArray());
        QVERIFY(testsupport::app().mode().setHideRailToggle(true));
        QVERIFY(testsupport::app().mode().hideRailToggle().value());
        QVERIFY(!testsupport::app().mode().showsRailToggle());
        // The setter's true result is backed by the file, which now holds a JSON bool and not a
        // text.
        QCOMPARE(stored(QStringLiteral("app_mode_hide_rail_toggle")), std::optional<Json>(true));

        testsupport::app().mode().setHideRailToggle(false);
        QVERIFY(testsupport::app().mode().showsRailToggle());
        // Like core mode, the default choice removes its key instead of writing false.
        QCOMPARE(stored(QStringLiteral("app_mode_hide_rail_toggle")), std::nullopt);
    }

    // A preferences file that cannot be written changes nothing on disk, but the mode and the
    // choice still change for this run.
    void writeFailuresAreIgnored()
    {
        // A plain file stands where the path needs a directory, so creating prefs.json beneath it
        // fails whatever rights the user running the test has.
        QFile blocker(dir->filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        testsupport::app().setPreferences(
            std::make_shared<Preferences>(blocker.fileName() + QStringLiteral("/prefs.json")));

        testsupport::app().mode().enterOffgrid();
        QCOMPARE(toString(testsupport::app().mode().value()), toString(AppMode::offgrid));
        // Entering offgrid reports nothing itself; the failed write shows up in the result of
        // flush.
        QVERIFY(!testsupport::app().preferences().flush()); // the mode's write fails
        QVERIFY(!testsupport::app().mode().setHideRailToggle(true));
        QVERIFY(testsupport::app().mode().hideRailToggle().value());
        // The choice to hide is set, yet offgrid mode keeps the switch visible. Once exitToCore
        // has run, the same unsaved choice takes effect and the last check finds it hidden.
        QVERIFY(testsupport::app().mode().showsRailToggle());
        testsupport::app().mode().exitToCore();
        QCOMPARE(toString(testsupport::app().mode().value()), toString(AppMode::core));
        QVERIFY(!testsupport::app().mode().showsRailToggle());
    }
};
VEBRIN_TEST(TestAppMode)

#include "app_mode_test.moc"
