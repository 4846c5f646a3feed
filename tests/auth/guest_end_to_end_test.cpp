// Guests and Google on the real screens against the local service, offscreen: continue as guest
// from the sign-in screen, upgrade from the home screen's button through the dialog; the guest
// limit's notice; Google sign-in with the terms dialog first and a browser that walks the
// service's pretend page to the loopback listener.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/forms/form_field.h"
#include "kit/navigation/navigator.h"
#include "app/root/session_root.h"
#include "core/api/api_config.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/services/env.h"
#include "core/shell/core_health.h"
#include "app/root/auth_gate.h"
#include "features/auth/guest_dialogs.h"
#include "features/auth/login_screen.h"
#include "features/auth/sign_in_views.h"
#include "features/home/home_screen.h"
#include "features/home/side_drawer.h"
#include "features/shell/shell_hooks.h"
#include "guest/fake_browser.h"
#include "home/home_driver.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::click;
using testsupport::type;

using namespace svctest;

namespace {
// Finds the first visible top-level widget of type T or a subclass, and with a name given only one
// with that objectName. Dismissed dialogs may exist for a while and are passed over. Returns null
// when there is none, so the tests poll it with spinUntil.
template <typename T> T *openDialog(const QString &name = QString())
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible() && (name.isEmpty() || d->objectName() == name))
            return d;
    return nullptr;
}
} // namespace

// Each test starts with a fresh service and a new window on the sign-in screen, both set up by
// init(), and drives the widgets as a user would. Results are read from the screens, the token
// manager and, for the upgrade, the service itself.
class TestGuestEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        fx = std::make_unique<ServiceFixture>();
        QVERIFY(fx->started);
        // The service has to run first, because its address and provider settings go into the
        // environment; the environment in turn must be in place before the API clients are set up
        // from it.
        QHash<QString, QString> values{{QStringLiteral("CORE_SERVER_URL"), fx->base()}};
        for (const QString &line : fx->service->identityProviderEnv())
            values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        EnvFile::setForTesting(values);
        testsupport::await(ApiConfig::initApiClients(fx->session.app()));
        installGuestFeature(testsupport::app());
        startWindow(QSize(520, 1000));
        QVERIFY(login());
        // A click on a disabled button is lost, so the tests may start only once the button can be
        // used.
        QVERIFY(spinUntil([this] { return login()->guestButton()->isEnabled(); }));
    }
    void cleanup()
    {
        // A test that failed halfway can leave a dialog open; it is removed before the navigator
        // and the service go.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w))
                delete w;
        nav.reset();
        // The hooks belong to the application context, which outlives a single test, so they are
        // put back to their empty state.
        shellHooks(testsupport::app()) = ShellHooks();
        stopService();
    }

    void continueAsGuestThenUpgrade()
    {
        click(login()->guestButton());
        QVERIFY(spinUntil([this] { return home() != nullptr; }, 10000));
        TokenManager &tokens = testsupport::app().tokens();
        QVERIFY(tokens.isGuest());
        // Kept to show later that the upgrade changes this account and does not create a second
        // one.
        const QString guestId = *tokens.currentUserId();
        // On this narrow window the account row with the upgrade sits in the start drawer.
        QVERIFY(spinUntil([this] { return home()->findChild<QPushButton *>(QStringLiteral("app_bar_menu")); }));
        click(home()->findChild<QPushButton *>(QStringLiteral("app_bar_menu")));
        // Ends the slide at once, so that the click further down does not hit a moving button.
        home()->startDrawer()->finishAnimation();
        QVERIFY(spinUntil([this] { return home()->upgradeButton()->isVisible(); }));

        // Signing out as a guest asks first, as the account cannot be reached again; cancelling
        // keeps the session.
        click(home()->signOutButton());
        // The dialog may be deleted when it closes. The QPointer then turns null, and the wait
        // below accepts either a hidden or a deleted dialog.
        QPointer<QDialog> warning;
        QVERIFY(spinUntil([&] { return (warning = home()->signOutQuestion()) && warning->isVisible(); }));
        warning->reject();
        QVERIFY(spinUntil([&] { return !warning || !warning->isVisible(); }));
        // Lets anything queued by the dismissal run first, so a sign-out started by mistake would
        // show in the next checks.
        QApplication::processEvents();
        QVERIFY(tokens.isAuthenticated() && tokens.isGuest());
        QVERIFY(home());

        click(home()->upgradeButton());
        UpgradeAccountDialog *dialog = nullptr;
        QVERIFY(spinUntil([&] { return (dialog = openDialog<UpgradeAccountDialog>()) != nullptr; }));
        // The raw pointer may dangle once the dialog closes after a successful submit, so the wait
        // for its end goes through this one.
        QPointer<UpgradeAccountDialog> open(dialog);
        type(dialog->emailField(), QStringLiteral("grace@example.test"));
        type(dialog->usernameField(), QStringLiteral("grace"));
        type(dialog->passwordField(), QStringLiteral("a long password"));
        click(dialog->submitButton());
        QVERIFY(spinUntil([&] { return !open || !open->isVisible(); }, 10000));
        QVERIFY(!tokens.isGuest());
        QCOMPARE(tokens.currentUserId(), guestId);
        QCOMPARE(fx->service->outbox().size(), 1); // the confirmation mail of the new address
        // Asks the service itself, so the upgrade is confirmed there and not only in the local
        // tokens.
        const Json me = testsupport::await(fx->session.session().api().coreApi->get(QStringLiteral("/profiles/me")));
        QCOMPARE(me["is_guest"], Json(false));
        QCOMPARE(me["email"], Json("grace@example.test"));
        // The page names the account it became.
        QVERIFY2(spinUntil([this] { return home() && home()->titleText() == QStringLiteral("Signed in as grace"); }),
                 qPrintable(home() ? home()->titleText() : QString()));
        // A full account is asked the plain question, not the guest's warning.
        click(home()->signOutButton());
        QPointer<QDialog> question;
        QVERIFY(spinUntil([&] { return (question = home()->signOutQuestion()) && question->isVisible(); }));
        QCOMPARE(question->objectName(), QStringLiteral("signOutDialog"));
        question->accept();
        QVERIFY(spinUntil([this] { return login() != nullptr; }, 10000));
    }

    // The upgrade dialog opens again after it was dismissed, each time until it is answered.
    void upgradeDialogOpensAgain_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("cancel") << QStringLiteral("cancel");
    }
    void upgradeDialogOpensAgain()
    {
        QFETCH(QString, how);
        click(login()->guestButton());
        QVERIFY(spinUntil([this] { return home() != nullptr; }, 10000));
        // On this narrow window the account row with the upgrade sits in the start drawer.
        QVERIFY(spinUntil([this] { return home()->findChild<QPushButton *>(QStringLiteral("app_bar_menu")); }));
        click(home()->findChild<QPushButton *>(QStringLiteral("app_bar_menu")));
        home()->startDrawer()->finishAnimation();
        QVERIFY(spinUntil([this] { return home()->upgradeButton()->isVisible(); }));
        // The second round is the point of the test: the button must still open a dialog after the
        // first one was dismissed.
        for (int round = 0; round < 2; ++round) {
            click(home()->upgradeButton());
            QPointer<UpgradeAccountDialog> dialog;
            QVERIFY2(spinUntil([&] { return (dialog = openDialog<UpgradeAccountDialog>()) != nullptr; }),
                     qPrintable(QStringLiteral("round %1").arg(round)));
            // Gives a dialog that closes itself right after opening the chance to do so, which the
            // next check would then catch.
            QApplication::processEvents();
            QVERIFY(dialog && dialog->isVisible());
            if (how == QLatin1String("escape"))
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                click(dialog->cancelButton());
            QVERIFY(spinUntil([&] { return !dialog || !dialog->isVisible(); }));
        }
    }

    void guestLimitNotice()
    {
        // With a limit of 0 the very first guest attempt is refused, so no accounts have to be
        // created beforehand.
        fx->service->setGuestLimit(0);
        click(login()->guestButton());
        QVERIFY(
            spinUntil([this] { return login()->rateLimitNotice() && login()->rateLimitNotice()->isVisible(); }, 10000));
        QCOMPARE(login()->rateLimitNotice()->text(),
                 QStringLiteral("Too many guest sign-ups from this network. Try again in 60 minutes or create an "
                                "account."));
        // The refusal appears in its own notice only; the screen's general message must not be
        // there as well.
        QVERIFY(!login()->message());
        QVERIFY(!testsupport::app().tokens().isAuthenticated());
    }

    void googleSignIn()
    {
        testsupport::FakeBrowser browser;
        // The browser has to know its account before the click, since the sign-in runs on by
        // itself once the terms are accepted.
        browser.walkPretendPage(QStringLiteral("lin@example.test"));
        auto *row = qobject_cast<SsoButtons *>(login()->ssoRow());
        QVERIFY(row);
        click(row->googleButton());
        // The first time on this device the terms come first.
        ChoiceDialog *terms = nullptr;
        QVERIFY(
            spinUntil([&] { return (terms = openDialog<ChoiceDialog>(QStringLiteral("ssoTermsDialog"))) != nullptr; }));
        // Nothing may be opened in the browser before the terms are accepted.
        QVERIFY(browser.opened.isEmpty());
        click(terms->confirmButton());
        QVERIFY(spinUntil([this] { return home() != nullptr; }, 10000));
        QCOMPARE(browser.pagesSeen, 1);
        // The acceptance is stored as a preference.
        QVERIFY(testsupport::app().preferences().flag(SsoController::kTermsAcceptedPref));
        QCOMPARE(testsupport::app().tokens().currentEmail(), QStringLiteral("lin@example.test"));
    }
};

VEBRIN_TEST(TestGuestEndToEnd)
#include "guest_end_to_end_test.moc"
