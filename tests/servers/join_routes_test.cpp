// The local service's join routes as the preview reads them: "/j/<slug>" answers the whole
// preview map for a server found by its chosen address (a private one only with its invite) or,
// while public, by its name, and refuses everything else; "/invites/<code>" names who invited.
#include <QtTest>

#include "localsvc/localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

// Talks to the fixture's service over plain HTTP, with no widgets involved. Before each test and
// each data row, init() starts a new service, signs up one account and has it create three
// servers, so later requests rely on the token, ids and address kept in the fields. Rows that
// expect a refusal check only the status; the others go on to compare the answered body.
class TestJoinRoutes : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    Account ada;
    QString publicId;
    QString privateId;
    // The private server's own address as the service answered it; invites are created under it,
    // while previews are read from fx->base().
    QString privateApi;

    // Creates a server as ada, so init() must have signed her up first. An id that is not text
    // comes back as an empty string, which init() checks for.
    QString made(const char *name, bool isPublic, QString *apiUrl = nullptr)
    {
        const Raw r = request("POST", fx->base() + QStringLiteral("/servers"),
                              Json{{"name", name}, {"api_url", ""}, {"is_public", isPublic}}, ada.access);
        if (apiUrl)
            *apiUrl = json::text(r.body["server"]["api_url"]).value_or(QString());
        return json::text(r.body["server"]["id"]).value_or(QString());
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<ServiceFixture>();
        QVERIFY(fx->started);
        ada = fx->signUp(QStringLiteral("ada"));
        publicId = made("Tea Room", true);
        privateId = made("Ada Den", false, &privateApi);
        QVERIFY(!publicId.isEmpty() && !privateId.isEmpty());
        // Its id is not kept: the server exists so that the "quiet-den" row asks for a private
        // server that is really there, unlike "no-such-place".
        QVERIFY(!made("Quiet Den", false).isEmpty());
        QCOMPARE(request("PATCH", fx->base() + QStringLiteral("/servers/") + privateId,
                         Json{{"slug", "ada-den"}, {"description", "  quiet corner "}}, ada.access)
                     .status,
                 200);
    }
    void cleanup() { fx.reset(); }

    void previewBySlug_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("serverKey"); // "public", "private" or ""
        QTest::newRow("public server by its name") << "tea-room" << 200 << "public";
        QTest::newRow("name in other case and spacing") << "Tea-Room" << 200 << "public";
        // "?code=" is only a marker. QtTest builds the rows before init() runs, so no invite
        // exists yet; the test appends a real code.
        QTest::newRow("private server by its chosen address, with its invite") << "ada-den?code=" << 200 << "private";
        QTest::newRow("private server by its chosen address alone") << "ada-den" << 404 << "";
        QTest::newRow("private server by its name") << "quiet-den" << 404 << "";
        QTest::newRow("unknown address") << "no-such-place" << 404 << "";
        QTest::newRow("only signs") << "---" << 404 << "";
    }
    void previewBySlug()
    {
        QFETCH(QString, slug);
        QFETCH(int, status);
        QFETCH(QString, serverKey);
        // With a code X the request path becomes "/j/ada-den?code=X", so the code travels as a
        // query parameter.
        if (slug.endsWith(QLatin1String("?code="))) // the invite a share link carries
            slug += json::text(request("POST", privateApi + QStringLiteral("/invites"), Json::object(), ada.access)
                                   .body.value("code", Json()))
                        .value_or(QString());
        const Raw r = request("GET", fx->base() + QStringLiteral("/j/") + slug);
        QCOMPARE(r.status, status);
        if (status != 200)
            return;
        const bool isPublic = serverKey == QLatin1String("public");
        QCOMPARE(json::text(r.body["server_id"]).value_or(QString()), isPublic ? publicId : privateId);
        // Only the presence of each key is checked, so a null value passes; a failure prints the
        // missing key.
        for (const char *key : {"api_url", "name", "member_count", "online_count", "description", "icon_url",
                                "banner_url", "banner_position", "name_color", "is_public", "is_public_effective",
                                "is_official"})
            QVERIFY2(r.body.contains(key), key);
        QCOMPARE(r.body["is_public_effective"].get<bool>(), isPublic);
        // Nobody but ada, who created the server, has signed up, hence one member.
        QCOMPARE(r.body["member_count"].get<qint64>(), qint64(1));
        // The description was sent with spaces around it; trimming here lets the row pass whether
        // or not the service strips them.
        if (!isPublic)
            QCOMPARE(json::text(r.body["description"]).value_or(QString()).trimmed(), QStringLiteral("quiet corner"));
    }

    // The invite is created at the private server's address but looked up at the service's base
    // address, so both must know the same code.
    void invitePreviewNamesTheInviter()
    {
        const Raw invite = request("POST", privateApi + QStringLiteral("/invites"), Json::object(), ada.access);
        const QString code = json::text(invite.body.value("code", Json())).value_or(QString());
        QVERIFY(!code.isEmpty());
        const Raw r = request("GET", fx->base() + QStringLiteral("/invites/") + code);
        QCOMPARE(r.status, 200);
        QCOMPARE(json::text(r.body["inviter_name"]).value_or(QString()), QStringLiteral("ada"));
        QCOMPARE(json::text(r.body["server_id"]).value_or(QString()), privateId);
        QCOMPARE(request("GET", fx->base() + QStringLiteral("/invites/nope")).status, 404);
    }
};

VEBRIN_TEST(TestJoinRoutes)
#include "join_routes_test.moc"
