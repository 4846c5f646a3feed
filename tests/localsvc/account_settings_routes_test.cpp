// The account settings' routes of the local service's central part: the password change (the
// current password checked, 8 to 256 characters, only for the account itself) and the payment
// portal (signed-in full accounts, an http or https address to come back to).
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

// Sends real HTTP requests to a local service that each data row starts anew through
// ServiceFixture, which is why every row can sign up "ada" again. The _data slots fill a table and
// the slot of the same name fetches its columns by name and type, so a column must be changed in
// both places. The password tests judge a change by signing in afterwards, not by the reply alone.
// The portal test follows a granted request as far as loading the page it was given.
class TestLocalSvcAccountSettingsRoutes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the change refuses, and that a refused change leaves the old password in force.
    void passwordChangeRefusals_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("current"); // "*" : the account's own password
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QString good = QStringLiteral("a new secret");
        // The empty code marks a row where only the status is compared.
        QTest::newRow("no token") << false << "*" << good << 401 << QString();
        QTest::newRow("wrong current") << true << "not it" << good << 400 << "INVALID_CREDENTIALS";
        QTest::newRow("7 characters") << true << "*" << QString(7, 'x') << 400 << "PASSWORD_TOO_SHORT";
        QTest::newRow("257 characters") << true << "*" << QString(257, 'x') << 400 << "PASSWORD_TOO_LONG";
        // Zero characters is also below 8, yet the empty text has a code of its own, so the
        // service has to tell it apart from a short one.
        QTest::newRow("empty") << true << "*" << QString() << 400 << "PASSWORD_REQUIRED";
    }
    void passwordChangeRefusals()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(int, status);
        QFETCH(QString, code);
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        // "*" is resolved here because the account's password is known only once signUp has
        // returned. An empty token stands for a request without sign-in.
        const Raw answer = request("POST", fx.base() + QStringLiteral("/auth/change-password"),
                                   Json{{"current_password", current == QLatin1String("*") ? ada.password : current},
                                        {"new_password", next}},
                                   signedIn ? ada.access : QString());
        QCOMPARE(answer.status, status);
        if (!code.isEmpty())
            QCOMPARE(answer.body.value("code", std::string()), code.toStdString());
        const Raw login = request("POST", fx.base() + QStringLiteral("/auth/login"),
                                  Json{{"email", ada.email}, {"password", ada.password}});
        QCOMPARE(login.status, 200);
    }

    // 8 and 256 characters are taken; the new password signs in, the old one no longer does,
    // and another account's password is untouched.
    void passwordChangeTakesEffect_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("8") << 8;
        QTest::newRow("256") << 256;
    }
    void passwordChangeTakesEffect()
    {
        QFETCH(int, length);
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString next(length, 'n');
        // The body names no account: ada's token alone decides whose password changes, which the
        // sign-in of bob at the end confirms.
        QCOMPARE(request("POST", fx.base() + QStringLiteral("/auth/change-password"),
                         Json{{"current_password", ada.password}, {"new_password", next}}, ada.access)
                     .status,
                 200);
        const auto login = [&fx](const QString &email, const QString &password) {
            return request("POST", fx.base() + QStringLiteral("/auth/login"), Json{{"email", email}, {"password", password}})
                .status;
        };
        QCOMPARE(login(ada.email, next), 200);
        QVERIFY(login(ada.email, ada.password) != 200);
        QCOMPARE(login(bob.email, bob.password), 200);
    }

    void billingPortal_data()
    {
        QTest::addColumn<QString>("who"); // "full", "guest", "nobody"
        // The body is kept as raw JSON text so that rows can leave the key out or give it a
        // number, which a column holding just the address could not express.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QByteArray back = R"({"return_url":"http://127.0.0.1:1/v1"})";
        QTest::newRow("full account") << "full" << back << 200;
        QTest::newRow("no token") << "nobody" << back << 401;
        QTest::newRow("guest") << "guest" << back << 403;
        QTest::newRow("no return address") << "full" << QByteArray("{}") << 400;
        // The delimiter x is needed because the text itself contains a bracket followed by a
        // quote, which would end a plain raw string early.
        QTest::newRow("return address of another scheme") << "full"
                                                         << QByteArray(R"x({"return_url":"javascript:alert(1)"})x") << 400;
        QTest::newRow("return address not a text") << "full" << QByteArray(R"({"return_url":5})") << 400;
    }
    void billingPortal()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        ServiceFixture fx;
        QString bearer;
        if (who == QLatin1String("full")) {
            bearer = fx.signUp(QStringLiteral("ada")).access;
        } else if (who == QLatin1String("guest")) {
            const Raw guest = request("POST", fx.base() + QStringLiteral("/auth/guest"), Json{{"terms_accepted", true}});
            bearer = json::text(guest.body.value("access_token", Json())).value_or(QString());
            // Without this stop a failed guest sign-in would go on with an empty token and show up
            // as a 401 in place of the expected 403.
            QVERIFY(!bearer.isEmpty());
        }
        const Raw answer = request("POST", fx.base() + QStringLiteral("/billing/portal"), Json::parse(body.toStdString()), bearer);
        QCOMPARE(answer.status, status);
        if (status != 200)
            return;
        // A reply without portal_url turns into an empty QUrl, which is not valid, so the next
        // check fails instead of the test reading a missing value.
        const QUrl page(json::text(answer.body.value("portal_url", Json())).value_or(QString()));
        QVERIFY(page.isValid());
        QCOMPARE(page.host(), QUrl(fx.base()).host());
        // The page is loaded without a token, as a browser opening the link would do.
        QCOMPARE(request("GET", page.toString()).status, 200);
    }
};

VEBRIN_TEST(TestLocalSvcAccountSettingsRoutes)
#include "account_settings_routes_test.moc"
