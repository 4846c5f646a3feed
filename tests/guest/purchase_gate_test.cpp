// The Sparks purchase gate and the guest notice, clicked offscreen against the scripted peer (as
// the central service and the analytics host): full accounts pass, unconfirmed addresses are
// stopped with the banner and a toast, guests are offered the upgrade dialog. Pictures of the notice.
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/forms/form_field.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "await.h"
#include "core/analytics/analytics.h"
#include "core/api/api_config.h"
#include "core/api/token_manager.h"
#include "core/auth/email_verification.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "features/auth/guest_dialogs.h"
#include "features/auth/guest_purchase_gate.h"
#include "manual_timers.h"
#include "screens.h"
#include "session_fixture.h"
#include "test_peer.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::await;
using testsupport::click;

using testpeer::Reply;

namespace {
// init() routes this path and surfaces() reads the recorded requests back from it.
const QString kCapture = QStringLiteral("/capture/");

// Guest and full account have different user ids, so going from one to the other also changes the
// "sub" claim.
QString accessToken(bool guest)
{
    return testsupport::jwtExpiringIn(3600, {{"sub", guest ? "g1" : "u1"}, {"guest", guest}});
}

// The dialog opened by the gate, the one opened from the notice and the notice itself must all
// show this one text.
QString prompt()
{
    return i18n::tr(QStringLiteral("guest_buy_sparks_prompt"));
}

// Runs detached, so it may outlive the test function that started it. The anchor is therefore held
// by a QPointer and the result by a shared pointer, both kept in the coroutine's frame: a late
// finish still writes to live memory. `app` is a plain reference and has to outlive the coroutine.
QCoro::Task<> runGate(AppContext &app, QPointer<QWidget> anchor, std::shared_ptr<std::optional<bool>> out)
{
    auto asking = guest::ensureCanBuy(app, anchor.data());
    const bool allowed = co_await std::move(asking);
    *out = allowed;
}

// The upgrade dialog that is open over `window`, if any.
UpgradeAccountDialog *openDialog(QWidget *window)
{
    // findChildren also returns hidden dialogs, and one that was closed may still be a child of
    // the window, so only a visible one counts as open.
    for (UpgradeAccountDialog *d : window->findChildren<UpgradeAccountDialog *>())
        if (d->isVisible())
            return d;
    return nullptr;
}

bool showsPrompt(UpgradeAccountDialog *dialog)
{
    for (KitText *t : dialog->findChildren<KitText *>())
        if (t->text() == prompt())
            return true;
    return false;
}
} // namespace

// Tests sign in with a made-up token, let the gate or the notice act on the window, and then
// compare what is on screen with the analytics events the peer received. Those events travel over
// the network, so an expected event is waited for with QTRY_COMPARE.
class TestGuestPurchaseGate : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;
    std::unique_ptr<testpeer::TestPeer> peer;
    // Parent of the anchors, the notices and the toast messenger, so resetting it in cleanup()
    // removes them together.
    std::unique_ptr<QWidget> window;

    AppContext &app() { return *fx->context; }

    // The "surface" of every analytics event of that name, in the order they arrived.
    QStringList surfaces(const QString &event) const
    {
        QStringList out;
        for (const testpeer::Request &r : peer->requests("POST", kCapture)) {
            const Json body = json::parse(r.body).value_or(Json());
            if (body.value("event", std::string()) != event.toStdString())
                continue;
            const Json props = body.value("properties", Json::object());
            // An event without a "surface" is listed as "-", which keeps it apart from an event
            // that never arrived.
            out << QString::fromStdString(props.value("surface", std::string("-")));
        }
        return out;
    }

    // Can be called again in a running session: noticeFollowsTheSession uses it to switch from
    // full account to guest and back while the widgets stay alive.
    void signIn(bool guest) { await(app().tokens().setTokens(accessToken(guest), QStringLiteral("r0"))); }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        peer = std::make_unique<testpeer::TestPeer>();
        // Listening comes first because the peer's port goes into the addresses below, and those
        // have to be in place before initApiClients runs.
        QVERIFY(peer->listen());
        peer->route("POST", kCapture, Reply::json(200, R"({"status":1})"));
        // The v4-mapped address is not a local host by the analytics' silence rule.
        EnvFile::setForTesting(
            {{QStringLiteral("CORE_SERVER_URL"), QStringLiteral("http://[::ffff:127.0.0.1]:%1").arg(peer->port())},
             {QStringLiteral("POSTHOG_API_KEY"), QStringLiteral("phc_test")},
             {QStringLiteral("ANALYTICS_HOST"), peer->baseUrl() + QLatin1Char('/')}});
        await(ApiConfig::initApiClients(fx->app()));
        window = std::make_unique<QWidget>();
        window->resize(640, 480);
        // A child widget is visible only if its window is, and openDialog() and the notice checks
        // go by visibility.
        window->show();
    }
    void cleanup()
    {
        // The widgets go first: a notice is built with a reference to app(), which belongs to the
        // fixture released last.
        window.reset();
        EnvFile::unload();
        peer.reset();
        fx.reset();
    }

    // A full account passes at once unless its address waits for confirmation: then the banner
    // comes back although it was dismissed, the toast shows where a messenger is, and no dialog.
    void fullAccounts_data()
    {
        QTest::addColumn<bool>("unconfirmed");
        QTest::addColumn<bool>("messenger");
        QTest::newRow("confirmed") << false << true;
        QTest::newRow("unconfirmed, with a toast host") << true << true;
        // Without a messenger the gate must still refuse and bring the banner back; just the toast
        // is missing.
        QTest::newRow("unconfirmed, no toast host") << true << false;
    }
    void fullAccounts()
    {
        QFETCH(bool, unconfirmed);
        QFETCH(bool, messenger);
        testsupport::ManualTimers timers;
        signIn(false);
        EmailVerification &verification = app().emailVerification();
        if (unconfirmed)
            verification.pendingEmail().set(QStringLiteral("ada@example.test"));
        // Dismissed in each row, so a visible banner afterwards can only be the gate's doing. For
        // the confirmed account the dismissal must survive.
        verification.dismiss();
        // The messenger gets the manual timers, so the time a toast stays can be read from
        // timers.started() without waiting for it.
        ToastMessenger *toasts = messenger ? ToastMessenger::install(window.get(), &timers) : nullptr;
        QStringList toasted;
        if (toasts)
            connect(toasts, &ToastMessenger::toastShown, this, [&](const QString &t) { toasted << t; });
        // The gate receives nothing of the window but this button, so the messenger installed on
        // the window has to be found from there.
        auto *anchor = new QPushButton(window.get());

        const bool allowed = await(guest::ensureCanBuy(app(), anchor));

        QCOMPARE(allowed, !unconfirmed);
        QVERIFY(!openDialog(window.get()));
        QCOMPARE(verification.dismissed().value(), !unconfirmed);
        QCOMPARE(verification.bannerVisible(), unconfirmed);
        QCOMPARE(toasted, unconfirmed && messenger
                              ? QStringList{i18n::tr(QStringLiteral("sparks_error_email_not_verified"))}
                              : QStringList());
        // The toast stays 4 s.
        const auto &started = timers.started();
        // Only the 4000 ms entries are counted, as other timers may have been started on the same
        // source.
        QCOMPARE(std::count(started.begin(), started.end(), std::chrono::milliseconds(4000)),
                 unconfirmed && messenger ? 1 : 0);
        // This event is sent without a surface, hence the "-".
        if (unconfirmed)
            QTRY_COMPARE(surfaces(QStringLiteral("verify_email_purchase_blocked")), QStringList{"-"});
        // The prompt event belongs to guests, so a full account must not cause it, stopped or not.
        QCOMPARE(surfaces(QStringLiteral("guest_buy_prompt_shown")), QStringList());
    }

    // A guest gets the upgrade dialog with the Sparks reason: closing it answers false, an
    // upgrade to a full account answers true.
    void guestsAreOfferedTheUpgrade_data()
    {
        QTest::addColumn<bool>("upgrade");
        QTest::newRow("closes the dialog") << false;
        QTest::newRow("upgrades") << true;
    }
    void guestsAreOfferedTheUpgrade()
    {
        QFETCH(bool, upgrade);
        signIn(true);
        // The upgrade takes the path of an account that is no longer a guest: the service answers
        // NOT_GUEST, and the refresh below delivers a token without the guest claim. For the gate
        // that is an upgrade like any other, so the answer must be true.
        peer->route("POST", QStringLiteral("/auth/upgrade"), Reply::json(409, R"({"code":"NOT_GUEST"})"));
        peer->route("POST", QStringLiteral("/auth/refresh"),
                    Reply::json(200, json::dump(Json{{"access_token", accessToken(false)}, {"refresh_token", "r1"}})));
        auto result = std::make_shared<std::optional<bool>>();
        auto *anchor = new QPushButton(window.get());
        // The gate answers only after the dialog is closed, and the clicks that close it come
        // further down. Awaiting it here would block the test.
        async::detach(runGate(app(), anchor, result), "purchase gate");

        QTRY_VERIFY(openDialog(window.get()));
        UpgradeAccountDialog *dialog = openDialog(window.get());
        QVERIFY(showsPrompt(dialog));
        // As long as the dialog is open, the gate must not have answered.
        QVERIFY(!result->has_value());
        // "purchase" marks a prompt raised by the gate; the notice reports the same event as
        // "notice".
        QTRY_COMPARE(surfaces(QStringLiteral("guest_buy_prompt_shown")), QStringList{"purchase"});
        if (upgrade) {
            // The values satisfy the dialog's local checks, otherwise the submit would send
            // nothing and the gate would stay open.
            for (auto [field, text] : {std::pair{dialog->emailField(), QStringLiteral("ada@example.test")},
                                       std::pair{dialog->usernameField(), QStringLiteral("ada")},
                                       std::pair{dialog->passwordField(), QStringLiteral("a long password")}}) {
                field->input()->setFocus();
                QTest::keyClicks(field->input(), text);
            }
            click(dialog->submitButton());
        } else {
            click(dialog->cancelButton());
        }
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, upgrade);
        // The answer and the session must agree: after a cancel the session is still a guest's,
        // after the upgrade it is not.
        QCOMPARE(app().tokens().isGuest(), !upgrade);
    }

    // The notice takes no space for a full account, shows itself to a guest (announced once per
    // instance), opens the upgrade dialog from its button and goes when the guest upgraded.
    void noticeFollowsTheSession()
    {
        signIn(false);
        auto *column = new QVBoxLayout(window.get());
        auto *above = new QWidget(window.get());
        above->setFixedHeight(40);
        column->addWidget(above);
        auto *notice = new GuestBuyNotice(app(), window.get());
        column->addWidget(notice);
        column->addStretch();
        QApplication::processEvents();
        // isHidden() asks whether the notice hid itself. A mere !isVisible() would also be true in
        // a window that is not shown.
        QVERIFY(notice->isHidden());

        // Only the tokens change here, and the existing notice has to appear by itself.
        signIn(true);
        QTRY_VERIFY(notice->isVisible());
        QVERIFY(notice->height() > 0);
        QCOMPARE(notice->text(), prompt());
        QCOMPARE(notice->upgradeButton()->text(), i18n::tr(QStringLiteral("upgrade_account_cta")));
        QTRY_COMPARE(surfaces(QStringLiteral("guest_buy_prompt_shown")), QStringList{"notice"});

        // Shown again: not announced again.
        window->hide();
        // The notice becomes visible a second time, which must not count as a second announcement.
        // The total is compared further down.
        window->show();
        QVERIFY(notice->isVisible());
        click(notice->upgradeButton());
        QTRY_VERIFY(openDialog(window.get()));
        QVERIFY(showsPrompt(openDialog(window.get())));
        QTRY_COMPARE(surfaces(QStringLiteral("guest_buy_prompt_tapped")), QStringList{"notice"});
        // Checked after the tap has arrived: an event wrongly sent on the second showing would
        // have been caused before the tap.
        QCOMPARE(surfaces(QStringLiteral("guest_buy_prompt_shown")), QStringList{"notice"});
        click(openDialog(window.get())->cancelButton());
        QTRY_VERIFY(!openDialog(window.get()));

        // Another instance announces itself once more.
        auto *second = new GuestBuyNotice(app(), window.get());
        column->addWidget(second);
        QTRY_VERIFY(second->isVisible());
        // One "notice" from each instance: the first is not announced again when the second joins
        // the layout.
        QTRY_COMPARE(surfaces(QStringLiteral("guest_buy_prompt_shown")), (QStringList{"notice", "notice"}));

        signIn(false);
        // No waiting here: both notices must already be hidden when storing the new tokens has
        // finished.
        QVERIFY(notice->isHidden());
        QVERIFY(second->isHidden());
    }

    void pictures()
    {
        // The notice hides itself for a full account, so the pictures need a guest session.
        signIn(true);
        int height = 0;
        {
            // A throwaway instance measures how tall the notice is at a width of 440. If its
            // layout wraps text, the height depends on the width and has to be asked for;
            // otherwise the size hint will do.
            GuestBuyNotice probe(app());
            height =
                probe.layout()->hasHeightForWidth() ? probe.layout()->heightForWidth(440) : probe.sizeHint().height();
        }
        const auto shots = testsupport::saveScreens(
            QStringLiteral("guest-buy-notice"), [this] { return new GuestBuyNotice(app()); }, QSize(440, height));
        // Equal pictures would mean that the notice ignores the switch between the dark and the
        // light theme.
        QVERIFY(shots.dark != shots.light);
    }
};

VEBRIN_TEST(TestGuestPurchaseGate)
#include "purchase_gate_test.moc"
