// The local service's sign-in refusals: banned accounts (with reason and contact) and networks,
// lifted again by the operator, and the throttle of repeated password-reset requests.
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

// Accounts are signed up first and then refused, so each test starts from credentials that work.
// The operator's calls go straight to the service object, while sign-in, renewal and reset go over
// HTTP, which shows that a ban or its lifting takes effect on the running service at once. The
// throttle test counts mails in the outbox and moves the fixture's clock instead of waiting.
class TestLocalSvcSignInRefusals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bansRefuseSignInUntilLifted_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("contact");
        QTest::newRow("reason and contact") << QStringLiteral("spam") << QStringLiteral("appeals@example.test");
        // With neither given, the answer must still carry both fields as empty texts: a null
        // QString becomes "" and not null.
        QTest::newRow("neither") << QString() << QString();
    }
    void bansRefuseSignInUntilLifted()
    {
        QFETCH(QString, reason);
        QFETCH(QString, contact);
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Json login{{"email", ada.email}, {"password", ada.password}};

        // Banning an address without an account reports false and leaves nothing to lift.
        QVERIFY(!fx.service->banAccount(QStringLiteral("nobody@example.test"), reason, contact));
        // The address is matched without regard to case: the ban uses capitals, and the later
        // lifting uses the form from sign-up.
        QVERIFY(fx.service->banAccount(ada.email.toUpper(), reason, contact));
        const Raw banned = request("POST", fx.base() + QStringLiteral("/auth/login"), login);
        QCOMPARE(banned.status, 403);
        QCOMPARE(banned.body["code"], Json("ACCOUNT_BANNED"));
        QCOMPARE(banned.body["reason"], Json(reason.toStdString()));
        QCOMPARE(banned.body["contact_email"], Json(contact.toStdString()));
        // A wrong password is not told about the ban, and the running session cannot be renewed.
        QCOMPARE(request("POST", fx.base() + QStringLiteral("/auth/login"),
                         Json{{"email", ada.email}, {"password", "wrong password"}})
                     .status,
                 401);
        // This refresh token was issued before the ban, so sessions already open are cut off at
        // their next renewal.
        QCOMPARE(
            request("POST", fx.base() + QStringLiteral("/auth/refresh"), Json{{"refresh_token", ada.refresh}}).status,
            401);
        QVERIFY(fx.service->unbanAccount(ada.email));
        QCOMPARE(request("POST", fx.base() + QStringLiteral("/auth/login"), login).status, 200);

        // The network: an address or a subnet holding it.
        QVERIFY(!fx.service->banNetwork(QStringLiteral("not an address")));
        // Both entries hold the loopback address the test connects from. Each is lifted before the
        // next is set, so each must cause the refusal by itself.
        for (const QString &net : {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.0/8")}) {
            QVERIFY(fx.service->banNetwork(net));
            QCOMPARE(refusalOf(fx.core->post(QStringLiteral("/auth/login"), login)),
                     std::make_pair(qint64(403), QStringLiteral("IP_BANNED")));
            QVERIFY(fx.service->unbanNetwork(net));
        }
        QVERIFY(fx.service->banNetwork(QStringLiteral("10.0.0.0/8")));
        QCOMPARE(request("POST", fx.base() + QStringLiteral("/auth/login"), login).status, 200);
    }

    void repeatedResetIsRefusedForAMinute()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        // Counted after sign-up, so mails sent until then do not matter.
        const qsizetype mails = fx.service->outbox().size();
        // Each address has its own throttle: the second one's first request passes although the
        // first was refused just before.
        for (const QString &email : {ada.email, QStringLiteral("nobody@example.test")}) {
            QCOMPARE(request("POST", fx.base() + QStringLiteral("/auth/password-reset"), Json{{"email", email}}).status,
                     200);
            // Leading spaces and capitals do not make a new address, so this counts as a repeat.
            const Raw again = request("POST", fx.base() + QStringLiteral("/auth/password-reset"),
                                      Json{{"email", QStringLiteral("  ") + email.toUpper()}});
            QCOMPARE(again.status, 429); // the same for an unknown address
            QVERIFY(again.body["retry_after_seconds"].get<qint64>() > 0);
        }
        // Four requests, one mail: the refused repeats and the unknown address send none.
        QCOMPARE(fx.service->outbox().size(), mails + 1);
        QVERIFY(fx.service->outbox().last().contains(QStringLiteral("/auth/reset-password?token=")));
        *fx.clock.shiftMs = 61 * 1000;
        // The clock now stands 61 seconds ahead, just past the minute, so the same address may ask
        // again.
        QCOMPARE(request("POST", fx.base() + QStringLiteral("/auth/password-reset"), Json{{"email", ada.email}}).status,
                 200);
        QCOMPARE(fx.service->outbox().size(), mails + 2);
    }
};

VEBRIN_TEST(TestLocalSvcSignInRefusals)
#include "sign_in_refusals_test.moc"
