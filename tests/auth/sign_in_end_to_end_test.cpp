// The sign-in screens against the local service, typed and clicked offscreen: sign up, follow the
// confirmation link from the outbox, sign in to the home placeholder with one generated avatar,
// sign out; the refusals of an unconfirmed address, a banned account and a banned network; a
// password reset link in the outbox, and the wait when it is asked for again.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/forms/form_field.h"
#include "kit/navigation/navigator.h"
#include "app/root/session_root.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/services/env.h"
#include "core/shell/core_health.h"
#include "core/utils/generators/pixel_art_generator.h"
#include "app/root/auth_gate.h"
#include "features/auth/forgot_password_screen.h"
#include "features/auth/login_screen.h"
#include "features/auth/sign_in_views.h"
#include "core/l10n/translations.h"
#include "features/auth/guest_dialogs.h"
#include "features/home/home_screen.h"
#include "home/home_driver.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::click;
using testsupport::type;

using namespace svctest;

// Plays whole account stories through the window against a running local service, which init
// starts and cleanup stops for each test. The helpers login() and home() give the screen now
// showing or null, so they are asked again after every step that may change it. signIn() is the
// common path: it types, clicks, waits and hands back the status line for comparison. Other checks
// go straight to the service, through its outbox, its bans and plain requests. Waits between mails
// are passed by shifting the fixture's clock.
class TestSignInEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    // Signs in through the screen; the status line afterwards (empty when signed in).
    QString signIn(const QString &email, const QString &password)
    {
        LoginScreen *s = login();
        if (!s)
            return QStringLiteral("<no sign-in screen>");
        // After a sign-out the field already holds the last address; typing replaces it, so the
        // same steps work on a fresh form and on a prefilled one.
        type(s->emailField(), email);
        type(s->passwordField(), password);
        click(s->primaryButton());
        // A successful sign-in can destroy the screen while the waits below run. The guarded
        // pointer then turns null, which the conditions read as finished, where the plain pointer
        // would dangle.
        QPointer<LoginScreen> screen(s);
        spinUntil([&] { return !screen || !screen->isBusy(); }, 10000);
        // Busy can end a little before the outcome shows, so a second wait looks for either the
        // home screen or a message. A wait that times out also gives an empty result, which is why
        // tests that expect success check home() as well.
        spinUntil([&] { return home() != nullptr || !screen || screen->message(); }, 5000);
        return screen && screen->message() ? *screen->message() : QString();
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(startService());
        startWindow(QSize(520, 1000));
        QVERIFY(login());
    }
    void cleanup() { stopService(); }

    void signUpConfirmSignInAndOut()
    {
        LoginScreen *s = login();
        // The button stays off until the screen may use the service, and a click before that would
        // have no effect.
        QVERIFY(spinUntil([s] { return s->primaryButton()->isEnabled(); }));
        click(s->modeButton());
        type(s->usernameField(), QStringLiteral("ada"));
        type(s->emailField(), QStringLiteral("ada@example.test"));
        type(s->passwordField(), QStringLiteral("correct horse"));
        click(s->termsCheck());
        click(s->primaryButton());
        // The account exists; the sign-in that follows at once is refused until confirmation.
        QVERIFY(spinUntil([s] { return !s->isBusy() && s->message(); }, 10000));
        QVERIFY(!s->isSignUpMode());
        // A notice naming the address the link went to, not an error.
        QCOMPARE(
            *s->message(),
            QStringLiteral("Account created. We sent a confirmation link to ada@example.test. Open it, then sign in."));
        QVERIFY(s->messageIsNotice());
        QVERIFY(s->passwordField()->text().isEmpty());
        QVERIFY(s->resendControl() && s->resendControl()->isVisible());
        QCOMPARE(s->resendControl()->email(), QStringLiteral("ada@example.test"));
        // One mail for the registration; the refused sign-in that followed it has not sent
        // another.
        QCOMPARE(fx->service->outbox().size(), 1);
        // Asking again within the minute: the service's answer, with the seconds to wait.
        click(s->resendControl()->button());
        QVERIFY(spinUntil([s] { return s->resendControl()->isFailed(); }));
        // Just the start is compared, because the number of seconds depends on how long the steps
        // before took.
        QVERIFY2(s->resendControl()->noticeText().startsWith(
                     QStringLiteral("Please wait before asking again. You can ask for another mail in ")),
                 qPrintable(s->resendControl()->noticeText()));
        QCOMPARE(fx->service->outbox().size(), 1);
        testsupport::saveScreens(
            QStringLiteral("auth-sign-in-unconfirmed"),
            [this] {
                auto *screen = new LoginScreen(testsupport::app());
                screen->emailField()->setText(QStringLiteral("ada@example.test"));
                screen->passwordField()->setText(QStringLiteral("correct horse"));
                return screen;
            },
            QSize(520, 1000));

        QVERIFY(!s->resendControl()->button()->isEnabled());
        // A new link a minute later: the button is back once the countdown has seen the time pass.
        *fx->clock.shiftMs = 61 * 1000;
        QVERIFY(spinUntil([s] { return s->resendControl()->button()->isEnabled(); }));
        QVERIFY(s->resendControl()->noticeText().isEmpty());
        click(s->resendControl()->button());
        QVERIFY(spinUntil([s] { return s->resendControl()->isSent(); }));
        QCOMPARE(fx->service->outbox().size(), 2);

        // The newest outbox entry is the link itself. Requesting it confirms the address, and
        // without this step the sign-in below would be refused like the first one.
        QCOMPARE(request("GET", fx->service->outbox().last()).status, 200);
        QCOMPARE(signIn(QStringLiteral("ada@example.test"), QStringLiteral("correct horse")), QString());
        QVERIFY(spinUntil([this] { return home() != nullptr; }));
        const QString userId = testsupport::app().tokens().currentUserId().value_or(QString());
        QVERIFY(!userId.isEmpty());
        // The home screen has to show the account that the stored token belongs to, and not merely
        // some account.
        QCOMPARE(home()->userId(), userId);
        QVERIFY(spinUntil([this] { return home()->titleText() == QStringLiteral("Signed in as ada"); }));
        QVERIFY(!home()->upgradeButton()->isVisible()); // not a guest

        // One generated avatar, drawn from a random seed rather than the address.
        const auto avatarOf = [this] {
            // Asks the service each time and not the window, so a later call would notice a
            // replaced avatar. A missing address comes back as an empty string, which the wait
            // below polls for.
            const Raw me = request("GET", fx->base() + QStringLiteral("/profiles/me"), std::nullopt,
                                   testsupport::app().tokens().accessToken().value_or(QString()));
            return json::text(me.body.value("avatar_url", Json())).value_or(QString());
        };
        QVERIFY(spinUntil([&] { return !avatarOf().isEmpty(); }));
        const QString avatar = avatarOf();
        // The picture is fetched with a client of its own and no access token is put on the
        // request, so the address has to work by itself.
        std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
        const http::Result picture = testsupport::await(
            http::send(client.get(), QNetworkRequest(QUrl(avatar)), "GET", QByteArray(), std::chrono::seconds(10)));
        const QImage image = QImage::fromData(picture.body, "PNG");
        QCOMPARE(image.size(), QSize(PixelArtGenerator::kIconSide, PixelArtGenerator::kIconSide));
        // Both images are converted to one format first. Images of different formats can compare
        // as unequal although their pixels match, and the check would then pass without meaning
        // anything.
        QVERIFY(
            image.convertToFormat(QImage::Format_ARGB32) !=
            PixelArtGenerator::renderIcon(QStringLiteral("ada@example.test")).convertToFormat(QImage::Format_ARGB32));

        // Signing out asks first; cancelling keeps the session. The act has one name, the one
        // the settings' account row gives it.
        QCOMPARE(home()->signOutButton()->text(), i18n::tr(QStringLiteral("log_out")));
        click(home()->signOutButton());
        // The guarded pointer turns null when the dialog is destroyed, and the test uses that to
        // see that the first question is gone.
        QPointer<QDialog> question;
        QVERIFY(spinUntil([&] { return (question = home()->signOutQuestion()) && question->isVisible(); }));
        auto *choice = qobject_cast<ChoiceDialog *>(question.data());
        QVERIFY(choice);
        QCOMPARE(choice->confirmButton()->text(), i18n::tr(QStringLiteral("log_out")));
        question->reject();
        QVERIFY(spinUntil([&] { return !question; }));
        // Lets anything set off by the closed question run, so a sign-out started in spite of the
        // refusal would show in the next check.
        QApplication::processEvents();
        QVERIFY(home());
        click(home()->signOutButton());
        // Assigns inside the condition on purpose: the second click opens a new question, so each
        // poll fetches the current one until it is visible.
        QVERIFY(spinUntil([&] { return (question = home()->signOutQuestion()) && question->isVisible(); }));
        question->accept();
        QVERIFY(spinUntil([this] { return login() != nullptr; }));
        // The next sign-in offers the address of the last one.
        QCOMPARE(login()->emailField()->text(), QStringLiteral("ada@example.test"));
        QVERIFY(!testsupport::app().tokens().isAuthenticated());
        // Signing in again makes no second avatar.
        QCOMPARE(signIn(QStringLiteral("ada@example.test"), QStringLiteral("correct horse")), QString());
        QVERIFY(spinUntil([this] { return home() != nullptr; }));
        QTest::qWait(200); // room for a second avatar, which must not come
        QCOMPARE(avatarOf(), avatar);
    }

    void refusalTexts()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        QVERIFY(spinUntil([this] { return login()->primaryButton()->isEnabled(); }));
        QCOMPARE(signIn(ada.email, QStringLiteral("wrong password")), QStringLiteral("Invalid email or password"));
        {
            // The refusal reads right under the fields, above the button.
            LoginScreen *s = login();
            QApplication::processEvents();
            const auto top = [s](const QWidget *w) { return w->mapTo(s, QPoint(0, 0)).y(); };
            QVERIFY(s->messageLabel()->isVisibleTo(s));
            // Positions are taken relative to the screen, so the label can be compared with
            // widgets that have different parents. A greater value lies further down.
            QVERIFY(top(s->messageLabel()) > top(s->passwordField()));
            QVERIFY(top(s->messageLabel()) < top(s->primaryButton()));
        }

        // Registers directly at the service and leaves the confirmation link unused, so the
        // account exists with the right password but may not sign in yet.
        request("POST", fx->base() + QStringLiteral("/auth/register"),
                Json{{"email", "new@example.test"},
                     {"username", "newbie"},
                     {"password", "a long password"},
                     {"terms_accepted", true}});
        QCOMPARE(signIn(QStringLiteral("new@example.test"), QStringLiteral("a long password")),
                 QStringLiteral("Please confirm your email before signing in."));

        // The reason contains markup, to see that it reaches the label as typed. The message is
        // made of the reason followed by the address for an appeal.
        QVERIFY(fx->service->banAccount(ada.email, QStringLiteral("Spamming <b>links</b>"),
                                        QStringLiteral("appeals@example.test")));
        QCOMPARE(signIn(ada.email, ada.password),
                 QStringLiteral("This account is banned: Spamming <b>links</b> To contest the ban, write to "
                                "appeals@example.test."));
        QCOMPARE(login()->messageLabel()->textFormat(), Qt::PlainText); // the server's text is never markup
        testsupport::saveScreens(
            QStringLiteral("auth-sign-in-banned"),
            [this] {
                // Copies the message from the screen in the window, so the picture needs no second
                // refused sign-in.
                auto *screen = new LoginScreen(testsupport::app());
                screen->setMessageFromFlow(login()->message());
                return screen;
            },
            QSize(520, 1000));
        // The account's ban is lifted before the network's is set, so the next refusal can have
        // one cause only.
        QVERIFY(fx->service->unbanAccount(ada.email));

        // The range covers the IPv4 loopback block, from which this window reaches the local
        // service.
        QVERIFY(fx->service->banNetwork(QStringLiteral("127.0.0.0/8")));
        QCOMPARE(signIn(ada.email, ada.password),
                 QStringLiteral("Sign-in from this network is blocked for now. Try again later or from another "
                                "connection."));
        QVERIFY(fx->service->unbanNetwork(QStringLiteral("127.0.0.0/8")));
        // The same details work again once both bans are lifted, so the refusals left nothing
        // behind on the account.
        QCOMPARE(signIn(ada.email, ada.password), QString());
        QVERIFY(spinUntil([this] { return home() != nullptr; }));
    }

    void passwordResetLink()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        // Signing up may have put mails in the outbox already, so later counts are taken relative
        // to this number.
        const qsizetype mails = fx->service->outbox().size();
        LoginScreen *s = login();
        QVERIFY(spinUntil([s] { return s->forgotPasswordButton()->isEnabled(); }));
        // The first visit gets its link. The second asks again too soon after the last request and
        // meets the limit, so one loop covers both endings of the page.
        for (int visit = 0; visit < 2; ++visit) {
            click(login()->forgotPasswordButton());
            QApplication::processEvents();
            auto *page = qobject_cast<ForgotPasswordScreen *>(nav->current());
            QVERIFY(page);
            // The two leading spaces must not spoil the request: the mail still goes out. The
            // field keeps them, as the check after the refusal shows.
            type(page->emailField(), QStringLiteral("  ") + ada.email);
            QTest::keyClick(page->emailField()->input(), Qt::Key_Return);
            QTest::keyClick(page->emailField()->input(), Qt::Key_Return); // while sending: nothing more
            QVERIFY(spinUntil([page] { return !page->isSending(); }));
            if (visit == 0) {
                QVERIFY(page->isSent());
                QCOMPARE(page->sentText(), QStringLiteral("If an account exists, a reset link was sent."));
                // Return was pressed twice, yet there is one new mail, so the second press was
                // ignored while the first request was running.
                QCOMPARE(fx->service->outbox().size(), mails + 1);
                QVERIFY(fx->service->outbox().last().contains(QStringLiteral("/auth/reset-password?token=")));
                testsupport::saveScreens(
                    QStringLiteral("auth-reset-sent"),
                    [this, email = ada.email] {
                        *fx->clock.shiftMs += 61 * 1000; // past the wait between two requests
                        // The picture makes a real request of its own, for which the clock has
                        // just been moved on. The second visit then follows that request closely
                        // and is still refused.
                        auto *p = new ForgotPasswordScreen(fx->session.app());
                        p->emailField()->setText(email);
                        p->sendButton()->click();
                        spinUntil([p] { return !p->isSending(); });
                        return p;
                    },
                    QSize(520, 600));
            } else {
                QVERIFY(!page->isSent());
                QCOMPARE(page->error().value_or(QString()),
                         QStringLiteral("Too many reset requests. Wait a few minutes and try again."));
                QCOMPARE(page->emailField()->text(), QStringLiteral("  ") + ada.email);
            }
            // Leads back to the sign-in screen, from which the next visit starts; login() is asked
            // again there in place of using s.
            click(page->backButton());
            QApplication::processEvents();
            QVERIFY(login());
        }
    }
};

VEBRIN_TEST(TestSignInEndToEnd)
#include "sign_in_end_to_end_test.moc"
