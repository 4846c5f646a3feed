// The app mode: restored from the preferences file, switched in two steps (store, then tell
// observers), and the rail switch choice.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/services/app_mode.h"
#include "test_registry.h"

Q_DECLARE_METATYPE(AppMode)

class TestAppMode : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    QString prefsPath() const { return dir->filePath(QStringLiteral("prefs.json")); }
    void usePrefsFile(const QByteArray &content)
    {
        if (!content.isNull()) {
            QFile file(prefsPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        AppContext::current().setPreferences(std::make_shared<Preferences>(prefsPath()));
    }
    // What a fresh start would read from the file.
    std::optional<Json> stored(const QString &key) const
    {
        AppContext::current().preferences().flush();
        return Preferences(prefsPath()).value(key);
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        AppContext::current().mode().reset();
    }
    void cleanup()
    {
        AppContext::current().mode().reset();
        AppContext::current().setPreferences(nullptr);
    }

    void restore_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<AppMode>("mode");
        QTest::addColumn<bool>("hideRail");
        QTest::addColumn<bool>("showsRail");
        QTest::newRow("no file") << QByteArray() << AppMode::core << false << true;
        QTest::newRow("offgrid") << QByteArray(R"({"app_mode":"offgrid"})") << AppMode::offgrid << false << true;
        QTest::newRow("other text") << QByteArray(R"({"app_mode":"OFFGRID"})") << AppMode::core << false << true;
        QTest::newRow("not a text") << QByteArray(R"({"app_mode":1})") << AppMode::core << false << true;
        QTest::newRow("rail hidden") << QByteArray(R"({"app_mode_hide_rail_toggle":true})") << AppMode::core << true
                                     << false;
        QTest::newRow("rail flag not a bool")
            << QByteArray(R"({"app_mode_hide_rail_toggle":"true"})") << AppMode::core << false << true;
        QTest::newRow("offgrid always shows rail")
            << QByteArray(R"({"app_mode":"offgrid","app_mode_hide_rail_toggle":true})") << AppMode::offgrid << true
            << true;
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
        AppContext::current().mode().notifier().listen(this, [&](AppMode m) { heard << toString(m); });

        AppContext::current().mode().restore();
        QCOMPARE(toString(AppContext::current().mode().value()), toString(mode));
        QCOMPARE(toString(AppContext::current().mode().notifier().value()), toString(mode));
        QCOMPARE(heard, mode == AppMode::offgrid ? QStringList{toString(AppMode::offgrid)} : QStringList{});
        QCOMPARE(AppContext::current().mode().hideRailToggle().value(), hideRail);
        QCOMPARE(AppContext::current().mode().showsRailToggle(), showsRail);
    }

    // enterOffgrid/exitToCore store the mode at once; observers hear of it only on notifySwitched.
    void switchIsPublishedLast()
    {
        usePrefsFile(QByteArray());
        AppContext::current().mode().restore();
        QStringList heard;
        AppContext::current().mode().notifier().listen(this, [&](AppMode m) { heard << toString(m); });

        AppContext::current().mode().enterOffgrid();
        QCOMPARE(toString(AppContext::current().mode().value()), toString(AppMode::offgrid));
        QCOMPARE(stored(QStringLiteral("app_mode")), std::optional<Json>("offgrid"));
        QCOMPARE(toString(AppContext::current().mode().notifier().value()), toString(AppMode::core));
        QCOMPARE(heard, QStringList{});
        AppContext::current().mode().notifySwitched();
        QCOMPARE(heard, QStringList{toString(AppMode::offgrid)});

        AppContext::current().mode().exitToCore();
        QCOMPARE(toString(AppContext::current().mode().value()), toString(AppMode::core));
        QCOMPARE(stored(QStringLiteral("app_mode")), std::nullopt);
        QCOMPARE(toString(AppContext::current().mode().notifier().value()), toString(AppMode::offgrid));
        AppContext::current().mode().notifySwitched();
        QCOMPARE(heard, (QStringList{toString(AppMode::offgrid), toString(AppMode::core)}));
    }

    void railChoiceIsStored()
    {
        usePrefsFile(QByteArray());
        AppContext::current().mode().setHideRailToggle(true);
        QVERIFY(AppContext::current().mode().hideRailToggle().value());
        QVERIFY(!AppContext::current().mode().showsRailToggle());
        QCOMPARE(stored(QStringLiteral("app_mode_hide_rail_toggle")), std::optional<Json>(true));

        AppContext::current().mode().setHideRailToggle(false);
        QVERIFY(AppContext::current().mode().showsRailToggle());
        QCOMPARE(stored(QStringLiteral("app_mode_hide_rail_toggle")), std::nullopt);
    }

    // A preferences file that cannot be written changes nothing on disk, but the mode and the
    // choice still change for this run.
    void writeFailuresAreIgnored()
    {
        QFile blocker(dir->filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppContext::current().setPreferences(
            std::make_shared<Preferences>(blocker.fileName() + QStringLiteral("/prefs.json")));

        AppContext::current().mode().enterOffgrid();
        QCOMPARE(toString(AppContext::current().mode().value()), toString(AppMode::offgrid));
        AppContext::current().mode().setHideRailToggle(true);
        QVERIFY(AppContext::current().mode().hideRailToggle().value());
        QVERIFY(AppContext::current().mode().showsRailToggle());
        AppContext::current().mode().exitToCore();
        QCOMPARE(toString(AppContext::current().mode().value()), toString(AppMode::core));
        QVERIFY(!AppContext::current().mode().showsRailToggle());
    }
};
VEBRIN_TEST(TestAppMode)

#include "app_mode_test.moc"
