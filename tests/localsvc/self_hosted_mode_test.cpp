// The local service's self-hosted mode through the program's own offgrid client: the lines printed
// at start, registration with the printed invite code, the lock after repeated failures, the
// operator's reset to a password that must be changed, and the certificate kept in the data folder
// across restarts until it is renewed.
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include "core/api/api_config.h"
#include "core/api/trust_store.h"
#include "core/context/app_context.h"
#include "core/home/open_community.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/shell/offgrid_service.h"
#include "localsvc_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {
// The invite code of the start lines.
QString inviteCodeOf(const QStringList &lines)
{
    // The anchor is per line, since each start line is matched on its own, and the code ends at a
    // comma: "self-hosted invite code K7Q2, ..." gives "K7Q2". A change to that wording in the
    // service makes the match fail here.
    static const QRegularExpression code(QStringLiteral("^self-hosted invite code (\\S+),"));
    for (const QString &line : lines)
        if (const auto m = code.match(line); m.hasMatch())
            return m.captured(1);
    // Empty when no line carries a code; registerWithThePrintedCodeAndLockAfterFailures() checks
    // for that before it uses the result.
    return {};
}

// The code and status of a refused request, or "ok".
template <typename T> QString outcome(QCoro::Task<T> task)
{
    // Only ApiException becomes text. An exception of an unrelated type leaves this function and
    // fails the test, so a broken connection is not mistaken for a refusal.
    try {
        testsupport::await(std::move(task));
    } catch (const ApiException &e) {
        // A refusal with status 403 and code INVITE_REQUIRED reads "403 INVITE_REQUIRED"; one
        // without a code keeps the trailing space, as in "403 ".
        return QStringLiteral("%1 %2").arg(e.status).arg(e.code.value_or(QString()));
    }
    return QStringLiteral("ok");
}
} // namespace

// Each test starts its own service in a fixture and pins that service's certificate before it
// talks TLS to it. The trust store, the mode and the environment belong to the whole test program,
// which is why cleanup() has to undo what a test did to the last two. The requests themselves go
// through the fixture's own app, so the accounts made here live and end with the service.
class TestLocalSvcSelfHostedMode : public QObject
{
    Q_OBJECT
    QSslConfiguration originalDefault;

    // Pins the certificate the fixture's service presents, under the host and port the client will
    // connect to. It has to run after the service has started and before the first TLS request.
    void trust(ServiceFixture &fx)
    {
        // QVERIFY returns from this helper only: a failed pin marks the test as failed, but the
        // caller runs on.
        QVERIFY(await(testsupport::app().trustStore().pin(QStringLiteral("127.0.0.1:%1").arg(fx.service->tlsPort()),
                                                             TrustStore::digestOf(fx.service->certificate()))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Saved before the pinning is installed, so that cleanup() puts back the configuration as
        // it was before this class touched anything.
        originalDefault = QSslConfiguration::defaultConfiguration();
        // The pinning gets a function rather than a store, so the store is looked up in the test
        // app when it is needed.
        installCertificatePinning([]() -> TrustStore & { return testsupport::app().trustStore(); });
    }
    // Qt Test runs this after each test function, a failed one too.
    // operatorResetForcesAPasswordChange() enters offgrid mode and sets CORE_SERVER_URL; left in
    // place, both would reach the tests that follow.
    void cleanup()
    {
        QSslConfiguration::setDefaultConfiguration(originalDefault);
        testsupport::app().mode().reset();
        EnvFile::unload();
    }

    // The steps build on each other: the printed code is split from the typed address, the account
    // is made with it, and the lock is then tried on that same account.
    void registerWithThePrintedCodeAndLockAfterFailures()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        trust(fx);
        const QStringList lines = fx.service->selfHostedStartLines();
        // value(0) gives an empty string for an empty list, so missing start lines fail with a
        // message instead of an out-of-range access.
        QVERIFY2(lines.value(0).startsWith(QStringLiteral("self-hosted server at ") + fx.service->tlsBaseUrl()),
                 qPrintable(lines.join('\n')));
        QVERIFY(lines.join('\n').contains(fx.service->claimToken()));
        const QString code = inviteCodeOf(lines);
        QVERIFY(!code.isEmpty());
        QCOMPARE(inviteCodeOf(fx.service->selfHostedStartLines()), code); // a valid code is reused

        // The address as a person types it, with the printed code after it.
        const auto [address, invite] =
            OffgridService::splitInvite(QStringLiteral("127.0.0.1:%1/%2").arg(fx.service->tlsPort()).arg(code));
        QCOMPARE(invite, code);
        // The address has no scheme here; the info's url() is the full base URL, and the calls
        // below use that.
        const OffgridServerInfo info = await(fx.session.app().offgrid().fetchInfo(address));
        QCOMPARE(info.url(), fx.service->tlsBaseUrl());
        // The refused attempt must not take the name: the same "ann" registers with the code right
        // after.
        QCOMPARE(outcome(fx.session.app().offgrid().registerAccount(
                     info.url(), QStringLiteral("ann"), QStringLiteral("a long password"), QString(), QString())),
                 QStringLiteral("403 INVITE_REQUIRED"));
        const Json answer = await(fx.session.app().offgrid().registerAccount(
            info.url(), QStringLiteral("ann"), QStringLiteral("a long password"), invite, QString()));
        const auto auth = offgrid_session::readAuthAnswer(answer);
        QVERIFY(!auth.userId.isEmpty());
        // The id in the answer and the subject inside the access token must be the same account.
        QCOMPARE(offgrid_session::subjectOf(auth.accessToken), std::optional<QString>(auth.userId));
        QVERIFY(!auth.mustChangePassword);
        QCOMPARE(request("GET", info.url() + QStringLiteral("/profiles/me"), std::nullopt, auth.accessToken).body["id"],
                 Json(auth.userId));

        // Five wrong passwords lock the account, the right one included, until the lock ends.
        const auto login = [&](const char *password) {
            // Each call is a real sign-in at the service, so it counts towards the lock or clears
            // the count.
            return outcome(
                fx.session.app().offgrid().login(info.url(), QStringLiteral("ann"), QString::fromLatin1(password)));
        };
        // Failures one to four are plain refusals; the fifth is itself answered with the lock, not
        // only the attempt after it.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(login("wrong password"), QStringLiteral("401 INVALID_CREDENTIALS"));
        QCOMPARE(login("wrong password"), QStringLiteral("423 ACCOUNT_LOCKED"));
        QCOMPARE(login("a long password"), QStringLiteral("423 ACCOUNT_LOCKED"));
        *fx.clock.shiftMs += 16 * 60 * 1000;
        // The clock was moved on by 16 minutes (960000 ms) without waiting, which is past the end
        // of the lock.
        QCOMPARE(login("a long password"), QStringLiteral("ok"));
        // A success starts the count again.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(login("wrong password"), QStringLiteral("401 INVALID_CREDENTIALS"));
        QCOMPARE(login("a long password"), QStringLiteral("ok"));
        // With the four failures before the success still counted, this would be the fifth and
        // answer 423; 401 shows that the count began again.
        QCOMPARE(login("wrong password"), QStringLiteral("401 INVALID_CREDENTIALS"));
    }

    void operatorResetForcesAPasswordChange()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        trust(fx);
        // The central address has to be set before the API clients are made from it. It is
        // fx.base(), while the self-hosted server answers at tlsBaseUrl().
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        await(ApiConfig::initApiClients(fx.session.app()));
        const QString base = fx.service->tlsBaseUrl();
        const QString code = inviteCodeOf(fx.service->selfHostedStartLines());
        // Kept for its refresh token, which the reset below must make useless.
        const Json first = await(fx.session.app().offgrid().registerAccount(
            base, QStringLiteral("bob"), QStringLiteral("first password"), code, QString()));

        QVERIFY(!fx.service->resetSelfHostedPassword(QStringLiteral("nobody")));
        // The account was registered as "bob": the reset finds it whatever the case of the name.
        const auto temporary = fx.service->resetSelfHostedPassword(QStringLiteral("BOB"));
        QVERIFY(temporary && temporary->size() >= 12);
        QCOMPARE(
            outcome(fx.session.app().offgrid().login(base, QStringLiteral("bob"), QStringLiteral("first password"))),
            QStringLiteral("401 INVALID_CREDENTIALS"));
        // The reset ends sessions as well as the old password: the refresh token from the
        // registration is refused.
        QCOMPARE(
            request("POST", base + QStringLiteral("/auth/refresh"), Json{{"refresh_token", first["refresh_token"]}})
                .status,
            401);

        // Signed in with the temporary password, the session enters offgrid mode and must change it.
        const OffgridServerInfo info = await(fx.session.app().offgrid().fetchInfo(base));
        const Json answer = await(fx.session.app().offgrid().login(base, QStringLiteral("bob"), *temporary));
        // The last argument is the community address open before the switch; two lines on, the
        // same look-up gives the self-hosted address.
        const auto entered = await(
            offgrid_session::enterOffgridSession(fx.session.app().offgrid(), {}, info, answer, QStringLiteral("bob"),
                                                 home::openCommunityUrl(fx.session.session().api())));
        QVERIFY(entered && entered->mustChangePassword);
        QCOMPARE(home::openCommunityUrl(fx.session.session().api()), base);

        const CommunityTarget own = CommunityTarget::atUrl(entered->url);
        // A wrong current password is a 400 here, while a sign-in with a wrong password gives 401
        // with the same code.
        QCOMPARE(outcome(fx.session.app().offgrid().changePassword(own, QStringLiteral("not it"),
                                                                   QStringLiteral("second password"))),
                 QStringLiteral("400 INVALID_CREDENTIALS"));
        // The current password is right this time, so the refusal can only be about the new one.
        QCOMPARE(outcome(fx.session.app().offgrid().changePassword(own, *temporary, QStringLiteral("short"))),
                 QStringLiteral("400 PASSWORD_TOO_SHORT"));
        // Called without outcome(), so a refusal throws and fails the test. It also shows that the
        // two refused changes left the temporary password in force.
        await(fx.session.app().offgrid().changePassword(own, *temporary, QStringLiteral("second password")));
        const Json again =
            await(fx.session.app().offgrid().login(base, QStringLiteral("bob"), QStringLiteral("second password")));
        QVERIFY(!offgrid_session::readAuthAnswer(again).mustChangePassword);
    }

    void certificateKeptAcrossRestartsUntilRenewed()
    {
        // Declared first and so destroyed last: the four services started below, one after
        // another, share this folder.
        QTemporaryDir dir;
        localsvc::Options options;
        options.dataDir = dir.path();
        // Held by pointer so that one service can be ended before the next starts on the same
        // folder and port.
        auto fx = std::make_unique<ServiceFixture>(options);
        QVERIFY(fx->started);
        const QString digest = TrustStore::digestOf(fx->service->certificate());
        const quint16 port = fx->service->tlsPort();
        QVERIFY(QFile::exists(fx->service->certificatePath()));
        // Masks out the read bits of group and others: a mode of 0600 leaves nothing, 0644 would
        // leave both and fail.
        QCOMPARE(QFile::permissions(fx->service->keyPath()) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        const QString claim = fx->service->claimToken();
        // The old service has to be gone before the next start, which is expected to take the same
        // port again.
        fx.reset();

        fx = std::make_unique<ServiceFixture>(options);
        QVERIFY(fx->started);
        QCOMPARE(TrustStore::digestOf(fx->service->certificate()), digest);
        QCOMPARE(fx->service->tlsPort(), port); // the pin's host and port still match
        // Unclaimed after a restart, the claim token is read back for the start lines.
        QVERIFY(fx->service->selfHostedStartLines().join('\n').contains(claim));
        trust(*fx);
        QCOMPARE(await(fx->session.app().offgrid().fetchInfo(fx->service->tlsBaseUrl())).serverId(),
                 fx->service->selfHostedId());
        fx.reset();

        // Asks for a new certificate at this start only; it is switched off again for the last
        // one, which must keep what this start made.
        options.renewCertificate = true;
        fx = std::make_unique<ServiceFixture>(options);
        QVERIFY(fx->started);
        const QString renewed = TrustStore::digestOf(fx->service->certificate());
        QVERIFY(renewed != digest);
        // With the port unchanged, the pin of the old certificate still applies to this address,
        // and the refusal below depends on that.
        QCOMPARE(fx->service->tlsPort(), port);
        // Against the pin of the old certificate the program refuses the new one as changed.
        QVERIFY(await(testsupport::app().trustStore().pin(QStringLiteral("127.0.0.1:%1").arg(port), digest)));
        try {
            await(fx->session.app().offgrid().fetchInfo(fx->service->tlsBaseUrl()));
            QFAIL("a changed certificate was accepted");
        } catch (const OffgridConnectException &e) {
            // The failure must be told apart as a TLS one, not as a server that cannot be reached.
            QCOMPARE(toString(e.kind), toString(NetworkFailureKind::tls));
        }
        // The rejection says why: a pin was there and no longer matches. Its digest is that of the
        // new certificate, not of the pinned one.
        const auto rejection = testsupport::app().trustStore().takeRejection();
        QVERIFY(rejection && rejection->pinChanged);
        QCOMPARE(rejection->sha256, renewed);
        fx.reset();

        options.renewCertificate = false;
        fx = std::make_unique<ServiceFixture>(options);
        QVERIFY(fx->started);
        // The renewed certificate was stored in place of the first, so a plain restart brings it
        // back.
        QCOMPARE(TrustStore::digestOf(fx->service->certificate()), renewed);
    }
};
VEBRIN_TEST(TestLocalSvcSelfHostedMode)

#include "self_hosted_mode_test.moc"
