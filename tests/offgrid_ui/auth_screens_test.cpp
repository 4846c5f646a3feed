// The sign-in, registration and forced password-change screens, typed into and clicked against a
// scripted self-hosted server: local checks and their bounds, the server's refusals, a claim
// opened by a refused claim token, the warning for plain http, and the forced screen that neither
// Escape nor a pop removes.
#include <QPushButton>

#include "kit/controls/toasts/toast_messenger.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/services/app_mode.h"
#include "core/services/offgrid_server_store.h"
#include "features/auth/offgrid/offgrid_change_password_screen.h"
#include "features/auth/offgrid/offgrid_widgets.h"
#include "features/auth/offgrid/server_auth_screens.h"
#include "offgrid_ui_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace ogtest;
using testpeer::Reply;

namespace {
// Builds the server description from the JSON a server would send, without any request. Screens
// can therefore be opened for addresses that nobody answers on, as plainHttpWarning() does.
OffgridServerInfo infoFor(const QString &url, const QString &mode = QStringLiteral("invite"), bool claim = false)
{
    return OffgridServerInfo::fromJson(url, *json::parse(infoJson(mode, claim)));
}
} // namespace

class TestOffgridAuthScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The limits are tested in pairs, at the bound and one beyond it: names of 3 and 32 pass while
    // 2 and 33 fail, and a password of 256 passes while 7 and 257 fail. The shared `p8` is the
    // shortest password allowed, so in the rows about names only the name can be wrong.
    void registrationChecksAndRefusals_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation"); // "=" for the password
        QTest::addColumn<QString>("invite");
        QTest::addColumn<QString>("claim");
        QTest::addColumn<QString>("field");   // the field with a message; empty when the request goes out
        QTest::addColumn<QString>("message");
        const QString p8(8, QLatin1Char('p'));
        QTest::newRow("name of 2") << "open" << "ab" << p8 << "=" << "" << "" << "username" << "Username must be 3-32 characters";
        QTest::newRow("name of 3") << "open" << "abc" << p8 << "=" << "" << "" << "" << "";
        QTest::newRow("name of 32") << "open" << QString(32, 'n') << p8 << "=" << "" << "" << "" << "";
        QTest::newRow("name of 33") << "open" << QString(33, 'n') << p8 << "=" << "" << "" << "username" << "Username must be 3-32 characters";
        // Six characters are typed but two are left after trimming, so the length check must work
        // on the trimmed name.
        QTest::newRow("blanks do not count") << "open" << "  ab  " << p8 << "=" << "" << "" << "username" << "Username must be 3-32 characters";
        QTest::newRow("password of 7") << "open" << "abc" << QString(7, 'p') << "=" << "" << "" << "password" << "Password must be at least 8 characters";
        QTest::newRow("password of 256") << "open" << "abc" << QString(256, 'p') << "=" << "" << "" << "" << "";
        QTest::newRow("password of 257") << "open" << "abc" << QString(257, 'p') << "=" << "" << "" << "password" << "Password is too long";
        QTest::newRow("confirmation differs") << "open" << "abc" << p8 << "other123" << "" << "" << "confirm" << "Passwords do not match";
        // The invite is a single blank, which has to count as missing just as an empty field
        // would.
        QTest::newRow("invite missing") << "invite" << "abc" << p8 << "=" << " " << "" << "invite_code" << "An invite code is required on this server";
        QTest::newRow("invite given") << "invite" << "abc" << p8 << "=" << "AbC12" << "" << "" << "";
        // A claim token takes the place of the invite: on a server that asks for invites, this row
        // must still get past the local checks with the invite left empty.
        QTest::newRow("claim instead of invite") << "invite" << "abc" << p8 << "=" << "" << "tok" << "" << "";
    }
    void registrationChecksAndRefusals()
    {
        QFETCH(QString, mode);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, invite);
        QFETCH(QString, claim);
        QFETCH(QString, field);
        QFETCH(QString, message);
        Env env;
        // Every request that goes out is refused as a taken name, so nothing signs in.
        env.peer.route("POST", QStringLiteral("/auth/register"),
                       Reply::json(409, R"({"error":"That name is in use","code":"USERNAME_TAKEN","field":"username"})"));
        // The server description offers a claim in every row, so the claim field can be opened,
        // and no invite is handed over, so the invite field holds only what the row types.
        auto *screen = env.show(
            new ServerRegisterScreen(env.fx.app(), infoFor(env.peer.baseUrl(), mode, true), QString()));
        type(screen->usernameField(), username);
        type(screen->passwordField(), password);
        type(screen->confirmField(), confirmation == QLatin1String("=") ? password : confirmation);
        // In the "open" rows the invite field is not shown and is skipped. The later check on
        // "invite_code" expects it to be missing from the request there.
        if (screen->inviteField()->isVisible())
            type(screen->inviteField(), invite);
        // The button is a toggle, so it is pressed only when the field is closed; pressing it on
        // an open field would hide it again.
        if (!claim.isEmpty()) {
            if (!screen->showsClaim())
                click(screen->claimToggle());
            type(screen->claimField(), claim);
        }
        click(screen->submitButton());
        if (!field.isEmpty()) {
            // Under its field only, once.
            QCOMPARE(screen->errorText(), QString());
            const QHash<QString, FormField *> fields{{"username", screen->usernameField()},
                                                     {"password", screen->passwordField()},
                                                     {"confirm", screen->confirmField()},
                                                     {"invite_code", screen->inviteField()}};
            // The local checks answer during the click itself, so the message is read without
            // waiting.
            QCOMPARE(fields.value(field)->errorText(), std::optional<QString>(message));
            QTest::qWait(50); // room for a request, which must not be sent
            QCOMPARE(env.peer.count("POST", QStringLiteral("/auth/register")), 0);
            // Fixing the value takes the error away as it is typed.
            const QHash<QString, QString> fixes{{"username", "abc"},
                                                {"password", QString(8, 'p')},
                                                {"confirm", screen->passwordField()->text()},
                                                {"invite_code", "AbC12"}};
            // type() clears the field and enters a valid value for the very field that failed. For
            // the confirmation that is the text now in the password field, because any other text
            // would still differ.
            type(fields.value(field), fixes.value(field));
            QVERIFY(!fields.value(field)->hasError());
            // Rows refused locally end here. What follows is for rows with an empty `field`
            // column, whose request does reach the server.
            return;
        }
        QVERIFY(env.peer.waitForRequests("POST", QStringLiteral("/auth/register"), 1));
        QTRY_VERIFY(!screen->isBusy());
        const Json body = *json::parse(env.peer.requests("POST", QStringLiteral("/auth/register")).first().body);
        // The name is sent without its outer blanks. The two optional keys must be left out when
        // they have no value and not be sent empty: the row "claim instead of invite" sends
        // claim_token and no invite_code.
        QCOMPARE(json::text(body["username"]).value_or(QString()), username.trimmed());
        QCOMPARE(body.contains("invite_code"), !invite.trimmed().isEmpty() && mode == QLatin1String("invite"));
        QCOMPARE(body.contains("claim_token"), !claim.isEmpty());
        QCOMPARE(screen->errorText(), QString());
        // The refusal names the field it concerns, so its text belongs under that field and the
        // general error line stays empty.
        QCOMPARE(screen->usernameField()->errorText(), std::optional<QString>(QStringLiteral("That name is in use")));
        type(screen->usernameField(), QStringLiteral("abcd"));
        QVERIFY(!screen->usernameField()->hasError());
    }

    void refusedClaimOpensTheClaimField()
    {
        Env env;
        env.peer.route("POST", QStringLiteral("/auth/register"),
                       Reply::json(403, R"({"error":"Bad claim token","code":"CLAIM_INVALID","field":"claim_token"})"));
        // An invite code is handed over so that the local check for one passes and the request
        // goes out. The claim field starts closed although the server offers a claim.
        auto *screen = env.show(new ServerRegisterScreen(env.fx.app(), infoFor(env.peer.baseUrl(), "invite", true),
                                                         QStringLiteral("AbC12")));
        QVERIFY(!screen->showsClaim());
        type(screen->usernameField(), QStringLiteral("owner"));
        type(screen->passwordField(), QStringLiteral("a long password"));
        type(screen->confirmField(), QStringLiteral("a long password"));
        click(screen->submitButton());
        // The refusal concerns a field the user cannot see yet, so the screen has to open it;
        // otherwise the message would stand under a hidden field.
        QTRY_VERIFY(screen->showsClaim());
        QVERIFY(screen->claimField()->isVisible());
        QCOMPARE(screen->errorText(), QString());
        QCOMPARE(screen->claimField()->errorText(), std::optional<QString>(QStringLiteral("Bad claim token")));
    }

    void loginRefusals_data()
    {
        // Status 0 is the test's own sign for a server that cannot be reached; loginRefusals()
        // then uses a closed port and sets no route.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // The reply's text is just "x", so the expected message can only come from the screen's
        // own wording for the code. For an unknown code the server's text is shown, and if that is
        // empty the credentials message stands in.
        QTest::newRow("locked") << 423 << QByteArray(R"({"error":"x","code":"ACCOUNT_LOCKED"})")
                                << "Too many failed attempts. Try again later.";
        QTest::newRow("disabled") << 403 << QByteArray(R"({"error":"x","code":"ACCOUNT_DISABLED"})")
                                  << "This account is disabled";
        QTest::newRow("bad credentials") << 401 << QByteArray(R"({"error":"x","code":"INVALID_CREDENTIALS"})")
                                         << "Invalid username or password";
        QTest::newRow("other code") << 400 << QByteArray(R"({"error":"Server says no","code":"WHATEVER"})")
                                    << "Server says no";
        QTest::newRow("no message") << 400 << QByteArray(R"({"error":"","code":"WHATEVER"})")
                                    << "Invalid username or password";
        // A success status is not enough: the body lacks a token the screen needs, so it must be
        // treated as a failed sign-in.
        QTest::newRow("answer without tokens") << 200 << QByteArray(R"({"access_token":"a"})")
                                               << "invalid auth response";
        QTest::newRow("unreachable") << 0 << QByteArray() << "Couldn't connect to 127.0.0.1";
    }
    void loginRefusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        Env env;
        QString url = env.peer.baseUrl();
        if (status == 0)
            url = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
        else
            env.peer.route("POST", QStringLiteral("/auth/login"), Reply::json(status, body));
        auto *screen = env.show(new ServerLoginScreen(env.fx.app(), infoFor(url), QString()));
        // Empty fields never reach the server.
        click(screen->submitButton());
        // The answer is there at once, with no wait. The body checked at the end is that of the
        // first request received, so a request sent for the empty fields would be found out there.
        QCOMPARE(screen->errorText(), QStringLiteral("Invalid username or password"));
        // The name is typed with blanks around it and must be sent as "ada", while the blank
        // inside the password has to be kept.
        type(screen->usernameField(), QStringLiteral(" ada "));
        type(screen->passwordField(), QStringLiteral("secret pw"));
        // Return in the password field has to submit just like the button. The busy state is
        // checked before any events run, so it must be set as soon as the form is submitted.
        QTest::keyClick(screen->passwordField()->input(), Qt::Key_Return);
        QVERIFY(screen->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isBusy(), 8000);
        QCOMPARE(screen->errorText(), message);
        QVERIFY(screen->registerButton()->isEnabled());
        // With status 0 the peer received nothing, so there is no request whose body could be
        // read.
        if (status) {
            const Json sent = *json::parse(env.peer.requests("POST", QStringLiteral("/auth/login")).first().body);
            QCOMPARE(sent, (Json{{"username", "ada"}, {"password", "secret pw"}}));
        }
        QVERIFY(testsupport::app().mode().value() == AppMode::core); // nothing was activated
    }

    void loginPrefillsTheSavedName()
    {
        Env env;
        const QString url = env.peer.baseUrl();
        OffgridBookmark saved;
        saved.url = url;
        saved.username = QStringLiteral("ada");
        // The bookmark is stored under the same address the login screen is opened for, and before
        // the screen is built, because the name is expected in the field straight away.
        env.fx.app().offgridServers().upsertNow(saved);
        auto *screen = env.show(new ServerLoginScreen(env.fx.app(), infoFor(url), QString()));
        QCOMPARE(screen->usernameField()->text(), QStringLiteral("ada"));
    }

    void plainHttpWarning_data()
    {
        // These addresses are never contacted: the screens are only shown and nothing is
        // submitted. The warning must follow from the address alone.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("warned");
        QTest::newRow("https") << "https://chat.example.org" << false;
        QTest::newRow("http to a name") << "http://chat.example.org" << true;
        // A private network address still gets the warning, because the password crosses a network
        // in plain text. The loopback rows below do not, as their traffic stays on the machine.
        QTest::newRow("http to a LAN address") << "http://192.168.1.20:8080" << true;
        QTest::newRow("http to loopback v4") << "http://127.0.0.1:8080" << false;
        QTest::newRow("http to loopback v6") << "http://[::1]:8080" << false;
        QTest::newRow("http to localhost") << "http://localhost:8080" << false;
    }
    void plainHttpWarning()
    {
        QFETCH(QString, url);
        QFETCH(bool, warned);
        Env env;
        // Each screen is checked before the next one is shown, because isVisible() is true only
        // while a widget is really on display.
        auto *login = env.show(new ServerLoginScreen(env.fx.app(), infoFor(url, "open"), QString()));
        QCOMPARE(login->plainHttpWarning()->isVisible(), warned);
        auto *reg = env.show(new ServerRegisterScreen(env.fx.app(), infoFor(url, "open"), QString()));
        QCOMPARE(reg->plainHttpWarning()->isVisible(), warned);
    }

    void forcedChangeStaysUntilDone()
    {
        Env env;
        // The token store is set to this server before the tokens go in, so the change request
        // further down can carry them; the last check looks for the Bearer header.
        env.fx.tokens().initForServer(env.peer.baseUrl());
        testsupport::await(env.fx.tokens().setTokens(testsupport::jwtExpiringIn(3600), QStringLiteral("r1")));
        testsupport::await(ApiConfig::setCurrentCommunityBaseUrl(env.fx.session(), env.peer.baseUrl()));
        ToastMessenger::install(env.window.get());
        // Gives a pop something to return to, so that the refused pop() below is down to the
        // forced screen and not to an empty stack.
        env.navigator->push({QStringLiteral("below"), [] { return new QWidget; }, RouteTransition::none});
        auto *screen = new OffgridChangePasswordScreen(env.fx.app(), CommunityTarget::atUrl(env.peer.baseUrl()), true);
        env.show(screen);
        QVERIFY(!env.navigator->pop());
        // Escape is sent both to a field and to the screen itself, since a line edit could deal
        // with the key differently from the page around it.
        QTest::keyClick(screen->currentField()->input(), Qt::Key_Escape);
        QTest::keyClick(screen, Qt::Key_Escape);
        QCOMPARE(env.navigator->current(), screen);

        // Local checks: bounds 8 and 256, and the confirmation; none reaches the server.
        const QList<std::pair<QString, QString>> local{{QString(7, 'x'), "Password must be at least 8 characters"},
                                                       {QString(257, 'x'), "Password is too long"}};
        type(screen->currentField(), QStringLiteral("temporary"));
        // Both fields get the same text, so the confirmation matches and only the length can be
        // wrong. The 8 against 9 characters that follow turn this round: the length is fine and
        // only the confirmation differs.
        for (const auto &[pw, msg] : local) {
            type(screen->newField(), pw);
            type(screen->confirmField(), pw);
            click(screen->submitButton());
            QCOMPARE(screen->errorText(), msg);
        }
        type(screen->newField(), QString(8, 'x'));
        type(screen->confirmField(), QString(9, 'x'));
        click(screen->submitButton());
        QCOMPARE(screen->errorText(), QStringLiteral("Passwords do not match"));
        QCOMPARE(env.peer.count("POST", QStringLiteral("/auth/change-password")), 0);

        // A wrong current password is refused and the screen stays.
        env.peer.routeOnce("POST", QStringLiteral("/auth/change-password"),
                           Reply::json(400, R"({"error":"x","code":"INVALID_CREDENTIALS"})"));
        // The first request meets the one-time refusal and later ones get this success, so the
        // same form can be submitted twice with different results.
        env.peer.route("POST", QStringLiteral("/auth/change-password"), Reply::json(200, R"({"ok":true})"));
        // 256 characters is the longest password allowed, one less than the length refused above,
        // so this one has to be sent.
        type(screen->newField(), QString(256, 'y'));
        type(screen->confirmField(), QString(256, 'y'));
        click(screen->submitButton());
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isBusy(), 8000);
        QCOMPARE(screen->errorText(), QStringLiteral("Current password is incorrect"));
        QCOMPARE(env.navigator->current(), screen);

        QSignalSpy shown(ToastMessenger::of(env.window.get()), &ToastMessenger::toastShown);
        // Nothing is typed again: the refusal must have left the three fields as they were. The
        // spy is already attached, so the toast shown on success is counted.
        click(screen->submitButton());
        // On success the screen takes itself off the stack, although pop() from outside was
        // refused. A single remaining route shows that it went and that nothing was put in its
        // place.
        QTRY_COMPARE_WITH_TIMEOUT(env.navigator->depth(), 1, 8000);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.first().first().toString(), QStringLiteral("Password changed"));
        // The last request is the accepted one. The new password has to arrive in full, with its
        // 256 characters not cut, next to the current password typed at the start.
        const Json sent = *json::parse(env.peer.requests("POST", QStringLiteral("/auth/change-password")).last().body);
        QCOMPARE(sent, (Json{{"current_password", "temporary"}, {"new_password", QString(256, 'y')}}));
        QVERIFY(env.peer.requests("POST", QStringLiteral("/auth/change-password")).last().header("authorization").startsWith("Bearer "));
    }
};

VEBRIN_TEST(TestOffgridAuthScreens)
#include "auth_screens_test.moc"
