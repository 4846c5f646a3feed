// The local service facing bad input and restarts.
#include <QTemporaryDir>

#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

class TestLocalSvcHardening : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void badInputIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        const auto post = [](const QByteArray &path, const QByteArray &body) {
            return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\n\r\n" + body;
        };
        const auto get = [](const QByteArray &path) { return "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n"; };
        QTest::newRow("malformed JSON") << post("/auth/login", R"({"email":)") << 400;
        QTest::newRow("JSON not an object") << post("/auth/login", "[1,2]") << 400;
        QTest::newRow("empty body") << post("/auth/login", "") << 400;
        QTest::newRow("wrong type") << post("/auth/login", R"({"email":5,"password":"x"})") << 400;
        QTest::newRow("wrong type of a flag") << post("/auth/guest", R"({"terms_accepted":"yes"})") << 400;
        QTest::newRow("deeply nested") << post("/auth/login", QByteArray(5000, '[') + QByteArray(5000, ']')) << 400;
        QTest::newRow("body over 1 MiB") << ("POST /auth/login HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n" +
                                             QByteArray(4096, 'x'))
                                         << 413;
        QTest::newRow("headers over 16 KiB")
            << ("GET /health HTTP/1.1\r\nX-Big: " + QByteArray(20000, 'a') + "\r\n\r\n") << 431;
        QTest::newRow("chunked body") << QByteArray(
                                             "POST /auth/login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                                      << 411;
        QTest::newRow("bad length") << QByteArray("POST /auth/login HTTP/1.1\r\nContent-Length: ten\r\n\r\n") << 400;
        QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << 400;
        QTest::newRow("id with slash") << get("/profiles/a%2Fb") << 400;
        QTest::newRow("dot-dot segment") << get("/c/../health") << 400;
        QTest::newRow("encoded dot-dot") << get("/servers/%2e%2e") << 400;
        QTest::newRow("NUL in id") << get("/servers/abc%00") << 400;
        QTest::newRow("invalid UTF-8") << get("/servers/%ff") << 400;
        QTest::newRow("empty segment") << get("/servers//x") << 400;
        QTest::newRow("unknown route") << get("/nothing/here") << 404;
        QTest::newRow("unknown community") << get("/c/unknown/info") << 404;
        QTest::newRow("wrong method") << QByteArray("DELETE /health HTTP/1.1\r\n\r\n") << 405;
        QTest::newRow("no bearer") << get("/me/servers") << 401;
        QTest::newRow("friends without bearer") << get("/friends") << 401;
        QTest::newRow("people without bearer") << get("/people") << 401;
        QTest::newRow("volumes without bearer") << get("/settings/voice/volumes") << 401;
        QTest::newRow("export without bearer") << get("/profiles/me/export") << 401;
        QTest::newRow("deletion without bearer") << QByteArray("DELETE /profiles/me HTTP/1.1\r\n\r\n") << 401;
    }
    void badInputIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        ServiceFixture fx;
        QCOMPARE(rawStatus(fx.service->port(), bytes), status);
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/health")).status, 200);
    }

    void stateSurvivesRestart()
    {
        QTemporaryDir dir;
        localsvc::Options options;
        options.dataDir = dir.path();
        Account ada;
        QString serverId;
        QString general;
        QByteArray certificate;
        {
            ServiceFixture fx(options);
            QVERIFY(fx.started);
            ada = fx.signUp(QStringLiteral("ada"));
            const Raw created =
                request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Kept"}}, ada.access);
            serverId = *json::text(created.body["server"]["id"]);
            const QString apiUrl = *json::text(created.body["server"]["api_url"]);
            general = *json::text(request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access)
                                      .body["channels"][0]["id"]);
            QCOMPARE(request("POST", apiUrl + QStringLiteral("/channels/") + general + QStringLiteral("/messages"),
                             Json{{"content", "still here"}}, ada.access)
                         .status,
                     201);
            certificate = fx.service->certificate().toDer();
            QVERIFY(QFile::exists(dir.filePath(QStringLiteral("outbox.txt"))));
        }
        ServiceFixture fx(options);
        QVERIFY(fx.started);
        // The signing key was kept: a token of the first run is still good.
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/profiles/me"), std::nullopt, ada.access).status, 200);
        const Raw login = request("POST", fx.base() + QStringLiteral("/auth/login"),
                                  Json{{"email", ada.email}, {"password", ada.password}});
        QCOMPARE(login.status, 200);
        const QString access = *json::text(login.body["access_token"]);
        const Raw list = request("GET", fx.base() + QStringLiteral("/me/servers"), std::nullopt, access);
        QCOMPARE(list.body["servers"][0]["server"]["id"], Json(serverId.toStdString()));
        const QString apiUrl = *json::text(list.body["servers"][0]["server"]["api_url"]);
        QCOMPARE(apiUrl, fx.service->communityUrl(serverId)); // the new port
        const Raw page = request("GET", apiUrl + QStringLiteral("/channels/") + general + QStringLiteral("/messages"),
                                 std::nullopt, access);
        QCOMPARE(page.body["messages"][0]["content"], Json("still here"));
        QCOMPARE(fx.service->certificate().toDer(), certificate);
    }
};
VEBRIN_TEST(TestLocalSvcHardening)

#include "hardening_test.moc"
