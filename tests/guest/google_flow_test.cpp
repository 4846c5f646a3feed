// Google sign-in through the browser: a fake browser follows (or does not follow) the loopback
// redirect, the scripted peer plays the provider's token endpoint and the central service.
#include <QCryptographicHash>
#include <QtTest>

#include "await.h"
#include "core/api/token_manager.h"
#include "core/auth/auth_support.h"
#include "core/auth/loopback_signin.h"
#include "core/auth/sso_controller.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/services/env.h"
#include "guest/fake_browser.h"
#include "peer_session.h"
#include "test_context.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using testpeer::Reply;
using testsupport::await;

namespace {
// The central service's success body. signsIn() looks for "acc-new" as the stored access token,
// and upgradeOutcomes() parses the same bytes to get the answer it expects, so a change here must
// also be made in the literals that are compared.
const QByteArray kTokens = R"({"access_token":"acc-new","refresh_token":"ref-new"})";
// Must equal the "id-token-1" literal inside the scripted /token replies, since it is checked
// against the credential kept after a 409.
const QString kIdToken = QStringLiteral("id-token-1");
} // namespace

// Each test scripts the peer's routes, tells the fake browser what to do with the opened address,
// builds a controller and runs signInWithGoogle() on it. The redirect goes over a real loopback
// socket, and the token and account requests go to the peer. The controller reports back through
// host callbacks that only record into the fields below or answer from them, so a test sets its
// answers before the run and reads the records after it.
class TestGoogleFlow : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<testsupport::FakeBrowser> browser;
    // Every busy report in order: a run whose host stays shown leaves {true, false}, one whose
    // host goes away leaves {true}.
    QList<bool> busyCalls;
    // An empty optional is recorded like a text, so a message taken back is an entry of its own
    // and not a missing one.
    QList<std::optional<QString>> messages;
    // Stays empty until its callback runs, as upgraded does, so an empty value proves that outcome
    // was not reported.
    std::optional<SsoAccountExists> accountExists;
    std::optional<Json> upgraded;
    bool termsAnswer = true;
    int termsAsked = 0;
    // Read anew on every isShown() call, so a test can flip it while a flow is running.
    bool hostShown = true;

    // The callbacks capture this fixture and read its fields when called, not when built. The peer
    // session must be running already, because fx supplies the application context. Each test
    // keeps the result in a local, so the controller is gone before cleanup() takes the browser
    // and the peer away.
    std::unique_ptr<SsoController> controller(SsoMode mode)
    {
        SsoController::Host host;
        host.isShown = [this] { return hostShown; };
        host.onBusy = [this](bool b) { busyCalls.append(b); };
        host.onMessage = [this](std::optional<QString> m) { messages.append(m); };
        // The body never suspends, so the answer is in the field by the time the call returns its
        // task.
        host.onUpgraded = [this](Json answer) -> QCoro::Task<> {
            upgraded = answer;
            co_return;
        };
        host.onAccountExists = [this](SsoAccountExists info) -> QCoro::Task<> {
            accountExists = info;
            co_return;
        };
        host.confirmTerms = [this]() -> QCoro::Task<bool> {
            ++termsAsked;
            co_return termsAnswer;
        };
        auto c = std::make_unique<SsoController>(fx->app(), mode, host);
        c->init();
        return c;
    }
    // Gives an empty optional both when nothing was ever reported and when the last report cleared
    // the text. A check against std::nullopt therefore means "no text is showing", not "no text
    // was ever shown".
    std::optional<QString> lastMessage() const { return messages.isEmpty() ? std::nullopt : messages.last(); }
    // False when no busy call came at all, so it proves both that the flow reported itself busy
    // and that it let go: {true} fails, {true, false} passes.
    bool busyEnded() const { return !busyCalls.isEmpty() && busyCalls.last() == false; }

private Q_SLOTS:
    // Qt Test runs this before every data row on the same object, so each field a test may change
    // is put back here.
    void init()
    {
        QVERIFY(startPeerSession());
        // The peer's base URL serves both as the central service and as the token endpoint, told
        // apart by path. The authorize address is only recorded and never loaded, so its host need
        // not exist.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), peer->baseUrl()},
                                {QStringLiteral("GOOGLE_DESKTOP_CLIENT_ID"), QStringLiteral("client-1")},
                                {QStringLiteral("GOOGLE_DESKTOP_CLIENT_SECRET"), QStringLiteral("secret-1")},
                                {QStringLiteral("GOOGLE_OAUTH_AUTHORIZE_URL"), QStringLiteral("https://idp.test/auth")},
                                {QStringLiteral("GOOGLE_OAUTH_TOKEN_URL"), peer->baseUrl() + "/token"}});
        // Stored acceptance keeps the terms dialog out of the other tests; termsGate() removes it
        // again.
        QVERIFY(testsupport::app().preferences().setValue(SsoController::kTermsAcceptedPref, true));
        // The constructor installs the launcher and the destructor clears it. The new browser is
        // built before an older one would be destroyed, so the pointer must be empty here, or the
        // old destructor would remove the new launcher. cleanup() sees to that.
        browser = std::make_unique<testsupport::FakeBrowser>();
        busyCalls.clear();
        messages.clear();
        accountExists.reset();
        upgraded.reset();
        termsAnswer = true;
        termsAsked = 0;
        hostShown = true;
    }
    void cleanup()
    {
        browser.reset();
        stopPeerSession();
    }

    void pkce()
    {
        // One nonce is half a verifier: two joined must give 64 lowercase hex digits, inside the
        // 43 to 128 characters PKCE allows.
        const QString verifier = auth::generateNonce() + auth::generateNonce();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(verifier).hasMatch());
        QVERIFY(auth::generateNonce() != auth::generateNonce());
        // SHA-256 of the verifier, base64url without padding.
        QCOMPARE(auth::pkceChallenge(QStringLiteral("dBjftJeZ4CVP-1mB8Ur7L-9TT7zUsmR1-2Rhmo1kPAA")),
                 QStringLiteral("Rww99PQSkhIB1jjOj-jE2Fk9f6jtaoJIj9VMr4pSLf0"));
    }

    // Every failure shows the one error text, starts no session and leaves the buttons enabled.
    void failures_data()
    {
        QTest::addColumn<QString>("redirect"); // "good", "bad state", "no state", "no code", "none"
        QTest::addColumn<Reply>("tokenReply");
        // False for the rows where the user simply comes back to the program: that ends the run
        // quietly, without the error text.
        QTest::addColumn<bool>("message");
        // Zero wherever the redirect yields no usable code, which shows that the state is checked
        // before any code is exchanged.
        QTest::addColumn<int>("tokenRequests");
        QTest::newRow("bad state") << "bad state" << Reply::json(200, "{}") << true << 0;
        QTest::newRow("no state") << "no state" << Reply::json(200, "{}") << true << 0;
        QTest::newRow("no code") << "no code" << Reply::json(200, "{}") << true << 0;
        QTest::newRow("token 500") << "good" << Reply::json(500, R"({"error":"server"})") << true << 1;
        QTest::newRow("no id_token") << "good" << Reply::json(200, R"({"access_token":"x"})") << true << 1;
        // The peer never replies, so this row ends only through the request limit set in
        // failures().
        QTest::newRow("stall") << "good" << Reply::noAnswer() << true << 1;
        // The head ends its lines with a bare LF. It must not count as the redirect, so the flow
        // keeps waiting although the state in it is right.
        QTest::newRow("malformed head") << "malformed" << Reply::json(200, "{}") << false << 0;
        QTest::newRow("return to the app") << "none" << Reply::json(200, "{}") << false << 0;
    }
    void failures()
    {
        QFETCH(QString, redirect);
        QFETCH(Reply, tokenReply);
        QFETCH(bool, message);
        QFETCH(int, tokenRequests);
        peer->route("POST", QStringLiteral("/token"), tokenReply);
        // Scripted to succeed although no row may reach it: a flow that went on by mistake would
        // store a session and fail the last checks.
        peer->route("POST", QStringLiteral("/auth/google"), Reply::json(200, kTokens));
        // Captures this function's locals by reference while the browser lives on until cleanup(),
        // so no address may be opened after the test returns.
        browser->behaviour = [&](const QUrl &) {
            // The browser records the address before it calls this, so query() already sees the
            // state of the current attempt.
            const QByteArray state = browser->query().queryItemValue(QStringLiteral("state")).toLatin1();
            if (redirect == QLatin1String("good"))
                browser->visit(browser->goodTarget());
            else if (redirect == QLatin1String("bad state"))
                browser->visit("/?state=" + state + "x&code=c");
            else if (redirect == QLatin1String("no state"))
                browser->visit("/?code=c");
            else if (redirect == QLatin1String("no code"))
                browser->visit("/?state=" + state + "&error=access_denied");
            else if (redirect == QLatin1String("malformed"))
                browser->visit("GET /?state=" + state + "&code=c HTTP/1.1\nHost: x\n\n", true);
        };
        auto c = controller(SsoMode::signIn);
        // Has to be set before the run starts, and has to stay well below the five seconds
        // QTRY_VERIFY waits by default.
        c->setTokenRequestLimit(300ms); // the stalled token request gives up soon
        // The run is started but not awaited, because two rows need the test to act while the flow
        // is still waiting. The flag turns true only once signInWithGoogle() has returned.
        bool done = false;
        // A captureless lambda: its parameters live in the coroutine's frame, past this statement.
        auto run = [](SsoController *ctl, bool *finished) -> QCoro::Task<> {
            co_await ctl->signInWithGoogle();
            *finished = true;
        }(c.get(), &done);
        QTRY_COMPARE(browser->opened.size(), 1);
        if (redirect == QLatin1String("none") || redirect == QLatin1String("malformed")) {
            // The browser took the foreground; the user comes back without finishing there.
            QTest::qWait(50); // room for the flow to end by itself, which it must not
            QVERIFY(!done);
            // Inactive, then active: the user leaves for the browser and returns, and the return
            // is what ends the wait.
            loopback::Listener::applicationStateChanged(false);
            loopback::Listener::applicationStateChanged(true);
        }
        QTRY_VERIFY(done);
        QCOMPARE(lastMessage(), message ? std::optional(i18n::tr(QStringLiteral("sso_error"))) : std::nullopt);
        QVERIFY(busyEnded());
        // One request even for the 500 and the stall: a failed exchange is not tried again.
        QCOMPARE(peer->requests("POST", QStringLiteral("/token")).size(), tokenRequests);
        QCOMPARE(peer->requests("POST", QStringLiteral("/auth/google")).size(), 0);
        QVERIFY(!testsupport::app().tokens().isAuthenticated());
    }

    // Without a browser the address to open by hand is shown and the wait goes on: coming back to
    // the program ends nothing, and the address opened elsewhere still signs in.
    void noBrowserShowsTheAddressAndKeepsWaiting()
    {
        peer->route("POST", QStringLiteral("/token"), Reply::json(200, R"({"id_token":"id-token-1"})"));
        peer->route("POST", QStringLiteral("/auth/google"), Reply::json(200, kTokens));
        // The launcher still records the address but reports failure and skips behaviour, so the
        // test has to make the visit itself.
        browser->launchFails = true;
        auto c = controller(SsoMode::signIn);
        bool done = false;
        auto run = [](SsoController *ctl, bool *finished) -> QCoro::Task<> {
            co_await ctl->signInWithGoogle();
            *finished = true;
        }(c.get(), &done);
        QTRY_COMPARE(browser->opened.size(), 1);
        // The text comes only after the launcher's answer, later than the recorded address, hence
        // a second wait.
        QTRY_VERIFY(lastMessage().has_value());
        QCOMPARE(*lastMessage(), i18n::trArgs(QStringLiteral("sso_no_browser"),
                                              {{QStringLiteral("url"), browser->opened.first().toString()}}));
        QVERIFY(lastMessage()->contains(QStringLiteral("code_challenge=")));
        // The same two calls end the run in failures(), where a browser did open. Here they must
        // not, as the user may be carrying the address to another device.
        loopback::Listener::applicationStateChanged(false);
        loopback::Listener::applicationStateChanged(true);
        QApplication::processEvents();
        QVERIFY(!done);
        browser->visit(browser->goodTarget());
        QTRY_VERIFY(done);
        QCOMPARE(testsupport::app().tokens().accessToken(), QStringLiteral("acc-new"));
        QCOMPARE(lastMessage(), std::nullopt);
        QVERIFY(busyEnded());
    }

    // The whole road: the URL's parameters, the token request with the verifier of the challenge
    // and the bound redirect address, the identity token sent with the terms, the session stored.
    void signsIn()
    {
        peer->route("POST", QStringLiteral("/token"), Reply::json(200, R"({"id_token":"id-token-1"})"));
        peer->route("POST", QStringLiteral("/auth/google"), Reply::json(200, kTokens));
        // The code holds '/' and '+', which careless encoding would alter, and must reach the
        // token request unchanged.
        browser->behaviour = [&](const QUrl &) { browser->visit(browser->goodTarget("c/1+2")); };
        auto c = controller(SsoMode::signIn);
        await(c->signInWithGoogle());
        QCOMPARE(testsupport::app().tokens().accessToken(), QStringLiteral("acc-new"));
        QCOMPARE(lastMessage(), std::nullopt);
        QVERIFY(busyEnded());
        // value(0) gives an empty array when no visit was made, so the check fails instead of
        // reading out of range.
        QVERIFY(browser->answers.value(0).contains("Access Granted"));

        const QUrl opened = browser->opened.first();
        QCOMPARE(opened.host(), QStringLiteral("idp.test"));
        QStringList keys;
        for (const auto &item : QUrlQuery(opened).queryItems())
            keys.append(item.first);
        // Compared as a list, so the order counts too, and an extra or repeated parameter fails.
        QCOMPARE(keys, (QStringList{"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                    "code_challenge_method", "state"}));
        const QUrlQuery q(opened);
        // Decoded fully because the address travels percent-encoded inside the query; the same
        // decoded form is compared with the token request below.
        const QString redirect = q.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        QVERIFY(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:[0-9]+$")).match(redirect).hasMatch());
        QCOMPARE(q.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), QStringLiteral("openid email profile"));
        QVERIFY(!q.queryItemValue(QStringLiteral("code_challenge")).contains(QLatin1Char('=')));

        // A form body has the same key=value&key=value shape as a URL query, so QUrlQuery can read
        // it.
        const QUrlQuery form(QString::fromUtf8(peer->requests("POST", QStringLiteral("/token")).first().body));
        const auto field = [&](const char *name) { return form.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };
        QCOMPARE(field("code"), QStringLiteral("c/1+2"));
        QCOMPARE(field("client_id"), QStringLiteral("client-1"));
        QCOMPARE(field("client_secret"), QStringLiteral("secret-1"));
        QCOMPARE(field("redirect_uri"), redirect);
        QCOMPARE(field("grant_type"), QStringLiteral("authorization_code"));
        // Hashing the verifier sent now must give the challenge sent earlier, which ties both
        // requests to one attempt.
        QCOMPARE(auth::pkceChallenge(field("code_verifier")), q.queryItemValue(QStringLiteral("code_challenge")));
        const Json body = *json::parse(peer->requests("POST", QStringLiteral("/auth/google")).first().body);
        QCOMPARE(body, (Json{{"id_token", "id-token-1"}, {"terms_accepted", true}}));
    }

    // Without an earlier acceptance the terms dialog comes first; refused, no browser opens.
    void termsGate_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("refused") << false;
        QTest::newRow("accepted") << true;
    }
    void termsGate()
    {
        QFETCH(bool, accept);
        QVERIFY(testsupport::app().preferences().remove(SsoController::kTermsAcceptedPref));
        termsAnswer = accept;
        peer->route("POST", QStringLiteral("/token"), Reply::json(200, R"({"id_token":"id-token-1"})"));
        peer->route("POST", QStringLiteral("/auth/google"), Reply::json(200, kTokens));
        browser->behaviour = [&](const QUrl &) { browser->visit(browser->goodTarget()); };
        auto c = controller(SsoMode::signIn);
        await(c->signInWithGoogle());
        // Asked exactly once in both rows; the stored flag below shows that only an acceptance is
        // remembered.
        QCOMPARE(termsAsked, 1);
        QCOMPARE(browser->opened.size(), accept ? 1 : 0);
        QCOMPARE(testsupport::app().preferences().flag(SsoController::kTermsAcceptedPref), accept);
        QCOMPARE(testsupport::app().tokens().isAuthenticated(), accept);
        // Refusing the terms is a choice and not an error, so no text may remain.
        QCOMPARE(lastMessage(), std::nullopt);
    }

    // The upgrade finds the identity on another account; signing in instead yields its tokens,
    // through a second browser run when the first identity token was spent (401).
    void accountExistsThenSignInInstead_data()
    {
        QTest::addColumn<bool>("spent");
        QTest::addColumn<QByteArray>("refusal");
        QTest::addColumn<QString>("masked");
        QTest::newRow("masked") << false << QByteArray(R"({"code":"ACCOUNT_EXISTS","masked_email":"a***@x.test"})")
                                << "a***@x.test";
        QTest::newRow("no masked_email, token spent") << true << QByteArray(R"({"code":"ACCOUNT_EXISTS"})") << "";
    }
    void accountExistsThenSignInInstead()
    {
        QFETCH(bool, spent);
        QFETCH(QByteArray, refusal);
        QFETCH(QString, masked);
        // The guest claim in the token is what the isGuest() check at the end relies on.
        await(testsupport::app().tokens().setTokens(testsupport::makeJwt({{"sub", "g1"}, {"guest", true}}), "r0"));
        peer->route("POST", QStringLiteral("/token"), Reply::json(200, R"({"id_token":"id-token-1"})"));
        peer->route("POST", QStringLiteral("/auth/upgrade/google"), Reply::json(409, refusal));
        // The one-time replies are used up before the lasting one set below. The spent row runs:
        // 401, refresh, 401, second browser run, 200. That makes three /auth/google requests and
        // two opened addresses, against one of each when the token is still good.
        if (spent) {
            // The client refreshes once on 401 and tries again before it gives up.
            for (int i = 0; i < 2; ++i)
                peer->routeOnce("POST", QStringLiteral("/auth/google"), Reply::json(401, R"({"code":"TOKEN_USED"})"));
            peer->route("POST", QStringLiteral("/auth/refresh"),
                        Reply::json(200, json::dump(Json{{"access_token", testsupport::makeJwt({{"sub", "g1"}, {"guest", true}})},
                                                         {"refresh_token", "r1"}})));
        }
        peer->route("POST", QStringLiteral("/auth/google"), Reply::json(200, kTokens));
        browser->behaviour = [&](const QUrl &) { browser->visit(browser->goodTarget()); };
        auto c = controller(SsoMode::upgradeGuest);
        await(c->signInWithGoogle());
        QVERIFY(accountExists);
        QVERIFY(!upgraded);
        QCOMPARE(accountExists->maskedEmail, masked);
        QCOMPARE(accountExists->credential.idToken, kIdToken);
        // Tries the kept identity token first, which is why the unspent row opens no second
        // browser.
        const std::optional<TokenPair> pair = await(accountExists->signInInstead());
        QCOMPARE(pair, std::optional(TokenPair{"acc-new", "ref-new"}));
        QCOMPARE(browser->opened.size(), spent ? 2 : 1);
        QCOMPARE(peer->requests("POST", QStringLiteral("/auth/google")).size(), spent ? 3 : 1);
        // The pair is handed back, not stored: the guest session stays until the dialog switches.
        QVERIFY(testsupport::app().tokens().isGuest());
        QVERIFY(busyEnded());
    }

    // NOT_GUEST counts as an accepted upgrade with an empty answer; the host gone mid-flow still
    // hears of the upgrade but no busy or message calls.
    void upgradeOutcomes_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("closeHost");
        QTest::addColumn<Json>("answer");
        QTest::newRow("upgraded") << Reply::json(200, kTokens) << false << *json::parse(kTokens);
        // The error body is not passed on: the host gets an empty object.
        QTest::newRow("NOT_GUEST") << Reply::json(400, R"({"code":"NOT_GUEST"})") << false << Json::object();
        QTest::newRow("host closed") << Reply::json(200, kTokens) << true << *json::parse(kTokens);
    }
    void upgradeOutcomes()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, closeHost);
        QFETCH(Json, answer);
        peer->route("POST", QStringLiteral("/token"), Reply::json(200, R"({"id_token":"id-token-1"})"));
        peer->route("POST", QStringLiteral("/auth/upgrade/google"), reply);
        browser->behaviour = [&](const QUrl &) {
            // Flipped while the address is being opened, after busy was reported and before the
            // redirect arrives, so the closing busy call is the one left out.
            if (closeHost)
                hostShown = false;
            browser->visit(browser->goodTarget());
        };
        auto c = controller(SsoMode::upgradeGuest);
        await(c->signInWithGoogle());
        // Holds for the closed host as well: the account has changed on the server, so the upgrade
        // is reported whether or not the host is shown.
        QCOMPARE(upgraded, std::optional(answer));
        QCOMPARE(busyCalls, (closeHost ? QList<bool>{true} : QList<bool>{true, false}));
    }
};

VEBRIN_TEST(TestGoogleFlow)
#include "google_flow_test.moc"
