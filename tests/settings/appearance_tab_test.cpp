// The appearance tab on manual timers: a theme applies at once and is stored at each click, a
// burst of swatch clicks is confirmed once a second after the last, a custom pair is stored as
// two ARGB values, the accent picker follows the custom card, the device switches (snow, the
// rail's Offgrid switch, the swear-word mask), and pictures in both palettes.
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "core/base/preferences.h"
#include "core/boot_support/winter_snow.h"
#include "core/context/app_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/theme/theme_palette.h"
#include "core/utils/text/profanity_filter.h"
#include "features/settings/appearance_tab.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/theme/brightness_mode_card.h"
#include "screens.h"
#include "settings_fixture.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::click;

class TestAppearanceTab : public QObject, private settingstest::WindowFixture
{
    Q_OBJECT

    AppearanceTab *openAppearance(QSize size = {1280, 900})
    {
        SettingsInputs inputs;
        inputs.initialTab = QStringLiteral("appearance");
        SettingsWindow *w = open(size, inputs);
        return w ? qobject_cast<AppearanceTab *>(w->currentPage()) : nullptr;
    }
    QString storedTheme() const
    {
        const std::optional<QString> text = fx->prefs->string(QStringLiteral("app_theme"));
        return text.value_or(QString());
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init() { QVERIFY(start()); }
    void cleanup()
    {
        stop();
        testsupport::await(i18n::setLanguage(QStringLiteral("en")));
    }

    void burstOfSwatchesConfirmsOnce()
    {
        AppearanceTab *tab = openAppearance();
        QVERIFY(!tab->accentPicker()->isVisibleTo(tab));
        click(tab->themeCard(6)); // custom
        QVERIFY(tab->accentPicker()->isVisibleTo(tab));
        QVERIFY(tab->themeCard(6)->chosen());
        for (int i : {3, 5, 7, 2, 0}) {
            click(tab->accentSwatch(i));
            QCOMPARE(timers().activeCount(AppearanceTab::kSaveDelay), 1);
        }
        click(tab->highlightSwatch(8));
        QTRY_COMPARE(storedTheme(), QStringLiteral("custom:fff43f5e:ff0abcea"));
        QVERIFY(tab->accentSwatch(0)->chosen());
        QVERIFY(!tab->accentSwatch(2)->chosen());
        QCOMPARE(fx->app().ui().theme().theme().state().encode(), QStringLiteral("custom:fff43f5e:ff0abcea"));
        QVERIFY(window()->statusText().isEmpty());
        QVERIFY(timers().fire(AppearanceTab::kSaveDelay));
        QTRY_COMPARE(window()->statusText(), i18n::tr(QStringLiteral("saved")));
        QCOMPARE(timers().activeCount(AppearanceTab::kSaveDelay), 0);
    }

    // The confirmation makes the chosen theme the launcher icon; an icon that cannot follow is
    // told with the platform's words as an error, and the theme stays applied and stored.
    void launcherIconFailure()
    {
        auto asked = std::make_shared<QStringList>();
        fx->app().ui().theme().setIconCommit([asked](AppThemeConfig config) -> QCoro::Task<std::optional<QString>> {
            asked->append(config.encode());
            co_return QStringLiteral("no permission");
        });
        AppearanceTab *tab = openAppearance();
        click(tab->themeCard(2)); // blue
        QTRY_COMPARE(storedTheme(), QStringLiteral("blue"));
        QVERIFY(asked->isEmpty()); // not before the pause
        QVERIFY(timers().fire(AppearanceTab::kSaveDelay));
        QTRY_COMPARE(window()->statusText(), QStringLiteral("App icon could not be updated (no permission)"));
        QVERIFY(window()->statusIsError());
        QCOMPARE(*asked, QStringList{QStringLiteral("blue")});
        QCOMPARE(fx->app().ui().theme().theme().state().encode(), QStringLiteral("blue"));
        QCOMPARE(storedTheme(), QStringLiteral("blue"));
        QVERIFY(tab->themeCard(2)->chosen());
    }

    // A preset hides the picker but keeps the custom pair for the way back.
    void presetKeepsTheCustomPair()
    {
        AppearanceTab *tab = openAppearance();
        click(tab->themeCard(6));
        click(tab->accentSwatch(10));
        click(tab->themeCard(2)); // blue
        QTRY_COMPARE(storedTheme(), QStringLiteral("blue"));
        QVERIFY(!tab->accentPicker()->isVisibleTo(tab));
        QVERIFY(tab->themeCard(2)->chosen());
        QVERIFY(!tab->themeCard(6)->chosen());
        click(tab->themeCard(6));
        QVERIFY(tab->accentSwatch(10)->chosen());
        QCOMPARE(tab->chosenTheme().customPrimary(), std::optional<QColor>(accentSwatches()[10]));
    }

    void modeCardsFollowTheMode()
    {
        AppearanceTab *tab = openAppearance();
        click(tab->modeCard(AppBrightnessMode::light));
        QTRY_VERIFY(tab->modeCard(AppBrightnessMode::light)->isSelected());
        QVERIFY(!tab->modeCard(AppBrightnessMode::dark)->isSelected());
        QCOMPARE(fx->prefs->string(QStringLiteral("app_brightness")), std::optional<QString>("light"));
    }

    // The seasonal switch shows the snow's state, stores "off" only, and follows the switch.
    void winterSnowSwitch()
    {
        AppearanceTab *tab = openAppearance();
        WinterSnow &snow = fx->app().winterSnow();
        QCOMPARE(tab->snowToggle()->value(), snow.enabled().value());
        const bool before = snow.enabled().value();
        tab->snowToggle()->toggle()->click();
        QTRY_COMPARE(snow.enabled().value(), !before);
        QCOMPARE(tab->snowToggle()->value(), !before);
        QCOMPARE(fx->prefs->flag(QString::fromLatin1(WinterSnow::kOffPreferenceKey)), before);
        tab->snowToggle()->toggle()->click();
        QTRY_COMPARE(snow.enabled().value(), before);
        QCOMPARE(fx->prefs->contains(QString::fromLatin1(WinterSnow::kOffPreferenceKey)), !before);
    }

    // The rail's Offgrid switch and the swear-word mask: each row shows its service's value, a
    // click anywhere on the row publishes at once and stores true, turning it off removes the key,
    // and a change made elsewhere moves the row.
    void deviceSwitches_data()
    {
        QTest::addColumn<bool>("rail");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("offgrid switch") << true << "hide_offgrid_toggle"
                                        << "app_mode_hide_rail_toggle";
        QTest::newRow("swear words") << false << "hide_swear_words_toggle"
                                     << "chat_hide_swear_words";
    }
    void deviceSwitches()
    {
        QFETCH(bool, rail);
        QFETCH(QString, name);
        QFETCH(QString, key);
        AppearanceTab *tab = openAppearance();
        SettingsToggleRow *row = tab->findChild<SettingsToggleRow *>(name);
        QVERIFY(row);
        QCOMPARE(row, rail ? tab->railToggle() : tab->swearToggle());
        reactive::ValueNotifier<bool> &published =
            rail ? fx->app().mode().hideRailToggle() : fx->app().profanityFilter().enabled();
        QVERIFY(!row->value());
        QVERIFY(!published.value());
        click(row);
        QVERIFY(published.value());
        QVERIFY(row->value());
        QTRY_VERIFY(fx->prefs->flag(key));
        row->toggle()->click();
        QVERIFY(!published.value());
        QVERIFY(!row->value());
        QTRY_VERIFY(!fx->prefs->contains(key));
        published.set(true);
        QVERIFY(row->value());
    }

    // The switches' sections follow the seasonal one, in order, each title over its own row,
    // with the page's gap between sections.
    void switchSectionsInOrder()
    {
        AppearanceTab *tab = openAppearance(QSize(1280, 2000));
        QTRY_VERIFY(tab->swearToggle()->isVisible());
        const auto titled = [tab](const char *key) -> QWidget * {
            for (KitText *t : tab->findChildren<KitText *>())
                if (t->text() == i18n::tr(QString::fromLatin1(key)) && t->isVisible())
                    return t;
            return nullptr;
        };
        const auto box = [tab](QWidget *w) { return QRect(w->mapTo(tab, QPoint(0, 0)), w->size()); };
        const std::pair<const char *, SettingsToggleRow *> sections[] = {{"settings_seasonal", tab->snowToggle()},
                                                                         {"settings_rail", tab->railToggle()},
                                                                         {"settings_chat", tab->swearToggle()}};
        std::optional<QRect> previous;
        for (const auto &[key, row] : sections) {
            QWidget *title = titled(key);
            QVERIFY2(title, key);
            const QRect t = box(title);
            const QRect group = box(row->parentWidget());
            QVERIFY2(group.contains(box(row)), key);
            QVERIFY2(t.bottom() < group.top() && group.top() - t.bottom() <= 16, key);
            // 28 between sections; the group's box lies a pixel inside its slot.
            if (previous)
                QVERIFY2(std::abs(t.top() - previous->bottom() - 1 - 28) <= 1, key);
            previous = group;
        }
    }

    // A new language renames the sections' rows, the seasonal one included.
    void switchesFollowTheLanguage()
    {
        AppearanceTab *tab = openAppearance();
        const QString english = tab->swearToggle()->titleText()->text();
        QCOMPARE(english, QStringLiteral("Hide swear words"));
        testsupport::await(i18n::setLanguage(QStringLiteral("de")));
        QTRY_VERIFY(tab->swearToggle()->titleText()->text() != english);
        QCOMPARE(tab->swearToggle()->titleText()->text(), i18n::tr(QStringLiteral("hide_swear_words")));
        QCOMPARE(tab->railToggle()->subtitleText()->text(), i18n::tr(QStringLiteral("hide_offgrid_switch_desc")));
        QCOMPARE(tab->snowToggle()->titleText()->text(), i18n::tr(QStringLiteral("winter_snow")));
    }

    // On a narrow window every row, the winter switch and the last theme card included, stays
    // inside the visible page.
    void narrowPageFitsItsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("480") << 480;
        QTest::newRow("600") << 600;
        QTest::newRow("1280") << 1280;
    }
    void narrowPageFitsItsWidth()
    {
        QFETCH(int, width);
        AppearanceTab *tab = openAppearance(QSize(width, 900));
        QTRY_VERIFY(tab->snowToggle()->toggle()->isVisible());
        const auto within = [tab](QWidget *w) {
            const int left = w->mapTo(tab, QPoint(0, 0)).x();
            return left >= 0 && left + w->width() <= tab->width();
        };
        QVERIFY(within(tab->snowToggle()->toggle()));
        QVERIFY(within(tab->snowToggle()));
        QVERIFY(within(tab->themeCard(6)));
        QVERIFY(within(tab->railToggle()->toggle()));
        QVERIFY(within(tab->swearToggle()->toggle()));
    }

    void pictures()
    {
        AppearanceHost &host = testsupport::screensHost();
        for (const int width : {1280, 480, 600}) {
            const bool narrow = width < 1280;
            AppearanceTab *tab = openAppearance(QSize(width, 900));
            click(tab->themeCard(6));
            for (const bool light : {false, true}) {
                host.applyPalette(paletteFor(AppThemeType::black, light));
                QApplication::processEvents();
                QVERIFY(window()->grab().toImage().save(QDir(testsupport::screensDir())
                                                            .filePath(QStringLiteral("settings-appearance-%1-%2.png")
                                                                          .arg(width == 600 ? "600"
                                                                               : narrow     ? "narrow"
                                                                                            : "wide",
                                                                               light ? "light" : "dark"))));
            }
            root.reset();
        }
        // The device switches at the foot of the page, two of them on.
        AppearanceTab *tab = openAppearance(QSize(900, 700));
        click(tab->railToggle());
        click(tab->swearToggle());
        auto *scroll = tab->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        for (const bool light : {false, true}) {
            host.applyPalette(paletteFor(AppThemeType::black, light));
            QApplication::processEvents();
            QVERIFY(window()->grab().toImage().save(
                QDir(testsupport::screensDir())
                    .filePath(QStringLiteral("settings-appearance-switches-%1.png").arg(light ? "light" : "dark"))));
        }
    }
};

VEBRIN_TEST(TestAppearanceTab)
#include "appearance_tab_test.moc"
