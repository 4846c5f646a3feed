// Guests and Google sign-in end to end: the program's own guest start, upgrade and Google flow
// against the local service, with a fake browser that walks the service's pretend sign-in page
// to the program's loopback listener.
#include <QNetworkAccessManager>

#include "core/api/api_config.h"
#include "core/auth/guest_auth.h"
#include "core/auth/sso_controller.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/services/messaging/drafts.h"
#include "guest/fake_browser.h"
#include "localsvc_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {

http::Result browse(const QUrl &url)
{
    return testsupport::FakeBrowser::browse(url);
}

// The program as it starts against the service: its clients, and the environment file the run
// script writes (the service's address and its identity provider).
struct Program
{
    // The environment is put in place before the mode is reset and the clients are made, so that
    // they start from this service's address. Build it after the fixture, as the tests do: it is
    // then destroyed first, while the service still exists.
    explicit Program(ServiceFixture &fx)
    {
        QHash<QString, QString> values{{QStringLiteral("CORE_SERVER_URL"), fx.base()}};
        // Each line is NAME=value, cut at the first equals sign. The second section runs to the
        // end, so a value may hold more of them: A=b=c gives the name A and the value b=c.
        for (const QString &line : fx.service->identityProviderEnv())
            values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        EnvFile::setForTesting(values);
        testsupport::app().mode().reset();
        await(ApiConfig::initApiClients(fx.session.app()));
        // A failed store only warns and the test goes on, so look for this line first when a
        // Google sign-in stops early.
        if (!testsupport::app().preferences().setValue(SsoController::kTermsAcceptedPref, true))
            qWarning("the accepted terms were not stored");
    }
    // The environment values and the app's mode are shared by the tests in this process. Without
    // this, a later test could still find the address of a service that is gone. Tokens and the
    // stored terms are not undone here.
    ~Program()
    {
        EnvFile::unload();
        testsupport::app().mode().reset();
    }
};

// What the controller reported through its host. busy keeps the whole sequence, while the others
// keep the last value. An empty upgraded or exists means that callback never ran, but an empty
// message can also mean that the controller cleared it.
struct Outcome
{
    QList<bool> busy;
    std::optional<QString> message;
    std::optional<Json> upgraded;
    std::optional<SsoAccountExists> exists;
};

// The callbacks hold a reference to out, so it must outlive the controller. The tests declare the
// Outcome first, which makes it the later of the two to be destroyed.
std::unique_ptr<SsoController> controllerFor(AppContext &app, SsoMode mode, Outcome &out)
{
    SsoController::Host host;
    host.onBusy = [&out](bool b) { out.busy.append(b); };
    host.onMessage = [&out](std::optional<QString> m) { out.message = m; };
    // The co_return is what makes this a coroutine, as the Task return type needs. It just records
    // the answer and does not store the new tokens, so a test that wants them in use calls
    // setTokens itself.
    host.onUpgraded = [&out](Json answer) -> QCoro::Task<> {
        out.upgraded = answer;
        co_return;
    };
    // Keeps the whole info, including its signInInstead, so the test can choose that way later.
    host.onAccountExists = [&out](SsoAccountExists info) -> QCoro::Task<> {
        out.exists = info;
        co_return;
    };
    return std::make_unique<SsoController>(app, mode, host);
}

} // namespace

// Each test builds its own ServiceFixture and, except for tokenEndpointChecks, a Program on top of
// it. That one talks to the identity provider directly and needs no running program.
class TestLocalSvcGuestGoogle : public QObject
{
    Q_OBJECT

    static void walkPretendPage(testsupport::FakeBrowser &browser, const QString &address)
    {
        browser.walkPretendPage(address);
    }

private Q_SLOTS:
    // The limit per network: the refusal's wait becomes the notice's minutes; it holds half an hour
    // on and lifts an hour on.
    void guestLimit()
    {
        ServiceFixture fx;
        Program program(fx);
        fx.service->setGuestLimit(2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(await(guest::continueAsGuest(fx.session.app(), QStringLiteral("auth_screen"))),
                     guest::succeeded());
        const GuestStart refused = await(guest::continueAsGuest(fx.session.app(), QStringLiteral("auth_screen")));
        QVERIFY(refused.retryAfter);
        // The window is an hour. The ten seconds of slack below it allow for the time the requests
        // themselves take.
        QVERIFY(*refused.retryAfter > std::chrono::seconds(3590) && *refused.retryAfter <= std::chrono::seconds(3600));
        // The wait may already be a little under the hour: 3595 seconds is 59.9 minutes and must
        // still read as 60, so cutting off the fraction would break this.
        QCOMPARE(auth::guestStartFailureMessage(refused),
                 QStringLiteral("Too many guest sign-ups from this network. Try again in 60 minutes or create an "
                                "account."));
        // Half an hour on the window still holds, and its end has not moved.
        *fx.clock.shiftMs = 1800 * 1000;
        // The shift is a distance from the real time in milliseconds, not a step added to the last
        // one; the 3601 seconds set further down replace these 1800.
        const GuestStart stillRefused = await(guest::continueAsGuest(fx.session.app(), QStringLiteral("auth_screen")));
        QVERIFY(stillRefused.retryAfter);
        // 3600 less 1800 leaves 1800. Had the refused attempt started the window again, the wait
        // would be back near 3600.
        QVERIFY(*stillRefused.retryAfter > std::chrono::seconds(1790) &&
                *stillRefused.retryAfter <= std::chrono::seconds(1800));
        *fx.clock.shiftMs = 3601 * 1000;
        // One second past the hour, the same network may start a guest again.
        QCOMPARE(await(guest::continueAsGuest(fx.session.app(), QStringLiteral("auth_screen"))), guest::succeeded());

        // With a limit of 0 even the first start is refused, and the refusal still carries a wait.
        fx.service->setGuestLimit(0);
        QVERIFY(await(guest::continueAsGuest(fx.session.app(), QStringLiteral("join_link"))).retryAfter);
        // Raised again so that the limit has room and the next refusal comes from the ban.
        fx.service->setGuestLimit(5);
        // The range holds the loopback addresses, which is where the program's requests to the
        // local service come from.
        QVERIFY(fx.service->banNetwork(QStringLiteral("127.0.0.0/8")));
        const GuestStart banned = await(guest::continueAsGuest(fx.session.app(), QStringLiteral("join_link")));
        // A ban has its own result and its own notice, unlike the limit, whose refusal names a
        // time to try again.
        QCOMPARE(banned, guest::bannedStart());
        QCOMPARE(auth::guestStartFailureMessage(banned), i18n::tr(QStringLiteral("login_network_blocked")));
    }

    // Continue as guest (with a generated avatar), then upgrade: the refreshed token no longer
    // says guest, and a second upgrade is refused as NOT_GUEST.
    void continueAsGuestThenUpgrade()
    {
        ServiceFixture fx;
        Program program(fx);
        QCOMPARE(await(guest::continueAsGuest(fx.session.app(), QStringLiteral("auth_screen"))), guest::succeeded());
        TokenManager &tokens = testsupport::app().tokens();
        QVERIFY(tokens.isGuest());
        const Json me = await(fx.session.session().api().coreApi->get(QStringLiteral("/profiles/me")));
        QCOMPARE(me["is_guest"], Json(true));
        // The avatar is generated, so the test checks where it is stored and not its exact
        // address.
        QVERIFY(json::text(me["avatar_url"]).value_or(QString()).contains(QStringLiteral("/uploads/")));

        // The same body serves both upgrades, so what differs the second time is the account,
        // which is no longer a guest's.
        const Json body{{"email", "grace@example.test"},
                        {"username", "grace"},
                        {"password", "a long password"},
                        {"terms_accepted", true}};
        const Json answer = await(fx.session.session().api().coreApi->post(QStringLiteral("/auth/upgrade"), body));
        QCOMPARE(answer["email_verification_required"], Json(true));
        QVERIFY(tokens.isGuest()); // the session's token is the guest's until it is refreshed
        QVERIFY(await(guest::dropGuestClaim(fx.session.app())));
        QVERIFY(!tokens.isGuest());
        QCOMPARE(refusalOf(fx.session.session().api().coreApi->post(QStringLiteral("/auth/upgrade"), body)),
                 std::make_pair(qint64(409), QStringLiteral("NOT_GUEST")));
    }

    // Google sign-in: the browser walks the pretend page to the loopback listener; the same
    // address signs in to the same account the next time.
    void googleSignIn()
    {
        ServiceFixture fx;
        Program program(fx);
        testsupport::FakeBrowser browser;
        // Mixed case on purpose: the address must come back in lower case in the check of
        // currentEmail below.
        walkPretendPage(browser, QStringLiteral("Lin@Example.test"));
        Outcome out;
        auto controller = controllerFor(fx.session.app(), SsoMode::signIn, out);
        controller->init();
        await(controller->signInWithGoogle());
        QCOMPARE(out.message, std::nullopt);
        // Exactly one rise and one fall. A busy state left on, or announced twice, would fail
        // here.
        QCOMPARE(out.busy, (QList<bool>{true, false}));
        // value(0) gives an empty answer when the browser got none, so the check fails instead of
        // reading past the end.
        QVERIFY(browser.answers.value(0).contains("Access Granted"));
        QCOMPARE(browser.pagesSeen, 1);
        TokenManager &tokens = testsupport::app().tokens();
        QVERIFY(tokens.isAuthenticated() && !tokens.isGuest());
        const QString first = *tokens.currentUserId();
        QCOMPARE(tokens.currentEmail(), QStringLiteral("lin@example.test"));

        // Signed out first, so the id compared below can only come from the second sign-in.
        await(tokens.clearTokens(QStringLiteral("test")));
        await(controller->signInWithGoogle());
        QCOMPARE(tokens.currentUserId(), first);
        // Counts both sign-ins: the second one opened the browser again and was not answered from
        // the first.
        QCOMPARE(browser.opened.size(), 2);
    }

    // A guest upgrades with Google; with an address whose account was made with Google before the
    // service answers ACCOUNT_EXISTS with the masked address, and signing in instead switches
    // sessions.
    void googleUpgradeAndAccountExists()
    {
        ServiceFixture fx;
        Program program(fx);
        TokenManager &tokens = testsupport::app().tokens();
        testsupport::FakeBrowser browser;
        // This first sign-in makes the account that the guest's upgrade runs into later. The
        // browser keeps the same address until it is pointed at a new one further down.
        walkPretendPage(browser, QStringLiteral("ada@example.test"));
        Outcome made;
        auto signIn = controllerFor(fx.session.app(), SsoMode::signIn, made);
        signIn->init();
        await(signIn->signInWithGoogle());
        const QString adaId = tokens.currentUserId().value_or(QString());
        QVERIFY(!adaId.isEmpty());
        await(tokens.clearTokens(QStringLiteral("test")));

        QCOMPARE(await(guest::continueAsGuest(fx.session.app(), QStringLiteral("auth_screen"))), guest::succeeded());
        Outcome out;
        auto controller = controllerFor(fx.session.app(), SsoMode::upgradeGuest, out);
        await(controller->signInWithGoogle());
        // The two outcomes exclude each other: when the account exists, the guest must not have
        // been upgraded as well.
        QVERIFY(out.exists);
        QVERIFY(!out.upgraded);
        QCOMPARE(out.exists->maskedEmail, QStringLiteral("a***@example.test"));
        // This fetches the other account's tokens but doesn't put them to use. The guest stays
        // signed in until switchCoreSession is called with the pair.
        const std::optional<TokenPair> pair = await(out.exists->signInInstead());
        QVERIFY(pair);
        QVERIFY(tokens.isGuest());
        const DraftKey draft = DraftKey::channel(QStringLiteral("s1"), QStringLiteral("channel-1"));
        testsupport::session().drafts().save(draft, QStringLiteral("the guest's draft"));
        // The key is taken while the guest is signed in, so the check after the switch looks for
        // the guest's own entry, even if load() would by then look under another key.
        const QString draftKey = testsupport::session().drafts().keyFor(draft);
        // Shows that the draft really was stored; without this, its absence after the switch would
        // prove nothing.
        QVERIFY(fx.session.app().preferences().contains(draftKey));
        await(guest::switchCoreSession(fx.session.app(), pair->first, pair->second));
        // The session is asked for again after the switch instead of being held in a reference
        // from before, which might no longer be the current one.
        QCOMPARE(testsupport::session().drafts().load(draft), std::nullopt);
        QVERIFY(!testsupport::app().preferences().contains(draftKey));
        QCOMPARE(tokens.currentUserId(), adaId);
        QVERIFY(!tokens.isGuest());

        // A fresh guest with a fresh address: upgraded, the answer's tokens drop the claim.
        await(tokens.clearTokens(QStringLiteral("test")));
        QCOMPARE(await(guest::continueAsGuest(fx.session.app(), QStringLiteral("auth_screen"))), guest::succeeded());
        // Kept to show that the upgrade turns this same account into a full one and doesn't make a
        // second.
        const QString guestId = *tokens.currentUserId();
        walkPretendPage(browser, QStringLiteral("new@example.test"));
        Outcome upgraded;
        auto second = controllerFor(fx.session.app(), SsoMode::upgradeGuest, upgraded);
        await(second->signInWithGoogle());
        QVERIFY(upgraded.upgraded);
        const Json &answer = *upgraded.upgraded;
        // Until this line the program still holds the guest's tokens, since the callback only
        // recorded the answer.
        await(tokens.setTokens(*json::text(answer["access_token"]), *json::text(answer["refresh_token"])));
        QCOMPARE(tokens.currentUserId(), guestId);
        QVERIFY(!tokens.isGuest());
        QCOMPARE(tokens.currentEmail(), QStringLiteral("new@example.test"));
    }

    // The identity provider's token endpoint checks the verifier, the redirect and the secret; a
    // code is good for one attempt.
    void tokenEndpointChecks()
    {
        ServiceFixture fx;
        QHash<QString, QString> idp;
        for (const QString &line : fx.service->identityProviderEnv())
            idp.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        // PKCE allows a verifier of 43 to 128 characters, so 64 plain letters are valid and need
        // no escaping.
        const QString verifier = QString(64, QLatin1Char('a'));
        // The S256 form: the SHA-256 of the verifier in URL-safe base64 without padding, which
        // turns 32 bytes into 43 characters.
        const QString challenge =
            QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        // Asks for a code with the controller's own query on the provider's address. The login
        // hint names the account, so no page has to be walked. A refusal comes back as text such
        // as "status 400", which lets the caller compare it like a code.
        const auto codeFor = [&](const QString &redirect) {
            QUrl url(idp.value(QStringLiteral("GOOGLE_OAUTH_AUTHORIZE_URL")));
            url.setQuery(SsoController::authorizationUrl(idp.value(QStringLiteral("GOOGLE_DESKTOP_CLIENT_ID")),
                                                         redirect, challenge, QStringLiteral("st"))
                             .query() +
                         QStringLiteral("&login_hint=x%40example.test"));
            // The redirect is read and not followed, so nothing has to listen on the port it
            // names.
            const http::Result r = browse(url);
            return r.status == 302 ? QUrlQuery(QUrl::fromEncoded(r.header("location"))).queryItemValue("code")
                                   : QStringLiteral("status %1").arg(r.status);
        };
        // A redirect away from the loopback address is refused before a code exists.
        QCOMPARE(codeFor(QStringLiteral("http://evil.example:80")), QStringLiteral("status 400"));
        const auto exchange = [&](const QString &code, const QString &v, const QString &redirect,
                                  const QString &secret) {
            std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
            QNetworkRequest req{QUrl(idp.value(QStringLiteral("GOOGLE_OAUTH_TOKEN_URL")))};
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
            QUrlQuery form;
            form.addQueryItem("grant_type", "authorization_code");
            form.addQueryItem("client_id", idp.value(QStringLiteral("GOOGLE_DESKTOP_CLIENT_ID")));
            form.addQueryItem("client_secret", secret);
            form.addQueryItem("code", code);
            form.addQueryItem("code_verifier", v);
            form.addQueryItem("redirect_uri", QString::fromLatin1(QUrl::toPercentEncoding(redirect)));
            return await(http::send(client.get(), req, "POST", form.toString(QUrl::FullyEncoded).toUtf8(),
                                    std::chrono::seconds(10)))
                .status;
        };
        const QString redirect = QStringLiteral("http://127.0.0.1:4000");
        const QString secret = idp.value(QStringLiteral("GOOGLE_DESKTOP_CLIENT_SECRET"));
        // Each of these three attempts takes a fresh code and changes one value, so a refusal
        // can't be blamed on a used code. Here the verifier doesn't match the challenge.
        QCOMPARE(exchange(codeFor(redirect), QString(64, QLatin1Char('b')), redirect, secret), 400);
        // The port alone differs, which is enough: the redirect must be the one the code was asked
        // for with.
        QCOMPARE(exchange(codeFor(redirect), verifier, QStringLiteral("http://127.0.0.1:4001"), secret), 400);
        // A wrong secret answers 401 and not 400, which tells a client that isn't recognised from
        // a bad code.
        QCOMPARE(exchange(codeFor(redirect), verifier, redirect, QStringLiteral("guess")), 401);
        // Held in a variable because the same code is sent twice: the first exchange succeeds and
        // the second, alike in each field, is refused.
        const QString code = codeFor(redirect);
        QCOMPARE(exchange(code, verifier, redirect, secret), 200);
        QCOMPARE(exchange(code, verifier, redirect, secret), 400);
    }
};

VEBRIN_TEST(TestLocalSvcGuestGoogle)
#include "guest_google_test.moc"
