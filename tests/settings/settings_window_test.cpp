// The settings window: which tabs it lists for the mode and the encryption flag, where an opening
// lands, the two layouts around 600 px, the status card's 2 s and 3 s, the version line with its
// licences, and pictures of it in both palettes and layouts.
#include <QAbstractButton>
#include <QDir>
#include <QtTest>

#include "core/services/env.h"
#include "core/theme/theme_palette.h"
#include "features/settings/licences_dialog.h"
#include "features/sparks/my_sparks_tab.h"
#include "kit/controls/settings/settings_nav.h"
#include "screens.h"
#include "settings_fixture.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace std::chrono_literals;
using testsupport::click;

// Drives a real settings window through a fresh fixture for each data row: init() starts it, a
// test opens the window over the fixture's root widget, and cleanup() tears it down. Tests with a
// matching _data() function run once per row, reading the columns back by name and type. Global
// inputs such as the environment flag, the mode, the application version and the build number are
// set before the window opens. Clicks and resizes may take effect through the event loop, so those
// checks often retry, while status timers are fired by hand.
class TestSettingsWindowScreen : public QObject, private settingstest::WindowFixture
{
    Q_OBJECT

    QStringList navKeys(SettingsWindow *w) const
    {
        // Keeps the window's own key order and drops pages whose row is missing or hidden.
        // isVisibleTo(w) asks about visibility relative to the window, so the answer does not
        // depend on the window itself being on screen.
        QStringList keys;
        for (const QString &key : w->pageKeys())
            if (w->navRow(key) && w->navRow(key)->isVisibleTo(w))
                keys << key;
        return keys;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init() { QVERIFY(start()); }
    void cleanup()
    {
        // The window goes first, then the process-wide values its tests changed. Without these
        // resets a flag or version from one row would leak into the next; an invalid QVariant
        // removes the dynamic property altogether.
        stop();
        EnvFile::unload();
        QCoreApplication::setApplicationVersion(QString());
        qApp->setProperty("buildNumber", QVariant());
    }

    void listsTabsForModeAndFlag_data()
    {
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("headings");
        const QStringList central{"account",       "rewards", "emojis", "sparks", "forge",   "appearance", "language",
                                  "notifications", "general", "voice",  "video",  "blocked", "bots"};
        // Inserting at the index of "blocked" puts encryption between video and blocked, giving 14
        // keys instead of 13. The heading count stays 5, since the extra tab joins an existing
        // group.
        QStringList encrypted = central;
        encrypted.insert(central.indexOf("blocked"), "encryption");
        QTest::newRow("central") << false << "" << central << 5;
        QTest::newRow("flag in any case") << false << "TrUe" << encrypted << 5;
        QTest::newRow("flag not true") << false << "yes" << central << 5;
        // The flag is on here, yet encryption is absent from the expected keys: offgrid mode
        // outranks the flag.
        QTest::newRow("offgrid six") << true << "true"
                                     << QStringList{"account", "appearance", "language", "general", "voice", "video"}
                                     << 2;
    }
    void listsTabsForModeAndFlag()
    {
        QFETCH(bool, offgrid);
        QFETCH(QString, flag);
        QFETCH(QStringList, keys);
        QFETCH(int, headings);
        EnvFile::setForTesting({{QStringLiteral("E2EE_ENABLED"), flag}});
        if (offgrid)
            fx->app().mode().enterOffgrid();
        // Checked for both modes, so a central row also proves that the fixture did not start
        // offgrid.
        QCOMPARE(fx->app().offgridMode(), offgrid);
        SettingsWindow *w = open();
        QVERIFY(w);
        QCOMPARE(navKeys(w), keys);
        // findChildren counts groups whether visible or not, so offgrid must build just two rather
        // than hide the other three.
        QCOMPARE(w->findChildren<SettingsNavGroup *>().size(), headings);
        QCOMPARE(w->currentKey(), QStringLiteral("account"));
    }

    // A tab hidden in this mode (or unknown) opens My account; a shown one opens itself, and a
    // second opening brings the one window to the asked tab.
    void openingLandsOnAShownTab_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("lands");
        // No flag is set in this test, so encryption is a known key without a shown tab.
        QTest::newRow("hidden encryption") << "encryption"
                                           << "account";
        QTest::newRow("unknown") << "nope"
                                 << "account";
        QTest::newRow("voice") << "voice"
                               << "voice";
        // "games" is not among the listed tabs, but unlike an unknown key it leads to general
        // instead of account.
        QTest::newRow("the game library") << "games"
                                          << "general";
    }
    void openingLandsOnAShownTab()
    {
        QFETCH(QString, asked);
        QFETCH(QString, lands);
        SettingsInputs inputs;
        inputs.initialTab = asked;
        SettingsWindow *w = open({1280, 900}, inputs);
        QCOMPARE(w->currentKey(), lands);
        QVERIFY(w->navRow(lands)->isSelected());
        SettingsInputs again;
        again.initialTab = QStringLiteral("sparks");
        // The same pointer must come back: a second opening reuses the window and only switches
        // its tab. The child count below also catches a stray second window left under the root.
        QCOMPARE(SettingsWindow::openOver(root.get(), fx->session(), again), w);
        QCOMPARE(w->currentKey(), QStringLiteral("sparks"));
        QVERIFY(qobject_cast<MySparksTab *>(w->currentPage()));
        QCOMPARE(root->findChildren<SettingsWindow *>().size(), 1);
    }

    void layoutAroundTheBreakpoint_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<QSize>("dialog");
        QTest::newRow("599 is narrow") << QSize(599, 800) << true << QSize(599, 800);
        // From 600 px on, the dialog leaves 48 px in total on each axis: 600x800 gives 552x752.
        QTest::newRow("600 is wide") << QSize(600, 800) << false << QSize(600 - 48, 800 - 48);
        // Less 48 px this would be 1552x1152, so both sides are capped, at 1180 and 860.
        QTest::newRow("large stops at the maximum") << QSize(1600, 1200) << false << QSize(1180, 860);
    }
    void layoutAroundTheBreakpoint()
    {
        QFETCH(QSize, window);
        QFETCH(bool, narrow);
        QFETCH(QSize, dialog);
        SettingsWindow *w = open(window);
        QCOMPARE(w->isNarrow(), narrow);
        QCOMPARE(w->size(), dialog);
        // The column width is only checked in the wide layout, where list and page stand side by
        // side.
        if (!narrow)
            QCOMPARE(w->findChild<QWidget *>(QStringLiteral("settings_nav_column"))->width(),
                     SettingsWindow::kNavWidth);
    }

    // Narrow: a row opens its tab, the back arrow returns to the list with the tab still chosen;
    // widening keeps the tab.
    void narrowListAndDetail()
    {
        SettingsWindow *w = open({500, 800});
        QVERIFY(w->isNarrow());
        QVERIFY(!w->detailOpen());
        QVERIFY(!w->navRow(QStringLiteral("account"))->isSelected()); // no row marked in the list
        click(w->navRow(QStringLiteral("voice")));
        QTRY_COMPARE(w->currentKey(), QStringLiteral("voice"));
        QVERIFY(w->detailOpen());
        QCOMPARE(w->titleText(), i18n::tr(QStringLiteral("voice_settings")));
        click(w->findChild<QAbstractButton *>(QStringLiteral("settings_back")));
        QVERIFY(!w->detailOpen());
        QCOMPARE(w->currentKey(), QStringLiteral("voice"));
        // Crossing 600 px by resizing the root, not the window, shows that the window follows its
        // parent. The row now has to be marked, though it was not in the narrow list.
        root->resize(900, 800);
        QTRY_VERIFY(!w->isNarrow());
        QCOMPARE(w->currentKey(), QStringLiteral("voice"));
        QVERIFY(w->navRow(QStringLiteral("voice"))->isSelected());
    }

    // One card: a newer status replaces the older and gets its own full time, 2 s or 3 s.
    void statusCardTimes_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("shownMs");
        QTest::newRow("success 2 s") << false << 2000;
        QTest::newRow("error 3 s") << true << 3000;
    }
    void statusCardTimes()
    {
        QFETCH(bool, error);
        QFETCH(int, shownMs);
        SettingsWindow *w = open();
        // The first card is of the opposite kind, so its timer has the other length. In the
        // success row it is an error with 3 s, and the timer counts below can tell whether the 3 s
        // one was cancelled and the 2 s one started.
        w->showStatus(QStringLiteral("first"), !error);
        w->showStatus(QStringLiteral("second"), error);
        QCOMPARE(w->statusText(), QStringLiteral("second"));
        QCOMPARE(w->statusIsError(), error);
        QVERIFY(w->statusCard()->isVisible());
        // The first card's timer went with it.
        QCOMPARE(timers().activeCount(std::chrono::milliseconds(error ? 2000 : 3000)), 0);
        QCOMPARE(timers().activeCount(std::chrono::milliseconds(shownMs)), 1);
        const QRect card = w->statusCard()->geometry();
        const QWidget *content = w->statusCard()->parentWidget();
        QCOMPARE(card.left(), SettingsWindow::kStatusMargin);
        // QRect::right() is left + width - 1, hence the extra 1. A card at 10 that is 100 wide has
        // right() 109; in a 120 px parent the gap is 120 - 109 - 1 = 10.
        QCOMPARE(content->width() - card.right() - 1, SettingsWindow::kStatusMargin);
        QCOMPARE(content->height() - card.bottom() - 1, SettingsWindow::kStatusMargin);
        // Fires the pending timer by hand, so the test never waits the real seconds. Hiding the
        // card must clear its text too.
        QVERIFY(timers().fire(std::chrono::milliseconds(shownMs)));
        QVERIFY(!w->statusCard()->isVisible());
        QVERIFY(w->statusText().isEmpty());
    }

    void versionLine_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("line");
        QTest::newRow("with build") << "1.4.0"
                                    << "212"
                                    << "Vebrin v1.4.0+212";
        // An empty build drops the plus sign along with the number.
        QTest::newRow("empty build") << "1.4.0"
                                     << ""
                                     << "Vebrin v1.4.0";
        // A build number alone shows nothing: without a version the whole line is empty.
        QTest::newRow("no version") << ""
                                    << "212"
                                    << "";
    }
    void versionLine()
    {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, line);
        QCoreApplication::setApplicationVersion(version);
        qApp->setProperty("buildNumber", build);
        SettingsWindow *w = open();
        QCOMPARE(w->versionText(), line);
        QCOMPARE(w->licencesLink()->isVisibleTo(w), !line.isEmpty());
        // With no version line the licences link is hidden as well, so there is nothing to click.
        if (line.isEmpty())
            return;
        click(w->licencesLink());
        LicencesDialog *dialog = nullptr;
        // The assignment sits inside the retried condition, so the pointer is looked up again on
        // each try and holds the dialog once it appears. The extra parentheses mark the assignment
        // as intended.
        QTRY_VERIFY((dialog = root->findChild<LicencesDialog *>()));
        QTRY_VERIFY(dialog->loaded());
    }

    // Pictures of the window in both layouts and palettes, with a status card in the wide one.
    void pictures()
    {
        AppearanceHost &host = testsupport::screensHost();
        for (const bool narrow : {false, true}) {
            SettingsInputs inputs;
            // Without an initial tab the narrow window stays on its list, so that picture shows
            // the list and the wide one shows general.
            inputs.initialTab = narrow ? std::nullopt : std::optional<QString>(QStringLiteral("general"));
            SettingsWindow *w = open(narrow ? QSize(480, 820) : QSize(1280, 860), inputs);
            if (!narrow)
                w->showStatus(i18n::tr(QStringLiteral("settings_save_failed")), true);
            for (const bool light : {false, true}) {
                host.applyPalette(paletteFor(AppThemeType::black, light));
                // Lets events queued by the palette change run before the grab, so the picture
                // does not catch a half-updated window.
                QApplication::processEvents();
                const QImage image = w->grab().toImage();
                // Only the saving is checked, not the pixels. The names combine layout and
                // palette, giving four files such as settings-window-wide-dark.png.
                QVERIFY(image.save(QDir(testsupport::screensDir())
                                       .filePath(QStringLiteral("settings-window-%1-%2.png")
                                                     .arg(narrow ? "narrow" : "wide", light ? "light" : "dark"))));
            }
        }
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its generated moc code has to be included here,
// after the class definition.
VEBRIN_TEST(TestSettingsWindowScreen)
#include "settings_window_test.moc"
