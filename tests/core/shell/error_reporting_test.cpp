// Error reports: which central servers get reporting, the before-send filter, the repeat limiter
// and the reporter that posts what passes.
#include <QtTest>

#include "await.h"
#include "core/analytics/error_reporting.h"
#include "core/api/api_errors.h"
#include "core/services/env.h"
#include "log_capture.h"
#include "test_peer.h"
#include "test_registry.h"

using testsupport::await;

namespace {
// A data row carries one of these tags instead of an exception, and make() turns the tag into an
// exception_ptr inside the test body.
enum class Thrown { none, api404, api503, network, timeout, teardown, other };

// Thrown::none gives a null pointer, which stands for an event that carries no exception object.
// The return after the switch is reached only by a value outside the enum.
std::exception_ptr make(Thrown kind)
{
    switch (kind) {
    case Thrown::none:
        return nullptr;
    case Thrown::api404:
        return std::make_exception_ptr(ApiException(404, QStringLiteral("not found")));
    case Thrown::api503:
        return std::make_exception_ptr(ApiException(503, QStringLiteral("unavailable")));
    case Thrown::network:
        return std::make_exception_ptr(NetworkException(QStringLiteral("connection refused")));
    case Thrown::timeout:
        return std::make_exception_ptr(TimeoutError());
    case Thrown::teardown:
        // A bare std::runtime_error has no type of its own to recognise, so this message is all
        // that tells it from another runtime error.
        return std::make_exception_ptr(std::runtime_error("InvalidStateError: signalingState is 'closed'"));
    case Thrown::other:
        return std::make_exception_ptr(std::logic_error("bad state"));
    }
    return nullptr;
}

// Leaves `error` unset, so a key for this event has to come from the type and value of its single
// entry. The nullopt is the entry's handled flag: nothing is known about it.
ErrorEvent eventOf(const QString &type, const QString &value)
{
    ErrorEvent e;
    e.exceptions = {{type, value, std::nullopt}};
    return e;
}
} // namespace

// QtTest keeps column values in a QVariant, which needs these types declared as metatypes. The
// macro specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Thrown)
Q_DECLARE_METATYPE(std::optional<bool>)

class TestErrorReporting : public QObject
{
    Q_OBJECT
    std::unique_ptr<ErrorReporter> reporter;

private Q_SLOTS:
    // QtTest runs init() before each data row as well as each plain test, so no started state or
    // repeat count carries over from one to the next.
    void init() { reporter = std::make_unique<ErrorReporter>(); }
    void cleanup()
    {
        // The reporter goes first, so it is gone before the settings a test gave it are unloaded.
        reporter.reset();
        EnvFile::unload();
    }

    void reportingAppliesToHost_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("applies");
        QTest::newRow("public host") << "https://api.vebrin.example" << true;
        // QUrl lower-cases the host, so errorReportingApplies() gets api.example.com here, while
        // sentryReportsFor() gets the URL as written.
        QTest::newRow("upper-case public host") << "https://API.Example.COM/v1" << true;
        QTest::newRow("localhost") << "http://localhost:3000" << false;
        // The whole 127.x range counts as the local machine, not just 127.0.0.1.
        QTest::newRow("127.x") << "http://127.8.9.1" << false;
        QTest::newRow(".local") << "http://box.local" << false;
        // "staging" counts inside a longer label and in either case: eu-Staging2 is neither a
        // whole label nor lower-case.
        QTest::newRow("staging anywhere") << "https://eu-Staging2.example.com" << false;
        // QUrl finds no host in this text, so the host check receives an empty string and has to
        // answer false for it.
        QTest::newRow("no host") << "not a url" << false;
        QTest::newRow("empty") << "" << false;
    }
    void reportingAppliesToHost()
    {
        QFETCH(QString, url);
        QFETCH(bool, applies);
        // The two functions take different input, a full URL and a bare host, and have to agree on
        // each row.
        QCOMPARE(sentryReportsFor(url), applies);
        QCOMPARE(errorReportingApplies(QUrl(url).host()), applies);
    }

    void filter_data()
    {
        QTest::addColumn<Thrown>("thrown");
        // Three states: true and false are a wrapper's verdict, and an empty optional means the
        // event has no wrapper at all.
        QTest::addColumn<std::optional<bool>>("wrapperHandled");
        QTest::addColumn<std::optional<bool>>("entryHandled");
        QTest::addColumn<bool>("dropped");
        const std::optional<bool> none;
        QTest::newRow("handled network failure") << Thrown::network << std::optional<bool>(true) << none << true;
        QTest::newRow("unhandled network failure") << Thrown::network << std::optional<bool>(false) << none << false;
        // With no wrapper, the entry's own flag decides: false marks the failure as unhandled and
        // keeps the event.
        QTest::newRow("network failure, entry unhandled")
            << Thrown::network << none << std::optional<bool>(false) << false;
        // With no flag from either source, a network failure is treated like a handled one and
        // dropped.
        QTest::newRow("network failure, no mechanism") << Thrown::network << none << none << true;
        // Being handled is not enough to drop an API error: the 404 is kept, while the 503 in the
        // next row is dropped as an outage.
        QTest::newRow("handled 404") << Thrown::api404 << std::optional<bool>(true) << none << false;
        QTest::newRow("handled 503") << Thrown::api503 << std::optional<bool>(true) << none << true;
        QTest::newRow("unhandled 503") << Thrown::api503 << std::optional<bool>(false) << none << false;
        QTest::newRow("handled timeout") << Thrown::timeout << std::optional<bool>(true) << none << true;
        // Teardown noise is dropped even when unhandled, unlike the network failure and the 503,
        // which an unhandled flag keeps.
        QTest::newRow("unhandled teardown noise") << Thrown::teardown << std::optional<bool>(false) << none << true;
        QTest::newRow("other error") << Thrown::other << std::optional<bool>(true) << none << false;
        QTest::newRow("no error") << Thrown::none << none << none << false;
    }
    void filter()
    {
        QFETCH(Thrown, thrown);
        QFETCH(std::optional<bool>, wrapperHandled);
        QFETCH(std::optional<bool>, entryHandled);
        QFETCH(bool, dropped);
        ErrorEvent e;
        e.error = make(thrown);
        // Derived from the column, so an event never claims a wrapper without a flag. In the
        // "entry unhandled" row this is false and the flag sits on the entry instead.
        e.wrapped = wrapperHandled.has_value();
        e.wrapperHandled = wrapperHandled;
        e.exceptions = {{QStringLiteral("T"), QStringLiteral("v"), entryHandled}};
        QCOMPARE(shouldDropSentryEvent(e), dropped);
    }

    void repeatKeyFallsBackToTheErrorAndCutsAt300()
    {
        ErrorEvent thrown;
        thrown.error = make(Thrown::network);
        // The event has no entries, so the key is built from the exception: its type name, a
        // colon, then its own text, which repeats the name.
        QCOMPARE(sentryRepeatKey(thrown), QStringLiteral("NetworkException: NetworkException(connection refused)"));
        // The 300 filler characters reach the cut by themselves, so "one" and "two" fall beyond it
        // whether or not the type counts towards the length. The last check shows that short
        // values still give different keys.
        const QString base(300, QLatin1Char('x'));
        QCOMPARE(sentryRepeatKey(eventOf(QStringLiteral("E"), base + QStringLiteral("one"))),
                 sentryRepeatKey(eventOf(QStringLiteral("E"), base + QStringLiteral("two"))));
        QVERIFY(sentryRepeatKey(eventOf(QStringLiteral("E"), QStringLiteral("a"))) !=
                sentryRepeatKey(eventOf(QStringLiteral("E"), QStringLiteral("b"))));
    }

    void limiterAllowsThreePerKeyPerHour()
    {
        qint64 now = 1000000;
        // The clock lambda reads `now` by reference, so the test moves time by assigning to it.
        SentryRepeatLimiter limiter([&now] { return now; });
        for (int i = 0; i < 3; ++i) {
            QVERIFY(limiter.allow(QStringLiteral("k")));
            now += 1000;
        }
        // The three allowed calls were at 1000000, 1001000 and 1002000; this one, at 1003000, is
        // refused.
        QVERIFY(!limiter.allow(QStringLiteral("k")));
        QVERIFY(limiter.allow(QStringLiteral("other")));
        // The first of the three leaves the window after 3600 s.
        now = 1000000 + SentryRepeatLimiter::kWindowMs + 1;
        // Only the call at 1000000 has expired, so one place is free. The refused call at 1003000
        // must not have been recorded: it would make three with 1001000 and 1002000, and this call
        // would fail.
        QVERIFY(limiter.allow(QStringLiteral("k")));
        QVERIFY(!limiter.allow(QStringLiteral("k")));
    }

    void limiterAllowsThirtyOverAllKeys()
    {
        qint64 now = 0;
        SentryRepeatLimiter limiter([&now] { return now; });
        // Each key is used once, so the limit per key plays no part and only the total of 30 can
        // refuse the next call.
        for (int i = 0; i < 30; ++i) {
            QVERIFY(limiter.allow(QString::number(i)));
            now += 10;
        }
        QVERIFY(!limiter.allow(QStringLiteral("fresh")));
        now = SentryRepeatLimiter::kWindowMs; // the first (at 0) is now older than the window
        QVERIFY(!limiter.allow(QStringLiteral("fresh")));
        // An entry still counts at an age of exactly kWindowMs and expires one millisecond later.
        now = SentryRepeatLimiter::kWindowMs + 1;
        QVERIFY(limiter.allow(QStringLiteral("fresh")));
        // The next oldest entry, made at 10, is still inside the window, so "fresh" took the
        // single free place and the total is back at 30.
        QVERIFY(!limiter.allow(QStringLiteral("fresher")));
    }

    void droppedEventsUseNoAllowance()
    {
        SentryRepeatLimiter repeats;
        // Same type and value as `plain` below, so both share a repeat key. If the limiter ran
        // before the filter, these five events would use up the three places that `plain` needs.
        ErrorEvent noisy = eventOf(QStringLiteral("E"), QStringLiteral("same"));
        noisy.error = make(Thrown::teardown);
        for (int i = 0; i < 5; ++i)
            QVERIFY(!sentryBeforeSend(noisy, repeats));
        const ErrorEvent plain = eventOf(QStringLiteral("E"), QStringLiteral("same"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(sentryBeforeSend(plain, repeats));
        QVERIFY(!sentryBeforeSend(plain, repeats));
    }

    void dsnParsing_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("store");
        // The last path segment is the project: it moves behind /api/, and the key before the @ is
        // left out of the address.
        QTest::newRow("plain") << "https://0123456789abcdef0123456789abcdef@ingest.example/42"
                               << "https://ingest.example/api/42/store/";
        // The port and the leading path stay, and the slash at the end does not hide the project
        // number 7.
        QTest::newRow("path prefix and port") << "http://k@host.example:9000/errors/7/"
                                              << "http://host.example:9000/errors/api/7/store/";
        // An empty store address marks a row in which parsing has to fail.
        QTest::newRow("no key") << "https://ingest.example/42"
                                << "";
        QTest::newRow("project not numeric") << "https://k@ingest.example/abc"
                                             << "";
        QTest::newRow("other scheme") << "ftp://k@ingest.example/1"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void dsnParsing()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, store);
        QString url, key;
        QCOMPARE(ErrorReporter::parseDsn(dsn, &url, &key), !store.isEmpty());
        if (!store.isEmpty())
            QCOMPARE(url, store);
    }

    void withoutEndpointNothingIsSent()
    {
        // Capturing begins before start(), so the missing-endpoint line is caught whether start()
        // or the capture call writes it.
        testsupport::LogCapture log;
        QVERIFY(!reporter->start());
        QVERIFY(!reporter->isStarted());
        QVERIFY(
            !await(reporter->captureException(CapturedError(QStringLiteral("boom")), QString(), QStringLiteral("t"))));
        QVERIFY(log.contains(QStringLiteral("[errors] no report endpoint configured")));
        QVERIFY(!log.contains(QStringLiteral("report sent")));
    }

    void reporterPostsWhatPassesTheFilter()
    {
        testpeer::TestPeer peer;
        // The peer has to listen first, because its port goes into the endpoint below.
        QVERIFY(peer.listen());
        const QString store = QStringLiteral("/api/42/store/");
        peer.route("POST", store, testpeer::Reply::json(200, "{\"id\":\"x\"}"));
        // Has to be set before start(), which returns false when no endpoint is configured.
        EnvFile::setForTesting(
            {{QStringLiteral("ERROR_REPORT_DSN"),
              QStringLiteral("http://0123456789abcdef0123456789abcdef@127.0.0.1:%1/42").arg(peer.port())}});
        QVERIFY(reporter->start());
        testsupport::LogCapture log;

        QVERIFY(await(reporter->captureException(make(Thrown::other), QStringLiteral("#0 f (src/a.cpp:3)"),
                                                 QStringLiteral("uncaught"))));
        // Noise and a handled network failure stay on the machine.
        QVERIFY(!await(reporter->captureException(make(Thrown::teardown), QString(), QStringLiteral("uncaught"))));
        // The last argument marks the failure as handled. Without it the report counts as
        // unhandled, and the filter would let a network failure through.
        QVERIFY(!await(reporter->captureException(make(Thrown::network), QString(), QStringLiteral("hook"), true)));
        QCOMPARE(peer.count("POST", store), 1);

        const testpeer::Request sent = peer.requests("POST", store).first();
        QVERIFY(sent.header("x-sentry-auth").contains("sentry_key=0123456789abcdef0123456789abcdef"));
        const Json body = json::parse(sent.body).value_or(Json());
        const Json &entry = body["exception"]["values"][0];
        QCOMPARE(QString::fromStdString(entry["type"].get<std::string>()), QStringLiteral("std::logic_error"));
        QCOMPARE(entry["mechanism"]["handled"], Json(false));
        // One line of stack text becomes one frame.
        QCOMPARE(entry["stacktrace"]["frames"].size(), std::size_t(1));
        QVERIFY(log.contains(QStringLiteral("[errors] report sent: std::logic_error")));
        // The key never reaches the log.
        for (const QString &line : log.lines())
            QVERIFY(!line.contains(QStringLiteral("0123456789abcdef0123456789abcdef")));

        // A refused report is a failure, not a success.
        peer.route("POST", store, testpeer::Reply::json(429, "{}"));
        // A type and value not used before give a new repeat key, so the limiter cannot be the
        // reason for this false; the 429 is.
        QVERIFY(!await(reporter->captureException(CapturedError(QStringLiteral("E"), QStringLiteral("new")), QString(),
                                                  QStringLiteral("uncaught"))));
        QVERIFY(log.contains(QStringLiteral("[errors] report of E failed: HTTP 429")));
    }

    // The repeat limit counts what one reporter sent: the reporter of a new app context starts afresh.
    void repeatLimitBelongsToItsReporter()
    {
        testpeer::TestPeer peer;
        QVERIFY(peer.listen());
        const QString store = QStringLiteral("/api/42/store/");
        peer.route("POST", store, testpeer::Reply::json(200, "{\"id\":\"x\"}"));
        EnvFile::setForTesting(
            {{QStringLiteral("ERROR_REPORT_DSN"),
              QStringLiteral("http://0123456789abcdef0123456789abcdef@127.0.0.1:%1/42").arg(peer.port())}});
        // Type and value stay the same, so each call has the same repeat key.
        const auto report = [](ErrorReporter &to) {
            return await(to.captureException(CapturedError(QStringLiteral("E"), QStringLiteral("same")), QString(),
                                             QStringLiteral("uncaught")));
        };
        QVERIFY(reporter->start());
        for (int i = 0; i < SentryRepeatLimiter::kPerKeyLimit; ++i)
            QVERIFY(report(*reporter));
        QVERIFY(!report(*reporter));

        ErrorReporter next;
        QVERIFY(next.start());
        QVERIFY(report(next));
        // Three reports from the first reporter and one from the second make four. The refused one
        // never reached the peer.
        QCOMPARE(peer.count("POST", store), SentryRepeatLimiter::kPerKeyLimit + 1);
    }
};

VEBRIN_TEST(TestErrorReporting)
#include "error_reporting_test.moc"
