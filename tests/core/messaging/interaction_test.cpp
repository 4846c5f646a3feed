// Bot interactions: settling on manual timers and a set clock, the invoke body, the private answer,
// and a runner that stops polling when it is destroyed.
#include <QtTest>

#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/services/messaging/interaction_service.h"
#include "peer_session.h"
#include "test_context.h"
#include "test_registry.h"

using testsupport::await;
using testpeer::Reply;

using Steps = QList<QPair<int, QString>>;

namespace {
// Awaits `task` and stores its value in `out`. Both parameters are taken by value, so they live in
// the coroutine's own frame, and the result stays readable through the shared pointer after the
// coroutine has ended. `out` is filled only once the task has finished, so an empty `out` means it
// is still running.
template <typename T> QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    T value = co_await std::move(task);
    out->emplace(std::move(value));
}

Interaction withState(const QString &state)
{
    return Interaction::fromJson(Json{{"id", "i1"}, {"state", state}});
}

// The word for a state, so that the data rows can name states as plain text. `unknown` leaves the
// switch and shares the last return; a word the server makes up, such as "thinking", ends there.
QString stateName(InteractionState s)
{
    switch (s) {
    case InteractionState::pending:
        return QStringLiteral("pending");
    case InteractionState::deferred:
        return QStringLiteral("deferred");
    case InteractionState::responded:
        return QStringLiteral("responded");
    case InteractionState::timedOut:
        return QStringLiteral("timed_out");
    case InteractionState::unknown:
        break;
    }
    return QStringLiteral("unknown");
}
} // namespace

// Bot interactions against scripted peers, with time under the test's control. `m_now` is the
// clock in milliseconds: the clock function set in init() reads it and drive() moves it forward,
// so minutes of polling pass without real waiting. It is shared because the clock function and the
// fetch lambdas keep their own hold on it.
class TestInteractions : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::shared_ptr<qint64> m_now = std::make_shared<qint64>(0);

    // Runs `task` with the manual timers: each pending wait passes on the clock, then fires.
    template <typename T> std::optional<T> drive(QCoro::Task<T> task, int maxWaits = 1000)
    {
        // Empty until collect() stores the value. When T is itself an optional, as with settle(),
        // the outer level says that the task ended and the inner one whether it had a result.
        auto out = std::make_shared<std::optional<T>>();
        auto running = collect(std::move(task), out);
        QDeadlineTimer limit(10000);
        for (int waits = 0; waits < maxWaits && !*out && !limit.hasExpired();) {
            // Lets replies and resumed coroutines run first, so that a task which can already
            // finish is not pushed through another wait.
            QCoreApplication::processEvents();
            if (*out)
                break;
            // The delay added to the clock is that of the timer started last. This fits a task
            // that waits on one timer at a time, as the polling does; with several timers pending,
            // the clock and the fired timer could disagree.
            if (fx->timers->activeCount() > 0) {
                *m_now += fx->timers->started().back().count();
                // Fired after the clock has moved, so the resumed code reads the time at the end
                // of its wait. The other way round, a time limit would be checked one wait too
                // late.
                fx->timers->fireNext();
                ++waits;
            } else {
                // These turns do not count as waits; the real ten-second deadline bounds them.
                QTest::qWait(1); // a reply on its way: the loop polls it
            }
        }
        // Still empty when `maxWaits` or the deadline ran out before the task ended.
        return *out;
    }

private Q_SLOTS:
    // The session comes first because the timers and tokens are reached through `fx`. The clock
    // starts from the same value for each data row, and tests measure time as the distance from
    // it.
    void init()
    {
        *m_now = 1'000'000;
        QVERIFY(startPeerSession());
        fx->timers = std::make_unique<testsupport::ManualTimers>();
        testsupport::app().setClock([now = m_now] { return *now; });
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
    }
    void cleanup()
    {
        testsupport::app().setClock({});
        stopPeerSession();
    }

    // `states` maps the time since the start (ms) to the state the server says from then on; an
    // empty state is a failed fetch.
    void settling_data()
    {
        QTest::addColumn<Steps>("states");
        QTest::addColumn<QString>("result"); // "" for none
        QTest::addColumn<int>("elapsedMs");  // clock time at the end
        QTest::addColumn<int>("fetches");
        QTest::newRow("responded comes back at once") << Steps{{0, "responded"}} << "responded" << 0 << 1;
        QTest::newRow("an unknown word comes back at once") << Steps{{0, "thinking"}} << "unknown" << 0 << 1;
        QTest::newRow("timed out comes back at once") << Steps{{0, "timed_out"}} << "timed_out" << 0 << 1;
        // The pending pace is 600 ms. Fetches run at 0, 600, ... 19800, which makes 34; the wait
        // after the last one ends at 20400, past the 20 s limit, and no further fetch is made.
        QTest::newRow("pending gives none after 20 s") << Steps{{0, "pending"}} << "" << 20400 << 34;
        // A failed fetch neither ends the polling nor slows it down: the numbers are those of the
        // pending row.
        QTest::newRow("failed fetches keep the pending pace") << Steps{{0, ""}} << "" << 20400 << 34;
        // Fetches at 0, 600 and 1200; the third sees the answer.
        QTest::newRow("pending, then responded") << Steps{{0, "pending"}, {1200, "responded"}} << "responded" << 1200 << 3;
        // The change at 5000 is first seen by the tenth fetch, at 5400. From there the pace is
        // 3000 ms: 199 more fetches lead to 5400 + 199 * 3000 = 602400, the first one at or after
        // 600000. Together 209 fetches, far beyond the 20 s that a pending interaction gets.
        QTest::newRow("deferred after 5 s polls every 3 s, answered at 600 s")
            << Steps{{0, "pending"}, {5000, "deferred"}, {600000, "responded"}} << "responded" << 602400 << 209;
        // Fetches at 0, 3000, ... 897000 make 300. The wait after the last ends exactly on the
        // limit, which already counts as over, so there is no fetch at 900000.
        QTest::newRow("deferred gives none at 900 s") << Steps{{0, "deferred"}} << "" << 900000 << 300;
    }
    void settling()
    {
        QFETCH(Steps, states);
        QFETCH(QString, result);
        QFETCH(int, elapsedMs);
        QFETCH(int, fetches);
        const qint64 start = *m_now;
        auto count = std::make_shared<int>(0);
        // Stands in for the server. It captures by copy and shares the counter and the clock, so
        // it does not depend on this function's locals while settle() holds it.
        InteractionService::Fetch fetch = [=, now = m_now](QString) -> QCoro::Task<std::optional<Interaction>> {
            ++*count;
            QString state;
            // The last entry whose time has come wins, so the entries must be in rising order of
            // time.
            for (const auto &[at, s] : states)
                if (*now - start >= at)
                    state = s;
            std::optional<Interaction> out;
            if (!state.isEmpty())
                out = withState(state);
            // A coroutine without captures that gets the value as a parameter: the parameter is
            // kept in the coroutine's frame, while captures would go away with the temporary
            // lambda.
            return [](std::optional<Interaction> v) -> QCoro::Task<std::optional<Interaction>> { co_return v; }(out);
        };
        const auto settled =
            drive(InteractionService::settle(fx->app().timers(), fx->app().clock(), QStringLiteral("i1"), fetch), 2000);
        // The polling ended by itself, not through drive()'s limits. The next check looks one
        // level deeper, at whether there is an interaction.
        QVERIFY(settled.has_value());
        QCOMPARE(settled->has_value() ? stateName((*settled)->state()) : QString(), result);
        QCOMPARE(*m_now - start, qint64(elapsedMs));
        QCOMPARE(*count, fetches);
        QCOMPARE(fx->timers->activeCount(), 0);
    }

    void invokeBody_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QByteArray>("expected");
        // The empty command, the empty options object and the empty value list each lose their key
        // instead of being sent as empty values.
        QTest::newRow("empty parts are left out")
            << "" << QByteArray("{}") << QStringList{}
            << QByteArray(R"({"bot_id":"b1","channel_id":"c1","type":"component","custom_id":"go"})");
        QTest::newRow("command with options and values")
            << "roll" << QByteArray(R"({"sides":6})") << QStringList{"a"}
            << QByteArray(R"({"bot_id":"b1","channel_id":"c1","type":"component","command":"roll","options":{"sides":6},"custom_id":"go","values":["a"]})");
    }
    void invokeBody()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, options);
        QFETCH(QStringList, values);
        QFETCH(QByteArray, expected);
        InteractionInput input;
        input.botId = QStringLiteral("b1");
        input.channelId = QStringLiteral("c1");
        input.type = QStringLiteral("component");
        input.command = command;
        input.options = *json::parse(options);
        input.customId = QStringLiteral("go");
        input.values = values;
        // Compared as bytes, so the order of the keys counts too.
        QCOMPARE(json::dump(input.body()), expected);
    }

    // `bot` is a second server beside the session's own `peer`. The id "i/1" has a slash to show
    // that it is escaped as one path segment, `i%2F1`.
    void runnerTalksToItsServer()
    {
        testpeer::TestPeer bot;
        QVERIFY(bot.listen());
        ApiInteractionRunner runner(fx->session().interactions(), bot.baseUrl());
        bot.route("POST", QStringLiteral("/interactions"), Reply::json(200, R"({"id":"i/1","state":"pending"})"));
        bot.route("GET", QStringLiteral("/interactions/i%2F1"), Reply::json(200, R"({"id":"i/1","state":"responded"})"));
        bot.route("GET", QStringLiteral("/interactions/i%2F1/ephemeral"), Reply::json(200, R"({"content":"hi"})"));
        bot.route("GET", QStringLiteral("/interactions/gone/ephemeral"), Reply::json(404, R"({})"));
        bot.route("GET", QStringLiteral("/interactions/broken/ephemeral"), Reply::json(500, R"({})"));

        const InvokeResult invoked = await(runner.invoke(InteractionInput{QStringLiteral("b1"), QStringLiteral("c1"),
                                                                          QStringLiteral("command"), QStringLiteral("roll")}));
        QVERIFY(invoked.interaction && !invoked.error);
        QCOMPARE(invoked.interaction->id(), QStringLiteral("i/1"));
        // The first fetch already says responded, so no timer is needed; drive() is used here for
        // its event loop, which brings the reply in.
        QCOMPARE(drive(runner.settle(QStringLiteral("i/1")))->value().state(), InteractionState::responded);
        QCOMPARE(await(runner.ephemeral(QStringLiteral("i/1"))).response->content(), QStringLiteral("hi"));
        // A 404 means there is no private answer, which is a normal outcome. Other than that, a
        // 500 sets `lost`: there may be an answer that could not be fetched.
        const EphemeralFetch none = await(runner.ephemeral(QStringLiteral("gone")));
        QVERIFY(!none.response && !none.lost);
        const EphemeralFetch lost = await(runner.ephemeral(QStringLiteral("broken")));
        QVERIFY(!lost.response && lost.lost);

        // The same route now refuses. The text in the reply's "error" field must reach the caller
        // as it stands.
        bot.route("POST", QStringLiteral("/interactions"), Reply::json(400, R"({"error":"Unknown command"})"));
        const InvokeResult refused = await(runner.invoke(InteractionInput{}));
        QVERIFY(!refused.interaction);
        QCOMPARE(refused.error, std::optional<QString>(QStringLiteral("Unknown command")));
        QCOMPARE(peer->count("POST", QStringLiteral("/interactions")), 0); // never the current server
    }

    void destroyedRunnerStopsPolling()
    {
        testpeer::TestPeer bot;
        QVERIFY(bot.listen());
        bot.route("GET", QStringLiteral("/interactions/i1"), Reply::json(200, R"({"id":"i1","state":"pending"})"));
        auto runner = std::make_unique<ApiInteractionRunner>(fx->session().interactions(), bot.baseUrl());
        // Two levels again: the outer one is filled when settle() ends, the inner one stays empty
        // when it ends without an interaction.
        auto out = std::make_shared<std::optional<std::optional<Interaction>>>();
        auto running = collect(runner->settle(QStringLiteral("i1")), out);
        // The runner must be destroyed during the wait, not during a fetch, so this holds until
        // the timer is running. Manual timers fire only when told to, so nothing but the
        // destruction can end the wait below.
        QTRY_COMPARE(fx->timers->activeCount(), 1); // the first fetch answered; waiting 600 ms
        QCOMPARE(bot.count("GET", QStringLiteral("/interactions/i1")), 1);
        runner.reset();
        QTRY_VERIFY(out->has_value()); // ends without waiting for the timer
        QVERIFY(!out->value());
        QCOMPARE(fx->timers->activeCount(), 0);
        QTest::qWait(20); // room for a fetch, which must not come
        QCOMPARE(bot.count("GET", QStringLiteral("/interactions/i1")), 1);
    }
};

VEBRIN_TEST(TestInteractions)
#include "interaction_test.moc"
