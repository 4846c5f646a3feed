// Product analytics against the scripted peer: silence rules, the capture body, identification,
// failed replies, exception reports and the first-message report.
#include <QtTest>

#include "await.h"
#include "core/analytics/analytics.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/api/token_manager.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "log_capture.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using testsupport::await;

namespace {
const QString kCapture = QStringLiteral("/capture/");

// A body that is not valid JSON becomes JSON null instead of raising an error here.
Json bodyOf(const testpeer::Request &r)
{
    return json::parse(r.body).value_or(Json());
}
// Gives an empty string for a missing or non-text value, so that a wrong type shows up as a failed
// comparison and not as an exception from the JSON library.
QString textOf(const Json &v)
{
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// What a later process makes: a fresh tracker on the same login, settings and stores.
std::unique_ptr<Analytics> nextProcess(AppContext &app)
{
    // Only the tracker's memory is new, so whatever it knows of earlier reports must come from the
    // preferences. The functions passed in hold app by reference, so app must outlive the returned
    // tracker.
    return std::make_unique<Analytics>(
        app.tokens(), app.apiSettings(), app.mode(), [&app]() -> Preferences & { return app.preferences(); },
        [&app]() -> ApiClients & { return app.session().api(); });
}
} // namespace

// Captured events go over HTTP to the peer, and the tests read them back from its request list.
// What is sent depends on three things set per case: the environment values from configure, the
// login from signIn and the app mode. The fixture's preferences hold the anonymous id and the
// first-message flags.
class TestAnalytics : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;
    std::unique_ptr<testpeer::TestPeer> peer;

    // Sets the environment values the tracker reads. A test may call it again after init, and the
    // new set then replaces the old one: the row without a capture host relies on the host from
    // init being gone.
    void configure(const QString &coreUrl, const QString &key = QStringLiteral("phc_test"), bool withHost = true)
    {
        QHash<QString, QString> values{{QStringLiteral("CORE_SERVER_URL"), coreUrl},
                                       {QStringLiteral("POSTHOG_API_KEY"), key},
                                       {QStringLiteral("ANALYTICS_STAGING_DOMAIN"), QStringLiteral("staging.example")}};
        // The host ends in a slash and the capture path begins with one. The peer's route matches
        // "/capture/" only if the two are joined without doubling it.
        if (withHost)
            values.insert(QStringLiteral("ANALYTICS_HOST"), peer->baseUrl() + QLatin1Char('/'));
        EnvFile::setForTesting(values);
    }

    // The token's claims tell the tracker who is signed in: "sub" becomes the user id of the
    // events and "guest" decides whether the user may be identified.
    void signIn(const QString &userId, bool guest = false)
    {
        testsupport::app().tokens().init(QStringLiteral("https://core.example"));
        await(testsupport::app().tokens().setTokens(testsupport::jwtExpiringIn(3600, {{"sub", userId}, {"guest", guest}}),
                                                 QStringLiteral("refresh")));
    }

    // The scripted peer stands in for the central service too; its v4-mapped address is not a
    // local host by the silence rule, so the analytics stay on.
    QString coreUrlOnPeer() const { return QStringLiteral("http://[::ffff:127.0.0.1]:%1").arg(peer->port()); }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        peer = std::make_unique<testpeer::TestPeer>();
        // The peer must be listening before configure runs, because configure puts its address
        // into the capture host.
        QVERIFY(peer->listen());
        peer->route("POST", kCapture, testpeer::Reply::json(200, "{\"status\":1}"));
        // A public address as the default, so that the silence rules do not apply unless a test
        // asks for them. Captures still go to the peer, which is the separate capture host.
        configure(QStringLiteral("https://core.example"));
    }
    void cleanup()
    {
        // The environment values are static and would outlast the fixture, leaving later tests
        // with the address of a peer that is gone.
        EnvFile::unload();
        peer.reset();
        fx.reset();
    }

    void silenceRules_data()
    {
        QTest::addColumn<QString>("coreUrl");
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("withHost");
        QTest::addColumn<bool>("sends");
        const QString key = QStringLiteral("phc_test");
        QTest::newRow("public host") << "https://core.example" << false << key << true << true;
        QTest::newRow("offgrid mode") << "https://core.example" << true << key << true << false;
        QTest::newRow("127.x host") << "http://127.4.5.6:8080" << false << key << true << false;
        // The brackets of an IPv6 address must not keep it from being recognised as loopback.
        QTest::newRow("bracketed ::1") << "http://[::1]:8080" << false << key << true << false;
        QTest::newRow("under .localhost") << "http://api.localhost" << false << key << true << false;
        QTest::newRow("0.0.0.0") << "http://0.0.0.0" << false << key << true << false;
        // Guards against a plain prefix match: this name begins with "localhost." but belongs to
        // example.org, so it counts as public.
        QTest::newRow("localhost. prefix only") << "https://localhost.example.org" << false << key << true << true;
        QTest::newRow("staging domain") << "https://staging.example" << false << key << true << false;
        // The staging rule covers subdomains as well as the domain itself.
        QTest::newRow("under staging domain") << "https://api.staging.example" << false << key << true << false;
        // The space makes the address invalid, so no host comes out of it to match a rule. Sending
        // still works, because the capture goes to its own host and not to this address.
        QTest::newRow("unparsable url: no host, no silence") << "http://exa mple.com" << false << key << true << true;
        QTest::newRow("no key: nothing sent") << "https://core.example" << false << QString() << true << false;
        QTest::newRow("no capture host: nothing sent") << "https://core.example" << false << key << false << false;
    }
    void silenceRules()
    {
        QFETCH(QString, coreUrl);
        QFETCH(bool, offgrid);
        QFETCH(QString, key);
        QFETCH(bool, withHost);
        QFETCH(bool, sends);
        configure(coreUrl, key, withHost);
        if (offgrid)
            fx->app().mode().enterOffgrid();
        // Must exist before the capture, since the log line checked at the end is written while
        // the event is sent.
        testsupport::LogCapture log;
        await(fx->app().analytics().capture(QStringLiteral("login_submitted")));
        // Exactly one request also shows that an event without a login brings no identification
        // along.
        QCOMPARE(peer->count("POST", kCapture), sends ? 1 : 0);
        // Silence makes no anonymous id either.
        QCOMPARE(fx->prefs->contains(QStringLiteral("analytics_anonymous_id")), sends);
        QCOMPARE(log.contains(QStringLiteral("[Analytics] sent: login_submitted")), sends);
    }

    void captureBodyReplacesReservedProperties()
    {
        // Mixes one free property with two reserved ones. "amount" must arrive unchanged, while
        // "$os" and "is_guest" must be overwritten with the tracker's own values.
        await(fx->app().analytics().capture(QStringLiteral("sparks_given"),
                                            Json{{"amount", 5}, {"$os", "Plan9"}, {"is_guest", true}}));
        // An empty server id has to leave the property out of the event, not send it as an empty
        // string.
        await(fx->app().analytics().serverJoined(QString(), QStringLiteral("discovery")));
        const auto requests = peer->requests("POST", kCapture);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].header("content-type"), QByteArray("application/json"));
        const Json body = bodyOf(requests[0]);
        // Fixes the order of the leading keys: api_key first, then event. Forty characters end
        // inside the event's name, ahead of the anonymous id, which differs from run to run.
        QCOMPARE(QString::fromStdString(body.dump()).left(40),
                 QStringLiteral("{\"api_key\":\"phc_test\",\"event\":\"sparks_gi"));
        const QString anon = textOf(body["distinct_id"]);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(anon).hasMatch());
        // The id is stored when it is first needed, so later events and later runs can use the
        // same one.
        QCOMPARE(fx->prefs->string(QStringLiteral("analytics_anonymous_id")), std::optional<QString>(anon));
        const Json &props = body["properties"];
        QCOMPARE(props["amount"].get<int>(), 5);
        QCOMPARE(textOf(props["$os"]), QStringLiteral("Linux"));
        // Nobody is signed in, so the tracker's own answer is false, whatever the caller passed.
        QCOMPARE(props["is_guest"], Json(false));
        QCOMPARE(textOf(props["platform"]), QStringLiteral("linux"));
        QCOMPARE(textOf(props["$lib"]), QString::fromLatin1(Analytics::kLibName));

        const Json joined = bodyOf(requests[1])["properties"];
        QCOMPARE(textOf(joined["source"]), QStringLiteral("discovery"));
        QVERIFY(!joined.contains("server_id"));
        // The same anonymous id for every event.
        QCOMPARE(textOf(bodyOf(requests[1])["distinct_id"]), anon);
    }

    void firstEventAfterSignInIdentifiesOnce()
    {
        // Fetched before the sign-in to have the value that the identification must link to the
        // account.
        const QString anon = fx->app().analytics().anonymousId();
        signIn(QStringLiteral("user-7"));
        await(fx->app().analytics().capture(QStringLiteral("login_success")));
        await(fx->app().analytics().capture(QStringLiteral("onboarded")));
        const auto requests = peer->requests("POST", kCapture);
        // Two events give three requests, because the first one after the sign-in is preceded by
        // "$identify". The second event must not bring another.
        QCOMPARE(requests.size(), 3);
        const Json identify = bodyOf(requests[0]);
        QCOMPARE(textOf(identify["event"]), QStringLiteral("$identify"));
        QCOMPARE(textOf(identify["distinct_id"]), QStringLiteral("user-7"));
        // This property ties the events sent before the login to the account; without it they
        // would remain those of a separate person.
        QCOMPARE(textOf(identify["properties"]["$anon_distinct_id"]), anon);
        // The identification does not carry the is_guest property that ordinary events have.
        QVERIFY(!identify["properties"].contains("is_guest"));
        QCOMPARE(textOf(bodyOf(requests[1])["distinct_id"]), QStringLiteral("user-7"));
        QCOMPARE(textOf(bodyOf(requests[2])["event"]), QStringLiteral("onboarded"));

        // Signing out: the next event goes under the anonymous id again.
        await(testsupport::app().tokens().clearTokens());
        await(fx->app().analytics().capture(QStringLiteral("auth_screen_viewed")));
        QCOMPARE(textOf(bodyOf(peer->requests("POST", kCapture).last())["distinct_id"]), anon);
        // Forgotten together with the login, so the tracker no longer takes user-7 for the current
        // person.
        QVERIFY(!fx->app().analytics().identifiedUserId());
    }

    // A guest has a user id in the token, but events stay under the anonymous id and no
    // "$identify" precedes them. The guest state is visible only in the is_guest property.
    void guestSessionNeverIdentifies()
    {
        signIn(QStringLiteral("guest-1"), true);
        await(fx->app().analytics().capture(QStringLiteral("guest_success")));
        const auto requests = peer->requests("POST", kCapture);
        QCOMPARE(requests.size(), 1);
        const Json body = bodyOf(requests[0]);
        QCOMPARE(textOf(body["event"]), QStringLiteral("guest_success"));
        QCOMPARE(textOf(body["distinct_id"]), fx->app().analytics().anonymousId());
        QCOMPARE(body["properties"]["is_guest"], Json(true));
    }

    void failedReplyIsLoggedAsFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("reason");
        QTest::newRow("server error") << 500 << false << "HTTP 500";
        QTest::newRow("refused key") << 401 << false << "HTTP 401";
        // The text of a connection error depends on the network layer, so the reason is left empty
        // and only the fixed start of the log line is checked.
        QTest::newRow("dropped connection") << 0 << true << "";
    }
    void failedReplyIsLoggedAsFailure()
    {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(QString, reason);
        // Replaces the successful route from init. The capture below must finish normally all the
        // same: a failure is logged and not thrown to the caller.
        peer->route("POST", kCapture, drop ? testpeer::Reply::drop() : testpeer::Reply::json(status, "{}"));
        testsupport::LogCapture log;
        await(fx->app().analytics().capture(QStringLiteral("voice_joined")));
        // An answered request must be the only one, so an error status is not retried. No count is
        // required for a dropped connection.
        if (!drop)
            QCOMPARE(peer->count("POST", kCapture), 1);
        QVERIFY(!log.contains(QStringLiteral("[Analytics] sent: voice_joined")));
        QVERIFY(log.contains(QStringLiteral("[Analytics] error on \"voice_joined\": ") + reason));
    }

    void exceptionsAreReportedOncePerKeyUpToTwentyFive()
    {
        auto &a = fx->app().analytics();
        await(a.captureException(CapturedError(QStringLiteral("StateError"), QStringLiteral("boom")), QString(),
                                 QString::fromLatin1(Analytics::kUncaughtMechanism),
                                 Json{{"library", "x"}, {"context", nullptr}}));
        // Same type, message and mechanism as before but without the extra properties. It still
        // counts as a repeat, so the extras are not part of what makes an error distinct.
        await(a.captureException(CapturedError(QStringLiteral("StateError"), QStringLiteral("boom")), QString(),
                                 QString::fromLatin1(Analytics::kUncaughtMechanism)));
        QCOMPARE(peer->count("POST", kCapture), 1);
        const Json props = bodyOf(peer->requests("POST", kCapture)[0])["properties"];
        QCOMPARE(textOf(props["$exception_type"]), QStringLiteral("StateError"));
        QCOMPARE(textOf(props["$exception_level"]), QStringLiteral("error"));
        QCOMPARE(textOf(props["library"]), QStringLiteral("x"));
        // An extra property given as null is left out of the event, while "library" beside it is
        // kept.
        QVERIFY(!props.contains("context"));
        const Json &entry = props["$exception_list"][0];
        QCOMPARE(textOf(entry["mechanism"]["type"]), QStringLiteral("platform_dispatcher"));
        // This mechanism marks an error that nothing in the app caught, so it is reported as not
        // handled.
        QCOMPARE(entry["mechanism"]["handled"], Json(false));
        // The trace passed in was empty, and the whole field is omitted instead of being sent with
        // no frames.
        QVERIFY(!entry.contains("stacktrace"));

        // The 29 messages differ, so with the first error there are 30 distinct ones, more than
        // the limit lets through. A limit raised to 30 or beyond would need a longer loop to be
        // reached.
        for (int i = 1; i < 30; ++i)
            await(a.captureException(CapturedError(QStringLiteral("E"), QString::number(i)), QString(),
                                     QStringLiteral("t")));
        QCOMPARE(peer->count("POST", kCapture), Analytics::kMaxReportedErrors);
    }

    void exceptionMessageIsCutWithoutSplittingACharacter()
    {
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
        // The text is 1001 UTF-16 units long, and a cut at 1000 would fall between the two halves
        // of the last character. The character is then dropped whole, leaving 999 letters and no
        // lone surrogate.
        const QString text = QString(999, QLatin1Char('a')) + face;
        const Json props =
            Analytics::exceptionProperties(CapturedError(QStringLiteral("E"), text), QString(), QStringLiteral("t"));
        QCOMPARE(textOf(props["$exception_message"]), QString(999, QLatin1Char('a')));
    }

    void stackFrames_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected"); // compact JSON of the one frame, or "" for none
        // The run of spaces after the frame number must not end up in the function's name. A path
        // relative to the source tree counts as part of the app.
        QTest::newRow("native with column")
            << "#3      Foo.bar (src/core/a.cpp:12:5)"
            << "{\"platform\":\"custom\",\"lang\":\"cpp\",\"function\":\"Foo.bar\",\"filename\":\"src/core/"
               "a.cpp\",\"lineno\":12,\"colno\":5,\"in_app\":true,\"resolved\":true}";
        // With no column in the line the colno key is absent, not zero. The absolute library path
        // makes the frame foreign to the app.
        QTest::newRow("native without column, outside the app")
            << "#0 main (/usr/lib/x.so:7)"
            << "{\"platform\":\"custom\",\"lang\":\"cpp\",\"function\":\"main\",\"filename\":\"/usr/lib/"
               "x.so\",\"lineno\":7,\"in_app\":false,\"resolved\":true}";
        // Script frames use another platform value and another key order, with filename ahead of
        // function. The colons of the scheme must stay in the file name; only the last two numbers
        // are line and column.
        QTest::newRow("script frame with function")
            << "at render (https://app.example/vebrin.js:10:20)"
            << "{\"platform\":\"web:javascript\",\"filename\":\"https://app.example/"
               "vebrin.js\",\"function\":\"render\",\"lineno\":10,\"colno\":20,\"in_app\":true}";
        // Without a name before the address the function key is left out, not filled with a
        // placeholder.
        QTest::newRow("script frame without function")
            << "at https://cdn.example/lib.js:1:2"
            << "{\"platform\":\"web:javascript\",\"filename\":\"https://cdn.example/"
               "lib.js\",\"lineno\":1,\"colno\":2,\"in_app\":false}";
        // The form with "@" in place of "at" and brackets gives a frame of the same shape.
        QTest::newRow("script frame, second form")
            << "go@https://x.example/a.js:3:4"
            << "{\"platform\":\"web:javascript\",\"filename\":\"https://x.example/"
               "a.js\",\"function\":\"go\",\"lineno\":3,\"colno\":4,\"in_app\":false}";
        // Headings and other text in a trace are skipped and do not become frames without a
        // position.
        QTest::newRow("unmatched line") << "Traceback (most recent call last):"
                                        << "";
    }
    void stackFrames()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        // The padding and the line break show that surrounding white space is ignored and that the
        // empty rest after the break adds no frame.
        const Json frames = Analytics::parseStackFrames(QStringLiteral("  ") + line + QStringLiteral("  \n"));
        if (expected.isEmpty()) {
            QVERIFY(frames.empty());
            return;
        }
        QCOMPARE(frames.size(), std::size_t(1));
        // Compared as dumped text, so a change in the order of the keys fails as well as a change
        // in a value.
        QCOMPARE(QString::fromStdString(frames[0].dump()), expected);
    }

    void eightyFramesKeepTheFiftyInnermostOutermostFirst()
    {
        QStringList lines;
        // One arg call fills all three places, giving lines such as "#7 f7 (src/a.cpp:7)". Number
        // 0 is the innermost frame and comes first, as traces are usually printed.
        for (int i = 0; i < 80; ++i)
            lines << QStringLiteral("#%1 f%1 (src/a.cpp:%1)").arg(i);
        const Json frames = Analytics::parseStackFrames(lines.join(QLatin1Char('\n')));
        QCOMPARE(frames.size(), std::size_t(50));
        // Frames 50 to 79 are cut off and the rest is reversed, so the list runs from f49 down to
        // f0. Cutting after the reversal would keep the wrong end, f79 to f30.
        QCOMPARE(textOf(frames.front()["function"]), QStringLiteral("f49"));
        QCOMPARE(textOf(frames.back()["function"]), QStringLiteral("f0"));
    }

    void sanitizeAuthError_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("expected");
        // The result is a short label and not the message, so "slow down" does not appear in it.
        // With no code, the status 429 gives "http_429".
        QTest::newRow("status without code") << 0 << "http_429";
        // The exception carries both status 401 and a code; the code wins because it says more.
        QTest::newRow("code") << 1 << "INVALID_CREDENTIALS";
        QTest::newRow("network") << 2 << "network";
        QTest::newRow("anything else") << 3 << "unknown";
    }
    void sanitizeAuthError()
    {
        QFETCH(int, which);
        QFETCH(QString, expected);
        // A column holds only the number of the case, and the exception is built here. The pointer
        // keeps the exact type, which is what the tracker has to tell apart, without anything
        // being thrown in the test.
        std::exception_ptr error;
        switch (which) {
        case 0:
            error = std::make_exception_ptr(ApiException(429, QStringLiteral("slow down")));
            break;
        case 1:
            error =
                std::make_exception_ptr(ApiException(401, QStringLiteral("no"), QStringLiteral("INVALID_CREDENTIALS")));
            break;
        case 2:
            error = std::make_exception_ptr(NetworkException(QStringLiteral("refused")));
            break;
        default:
            error = std::make_exception_ptr(std::runtime_error("x"));
            break;
        }
        QCOMPARE(Analytics::sanitizeAuthError(error), expected);
    }

    void firstMessageIsReportedOncePerAccount()
    {
        peer->route("POST", QStringLiteral("/analytics/first-message"), testpeer::Reply::json(200, "{}"));
        // The first-message report goes to the central service and not to the capture host, so the
        // peer has to play that part too. The address must be set before the API clients are
        // initialised.
        configure(coreUrlOnPeer());
        await(ApiConfig::initApiClients(fx->app()));
        signIn(QStringLiteral("user-9"));
        await(fx->app().analytics().noteMessageSent(QStringLiteral("channel")));
        // Sent with another kind on purpose: the limit is one report per account, not one per
        // kind, and the report keeps the kind of the first message.
        await(fx->app().analytics().noteMessageSent(QStringLiteral("dm")));
        QCOMPARE(peer->count("POST", QStringLiteral("/analytics/first-message")), 1);
        const Json body = bodyOf(peer->requests("POST", QStringLiteral("/analytics/first-message"))[0]);
        QCOMPARE(textOf(body["kind"]), QStringLiteral("channel"));
        // The key contains the user id, so another account on the same device still gets a report
        // of its own.
        QVERIFY(fx->prefs->flag(QStringLiteral("analytics_first_message_reported:user-9")));

        // A later process asks nothing once it was reported.
        const auto later = nextProcess(fx->app());
        await(later->noteMessageSent(QStringLiteral("channel")));
        QCOMPARE(peer->count("POST", QStringLiteral("/analytics/first-message")), 1);
    }

    void failedFirstMessageReportIsTriedByTheNextProcess()
    {
        peer->route("POST", QStringLiteral("/analytics/first-message"), testpeer::Reply::json(500, "{}"));
        configure(coreUrlOnPeer());
        await(ApiConfig::initApiClients(fx->app()));
        signIn(QStringLiteral("user-9"));
        testsupport::LogCapture log;
        await(fx->app().analytics().noteMessageSent(QStringLiteral("dm")));
        QVERIFY(log.contains(QStringLiteral("[Analytics] first message report failed: ")));
        // The flag may be written only after a successful answer. Set earlier, it would stop the
        // next process from trying again.
        QVERIFY(!fx->prefs->contains(QStringLiteral("analytics_first_message_reported:user-9")));
        // Taken as a starting point without assuming its value, since a failing request may be
        // sent more than once; the check below asks only for at least one.
        const int before = peer->count("POST", QStringLiteral("/analytics/first-message"));
        QVERIFY(before >= 1);

        peer->route("POST", QStringLiteral("/analytics/first-message"), testpeer::Reply::json(200, "{}"));
        // A fresh tracker on the same preferences finds no flag there, so it sends the report
        // again, this time to a route that succeeds.
        const auto later = nextProcess(fx->app());
        await(later->noteMessageSent(QStringLiteral("dm")));
        // One more request is enough now, and its success is what finally sets the flag.
        QCOMPARE(peer->count("POST", QStringLiteral("/analytics/first-message")), before + 1);
        QVERIFY(fx->prefs->flag(QStringLiteral("analytics_first_message_reported:user-9")));
    }
};

VEBRIN_TEST(TestAnalytics)
#include "analytics_test.moc"
