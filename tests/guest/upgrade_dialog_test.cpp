// The guest upgrade dialog, typed into and clicked offscreen against the scripted peer: local
// checks, the service's refusals, NOT_GUEST, the confirmation notice, a session that stays a
// guest, and Google's "account exists" with signing in instead. Pictures of the three dialogs.
#include <algorithm>

#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/forms/form_field.h"
#include "await.h"
#include "core/api/token_manager.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/services/env.h"
#include "features/auth/guest_dialogs.h"
#include "features/shell/shell_hooks.h"
#include "guest/fake_browser.h"
#include "peer_session.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::await;
using testsupport::click;

using testpeer::Reply;

namespace {
QString guestToken()
{
    return testsupport::makeJwt({{"sub", "g1"}, {"guest", true}});
}
// The body of a refresh answer. The user id stays "g1", the same as in guestToken(), so the only
// claim an upgrade changes here is the guest flag.
QByteArray tokensJson(bool guest)
{
    return json::dump(
        Json{{"access_token", testsupport::makeJwt({{"sub", "g1"}, {"guest", guest}})}, {"refresh_token", "r-next"}});
}
// Sends key events to the focused input, so the dialog reacts as it does to a user. The text is
// added to what the field holds: "1234567" followed by "8" gives eight characters.
void type(FormField *field, const QString &text)
{
    field->input()->setFocus();
    QTest::keyClicks(field->input(), text);
}
} // namespace

// Tests open the dialog in a guest session, fill it in with key events and click its buttons,
// while the peer plays the service. They then check three places: the errors on the fields and in
// the error line, the requests the peer received, and `finished`, which records the outcome the
// dialog reports. One object serves all tests, so init() has to clear what an earlier one left.
class TestUpgradeDialog : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<UpgradeAccountDialog> dialog;
    // Two levels: the outer optional is empty until the dialog has finished, the inner one is the
    // outcome it reported, which may itself be empty. "Still open" and "closed without an outcome"
    // thus stay apart.
    std::optional<std::optional<bool>> finished;

    void open()
    {
        // Assigning a new dialog destroys the previous one, so there is one at a time.
        dialog = std::make_unique<UpgradeAccountDialog>(fx->app(), std::nullopt);
        connect(dialog.get(), &UpgradeAccountDialog::finishedWith, this,
                [this](std::optional<bool> outcome) { finished = outcome; });
        dialog->show();
    }
    void fill(const QString &email, const QString &username, const QString &password)
    {
        type(dialog->emailField(), email);
        type(dialog->usernameField(), username);
        type(dialog->passwordField(), password);
    }
    // A field without an error reads as an empty string, which lets the tables use "" for "no
    // error".
    QString errorOf(FormField *field) const { return field->errorText().value_or(QString()); }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(startPeerSession());
        // The dialog upgrades a guest, so the guest's tokens have to be stored before a test opens
        // it.
        await(testsupport::app().tokens().setTokens(guestToken(), "r0"));
        finished.reset();
    }
    void cleanup()
    {
        // The dialog was built with a reference to fx->app(), so it goes before the session ends.
        dialog.reset();
        stopPeerSession();
    }

    // Nothing is sent while a field breaks its own rule; spaces count in a password.
    void localChecks_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("errors"); // email, username, password
        QTest::newRow("7-character password") << "a@b.test"
                                              << "ada"
                                              << "1234567" << QStringList{"", "", "password_too_short"};
        // The password has eight characters only if its four spaces count. "a@" passes because the
        // local check of the address is loose and leaves the rest to the service.
        QTest::newRow("8 with spaces, a@") << "a@"
                                           << "ada"
                                           << " 1 2 3 4" << QStringList{"", "", ""};
        // Six characters are typed, but the length is taken after trimming: "ab" has two, which is
        // too short.
        QTest::newRow("two letters between spaces") << "a@b.test"
                                                    << "  ab  "
                                                    << "12345678" << QStringList{"", "username_too_short", ""};
        // An address of spaces alone is empty after trimming. All three errors must appear at
        // once, not just the first.
        QTest::newRow("all wrong") << "   "
                                   << "a"
                                   << "" << QStringList{"email_invalid", "username_too_short", "password_too_short"};
    }
    void localChecks()
    {
        QFETCH(QString, email);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QStringList, errors);
        // Stops the valid rows after their one request. The code is not one that belongs to a
        // field, so the field errors compared below stay those of the local checks.
        peer->route("POST", QStringLiteral("/auth/upgrade"), Reply::json(400, R"({"code":"X","error":"stop"})"));
        open();
        fill(email, username, password);
        click(dialog->submitButton());
        // A row without a single error key is valid and must produce one request; the others must
        // produce none.
        const bool valid = errors.join(QString()).isEmpty();
        QTRY_COMPARE(peer->requests("POST", QStringLiteral("/auth/upgrade")).size(), valid ? 1 : 0);
        const FormField *fields[] = {dialog->emailField(), dialog->usernameField(), dialog->passwordField()};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(errorOf(const_cast<FormField *>(fields[i])),
                     errors[i].isEmpty() ? QString() : i18n::tr(errors[i]));
        if (valid) {
            const Json sent = *json::parse(peer->requests("POST", QStringLiteral("/auth/upgrade")).first().body);
            // Address and username are sent trimmed, the password exactly as typed: " 1 2 3 4"
            // keeps its leading space.
            QCOMPARE(sent, (Json{{"email", email.trimmed()},
                                 {"username", username.trimmed()},
                                 {"password", password},
                                 {"terms_accepted", true}}));
        }
    }

    // Field refusals show under their field, others in the error line; typing clears them all.
    void refusals_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("field"); // 0 email, 1 username, 2 password, -1 the error line
        QTest::addColumn<QString>("text");
        QTest::newRow("EMAIL_TAKEN") << Reply::json(409, R"({"code":"EMAIL_TAKEN"})") << 0 << i18n::tr("email_taken");
        QTest::newRow("USERNAME_TAKEN") << Reply::json(409, R"({"code":"USERNAME_TAKEN"})") << 1
                                        << i18n::tr("username_taken");
        QTest::newRow("USERNAME_INVALID")
            << Reply::json(400, R"({"code":"USERNAME_INVALID"})") << 1 << i18n::tr("username_invalid");
        // A missing password gets the text for one that is too short; there is no separate text
        // for it.
        QTest::newRow("PASSWORD_REQUIRED")
            << Reply::json(400, R"({"code":"PASSWORD_REQUIRED"})") << 2 << i18n::tr("password_too_short");
        QTest::newRow("PASSWORD_TOO_LONG")
            << Reply::json(400, R"({"code":"PASSWORD_TOO_LONG"})") << 2 << i18n::tr("password_too_long");
        // A code without a field of its own shows the service's text word for word, here with
        // markup in it to prove that the tags are not interpreted.
        QTest::newRow("other code") << Reply::json(400, R"({"code":"TERMS_REQUIRED","error":"<b>Terms</b> first"})")
                                    << -1 << "<b>Terms</b> first";
        // With an empty error text the dialog falls back to the general prefix and the status, so
        // the line ends in ": 500".
        QTest::newRow("empty text") << Reply::json(500, R"({"error":""})") << -1 << i18n::tr("error_prefix") + ": 500";
    }
    void refusals()
    {
        QFETCH(Reply, reply);
        QFETCH(int, field);
        QFETCH(QString, text);
        peer->route("POST", QStringLiteral("/auth/upgrade"), reply);
        open();
        fill("ada@example.test", "ada", "a long password");
        click(dialog->submitButton());
        // The request arriving is not enough, as the reply still has to be handled: the dialog is
        // ready to be checked once it is no longer busy.
        QTRY_VERIFY(peer->requests("POST", QStringLiteral("/auth/upgrade")).size() == 1 && !dialog->isBusy());
        FormField *fields[] = {dialog->emailField(), dialog->usernameField(), dialog->passwordField()};
        if (field < 0) {
            QCOMPARE(dialog->errorText(), std::optional(text));
            // The label must not guess the format, or the "<b>" of the service's text would turn
            // into bold type.
            QCOMPARE(dialog->errorLabel()->textFormat(), Qt::PlainText);
            QVERIFY(dialog->errorLabel()->isVisible());
        } else {
            QCOMPARE(errorOf(fields[field]), text);
            // A refusal is shown in one place: under its field or in the error line, not both.
            QCOMPARE(dialog->errorText(), std::nullopt);
        }
        // A refusal leaves the dialog open and the button enabled, so the user can correct the
        // value and submit again.
        QVERIFY(!finished);
        QVERIFY(dialog->submitButton()->isEnabled());
        // One of the rows is enough for the pictures. They show a separate dialog whose errors are
        // set by hand, because two errors at once do not come from a single refusal.
        if (field == 0)
            testsupport::saveScreens(QStringLiteral("guest-upgrade-errors"), [&] {
                auto *d = new UpgradeAccountDialog(fx->app(), std::nullopt);
                d->emailField()->setText(QStringLiteral("ada@example.test"));
                d->emailField()->setErrorText(i18n::tr(QStringLiteral("email_taken")));
                d->passwordField()->setErrorText(i18n::tr(QStringLiteral("password_too_short")));
                return d;
            });
        // Typing in the refused field (any field for the error line) takes the refusal away.
        type(field < 0 ? dialog->usernameField() : fields[field], QStringLiteral("x"));
        // The appended "x" leaves the values within the local rules, so no new error may take the
        // place of the refusal.
        for (FormField *f : fields)
            QCOMPARE(errorOf(f), QString());
        QCOMPARE(dialog->errorText(), std::nullopt);
    }

    // After a submit with errors each field checks itself as it is typed in, so an error goes as
    // soon as its value is right and stays on a field not yet fixed; the fields come in the
    // sign-up form's order.
    void errorsGoWhenFixedInSignUpOrder()
    {
        open();
        // Submitting the empty form puts an error on each of the three fields and starts the
        // checking while typing.
        click(dialog->submitButton());
        QCOMPARE(errorOf(dialog->usernameField()), i18n::tr(QStringLiteral("username_too_short")));
        QCOMPARE(errorOf(dialog->emailField()), i18n::tr(QStringLiteral("email_invalid")));
        QCOMPARE(errorOf(dialog->passwordField()), i18n::tr(QStringLiteral("password_too_short")));
        type(dialog->usernameField(), QStringLiteral("ada"));
        QVERIFY(!dialog->usernameField()->hasError());
        // Fixing one field must not clear the errors of the others.
        QVERIFY(dialog->emailField()->hasError());
        type(dialog->emailField(), QStringLiteral("ada@example.test"));
        QVERIFY(!dialog->emailField()->hasError());
        // Seven characters are still one short, so the error stays while typing goes on; the
        // eighth takes it away.
        type(dialog->passwordField(), QStringLiteral("1234567"));
        QVERIFY(dialog->passwordField()->hasError());
        type(dialog->passwordField(), QStringLiteral("8"));
        QVERIFY(!dialog->passwordField()->hasError());
        // Positions are mapped to the dialog, since a field's own y() counts from its direct
        // parent and could not be compared across containers.
        const auto top = [this](QWidget *w) { return w->mapTo(dialog.get(), QPoint(0, 0)).y(); };
        QVERIFY(top(dialog->usernameField()) < top(dialog->emailField()));
        QVERIFY(top(dialog->emailField()) < top(dialog->passwordField()));
    }

    // The terms dialog is titled as a whole phrase, and its button keeps the "&" of its text
    // instead of reading it as a shortcut marker.
    void termsDialogTexts()
    {
        // Built without a parent, so the test has to own it.
        std::unique_ptr<ChoiceDialog> terms(makeSsoTermsDialog(nullptr));
        const auto labels = terms->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
                            [](QLabel *l) { return l->text() == i18n::tr(QStringLiteral("sso_terms_title")); }));
        // The prefix is the beginning of another sentence and must not show up as a label here.
        QVERIFY(std::none_of(labels.begin(), labels.end(),
                             [](QLabel *l) { return l->text() == i18n::tr(QStringLiteral("agree_to_terms_prefix")); }));
        const QString shown = terms->confirmButton()->text();
        // A single "&" before a letter would become a shortcut. The button text doubles it, so no
        // mnemonic is found, and turning "&&" back into "&" gives the text the user reads.
        QVERIFY(QKeySequence::mnemonic(shown).isEmpty());
        QCOMPARE(QString(shown).replace(QStringLiteral("&&"), QStringLiteral("&")),
                 QStringLiteral("Accept & continue"));
    }

    // After the service accepted: NOT_GUEST and a plain success close with true, the notice
    // only when "email_verification_required" is exactly true; a session still a guest after the
    // second refresh (2 s later) keeps the dialog open with the stale-session text.
    void outcomes_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("stillGuest");
        QTest::addColumn<QString>("notice");
        // The service refuses because the account is no longer a guest, which is what the user
        // wanted, so it counts as success once the session is refreshed.
        QTest::newRow("NOT_GUEST") << Reply::json(409, R"({"code":"NOT_GUEST"})") << false << QString();
        QTest::newRow("check_email") << Reply::json(200, R"({"email_verification_required":true})") << false
                                     << i18n::tr("check_email");
        // The string "yes" is not the boolean true: the dialog closes as for a plain success,
        // without a notice.
        QTest::newRow("verification not exactly true")
            << Reply::json(200, R"({"email_verification_required":"yes"})") << false << QString();
        QTest::newRow("upgrade_session_stale")
            << Reply::json(200, R"({"email_verification_required":true})") << true << QString();
    }
    void outcomes()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, stillGuest);
        QFETCH(QString, notice);
        // Created before the submit, so that the pause before the second refresh waits for
        // fireNext() instead of real time.
        testsupport::ManualTimers timers;
        peer->route("POST", QStringLiteral("/auth/upgrade"), reply);
        // This route answers each refresh alike, so in the stale row the second one brings a guest
        // token again.
        peer->route("POST", QStringLiteral("/auth/refresh"), Reply::json(200, tokensJson(stillGuest)));
        open();
        fill("ada@example.test", "ada", "a long password");
        click(dialog->submitButton());
        if (stillGuest) {
            QTRY_VERIFY(timers.activeCount() > 0);
            QCOMPARE(timers.started().back(), std::chrono::milliseconds(2000));
            timers.fireNext();
            QTRY_VERIFY(!dialog->isBusy());
            QCOMPARE(dialog->errorText(), std::optional(i18n::tr(QStringLiteral("upgrade_session_stale"))));
            // Two refreshes and no more: after the second the dialog gives up, stays open and
            // reports no outcome.
            QCOMPARE(peer->requests("POST", QStringLiteral("/auth/refresh")).size(), 2);
            QVERIFY(!finished);
            QVERIFY(dialog->isVisible());
            return;
        }
        QTRY_VERIFY(finished.has_value());
        QCOMPARE(*finished, std::optional(true));
        // The dialog is finished but keeps the notice for whoever opened it; rows without one
        // expect an empty string.
        QCOMPARE(dialog->closingNotice(), notice);
        QVERIFY(!testsupport::app().tokens().isGuest());
    }

    // Google finds the identity on another account: the confirmation shows the masked address as
    // plain text; Cancel keeps the upgrade dialog, Sign in switches to that account.
    void accountExists_data()
    {
        QTest::addColumn<QByteArray>("refusal");
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<QString>("text");
        // The masked address contains tags on purpose: the confirmation has to show them as
        // characters.
        QTest::newRow("sign in instead") << QByteArray(
                                                R"({"code":"ACCOUNT_EXISTS","masked_email":"<i>a</i>***@x.test"})")
                                         << true << accountExistsText("google", "<i>a</i>***@x.test");
        // Without "masked_email" in the refusal the text is built from an empty address.
        QTest::newRow("cancel, no address")
            << QByteArray(R"({"code":"ACCOUNT_EXISTS"})") << false << accountExistsText("google", QString());
    }
    void accountExists()
    {
        QFETCH(QByteArray, refusal);
        QFETCH(bool, signIn);
        QFETCH(QString, text);
        // Sends the exchange of the sign-in code to the peer as well, so the whole Google flow
        // stays on the local machine.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), peer->baseUrl()},
                                {QStringLiteral("GOOGLE_OAUTH_TOKEN_URL"), peer->baseUrl() + "/token"}});
        // With the terms already accepted, the click on the Google button leads straight to the
        // browser and no terms dialog comes in between.
        QVERIFY(testsupport::app().preferences().setValue(SsoController::kTermsAcceptedPref, true));
        testsupport::FakeBrowser browser;
        // The fake browser follows the redirect as soon as it is opened, like a user who agrees at
        // once.
        browser.behaviour = [&](const QUrl &) { browser.visit(browser.goodTarget()); };
        // The replies in the order of the flow: /token yields the identity token,
        // /auth/upgrade/google refuses because the identity has another account, and /auth/google
        // signs in to that account if the user chooses so.
        peer->route("POST", QStringLiteral("/token"), Reply::json(200, R"({"id_token":"id-1"})"));
        peer->route("POST", QStringLiteral("/auth/upgrade/google"), Reply::json(409, refusal));
        peer->route("POST", QStringLiteral("/auth/google"),
                    Reply::json(200, R"({"access_token":"a2","refresh_token":"r2"})"));
        std::optional<TokenPair> switched;
        // Takes the place of the shell's session switch and merely records the tokens it is given.
        // The co_return is needed: it makes the lambda a coroutine, so that it returns a finished
        // task.
        shellHooks(fx->app()).sessionSwitcher = [&](QString access, QString refresh) -> QCoro::Task<> {
            switched = TokenPair{access, refresh};
            co_return;
        };
        open();
        click(dialog->ssoButtons()->googleButton());
        // The confirmation does not exist until the refusal has been handled, so the pointer is
        // tested before its visibility.
        QTRY_VERIFY(dialog->accountExistsDialog() && dialog->accountExistsDialog()->isVisible());
        ChoiceDialog *confirm = dialog->accountExistsDialog();
        auto *body = confirm->findChild<QLabel *>(QStringLiteral("accountExistsText"));
        QVERIFY(body);
        QCOMPARE(body->textFormat(), Qt::PlainText);
        QCOMPARE(body->text(), text);
        if (signIn)
            testsupport::saveScreens(QStringLiteral("guest-account-exists"),
                                     [&] { return makeAccountExistsDialog(text, nullptr); });
        click(signIn ? confirm->confirmButton() : confirm->cancelButton());
        if (signIn) {
            QTRY_VERIFY(finished.has_value());
            // The outcome is false because this guest was not upgraded; the session moves to the
            // other account through the switcher instead.
            QCOMPARE(*finished, std::optional(false));
            // Waited for separately, as the switch may run after the dialog has reported its
            // outcome. "a2" and "r2" come from the /auth/google reply.
            QTRY_COMPARE(switched, std::optional(TokenPair{"a2", "r2"}));
        } else {
            // Cancel closes just the confirmation: the upgrade dialog is usable again, has no
            // outcome, and no sign-in was requested.
            QTRY_VERIFY(!dialog->accountExistsDialog());
            QTRY_VERIFY(!dialog->isBusy());
            QVERIFY(!finished);
            QCOMPARE(peer->requests("POST", QStringLiteral("/auth/google")).size(), 0);
        }
    }

    void pictures()
    {
        testsupport::saveScreens(QStringLiteral("guest-upgrade"),
                                 [this] { return new UpgradeAccountDialog(fx->app(), std::nullopt); });
        testsupport::saveScreens(QStringLiteral("guest-sso-terms"), [] { return makeSsoTermsDialog(nullptr); });
    }
};

VEBRIN_TEST(TestUpgradeDialog)
#include "upgrade_dialog_test.moc"
