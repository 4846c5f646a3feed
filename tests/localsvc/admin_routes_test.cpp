// The operator's staff routes of the local service ("/admin/..."): only accounts named with
// --staff pass, guests never; a staff member may not ban their own account or another staff
// member's, a ban needs a reason, and each action changes what the service holds.
#include "localsvc_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace svctest;

// Sends HTTP requests to a service that each test starts for itself with the staff names from
// staffOptions. refusals_data describes single requests, and refusals runs each row against newly
// made accounts, filling real ids into the path. The other test is one long sequence on a single
// account: every step reads what the earlier ones left behind, so its order matters.
class TestLocalSvcAdmin : public QObject
{
    Q_OBJECT

    static localsvc::Options staffOptions()
    {
        // "Ada" is capitalised here while the tests sign up as "ada", so the rows that expect ada
        // to pass also show that staff names match regardless of case.
        localsvc::Options o;
        o.staffUsernames = {QStringLiteral("Ada"), QStringLiteral("eve")};
        return o;
    }

private Q_SLOTS:
    void refusals_data()
    {
        // Values in a row must follow this column order and type. Qt Test stores a plain string
        // literal as QString, so the method and body are wrapped in QByteArray explicitly.
        QTest::addColumn<QString>("who"); // "ada" staff, "eve" staff, "bob" not
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path"); // "<bob>", "<ada>", "<eve>", "<server>" stand for their ids
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // bob sends a valid token in these rows, so the answer is 403 for lacking the staff role,
        // not 401 for being signed out.
        QTest::newRow("not staff: me") << "bob" << QByteArray("GET") << "/admin/me" << QByteArray() << 403
                                       << "STAFF_NOT_ALLOWED";
        QTest::newRow("not staff: a user") << "bob" << QByteArray("GET") << "/admin/users/<ada>" << QByteArray() << 403
                                           << "STAFF_NOT_ALLOWED";
        QTest::newRow("not staff: a ban") << "bob" << QByteArray("PATCH") << "/admin/users/<ada>/ban"
                                          << QByteArray(R"({"banned":true,"reason":"x"})") << 403 << "STAFF_NOT_ALLOWED";
        // bob created this server himself, and owning it still doesn't open the staff route to
        // him.
        QTest::newRow("not staff: a listing") << "bob" << QByteArray("PATCH") << "/admin/servers/<server>/public-listing-ban"
                                              << QByteArray(R"({"banned":true})") << 403 << "STAFF_NOT_ALLOWED";
        // The reason is filled in here and in the next row, so the 409 comes from who is targeted
        // and not from the body.
        QTest::newRow("oneself") << "ada" << QByteArray("PATCH") << "/admin/users/<ada>/ban"
                                 << QByteArray(R"({"banned":true,"reason":"x"})") << 409 << "CANNOT_BAN_SELF";
        QTest::newRow("another staff member") << "ada" << QByteArray("PATCH") << "/admin/users/<eve>/ban"
                                              << QByteArray(R"({"banned":true,"reason":"x"})") << 409
                                              << "CANNOT_BAN_STAFF";
        // The reason is two blanks, not an empty string: a reason made only of blanks counts as
        // missing.
        QTest::newRow("a ban without a reason") << "ada" << QByteArray("PATCH") << "/admin/users/<bob>/ban"
                                                << QByteArray(R"({"banned":true,"reason":"  "})") << 400
                                                << "FIELD_REQUIRED";
        QTest::newRow("nobody by that id") << "ada" << QByteArray("GET") << "/admin/users/nobody" << QByteArray() << 404
                                           << "USER_NOT_FOUND";
        // The one row that succeeds. Its empty code tells refusals() to skip the code check.
        QTest::newRow("staff: me") << "ada" << QByteArray("GET") << "/admin/me" << QByteArray() << 200 << "";
    }
    void refusals()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        // A new service for each row, so no ban or account carries over to the next one.
        ServiceFixture fx(staffOptions());
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const Account eve = fx.signUp(QStringLiteral("eve"));
        // Only the listing row uses this server, but it is made for every row because its id is
        // read unconditionally below.
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Tea"}}, bob.access);
        // replace() edits path in place and returns it, which allows the chain.
        // "/admin/users/<ada>/ban" gets ada's id, while "/admin/users/nobody" has no placeholder
        // and stays as written.
        path.replace(QStringLiteral("<ada>"), fx.userId(ada))
            .replace(QStringLiteral("<bob>"), fx.userId(bob))
            .replace(QStringLiteral("<eve>"), fx.userId(eve))
            .replace(QStringLiteral("<server>"), *json::text(created.body["server"]["id"]));
        // Any name other than "ada" or "eve" runs as bob, so a new account in the table needs its
        // own branch here.
        const Account &as = who == QLatin1String("ada") ? ada : who == QLatin1String("eve") ? eve : bob;
        // An empty body column means the request goes out with no body at all, as for the GET
        // rows.
        const Raw r = request(method, fx.base() + path, body.isEmpty() ? std::nullopt : json::parse(body), as.access);
        QCOMPARE(r.status, status);
        // An absent code is compared as an empty string, so the row fails with a readable
        // mismatch.
        if (!code.isEmpty())
            QCOMPARE(json::text(r.body.value("code", Json())).value_or(QString()), code);
    }

    // A ban with a reason: the user reads banned with the date, their sign-in is refused; the
    // lift clears it. The resets and a listing ban change what others read.
    void actionsChangeWhatTheServiceHolds()
    {
        ServiceFixture fx(staffOptions());
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString bobId = fx.userId(bob);
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Tea"}}, bob.access);
        const QString serverId = *json::text(created.body["server"]["id"]);
        const QString user = fx.base() + QStringLiteral("/admin/users/") + bobId;

        // The state before any action, so that the later reads prove a change.
        Raw read = request("GET", user, std::nullopt, ada.access);
        QCOMPARE(read.status, 200);
        QVERIFY(!read.body.contains("banned_at"));
        QCOMPARE(read.body["servers"].size(), size_t(1));
        // The fallback is the opposite of the expected value, so a missing field fails the check
        // instead of passing unnoticed. The check after the ban uses false for the same reason.
        QCOMPARE(read.body["servers"][0].value("public_listing_banned", true), false);

        // The listing ban targets the server and the next request the account. One read afterwards
        // checks both.
        QCOMPARE(request("PATCH", fx.base() + QStringLiteral("/admin/servers/") + serverId +
                                      QStringLiteral("/public-listing-ban"),
                         Json{{"banned", true}, {"reason", "spam"}}, ada.access)
                     .status,
                 200);
        // The reason goes in as " spam " and is read back as "spam": the service trims it before
        // keeping it.
        QCOMPARE(request("PATCH", user + QStringLiteral("/ban"), Json{{"banned", true}, {"reason", " spam "}}, ada.access)
                     .status,
                 200);
        read = request("GET", user, std::nullopt, ada.access);
        QCOMPARE(read.body.value("ban_reason", ""), "spam");
        // Ten characters is the length of a plain YYYY-MM-DD date. An absent field gives length 0
        // and fails.
        QVERIFY(json::text(read.body.value("banned_at", Json())).value_or(QString()).size() >= 10);
        QCOMPARE(read.body["servers"][0].value("public_listing_banned", false), true);
        // These are bob's correct email and password, so the refusal can only come from the ban.
        const Raw signIn = request("POST", fx.base() + QStringLiteral("/auth/login"),
                                   Json{{"email", bob.email.toStdString()}, {"password", bob.password.toStdString()}});
        // Any status from 400 up passes, as the exact one is not fixed here. The message prints
        // what came back.
        QVERIFY2(signIn.status >= 400, qPrintable(QString::number(signIn.status)));

        // Lifting a ban needs no reason, unlike setting one.
        QCOMPARE(request("PATCH", user + QStringLiteral("/ban"), Json{{"banned", false}}, ada.access).status, 200);
        read = request("GET", user, std::nullopt, ada.access);
        // The key has to be gone altogether: contains() would still be true for a null value.
        QVERIFY(!read.body.contains("banned_at"));

        // Gives the reset something to remove; without a name set first, the last check would
        // prove nothing. It must follow the lift, since it acts as bob, with the token from his
        // sign-up.
        QCOMPARE(request("PATCH", fx.base() + QStringLiteral("/profiles/me"), Json{{"display_name", "Bobby"}},
                         bob.access)
                     .status,
                 200);
        QCOMPARE(request("POST", user + QStringLiteral("/reset-display-name"), std::nullopt, ada.access).status, 200);
        read = request("GET", user, std::nullopt, ada.access);
        QVERIFY(!read.body.contains("display_name"));
    }
};

VEBRIN_TEST(TestLocalSvcAdmin)
#include "admin_routes_test.moc"
