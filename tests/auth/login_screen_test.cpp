// The sign-in screen by typing and clicking, against a scripted central service: the unreachable
// banner blocks the card until a retry finds the service, the guest rate-limit notice leads to
// the sign-up form, the sign-up form's checks and server errors, the confirmation banner's layout
// and countdown, and the pictures of each state.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "kit/banners/core_unreachable_banner.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/forms/form_field.h"
#include "kit/navigation/navigator.h"
#include "await.h"
#include "app/root/least_screens.h"
#include "core/auth/email_verification.h"
#include "core/context/app_context.h"
#include "core/shell/core_health.h"
#include "core/theme/app_colors.h"
#include "core/utils/links/pending_join.h"
#include "app/root/auth_gate.h"
#include "app/root/mode_roots.h"
#include "features/servers/join_preview_screen.h"
#include "features/auth/forgot_password_screen.h"
#include "features/auth/guest_dialogs.h"
#include "features/auth/login_screen.h"
#include "features/auth/sign_in_views.h"
#include "features/auth/verify_email_banner.h"
#include "features/shell/shell_hooks.h"
#include "manual_timers.h"
#include "peer_session.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::await;
using testsupport::click;
using testsupport::type;

using testpeer::Reply;

namespace {
// Drives the sign-in widgets offscreen with synthetic clicks and keys, while a scripted peer
// answers the HTTP routes each test sets up. The base class supplies the shared state: fx holds
// the app, its preferences, secrets and context, and peer holds the routes and counts the
// requests. Before every test init gives the health route a 200, and a test replaces that or adds
// routes as it goes. Checks look at both ends, at what the widgets show and at what reached the
// peer. Tests about waiting also swap in a clock and timers of their own, so that seconds pass
// without real delay.
const QByteArray kHealthy = R"({"status":"ok"})";

// The card's central-service controls that the blocked state turns off.
QList<QWidget *> centralControls(LoginScreen *s)
{
    // The mode button is not in this list because it must stay usable while these four are off;
    // the unreachable test checks it on its own.
    return {s->emailField(), s->passwordField(), s->primaryButton(), s->forgotPasswordButton()};
}
} // namespace

// QObject has to stand first among the bases, because moc requires it. The fixture is a private
// base, so fx and peer read like members in every test below.
class TestLoginScreen : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<LoginScreen> m_screen;

    // Builds a screen on the fixture's app, shows it and lets it settle. m_screen owns it, so the
    // returned pointer is borrowed: it dies at the next call of show() or in cleanup.
    LoginScreen *show(QSize size = {520, 900})
    {
        m_screen = std::make_unique<LoginScreen>(fx->app());
        // Must be set before the widget is shown. The screen then counts as visible, so the
        // isVisible() checks below mean something, yet no window appears on the desktop.
        m_screen->setAttribute(Qt::WA_DontShowOnScreen);
        m_screen->resize(size);
        m_screen->show();
        // Runs the posted layout and polish events, so that callers find the widgets with their
        // sizes in place.
        QApplication::processEvents();
        return m_screen.get();
    }

private Q_SLOTS:
    // Runs once before the first test, while init and cleanup run around every test and around
    // every data row of it.
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        // On failure QVERIFY returns from init, so the route below is not set up on a session that
        // did not start.
        QVERIFY(startPeerSession());
        peer->route("GET", "/health", Reply::json(200, kHealthy));
    }
    void cleanup()
    {
        // The screen was built on fx->app(), so it has to go before the session behind it is
        // stopped.
        m_screen.reset();
        stopPeerSession();
    }

    // A keyring behind its unlock prompt: the sign-in form never stands beside the prompt. The
    // window says it waits for the keyring; what the keyring hands over decides what follows.
    void lockedKeyringShowsWaitingInsteadOfTheForm_data()
    {
        QTest::addColumn<bool>("stored");
        // The flag decides what the keyring holds: true puts both tokens in and expects the
        // session's root, false leaves it empty and expects the sign-in form.
        QTest::newRow("a stored session opens") << true;
        QTest::newRow("nothing stored: the form") << false;
    }
    void lockedKeyringShowsWaitingInsteadOfTheForm()
    {
        QFETCH(bool, stored);
        QVERIFY(fx->prefs->setValue(QStringLiteral("token_migrated_to_secure"), true));
        if (stored) {
            fx->secrets->entries.insert(QStringLiteral("access_token"), testsupport::jwtExpiringIn(3600));
            fx->secrets->entries.insert(QStringLiteral("refresh_token"), QStringLiteral("r1"));
        }
        // Has to come before loading starts. Otherwise the reads could finish before the gate
        // exists, and the waiting page would not be seen.
        fx->secrets->holdReads = true;
        // The task is kept and not awaited here: with the reads held it cannot finish, so waiting
        // at this point would hang the test. It is awaited after the release.
        auto loading = fx->tokens().loadFromStorage(true);
        AuthGate gate(fx->app());
        gate.setAttribute(Qt::WA_DontShowOnScreen);
        gate.resize(520, 900);
        gate.show();
        QApplication::processEvents();
        QVERIFY(gate.content());
        // Checking the object name and also searching for a LoginScreen covers both halves of the
        // rule: the waiting page is the content, and no form is hidden elsewhere in the gate.
        QCOMPARE(gate.content()->objectName(), QStringLiteral("auth-keyring-waiting"));
        QVERIFY(!gate.findChild<LoginScreen *>());
        const auto *text = gate.content()->findChild<KitText *>(QStringLiteral("auth-keyring-waiting-text"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("Waiting for your keyring…"));

        // From here the held reads can end. The gate may react a few event loop turns after the
        // load task is done, so the checks below poll for its new content.
        fx->secrets->releaseReads();
        await(std::move(loading));
        if (stored) {
            QTRY_VERIFY(gate.sessionRoot());
        } else {
            QTRY_VERIFY(qobject_cast<LoginScreen *>(gate.content()));
        }
        QVERIFY(gate.content()->objectName() != u"auth-keyring-waiting");
    }

    void unreachableBlocksTheCardUntilRetrySucceeds()
    {
        // The sign-in request gets dropped while the health route still answers 200. The change to
        // unreachable below therefore comes from the failed sign-in itself and not from a health
        // check.
        peer->route("POST", "/auth/login", Reply::drop());
        LoginScreen *s = show();
        // The first health check has to end before the controls are looked at, since their enabled
        // state follows its result.
        QTRY_COMPARE(fx->app().coreHealth().state().value().reachability, CoreReachability::ok);
        for (QWidget *w : centralControls(s))
            QVERIFY(w->isEnabled());
        QVERIFY(!s->unreachableBanner()->isVisible());

        type(s->emailField(), QStringLiteral("ada@example.test"));
        type(s->passwordField(), QStringLiteral("a long password"));
        click(s->primaryButton());
        QTRY_VERIFY(!s->isBusy());
        QCOMPARE(fx->app().coreHealth().state().value().reachability, CoreReachability::unreachable);
        QVERIFY(s->unreachableBanner()->isVisible());
        // The expected text is built from the same health state by the function the app has for
        // it, so this pins that label and state agree, not the wording.
        QCOMPARE(s->messageLabel()->text(), coreUnreachableMessage(fx->app().coreHealth().state().value()));
        for (QWidget *w : centralControls(s))
            QVERIFY2(!w->isEnabled(), w->metaObject()->className());
        // Enter in the password field sends nothing while blocked.
        const int attempts = peer->count("POST", "/auth/login");
        // The count is compared with the one taken just before, so it does not matter how many
        // requests the dropped sign-in made.
        QTest::keyClick(s->passwordField()->input(), Qt::Key_Return);
        QApplication::processEvents();
        QCOMPARE(peer->count("POST", "/auth/login"), attempts);
        // The mode button and the self-hosted switch stay usable.
        QVERIFY(s->modeButton()->isEnabled());
        // The picture is taken of another screen built on the same app. It shares the app's health
        // state, which is not kept in s.
        testsupport::saveScreens(
            QStringLiteral("auth-sign-in-unreachable"), [this] { return new LoginScreen(fx->app()); }, QSize(520, 900));

        // A retry that still fails keeps the card blocked; one that reaches the service frees it.
        peer->route("GET", "/health", Reply::json(503, R"({"code":"DOWN"})"));
        click(s->unreachableBanner()->retryButton());
        // One health request came before this, so the retry makes two. The state was unreachable
        // already, and the next check alone would pass even if the button had sent nothing.
        QTRY_COMPARE(peer->count("GET", "/health"), 2);
        // A 503 is an answer from something, yet it ends in the same state as a dropped request:
        // the service has to report itself healthy to free the card.
        QTRY_COMPARE(fx->app().coreHealth().state().value().reachability, CoreReachability::unreachable);
        QVERIFY(!s->primaryButton()->isEnabled());
        peer->route("GET", "/health", Reply::json(200, kHealthy));
        // The route was changed before this click, so the retry meets the healthy answer. No new
        // sign-in is needed to unblock the controls.
        click(s->unreachableBanner()->retryButton());
        QTRY_COMPARE(fx->app().coreHealth().state().value().reachability, CoreReachability::ok);
        for (QWidget *w : centralControls(s))
            QVERIFY(w->isEnabled());
        QVERIFY(!s->unreachableBanner()->isVisible());
    }

    void rateLimitNoticeLeadsToSignUp()
    {
        // Counts the calls of the hook by reference. The hook takes the place of the real guest
        // start, so no peer route is needed, and it is replaced further down before this variable
        // goes out of scope.
        int starts = 0;
        shellHooks(fx->app()).guestStarter = [&starts]() -> QCoro::Task<auth::GuestStart> {
            ++starts;
            // 91 seconds is one minute and 31 seconds. The notice checked below says 2 minutes, so
            // the odd seconds are not simply cut off, which would promise a retry after 1 minute.
            co_return auth::GuestStart{false, false, std::chrono::seconds(91)};
        };
        LoginScreen *s = show();
        QTRY_VERIFY(s->guestButton()->isEnabled());
        click(s->guestButton());
        QTRY_VERIFY(s->rateLimitNotice());
        QCOMPARE(starts, 1);
        QVERIFY(!s->message()); // a rate limit is the notice, not the status line
        QCOMPARE(s->rateLimitNotice()->text(),
                 QStringLiteral("Too many guest sign-ups from this network. Try again in 2 minutes or create an "
                                "account."));
        QVERIFY(s->rateLimitNotice()->isVisible());
        // This picture needs no sign-in attempt: the notice is built alone, with 360 seconds and a
        // callback that does nothing.
        testsupport::saveScreens(
            QStringLiteral("auth-rate-limit"),
            [] { return new GuestRateLimitNotice(std::chrono::seconds(360), [] {}); }, QSize(420, 90));
        // The click both switches to the sign-up form and takes the notice away, so the checks ask
        // the screen for the notice each time instead of keeping a pointer to it.
        click(s->rateLimitNotice()->createAccountButton());
        QVERIFY(s->isSignUpMode());
        QVERIFY(!s->rateLimitNotice());
        QCOMPARE(s->subtitleText(), QStringLiteral("Create account"));

        // A banned network shows in the status line instead.
        shellHooks(fx->app()).guestStarter = []() -> QCoro::Task<auth::GuestStart> {
            // The second flag marks the ban. No wait is given, so the screen has to choose by the
            // flag between the status line and the rate-limit notice.
            co_return auth::GuestStart{false, true};
        };
        // Goes back from sign-up to the sign-in form first, and then makes the second guest
        // attempt there.
        click(s->modeButton());
        click(s->guestButton());
        QTRY_VERIFY(s->message());
        QVERIFY(!s->rateLimitNotice());
        QCOMPARE(*s->message(), auth::guestStartFailureMessage({false, true}));
    }

    // Client checks stay under their fields and send nothing; an unticked box says so; a server
    // error lands on its field and goes at the first edit of that field.
    void signUpChecksAndServerErrors()
    {
        // The answer used at the very end, once the client checks pass. Its code concerns the
        // username, so the error is expected under that field and not in the status line.
        peer->route("POST", "/auth/register",
                    Reply::json(409, R"({"error":"Username already taken","code":"USERNAME_TAKEN"})"));
        LoginScreen *s = show();
        // The health check ends first: one still running when the pictures below take long would
        // time out and turn the fields off.
        QTRY_VERIFY(fx->app().coreHealth().state().value().reachability == CoreReachability::ok);
        QVERIFY(s->primaryButton()->isEnabled());
        click(s->modeButton());
        QVERIFY(s->usernameField()->isVisible());
        // Each value breaks one rule: "ad" has 2 characters where 3 are needed, "ada@example" has
        // no dot in its domain, and "short" has 5 characters where 8 are needed. The terms box is
        // left unticked as the fourth fault.
        type(s->usernameField(), QStringLiteral("ad"));
        type(s->emailField(), QStringLiteral("ada@example"));
        type(s->passwordField(), QStringLiteral("short"));
        click(s->primaryButton());
        // errorText() is empty when a field has no error. Falling back to an empty string makes a
        // missing error a plain failed comparison, without reading an empty optional.
        QCOMPARE(s->usernameField()->errorText().value_or(QString()),
                 QStringLiteral("Username must be at least 3 characters"));
        QCOMPARE(s->emailField()->errorText().value_or(QString()), QStringLiteral("Enter a valid email address"));
        QCOMPARE(s->passwordField()->errorText().value_or(QString()),
                 QStringLiteral("Password must be at least 8 characters"));
        QVERIFY(s->isTermsRequiredShown());
        QCOMPARE(peer->count("POST", "/auth/register"), 0);
        testsupport::saveScreens(
            QStringLiteral("auth-sign-up-errors"),
            [this] {
                // The screen is not shown yet while this runs, so it is filled through setters and
                // click() and not by synthetic typing. The values are the faulty ones from above,
                // so all four complaints are in the picture.
                auto *screen = new LoginScreen(fx->app());
                screen->modeButton()->click();
                screen->usernameField()->setText(QStringLiteral("ad"));
                screen->emailField()->setText(QStringLiteral("ada@example"));
                screen->passwordField()->setText(QStringLiteral("short"));
                screen->primaryButton()->click();
                return screen;
            },
            QSize(520, 1000));

        // Fixed as the user types (the form revalidates now), but the box is not ticked.
        type(s->usernameField(), QStringLiteral("ada"));
        QTRY_VERIFY(!s->usernameField()->hasError());
        // type() replaces what the field held before: the request body checked below carries this
        // address alone, with nothing left of the earlier "ada@example".
        type(s->emailField(), QStringLiteral("ada@example.test"));
        type(s->passwordField(), QStringLiteral("a long password"));
        click(s->primaryButton());
        QCOMPARE(peer->count("POST", "/auth/register"), 0);
        QVERIFY(s->isTermsRequiredShown());
        // Ticking the box has to clear its complaint at once, without another attempt to send: the
        // next line checks it with no wait in between.
        click(s->termsCheck());
        QVERIFY(!s->isTermsRequiredShown());
        click(s->primaryButton());
        // The count covers the whole test, so one means that the two refused clicks before it sent
        // nothing. It also makes it valid to take the first request on the next line.
        QTRY_COMPARE(peer->count("POST", "/auth/register"), 1);
        const Json body = json::parse(peer->requests("POST", "/auth/register").first().body).value();
        QCOMPARE(body["terms_accepted"], Json(true));
        QCOMPARE(body["email"], Json("ada@example.test"));
        // The refusal is put on its field when the reply has been handled, so the error is read
        // after the screen stops being busy.
        QTRY_VERIFY(!s->isBusy());
        QCOMPARE(s->usernameField()->errorText().value_or(QString()), QStringLiteral("Username already taken"));
        // One more key at the end of the name is enough. The check that follows does not wait, so
        // the server's error has to go during the edit itself and not at the next submit.
        QTest::keyClicks(s->usernameField()->input(), QStringLiteral("2"));
        QVERIFY(!s->usernameField()->hasError());
        QVERIFY(s->isSignUpMode());
    }

    // Registering ends on a plain notice that names the address the link went to, with the
    // password gone; asking for another mail too soon says to wait, with the seconds the service
    // gave; the fields above keep their full boxes.
    void registerEndsOnTheConfirmationNotice()
    {
        // Three scripted answers in the order they are needed: the account is created, the sign-in
        // that the screen then tries by itself is refused as unconfirmed, and the request for
        // another mail is told to wait.
        peer->route("POST", "/auth/register", Reply::json(201, R"({"email_verification_required":true})"));
        peer->route("POST", "/auth/login",
                    Reply::json(403, R"({"error":"Please confirm your email first","code":"EMAIL_NOT_VERIFIED"})"));
        peer->route("POST", "/auth/resend-confirmation",
                    Reply::json(429, R"({"error":"Please wait before asking again","code":"RATE_LIMITED",)"
                                     R"("retry_after_seconds":57})"));
        LoginScreen *s = show(QSize(520, 1100));
        QTRY_VERIFY(s->primaryButton()->isEnabled());
        click(s->modeButton());
        type(s->usernameField(), QStringLiteral("ada"));
        type(s->emailField(), QStringLiteral("ada@example.test"));
        type(s->passwordField(), QStringLiteral("a long password"));
        // Makes the password readable before sending, so that the check further down has a visible
        // state that must have been reset, and not just the field's initial one.
        s->passwordField()->setPasswordVisible(true);
        click(s->termsCheck());
        click(s->primaryButton());
        // The screen goes from registering to signing in without a second click. Waiting for the
        // second request shows that the first was accepted, and the busy check after it covers the
        // last reply.
        QTRY_COMPARE(peer->count("POST", "/auth/login"), 1);
        QTRY_VERIFY(!s->isBusy());
        QCOMPARE(
            s->message().value_or(QString()),
            QStringLiteral("Account created. We sent a confirmation link to ada@example.test. Open it, then sign in."));
        QVERIFY(s->messageIsNotice());
        // The flag above says what kind of message it is; this checks what the reader sees, namely
        // that the label is not painted in the colour for errors.
        QVERIFY(s->messageLabel()->palette().color(QPalette::WindowText) != AppColors::statusText(AppColors::danger()));
        QVERIFY(s->passwordField()->text().isEmpty());
        QVERIFY(!s->passwordField()->isPasswordVisible());

        // The control can be absent, so it is checked before it is used. It appears here because
        // the sign-in was refused for want of confirmation.
        QVERIFY(s->resendControl());
        click(s->resendControl()->button());
        QTRY_VERIFY(s->resendControl()->isFailed());
        // The notice is put together from two parts of the reply: the sentence comes from its
        // error text and the 57 from retry_after_seconds.
        QCOMPARE(s->resendControl()->noticeText(),
                 QStringLiteral("Please wait before asking again. You can ask for another mail in 57 s."));
        QApplication::processEvents();
        // The control and its notice take room in the card. A field lower than its size hint would
        // mean that the layout had found that room by squeezing the fields.
        for (FormField *field : {s->emailField(), s->passwordField()})
            QVERIFY2(field->height() >= field->sizeHint().height(), qPrintable(field->labelText()));
        testsupport::saveScreens(
            QStringLiteral("auth-register-result"),
            [this] {
                // Goes through the whole registration again on a screen of its own, against the
                // same peer. That adds to the request counts, so it has to come after the checks
                // that rely on them.
                auto *screen = new LoginScreen(fx->app());
                screen->modeButton()->click();
                screen->usernameField()->setText(QStringLiteral("ada"));
                screen->emailField()->setText(QStringLiteral("ada@example.test"));
                screen->passwordField()->setText(QStringLiteral("a long password"));
                screen->termsCheck()->click();
                screen->primaryButton()->click();
                // The picture shows whatever is there by then.
                static_cast<void>(QTest::qWaitFor([screen] { return screen->resendControl() != nullptr; }));
                return screen;
            },
            QSize(1100, 720));
    }

    // A wait the service asks for counts down once a second on the context's clock and timers; the
    // button stays off until it has run out, then the notice goes and the button sends again.
    void resendWaitCountsDown()
    {
        peer->route("POST", "/auth/resend-confirmation",
                    Reply::json(429, R"({"error":"Please wait before asking again","code":"RATE_LIMITED",)"
                                     R"("retry_after_seconds":3})"));
        // The timers and the clock value are declared before the control, so they are destroyed
        // after it and the control does not outlive what it counts with.
        testsupport::ManualTimers timers;
        qint64 now = 7000000;
        fx->context->setClock([&now] { return now; });
        ResendConfirmation control(fx->app(), QStringLiteral("ada@example.test"), QStringLiteral("login"));
        control.setAttribute(Qt::WA_DontShowOnScreen);
        control.resize(420, 120);
        control.show();
        click(control.button());
        QTRY_VERIFY(control.isFailed());
        const auto notice = [](int seconds) {
            return QStringLiteral("Please wait before asking again. You can ask for another mail in %1 s.")
                .arg(seconds);
        };
        // Starts at 3. Each turn checks the notice and then moves a second on, giving 2, then 1,
        // and after the third turn nothing is left and the notice is gone.
        for (const int seconds : {3, 2, 1}) {
            QCOMPARE(control.noticeText(), notice(seconds));
            QVERIFY(!control.button()->isEnabled());
            // The clock moves before the timer fires, because the control works out the remaining
            // time from the clock. A timer alone does not take a second off, as the early one
            // below shows.
            now += 1000;
            QVERIFY(timers.fire(std::chrono::seconds(1)));
        }
        QVERIFY(control.noticeText().isEmpty());
        QVERIFY(!control.isFailed());
        QVERIFY(control.button()->isEnabled());
        // Once the wait is over no timer may stay behind, or the control would keep waking up with
        // nothing to count.
        QCOMPARE(timers.activeCount(std::chrono::seconds(1)), 0);

        // A timer that fires early shows the same second and waits for the rest of it.
        click(control.button());
        // Proves that the button really sends again after the wait. The same scripted answer then
        // starts a new countdown of 3 seconds.
        QTRY_COMPARE(peer->count("POST", "/auth/resend-confirmation"), 2);
        QTRY_VERIFY(control.isFailed());
        QCOMPARE(control.noticeText(), notice(3));
        // After 700 ms there are 2300 ms left, which still rounds up to 3. The next timer is set
        // for the missing 300 ms, and when that has passed 2000 ms are left, shown as 2.
        now += 700;
        QVERIFY(timers.fire(std::chrono::seconds(1)));
        QCOMPARE(control.noticeText(), notice(3));
        now += 300;
        QVERIFY(timers.fire(std::chrono::milliseconds(300)));
        QCOMPARE(control.noticeText(), notice(2));
        // The clock refers to the local variable now, so it is taken out of the context before
        // this function ends.
        fx->context->setClock({});
    }

    // The whole card (guest start and the way to sign up included) fits the window without
    // scrolling at the default window size and on a 1280x800 screen.
    void cardFitsTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("default window") << QSize(1100, 720);
        QTest::newRow("1280x800 screen") << QSize(1280, 800);
        QTest::newRow("maximised on 1280x800") << QSize(1280, 752);
    }
    void cardFitsTheWindow()
    {
        QFETCH(QSize, size);
        shellHooks(fx->app()).guestStarter = []() -> QCoro::Task<auth::GuestStart> {
            co_return auth::GuestStart{true};
        };
        // Puts the row of SSO buttons into the card. It adds height, so the fit is measured with
        // the row in place.
        shellHooks(fx->app()).ssoRowFactory = [](LoginScreen *) -> QWidget * { return new SsoButtons(nullptr); };
        LoginScreen *s = show(size);
        QTRY_VERIFY(s->primaryButton()->isEnabled());
        QApplication::processEvents();
        for (QWidget *w : {static_cast<QWidget *>(s->guestButton()), static_cast<QWidget *>(s->modeButton())}) {
            QVERIFY(w->isVisible());
            // A widget that is scrolled out of sight still counts as visible, so its lower edge is
            // measured in the screen's own coordinates. In the first row it must not lie below
            // 720.
            const QPoint bottom = w->mapTo(s, QPoint(0, w->height()));
            QVERIFY2(bottom.y() <= s->height(), qPrintable(QString::number(bottom.y())));
        }
        testsupport::saveScreens(
            QStringLiteral("auth-sign-in-%1x%2").arg(size.width()).arg(size.height()),
            [this] { return new LoginScreen(fx->app()); }, size);
    }

    // The reset form's address field takes the width of its box, not of its empty content.
    void resetFieldTakesTheBoxWidth()
    {
        ForgotPasswordScreen screen(fx->app());
        screen.setAttribute(Qt::WA_DontShowOnScreen);
        screen.resize(1100, 720);
        screen.show();
        QApplication::processEvents();
        auto *field = screen.findChild<FormField *>();
        QVERIFY(field);
        // An empty field that followed its content would be narrow. At a window width of 1100 the
        // box leaves room for well over the 300 pixels asked for here.
        QVERIFY2(field->width() >= 300, qPrintable(QString::number(field->width())));
    }

    // The preview a link opens is left by its cancel button or Escape: the pending join goes and
    // a fresh sign-in gate is the only screen, whatever was below.
    void invitationPageGoesBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("below");
        // Gives four rows: each way to leave, once with another screen underneath and once with
        // the preview as the first route.
        for (const char *how : {"button", "escape"}) {
            QTest::addRow("%s, a screen below", how) << QString::fromLatin1(how) << true;
            QTest::addRow("%s, alone", how) << QString::fromLatin1(how) << false;
        }
    }
    void invitationPageGoesBack()
    {
        QFETCH(QString, how);
        QFETCH(bool, below);
        installModeRoots(fx->app());
        // Has to be set before the preview is pushed, because the route's builder makes the screen
        // from the pending join.
        fx->app().pendingJoin().set(QStringLiteral("lofi"), QStringLiteral("c0de"));
        Navigator nav;
        nav.setAttribute(Qt::WA_DontShowOnScreen);
        nav.resize(520, 900);
        nav.show();
        if (below)
            nav.push({QStringLiteral("below"), [] { return new QWidget; }, RouteTransition::none});
        nav.push({QStringLiteral("join"), [this] { return JoinPreviewScreen::fromPendingJoin(fx->app()); },
                  RouteTransition::none});
        // Ends any running transition, so that current() is the preview itself.
        nav.finishTransitions();
        auto *preview = qobject_cast<JoinPreviewScreen *>(nav.current());
        QVERIFY(preview);
        // No answer for the invitation is scripted, so this waits for loading to end whatever its
        // result. That is why either the cancel or the continue button is accepted below.
        QVERIFY(QTest::qWaitFor([&] { return !preview->isLoading(); }, 10000));
        if (how == QLatin1String("button")) {
            QVERIFY(preview->cancelButton()->isVisible() || preview->continueButton()->isVisible());
            click(preview->cancelButton()->isVisible() ? preview->cancelButton() : preview->continueButton());
        } else {
            QTest::keyClick(preview, Qt::Key_Escape);
        }
        // Leaving may destroy the preview, so from here on the navigator is asked and the old
        // pointer is left alone.
        nav.finishTransitions();
        // Cleared ahead of the checks, since a failing check returns from the function at once.
        shellHooks(fx->app()).modeRoot = nullptr;
        QVERIFY(!fx->app().pendingJoin().isPending());
        // The stack is replaced and not just popped: both "below, join" and "join" alone must end
        // as the one route auth_gate.
        QCOMPARE(nav.routeNames(), QStringList{QStringLiteral("auth_gate")});
        QVERIFY(qobject_cast<AuthGate *>(nav.current()));
    }

    void bannerLayoutAndCountdown()
    {
        testsupport::ManualTimers timers;
        testsupport::app().setTimers(&timers);
        qint64 now = 5000000;
        fx->context->setClock([&now] { return now; });
        EmailVerification &v = fx->context->emailVerification();
        // Stands in for the request and succeeds at once, so the banner's reaction can be tested
        // without a peer route.
        v.setRequestResend([](QString) -> QCoro::Task<> { co_return; });
        v.pendingEmail().set(QStringLiteral("ada@gmail.com"));
        VerifyEmailBannerHost host(*fx->context, new QWidget);
        host.setAttribute(Qt::WA_DontShowOnScreen);
        VerifyEmailBanner *banner = host.banner();
        // The two widths lie on either side of the switch: 599 still needs two rows and 600 is the
        // first width that fits one.
        for (const int width : {599, 600}) {
            host.resize(width, 300);
            host.show();
            QApplication::processEvents();
            QCOMPARE(banner->isOneRow(), width >= 600);
            QVERIFY(banner->inboxButton()->isVisible());
            QCOMPARE(banner->inboxButton()->text(), QStringLiteral("Open Gmail"));
            // One row: the resend button sits beside the close button, else on a row below.
            const auto centreY = [banner](QWidget *w) { return w->mapTo(banner, w->rect().center()).y(); };
            // Compares the centres and not the tops, and allows a difference below 8 pixels, so
            // two buttons of unequal height still count as standing on one row.
            const bool sameRow = std::abs(centreY(banner->resendButton()) - centreY(banner->closeButton())) < 8;
            QCOMPARE(sameRow, width >= 600);
        }
        QCOMPARE(banner->detailText(), QStringLiteral("We sent a link to ada@gmail.com."));

        click(banner->resendButton());
        QTRY_COMPARE(banner->detailText(), QStringLiteral("New link sent to ada@gmail.com. Check spam too."));
        QVERIFY(!banner->resendButton()->isEnabled());
        QCOMPARE(banner->resendButton()->text(), QStringLiteral("Resend in 60s"));
        QVERIFY(banner->isTicking());
        // Of the 60 seconds 800 ms are left, and they show as 1 s because the remainder is rounded
        // up. When those have passed too, the button is free and the ticking stops.
        now += 59200;
        timers.fireNext();
        QCOMPARE(banner->resendButton()->text(), QStringLiteral("Resend in 1s"));
        now += 800;
        timers.fireNext();
        QVERIFY(banner->resendButton()->isEnabled());
        QVERIFY(!banner->isTicking());

        click(banner->closeButton());
        QVERIFY(!banner->isVisible());
        v.showAgain();
        QVERIFY(banner->isVisible());
        // The inbox button depends on the domain of the address: with this one there is no mailbox
        // to offer, so it has to disappear while the banner itself is in use.
        v.pendingEmail().set(QStringLiteral("ada@example.org"));
        QVERIFY(!banner->inboxButton()->isVisible());
        // The manual timers are a local object, so the app has to let go of them before the
        // function ends. Doing it here also keeps them out of the pictures below.
        testsupport::app().setTimers(nullptr);

        // Back to the address with a known mailbox, so the pictures include the inbox button at
        // both widths.
        v.pendingEmail().set(QStringLiteral("ada@gmail.com"));
        for (const int width : {599, 600}) {
            testsupport::saveScreens(
                QStringLiteral("auth-verify-banner-%1").arg(width),
                [this] {
                    auto *page = new VerifyEmailBannerHost(*fx->context, new QWidget);
                    return page;
                },
                QSize(width, 140));
        }
    }

    void screens()
    {
        shellHooks(fx->app()).guestStarter = []() -> QCoro::Task<auth::GuestStart> {
            co_return auth::GuestStart{true};
        };
        // Opened for its effect on the app: once its health state is ok, the screens built for the
        // pictures start from a reachable service.
        show();
        QTRY_COMPARE(fx->app().coreHealth().state().value().reachability, CoreReachability::ok);
        testsupport::saveScreens(
            QStringLiteral("auth-sign-in"), [this] { return new LoginScreen(fx->app()); }, QSize(520, 900));
        testsupport::saveScreens(
            QStringLiteral("auth-resend-control"),
            [this] {
                return new ResendConfirmation(fx->app(), QStringLiteral("ada@example.test"), QStringLiteral("login"));
            },
            QSize(420, 70));
        testsupport::saveScreens(
            QStringLiteral("auth-reset-entry"), [this] { return new ForgotPasswordScreen(fx->app()); },
            QSize(520, 600));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output has to be included after it, where
// the class is complete.
VEBRIN_TEST(TestLoginScreen)
#include "login_screen_test.moc"
