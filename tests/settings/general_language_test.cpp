// The desktop app and language tabs over the scripted central service on manual timers: each
// switch and choice is stored (or sent) and confirmed, a refused store or request puts the control
// back with its message, the join choice follows the sharing switch, a new language applies at
// once, and pictures of both tabs in both palettes and layouts.
#include <QComboBox>
#include <QDir>
#include <QtTest>

#include "core/l10n/translations.h"
#include "core/services/activity/activity_service.h"
#include "core/settings/setting_saves.h"
#include "core/spell_check/spell_check.h"
#include "core/theme/theme_palette.h"
#include "features/settings/general_tab.h"
#include "features/settings/language_tab.h"
#include "kit/controls/settings/segmented_tabs.h"
#include "kit/controls/settings/settings_row.h"
#include "screens.h"
#include "settings_fixture.h"
#include "test_registry.h"
#include "ui_input.h"

using testpeer::Reply;
using testsupport::click;

// Slots share no window or service state: init starts the fixture and cleanup stops it around each
// data row. The tests change replies or break the store between steps, so the order of those steps
// is part of what they check.
class TestGeneralAndLanguage : public QObject, private settingstest::WindowFixture
{
    Q_OBJECT

    std::shared_ptr<int> languageSaves;

    // Opens the window on the tab named by key and returns its page, or null when no window opens
    // or the page is not a Tab. Each call starts a new count of language changes.
    template <typename Tab> Tab *openTab(const QString &key, QSize size = {1280, 900})
    {
        languageSaves = std::make_shared<int>(0);
        SettingsInputs inputs;
        inputs.initialTab = key;
        // The callback holds the counter weakly, so a window left from an earlier call cannot add
        // to the count that replaced it.
        std::weak_ptr<int> saves = languageSaves;
        inputs.onLanguageChanged = [saves] {
            if (auto n = saves.lock())
                ++*n;
        };
        SettingsWindow *w = open(size, inputs);
        return w ? qobject_cast<Tab *>(w->currentPage()) : nullptr;
    }
    // Returns an optional so that a key with no stored value fails a comparison instead of passing
    // as some default.
    std::optional<Json> pref(const char *key) const { return fx->prefs->value(QString::fromLatin1(key)); }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(start());
        // The default reply carries a value the join choice does not know; joinChoice relies on
        // this to see index 0.
        peer->route("GET", "/profiles/me",
                    Reply::json(200, R"({"id":"me","username":"ada","activity_join_visibility":"party"})"));
    }
    void cleanup()
    {
        stop();
        // Language and spell checking are process-wide and outlive the window, so they are put
        // back here. The language change is awaited, so the next test starts in English.
        testsupport::await(i18n::setLanguage(QStringLiteral("en")));
        SpellCheck::enabled().set(true);
    }

    // A switch's write that holds is kept and confirmed; one the store refuses goes back.
    void switchesKeepOrGoBack_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("storeWorks");
        for (const char *control : {"autostart", "sharing", "spell check"}) {
            QTest::addRow("%s", control) << QString::fromLatin1(control) << true;
            QTest::addRow("%s, store refusing", control) << QString::fromLatin1(control) << false;
        }
    }
    // Runs six rows, three controls with a working and a refusing store. The expected value is
    // derived from the row's state before the click, so the test does not depend on a switch's
    // default.
    void switchesKeepOrGoBack()
    {
        QFETCH(QString, control);
        QFETCH(bool, storeWorks);
        SettingsToggleRow *row = nullptr;
        QString key;
        if (control == "spell check") {
            auto *tab = openTab<LanguageTab>(QStringLiteral("language"));
            row = tab->spellCheckRow();
            key = QStringLiteral("spell_check_enabled");
        } else {
            auto *tab = openTab<GeneralTab>(QStringLiteral("general"));
            QTRY_VERIFY(!tab->loading());
            // Every control name other than autostart and spell check ends up here as the sharing
            // row, so a new name in the data needs its own branch.
            row = control == "autostart" ? tab->autostartRow() : tab->shareRow();
            key = control == "autostart" ? QStringLiteral("autostart_enabled") : QStringLiteral("share_game_activity");
        }
        const bool before = row->value();
        // The store breaks only after the tab has opened, so the refusal hits the click's write
        // and not the initial reads.
        if (!storeWorks)
            QVERIFY(breakStore());
        click(row->toggle());
        SettingsWindow *w = window();
        if (storeWorks) {
            // Compared without waiting: the switch must flip at the click, before the write is
            // confirmed. The stored value may follow later.
            QCOMPARE(row->value(), !before);
            QTRY_COMPARE(pref(key.toLatin1().constData()), std::optional<Json>(Json(!before)));
            if (control != "spell check")
                QTRY_COMPARE(w->statusText(), i18n::tr(QStringLiteral("saved")));
        } else {
            QTRY_COMPARE(w->statusText(), i18n::tr(QStringLiteral("settings_save_failed")));
            QVERIFY(w->statusIsError());
            // Also not waited for: by the time the error shows, the switch must already be back.
            QCOMPARE(row->value(), before);
        }
        // Holds for both outcomes: the live setting follows the row when it is kept and when it is
        // rolled back.
        if (control == "spell check")
            QCOMPARE(SpellCheck::enabled().value(), row->value());
    }

    // An unknown stored value shows Nobody; a choice is sent alone; a refused one goes back to the
    // previous choice with "action_failed". Sharing off hides the choice and the game list.
    void joinChoice()
    {
        peer->route("PATCH", "/profiles/me", Reply::json(200, R"({"id":"me","username":"ada"})"));
        auto *tab = openTab<GeneralTab>(QStringLiteral("general"));
        QTRY_VERIFY(!tab->loading());
        // The profile from init says "party", which matches no segment, so the first one is
        // selected.
        QCOMPARE(tab->joinChoice()->selectedIndex(), 0);
        click(tab->joinChoice()->segment(2));
        QTRY_COMPARE(peer->count("PATCH", "/profiles/me"), 1);
        // The whole body is compared, so any extra field in the request fails the test.
        QCOMPARE(json::parse(peer->requests("PATCH", "/profiles/me").first().body).value_or(Json()),
                 (Json{{"activity_join_visibility", "everyone"}}));
        // Waiting for the confirmation matters: it makes segment 2 the value that the refused
        // choice below must return to.
        QTRY_COMPARE(window()->statusText(), i18n::tr(QStringLiteral("saved")));

        peer->route("PATCH", "/profiles/me", Reply::json(503, R"({"error":"down"})"));
        click(tab->joinChoice()->segment(1));
        // The new segment shows at once, while the request is still open. After the 503 the index
        // goes from 1 back to 2, the last confirmed choice, and not to 0, the one first loaded.
        QCOMPARE(tab->joinChoice()->selectedIndex(), 1);
        QTRY_COMPARE(window()->statusText(), i18n::tr(QStringLiteral("action_failed")));
        QCOMPARE(tab->joinChoice()->selectedIndex(), 2);

        click(tab->shareRow()->toggle());
        // isVisibleTo asks about the widget's own hidden state within the tab, so the result does
        // not depend on the window being on screen.
        QVERIFY(!tab->joinSection()->isVisibleTo(tab));
        QVERIFY(!tab->gameLibrary()->isVisibleTo(tab));
    }

    // Who may join could not be read: an error with a retry and the choice locked (never the
    // default shown as the stored value); the retry reads it and unlocks the choice.
    void joinLoadFailureOffersRetry()
    {
        // Replaces the reply from init and has to come before the tab opens, because opening
        // starts the read.
        peer->route("GET", "/profiles/me", Reply::json(500, R"({"error":"down"})"));
        auto *tab = openTab<GeneralTab>(QStringLiteral("general"));
        QTRY_VERIFY(!tab->loading());
        QTRY_VERIFY(tab->joinFailure()->isVisibleTo(tab));
        QVERIFY(!tab->joinChoice()->isEnabled());
        QVERIFY(tab->autostartRow()->isEnabled()); // the device's switches do not wait for it
        // While unbound, the setting has no confirmed value that a save could fall back to.
        QVERIFY(!tab->saves().isBound(QStringLiteral("activity_join_visibility")));

        peer->route("GET", "/profiles/me",
                    Reply::json(200, R"({"id":"me","username":"ada","activity_join_visibility":"everyone"})"));
        click(tab->joinRetry());
        QTRY_VERIFY(tab->joinChoice()->isEnabled());
        QVERIFY(!tab->joinFailure()->isVisibleTo(tab));
        QCOMPARE(tab->joinChoice()->selectedIndex(), 2);
        // The retry must bind the setting as well as select the segment, or a later refused choice
        // would have nothing to return to.
        QCOMPARE(tab->saves().confirmed(QStringLiteral("activity_join_visibility")), QVariant(QStringLiteral("everyone")));
    }

    void languageAppliesAtOnce_data()
    {
        QTest::addColumn<bool>("storeWorks");
        QTest::newRow("stored") << true;
        QTest::newRow("store refusing") << false;
    }
    void languageAppliesAtOnce()
    {
        QFETCH(bool, storeWorks);
        auto *tab = openTab<LanguageTab>(QStringLiteral("language"));
        // The count is exact, so adding or removing a language means changing it here.
        QCOMPARE(tab->languages()->count(), 9);
        QCOMPARE(tab->languages()->currentData().toString(), QStringLiteral("en"));
        if (!storeWorks)
            QVERIFY(breakStore());
        tab->choose(QStringLiteral("de"));
        if (storeWorks) {
            QTRY_COMPARE(i18n::currentLanguage(), QStringLiteral("de"));
            // Read without waiting once the language has changed, so the store must be written and
            // the callback run by then. The title may be translated a little later, hence the wait
            // below.
            QCOMPARE(pref("language"), std::optional<Json>(Json("de")));
            QCOMPARE(*languageSaves, 1);
            QTRY_COMPARE(window()->titleText(), QStringLiteral("Sprache"));
        } else {
            // The expected message is looked up in the current language, which stays English
            // because a refused choice is not applied.
            QTRY_COMPARE(window()->statusText(), i18n::tr(QStringLiteral("settings_save_failed")));
            QCOMPARE(i18n::currentLanguage(), QStringLiteral("en"));
            QCOMPARE(tab->languages()->currentData().toString(), QStringLiteral("en"));
            QCOMPARE(*languageSaves, 0);
        }
    }

    // Writes eight images, two tabs by two widths by two palettes, with names such as
    // settings-general-narrow-dark.png. It checks that each one is saved, not what it looks like.
    void pictures()
    {
        AppearanceHost &host = testsupport::screensHost();
        for (const char *key : {"general", "language"}) {
            for (const bool narrow : {false, true}) {
                SettingsInputs inputs;
                inputs.initialTab = QString::fromLatin1(key);
                SettingsWindow *w = open(narrow ? QSize(480, 900) : QSize(1280, 900), inputs);
                // The cast gives null on the language page, which has no loading to wait for.
                if (auto *general = qobject_cast<GeneralTab *>(w->currentPage()))
                    QTRY_VERIFY(!general->loading());
                for (const bool light : {false, true}) {
                    host.applyPalette(paletteFor(AppThemeType::black, light));
                    // Lets events posted by the palette change run before the window is grabbed.
                    QApplication::processEvents();
                    QVERIFY(w->grab().toImage().save(QDir(testsupport::screensDir())
                                                         .filePath(QStringLiteral("settings-%1-%2-%3.png")
                                                                       .arg(QString::fromLatin1(key), narrow ? "narrow" : "wide",
                                                                            light ? "light" : "dark"))));
                }
                // Both palettes reuse one window; the root is reset before the next width or tab
                // opens another.
                root.reset();
            }
        }
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a source file, not
// in a header.
VEBRIN_TEST(TestGeneralAndLanguage)
#include "general_language_test.moc"
