// The self-hosted listener of the local service over TLS, its certificate pinned by the program's
// TrustStore, and its accounts.
#include <QSslConfiguration>

#include "core/api/trust_store.h"
#include "core/api/ws_client.h"
#include "localsvc_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

// Two routes lead to the server: bare requests that carry a token given by hand, and the program's
// ApiClient and WsClient, which take theirs from the test app's token session. The first test
// learns the certificate from a refused connection and pins it; the second pins it straight from
// the fixture and then lives through a server's first hours, from the claim to a password change,
// each step using accounts and tokens of the steps before.
class TestLocalSvcSelfHosted : public QObject
{
    Q_OBJECT
    QSslConfiguration originalDefault;

private Q_SLOTS:
    void initTestCase()
    {
        // Taken before the pinning is installed; cleanup() sets it again after each test.
        originalDefault = QSslConfiguration::defaultConfiguration();
        installCertificatePinning([]() -> TrustStore & { return testsupport::app().trustStore(); });
    }
    void cleanup() { QSslConfiguration::setDefaultConfiguration(originalDefault); }

    // The order is the point: refused while unknown, pinned from what the refusal recorded, then
    // accepted.
    void infoOverTlsWithPinnedCertificate()
    {
        ServiceFixture fx;
        const QString base = fx.service->tlsBaseUrl();
        // The same client is used before and after the pin, so a pin has to take effect without a
        // new client.
        auto api = std::make_shared<ApiClient>(testsupport::app().tokens(), base);
        try {
            await(api->get(QStringLiteral("/info")));
            QFAIL("an unpinned self-signed certificate was accepted");
        } catch (const NetworkException &e) {
            // The kind is worked out from the exception's text, so this also covers the wording
            // the classifier relies on.
            QCOMPARE(toString(classifyNetworkFailure(e.toString())), toString(NetworkFailureKind::tls));
        }
        const auto rejection = testsupport::app().trustStore().takeRejection();
        QVERIFY(rejection);
        // Compared with the service's own certificate before it is pinned, so the pin is known to
        // be for the right one.
        QCOMPARE(rejection->sha256, TrustStore::digestOf(fx.service->certificate()));
        // Host and port come from the rejection too: the pin is stored under the name the program
        // itself used for the connection.
        QVERIFY(await(testsupport::app().trustStore().pin(rejection->hostPort(), rejection->sha256)));

        const Json info = await(api->get(QStringLiteral("/info")));
        QCOMPARE(info["offgrid"], Json(true));
        QCOMPARE(info["server_id"], Json(fx.service->selfHostedId().toStdString()));
        // True because nobody has registered with the claim token yet in this fresh service.
        QCOMPARE(info["claim_available"], Json(true));
        QCOMPARE(info["registration_mode"], Json("invite"));
        // Sign-in is a POST: another method on it is refused as such.
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/auth/login")).status, 405);
    }

    // Needs its order: the owner's claim comes before the invite, the invite before the member,
    // and the password change last, since the sign-in above it uses the old password.
    void claimRegisterLoginAndChat()
    {
        ServiceFixture fx;
        const QString base = fx.service->tlsBaseUrl();
        QVERIFY(await(testsupport::app().trustStore().pin(QStringLiteral("127.0.0.1:%1").arg(fx.service->tlsPort()),
                                                             TrustStore::digestOf(fx.service->certificate()))));
        const QString claim = fx.service->claimToken();
        QVERIFY(!claim.isEmpty());
        // Even the first account needs a claim token or an invite. The name stays free after the
        // refusal, as the next request registers it.
        const Raw noInvite = request("POST", base + QStringLiteral("/auth/register"),
                                     Json{{"username", "owner"}, {"password", "a long password"}});
        QCOMPARE(noInvite.body["code"], Json("INVITE_REQUIRED"));
        // The claim token takes the place of an invite code.
        const Raw owner = request("POST", base + QStringLiteral("/auth/register"),
                                  Json{{"username", "owner"}, {"password", "a long password"}, {"claim_token", claim}});
        QCOMPARE(owner.status, 201);
        QVERIFY(owner.body["user"]["id"].is_string());
        // The token works once: the same value under another name is refused.
        QCOMPARE(request("POST", base + QStringLiteral("/auth/register"),
                         Json{{"username", "thief"}, {"password", "a long password"}, {"claim_token", claim}})
                     .status,
                 403);

        // Central tokens do not open the self-hosted server, nor the other way round.
        const Account ada = fx.signUp(QStringLiteral("ada"));
        // Ada's account belongs to the central service of the same process, so her token is valid
        // there and unknown here.
        QCOMPARE(request("GET", base + QStringLiteral("/channels"), std::nullopt, ada.access).status, 401);
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/profiles/me"), std::nullopt,
                         *json::text(owner.body["access_token"]))
                     .status,
                 401);

        // The owner signs in with the program's session for that server and invites a member.
        const Raw login = request("POST", base + QStringLiteral("/auth/login"),
                                  Json{{"username", "owner"}, {"password", "a long password"}});
        QCOMPARE(login.status, 200);
        auto &session = testsupport::app().tokens();
        // The session is turned to this server before the tokens are stored in it; the client and
        // the socket below read them from there.
        session.initForServer(base);
        await(session.setTokens(*json::text(login.body["access_token"]), *json::text(login.body["refresh_token"])));
        auto api = std::make_shared<ApiClient>(testsupport::app().tokens(), base);
        // An empty body asks for an invite with the default limits; being allowed to make it shows
        // that the claim gave owner rights.
        const Json invite = await(api->post(QStringLiteral("/invites"), Json::object()));
        const Raw member =
            request("POST", base + QStringLiteral("/auth/register"),
                    Json{{"username", "member"}, {"password", "a long password"}, {"invite_code", invite["code"]}});
        QCOMPARE(member.status, 201);

        // The member's message reaches the owner's socket over TLS.
        WsClient ws(testsupport::app().timers(), testsupport::app().tokens(), base);
        QList<Json> heard;
        bool ready = false;
        // Both handlers are attached before connect(), so that no early frame can be missed.
        ws.on(QStringLiteral("ready")).listen(this, [&](const Json &) { ready = true; });
        ws.on(QStringLiteral("new_message")).listen(this, [&](const Json &f) { heard.append(f); });
        await(ws.connect());
        // One limit for both waits: if "ready" takes 2 s, the message has 3 s left.
        QDeadlineTimer deadline(5000);
        // The socket's handlers run from the event loop, so the wait has to keep it turning.
        while (!ready && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QVERIFY(ready);
        const QString general = *json::text(await(api->get(QStringLiteral("/channels")))["channels"][0]["id"]);
        // Sent with the member's token and not the session's, so what the owner hears was written
        // by someone else.
        QCOMPARE(request("POST", base + QStringLiteral("/channels/") + general + QStringLiteral("/messages"),
                         Json{{"content", "hi owner"}}, *json::text(member.body["access_token"]))
                     .status,
                 201);
        while (heard.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Exactly one: a wait that ran out gives 0, a frame delivered twice before the check gives
        // 2.
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard[0]["message"]["content"], Json("hi owner"));
        ws.disconnect();

        // Password change: the wrong current password is refused with its code.
        QCOMPARE(refusalOf(api->post(QStringLiteral("/auth/change-password"),
                                     Json{{"current_password", "nope"}, {"new_password", "another long one"}})),
                 std::make_pair(qint64(400), QStringLiteral("INVALID_CREDENTIALS")));
        // A refusal would throw here. The session stays usable after the change, as the refresh at
        // the end shows.
        await(api->post(QStringLiteral("/auth/change-password"),
                        Json{{"current_password", "a long password"}, {"new_password", "another long one"}}));
        QCOMPARE(request("POST", base + QStringLiteral("/auth/login"),
                         Json{{"username", "owner"}, {"password", "another long one"}})
                     .status,
                 200);
        // The session refreshes against the self-hosted server.
        QVERIFY(await(session.refreshAccessToken()));
    }
};
VEBRIN_TEST(TestLocalSvcSelfHosted)

#include "self_hosted_test.moc"
