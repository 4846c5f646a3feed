// The health probe and the sign-in reports, feedback, and joining a friend's game, against the
// scripted peer as the central service.
#include <QtTest>

#include "await.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/services/games/join_launcher.h"
#include "core/services/reward_service.h"
#include "core/shell/core_health.h"
#include "core/shell/feedback_service.h"
#include "core/utils/links/open_link.h"
#include "session_fixture.h"
#include "test_peer.h"
#include "test_registry.h"

using testsupport::await;

Q_DECLARE_METATYPE(CoreReachability)
Q_DECLARE_METATYPE(std::optional<NetworkFailureKind>)
Q_DECLARE_METATYPE(FeedbackResult)
Q_DECLARE_METATYPE(JoinOutcome)

namespace {
// Pairs an app session with a peer that plays the central service. Both are made in start() and
// torn down in stop(), so each test gets its own app and request log.
struct CentralFixture
{
    std::unique_ptr<testsupport::SessionFixture> fx;
    std::unique_ptr<testpeer::TestPeer> peer;

    // With `configured` false the address is empty but the peer still listens, so a test can show
    // that no request was made.
    void start(bool manualTimers, bool configured = true)
    {
        fx = std::make_unique<testsupport::SessionFixture>(
            testsupport::SessionFixtureOptions{.manualTimers = manualTimers});
        peer = std::make_unique<testpeer::TestPeer>();
        // Listening comes before baseUrl() is read below, since the address has to name the port
        // in use.
        peer->listen();
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), configured ? peer->baseUrl() : QString()}});
        // The address has to be in place before the clients are set up, and waiting here means a
        // test begins with clients that are ready.
        await(ApiConfig::initApiClients(fx->app()));
    }
    void stop()
    {
        EnvFile::unload();
        peer.reset();
        fx.reset();
    }
};

// Where the account pane sends a feedback of the account signed in to `app`.
FeedbackRoute feedbackRouteOf(AppContext &app)
{
    // Borrows the rewards service by address, so the app has to outlive the send. The tests build
    // a route for each send, after any switch to off-grid mode.
    return {.core = app.session().api().coreApi, .offgrid = app.offgridMode(), .rewards = &app.rewards()};
}
} // namespace

// Drives the health state of a real app through probes and reports, and checks both the final
// state and the notifications on the way to it.
class TestCoreHealth : public QObject
{
    Q_OBJECT
    CentralFixture c;
    // The states listeners were told of, in order, counted from the call to listen().
    QList<CoreHealthState> seen;
    QObject listener;

    // Call it after start(), because health() reaches into the fixture's app. The state held at
    // that moment is not delivered: answers() expects two entries, both from the probe.
    void listen()
    {
        health().state().listen(&listener, [this](const CoreHealthState &s) { seen << s; });
    }
    // The state holds the bare host, without scheme or port.
    QString host() const { return QStringLiteral("127.0.0.1"); }
    CoreHealth &health() { return c.fx->app().coreHealth(); }

private Q_SLOTS:
    // The fixture is not started here because the tests need different timer and address settings.
    void init() { seen.clear(); }
    void cleanup() { c.stop(); }

    void startsUnknown()
    {
        c.start(false);
        QCOMPARE(health().state().value(), CoreHealthState{});
    }

    void withoutACentralServiceNoRequest()
    {
        c.start(false, false);
        await(health().probe());
        // The host is present but empty, which differs from the default state, and there is no
        // failure kind because nothing was tried.
        QCOMPARE(health().state().value(), (CoreHealthState{CoreReachability::unreachable, std::nullopt, QString()}));
        QVERIFY(c.peer->requests().isEmpty());
        health().reportFailure(NetworkException(QStringLiteral("Connection refused")));
        // A reported failure keeps the same empty host: the optional holds a string, not nullopt.
        QCOMPARE(health().state().value().host, std::optional<QString>(QString()));
    }

    void answers_data()
    {
        QTest::addColumn<int>("status"); // 0: no answer
        QTest::addColumn<CoreReachability>("reachability");
        QTest::addColumn<std::optional<NetworkFailureKind>>("failure");
        QTest::newRow("200") << 200 << CoreReachability::ok << std::optional<NetworkFailureKind>();
        QTest::newRow("503") << 503 << CoreReachability::unreachable << std::optional(NetworkFailureKind::http);
        QTest::newRow("time-out after 6 s")
            << 0 << CoreReachability::unreachable << std::optional(NetworkFailureKind::timeout);
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(CoreReachability, reachability);
        QFETCH(std::optional<NetworkFailureKind>, failure);
        // Manual timers let the time-out row end at once instead of after six real seconds.
        c.start(true);
        c.peer->route("GET", "/health", status ? testpeer::Reply::json(status, "{}") : testpeer::Reply::noAnswer());
        listen();
        // A QCoro task runs up to its first suspension when called, so "checking" can be read
        // before the event loop has turned.
        auto probing = health().probe();
        QCOMPARE(health().state().value(), (CoreHealthState{CoreReachability::checking, std::nullopt, host()}));
        // Waits until the request has arrived, so the probe is really under way before its timer
        // is fired by hand.
        QVERIFY(c.peer->waitForRequests("GET", "/health", 1));
        if (!status) {
            // The newest timer has to be the probe's own limit, since that is the one the next
            // line is meant to fire.
            QCOMPARE(c.fx->timers->started().back(), CoreHealth::kProbeTimeout);
            QVERIFY(c.fx->timers->fireNext());
        }
        await(std::move(probing));
        QCOMPARE(health().state().value(), (CoreHealthState{reachability, failure, host()}));
        // One entry for "checking" and one for the verdict.
        QCOMPARE(seen.size(), 2);
    }

    void knownVerdictStandsUnlessForced()
    {
        c.start(false);
        c.peer->route("GET", "/health", testpeer::Reply::json(200, "{}"));
        await(health().probe());
        // The first probe already gave a verdict, so this one returns without a request and the
        // count stays at 1.
        await(health().probe());
        QCOMPARE(c.peer->count("GET", "/health"), 1);
        // Two forced probes at once share one request.
        auto first = health().probe(true);
        // Started before the first is awaited, so it joins the request in flight. The count goes
        // from 1 to 2, not to 3.
        auto second = health().probe(true);
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(c.peer->count("GET", "/health"), 2);
    }

    void quietProbeKeepsTheStateUntilTheAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<CoreReachability>("after");
        QTest::newRow("recovers") << 200 << CoreReachability::ok;
        QTest::newRow("still down") << 500 << CoreReachability::unreachable;
    }
    void quietProbeKeepsTheStateUntilTheAnswer()
    {
        QFETCH(int, status);
        QFETCH(CoreReachability, after);
        c.start(false);
        // Gives the quiet probe a known state to keep. The failure kind `refused` is read from the
        // text of the exception.
        health().reportFailure(NetworkException(QStringLiteral("Connection refused")));
        QCOMPARE(health().state().value(),
                 (CoreHealthState{CoreReachability::unreachable, NetworkFailureKind::refused, host()}));
        // The delay leaves time in which a wrong "checking" notice would show up in `seen`.
        c.peer->route("GET", "/health", testpeer::Reply::json(status, "{}").delay(100));
        listen();
        await(health().probe(true, true));
        // The "still down" row also notifies once: it stays unreachable, but the failure kind is
        // no longer `refused`, so the state differs.
        QCOMPARE(seen.size(), 1); // no "checking" in between
        QCOMPARE(health().state().value().reachability, after);
        for (const CoreHealthState &s : seen)
            QVERIFY(s.reachability != CoreReachability::checking);
    }

    void reports()
    {
        c.start(false);
        listen();
        health().reportSuccess();
        QCOMPARE(health().state().value(), (CoreHealthState{CoreReachability::ok, std::nullopt, host()}));
        health().reportSuccess(); // already ok: listeners hear nothing
        QCOMPARE(seen.size(), 1);
        // This text is classed as a name lookup failure, unlike "Connection refused" in the quiet
        // probe test.
        health().reportFailure(NetworkException(QStringLiteral("Failed host lookup: 'x'")));
        QCOMPARE(health().state().value().failureKind, std::optional(NetworkFailureKind::dns));
        health().reportSuccess();
        QCOMPARE(health().state().value().reachability, CoreReachability::ok);
        // ok, unreachable, ok: the repeated success adds no entry.
        QCOMPARE(seen.size(), 3);
    }

    void offgridLeavesTheStateAlone()
    {
        c.start(false);
        c.peer->route("GET", "/health", testpeer::Reply::json(200, "{}"));
        c.fx->app().mode().enterOffgrid();
        // Even a forced probe stays silent off-grid. The two reports below are ignored too, so the
        // state is still the default one.
        await(health().probe(true));
        health().reportFailure(NetworkException(QStringLiteral("Connection refused")));
        health().reportSuccess();
        QCOMPARE(health().state().value(), CoreHealthState{});
        QCOMPARE(c.peer->count("GET", "/health"), 0);
    }
};

class TestFeedback : public QObject
{
    Q_OBJECT
    CentralFixture c;

    // Needs at least one recorded request, because last() must not be called on an empty list.
    Json lastBody() const { return Json::parse(c.peer->requests("POST", "/feedback").last().body.toStdString()); }

private Q_SLOTS:
    void init()
    {
        c.start(false);
        // The answer grants a reward by default, so a test that sees no reward notice knows that
        // the server was not the reason.
        c.peer->route("POST", "/feedback", testpeer::Reply::json(200, R"({"granted": true})"));
    }
    void cleanup() { c.stop(); }

    void rows_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("rating"); // -1 none
        QTest::addColumn<bool>("emptyMetrics");
        QTest::addColumn<FeedbackResult>("result");
        QTest::addColumn<bool>("requested");
        QTest::newRow("39 characters") << 39 << -1 << false << FeedbackResult::tooShort << false;
        // A rating lifts the minimum length: the same 39 characters are refused without one.
        QTest::newRow("39 characters, rated") << 39 << 4 << false << FeedbackResult::sent << true;
        QTest::newRow("40 characters") << 40 << -1 << false << FeedbackResult::sent << true;
        QTest::newRow("empty metrics omitted") << 40 << -1 << true << FeedbackResult::sent << true;
    }
    void rows()
    {
        QFETCH(int, length);
        QFETCH(int, rating);
        QFETCH(bool, emptyMetrics);
        QFETCH(FeedbackResult, result);
        QFETCH(bool, requested);
        QList<bool> rewards;
        // Declared after `rewards`, so it is destroyed first and takes the connection with it. The
        // lambda therefore cannot write to a list that is gone.
        QObject owner;
        QObject::connect(&c.fx->app().rewards(), &RewardService::changed, &owner, [&rewards](bool g) { rewards << g; });
        // The padding shows that the length is taken after trimming: 39 characters become 42 with
        // it, which would pass a minimum of 40 if the raw text were measured.
        const QString message = QStringLiteral("  ") + QString(length, QLatin1Char('x')) + QStringLiteral("\n");
        // The empty case passes an object without members, not nullopt, so it is the sender that
        // has to leave the key out.
        const std::optional<Json> metrics = emptyMetrics ? Json::object() : Json{{"fps", 60}};
        const FeedbackResult got =
            await(FeedbackService::send(feedbackRouteOf(c.fx->app()), QStringLiteral("bug"), message,
                                        rating < 0 ? std::nullopt : std::optional(rating), metrics));
        QCOMPARE(got, result);
        QCOMPARE(c.peer->count("POST", "/feedback"), requested ? 1 : 0);
        // Without a request there is no body to read, and lastBody() may not be called.
        if (!requested)
            return;
        const Json body = lastBody();
        QStringList keys;
        // Compared as a list, so the order counts as well: message, category, then rating and
        // metrics if present, then app_version and platform.
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        QStringList expected{"message", "category"};
        if (rating >= 0)
            expected << "rating";
        if (!emptyMetrics)
            expected << "metrics";
        expected << "app_version"
                 << "platform";
        QCOMPARE(keys, expected);
        // The padding is gone from what was sent, not just from the length check.
        QCOMPARE(body["message"], QString(length, QLatin1Char('x')).toStdString());
        QCOMPARE(body["platform"], "linux");
        // A reward notice only for feedback without a rating.
        QCOMPARE(rewards, rating < 0 ? QList<bool>{true} : QList<bool>{});
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<FeedbackResult>("result");
        // The only refusal with a meaning of its own: it gives the same result as the local length
        // check. The other 400 and the 500 become a plain failure.
        QTest::newRow("too short on the server")
            << QByteArray(R"({"error":"message_too_short"})") << 400 << FeedbackResult::tooShort;
        QTest::newRow("other refusal") << QByteArray(R"({"error":"nope"})") << 400 << FeedbackResult::failed;
        QTest::newRow("server error") << QByteArray("{}") << 500 << FeedbackResult::failed;
    }
    void failures()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(FeedbackResult, result);
        // Replaces the success answer set in init(). The 50 characters sent below pass the local
        // length check, so the result comes from this answer.
        c.peer->route("POST", "/feedback", testpeer::Reply::json(status, answer));
        QCOMPARE(await(FeedbackService::send(feedbackRouteOf(c.fx->app()), QStringLiteral("bug"),
                                             QString(50, QLatin1Char('y')))),
                 result);
    }

    void offgridFailsWithoutARequest()
    {
        c.fx->app().mode().enterOffgrid();
        // The text is long enough, so the failure is due to off-grid mode and not to the length
        // check.
        QCOMPARE(await(FeedbackService::send(feedbackRouteOf(c.fx->app()), QStringLiteral("bug"),
                                             QString(50, QLatin1Char('y')))),
                 FeedbackResult::failed);
        QCOMPARE(c.peer->count("POST", "/feedback"), 0);
    }
};

class TestJoinLauncher : public QObject
{
    Q_OBJECT
    CentralFixture c;
    QList<QUrl> opened;
    int launcherMode = 0; // 0 opens, 1 refuses, 2 throws

    // The coroutine's own parameters live in its frame, so the URL stays valid if the task is
    // suspended. `opened` points to a member, which has to outlive the task.
    static QCoro::Task<bool> launch(QList<QUrl> *opened, int mode, QUrl url)
    {
        // Throws before recording, so mode 2 leaves `opened` empty, while mode 1 records the URL
        // and then returns false. The `uri` column differs between those two rows for this reason.
        if (mode == 2)
            throw std::runtime_error("no handler");
        *opened << url;
        co_return mode == 0;
    }

private Q_SLOTS:
    void init()
    {
        c.start(false);
        opened.clear();
        launcherMode = 0;
        // The launcher is shared by the whole process and holds `this`. It reads launcherMode when
        // called, so join() can still set the mode after init().
        links::setExternalLinkLauncher([this](QUrl url) { return launch(&opened, launcherMode, std::move(url)); });
    }
    void cleanup()
    {
        // Removes the launcher that points to this object, so later tests in the process do not
        // call into it.
        links::setExternalLinkLauncher({});
        c.stop();
    }

    void join_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("mode");
        QTest::addColumn<JoinOutcome>("outcome");
        QTest::addColumn<QString>("uri");
        const QString guid = QStringLiteral("0123abcd-0123-4567-89ab-0123456789AB");
        // A null gameInstanceId is treated as absent: the URI has the place alone.
        QTest::newRow("place only") << 200
                                    << QByteArray(
                                           R"({"platform":"roblox","params":{"placeId":"1234","gameInstanceId":null}})")
                                    << 0 << JoinOutcome::launched << "roblox://experiences/start?placeId=1234";
        // The instance id goes into the URI as received, with its mixed case unchanged.
        QTest::newRow("place and instance")
            << 200
            << QByteArray(
                   R"({"platform":"roblox","params":{"placeId":"1","gameInstanceId":"0123abcd-0123-4567-89ab-0123456789AB"}})")
            << 0 << JoinOutcome::launched << "roblox://experiences/start?placeId=1&gameInstanceId=" + guid;
        // One character short of the 36 an instance id needs. The join ends as `gone`; it does not
        // fall back to the place alone.
        QTest::newRow("instance of 35")
            << 200
            << QByteArray(
                   R"({"platform":"roblox","params":{"placeId":"1","gameInstanceId":"0123abcd-0123-4567-89ab-0123456789A"}})")
            << 0 << JoinOutcome::gone << "";
        QTest::newRow("other platform") << 200 << QByteArray(R"({"platform":"steam","params":{"placeId":"1"}})") << 0
                                        << JoinOutcome::gone << "";
        QTest::newRow("params not an object")
            << 200 << QByteArray(R"({"platform":"roblox","params":[]})") << 0 << JoinOutcome::gone << "";
        // A 403 has an outcome of its own, while a 404 shares `gone` with the answers that cannot
        // be used.
        QTest::newRow("403") << 403 << QByteArray(R"({"error":"private"})") << 0 << JoinOutcome::denied << "";
        QTest::newRow("404") << 404 << QByteArray("{}") << 0 << JoinOutcome::gone << "";
        QTest::newRow("launcher refuses") << 200 << QByteArray(R"({"platform":"roblox","params":{"placeId":"9"}})") << 1
                                          << JoinOutcome::cannotOpen << "roblox://experiences/start?placeId=9";
        QTest::newRow("launcher throws") << 200 << QByteArray(R"({"platform":"roblox","params":{"placeId":"9"}})") << 2
                                         << JoinOutcome::cannotOpen << "";
    }
    void join()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(int, mode);
        QFETCH(JoinOutcome, outcome);
        QFETCH(QString, uri);
        launcherMode = mode;
        // The id has a space in it, so the route is set in plain and in percent-encoded form and
        // matches whichever one the peer sees.
        c.peer->route("POST", "/activities/join/j 1", testpeer::Reply::json(status, answer));
        c.peer->route("POST", "/activities/join/j%201", testpeer::Reply::json(status, answer));
        QCOMPARE(await(JoinLauncher::join(c.fx->app().session().api().coreApi, QStringLiteral("j 1"))), outcome);
        // One request, so a refusal is not retried, and the POST carries no body.
        QCOMPARE(c.peer->requests().size(), 1);
        QVERIFY(c.peer->requests().first().body.isEmpty());
        QCOMPARE(opened.isEmpty() ? QString() : opened.first().toString(), uri);
    }

    void uriRules_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("ok");
        // A place id has at most 20 digits: 20 pass and 21 do not.
        QTest::newRow("20 digits") << QString(20, QLatin1Char('7')) << true;
        QTest::newRow("21 digits") << QString(21, QLatin1Char('7')) << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("sign") << "-1" << false;
        // In many regex dialects `$` also matches before a final newline, so a pattern that relies
        // on it would let this through.
        QTest::newRow("trailing newline") << "12\n" << false;
        // Put into the URI unchecked, this would add a second query parameter, x=2.
        QTest::newRow("query injection") << "1&x=2" << false;
    }
    void uriRules()
    {
        QFETCH(QString, place);
        QFETCH(bool, ok);
        QCOMPARE(JoinLauncher::uriFor(QStringLiteral("roblox"), {{QStringLiteral("placeId"), place}}).has_value(), ok);
    }
};

VEBRIN_TEST(TestCoreHealth)
VEBRIN_TEST(TestFeedback)
VEBRIN_TEST(TestJoinLauncher)
#include "health_feedback_test.moc"
