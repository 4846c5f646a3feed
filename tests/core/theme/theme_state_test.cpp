/*
 * Drives a ThemeState through a real preferences file, a desktop brightness the test reports by
 * hand, and handlers that record rebuilds, accent syncs and live icon presets. The application
 * context, AppColors and the handlers are shared beyond a single slot, so init() sets them all up
 * afresh and cleanup() detaches them. A change goes in through theme() or brightness() and is then
 * checked where it comes out: the palette value, AppColors, the recorded calls and the stored
 * keys. Preferences must be replaced before the state is built, since the state gets its store
 * from the application context.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "await.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icon.h"
#include "core/theme/color_math.h"
#include "core/theme/theme_state.h"
#include "manual_timers.h"
#include "test_context.h"
#include "test_registry.h"
#include "theme_store.h"

using colors::argb;
using testsupport::await;

// Needed for the AppBrightnessMode column of the boot test, whose values are carried in a
// QVariant.
Q_DECLARE_METATYPE(AppBrightnessMode)

class TestThemeState : public QObject
{
    Q_OBJECT

private:
    // One directory serves all slots, as Qt Test runs them on a single object. That is why init()
    // deletes the preferences file left by the slot before.
    QTemporaryDir m_dir;
    std::unique_ptr<PlatformBrightness> m_platform;
    // Declared after m_platform so that it is destroyed first, because it follows that object by
    // reference.
    std::unique_ptr<ThemeState> m_state;
    int m_rebuilds = 0;
    // Primary and secondary colour of each accent sync, in the order of the calls.
    QList<QPair<QColor, QColor>> m_synced;
    QStringList m_livePresets;

    QString prefsPath() const { return m_dir.filePath(QStringLiteral("prefs.json")); }
    void storePrefs(const QByteArray &json)
    {
        QFile f(prefsPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
        // Closing writes out the buffered bytes; the reload on the next line would otherwise be
        // able to read an empty or partial file.
        f.close();
        // The Preferences object was created in init() when no file existed, so it has to read the
        // file again to see these values.
        testsupport::app().preferences().reload();
    }

private Q_SLOTS:
    void init()
    {
        AppColors::resetForTesting();
        QFile::remove(prefsPath());
        testsupport::app().setPreferences(std::make_shared<Preferences>(prefsPath()));
        m_platform = std::make_unique<PlatformBrightness>();
        m_state = std::make_unique<ThemeState>(testsupport::themeStore(testsupport::app()));
        m_state->followPlatform(*m_platform);
        m_rebuilds = 0;
        m_synced.clear();
        m_livePresets.clear();
        // The handler is installed after the state is built and connected, so nothing done during
        // setup is counted.
        setRebuildHandler([this] { ++m_rebuilds; });
        // The colours are taken by value and the body never suspends, so the pair is recorded by
        // the time the call returns.
        setAccentSync([this](QColor primary, QColor secondary) -> QCoro::Task<> {
            m_synced << qMakePair(primary, secondary);
            co_return;
        });
        AppIcon::setLiveIconHandler([this](const QString &preset) { m_livePresets << preset; });
    }
    void cleanup()
    {
        // The state goes before the platform it follows, and the handlers are emptied because they
        // capture this object and would otherwise outlive the slot.
        m_state.reset();
        m_platform.reset();
        setRebuildHandler({});
        setAccentSync({});
        AppIcon::setLiveIconHandler({});
        AppColors::resetForTesting();
    }

    void bootRestoresStoredChoices_data()
    {
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<bool>("desktopLight");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<AppBrightnessMode>("mode");
        QTest::addColumn<bool>("lightPalette");
        // With no stored mode the result is dark even though the desktop reports light: the
        // default is dark, not system.
        QTest::newRow("nothing stored") << QByteArray("{}") << true << "black" << AppBrightnessMode::dark << false;
        QTest::newRow("system, desktop light") << QByteArray(R"({"app_theme":"green","app_brightness":"system"})")
                                               << true << "green" << AppBrightnessMode::system << true;
        QTest::newRow("system, desktop dark") << QByteArray(R"({"app_theme":"green","app_brightness":"system"})")
                                              << false << "green" << AppBrightnessMode::system << false;
        // A fixed mode wins over the desktop, here light on a dark desktop, and it applies to a
        // custom theme as well.
        QTest::newRow("light") << QByteArray(R"({"app_theme":"custom:ffef4444:ff0abcea","app_brightness":"light"})")
                               << false << "custom:ffef4444:ff0abcea" << AppBrightnessMode::light << true;
        // Mode names are case-sensitive, so "Light" counts as unknown and becomes dark.
        QTest::newRow("capitalised Light")
            << QByteArray(R"({"app_brightness":"Light"})") << true << "black" << AppBrightnessMode::dark << false;
        // A number or a boolean where text is expected is treated like a missing value and does
        // not make the load fail.
        QTest::newRow("values of the wrong kind") << QByteArray(R"({"app_theme":7,"app_brightness":true})") << true
                                                  << "black" << AppBrightnessMode::dark << false;
    }
    void bootRestoresStoredChoices()
    {
        QFETCH(QByteArray, prefs);
        QFETCH(bool, desktopLight);
        QFETCH(QString, theme);
        QFETCH(AppBrightnessMode, mode);
        QFETCH(bool, lightPalette);
        storePrefs(prefs);
        // Reported before loading, so that a restored system mode already has a desktop value to
        // resolve against.
        m_platform->report(desktopLight ? Brightness::light : Brightness::dark);

        await(loadThemePreference(*m_state));
        const AppThemeConfig config = AppThemeConfig::decode(theme);
        // AppColors, which is global, and the state's own palette checked below must both hold the
        // restored result.
        QVERIFY(AppColors::palette() == config.resolve(lightPalette));
        ThemeState &state = *m_state;
        QCOMPARE(state.theme().state().encode(), theme);
        QCOMPARE(state.brightness().state().mode, mode);
        QVERIFY(state.palette().value() == config.resolve(lightPalette));
        // Restoring writes nothing back.
        QCOMPARE(testsupport::app().preferences().keys().size(), QJsonDocument::fromJson(prefs).object().size());
    }

    void listenersMadeBeforeBootHearIt()
    {
        ThemeState &state = *m_state;
        QObject watcher;
        std::optional<ThemePalette> heard;
        // The listener is attached before anything is loaded. The optional stays empty if it is
        // never called, which the last check tells apart from a wrong palette.
        state.palette().listen(&watcher, [&](const ThemePalette &palette) { heard = palette; });
        storePrefs(R"({"app_theme":"gold","app_brightness":"light"})");
        await(loadThemePreference(state));
        QCOMPARE(state.theme().state().encode(), QStringLiteral("gold"));
        QVERIFY(state.palette().value() == paletteFor(AppThemeType::gold, true));
        QVERIFY(heard && *heard == paletteFor(AppThemeType::gold, true));
    }

    void followsTheDesktopSourceGivenLast()
    {
        ThemeState &state = *m_state;
        await(state.brightness().setMode(AppBrightnessMode::system));
        PlatformBrightness portal;
        // The new source already has an answer before it is followed, so followPlatform must read
        // the current value and not just wait for the next change.
        portal.report(Brightness::light);
        state.followPlatform(portal);
        // The new source's answer counts at once, and its changes follow.
        QCOMPARE(state.brightness().state().platformBrightness, Brightness::light);
        QVERIFY(state.palette().value() == paletteFor(AppThemeType::black, true));
        portal.report(Brightness::dark);
        QVERIFY(state.palette().value() == paletteFor(AppThemeType::black));
        // portal is local to this slot, so the state is pointed back at m_platform before portal
        // goes out of scope.
        state.followPlatform(*m_platform);
    }

    void desktopChangeMattersOnlyInSystemMode()
    {
        ThemeState &state = *m_state;
        QObject watcher;
        int paletteChanges = 0;
        state.palette().listen(&watcher, [&](const ThemePalette &) { ++paletteChanges; });

        // The mode starts as dark, so this switches the palette once and causes one rebuild.
        await(state.brightness().setMode(AppBrightnessMode::light));
        QCOMPARE(paletteChanges, 1);
        QCOMPARE(m_rebuilds, 1);
        m_rebuilds = 0;
        m_platform->report(Brightness::dark);
        m_platform->report(Brightness::light);
        m_platform->report(Brightness::dark);
        QCOMPARE(paletteChanges, 1);
        QCOMPARE(m_rebuilds, 0);
        // In light mode the desktop value is still recorded although it changes nothing visible.
        // The switch to system mode below relies on it.
        QCOMPARE(state.brightness().state().platformBrightness, Brightness::dark);

        await(state.brightness().setMode(AppBrightnessMode::system)); // desktop is dark: light -> dark
        QCOMPARE(m_rebuilds, 1);
        QVERIFY(state.palette().value() == paletteFor(AppThemeType::black));
        // Now that system mode is in force, the same kind of report changes the palette and causes
        // the second rebuild.
        m_platform->report(Brightness::light);
        QCOMPARE(m_rebuilds, 2);
        QVERIFY(state.palette().value() == paletteFor(AppThemeType::black, true));
        QCOMPARE(testsupport::app().preferences().string(QStringLiteral("app_brightness")),
                 QStringLiteral("system"));
    }

    void setThemeKeepsBrightnessAndSyncsDarkAccent()
    {
        // Created before the first theme change, so that the sync delay is fired by hand and the
        // test need not wait for it.
        testsupport::ManualTimers timers;
        ThemeState &state = *m_state;
        await(state.brightness().setMode(AppBrightnessMode::light));
        // Puts the light palette in force before the counter is cleared, so the three rebuilds
        // counted below come from the theme changes alone.
        AppColors::setPalette(state.palette().value());
        m_rebuilds = 0;

        await(state.theme().setTheme(AppThemeType::pink));
        await(state.theme().setTheme(AppThemeType::green));
        await(state.theme().setTheme(AppThemeConfig::custom(argb(0xFFEF4444), argb(0xFF0ABCEA))));
        QVERIFY(AppColors::palette() ==
                derivePalette(argb(0xFFEF4444), argb(0xFF0ABCEA), true)); // light palette of the new theme
        QVERIFY(state.palette().value() == AppColors::palette());
        QCOMPARE(m_rebuilds, 3);
        // Every change reports its preset at once, unlike the accent sync. The custom red has no
        // preset of its own and is shown as miami.
        QCOMPARE(m_livePresets, (QStringList{"pink", "green", "miami"}));
        QCOMPARE(testsupport::app().preferences().string(QStringLiteral("app_theme")),
                 QStringLiteral("custom:ffef4444:ff0abcea"));

        // One accent sync, 2 s after the last change, with the dark palette's colours.
        QCOMPARE(timers.activeCount(), 1);
        QCOMPARE(timers.started().back(), std::chrono::milliseconds(2000));
        QVERIFY(m_synced.isEmpty());
        QVERIFY(timers.fireNext());
        // Nothing else is waiting, which proves that the syncs for pink and green were dropped and
        // not merely delayed.
        QVERIFY(!timers.fireNext());
        QCOMPARE(m_synced.size(), 1);
        QCOMPARE(m_synced[0].first, argb(0xFFEF4444));
        QCOMPARE(m_synced[0].second, argb(0xFF0ABCEA));

        // A change made after the sync has run starts a new delay, so the delay is not a one-time
        // event.
        await(state.theme().setTheme(AppThemeType::blue));
        QVERIFY(timers.fireNext());
        QCOMPARE(m_synced.last().first, paletteFor(AppThemeType::blue).primary); // dark, though light is in force
        QCOMPARE(m_synced.last().second, paletteFor(AppThemeType::blue).secondary);
    }

    void failedWriteKeepsTheChange()
    {
        // The preferences file sits under a path that is a file, so no write can succeed.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        testsupport::app().setPreferences(
            std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("blocker/prefs.json"))));
        // Holds back the accent sync that setTheme schedules, so no real timer is left running
        // when the slot ends.
        testsupport::ManualTimers timers;
        ThemeState &state = *m_state;
        await(state.theme().setTheme(AppThemeType::gold));
        await(state.brightness().setMode(AppBrightnessMode::light));
        QCOMPARE(state.theme().state().encode(), QStringLiteral("gold"));
        QVERIFY(state.palette().value() == paletteFor(AppThemeType::gold, true));
        // The store keeps the change for this run and reports that the file cannot be written.
        QVERIFY(!testsupport::app().preferences().flush());
        QVERIFY(testsupport::app().preferences().lastWriteFailed());
    }

    void modeNames()
    {
        // The display string carries the type name as a prefix, while the stored text read by
        // brightnessModeFromString is the bare mode name.
        QCOMPARE(displayString(AppBrightnessMode::system), QStringLiteral("AppBrightnessMode.system"));
        QCOMPARE(brightnessModeFromString(QStringLiteral("light")), AppBrightnessMode::light);
        QCOMPARE(brightnessModeFromString(QStringLiteral("")), AppBrightnessMode::dark);
        QCOMPARE(brightnessModeFromString(std::nullopt), AppBrightnessMode::dark);
        // The desktop value counts only in system mode. The next two rows set it against a fixed
        // dark and a fixed light mode, and the mode wins.
        QVERIFY((AppBrightnessState{AppBrightnessMode::system, Brightness::light}.isLight()));
        QVERIFY(!(AppBrightnessState{AppBrightnessMode::dark, Brightness::light}.isLight()));
        QVERIFY((AppBrightnessState{AppBrightnessMode::light, Brightness::dark}.isLight()));
    }

    // The returned optional holds a text only when something went wrong, so an empty one means
    // success.
    void iconCommitReportsSuccess() { QCOMPARE(await(AppIcon::commit(AppThemeType::miami)), std::optional<QString>()); }
};

VEBRIN_TEST(TestThemeState)

#include "theme_state_test.moc"
