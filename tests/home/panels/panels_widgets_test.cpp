// The panels clicked offscreen: the account strip (taps, the placeholder avatar without an identity,
// the account picture badge, the guest badge), the hat picker (no hat, a pick saved once, the
// dialog closing after the save), the account footer (rows by mode, the log-out question, the store
// rows), the restoring skeleton and the phone title. Pictures of each in both
// palettes go to the screens folder.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <qcoro/qcorosignal.h>

#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/badges/badges.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/gestures/held_press.h"
#include "kit/controls/settings/settings_nav.h"
#include "await.h"
#include "core/context/app_context.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "kit/cosmetics/banner_views.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "features/home/account_pane.h"
#include "features/home/home_skeletons.h"
#include "features/home/user_panel.h"
#include "features/cosmetics/hat_select_grid.h"
#include "features/home/wear_hat_dialog.h"
#include "screens.h"
#include "session_fixture.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::await;
using testsupport::click;

namespace {
// Finds a visible widget of type T, or gives nullptr, which the caller has to check. If several
// are visible, the first one found wins.
template <typename T> T *shownDialog()
{
    // Asking for visibility skips dialogs that are already closed but not yet deleted.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
            return d;
    // The second pass reaches dialogs embedded in another widget, which are not in the list of
    // top-level widgets.
    for (QWidget *w : QApplication::allWidgets())
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// A full press and release in the middle of the widget, with a free choice of button so that right
// clicks can be sent too.
void release(QWidget *w, Qt::MouseButton button)
{
    QTest::mouseClick(w, button, {}, w->rect().center());
}

// Builds a member from JSON, as the service data would. With worn left null the "worn_hat_id" key
// is missing altogether, rather than present and empty.
Member memberWith(const char *rolesJson, const char *worn = nullptr)
{
    Json member = Json::parse(R"({"id":"m1","user_id":"u1"})");
    member["roles"] = Json::parse(rolesJson);
    if (worn)
        member["worn_hat_id"] = worn;
    return Member::fromJson(member);
}
} // namespace

class TestUserPanel : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;

    // The panel has no parent, so the caller owns it and the tests put it in a unique_ptr. It is
    // shown because the visibility checks would fail on a hidden panel whatever its inputs.
    UserPanel *panel(UserPanel::Callbacks callbacks, UserPanel::Inputs in)
    {
        auto *p = new UserPanel(fx->app().ui().imagesPtr(), fx->app().timers(), std::move(callbacks));
        p->setAttribute(Qt::WA_DontShowOnScreen);
        p->setInputs(in);
        p->resize(300, 56);
        p->show();
        return p;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        // Manual timers let a test end the hold delay of a long press by itself, between the press
        // and the release.
        fx = std::make_unique<testsupport::SessionFixture>(testsupport::SessionFixture::Options{.manualTimers = true});
    }
    void cleanup() { fx.reset(); }

    // The count covers one click on the avatar and one on the name column: 2 when both react, 0
    // when neither does.
    void tapsByIdentity_data()
    {
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<bool>("named");
        QTest::addColumn<int>("taps"); // of avatar plus name column
        QTest::newRow("named account") << false << true << 2;
        QTest::newRow("core mode without a name") << false << false << 2;
        QTest::newRow("offgrid without identity: no taps") << true << false << 0;
    }
    // Sends a click, a right click and a held press to whichever avatar is shown, and counts which
    // callback each one reaches.
    void tapsByIdentity()
    {
        QFETCH(bool, offgrid);
        QFETCH(bool, named);
        QFETCH(int, taps);
        int tapped = 0, settings = 0, longPress = 0;
        UserPanel::Inputs in;
        in.lines.username = named ? std::optional<QString>(QStringLiteral("ada")) : std::nullopt;
        in.lines.status = QStringLiteral("online");
        in.lines.offgrid = offgrid;
        // The callbacks go by position: tap, settings, long press and guest badge. The last stays
        // empty here, as no guest badge is clicked.
        std::unique_ptr<UserPanel> p(panel({[&] { ++tapped; }, [&] { ++settings; }, [&] { ++longPress; }, {}}, in));
        // The placeholder and the real avatar take each other's place. The cast gives both
        // branches of the conditional one common pointer type.
        QWidget *avatar = p->lines().noIdentity ? p->noIdentityAvatar() : static_cast<QWidget *>(p->avatar());
        QVERIFY(avatar->isVisible());
        QCOMPARE(p->avatar()->isVisible(), !p->lines().noIdentity);
        release(avatar, Qt::LeftButton);
        release(p->secondLine(), Qt::LeftButton);
        QCOMPARE(tapped, taps);
        // A right click counts as a long press at once, without any hold, and does so even where
        // taps are off.
        release(avatar, Qt::RightButton);
        QCOMPARE(longPress, 1);
        // Held for half a second: the long press, and its release is no tap.
        QTest::mousePress(avatar, Qt::LeftButton, {}, avatar->rect().center());
        // Has to be fired while the button is still down; after the release there would be no hold
        // left to complete.
        QVERIFY(fx->timers->fire(HeldPress::kHoldDelay));
        QCOMPARE(longPress, 2);
        QTest::mouseRelease(avatar, Qt::LeftButton, {}, avatar->rect().center());
        // The count is the same as before the hold, so the release that ended the long press was
        // not taken for a tap as well.
        QCOMPARE(tapped, taps);
        // The user's banner backdrop holds the row, except without an identity.
        QCOMPARE(p->bannerBackdrop() != nullptr, !p->lines().noIdentity);
        click(p->settingsButton());
        QCOMPARE(settings, 1);
        QCOMPARE(p->firstLine()->text(), p->lines().first);
    }

    // With a picture of its own for the server, the large avatar shows that one and the small
    // badge shows the account's. Without it the badge goes away.
    void accountBadgeAndGuest()
    {
        int guestTaps = 0;
        UserPanel::Inputs in;
        // Filled by position: user name, nickname, account picture, server picture, status,
        // offgrid. The pictures are both plain addresses, so swapping them would still compile and
        // only the checks below would notice.
        in.lines = {QStringLiteral("ada"),
                    QStringLiteral("Captain"),
                    QStringLiteral("https://a.test/ada.png"),
                    QStringLiteral("https://c.test/cap.png"),
                    QStringLiteral("busy"),
                    false};
        in.guest = true;
        std::unique_ptr<UserPanel> p(panel({{}, {}, {}, [&] { ++guestTaps; }}, in));
        QVERIFY(p->badgeAvatar()->isVisible());
        QCOMPARE(p->badgeAvatar()->spec().avatarUrl, in.lines.avatarUrl);
        QCOMPARE(p->avatar()->spec().avatarUrl, in.lines.serverAvatarUrl);
        QCOMPARE(p->avatar()->spec().status, std::optional<QString>(QStringLiteral("busy")));
        // The nickname doesn't hide who the user is: the account name moves to the second line.
        QCOMPARE(p->secondLine()->text(), QStringLiteral("ada"));
        QVERIFY(p->guestBadge()->isVisible());
        release(p->guestBadge(), Qt::LeftButton);
        QCOMPARE(guestTaps, 1);
        // The same panel is given new inputs, which shows that both badges can also be taken away
        // again and not just left out at the start.
        in.lines.serverAvatarUrl.reset();
        in.guest = false;
        p->setInputs(in);
        QVERIFY(!p->badgeAvatar()->isVisible());
        QVERIFY(!p->guestBadge()->isVisible());

        // Gives back a factory for saveScreens(), with the offgrid choice fixed. The inputs are
        // copied at this point, so they already lack the server picture and the guest mark.
        const auto make = [this, in](bool offgrid) {
            return [this, in, offgrid] {
                // A second copy, because the captured inputs are const inside the lambda and the
                // lines below change them.
                UserPanel::Inputs shown = in;
                shown.lines.offgrid = offgrid;
                // No pictures: nothing answers offscreen, and the initial shows at once.
                // Each optional is emptied on its own: copying one empty optional into another
                // makes GCC at -O2 warn of its never-built string.
                shown.lines.avatarUrl.reset();
                shown.lines.serverAvatarUrl.reset();
                // Offgrid with both names gone is the state without an identity, which brings up
                // the placeholder avatar.
                if (offgrid) {
                    shown.lines.username.reset();
                    shown.lines.nickname.reset();
                }
                // The guest badge appears in the ordinary picture only, so each of the two
                // pictures shows a different part of the row.
                shown.guest = !offgrid;
                auto *w = new UserPanel(fx->app().ui().imagesPtr(), fx->app().timers(), {});
                w->setInputs(shown);
                return w;
            };
        };
        testsupport::saveScreens(QStringLiteral("user-panel"), make(false), QSize(240, 56));
        testsupport::saveScreens(QStringLiteral("user-panel-offgrid"), make(true), QSize(240, 56));
    }

    // With a session the row lies on the signed-in user's banner and follows its changes.
    void bannerBehindRow()
    {
        SessionContext &session = fx->session();
        // Remembered before the panel is built, so the first check needs no waiting: the panel has
        // to read the banner on its own when it gets the user id.
        session.cosmetics().rememberBanner(QStringLiteral("me"), Json("royal"));
        UserPanel::Inputs in;
        in.lines.username = QStringLiteral("ada");
        in.lines.status = QStringLiteral("online");
        in.userId = QStringLiteral("me");
        const auto make = [&] {
            // Only this test passes a session. It is the last argument, after the parent, and it
            // is where the panel learns of banners and their changes.
            auto *w = new UserPanel(fx->app().ui().imagesPtr(), fx->app().timers(), {}, nullptr, &session);
            w->setInputs(in);
            return w;
        };
        std::unique_ptr<UserPanel> p(make());
        QVERIFY(p->banner());
        QVERIFY(p->banner()->banner());
        QCOMPARE(p->banner()->banner()->bannerId(), QStringLiteral("royal"));
        // The banner view encloses the backdrop as its child, so the row stays in place whether or
        // not a banner is drawn.
        QCOMPARE(p->banner()->child(), p->bannerBackdrop());
        // A null for the user means the banner was taken off. The view itself remains and only its
        // inner banner goes, hence the two calls to banner().
        session.cosmetics().applyBannersChanged(Json{{"banners", {{"me", nullptr}}}});
        QTRY_VERIFY(!p->banner()->banner());
        // A banner set after a removal shows up without another setInputs(), so the panel must
        // still be listening. The pictures taken next show this one.
        session.cosmetics().rememberBanner(QStringLiteral("me"), Json("vice"));
        QTRY_VERIFY(p->banner()->banner());
        testsupport::saveScreens(QStringLiteral("user-panel-banner"), make, QSize(240, 56));
    }

    // The flash marks a growing strike count and not the count itself: 0 gives none, going from 0
    // to 1 gives one, and setting 1 again gives none.
    void accountAvatarFlashesOnGrowth()
    {
        AccountAvatar avatar(fx->app().ui().imagesPtr());
        avatar.setAccount(QStringLiteral("ada"), QStringLiteral("me"), std::nullopt, QStringLiteral("crown"));
        QCOMPARE(avatar.avatar()->spec().radius, AccountAvatar::kRadius);
        QVERIFY(avatar.avatar()->spec().hatGlow);
        avatar.setStrikeCount(0);
        QVERIFY(!avatar.flashing());
        avatar.setStrikeCount(1);
        QVERIFY(avatar.flashing());
        // Nothing is fired on the manual timers here, so the flash has to run out in real time
        // while this check keeps trying.
        QTRY_VERIFY(!avatar.flashing()); // a short flash, then nothing
        avatar.setStrikeCount(1);
        QVERIFY(!avatar.flashing());
        testsupport::saveScreens(QStringLiteral("account-avatar"), [this] {
            auto *a = new AccountAvatar(fx->app().ui().imagesPtr());
            a->setAccount(QStringLiteral("ada"), QStringLiteral("me"), std::nullopt, QStringLiteral("crown"));
            return a;
        });
    }
};

class TestWearHatDialog : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init() { fx = std::make_unique<testsupport::SessionFixture>(); }
    void cleanup() { fx.reset(); }

    // The hats are listed by role position from the highest: crown at 4 comes before fedora at 1.
    // The role at 2 names a hat that doesn't exist and gives no card.
    void cardsAndPicks_data()
    {
        QTest::addColumn<QString>("roles");
        QTest::addColumn<QString>("worn");
        QTest::addColumn<QStringList>("hats");
        QTest::addColumn<QString>("pick");   // card tapped; "none" for the no-hat card, empty for no grid
        QTest::addColumn<QString>("picked"); // what the handler got; "none" for no hat
        const char *roles = R"([{"id":"r1","position":1,"hat_id":"fedora"},{"id":"r2","position":4,"hat_id":"crown"},)"
                            R"({"id":"r3","position":2,"hat_id":"no_such_hat"}])";
        QTest::newRow("pick a hat") << roles << "fedora" << QStringList{"crown", "fedora"} << "crown"
                                    << "crown";
        QTest::newRow("no hat calls with nothing") << roles << "crown" << QStringList{"crown", "fedora"} << "none"
                                                   << "none";
        // Picking the hat already worn is not cut short: the handler is called and the dialog
        // closes as for any other pick.
        QTest::newRow("the worn one saved again") << roles << "fedora" << QStringList{"crown", "fedora"} << "fedora"
                                                  << "fedora";
        QTest::newRow("no role grants a hat") << R"([{"id":"r1","position":1}])"
                                              << "" << QStringList{} << ""
                                              << "";
    }
    // Holds the save open on purpose, so that the dialog can be checked while busy, and then lets
    // it finish and expects the dialog to close.
    void cardsAndPicks()
    {
        QFETCH(QString, roles);
        QFETCH(QString, worn);
        QFETCH(QStringList, hats);
        QFETCH(QString, pick);
        QFETCH(QString, picked);
        // The byte arrays behind constData() are temporaries, but they live to the end of this
        // statement, which is long enough for memberWith() to copy them into its JSON.
        const Member member =
            memberWith(roles.toUtf8().constData(), worn.isEmpty() ? nullptr : worn.toUtf8().constData());
        QStringList calls;
        // The gate stands for a save that is still running. It is shared by the test, which ends
        // it, and the handler, which waits on it.
        auto gate = std::make_shared<dialogs::EndOnce>();
        WearHatDialog dialog(member, [&calls, gate](std::optional<QString> hat) -> QCoro::Task<> {
            calls << hat.value_or(QStringLiteral("none"));
            // Without this wait the save would be over within the click, and neither the busy
            // state nor the ignored clicks could be seen.
            co_await qCoro(gate.get(), &dialogs::EndOnce::ended);
        });
        dialog.setAttribute(Qt::WA_DontShowOnScreen);
        dialog.show();
        QCOMPARE(dialog.hats(), hats);
        // Without a hat to choose, a text takes the place of the whole grid, so even the card for
        // no hat is missing.
        if (pick.isEmpty()) {
            QVERIFY(dialog.findChild<KitText *>(QStringLiteral("wear_hat_none")));
            QVERIFY(!dialog.card(std::nullopt));
            return;
        }
        QVERIFY(dialog.card(member.wornHat())->isMarked());
        // The card for no hat has an empty optional as its key, the same value the handler gets
        // when it is picked.
        const std::optional<QString> card = pick == QLatin1String("none") ? std::nullopt : std::optional(pick);
        click(dialog.card(card));
        QVERIFY(dialog.busy());
        QVERIFY(dialog.card(card)->isMarked()); // the new choice shows at once
        click(dialog.card(std::nullopt));       // ignored while the first pick is saved
        click(dialog.card(hats.first()));
        // Three cards were clicked but only the first click reached the handler; the other two
        // came while it was still saving.
        QCOMPARE(calls, QStringList{picked});
        QVERIFY(dialog.isVisible());
        // Ending the gate resumes the handler. Only then may the dialog close, and it does so as
        // accepted.
        gate->end(0);
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void screens()
    {
        // Three hats with the worn one marked. The handler is empty because nothing is picked for
        // a picture.
        testsupport::saveScreens(QStringLiteral("wear-hat-picker"), [] {
            return new WearHatDialog(memberWith(R"([{"id":"r1","position":1,"hat_id":"fedora"},)"
                                                R"({"id":"r2","position":4,"hat_id":"crown"},)"
                                                R"({"id":"r3","position":3,"hat_id":"wizard"}])",
                                                "crown"),
                                     {});
        });
        testsupport::saveScreens(QStringLiteral("wear-hat-picker-none"),
                                 [] { return new WearHatDialog(memberWith("[]"), {}); });
    }
};

class TestAccountPane : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
    }
    void cleanup()
    {
        // Drops the store addresses set by storeRows(). Done here and not in that test, so they
        // are also cleared when one of its checks fails and returns early.
        EnvFile::unload();
        fx.reset();
    }

    // The digits stand for the rate, feedback and account rows in that order, so "001" means that
    // only the account row is shown.
    void rowsByMode_data()
    {
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("shown"); // rate, feedback, account: 1 shown, 0 hidden
        QTest::addColumn<QString>("accountKey");
        QTest::newRow("core") << false << ""
                              << "111"
                              << "log_out";
        QTest::newRow("offgrid with a server") << true << "s1"
                                               << "001"
                                               << "offgrid_forget_server";
        QTest::newRow("offgrid without a server") << true << ""
                                                  << "000"
                                                  << "offgrid_forget_server";
    }
    // The mode is switched before the pane is built, so this checks the rows a new pane starts
    // with and not a change while it is open.
    void rowsByMode()
    {
        QFETCH(bool, offgrid);
        QFETCH(QString, serverId);
        QFETCH(QString, shown);
        QFETCH(QString, accountKey);
        if (offgrid)
            fx->app().mode().enterOffgrid();
        AccountPane pane(fx->session(), {serverId.isEmpty() ? std::nullopt : std::optional(serverId), {}, {}, {}});
        pane.setAttribute(Qt::WA_DontShowOnScreen);
        // isVisible() is false for any child of a window that isn't shown, so without this all
        // rows would read as hidden.
        pane.show();
        // Putting the three flags into one string lets a single failed comparison tell which of
        // the rows is wrong.
        const QString got = QString::number(pane.rateRow()->isVisible()) +
                            QString::number(pane.feedbackRow()->isVisible()) +
                            QString::number(pane.accountRow()->isVisible());
        QCOMPARE(got, shown);
        // The label is checked even in the "000" row, where the account row is hidden: it follows
        // the mode and not the visibility.
        QCOMPARE(pane.accountRow()->label(), i18n::tr(accountKey));
    }

    void logOutAsksFirst_data()
    {
        QTest::addColumn<QString>("answer"); // "cancel", "dismiss" or "confirm"
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("dismissed") << "dismiss" << false;
        QTest::newRow("confirmed") << "confirm" << true;
    }
    // The log-out row must only ask. The session may end through the confirm button alone, and the
    // two other ways out leave both the tokens and the window as they were.
    void logOutAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(bool, signedOut);
        // The token is valid for an hour, so it can't expire during the test and losing the
        // sign-in can only come from the log-out.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "u1"}}), QStringLiteral("refresh")));
        auto *holder = new QDialog; // the settings window holding the pane
        holder->setAttribute(Qt::WA_DontShowOnScreen);
        auto *pane = new AccountPane(fx->session(), {}, holder);
        QSignalSpy closing(pane, &AccountPane::closeRequested);
        holder->show();
        // A log-out may close and delete the window, so from here on its life is followed through
        // a guard that turns null when it is gone.
        QPointer<QDialog> holderGuard(holder);
        click(pane->accountRow());
        // Looked up straight after the click, which works only because the question opens without
        // blocking the caller.
        DangerConfirmDialog *ask = shownDialog<DangerConfirmDialog>();
        QVERIFY(ask);
        QCOMPARE(ask->windowTitle(), i18n::tr(QStringLiteral("log_out_confirm_title")));
        if (answer == QLatin1String("cancel"))
            click(ask->cancelButton());
        else if (answer == QLatin1String("dismiss"))
            ask->reject();
        else
            click(ask->confirmButton());
        if (signedOut) {
            QTRY_VERIFY(!fx->tokens().isAuthenticated());
            QCOMPARE(closing.count(), 1);
            // Both outcomes count as closed: the window may be deleted already or merely hidden.
            QVERIFY(!holderGuard || !holderGuard->isVisible());
        } else {
            // Waits until the pane has let go of the question, so the checks below run after the
            // answer was dealt with and not before.
            QTRY_VERIFY(!pane->openDialog());
            QVERIFY(fx->tokens().isAuthenticated());
            QVERIFY(holder->isVisible());
            QCOMPARE(closing.count(), 0);
        }
        // Frees the window together with the pane when it is still there. If the guard is null,
        // delete does nothing.
        delete holderGuard.data();
    }

    void storeRows()
    {
        // Three addresses serve four rows: both the Mac App Store and the App Store lead to the
        // Apple one, which is why it is expected twice below.
        EnvFile::setForTesting({{QStringLiteral("STORE_LISTING_DESKTOP"), QStringLiteral("https://store.test/desk")},
                                {QStringLiteral("STORE_LISTING_APPLE"), QStringLiteral("https://store.test/apple")},
                                {QStringLiteral("STORE_LISTING_ANDROID"), QStringLiteral("https://store.test/droid")}});
        QList<QUrl> opened;
        for (const QString &label : {QStringLiteral("Microsoft Store"), QStringLiteral("Mac App Store"),
                                     QStringLiteral("Google Play"), QStringLiteral("App Store")}) {
            // A new dialog for each row, since one click closes it. The launcher is replaced, so
            // no browser opens and the addresses are just collected.
            RateAppStoresDialog dialog([&opened](const QUrl &url) {
                opened << url;
                return false; // a failed launch is not reported; the dialog closes anyway
            });
            dialog.setAttribute(Qt::WA_DontShowOnScreen);
            dialog.show();
            click(dialog.row(label));
            QVERIFY(!dialog.isVisible());
        }
        QCOMPARE(opened, (QList<QUrl>{QUrl(QStringLiteral("https://store.test/desk")),
                                      QUrl(QStringLiteral("https://store.test/apple")),
                                      QUrl(QStringLiteral("https://store.test/droid")),
                                      QUrl(QStringLiteral("https://store.test/apple"))}));
        testsupport::saveScreens(QStringLiteral("rate-app-dialog"), [] { return new RateAppStoresDialog; });
    }

    void screens()
    {
        // The pane gets no server id and no callbacks, so the picture shows it in the mode of a
        // new fixture.
        testsupport::saveScreens(
            QStringLiteral("account-pane"), [this] { return new AccountPane(fx->session(), {}); }, QSize(360, 160));
        testsupport::saveScreens(QStringLiteral("feedback-dialog"), [] { return new FeedbackDialog; });
        testsupport::saveScreens(QStringLiteral("log-out-confirm"), [] {
            return new DangerConfirmDialog(i18n::tr(QStringLiteral("log_out_confirm_title")),
                                           i18n::tr(QStringLiteral("log_out_confirm_body")),
                                           i18n::tr(QStringLiteral("log_out")));
        });
    }
};

class TestHomeSkeletons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }

    // The second row makes sure that an empty string is treated like a missing name and doesn't
    // leave a blank title.
    void restoringSkeleton_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("nameShown");
        QTest::newRow("with a name") << "Tea Room" << true;
        QTest::newRow("empty name counts as none") << "" << false;
    }
    void restoringSkeleton()
    {
        QFETCH(QString, name);
        QFETCH(bool, nameShown);
        RestoringChannelSkeleton skeleton(name);
        // The label is searched by object name and must be missing altogether, not just be empty,
        // when there is no name.
        QCOMPARE(bool(skeleton.findChild<KitText *>(QStringLiteral("restoring_server_name"))), nameShown);
        QCOMPARE(skeleton.serverName().has_value(), nameShown);
        // Eight rows: two category bars, six channels of a square and a bar.
        const QList<RestoringChannelSkeleton::Block> blocks = RestoringChannelSkeleton::rowBlocks(240);
        QList<int> categoryWidths, channelBars;
        for (const auto &block : blocks) {
            // Category bars are told apart by their flag and channel bars by their height of 12.
            // The squares beside the channels match neither and are left out.
            if (block.category)
                categoryWidths << int(block.rect.width());
            else if (block.rect.height() == 12)
                channelBars << int(block.rect.width());
        }
        QCOMPARE(categoryWidths, (QList<int>{70, 70}));
        // The widths are compared in drawing order, so swapping two channels fails the check just
        // as a wrong width does.
        QCOMPARE(channelBars, (QList<int>{90, 120, 60, 120, 60, 90}));
        // The suffix gives each data row its own picture; with one shared name the second would
        // replace the first.
        testsupport::saveScreens(
            QStringLiteral("restoring-skeleton") + (nameShown ? QString() : QStringLiteral("-unnamed")),
            [name] { return new RestoringChannelSkeleton(name); }, QSize(240, 400));
    }

    // An empty subtitle is not drawn as an empty second line: the title falls back to one line.
    void phoneTitle_data()
    {
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("twoLines");
        QTest::newRow("channel over server") << "Tea Room" << true;
        QTest::newRow("empty subtitle: one line") << "" << false;
    }
    void phoneTitle()
    {
        QFETCH(QString, subtitle);
        QFETCH(bool, twoLines);
        PhoneChannelTitle title(QStringLiteral("general"), subtitle);
        QCOMPARE(title.titleText()->objectName(), QStringLiteral("app_bar_channel_name"));
        QCOMPARE(title.titleText()->text(), QStringLiteral("general"));
        // Without a subtitle there is no second text widget at all, so code that uses
        // subtitleText() has to expect a null pointer.
        QCOMPARE(title.subtitleText() != nullptr, twoLines);
        testsupport::saveScreens(
            QStringLiteral("phone-title") + (twoLines ? QString() : QStringLiteral("-one-line")),
            [subtitle] { return new PhoneChannelTitle(QStringLiteral("general"), subtitle); }, QSize(240, 48));
    }
};

VEBRIN_TEST(TestUserPanel)
VEBRIN_TEST(TestWearHatDialog)
VEBRIN_TEST(TestAccountPane)
VEBRIN_TEST(TestHomeSkeletons)
#include "panels_widgets_test.moc"
