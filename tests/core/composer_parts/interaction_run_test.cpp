// One view's bot interactions against a scripted bot server: a private answer and the follow-up
// from its button, an answer the bot defers, one it never gives, a form submitted or cancelled, a
// feedback request, a refused invocation, a press while busy, and a public answer that ends a
// command. Settling waits on manual timers and a set clock.
#include <QtTest>

#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/composer/interaction_run.h"
#include "core/context/app_context.h"
#include "core/services/messaging/interaction_service.h"
#include "peer_session.h"
#include "test_context.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {
// Hands back the texts it was given, with nullopt standing for a cancelled form. The parameter is
// taken by value, so it lives in the coroutine's own frame and outlasts the opener lambda's
// temporaries.
QCoro::Task<std::optional<InteractionRun::FieldTexts>> answerForm(std::optional<InteractionRun::FieldTexts> texts)
{
    co_return texts;
}
// Ends without suspending, so a press that awaits the feedback opener goes straight on.
QCoro::Task<> noWait()
{
    co_return;
}
Json bodyOf(const testpeer::Request &r)
{
    return Json::parse(r.body.toStdString());
}
} // namespace

// Each test scripts routes on m_bot, builds a run with makeRun, lets drive carry its task to the
// end, then checks two sides: what the run shows (answer, error, state, busy) and what the bot
// received. Time is m_now, which is moved only by init and drive, so waits of minutes pass at once
// and elapsed time can be compared exactly.
class TestInteractionRun : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::shared_ptr<qint64> m_now = std::make_shared<qint64>(0);
    std::unique_ptr<testpeer::TestPeer> m_bot;
    std::unique_ptr<ApiInteractionRunner> m_runner;

    // Runs `task`, letting each pending wait pass on the clock, until it ends.
    void drive(QCoro::Task<> task)
    {
        // The flag and the task go in as parameters, not captures: the lambda is a temporary that
        // dies at the end of this statement, while its coroutine may still be suspended.
        // Parameters are kept in the coroutine frame, and the shared flag stays valid even if
        // drive gives up first.
        auto done = std::make_shared<bool>(false);
        auto running = [](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
            co_await std::move(t);
            *d = true;
        }(std::move(task), done);
        // Ten seconds of real time, independent of m_now, so a task that never ends fails the test
        // and does not hang it.
        QDeadlineTimer limit(10000);
        while (!*done && !limit.hasExpired()) {
            QCoreApplication::processEvents();
            // The events just processed may have ended the task. Leaving here keeps a leftover
            // timer from being fired and m_now from moving further, which would upset the exact
            // elapsed times that tests compare.
            if (*done)
                break;
            // The clock moves before the timer fires, so the code that resumes already reads the
            // later time. The step is the length of the most recently started timer, which matches
            // the one fired as long as a single wait is pending.
            if (fx->timers->activeCount() > 0) {
                *m_now += fx->timers->started().back().count();
                fx->timers->fireNext();
            } else {
                QTest::qWait(1); // a reply on its way: the loop polls it
            }
        }
        QVERIFY(*done);
    }

    // Sets up one interaction, i1: the POST replies pending whatever `state` is, each later GET
    // reports `state`, and the private answer comes from its own route. The outcome is therefore
    // learnt by asking again, not from the POST.
    void script(const QString &state, const QByteArray &ephemeral, int ephemeralStatus = 200)
    {
        m_bot->route("POST", QStringLiteral("/interactions"), Reply::json(200, R"({"id":"i1","state":"pending"})"));
        // The raw string ends inside the open quote of the state's value; with "responded" the
        // pieces join to {"id":"i1","state":"responded"}.
        m_bot->route("GET", QStringLiteral("/interactions/i1"),
                     Reply::json(200, QByteArray(R"({"id":"i1","state":")") + state.toUtf8() + "\"}"));
        m_bot->route("GET", QStringLiteral("/interactions/i1/ephemeral"), Reply::json(ephemeralStatus, ephemeral));
    }

    // Without a command the target is message m1, as for a pressed button. With one, the message
    // id stays empty and the options become {"mode":"x"}, which publicAnswerEndsCommand looks for
    // in the request.
    std::unique_ptr<InteractionRun> makeRun(const QString &command = {})
    {
        InteractionTarget target{command.isEmpty() ? QStringLiteral("m1") : QString(), QStringLiteral("c1"),
                                 QStringLiteral("b1"), command, Json::object()};
        if (!command.isEmpty())
            target.commandOptions = Json{{"mode", "x"}};
        return std::make_unique<InteractionRun>(*m_runner, target);
    }

private Q_SLOTS:
    // Order matters: the session has to exist before its timers are replaced and its tokens set,
    // and the bot has to listen before its base URL is handed to the runner.
    void init()
    {
        *m_now = 1'000'000;
        QVERIFY(startPeerSession());
        fx->timers = std::make_unique<testsupport::ManualTimers>();
        // The lambda copies the shared pointer, so the clock reads a live number for as long as it
        // stays installed.
        testsupport::app().setClock([now = m_now] { return *now; });
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        m_bot = std::make_unique<testpeer::TestPeer>();
        QVERIFY(m_bot->listen());
        m_runner = std::make_unique<ApiInteractionRunner>(fx->session().interactions(), m_bot->baseUrl());
    }
    // Undoes init backwards: the runner was built from the session's interaction service and the
    // bot's address, so it goes before both. The clock belongs to testsupport::app(), not to this
    // object, and is handed back so that it does not carry over.
    void cleanup()
    {
        m_runner.reset();
        m_bot.reset();
        testsupport::app().setClock({});
        stopPeerSession();
    }

    // The two presses name different sources: the first sends the message's id, the follow-up
    // sends the id of the interaction whose answer held the button. The requests must carry one or
    // the other, not both.
    void answerAndItsButton()
    {
        script(
            QStringLiteral("responded"),
            R"({"content":"Only for you","components":[{"type":"row","components":[{"type":"button","label":"Again","custom_id":"again"}]}]})");
        auto run = makeRun();
        drive(run->press(QStringLiteral("go")));
        QVERIFY(!run->busy());
        QCOMPARE(run->shownState(), std::optional(InteractionState::responded));
        QVERIFY(run->answer());
        QCOMPARE(run->answer()->content(), QStringLiteral("Only for you"));
        QCOMPARE(run->lastInteractionId(), QStringLiteral("i1"));
        const Json first = bodyOf(m_bot->requests("POST", QStringLiteral("/interactions")).last());
        // value() with a default returns "" for a missing key, so an absent field shows up as a
        // failed comparison and not as an exception.
        QCOMPARE(first.value("message_id", ""), "m1");
        QCOMPARE(first.value("custom_id", ""), "go");
        QVERIFY(!first.contains("interaction_id"));

        drive(run->pressAnswer(QStringLiteral("again")));
        const Json follow = bodyOf(m_bot->requests("POST", QStringLiteral("/interactions")).last());
        QCOMPARE(follow.value("interaction_id", ""), "i1");
        QVERIFY(!follow.contains("message_id"));
        QCOMPARE(follow.value("type", ""), "component");
    }

    // The bot's state depends on the test clock: at 59,999 ms after the start it still says
    // deferred, at 60,000 ms responded. The run gets there only because drive adds each fired wait
    // to m_now.
    void deferredThenAnswered()
    {
        m_bot->route("POST", QStringLiteral("/interactions"), Reply::json(200, R"({"id":"i1","state":"pending"})"));
        const qint64 start = *m_now;
        m_bot->routeHandler("GET", QStringLiteral("/interactions/i1"), [this, start](const testpeer::Request &) {
            return Reply::json(200, *m_now - start < 60000 ? R"({"id":"i1","state":"deferred"})"
                                                           : R"({"id":"i1","state":"responded"})");
        });
        m_bot->route("GET", QStringLiteral("/interactions/i1/ephemeral"), Reply::json(200, R"({"content":"Done"})"));
        auto run = makeRun();
        QList<std::optional<InteractionState>> seen;
        // Records the state at every change signal, so the passing pending state can be checked
        // after the run has moved on to its answer.
        connect(run.get(), &InteractionRun::changed, this, [&] { seen.append(run->shownState()); });
        drive(run->press(QStringLiteral("slow")));
        QCOMPARE(seen.first(), std::optional(InteractionState::pending));
        QCOMPARE(run->answer()->content(), QStringLiteral("Done"));
        // An exact match: the waits between polls have to add up to 60,000 ms, and no further wait
        // may follow the answer. A change to the polling intervals can break this line.
        QCOMPARE(*m_now - start, qint64(60000));
        QCOMPARE(fx->timers->started().back(), InteractionService::kDeferredInterval);
    }

    // Every poll says pending, so the run has to give up by itself. Timing out is a state of its
    // own, with no error text and no answer, and the private answer is not even asked for.
    void neverAnswered()
    {
        script(QStringLiteral("pending"), "{}");
        auto run = makeRun();
        drive(run->press(QStringLiteral("silent")));
        QCOMPARE(run->shownState(), std::optional(InteractionState::timedOut));
        QVERIFY(!run->busy() && !run->answer() && !run->error());
        QCOMPARE(m_bot->count("GET", QStringLiteral("/interactions/i1/ephemeral")), 0);
    }

    void form_data()
    {
        QTest::addColumn<bool>("submit");
        QTest::newRow("submitted") << true;
        QTest::newRow("cancelled") << false;
    }
    void form()
    {
        QFETCH(bool, submit);
        script(QStringLiteral("responded"), R"({"content":"Thanks"})");
        // Served for the first fetch only. After a submit, the second fetch falls through to the
        // standing route from script and gets "Thanks"; after a cancel there is no second fetch to
        // serve.
        m_bot->routeOnce(
            "GET", QStringLiteral("/interactions/i1/ephemeral"),
            Reply::json(
                200,
                R"({"modal":{"custom_id":"form","title":"Tell me","fields":[{"custom_id":"name","label":"Name","required":true}]}})"));
        auto run = makeRun();
        std::optional<QString> shownTitle;
        // The opener is a plain lambda that returns a task made by answerForm, so no coroutine
        // depends on its captures. The captured locals outlive the press because drive runs it to
        // the end within this method.
        run->setModalOpener([&, submit](InteractionModal modal) {
            shownTitle = modal.title();
            return answerForm(submit ? std::optional<InteractionRun::FieldTexts>({{"name", " Ada "}}) : std::nullopt);
        });
        drive(run->press(QStringLiteral("ask")));
        QCOMPARE(shownTitle, std::optional<QString>(QStringLiteral("Tell me")));
        const auto posts = m_bot->requests("POST", QStringLiteral("/interactions"));
        // Submitting sends a second POST that refers to i1; cancelling sends nothing more, so the
        // first press stays the only one.
        QCOMPARE(posts.size(), submit ? 2 : 1);
        if (submit) {
            const Json sent = bodyOf(posts.last());
            QCOMPARE(sent.value("type", ""), "modal_submit");
            QCOMPARE(sent.value("custom_id", ""), "form");
            QCOMPARE(sent.value("interaction_id", ""), "i1");
            // The spaces around the name arrive as typed: field texts are not trimmed on the way.
            QCOMPARE(sent["fields"].value("name", ""), " Ada ");
            QVERIFY(!sent.contains("message_id"));
            QCOMPARE(run->answer()->content(), QStringLiteral("Thanks"));
        } else {
            QVERIFY(!run->answer());
        }
    }

    // An answer of type feedback is routed to the opener with its content as the starting text,
    // and is not kept as an answer to show.
    void feedbackRequest()
    {
        script(QStringLiteral("responded"), R"({"type":"feedback","content":"How was it?"})");
        auto run = makeRun();
        QString prefilled;
        run->setFeedbackOpener([&](QString text) {
            prefilled = text;
            return noWait();
        });
        drive(run->press(QStringLiteral("rate")));
        QCOMPARE(prefilled, QStringLiteral("How was it?"));
        QVERIFY(!run->answer());
    }

    // The server's own error text is shown when it has one. A text of blanks only counts as none,
    // and the general sentence takes its place.
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("the server's text") << 400 << QByteArray(R"({"error":"Unknown command"})") << "Unknown command";
        QTest::newRow("no usable text") << 400 << QByteArray(R"({"error":"  "})") << "That did not go through";
    }
    // Only the POST is routed, since a refused invocation has nothing to poll. The run ends idle
    // with an error and without a state.
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        m_bot->route("POST", QStringLiteral("/interactions"), Reply::json(status, body));
        auto run = makeRun();
        drive(run->press(QStringLiteral("x")));
        QCOMPARE(run->error(), std::optional<QString>(error));
        QVERIFY(!run->shownState() && !run->busy());
    }

    // The interaction itself succeeded and only loading its answer failed, so the error stands
    // beside the state responded and does not replace it.
    void answerLost()
    {
        script(QStringLiteral("responded"), "{}", 500);
        auto run = makeRun();
        drive(run->press(QStringLiteral("x")));
        QCOMPARE(run->error(), std::optional<QString>(QStringLiteral("The bot's answer could not be loaded")));
        QCOMPARE(run->shownState(), std::optional(InteractionState::responded));
    }

    // The gate holds back the reply to the first POST, which keeps the run busy for as long as the
    // test needs.
    void busyIgnoresPresses()
    {
        auto gate = std::make_shared<testpeer::Gate>();
        m_bot->route("POST", QStringLiteral("/interactions"),
                     Reply::json(200, R"({"id":"i1","state":"responded"})").heldBy(gate));
        m_bot->route("GET", QStringLiteral("/interactions/i1"), Reply::json(200, R"({"id":"i1","state":"responded"})"));
        m_bot->route("GET", QStringLiteral("/interactions/i1/ephemeral"), Reply::json(404, "{}"));
        auto run = makeRun();
        // A QCoro task starts running when it is called, so the request goes out without drive.
        // The task is kept in a variable to be driven once the gate is open.
        auto first = run->press(QStringLiteral("a"));
        QVERIFY(m_bot->waitForRequests("POST", QStringLiteral("/interactions"), 1));
        QVERIFY(run->busy());
        // This press has to end while the gate is still shut. If it queued behind the first one,
        // drive would run into its time limit.
        drive(run->press(QStringLiteral("b")));
        gate->open();
        drive(std::move(first));
        QCOMPARE(m_bot->count("POST", QStringLiteral("/interactions")), 1);
    }

    // The 404 on the private answer leaves nothing to show in this view, and the done callback
    // must then run exactly once.
    void publicAnswerEndsCommand()
    {
        script(QStringLiteral("responded"), "{}", 404);
        auto run = makeRun(QStringLiteral("demo"));
        int done = 0;
        run->setDone([&] { ++done; });
        drive(run->runCommand());
        QCOMPARE(done, 1);
        const Json sent = bodyOf(m_bot->requests("POST", QStringLiteral("/interactions")).last());
        QCOMPARE(sent.value("type", ""), "command");
        QCOMPARE(sent.value("command", ""), "demo");
        QCOMPARE(sent["options"].value("mode", ""), "x");
        QVERIFY(!sent.contains("message_id"));
    }
};

VEBRIN_TEST(TestInteractionRun)
#include "interaction_run_test.moc"
