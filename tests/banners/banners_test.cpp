// Shell banners and the app mode switch, offscreen: what shows for each state, what the buttons do.
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "kit/banners/app_mode_toggle.h"
#include "kit/banners/core_unreachable_banner.h"
#include "kit/banners/installed_web_app_banner.h"
#include "kit/banners/update_banner.h"
#include "await.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/shell/update_controller.h"
#include "screens.h"
#include "session_fixture.h"
#include "test_registry.h"

using testsupport::await;

namespace {
// A visible parent, so the banner's own show/hide decides what the user sees.
struct Host
{
    // isVisible() is true only if every ancestor is visible too. Under a hidden parent the checks
    // below would read false whatever the banner decided.
    QWidget frame;
    // The attribute has to be set before show(): the frame then counts as visible, but no window
    // appears. Widgets created with this frame as parent belong to it and are deleted with the
    // Host, so the tests never delete them.
    Host()
    {
        frame.setAttribute(Qt::WA_DontShowOnScreen);
        frame.resize(640, 120);
        frame.show();
    }
};

// Expected texts are looked up by key in the same translations as the banners use, so the tests
// don't depend on the wording of a language.
QString trKey(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}
} // namespace

// Lets UpdateStatus serve as a column type in the test tables. The macro has to stand in the
// global namespace, hence its place after the anonymous one closes.
Q_DECLARE_METATYPE(UpdateStatus)
#include "metatypes.h"

class TestUpdateBanner : public QObject
{
    Q_OBJECT
    std::unique_ptr<UpdateController> updates;

private Q_SLOTS:
    // A new controller for every row, so a state or a dismissal set by one row is gone in the
    // next.
    void init() { updates = std::make_unique<UpdateController>(); }
    // The banners are gone by now, since their Host was local to the test. The URL opener is
    // static and would outlive it, still holding a reference to a local list, so it is emptied
    // here.
    void cleanup()
    {
        updates.reset();
        UpdateBanner::setUrlOpener({});
    }

    // An empty label means that the whole banner stays hidden, and the test then skips the other
    // columns. Otherwise each letter in controls names a part that must show, and each letter left
    // out a part that must not.
    void showsWhatTheStateSays_data()
    {
        QTest::addColumn<UpdateStatus>("status");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<bool>("dismissed");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("controls"); // i install, s store, d dismiss, b busy spinner
        QTest::addColumn<double>("bar");       // -2 no bar, -1 indeterminate
        QTest::newRow("idle") << UpdateStatus::idle << 0.0 << false << false << ""
                              << "" << -2.0;
        QTest::newRow("dismissed") << UpdateStatus::ready << 0.0 << false << true << ""
                                   << "" << -2.0;
        // A progress of exactly 0 means no figure is known yet: plain text and an indeterminate
        // bar. The next row, with 0.004, already shows a percentage and a real bar, though its
        // text says 0.
        QTest::newRow("downloading, no progress")
            << UpdateStatus::downloading << 0.0 << false << false << trKey("update_downloading") << "d" << -1.0;
        QTest::newRow("downloading 0.4 %") << UpdateStatus::downloading << 0.004 << false << false
                                           << i18n::trArgs(QStringLiteral("update_downloading_percent"),
                                                           {{QStringLiteral("percent"), QStringLiteral("0")}})
                                           << "d" << 0.004;
        // The text rounds to the nearest whole number, 99.6 to 100 and 0.4 to 0, while the bar
        // keeps the exact fraction.
        QTest::newRow("downloading 99.6 %") << UpdateStatus::downloading << 0.996 << false << false
                                            << i18n::trArgs(QStringLiteral("update_downloading_percent"),
                                                            {{QStringLiteral("percent"), QStringLiteral("100")}})
                                            << "d" << 0.996;
        QTest::newRow("ready") << UpdateStatus::ready << 0.0 << false << false << trKey("update_ready") << "id" << -2.0;
        // While installing, only the spinner shows. The banner cannot be dismissed then, even if
        // the update is not mandatory.
        QTest::newRow("installing") << UpdateStatus::installing << 0.0 << false << false << trKey("update_installing")
                                    << "b" << -2.0;
        // A stalled update offers both ways on, install and store; an available one, in the next
        // row, offers the store alone.
        QTest::newRow("stalled") << UpdateStatus::stalled << 0.0 << false << false << trKey("update_stalled") << "isd"
                                 << -2.0;
        QTest::newRow("available") << UpdateStatus::available << 0.0 << false << false << trKey("update_available")
                                   << "sd" << -2.0;
        // Mandatory takes away the dismiss button and leaves the rest as it was: "id" becomes "i"
        // here, and "isd" becomes "is" below.
        QTest::newRow("mandatory ready: no dismiss")
            << UpdateStatus::ready << 0.0 << true << false << trKey("update_ready") << "i" << -2.0;
        QTest::newRow("mandatory stalled: no dismiss")
            << UpdateStatus::stalled << 0.0 << true << false << trKey("update_stalled") << "is" << -2.0;
        // No control is left here, yet the banner is up: the label, not the controls column,
        // decides whether it shows.
        QTest::newRow("mandatory downloading: no dismiss")
            << UpdateStatus::downloading << 0.5 << true << false
            << i18n::trArgs(QStringLiteral("update_downloading_percent"),
                            {{QStringLiteral("percent"), QStringLiteral("50")}})
            << "" << 0.5;
    }
    void showsWhatTheStateSays()
    {
        QFETCH(UpdateStatus, status);
        QFETCH(double, progress);
        QFETCH(bool, mandatory);
        QFETCH(bool, dismissed);
        QFETCH(QString, label);
        QFETCH(QString, controls);
        QFETCH(double, bar);
        Host host;
        auto *banner = new UpdateBanner(*updates, &host.frame);
        QVERIFY(banner->isHidden());
        // The state is set after the banner was built on an idle controller, so the banner has to
        // follow the change and show itself. The values are status, progress, mandatory and
        // dismissed, in that order.
        updates->setStateForTesting({status, progress, mandatory, dismissed});
        QCOMPARE(banner->isVisible(), !label.isEmpty());
        if (label.isEmpty())
            return;
        QCOMPARE(banner->label()->text(), label);
        QCOMPARE(banner->installButton()->isVisible(), controls.contains(QLatin1Char('i')));
        QCOMPARE(banner->storeButton()->isVisible(), controls.contains(QLatin1Char('s')));
        QCOMPARE(banner->dismissButton()->isVisible(), controls.contains(QLatin1Char('d')));
        QCOMPARE(banner->spinnerShown(), controls.contains(QLatin1Char('b')));
        // The accessor returns no value if there is no bar. -2 stands for that because it collides
        // neither with a fraction from 0 to 1 nor with the -1 of an indeterminate bar.
        QCOMPARE(banner->barFraction().value_or(-2.0), bar);
        // Checked for every visible row, so a longer text or an added control cannot push the
        // banner past its height limit unnoticed.
        QVERIFY(banner->sizeHint().height() <= UpdateBanner::kMaxHeight);
        if (banner->dismissButton()->isVisible())
            QCOMPARE(banner->dismissButton()->accessibleName(), trKey("update_dismiss"));
    }

    void buttonsAskTheController()
    {
        Host host;
        auto *banner = new UpdateBanner(*updates, &host.frame);
        int installs = 0;
        // The installer reports false, meaning it could not install, which sends the controller
        // back to ready. The counter shows that the click got this far.
        updates->setStoreInstaller([&installs]() -> QCoro::Task<bool> {
            ++installs;
            co_return false;
        });
        QList<QUrl> opened;
        // Records the address instead of opening it, so the test starts no other program.
        UpdateBanner::setUrlOpener([&opened](const QUrl &url) {
            opened << url;
            return false;
        });

        updates->setStateForTesting({UpdateStatus::stalled, 0, false, false});
        // The click starts a coroutine. QTRY_COMPARE keeps the event loop running until the
        // installer has been called, where a plain compare could look too early.
        QTest::mouseClick(banner->installButton(), Qt::LeftButton);
        QTRY_COMPARE(installs, 1);
        // The store cannot install here: back to ready, banner still up.
        QCOMPARE(int(updates->current().status), int(UpdateStatus::ready));
        QVERIFY(banner->isVisible());

        // A state that shows the store button. The comparison after the click expects exactly one
        // address, which also proves that the install click before it opened none.
        updates->setStateForTesting({UpdateStatus::available, 0, false, false});
        QTest::mouseClick(banner->storeButton(), Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("ms-windows-store://downloadsandupdates"))});

        // Dismissing is recorded in the controller, and the banner hides as a result; both ends
        // are checked.
        QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
        QVERIFY(updates->current().dismissed);
        QVERIFY(banner->isHidden());
    }

    void screens()
    {
        const std::pair<const char *, UpdateUiState> looks[] = {
            {"update-banner-downloading", {UpdateStatus::downloading, 0.4, false, false}},
            {"update-banner-ready", {UpdateStatus::ready, 0, false, false}},
            {"update-banner-stalled", {UpdateStatus::stalled, 0, false, false}},
            {"update-banner-installing", {UpdateStatus::installing, 0, false, false}},
        };
        // Here the state is set before the banner is built, so the constructor has to pick up the
        // current state by itself. The table test above covers the other order.
        for (const auto &[name, state] : looks) {
            updates->setStateForTesting(state);
            const auto shots = testsupport::saveScreens(
                QString::fromLatin1(name), [this] { return new UpdateBanner(*updates); }, QSize(620, 56));
            // Equal pictures would mean that the banner ignores the theme.
            QVERIFY(shots.dark != shots.light);
        }
    }
};

// These tests hand the banner a notifier of their own, so each health state can be set directly
// with no server involved. Empty callbacks are accepted where no button is pressed.
class TestCoreUnreachableBanner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The host has three cases. A set but empty string means that no server is configured and has
    // its own text; a name and an unset optional both give the general one.
    void message_data()
    {
        QTest::addColumn<std::optional<QString>>("host");
        QTest::addColumn<QString>("key");
        QTest::newRow("no server configured") << std::optional<QString>(QString()) << "core_unconfigured";
        QTest::newRow("host known") << std::optional<QString>(QStringLiteral("core.example"))
                                    << "core_unreachable_short";
        QTest::newRow("host unknown") << std::optional<QString>() << "core_unreachable_short";
    }
    void message()
    {
        QFETCH(std::optional<QString>, host);
        QFETCH(QString, key);
        // Declared before the banner, so it is destroyed after it; the banner listens to this
        // object.
        reactive::ValueNotifier<CoreHealthState> state(
            CoreHealthState{CoreReachability::unreachable, std::nullopt, host});
        CoreUnreachableBanner banner(state, {}, {});
        QCOMPARE(coreUnreachableMessage(state.value()), i18n::tr(key));
        QCOMPARE(banner.messageLabel()->text(), i18n::tr(key));
    }

    // While a check is running, retry is disabled, but the way to an own server stays open.
    void retryWaitsWhileChecking()
    {
        reactive::ValueNotifier<CoreHealthState> state(
            CoreHealthState{CoreReachability::checking, {}, QStringLiteral("core.example")});
        int retries = 0, own = 0;
        Host host;
        auto *banner = new CoreUnreachableBanner(
            state, [&retries] { ++retries; }, [&own] { ++own; }, &host.frame);
        // This banner is shown by the test itself, unlike the update banner, which appears as its
        // state changes.
        banner->show();
        QVERIFY(!banner->retryButton()->isEnabled());
        // Qt drops clicks on a disabled button, so the retry counter stays at 0 while the other
        // button's goes to 1.
        QTest::mouseClick(banner->retryButton(), Qt::LeftButton);
        QTest::mouseClick(banner->ownServerButton(), Qt::LeftButton);
        QCOMPARE(retries, 0);
        QCOMPARE(own, 1);

        // The same banner has to follow the new state: retry becomes enabled without the widget
        // being built again.
        state.set(
            CoreHealthState{CoreReachability::unreachable, NetworkFailureKind::dns, QStringLiteral("core.example")});
        QVERIFY(banner->retryButton()->isEnabled());
        QTest::mouseClick(banner->retryButton(), Qt::LeftButton);
        QCOMPARE(retries, 1);
    }

    void screens()
    {
        // Static, so the factory lambda can use it without a capture, and it outlives every banner
        // the factory makes.
        static reactive::ValueNotifier<CoreHealthState> state(
            CoreHealthState{CoreReachability::unreachable, NetworkFailureKind::dns, QStringLiteral("core.example")});
        testsupport::saveScreens(
            QStringLiteral("core-unreachable-banner"), [] { return new CoreUnreachableBanner(state, {}, {}); },
            QSize(420, 130));
    }
};

class TestInstalledWebAppBanner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The parent is visible, so the banner hides by its own choice. Its size hint of 0 x 0 makes
    // sure that a layout reserves no gap for it either.
    void takesNoSpaceUntilItOffers()
    {
        Host host;
        auto *banner = new InstalledWebAppBanner(&host.frame);
        QVERIFY(banner->isHidden());
        QCOMPARE(banner->sizeHint(), QSize(0, 0));

        banner->setOffering(true);
        QVERIFY(banner->isVisible());
        // The host has no layout, so the size is set by hand. The click position below is worked
        // out from the banner's width and height.
        banner->resize(banner->sizeHint());
        QSignalSpy dismissed(banner, &InstalledWebAppBanner::dismissed);
        // The close mark is hit by position, 16 pixels from the right edge at half height. Moving
        // it in the banner means changing this point as well.
        QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(banner->width() - 16, banner->height() / 2));
        QCOMPARE(dismissed.count(), 1);
        QVERIFY(banner->isHidden());
    }
};

// The list of calls records what a switch does and in which order. The mode itself belongs to the
// session fixture, which is replaced before every row.
class TestAppModeToggle : public QObject
{
    Q_OBJECT
    QStringList calls;
    std::unique_ptr<testsupport::SessionFixture> fx;

    // Looked up anew on each call, because a stored reference would dangle once init has replaced
    // the fixture.
    AppModeState &mode() { return fx->app().mode(); }

    // Installs callbacks that write their name to the list. The two switchers also change the mode
    // and announce it, so that toggles bound to the mode really move.
    void installSwitchers()
    {
        AppModeToggle::setSwitchers(
            [this](AppMode) -> QCoro::Task<> {
                calls << QStringLiteral("toCore");
                mode().exitToCore();
                mode().notifySwitched();
                co_return;
            },
            [this](AppMode) -> QCoro::Task<> {
                calls << QStringLiteral("toOffgrid");
                mode().enterOffgrid();
                mode().notifySwitched();
                co_return;
            },
            [this] { calls << QStringLiteral("disconnectPool"); });
        // Adds the target mode to the entry, for example "replace:AppMode.core", so the tables can
        // check both the moment and the target.
        AppModeToggle::setStackReplacer([this](AppMode m) { calls << QStringLiteral("replace:") + toString(m); });
    }

private Q_SLOTS:
    void init()
    {
        calls.clear();
        fx = std::make_unique<testsupport::SessionFixture>();
        installSwitchers();
    }
    // The hooks are static and hold this object. They are removed before the fixture goes, since a
    // switcher called later would reach for the mode through an empty pointer.
    void cleanup()
    {
        AppModeToggle::setSwitchers({}, {}, {});
        AppModeToggle::setStackReplacer({});
        fx.reset();
    }

    // The order is part of the rule. Leaving offgrid disconnects the pool before the switch, and
    // in both directions the stack is replaced last. Asking for the current mode does nothing at
    // all.
    void setModeSwitchesInOrder_data()
    {
        QTest::addColumn<bool>("startOffgrid");
        QTest::addColumn<bool>("toOffgrid");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("core to core: nothing") << false << false << QStringList{};
        QTest::newRow("offgrid to offgrid: nothing") << true << true << QStringList{};
        QTest::newRow("core to offgrid") << false << true << QStringList{"toOffgrid", "replace:AppMode.offgrid"};
        QTest::newRow("offgrid to core: pool first")
            << true << false << QStringList{"disconnectPool", "toCore", "replace:AppMode.core"};
    }
    void setModeSwitchesInOrder()
    {
        QFETCH(bool, startOffgrid);
        QFETCH(bool, toOffgrid);
        QFETCH(QStringList, expected);
        // The starting mode is set directly on the state and not through setMode, so the list of
        // calls is still empty when the real switch begins.
        if (startOffgrid) {
            mode().enterOffgrid();
            mode().notifySwitched();
        }
        // Waits for the whole switch to finish, so the complete list can be compared right after
        // it.
        await(AppModeToggle::setMode(mode(), toOffgrid ? AppMode::offgrid : AppMode::core));
        QCOMPARE(calls, expected);
    }

    // This form is bound to the mode: its position comes from the state, and its tooltip names the
    // mode a click would lead to, not the current one.
    void compactSwitchFollowsTheMode()
    {
        Host host;
        auto *toggle = new AppModeToggle(mode(), &host.frame);
        toggle->show();
        QVERIFY(!toggle->modeSwitch()->isOn());
        QCOMPARE(toggle->modeSwitch()->toolTip(), trKey("app_mode_switch_to_offgrid"));
        QTest::mouseClick(toggle->modeSwitch(), Qt::LeftButton);
        // The switch runs as a coroutine, so the test waits for the new position instead of
        // reading it straight after the click.
        QTRY_VERIFY(toggle->modeSwitch()->isOn());
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(calls, (QStringList{"toOffgrid", "replace:AppMode.offgrid"}));
        QCOMPARE(toggle->modeSwitch()->toolTip(), trKey("app_mode_switch_to_core"));
        QTest::mouseClick(toggle->modeSwitch(), Qt::LeftButton);
        QTRY_VERIFY(!toggle->modeSwitch()->isOn());
        QVERIFY(mode().value() == AppMode::core);
    }

    // This form knows no mode. It shows the value it was given and passes the opposite one to its
    // callback. Two clicks in a row therefore both ask for true, since nobody has changed the
    // value in between.
    void expandedCardHandsTheNegatedValue()
    {
        QList<bool> asked;
        Host host;
        auto *card = new AppModeToggle(
            false, [&asked](bool v) { asked << v; }, &host.frame);
        card->resize(card->sizeHint());
        card->show();
        QCOMPARE(card->titleText(), trKey("app_mode_core"));
        QCOMPARE(card->hintText(), trKey("app_mode_core_hint"));
        // One click lands on the card's surface and the next on its switch; each must ask exactly
        // once.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseClick(card->modeSwitch(), Qt::LeftButton);
        QCOMPARE(asked, (QList<bool>{true, true}));
        // The caller decides; the card shows the caller's value.
        QVERIFY(!card->value());
        // Only now does the caller accept the change. Texts and tooltip follow, and the next click
        // asks for false.
        card->setValue(true);
        QCOMPARE(card->titleText(), trKey("app_mode_offgrid"));
        QCOMPARE(card->modeSwitch()->toolTip(), trKey("app_mode_switch_to_core"));
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(asked.last(), false);
    }

    // The choice to hide the slot counts in core mode only. Offgrid it is ignored, so the way back
    // always stays on the rail.
    void railSlotFollowsTheHideChoice_data()
    {
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<bool>("hide");
        QTest::addColumn<bool>("shown");
        QTest::newRow("core, shown") << false << false << true;
        QTest::newRow("core, hidden by choice") << false << true << false;
        QTest::newRow("offgrid ignores the choice") << true << true << true;
    }
    void railSlotFollowsTheHideChoice()
    {
        QFETCH(bool, offgrid);
        QFETCH(bool, hide);
        QFETCH(bool, shown);
        Host host;
        auto *bar = new AppModeToggleBar(mode(), &host.frame);
        QVERIFY(bar->isVisible());
        // The bar reacts to this choice at once, with no notifySwitched. In the last row it first
        // hides in core mode and comes back with the switch to offgrid.
        mode().setHideRailToggle(hide);
        if (offgrid) {
            mode().enterOffgrid();
            mode().notifySwitched();
        }
        QCOMPARE(bar->isVisible(), shown);
        // Hidden, it asks for a height of 0, so the rail closes up and leaves no empty strip.
        QCOMPARE(bar->sizeHint().height(), shown ? AppModeToggleBar::kHeight : 0);
    }

    void screens()
    {
        testsupport::saveScreens(
            QStringLiteral("app-mode-card-core"), [] { return new AppModeToggle(false, {}); }, QSize(340, 72));
        testsupport::saveScreens(
            QStringLiteral("app-mode-card-offgrid"), [] { return new AppModeToggle(true, {}); }, QSize(340, 72));
        // The two cards above take their value as an argument, while the compact switch reads the
        // mode, so the mode has to be offgrid before its picture is taken.
        mode().enterOffgrid();
        mode().notifySwitched();
        testsupport::saveScreens(
            QStringLiteral("app-mode-switch-on"), [this] { return new AppModeToggle(mode()); }, QSize(72, 52));
    }
};

// The .moc include comes after all four classes, because the code generated for their Q_OBJECT
// macros needs each definition in full.
VEBRIN_TEST(TestUpdateBanner)
VEBRIN_TEST(TestCoreUnreachableBanner)
VEBRIN_TEST(TestInstalledWebAppBanner)
VEBRIN_TEST(TestAppModeToggle)
#include "banners_test.moc"
