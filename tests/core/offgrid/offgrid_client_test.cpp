// The self-hosted server client against the scripted peer, over plain HTTP and over TLS: the
// address forms, the /info answers and what each kind of failure reads as, the account requests
// and the media endpoint's certificate probe.
#include <QSslConfiguration>
#include <QTcpServer>
#include <QtTest>

#include "await.h"
#include "core/api/trust_store.h"
#include "core/services/offgrid_server_store.h"
#include "core/shell/offgrid_service.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"
#include "time_scale.h"

using testpeer::Reply;
using testsupport::await;

namespace {
// The failure of a task as (kind name, detail), or ("ok", "") when it succeeded.
template <typename T> std::pair<QString, QString> failureOf(QCoro::Task<T> task)
{
    // Handlers are tried from top to bottom, so the catch-all for std::exception comes last;
    // placed higher it could swallow a type that has its own text.
    try {
        // The task is moved because a QCoro::Task cannot be copied. Its result is dropped: callers
        // of this helper compare only how the call ended.
        testsupport::await(std::move(task));
    } catch (const OffgridConnectException &e) {
        return {toString(e.kind), e.detail};
    } catch (const ApiException &e) {
        // A 423 with code ACCOUNT_LOCKED reads as "ApiException 423 ACCOUNT_LOCKED". Without a
        // code the kind ends in a blank, as in "ApiException 500 ".
        return {QStringLiteral("ApiException %1 %2").arg(e.status).arg(e.code.value_or(QString())), e.error};
    } catch (const std::exception &e) {
        // An unexpected exception becomes a value too, so the comparison in the test prints its
        // text instead of the exception leaving the test function.
        return {QStringLiteral("other"), QString::fromUtf8(e.what())};
    }
    return {QStringLiteral("ok"), QString()};
}

// Uses the same toString() as failureOf(), so expected and actual kinds can be compared as text
// and stored in a QString column.
QString kindName(NetworkFailureKind kind)
{
    return toString(kind);
}
} // namespace

// Requests go through fx->app(), while pins and refused certificates are reached through
// testsupport::app().trustStore(). The data functions only fill tables; peers are started inside
// the test functions, where the port becomes known.
class TestOffgridClient : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;
    // The default SSL configuration belongs to the whole process, so a change made during one test
    // would reach the next one if it were not put back.
    QSslConfiguration originalDefault;

    // A peer over plain HTTP, or over TLS with its certificate pinned.
    std::unique_ptr<testpeer::TestPeer> peer(bool tls)
    {
        // Gives null when the peer cannot listen. QVERIFY cannot be used in here, because it
        // expands to a return without a value, so the callers check the pointer.
        auto p = std::make_unique<testpeer::TestPeer>();
        // The explicit std::optional gives both branches of the conditional a common type; nullopt
        // makes the peer speak plain HTTP.
        if (!p->listen(tls ? std::optional(testpeer::makeSelfSigned()) : std::nullopt))
            return nullptr;
        if (tls)
            await(testsupport::app().trustStore().pin(QStringLiteral("127.0.0.1:%1").arg(p->port()),
                                                         TrustStore::digestOf(p->tls()->certificate)));
        return p;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Read before the pinning is installed, so cleanup() restores the configuration that was
        // in place before any test here ran.
        originalDefault = QSslConfiguration::defaultConfiguration();
        // The lambda captures nothing and looks the store up each time it is called, so no
        // reference to a store is kept here.
        installCertificatePinning([]() -> TrustStore & { return testsupport::app().trustStore(); });
    }
    // QtTest calls init() and cleanup() around each data row, not just around each function, so
    // rows do not share a fixture.
    void init() { fx = std::make_unique<testsupport::SessionFixture>(); }
    void cleanup()
    {
        // cleanup() also runs after a failed check has left the test function early, so the
        // restore does not depend on the test passing.
        QSslConfiguration::setDefaultConfiguration(originalDefault);
        fx.reset();
    }

    void normalizeUrl_data()
    {
        // Columns have to be added before rows, and their names and types have to match the QFETCH
        // lines.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare host, capitals, blanks") << " Chat.Example.ORG  "
                                                     << "https://chat.example.org";
        QTest::newRow("https default port dropped") << "https://chat.example.org:443"
                                                    << "https://chat.example.org";
        QTest::newRow("http default port dropped") << "http://chat.example.org:80"
                                                   << "http://chat.example.org";
        QTest::newRow("other port kept") << "chat.example.org:8443"
                                         << "https://chat.example.org:8443";
        // Which port is the default depends on the scheme: 443 is dropped for https above, but for
        // http it differs from 80 and has to stay.
        QTest::newRow("443 over http kept") << "http://chat.example.org:443"
                                            << "http://chat.example.org:443";
        QTest::newRow("path, query, fragment, user dropped") << "https://me:pw@chat.example.org/a/b?c=d#e"
                                                             << "https://chat.example.org";
        QTest::newRow("ip and port") << "10.0.0.5:8443/team/x"
                                     << "https://10.0.0.5:8443";
        QTest::newRow("ipv6 literal") << "https://[::1]:8443"
                                      << "https://[::1]:8443";
        QTest::newRow("upper-case scheme is no scheme") << "HTTPS://chat.example.org"
                                                        << "https://https";
        // Without a host the result is an empty string, not a bare scheme.
        // fetchInfoTransportFailures() covers what a request with such an address reports.
        QTest::newRow("scheme without host") << "http://"
                                             << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks") << "   "
                                << "";
    }
    void normalizeUrl()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(OffgridServerStore::normalizeUrl(input), expected);
    }

    void splitInvite_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("code");
        QTest::newRow("https, host, code") << "https://chat.example.org/AbC12"
                                           << "https://chat.example.org"
                                           << "AbC12";
        QTest::newRow("http prefix kept") << "http://10.0.0.5:8080/x1"
                                          << "http://10.0.0.5:8080"
                                          << "x1";
        QTest::newRow("bare host") << "chat.example.org"
                                   << "chat.example.org"
                                   << "";
        // Only a single path segment counts as a code. "/team/x" has two, so neither is taken, and
        // the address still ends at the port.
        QTest::newRow("two segments drop the code") << "https://10.0.0.5:8443/team/x"
                                                    << "https://10.0.0.5:8443"
                                                    << "";
        // Blanks go from both ends of the whole text and also from around the code after the
        // slash.
        QTest::newRow("blanks trimmed") << "  chat.example.org/  AbC12  "
                                        << "chat.example.org"
                                        << "AbC12";
        QTest::newRow("port stays") << "127.0.0.1:8443/Zz9"
                                    << "127.0.0.1:8443"
                                    << "Zz9";
        QTest::newRow("trailing slash") << "chat.example.org/"
                                        << "chat.example.org"
                                        << "";
        QTest::newRow("https then http is no prefix") << "https://http://x/y"
                                                      << "https://http:"
                                                      << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void splitInvite()
    {
        QFETCH(QString, input);
        QFETCH(QString, address);
        QFETCH(QString, code);
        const auto [gotAddress, gotCode] = OffgridService::splitInvite(input);
        QCOMPARE(gotAddress, address);
        QCOMPARE(gotCode, code);
    }

    void tokenSubject_data()
    {
        // Encodes a payload the way a JWT carries it: the URL alphabet, without trailing "="
        // signs.
        const auto seg = [](const QByteArray &bytes) {
            return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        };
        // Keeps the "=" signs, to check that a token with padding is read as well.
        const auto padded = [](const QByteArray &bytes) {
            return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
        };
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("subject"); // "-" for none
        QTest::newRow("subject") << "h." + seg(R"({"sub":"u-1"})") + ".s"
                                 << "u-1";
        // The payload is 14 bytes long, two more than a multiple of three, so it encodes to 20
        // characters of which the last is "=". The row therefore really contains padding.
        QTest::newRow("padded payload") << "h." + padded(R"({"sub":"u-12"})") + ".s"
                                        << "u-12";
        // In UTF-8 the "ë" takes two bytes, so reading the payload as Latin-1 would yield two
        // characters in its place and fail the row.
        QTest::newRow("non-ascii subject") << "h." + seg(R"({"sub":"Zoë"})") + ".s" << QStringLiteral("Zoë");
        // The payload is the one accepted in the first row, so only the number of segments can be
        // the reason for the refusal. Exactly three are required.
        QTest::newRow("two segments") << "h." + seg(R"({"sub":"u-1"})") << "-";
        QTest::newRow("four segments") << "h." + seg(R"({"sub":"u-1"})") + ".s.x"
                                       << "-";
        QTest::newRow("payload not json") << "h." + seg("not json") + ".s"
                                          << "-";
        QTest::newRow("payload an array") << "h." + seg(R"(["u-1"])") + ".s"
                                          << "-";
        QTest::newRow("sub a number") << "h." + seg(R"({"sub":7})") + ".s"
                                      << "-";
        QTest::newRow("sub empty") << "h." + seg(R"({"sub":""})") + ".s"
                                   << "-";
        // Neither "*" nor a blank belongs to the base64url alphabet. The token still has three
        // segments, so the payload is what gets it refused.
        QTest::newRow("not base64url") << "h.*** .s"
                                       << "-";
        // The byte 0xFF never occurs in valid UTF-8, while the JSON around it is well formed. An
        // ordinary literal is needed, since a raw one would keep the escape as four characters.
        QTest::newRow("invalid utf-8") << "h." + seg("{\"sub\":\"\xff\"}") + ".s"
                                       << "-";
        QTest::newRow("empty") << ""
                               << "-";
    }
    void tokenSubject()
    {
        QFETCH(QString, token);
        QFETCH(QString, subject);
        // value_or() shows a missing subject as "-". An empty but present subject would stay "",
        // so the "sub empty" row tells the two apart.
        QCOMPARE(offgrid_session::subjectOf(token).value_or(QStringLiteral("-")), subject);
    }

    void fetchInfoKinds_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("detail"); // "URL" stands for the normalised address
        // Each case is written once and then crossed with both transports below: 15 cases give 30
        // data rows.
        struct Row
        {
            const char *name;
            int status;
            QByteArray body;
            QByteArray type;
            NetworkFailureKind kind;
            QString detail;
        };
        const QByteArray json = "application/json";
        // The detail tells the stages apart. A refused status, or a body that is not a JSON
        // object, reports the status, with the server's message when there is one; "{}" with 500
        // falls back to "Request failed". An object whose fields do not fit reports the address. A
        // valid server_id without a true `offgrid` is notOffgrid, and the text "true" does not
        // count as true. A missing, empty or wrongly typed server_id is notVebrin, as is a wrong
        // type in an optional field. A JSON 404 is notVebrin too, but 429 and 500 are `http`.
        const QList<Row> rows{
            {"html 200", 200, "<!doctype html><p>hello", "text/html", NetworkFailureKind::notVebrin, "HTTP 200"},
            {"json array 200", 200, "[1]", json, NetworkFailureKind::notVebrin, "HTTP 200"},
            {"503 without json", 503, "Service Unavailable", "text/plain", NetworkFailureKind::http, "HTTP 503"},
            {"json 404", 404, R"({"error":"Not found"})", json, NetworkFailureKind::notVebrin, "HTTP 404: Not found"},
            {"json 429", 429, R"({"error":"Slow down"})", json, NetworkFailureKind::http, "HTTP 429: Slow down"},
            {"json 500 without message", 500, "{}", json, NetworkFailureKind::http, "HTTP 500: Request failed"},
            {"offgrid false", 200, R"({"server_id":"s1","offgrid":false})", json, NetworkFailureKind::notOffgrid,
             "URL"},
            {"offgrid absent", 200, R"({"server_id":"s1"})", json, NetworkFailureKind::notOffgrid, "URL"},
            {"offgrid the text true", 200, R"({"server_id":"s1","offgrid":"true"})", json,
             NetworkFailureKind::notOffgrid, "URL"},
            {"no server id", 200, R"({"offgrid":true})", json, NetworkFailureKind::notVebrin, "URL"},
            {"empty server id", 200, R"({"server_id":"","offgrid":true})", json, NetworkFailureKind::notVebrin, "URL"},
            {"server id a number", 200, R"({"server_id":5,"offgrid":true})", json, NetworkFailureKind::notVebrin,
             "URL"},
            {"name a number", 200, R"({"server_id":"s1","offgrid":true,"name":5})", json, NetworkFailureKind::notVebrin,
             "URL"},
            {"member count a text", 200, R"({"server_id":"s1","offgrid":true,"member_count":"3"})", json,
             NetworkFailureKind::notVebrin, "URL"},
            {"media url an object", 200, R"({"server_id":"s1","offgrid":true,"livekit_url":{}})", json,
             NetworkFailureKind::notVebrin, "URL"},
        };
        // The transport is part of the row name, as in "tls json 404", which keeps the names
        // unique and lets one combination be run alone.
        for (const bool tls : {false, true})
            for (const Row &r : rows)
                QTest::addRow("%s %s", tls ? "tls" : "plain", r.name)
                    << tls << r.status << r.body << r.type << kindName(r.kind) << r.detail;
    }
    void fetchInfoKinds()
    {
        QFETCH(bool, tls);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, kind);
        QFETCH(QString, detail);
        auto p = peer(tls);
        QVERIFY(p);
        // The reply is put together by hand because some bodies are not JSON and the content type
        // varies by row.
        Reply reply = Reply::empty(status);
        reply.body = body;
        reply.header("Content-Type", contentType);
        p->route("GET", "/info", reply);
        // The added "/x/" has to vanish: the request must still arrive at /info, and a reported
        // address must equal baseUrl() without that path.
        const auto [gotKind, gotDetail] =
            failureOf(fx->app().offgrid().fetchInfo(p->baseUrl() + QStringLiteral("/x/")));
        QCOMPARE(gotKind, kind);
        // The peer's port is known only at run time, so the table cannot hold the address and its
        // placeholder is replaced here.
        QCOMPARE(gotDetail, detail == QLatin1String("URL") ? p->baseUrl() : detail);
        // Exactly one request means that a failure such as 503 is reported straight away and not
        // tried again.
        QCOMPARE(p->count("GET", "/info"), 1);
    }

    void fetchInfoReadsTheRecord_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("tls") << true;
    }
    void fetchInfoReadsTheRecord()
    {
        QFETCH(bool, tls);
        auto p = peer(tls);
        QVERIFY(p);
        p->route("GET", "/info",
                 Reply::json(200, json::dump(Json{{"server_id", "s1"},
                                                  {"offgrid", true},
                                                  {"registration_mode", "Open"},
                                                  {"name", "Team"},
                                                  {"claim_available", true},
                                                  {"member_count", 4},
                                                  {"livekit_url", "wss:"
                                                                  "//m.example:7881"}})));
        // The blanks and the invite-like path "/Q1" must not reach the request or the url() of the
        // result.
        const OffgridServerInfo info =
            await(fx->app().offgrid().fetchInfo(QStringLiteral(" ") + p->baseUrl() + "/Q1 "));
        QCOMPARE(info.url(), p->baseUrl());
        QCOMPARE(info.serverId(), QStringLiteral("s1"));
        QCOMPARE(info.registrationMode(), QStringLiteral("invite")); // another letter case reads as invite
        QCOMPARE(info.name(), QStringLiteral("Team"));
        QVERIFY(info.claimAvailable());
        QCOMPARE(info.memberCount(), std::optional<qint64>(4));
        QCOMPARE(info.livekitUrl(), QStringLiteral("wss://m.example:7881"));
    }

    void fetchInfoTransportFailures()
    {
        // An address without a host: no request, the text as given.
        QCOMPARE(failureOf(fx->app().offgrid().fetchInfo(QString())),
                 std::make_pair(kindName(NetworkFailureKind::dns), QString()));
        QCOMPARE(failureOf(fx->app().offgrid().fetchInfo(QStringLiteral("http://"))),
                 std::make_pair(kindName(NetworkFailureKind::dns), QStringLiteral("http://")));

        // A port nobody listens on.
        QTcpServer closed;
        // Listening without a port number makes the system choose a free one. Closing the socket
        // before the request then leaves a port that refuses connections.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QCOMPARE(failureOf(fx->app().offgrid().fetchInfo(QStringLiteral("http://127.0.0.1:%1").arg(port))).first,
                 kindName(NetworkFailureKind::refused));

        // No answer within the limit, over both transports. The short limit holds only while the
        // peers never answer: the handshake below is a real answer, which never races it.
        fx->app().offgrid().setLimits(OffgridLimits{testsupport::scaled(std::chrono::milliseconds(300)),
                                                    testsupport::scaled(std::chrono::milliseconds(300))});
        for (const bool tls : {false, true}) {
            auto p = peer(tls);
            QVERIFY(p);
            // The connection itself succeeds and only the reply is withheld, so this is a timeout
            // and not `refused`.
            p->route("GET", "/info", Reply::noAnswer());
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(failureOf(fx->app().offgrid().fetchInfo(p->baseUrl())).first,
                     kindName(NetworkFailureKind::timeout));
            // The bound is ten times the 300 ms limit and scaled alike. It leaves room for a slow
            // machine, yet shows that the short limit was applied.
            QVERIFY2(timer.elapsed() < testsupport::scaledMs(3000), qPrintable(QString::number(timer.elapsed())));
        }
        // Back to the default limits before the next request; under the short one a slow handshake
        // could end as `timeout` where `tls` is expected.
        fx->app().offgrid().setLimits(OffgridLimits{});

        // An unpinned self-signed certificate: `tls`, and the refusal is there for the trust prompt.
        testpeer::TestPeer unpinned;
        // Set up directly, because peer(true) would pin the certificate and the handshake would
        // succeed.
        QVERIFY(unpinned.listen(testpeer::makeSelfSigned()));
        unpinned.route("GET", "/info", Reply::json(200, R"({"server_id":"s1","offgrid":true})"));
        QCOMPARE(failureOf(fx->app().offgrid().fetchInfo(unpinned.baseUrl())).first, kindName(NetworkFailureKind::tls));
        const auto rejection = testsupport::app().trustStore().takeRejection();
        QVERIFY(rejection);
        // The port ties the refusal to this peer. The cast gives both sides the same type, which
        // QCOMPARE needs.
        QCOMPARE(rejection->port, qint64(unpinned.port()));
    }

    void accountRequests_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("tls") << true;
    }
    void accountRequests()
    {
        QFETCH(bool, tls);
        auto p = peer(tls);
        QVERIFY(p);
        const QString base = p->baseUrl();
        p->route("POST", "/auth/register", Reply::json(201, R"({"access_token":"a","refresh_token":"r"})"));
        // Empty invite and claim values must leave their keys out of the body altogether, which
        // the first comparison below checks.
        await(fx->app().offgrid().registerAccount(base, QStringLiteral("ann"), QStringLiteral("pw 12345"), {}, {}));
        await(fx->app().offgrid().registerAccount(base, QStringLiteral("ann"), QStringLiteral("pw 12345"),
                                                  QStringLiteral("INV"), QStringLiteral("CLAIM")));
        const auto sent = p->requests("POST", "/auth/register");
        QCOMPARE(sent.size(), 2);
        // Bodies are compared as bytes, so the order of the keys counts as well as their values:
        // username, password, invite_code, claim_token.
        QCOMPARE(sent[0].body, QByteArray(R"({"username":"ann","password":"pw 12345"})"));
        QCOMPARE(sent[1].body,
                 QByteArray(R"({"username":"ann","password":"pw 12345","invite_code":"INV","claim_token":"CLAIM"})"));
        QCOMPARE(sent[0].header("content-type"), QByteArray("application/json"));

        // The answer comes back unchanged; refusals stay ApiExceptions with their code.
        p->routeOnce("POST", "/auth/login", Reply::json(200, R"({"access_token":1,"user":{"id":"u"},"x":[1]})"));
        p->routeOnce("POST", "/auth/login",
                     Reply::json(423, R"({"error":"Locked","code":"ACCOUNT_LOCKED","field":"username"})"));
        p->routeOnce("POST", "/auth/login", Reply::empty(502));
        p->routeOnce("POST", "/auth/login", Reply::json(200, R"("token")"));
        // The four queued replies are used up in the order they were added, one for each login
        // from here on, so the calls and the replies have to be reordered together. A numeric
        // access_token comes through as it is: login() does not check the fields.
        const Json answer = await(fx->app().offgrid().login(base, QStringLiteral("ann"), QStringLiteral("pw")));
        QCOMPARE(answer, Json::parse(R"({"access_token":1,"user":{"id":"u"},"x":[1]})"));
        QCOMPARE(failureOf(fx->app().offgrid().login(base, QStringLiteral("ann"), QStringLiteral("pw"))),
                 std::make_pair(QStringLiteral("ApiException 423 ACCOUNT_LOCKED"), QStringLiteral("Locked")));
        // An empty 502 carries no JSON error to build an ApiException from, so it is reported as a
        // connection failure of kind `http`.
        QCOMPARE(failureOf(fx->app().offgrid().login(base, QStringLiteral("ann"), QStringLiteral("pw"))),
                 std::make_pair(kindName(NetworkFailureKind::http), QStringLiteral("HTTP 502")));
        // The body "token" is valid JSON but a string, not an object, so even a 200 is refused.
        QCOMPARE(failureOf(fx->app().offgrid().login(base, QStringLiteral("ann"), QStringLiteral("pw"))),
                 std::make_pair(kindName(NetworkFailureKind::notVebrin), QStringLiteral("HTTP 200")));
        QCOMPARE(p->requests("POST", "/auth/login")[0].body, QByteArray(R"({"username":"ann","password":"pw"})"));
    }

    void mediaProbeTarget_data()
    {
        QTest::addColumn<QString>("media");
        QTest::addColumn<QString>("target");
        // The target is an https URL with the port written out, here 443 for a wss address that
        // names none.
        QTest::newRow("wss without port") << "wss://media.example.org"
                                          << "https://media.example.org:443/";
        QTest::newRow("wss with port and path") << "wss://media.example.org:7881/rtc"
                                                << "https://media.example.org:7881/";
        QTest::newRow("https with port") << "https://10.0.0.5:8443/x?y"
                                         << "https://10.0.0.5:8443/";
        // ws and http use no TLS, so there is no certificate to probe and the target is empty.
        QTest::newRow("ws") << "ws://media.example.org"
                            << "";
        QTest::newRow("http") << "http://media.example.org"
                              << "";
        QTest::newRow("no host") << "wss://"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void mediaProbeTarget()
    {
        QFETCH(QString, media);
        QFETCH(QString, target);
        QCOMPARE(OffgridService::mediaProbeTarget(media).toString(), target);
    }

    void mediaProbe()
    {
        // Unprobed schemes send nothing.
        testpeer::TestPeer plain;
        // Without a certificate the peer speaks plain HTTP, so a request sent to it by mistake
        // would be recorded.
        QVERIFY(plain.listen());
        for (const QString &scheme : {QStringLiteral("ws"), QStringLiteral("http")})
            QVERIFY(!await(fx->app().offgrid().probeMediaCertificate(scheme + QStringLiteral("://127.0.0.1:") +
                                                                     QString::number(plain.port()))));
        QTest::qWait(50); // room for a request, which must not be sent
        QCOMPARE(plain.requests().size(), 0);

        // The refused certificate of the media port itself, at the port the URL names.
        testpeer::TestPeer media;
        QVERIFY(media.listen(testpeer::makeSelfSigned()));
        const auto rejection = await(
            fx->app().offgrid().probeMediaCertificate(QStringLiteral("wss://127.0.0.1:%1/rtc").arg(media.port())));
        QVERIFY(rejection);
        QCOMPARE(rejection->hostPort(), QStringLiteral("127.0.0.1:%1").arg(media.port()));
        // digestOf() is also what peer() pins, so the reported value has the form that pin()
        // takes.
        QCOMPARE(rejection->sha256, TrustStore::digestOf(media.tls()->certificate));
        // The probe has already taken the refusal out of the store, so none is left to be mistaken
        // for that of a later connection.
        QVERIFY(!testsupport::app().trustStore().takeRejection());

        // A refusal left over from another connection is not reported for a trusted media port.
        auto trusted = peer(true);
        QVERIFY(trusted);
        // Even a 404 will do: any HTTP answer shows that the handshake went through, and the probe
        // must then report nothing.
        trusted->route("GET", "/", Reply::empty(404));
        // This failure leaves the refusal of `media` in the store on purpose. Calling
        // takeRejection() here would empty the store and make the next check meaningless.
        QCOMPARE(failureOf(fx->app().offgrid().fetchInfo(media.baseUrl())).first, kindName(NetworkFailureKind::tls));
        QVERIFY(!await(
            fx->app().offgrid().probeMediaCertificate(QStringLiteral("wss://127.0.0.1:%1").arg(trusted->port()))));
        QVERIFY(trusted->count("GET", "/") >= 1);

        // A refusal of another host during the probe (a redirect to it) is not the media port's.
        testpeer::TestPeer named;
        QVERIFY(named.listen(testpeer::makeSelfSigned()));
        // Pinned by hand under "localhost", since peer() pins under 127.0.0.1. The different host
        // name also sets this peer apart from `media`, the target of the redirect.
        await(testsupport::app().trustStore().pin(QStringLiteral("localhost:%1").arg(named.port()),
                                                     TrustStore::digestOf(named.tls()->certificate)));
        // The first hop is trusted and answers; the second leads to the unpinned `media`, whose
        // certificate is refused while the probe is still running.
        named.route("GET", "/", Reply::empty(302).header("Location", media.baseUrl().toUtf8() + "/"));
        QVERIFY(
            !await(fx->app().offgrid().probeMediaCertificate(QStringLiteral("wss://localhost:%1").arg(named.port()))));
        QVERIFY(named.count("GET", "/") >= 1); // the probe reached it and was sent on
    }
};

// The moc include has to come after the class, as it defines the meta-object that Q_OBJECT
// declares and through which QtTest finds the private slots.
VEBRIN_TEST(TestOffgridClient)
#include "offgrid_client_test.moc"
