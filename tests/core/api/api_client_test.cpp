// The REST client against the scripted peer over real loopback sockets.
#include <QNetworkAccessManager>
#include <QtTest>

#include "await.h"
#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/api/http.h"
#include "core/api/shared_get_epoch.h"
#include "log_capture.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using testpeer::Reply;
using testsupport::await;


namespace {
// Runs two tasks side by side and returns both results.
template<typename T>
std::pair<T, T> awaitBoth(QCoro::Task<T> a, QCoro::Task<T> b)
{
    // Both tasks are started before either is awaited, so their requests overlap. The sharing
    // tests depend on that: run one after the other, they would not show two callers meeting on
    // one open request.
    auto sa = async::SharedTask<T>::start(std::move(a));
    auto sb = async::SharedTask<T>::start(std::move(b));
    T ra = await(sa.result());
    T rb = await(sb.result());
    return {std::move(ra), std::move(rb)};
}
} // namespace

// Each test gets a session and a listening peer of its own. Routes are set up on the peer first,
// then a client is called, and then both its result and the requests the peer recorded are
// checked.
class TestApiClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> session;
    // Answers from the routes a test sets. A reply given with routeOnce is used up by the first
    // matching request, after which the standing route answers.
    std::unique_ptr<testpeer::TestPeer> peer;
    // The waits the client asked for while a server was starting, recorded in order instead of
    // being slept through.
    std::vector<std::chrono::microseconds> waits;

    // Each call makes a new client, but they all use the session's tokens and clock. A test can
    // therefore sign in or move time for a client without holding on to those objects itself.
    std::shared_ptr<ApiClient> client()
    {
        return std::make_shared<ApiClient>(session->app().tokens(), peer->baseUrl(), std::nullopt, nullptr,
                                           &session->app().clock());
    }

    // The token store is pointed at the peer before it gets its tokens, so a refresh goes to the
    // peer's /auth/refresh route. The default "r1" is the value refreshesOnceOn401 looks for in
    // that request.
    void signIn(const QString &access, const QString &refresh = QStringLiteral("r1"))
    {
        auto &tm = testsupport::app().tokens();
        tm.init(peer->baseUrl());
        await(tm.setTokens(access, refresh));
    }

private Q_SLOTS:
    // QtTest runs this before each test function and each data row, and cleanup() after it, so no
    // route, token or recorded wait carries over.
    void init()
    {
        session = std::make_unique<testsupport::SessionFixture>();
        peer = std::make_unique<testpeer::TestPeer>();
        QVERIFY(peer->listen());
        waits.clear();
        // The hook is static and so applies to each client made here. It returns at once; without
        // it wakingServerWaitsGrowToTheBudget alone would sleep for nearly two minutes.
        ApiClient::setStartingDelay([this](std::chrono::microseconds d) -> QCoro::Task<> {
            waits.push_back(d);
            co_return;
        });
    }
    void cleanup()
    {
        // The hook captures this test object and would otherwise stay set for whatever test class
        // runs next.
        ApiClient::setStartingDelay({});
        peer.reset();
        session.reset();
    }

    void decodesReplies_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QByteArray>("expected"); // JSON of the result, or empty when it fails
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("retryAfter"); // -1: none

        // An answer with no body is an empty object, not a failure, for 204 and 200 alike.
        QTest::newRow("204") << Reply::empty(204) << QByteArray("{}") << 0 << QString() << QString() << -1;
        QTest::newRow("empty 200") << Reply::empty(200) << QByteArray("{}") << 0 << QString() << QString() << -1;
        // The result keeps the order of the keys and writes 2.0 as a real, which a comparison of
        // the dumped text can tell.
        QTest::newRow("object") << Reply::json(200, R"({"b":1,"a":2.0})") << QByteArray(R"({"b":1,"a":2.0})") << 0
                                << QString() << QString() << -1;
        // Callers are handed an object even when the server sends a list, which is put under
        // "data".
        QTest::newRow("list wrapped") << Reply::json(200, "[1,2]") << QByteArray(R"({"data":[1,2]})") << 0 << QString()
                                      << QString() << -1;
        // A successful status does not help a body that cannot be read: the call fails with status
        // 200 and the raw text as the error.
        QTest::newRow("200 not json") << Reply::json(200, "hello") << QByteArray() << 200 << "hello" << QString() << -1;
        QTest::newRow("500 text") << Reply::json(500, "boom") << QByteArray() << 500 << "boom" << QString() << -1;
        QTest::newRow("500 empty") << Reply::empty(500) << QByteArray() << 500 << "Request failed" << QString() << -1;
        QTest::newRow("409 object")
            << Reply::json(409, R"({"error":"taken","code":"USERNAME_TAKEN","field":"username"})") << QByteArray()
            << 409 << "taken" << "USERNAME_TAKEN" << -1;
        // A body of null offers no text to show and gets the general message, while the list in
        // the next row is shown as it was sent.
        QTest::newRow("400 null") << Reply::json(400, "null") << QByteArray() << 400 << "Request failed" << QString()
                                  << -1;
        QTest::newRow("400 list") << Reply::json(400, "[1]") << QByteArray() << 400 << "[1]" << QString() << -1;
        // The spaces around the header's number are ignored.
        QTest::newRow("429 header") << Reply::json(429, "{}").header("Retry-After", " 7 ") << QByteArray() << 429
                                    << "Request failed" << QString() << 7;
        // Fractions of a second are cut, not rounded: 2.9 becomes 2.
        QTest::newRow("429 body real") << Reply::json(429, R"({"retry_after_seconds":2.9})") << QByteArray() << 429
                                       << "Request failed" << QString() << 2;
        // Once the header is there the body's 5 is not used, even though the header is negative.
        QTest::newRow("429 negative header wins")
            << Reply::json(429, R"({"retry_after_seconds":5})").header("Retry-After", "-1") << QByteArray() << 429
            << "Request failed" << QString() << -1;
        // Zero is kept as a wait of 0 seconds and is not taken for a missing hint.
        QTest::newRow("429 zero") << Reply::json(429, "{}").header("Retry-After", "0") << QByteArray() << 429
                                  << "Request failed" << QString() << 0;
    }
    void decodesReplies()
    {
        QFETCH(Reply, reply);
        QFETCH(QByteArray, expected);
        peer->route("GET", "/things", reply);
        auto api = client();
        // An empty "expected" marks a row that must fail. Successful rows return here and never
        // read the error columns.
        if (!expected.isEmpty()) {
            QCOMPARE(json::dump(await(api->get(QStringLiteral("/things")))), expected);
            return;
        }
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, code);
        QFETCH(int, retryAfter);
        try {
            await(api->get(QStringLiteral("/things")));
            QFAIL("expected an ApiException");
        } catch (const ApiException &e) {
            QCOMPARE(e.status, status);
            QCOMPARE(e.error, error);
            // A missing code is compared as "", and a missing wait as -1 in the next line.
            QCOMPARE(e.code.value_or(QString()), code);
            QCOMPARE(e.retryAfter ? int(e.retryAfter->count()) : -1, retryAfter);
        }
    }

    void sharesIdenticalGets()
    {
        // The delay keeps the first request open while the second call arrives.
        peer->route("GET", "/profiles/me", Reply::json(200, R"({"id":"u1","tags":["a"]})").delay(50));
        auto api = client();
        auto [first, second] = awaitBoth(api->get(QStringLiteral("/profiles/me")), api->get(QStringLiteral("/profiles/me")));
        QCOMPARE(peer->count("GET", "/profiles/me"), 1);
        QCOMPARE(first, second);
        // Each caller has a result of its own, so changing one must not show in the other.
        first["tags"].push_back("changed");
        QCOMPARE(second["tags"].size(), size_t(1));
        // Still within the window and nothing changed: the finished request answers again.
        await(api->get(QStringLiteral("/profiles/me")));
        QCOMPARE(peer->count("GET", "/profiles/me"), 1);
    }

    void writesAndFramesEndSharing()
    {
        peer->route("GET", "/profiles/me", Reply::json(200, R"({"id":"u1"})"));
        peer->route("POST", "/other", Reply::json(200, "{}"));
        auto api = client();
        auto other = client(); // a write of any client counts
        // This answer would be reused by the next get if nothing came between. The write goes
        // through the other client to an unrelated path and still forces a second request.
        await(api->get(QStringLiteral("/profiles/me")));
        await(other->post(QStringLiteral("/other")));
        await(api->get(QStringLiteral("/profiles/me")));
        QCOMPARE(peer->count("GET", "/profiles/me"), 2);
        // Raising the epoch ends sharing without any write, so the third get is sent as well.
        api::raiseSharedGetEpoch(); // what a socket frame does
        await(api->get(QStringLiteral("/profiles/me")));
        QCOMPARE(peer->count("GET", "/profiles/me"), 3);
    }

    void sharingRules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("firstTimeoutMs"); // 0: none
        QTest::addColumn<int>("secondTimeoutMs");
        QTest::addColumn<int>("requests");
        // One request means that the two overlapping calls shared it; two means that each call
        // sent its own.
        QTest::newRow("own servers") << "/me/servers" << 0 << 0 << 1;
        QTest::newRow("one server") << "/servers/abc" << 0 << 0 << 1;
        QTest::newRow("membership") << "/members/me" << 0 << 0 << 1;
        // Both calls reach the same address as "/profiles/me", but the path as the caller wrote it
        // is not one of the shared ones.
        QTest::newRow("no leading slash") << "profiles/me" << 0 << 0 << 2;
        // Sharing covers the server itself and not the paths below it.
        QTest::newRow("server channels") << "/servers/abc/channels" << 0 << 0 << 2;
        // The path is shared otherwise; the differing time-outs alone keep the calls apart.
        QTest::newRow("different timeouts") << "/profiles/me" << 5000 << 6000 << 2;
    }
    void sharingRules()
    {
        QFETCH(QString, path);
        QFETCH(int, firstTimeoutMs);
        QFETCH(int, secondTimeoutMs);
        QFETCH(int, requests);
        // The peer sees a leading slash even when the caller left it out, so the route and the
        // count need the full form.
        const QString served = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
        peer->route("GET", served, Reply::json(200, "{}").delay(30));
        auto api = client();
        auto timeout = [](int ms) { return ms ? std::optional<std::chrono::milliseconds>(ms) : std::nullopt; };
        awaitBoth(api->get(path, {}, timeout(firstTimeoutMs)), api->get(path, {}, timeout(secondTimeoutMs)));
        QCOMPARE(peer->count("GET", served), requests);
    }

    void sharingEndsAfterOneSecond()
    {
        qint64 now = 1000000;
        // The clock reads "now" by reference, so adding to it moves time forward with no real
        // waiting.
        testsupport::app().setClock([&now] { return now; });
        peer->route("GET", "/profiles/me", Reply::json(200, "{}"));
        auto api = client();
        await(api->get(QStringLiteral("/profiles/me")));
        now += 1000; // inclusive
        await(api->get(QStringLiteral("/profiles/me")));
        QCOMPARE(peer->count("GET", "/profiles/me"), 1);
        // Now 1001 ms after the first get but 1 ms after the second. The new request shows that
        // the window runs from the request itself and is not extended by an answer taken from it.
        now += 1;
        await(api->get(QStringLiteral("/profiles/me")));
        QCOMPARE(peer->count("GET", "/profiles/me"), 2);
    }

    void wakingServerWaitsGrowToTheBudget()
    {
        peer->route("GET", "/channels", Reply::json(503, R"({"code":"TENANT_STARTING"})"));
        auto api = client();
        // The peer never stops saying that it is starting, so the call must give up by itself and
        // pass on the last 503.
        QVERIFY_THROWS_EXCEPTION(ApiException, await(api->get(QStringLiteral("/channels"))));
        // Each wait is one and a half times the one before, up to 10 s: 2, 3, 4.5 and 6.75, then
        // 10.125 cut to 10. The fourteen waits add up to 116.25 s.
        std::vector<std::chrono::microseconds> expected = {2s, 3s, 4500ms, 6750ms};
        for (int i = 0; i < 10; ++i)
            expected.push_back(10s);
        QCOMPARE(waits, expected);
        // One first try and one more after each of the fourteen waits.
        QCOMPARE(peer->count("GET", "/channels"), 15);
    }

    void wakingServerHints_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("explicitTimeout");
        QTest::addColumn<int>("firstWaitMs"); // -1: no wait at all
        // The code alone is enough to retry, and with no seconds given the first wait is 2 s.
        QTest::newRow("starting then ok") << Reply::json(503, R"({"code":"TENANT_STARTING"})") << false << 2000;
        // A different code means that the server is not starting, and the Retry-After header does
        // not change that.
        QTest::newRow("other code") << Reply::json(503, R"({"code":"DOWN"})").header("Retry-After", "5") << false << -1;
        // The body cannot be read, so the header decides; its 30 s are cut to the 10 s limit.
        QTest::newRow("header only, clamped") << Reply::json(503, "oops").header("Retry-After", "30") << false << 10000;
        // The body's 4.7 s are cut to whole seconds, and they replace the usual first wait of 2 s.
        QTest::newRow("body seconds") << Reply::json(503, R"({"code":"TENANT_STARTING","retry_after_seconds":4.7})")
                                      << false << 4000;
        QTest::newRow("no hint") << Reply::json(503, "{}") << false << -1;
        // A caller that sets its own time-out gets the 503 at once instead of being held for
        // longer than it asked.
        QTest::newRow("explicit timeout") << Reply::json(503, R"({"code":"TENANT_STARTING"})") << true << -1;
    }
    void wakingServerHints()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, explicitTimeout);
        QFETCH(int, firstWaitMs);
        // The 503 is given once and 200 follows, so any retry would succeed. An exception
        // therefore proves that there was none.
        peer->routeOnce("GET", "/x", reply);
        peer->route("GET", "/x", Reply::json(200, R"({"ok":true})"));
        auto api = client();
        auto timeout = explicitTimeout ? std::optional<std::chrono::milliseconds>(5s) : std::nullopt;
        if (firstWaitMs < 0) {
            QVERIFY_THROWS_EXCEPTION(ApiException, await(api->get(QStringLiteral("/x"), {}, timeout)));
            QVERIFY(waits.empty());
        } else {
            QCOMPARE(json::dump(await(api->get(QStringLiteral("/x"), {}, timeout))), QByteArray(R"({"ok":true})"));
            // Exactly one wait, since the second try is answered.
            QCOMPARE(waits, std::vector<std::chrono::microseconds>{std::chrono::milliseconds(firstWaitMs)});
        }
    }

    void refreshesOnceOn401()
    {
        const QString oldToken = testsupport::jwtExpiringIn(3600);
        // The extra claims and the later expiry make this token differ from the old one, so the
        // two sends can be told apart.
        const QString newToken = testsupport::jwtExpiringIn(7200, {{"sub", "user-1"}, {"n", 2}});
        signIn(oldToken);
        peer->route("POST", "/auth/refresh",
                    Reply::json(200, json::dump(Json{{"access_token", newToken}, {"refresh_token", "r2"}})));
        // The first send is refused whatever its token; the resend finds the standing 200.
        peer->routeOnce("GET", "/x", Reply::json(401, R"({"error":"expired"})"));
        peer->route("GET", "/x", Reply::json(200, R"({"ok":1})"));
        auto api = client();
        QCOMPARE(json::dump(await(api->get(QStringLiteral("/x")))), QByteArray(R"({"ok":1})"));
        const auto sent = peer->requests("GET", "/x");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].header("authorization"), "Bearer " + oldToken.toUtf8());
        QCOMPARE(sent[1].header("authorization"), "Bearer " + newToken.toUtf8());
        // The refresh sends the refresh token from signIn(), not the access token that was
        // refused.
        QCOMPARE(json::parse(peer->requests("POST", "/auth/refresh").at(0).body)->value("refresh_token", ""), "r1");
    }

    // The resend after a successful refresh is the last try: a second 401 ends the call, with one
    // refresh and two sends in all.
    void resendRefusedAgainIsNotRetried()
    {
        signIn(testsupport::jwtExpiringIn(3600));
        const QString fresh = testsupport::jwtExpiringIn(7200, {{"fresh", true}});
        peer->route("POST", "/auth/refresh",
                    Reply::json(200, json::dump(Json{{"access_token", fresh}, {"refresh_token", "r2"}})));
        // This route refuses the new token too, so a client that kept on refreshing would show up
        // in the counts below.
        peer->route("GET", "/x", Reply::json(401, R"({"error":"still no"})"));
        auto api = client();
        try {
            await(api->get(QStringLiteral("/x")));
            QFAIL("expected 401");
        } catch (const ApiException &e) {
            QCOMPARE(e.status, 401);
        }
        QCOMPARE(peer->count("POST", "/auth/refresh"), 1);
        QCOMPARE(peer->count("GET", "/x"), 2);
        // The second send must carry the new token; resending the old one would give the same
        // counts.
        QCOMPARE(peer->requests("GET", "/x").at(1).header("authorization"), "Bearer " + fresh.toUtf8());
    }

    // Nobody signs in here, so there is no refresh token to use. The request goes out without an
    // authorization header, and its 401 is passed straight to the caller.
    void without401SessionNoResend()
    {
        peer->route("GET", "/x", Reply::json(401, R"({"error":"no"})"));
        auto api = client();
        try {
            await(api->get(QStringLiteral("/x")));
            QFAIL("expected 401");
        } catch (const ApiException &e) {
            QCOMPARE(e.status, 401);
        }
        QCOMPARE(peer->count("GET", "/x"), 1);
        QVERIFY(peer->requests("GET", "/x").at(0).header("authorization").isEmpty());
        QCOMPARE(peer->count("POST", "/auth/refresh"), 0);
    }

    void concurrent401sShareOneRefresh()
    {
        signIn(testsupport::jwtExpiringIn(3600));
        const QString fresh = testsupport::jwtExpiringIn(7200, {{"fresh", true}});
        // The delay keeps the refresh open long enough for the other 401s to arrive while it runs.
        peer->route("POST", "/auth/refresh",
                    Reply::json(200, json::dump(Json{{"access_token", fresh}, {"refresh_token", "r2"}})).delay(100));
        // The answer depends on the token and not on the order of requests, so the test holds
        // however the ten sends interleave.
        peer->routeHandler("GET", "/x", [fresh](const testpeer::Request &r) {
            return r.header("authorization") == "Bearer " + fresh.toUtf8() ? Reply::json(200, "{}")
                                                                          : Reply::json(401, "{}");
        });
        auto api = client();
        std::vector<async::SharedTask<Json>> tasks;
        // All five are started before the first is awaited; awaited one by one, the later calls
        // would already find the new token.
        for (int i = 0; i < 5; ++i)
            tasks.push_back(async::SharedTask<Json>::start(api->get(QStringLiteral("/x"))));
        for (auto &t : tasks)
            await(t.result());
        QCOMPARE(peer->count("POST", "/auth/refresh"), 1);
        // Five refused sends and five resends. The path "/x" is not a shared one, so each call
        // sends its own request.
        QCOMPARE(peer->count("GET", "/x"), 10);
    }

    void disabledClientSendsNothing_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        // An empty reason gives the built-in message, while a reason that is set becomes the
        // message word for word.
        QTest::newRow("default") << QString() << "core server is disabled in offgrid mode";
        QTest::newRow("reason") << "no community server selected" << "no community server selected";
    }
    void disabledClientSendsNothing()
    {
        QFETCH(QString, reason);
        QFETCH(QString, message);
        auto api = client();
        api->setDisabled(true, reason);
        try {
            await(api->post(QStringLiteral("/x"), Json::object()));
            QFAIL("expected NetworkException");
        } catch (const NetworkException &e) {
            QCOMPARE(e.message, message);
        }
        // The call fails before anything reaches the peer.
        QCOMPARE(peer->requests().size(), 0);
        api->setDisabled(false);
        peer->route("POST", "/x", Reply::json(200, "{}"));
        // The same client works again once enabled; if it did not, the exception would fail the
        // test.
        await(api->post(QStringLiteral("/x"), Json::object()));
    }

    void transportFailures()
    {
        auto api = client();
        // A silent server: the attempt's time-out.
        peer->route("GET", "/silent", Reply::noAnswer());
        try {
            await(api->get(QStringLiteral("/silent"), {}, 150ms));
            QFAIL("expected a time-out");
        } catch (const NetworkException &e) {
            QCOMPARE(e.message, QStringLiteral("Request timed out"));
            // The kind of failure is worked out from the exception's text, so rewording a message
            // can change how it is classified.
            QCOMPARE(toString(classifyNetworkFailure(e.toString())), toString(NetworkFailureKind::timeout));
        }
        // A dropped connection is retried once on a new one.
        peer->routeOnce("GET", "/flaky", Reply::drop());
        peer->route("GET", "/flaky", Reply::json(200, R"({"ok":1})"));
        // The caller sees the second answer and never learns of the dropped connection.
        QCOMPARE(json::dump(await(api->get(QStringLiteral("/flaky")))), QByteArray(R"({"ok":1})"));
        // Nobody listening.
        const QString dead = peer->baseUrl();
        // The address is copied first, because the peer that knows it is destroyed here. Its port
        // then has no listener and refuses the connection.
        peer.reset();
        auto gone = std::make_shared<ApiClient>(testsupport::app().tokens(), dead);
        try {
            await(gone->get(QStringLiteral("/x")));
            QFAIL("expected a refused connection");
        } catch (const NetworkException &e) {
            QCOMPARE(e.message, QStringLiteral("Request failed: Connection refused"));
            QCOMPARE(toString(classifyNetworkFailure(e.toString())), toString(NetworkFailureKind::refused));
        }
        // A failed request must leave the count as well, or a client told to close when idle would
        // stay open.
        QCOMPARE(gone->inFlight(), 0);
    }

    void closeWhenIdleWaitsForTheLastAttempt()
    {
        peer->route("GET", "/slow", Reply::json(200, "{}").delay(150));
        auto api = client();
        auto pending = async::SharedTask<Json>::start(api->get(QStringLiteral("/slow")));
        // Waits until the request is counted, so that closing is asked for while there is still
        // something to wait for.
        QTRY_COMPARE(api->inFlight(), 1);
        api->setCloseWhenIdle(true);
        QVERIFY(!api->closed());
        await(pending.result());
        // The count falls to zero with the answer, and that closes the client. The answer itself
        // still reaches its caller.
        QVERIFY(api->closed());
        QCOMPARE(api->inFlight(), 0);
        QVERIFY_THROWS_EXCEPTION(NetworkException, await(api->get(QStringLiteral("/slow"))));
    }

    void closeAbortsRequestsUnderWay()
    {
        // The peer never answers, so close() is what ends the call.
        peer->route("GET", "/slow", Reply::noAnswer());
        auto api = client();
        auto pending = async::SharedTask<Json>::start(api->get(QStringLiteral("/slow")));
        // Waits until the peer has the request, so that close() meets one already sent and not one
        // still being prepared.
        QVERIFY(peer->waitForRequests("GET", "/slow", 1));
        api->close();
        QVERIFY_THROWS_EXCEPTION(NetworkException, await(pending.result()));
    }

    // A client deleted under a request deletes its reply without "finished": the send still ends,
    // as a failure, and whoever awaits it goes on.
    void sendEndsWhenItsClientIsDeleted()
    {
        peer->route("GET", "/slow", Reply::noAnswer());
        // Made without a parent, so the test owns it and can delete it in the middle of a request.
        QNetworkAccessManager *nam = http::createHttpClient(nullptr);
        QNetworkRequest request(QUrl(peer->baseUrl() + QStringLiteral("/slow")));
        auto pending = async::SharedTask<http::Result>::start(http::send(nam, request, "GET", {}, 0ms));
        QVERIFY(peer->waitForRequests("GET", "/slow", 1));
        delete nam;
        const http::Result result = await(pending.result());
        // The deletion is reported as an ordinary transport failure, so callers need no separate
        // case for it.
        QCOMPARE(result.failure, http::Result::Failure::transport);
        QCOMPARE(result.error, QNetworkReply::OperationCanceledError);
    }

    void conditionalMembersAndUploads()
    {
        peer->routeOnce("GET", "/members", Reply::empty(304));
        peer->route("GET", "/members", Reply::json(200, R"({"members":[]})").header("ETag", "\"v2\""));
        auto api = client();
        // The tag goes out as If-None-Match. A 304 brings no body, so the caller keeps its old
        // list and gets back the tag it passed in.
        auto unchanged = await(api->getIfChanged(QStringLiteral("\"v1\"")));
        QVERIFY(!unchanged.body);
        QCOMPARE(unchanged.etag, std::optional<QString>(QStringLiteral("\"v1\"")));
        QCOMPARE(peer->requests("GET", "/members").at(0).header("if-none-match"), QByteArray("\"v1\""));
        // Without a tag the full list is returned, together with the new tag from the ETag header.
        auto changed = await(api->getIfChanged(std::nullopt));
        QCOMPARE(json::dump(*changed.body), QByteArray(R"({"members":[]})"));
        QCOMPARE(changed.etag, std::optional<QString>(QStringLiteral("\"v2\"")));

        signIn(testsupport::jwtExpiringIn(3600));
        peer->route("POST", "/upload", Reply::json(200, R"({"url":"/f/1"})"));
        // The quote in the file name would end the quoted header value early, so it is sent as
        // %22. "bad type" is no valid media type and is replaced by application/octet-stream.
        await(api->uploadFile(QStringLiteral("/upload"), "PNGDATA", QStringLiteral("a\"b.png"), QStringLiteral("bad type"),
                              {{QStringLiteral("kind"), QStringLiteral("avatar")}}));
        const auto upload = peer->requests("POST", "/upload").at(0);
        QVERIFY(upload.header("content-type").startsWith("multipart/form-data"));
        QVERIFY(upload.header("authorization").startsWith("Bearer "));
        QVERIFY(upload.body.contains("name=\"file\"; filename=\"a%22b.png\""));
        QVERIFY(upload.body.contains("Content-Type: application/octet-stream"));
        QVERIFY(upload.body.contains("PNGDATA"));
        QVERIFY(upload.body.contains("name=\"kind\""));
    }

    void urlsAndBodies()
    {
        peer->route("GET", "/search", Reply::json(200, "{}"));
        peer->route("PATCH", "/profiles/me", Reply::json(200, "{}"));
        peer->route("POST", "/billing/portal", Reply::json(200, "{\"portal_url\":\"https://pay/x\"}"));
        // The base ends in a slash and the path below starts without one; the two are joined so
        // that the peer still sees "/search".
        auto api = std::make_shared<ApiClient>(testsupport::app().tokens(), peer->baseUrl() + QStringLiteral("/"));
        // The query passed as pairs replaces the one written in the path, so "old=1" is gone. A
        // space becomes a plus, the ampersand is escaped, and the pairs keep their order.
        await(api->get(QStringLiteral("search?old=1"), {{QStringLiteral("q"), QStringLiteral("a b&c")}, {QStringLiteral("n"), QStringLiteral("2")}}));
        QCOMPARE(peer->requests("GET", "/search").at(0).query, QStringLiteral("q=a+b%26c&n=2"));
        await(api->patch(QStringLiteral("/profiles/me"), Json{{"accent_color", "#112233"}}));
        const auto patch = peer->requests("PATCH", "/profiles/me").at(0);
        QCOMPARE(patch.header("content-type"), QByteArray("application/json"));
        QCOMPARE(patch.body, QByteArray("{\"accent_color\":\"#112233\"}"));
        QCOMPARE(await(api->getPortalUrl()), QStringLiteral("https://pay/x"));
        // The return address is the base without its trailing slash, although the client was built
        // with one.
        QCOMPARE(peer->requests("POST", "/billing/portal").at(0).body,
                 json::dump(Json{{"return_url", peer->baseUrl()}}));
        // In a path segment a space becomes %20, not the plus used in a query, and a slash is
        // escaped so that it cannot split the segment.
        QCOMPARE(api::pathSegment(QStringLiteral("a/b c")), QStringLiteral("a%2Fb%20c"));
    }
};
VEBRIN_TEST(TestApiClient)

#include "api_client_test.moc"
