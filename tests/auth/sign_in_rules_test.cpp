// The rules behind the sign-in screens: refusal texts, the sign-up checks and where a refused
// registration lands, the failure forms of a sign-in, the webmail inbox of an address, what the
// confirmation watcher makes of an account, and the resend cooldown.
#include <QtTest>

#include <memory>

#include "await.h"
#include "core/api/api_errors.h"
#include "core/auth/auth_flows.h"
#include "core/auth/email_verification.h"
#include "core/auth/sign_in_rules.h"
#include "core/context/app_context.h"
#include "core/services/app_mode.h"
#include "core/shell/core_health.h"
#include "log_capture.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using auth::SignUpField;

namespace {
// Builds the exception that the refusal tests feed to the rules. An empty code means the server
// sent none: the body then gets no "code" key and the optional stays unset, which differs from an
// empty string. The body is taken by value, so adding the key never changes the caller's object.
ApiException refusal(qint64 status, const QString &code, Json body = Json::object(), QString error = QString())
{
    // The code goes into the body as well as into its own argument, so a rule finds the same
    // answer whichever of the two it reads.
    if (!code.isEmpty())
        body["code"] = code.toStdString();
    return ApiException(status, std::move(error), code.isEmpty() ? std::nullopt : std::optional<QString>(code),
                        std::nullopt, body);
}
} // namespace

// Each slot ending in _data fills a table, and the slot of the same name without that ending runs
// once for each of its rows. QtTest finds the pairs by name alone, so both halves must be renamed
// together.
class TestSignInRules : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;

private Q_SLOTS:
    // QtTest calls this before every row, not just once per slot, so pending addresses, dismissals
    // and health state set by one row don't reach the next.
    void init() { fx = std::make_unique<testsupport::SessionFixture>(); }
    // Drops the fixture before the next init. Without it, the assignment there would build the new
    // session while the old one was still alive.
    void cleanup() { fx.reset(); }

    // The body column is JSON text that the test parses. The resend column says whether the
    // refusal counts as an unconfirmed address; just the first row expects true.
    void refusalTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("resend");
        // The general answer, expected wherever status and code do not form a known pair.
        const QString invalid = QStringLiteral("Invalid email or password");
        QTest::newRow("unconfirmed") << 403 << "EMAIL_NOT_VERIFIED"
                                     << "{}"
                                     << "Please confirm your email before signing in." << true;
        // Reason and contact are trimmed before they go into the sentence: " spam " becomes
        // "spam", and the blanks around the address vanish.
        QTest::newRow("banned, reason and contact")
            << 403 << "ACCOUNT_BANNED"
            << R"({"reason":" spam ","contact_email":" appeals@example.test "})"
            << "This account is banned: spam To contest the ban, write to appeals@example.test." << false;
        // A contact of two blanks trims to nothing and counts as absent, so the sentence about
        // contesting the ban is left out.
        QTest::newRow("banned, reason only") << 403 << "ACCOUNT_BANNED"
                                             << R"({"reason":"spam","contact_email":"  "})"
                                             << "This account is banned: spam" << false;
        // An empty reason removes the colon too: the text reads "banned." and goes straight on to
        // the contact sentence.
        QTest::newRow("banned, contact only") << 403 << "ACCOUNT_BANNED"
                                              << R"({"reason":"","contact_email":"a@b.c"})"
                                              << "This account is banned. To contest the ban, write to a@b.c." << false;
        // A reason of the wrong JSON type must neither throw nor show up as "7"; it is handled
        // like a missing one.
        QTest::newRow("banned, a reason that is not text") << 403 << "ACCOUNT_BANNED"
                                                           << R"({"reason":7})"
                                                           << "This account is banned." << false;
        QTest::newRow("network") << 403 << "IP_BANNED"
                                 << "{}"
                                 << "Sign-in from this network is blocked for now. Try again later or from another "
                                    "connection."
                                 << false;
        // The code alone is not enough. With 401 instead of 403 the same ban code gives the
        // general text, and the reason in the body is not shown.
        QTest::newRow("banned code with 401") << 401 << "ACCOUNT_BANNED"
                                              << R"({"reason":"spam"})" << invalid << false;
        QTest::newRow("unconfirmed code with 401") << 401 << "EMAIL_NOT_VERIFIED"
                                                   << "{}" << invalid << false;
        // The opposite case: status 403 alone is not enough either, the code has to be a known
        // one.
        QTest::newRow("403 other code") << 403 << "FORBIDDEN"
                                        << "{}" << invalid << false;
        // The empty code makes refusal() leave the code out altogether, so these rows cover
        // servers that answer with a bare status.
        for (const int status : {400, 401, 429, 500})
            QTest::newRow(qPrintable(QStringLiteral("status %1").arg(status))) << status << ""
                                                                               << "{}" << invalid << false;
    }
    void refusalTexts()
    {
        // QFETCH finds a column by its name, and the type must be exactly the one given to
        // addColumn; a mismatch stops the test at run time, not at compile time.
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, body);
        QFETCH(QString, text);
        QFETCH(bool, resend);
        // The rows leave the code out of their JSON because refusal() adds it here. A row with
        // "{}" and "IP_BANNED" ends up with a body holding just that code.
        const ApiException e = refusal(status, code, Json::parse(body.toStdString()));
        QCOMPARE(auth::signInRefusedMessage(e), text);
        QCOMPARE(auth::isEmailNotVerified(e), resend);
    }

    // A failure that is neither a refusal nor a transport failure names itself; a transport
    // failure marks the central service unreachable.
    void signInFailureForms()
    {
        // The three cases share this health state, so their order matters. The transport failure
        // comes last because it turns the state to unreachable, which would spoil the two checks
        // for ok.
        CoreHealth &health = fx->app().coreHealth();
        // make_exception_ptr keeps the concrete exception type, so signInFailure can tell the
        // kinds apart although nothing is thrown here.
        const auth::SignInOutcome refused = auth::signInFailure(
            fx->app(), std::make_exception_ptr(refusal(401, QStringLiteral("INVALID_CREDENTIALS"))));
        // The enums are compared as int so that a mismatch prints both numbers.
        QCOMPARE(int(refused.failure), int(auth::FailureKind::refused));
        QCOMPARE(refused.message, QStringLiteral("Invalid email or password"));
        QCOMPARE(health.state().value().reachability, CoreReachability::ok); // it answered

        // A plain runtime_error gets "Error: " in front of its what() text. It says nothing about
        // the server, so reachability has to stay ok.
        const auth::SignInOutcome other =
            auth::signInFailure(fx->app(), std::make_exception_ptr(std::runtime_error("disk full")));
        QCOMPARE(int(other.failure), int(auth::FailureKind::other));
        QCOMPARE(other.message, QStringLiteral("Error: disk full"));
        QCOMPARE(health.state().value().reachability, CoreReachability::ok);

        // For a transport failure the kind carries the whole result: the message stays empty and
        // "Connection refused" is not handed on as text.
        const auth::SignInOutcome transport = auth::signInFailure(
            fx->app(), std::make_exception_ptr(NetworkException(QStringLiteral("Connection refused"))));
        QCOMPARE(int(transport.failure), int(auth::FailureKind::transport));
        QVERIFY(transport.message.isEmpty());
        QCOMPARE(health.state().value().reachability, CoreReachability::unreachable);
    }

    // An empty error column means the address is accepted. The rows mostly sit on the edges of the
    // rule: blank input, the place of the @ and the dot, and the length limit.
    void emailRule_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        const QString invalid = QStringLiteral("Enter a valid email address");
        QTest::newRow("empty") << ""
                               << "Enter your email";
        // Trimming comes before the check for emptiness, so three blanks ask for an address
        // instead of calling it invalid.
        QTest::newRow("blank") << "   "
                               << "Enter your email";
        // One character before the @ and one on each side of the dot is the least that passes.
        QTest::newRow("shortest") << "a@b.c"
                                  << "";
        QTest::newRow("surrounded by blanks") << "  a@b.c  "
                                              << "";
        QTest::newRow("no dot after @") << "a@bc" << invalid;
        // The address does contain a dot, but it stands before the @; the rule wants one in the
        // domain.
        QTest::newRow("dot only before @") << "a.b@c" << invalid;
        QTest::newRow("starts with @") << "@b.c" << invalid;
        QTest::newRow("ends with @") << "ab.c@" << invalid;
        QTest::newRow("no @") << "ab.c" << invalid;
        const QString domain = QStringLiteral("@example.org"); // 12
        // The domain part is 12 characters long, so 242 + 12 = 254 is the longest accepted
        // address, and the next row with 243 + 12 = 255 is the first refused one.
        QTest::newRow("254") << QString(242, QLatin1Char('a')) + domain << "";
        QTest::newRow("255") << QString(243, QLatin1Char('a')) + domain << invalid;
    }
    void emailRule()
    {
        QFETCH(QString, value);
        QFETCH(QString, error);
        // The rule returns no value for a good address; value_or turns that into the empty string
        // used in the table.
        QCOMPARE(auth::emailFieldError(value).value_or(QString()), error);
    }

    // The accepted length runs from 8 to 256, both included. The rows stand on each limit and one
    // character beyond it.
    void passwordRule_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << ""
                               << "Password must be at least 8 characters";
        QTest::newRow("7") << QString(7, QLatin1Char('x')) << "Password must be at least 8 characters";
        QTest::newRow("8") << QString(8, QLatin1Char('x')) << "";
        // Four letters and four blanks make 8. If the rule trimmed as the address rule does, 4
        // would remain and the password would be refused.
        QTest::newRow("blanks count") << QStringLiteral("  abcd  ") << "";
        QTest::newRow("256") << QString(256, QLatin1Char('x')) << "";
        QTest::newRow("257") << QString(257, QLatin1Char('x')) << "Password is too long";
    }
    void passwordRule()
    {
        QFETCH(QString, value);
        QFETCH(QString, error);
        QCOMPARE(auth::passwordFieldError(value).value_or(QString()), error);
    }

    // A known code picks the form field and the text. Without a code, a 409 is sorted by its error
    // text, and what is left over belongs to no field. The field travels as int, so the column
    // needs no metatype of its own.
    void registerRefusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("username taken") << 409 << "USERNAME_TAKEN"
                                        << "" << int(SignUpField::username) << "Username already taken"
                                        << "USERNAME_TAKEN";
        QTest::newRow("email taken") << 409 << "EMAIL_TAKEN"
                                     << "" << int(SignUpField::email) << "Email already registered"
                                     << "EMAIL_TAKEN";
        QTest::newRow("username invalid") << 400 << "USERNAME_INVALID"
                                          << "" << int(SignUpField::username) << "Username must be 3-32 characters"
                                          << "USERNAME_INVALID";
        QTest::newRow("email invalid") << 400 << "EMAIL_INVALID"
                                       << "" << int(SignUpField::email) << "Enter a valid email address"
                                       << "EMAIL_INVALID";
        QTest::newRow("password short") << 400 << "PASSWORD_TOO_SHORT"
                                        << "" << int(SignUpField::password) << "Password must be at least 8 characters"
                                        << "PASSWORD_TOO_SHORT";
        // A missing password shows the same text as a short one, but the analytics reason keeps
        // the two codes apart.
        QTest::newRow("password required")
            << 400 << "PASSWORD_REQUIRED"
            << "" << int(SignUpField::password) << "Password must be at least 8 characters"
            << "PASSWORD_REQUIRED";
        QTest::newRow("password long") << 400 << "PASSWORD_TOO_LONG"
                                       << "" << int(SignUpField::password) << "Password is too long"
                                       << "PASSWORD_TOO_LONG";
        // No code, so the error text decides. The search ignores case: "USERNAME" in capitals
        // still leads to the user name field. The reason becomes "409_duplicate" as there is no
        // code to report.
        QTest::newRow("409 naming the user name")
            << 409 << ""
            << "That USERNAME exists" << int(SignUpField::username) << "Username already taken"
            << "409_duplicate";
        // A 409 whose text does not mention the user name is put down to the email field, and the
        // field's own wording replaces the server's "Duplicate".
        QTest::newRow("409 otherwise") << 409 << ""
                                       << "Duplicate" << int(SignUpField::email) << "Email already registered"
                                       << "409_duplicate";
        // A code with no field of its own shows the server's text unchanged, while the code still
        // serves as the analytics reason.
        QTest::newRow("other code, server text")
            << 400 << "TERMS_REQUIRED"
            << "The terms must be accepted" << int(SignUpField::none) << "The terms must be accepted"
            << "TERMS_REQUIRED";
        // With neither code nor text, both results are built from the status: "Error: 500" for the
        // user and "http_500" for analytics.
        QTest::newRow("no text") << 500 << ""
                                 << "" << int(SignUpField::none) << "Error: 500"
                                 << "http_500";
    }
    void registerRefusals()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, error);
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, reason);
        const auth::RegisterRefusal r = auth::registerRefusal(refusal(status, code, Json::object(), error));
        QCOMPARE(int(r.field), field);
        QCOMPARE(r.text, text);
        QCOMPARE(r.analyticsReason, reason);
    }

    // An empty label means that no inbox link is offered for the address.
    void inboxOfAddress_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("label");
        QTest::newRow("gmail") << "a@gmail.com"
                               << "Gmail";
        // Case and the blanks around the domain are ignored, so " GoogleMail.COM " is looked up as
        // googlemail.com.
        QTest::newRow("googlemail, case and blanks") << "a@ GoogleMail.COM "
                                                     << "Gmail";
        QTest::newRow("hotmail") << "a@hotmail.com"
                                 << "Outlook";
        QTest::newRow("msn") << "a@msn.com"
                             << "Outlook";
        QTest::newRow("outlook country domain") << "a@outlook.de"
                                                << "Outlook";
        // The country part may itself have two pieces: "co.uk" after "live" is accepted just as
        // "de" is after "outlook".
        QTest::newRow("live country domain") << "a@live.co.uk"
                                             << "Outlook";
        QTest::newRow("ymail") << "a@ymail.com"
                               << "Yahoo Mail";
        QTest::newRow("yahoo country domain") << "a@yahoo.fr"
                                              << "Yahoo Mail";
        QTest::newRow("proton") << "a@pm.me"
                                << "Proton Mail";
        // The domain starts after the last @, here example.org, which is not listed. The gmail.com
        // in the middle must not win.
        QTest::newRow("last @ counts") << "a@gmail.com@example.org"
                                       << "";
        QTest::newRow("unlisted") << "a@example.org"
                                  << "";
        // A listed domain has to match as a whole: mail.gmail.com ends with gmail.com and still
        // gets no link.
        QTest::newRow("brand in a sub-domain") << "a@mail.gmail.com"
                                               << "";
        // Without an @ there is no domain, even if the whole text looks like a listed one.
        QTest::newRow("no @") << "gmail.com"
                              << "";
    }
    void inboxOfAddress()
    {
        QFETCH(QString, email);
        QFETCH(QString, label);
        const auto link = auth::inboxFor(email);
        // A missing link compares as a null QString, which Qt treats as equal to the empty label
        // in the table.
        QCOMPARE(link ? link->label : QString(), label);
        if (link)
            QVERIFY(link->url.startsWith(QLatin1String("https://")));
    }

    // The pending column is the address that waits for confirmation, empty if none does. An
    // address waits only if the flag is literally false and the account is not a guest.
    void applyAccount_data()
    {
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("pending");
        QTest::newRow("unconfirmed") << R"({"email":"a@b.c","email_verified":false})"
                                     << "a@b.c";
        // During a change of address, the new one is the one to confirm, so it goes before
        // "email". A blank one, as in the next row, falls back to "email".
        QTest::newRow("pending address first, trimmed")
            << R"({"email":"a@b.c","pending_email":"  new@b.c ","email_verified":false})"
            << "new@b.c";
        QTest::newRow("blank pending address") << R"({"email":"a@b.c","pending_email":"  ","email_verified":false})"
                                               << "a@b.c";
        QTest::newRow("no address") << R"({"email_verified":false})"
                                    << "";
        QTest::newRow("confirmed") << R"({"email":"a@b.c","email_verified":true})"
                                   << "";
        // A missing flag is not read as unconfirmed, so an answer without it raises no request to
        // confirm.
        QTest::newRow("flag absent") << R"({"email":"a@b.c"})"
                                     << "";
        // The number 0 is not taken for false; only a JSON boolean counts.
        QTest::newRow("flag not a boolean") << R"({"email":"a@b.c","email_verified":0})"
                                            << "";
        QTest::newRow("guest") << R"({"email":"a@b.c","email_verified":false,"is_guest":true})"
                               << "";
    }
    void applyAccount()
    {
        QFETCH(QString, me);
        QFETCH(QString, pending);
        EmailVerification &v = fx->context->emailVerification();
        // An address found in no row is set first, so the result must come from apply. In the rows
        // that expect nothing, this shows that apply clears an old address and does not merely
        // leave the field alone.
        v.pendingEmail().set(QStringLiteral("before@b.c"));
        v.dismiss();
        v.apply(Json::parse(me.toStdString()));
        QCOMPARE(v.pendingEmail().value().value_or(QString()), pending);
        QVERIFY(v.dismissed().value()); // apply leaves the dismissal alone
    }

    // Seconds are rounded up, so the countdown reaches 0 only once the time is really over: 59,200
    // ms shows 60 and a single millisecond shows 1. A time in the past gives 0, not a negative
    // number.
    void cooldownSeconds_data()
    {
        QTest::addColumn<qint64>("leftMs");
        QTest::addColumn<int>("seconds");
        QTest::newRow("59.2 s") << qint64(59200) << 60;
        QTest::newRow("60 s") << qint64(60000) << 60;
        QTest::newRow("1 ms") << qint64(1) << 1;
        QTest::newRow("over") << qint64(0) << 0;
        QTest::newRow("past") << qint64(-5000) << 0;
    }
    void cooldownSeconds()
    {
        QFETCH(qint64, leftMs);
        QFETCH(int, seconds);
        // The end time comes first, then the current time. For the last row that is 995000 against
        // 1000000, and the result is held at 0.
        QCOMPARE(EmailVerification::secondsLeft(1000000 + leftMs, 1000000), seconds);
        // With no end time set there is no cooldown, whatever the clock says.
        QCOMPARE(EmailVerification::secondsLeft(std::nullopt, 1000000), 0);
    }

    // The cooldown starts before the request, so a failed one counts; a second resend inside it
    // sends nothing; sign-out clears it.
    void resendHonoursTheCooldown()
    {
        // The clock lambda holds this variable by reference, so time moves only when the test
        // changes it, and a minute passes without waiting.
        qint64 now = 1000000;
        fx->context->setClock([&now] { return now; });
        EmailVerification &v = fx->context->emailVerification();
        QStringList sent;
        bool fail = true;
        // The address is recorded before the throw, so failed attempts are counted in the list
        // too. The co_return makes the lambda a coroutine; its exception surfaces when the task is
        // awaited.
        v.setRequestResend([&sent, &fail](QString email) -> QCoro::Task<> {
            sent.append(email);
            if (fail)
                throw NetworkException(QStringLiteral("Connection refused"));
            co_return;
        });
        // With no address waiting, resend sends nothing and starts no cooldown either. If it did,
        // the next resend would be held back.
        testsupport::await(v.resend()); // nothing waits yet
        QVERIFY(sent.isEmpty());
        v.pendingEmail().set(QStringLiteral("a@b.c"));
        // The failure passes through resend to the caller, and the cooldown set before it stays:
        // it ends at 1000000 + 60000 = 1060000.
        QVERIFY_THROWS_EXCEPTION(NetworkException, testsupport::await(v.resend()));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(v.resendCooldownUntil().value(), std::optional<qint64>(now + 60000));
        now += 800;
        QCOMPARE(v.secondsLeft(), 60); // 59.2 s left
        // The request would succeed from here on, so a list that still holds one entry proves that
        // the cooldown held the resend back.
        fail = false;
        testsupport::await(v.resend());
        QCOMPARE(sent.size(), 1);
        // 800 + 59200 = 60000, so the clock stands exactly on the end of the cooldown. At that
        // moment resending is allowed again.
        now += 59200;
        testsupport::await(v.resend());
        QCOMPARE(sent, QStringList({QStringLiteral("a@b.c"), QStringLiteral("a@b.c")}));
        // Dismissed first, so that clear has all three to undo: the address, the dismissal and the
        // cooldown.
        v.dismiss();
        v.clear();
        QVERIFY(!v.pendingEmail().value() && !v.dismissed().value() && !v.resendCooldownUntil().value());
    }

    // On a self-hosted server the central account is not asked for: no request and no log line
    // about a disabled central service; back on the central service it is asked again.
    void noAccountRefreshOnASelfHostedServer()
    {
        EmailVerification &v = fx->context->emailVerification();
        int fetched = 0;
        // Counts the requests for the account and answers with an unconfirmed address, so a
        // refresh that does ask shows up both in the counter and in pendingEmail.
        v.setFetchMe([&fetched]() -> QCoro::Task<Json> {
            ++fetched;
            co_return Json{{"email", "a@b.c"}, {"email_verified", false}};
        });
        // The capture starts before the mode changes and is read at the very end, so it covers
        // both refreshes.
        testsupport::LogCapture log;
        fx->app().mode().enterOffgrid();
        testsupport::await(v.refresh());
        QCOMPARE(fetched, 0);
        QVERIFY(!v.pendingEmail().value());
        testsupport::app().mode().reset();
        testsupport::await(v.refresh());
        QCOMPARE(fetched, 1);
        QCOMPARE(v.pendingEmail().value(), std::optional<QString>(QStringLiteral("a@b.c")));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QLatin1String("EmailVerification")), qPrintable(line));
    }

    // A short wait never shows as 0 minutes: 30 s gives 1 and 91 s gives 2, while an exact 360 s
    // stays at 6. The result is capped at 1440, one day; 200000 s would otherwise come to more
    // than 3333 minutes.
    void guestWaitInMinutes_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("minutes");
        QTest::newRow("30 s") << qint64(30) << 1;
        QTest::newRow("91 s") << qint64(91) << 2;
        QTest::newRow("360 s") << qint64(360) << 6;
        QTest::newRow("200000 s") << qint64(200000) << 1440;
    }
    void guestWaitInMinutes()
    {
        QFETCH(qint64, seconds);
        QFETCH(int, minutes);
        QCOMPARE(auth::guestWaitMinutes(std::chrono::seconds(seconds)), minutes);
    }
};

// The .moc include has to follow the class: with Q_OBJECT in a .cpp file, the generated code needs
// the full class definition in the same translation unit.
VEBRIN_TEST(TestSignInRules)
#include "sign_in_rules_test.moc"
