// Reward pop-ups at quiet moments: typing defers a run until 4 s after the last edit, a call
// comes before typing, requests during a run make exactly one more run, a batch of four grants
// shows three pop-ups with the Sparks queue held throughout, and the first action onboards.
#include <QtTest>

#include "await.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/rewards/reward_celebrator.h"
#include "core/rewards/reward_unlock_queue.h"
#include "core/sparks/sparks_credits.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using rewards::RewardCelebrator;
using rewards::RewardMoments;

namespace {

// The ref is what follows the first colon of the item id, so "hat:fedora" gives "fedora". An id
// without a colon would give an empty ref.
Json grantJson(const char *item, const char *kind, const char *source = "quest", bool isNew = true)
{
    const QString id = QString::fromUtf8(item);
    return Json{{"item_id", item},  {"kind", kind},     {"ref", id.section(u':', 1).toStdString()},
                {"source", source}, {"rarity", "rare"}, {"is_new", isNew}};
}

// Builds the rewards through the same fromJson that reads a wire reply. The unseen count is
// derived from the grants' is_new flags, so the two cannot disagree in a test.
Rewards newRewards(const Json &owned, bool onboarded = true)
{
    qint64 unseen = 0;
    for (const Json &g : owned)
        unseen += g.value("is_new", false) ? 1 : 0;
    return Rewards::fromJson(Json{{"owned", owned}, {"unseen_count", unseen}, {"onboarded", onboarded}});
}

// One call of the capture hook. The list of these keeps the order in which the events were sent,
// which is why tests may take the first one of a name.
struct Captured
{
    QString event;
    Json properties;
};

} // namespace

// Drives a real celebrator, the real unlock queue and the real quiet-moment tracking. Only the
// clock, the loads, the service calls and the pop-up itself are faked, and each fake leaves its
// trace in the fields below for the tests to compare.
class TestRewardCelebrator : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::ManualTimers> timers;
    std::unique_ptr<RewardMoments> moments;
    std::unique_ptr<SparksCelebrations> sparks;
    std::unique_ptr<RewardCelebrator> celebrator;

    // What the fake load answers. It is read when a load finishes rather than when it starts, so a
    // test can change it while a load is held at the gate.
    std::optional<Rewards> current;
    std::shared_ptr<async::CompletionSignal> loadGate; // set: loads wait for it
    // Counts loads as they start, including one still waiting at the gate.
    int loads = 0;
    int seenMarks = 0;
    // The fake service's answer to onboarding; nullopt plays a request that failed.
    std::optional<bool> onboardAnswer = true;
    int onboardCalls = 0;
    QStringList worn;
    QList<Captured> captured;
    QList<QPair<QString, int>> popups; // item id, more
    QStringList wearChoices;           // item ids the fake user wears
    // Both the celebrator's hook and the queue's hosts read this through a lambda at the time they
    // ask, so clearing it in the middle of a run reaches code that is already waiting.
    bool hostShown = true;

    QList<Captured> eventsNamed(const char *name) const
    {
        QList<Captured> out;
        for (const Captured &c : captured)
            if (c.event == QLatin1String(name))
                out.append(c);
        return out;
    }

    // With no gate set this never suspends, so the caller has its answer without a turn of the
    // event loop.
    QCoro::Task<std::optional<Rewards>> load()
    {
        ++loads;
        if (loadGate)
            co_await loadGate->wait();
        std::optional<Rewards> answer = current; // a copy: the task takes its result by move
        co_return answer;
    }
    // Stands for a pop-up that the user closes at once. It answers true for whatever id is in
    // wearChoices, even a weapon, so the filter that lets only hats through must lie in the queue.
    QCoro::Task<bool> showOne(RewardGrant g, int more)
    {
        popups.append({g.itemId(), more});
        co_return wearChoices.contains(g.itemId());
    }

    // Gives a fresh set of hosts over the shared Sparks queue and moments. A test can replace
    // showOne in its own copy without touching what the celebrator's hook uses.
    rewards::UnlockQueueHosts queueHosts()
    {
        return {*sparks, *moments, [this] { return hostShown; },
                [this](RewardGrant g, int more) { return showOne(std::move(g), more); }};
    }

    // The hooks capture this and read the fields when called, so values a test sets after init
    // still count.
    void makeCelebrator()
    {
        RewardCelebrator::Hooks hooks;
        hooks.hostShown = [this] { return hostShown; };
        hooks.loadRewards = [this] { return load(); };
        // The hook coroutines in this method contain no co_await, so they finish within the call
        // and their effects are visible as soon as it returns.
        hooks.wearHat = [this](QString ref) -> QCoro::Task<> {
            worn.append(ref);
            co_return;
        };
        hooks.markSeen = [this]() -> QCoro::Task<> {
            ++seenMarks;
            co_return;
        };
        hooks.markOnboarded = [this]() -> QCoro::Task<std::optional<bool>> {
            ++onboardCalls;
            co_return onboardAnswer;
        };
        // The celebrator's runs go through the real queue, so pop-up counts in the celebrator
        // tests cover both classes together.
        hooks.showQueue = [this](QList<RewardGrant> grants, rewards::UnlockCallbacks callbacks) {
            return rewards::showRewardUnlockQueue(queueHosts(), std::move(grants), std::move(callbacks));
        };
        hooks.capture = [this](const QString &event, Json properties) { captured.append({event, properties}); };
        celebrator = std::make_unique<RewardCelebrator>(*moments, std::move(hooks));
    }

    // Detaches the run so that a test can go on while it waits for quiet. When nothing makes the
    // run wait, it has finished by the time this returns, and some tests compare results on the
    // very next line.
    void startRun() { async::detach(celebrator.get(), celebrator->celebrate(), "test celebration"); }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. Moments are built on the
    // timers and the celebrator on the moments, so the order matters, and the counters start from
    // zero each time.
    void init()
    {
        timers = std::make_unique<testsupport::ManualTimers>();
        moments = std::make_unique<RewardMoments>(*timers);
        sparks = std::make_unique<SparksCelebrations>();
        current.reset();
        loadGate.reset();
        loads = seenMarks = onboardCalls = 0;
        onboardAnswer = true;
        worn.clear();
        captured.clear();
        popups.clear();
        wearChoices.clear();
        hostShown = true;
        makeCelebrator();
    }
    // Takes things down in the reverse order of init, so that nothing is destroyed while an object
    // built on it still exists.
    void cleanup()
    {
        celebrator.reset();
        sparks.reset();
        moments.reset();
        timers.reset();
    }

    void typingDefersUntilFourSecondsAfterTheLastEdit()
    {
        current = newRewards(Json::array({grantJson("hat:fedora", "hat"), grantJson("weapon:axe", "weapon")}));
        moments->noteTyping();
        startRun();
        // The deferral is reported before the wait begins, so it can be compared without firing a
        // timer. Its count comes from the first load, which found two new grants.
        QCOMPARE(eventsNamed("reward_unlock_deferred").size(), 1);
        const Json deferred = eventsNamed("reward_unlock_deferred").first().properties;
        QCOMPARE(deferred["reason"], Json("typing"));
        QCOMPARE(deferred["count"], Json(2));
        QVERIFY(popups.isEmpty());

        // Another edit pushes the end of typing: only the newest timer is live.
        moments->noteTyping();
        // The second edit must replace the pending timer. Were the first one left running, it
        // would end the typing too early, counted from the older edit.
        QCOMPARE(timers->activeCount(RewardMoments::kTypingQuiet), 1);
        QVERIFY(moments->typing().value());
        QVERIFY(popups.isEmpty());
        QCOMPARE(loads, 1);

        // Manual timers move only when fired, so the four seconds pass here without any real
        // waiting.
        QVERIFY(timers->fire(RewardMoments::kTypingQuiet));
        QVERIFY(!moments->typing().value());
        QTRY_COMPARE(popups.size(), 2);
        QCOMPARE(loads, 2); // read again after the wait
        const QList<Captured> shown = eventsNamed("reward_unlock_shown");
        QCOMPARE(shown.size(), 2);
        // The reason belongs to the run and not to the single pop-up: the second one reports
        // "typing" too, though it follows the first directly.
        for (const Captured &c : shown)
            QCOMPARE(c.properties["waited_for"], Json("typing"));
        // Marking happens once for the whole run, not once per grant: two grants, one mark.
        QCOMPARE(seenMarks, 1);
        QVERIFY(!celebrator->isRunning());
    }

    // Lets the two reasons overlap in both orders. The run may go on only when neither holds,
    // whichever of them ends last.
    void aCallComesBeforeTyping()
    {
        current = newRewards(Json::array({grantJson("hat:fedora", "hat")}));
        moments->inCall().set(true);
        moments->noteTyping();
        QCOMPARE(moments->busyReason(), std::optional<QString>(QStringLiteral("call")));
        startRun();
        QCOMPARE(eventsNamed("reward_unlock_deferred").first().properties["reason"], Json("call"));

        QVERIFY(timers->fire(RewardMoments::kTypingQuiet)); // typing stopped, the call goes on
        QVERIFY(popups.isEmpty());
        moments->noteTyping();
        moments->inCall().set(false); // the call ended while typing
        QVERIFY(popups.isEmpty());
        QVERIFY(timers->fire(RewardMoments::kTypingQuiet));
        QTRY_COMPARE(popups.size(), 1);
        // The reported reason is the one found when the run was deferred. It stays "call" although
        // typing was the last thing to end.
        QCOMPARE(eventsNamed("reward_unlock_shown").first().properties["waited_for"], Json("call"));
    }

    // Holds the first run inside its load, asks three more times, then lets it go. The three
    // requests collapse into one: 1 run plus 1 repeat makes 2 started.
    void requestsDuringARunMakeOneMoreRun()
    {
        current = newRewards(Json::array({grantJson("hat:fedora", "hat")}));
        loadGate = std::make_shared<async::CompletionSignal>();
        startRun();
        QVERIFY(celebrator->isRunning());
        for (int i = 0; i < 3; ++i)
            await(celebrator->celebrate()); // returns at once while a run is in progress
        QCOMPARE(celebrator->runsStarted(), 1);
        // The local copy keeps the signal alive once the field is cleared. Clearing the field
        // first means that the repeated run's load finds no gate.
        auto gate = loadGate;
        loadGate.reset();
        gate->complete();
        QTRY_VERIFY(!celebrator->isRunning());
        QCOMPARE(celebrator->runsStarted(), 2);
        // The fake answer still holds a new grant in the second run, so that run marks seen as
        // well.
        QCOMPARE(seenMarks, 2);
    }

    // The second column lists the "more" value of each pop-up in order. Only the last pop-up
    // carries the rest: five grants show three, and 5 - 3 = 2 goes to the third.
    void fourGrantsGiveThreePopups_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("mores");
        QTest::newRow("three") << 3 << QList<int>{0, 0, 0};
        QTest::newRow("four") << 4 << QList<int>{0, 0, 1};
        QTest::newRow("five") << 5 << QList<int>{0, 0, 2};
    }
    void fourGrantsGiveThreePopups()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, mores);
        QList<RewardGrant> grants;
        // Ids run from hat:h0 upwards, so no two grants are alike. The pointer from qPrintable
        // lives only to the end of this statement, which is long enough because the text is copied
        // into the JSON.
        for (int i = 0; i < count; ++i)
            grants.append(RewardGrant::fromJson(grantJson(qPrintable(QStringLiteral("hat:h%1").arg(i)), "hat")));
        // Starts at -1 so that a queue that never calls showOne fails the comparison below instead
        // of passing by chance.
        int heldWhileShown = -1;
        auto hosts = queueHosts();
        hosts.showOne = [&](RewardGrant g, int more) {
            heldWhileShown = sparks->holdCount();
            return showOne(std::move(g), more);
        };
        await(rewards::showRewardUnlockQueue(hosts, grants, {}));
        QCOMPARE(popups.size(), mores.size());
        for (int i = 0; i < mores.size(); ++i)
            QCOMPARE(popups.at(i).second, mores.at(i));
        // One hold covers the whole batch; a hold per pop-up that was not released in between
        // would show up here as a higher number.
        QCOMPARE(heldWhileShown, 1);
        QCOMPARE(sparks->holdCount(), 0);
    }

    void theQueueReleasesTheSparksQueueOnEveryPath()
    {
        QList<RewardGrant> grants{RewardGrant::fromJson(grantJson("hat:a", "hat")),
                                  RewardGrant::fromJson(grantJson("hat:b", "hat")),
                                  RewardGrant::fromJson(grantJson("weapon:axe", "weapon"))};
        // Two hats worn: the later one wins; a weapon is never returned for wearing.
        wearChoices = {QStringLiteral("hat:a"), QStringLiteral("hat:b"), QStringLiteral("weapon:axe")};
        // The result is the ref of the hat, "b", not its item id "hat:b". The weapon was shown
        // last and accepted, yet it does not displace the hat.
        QCOMPARE(await(rewards::showRewardUnlockQueue(queueHosts(), grants, {})), std::optional<QString>(u"b"_qs));
        QCOMPARE(sparks->holdCount(), 0);

        // The window goes while the second pop-up waits for quiet.
        popups.clear();
        moments->noteTyping();
        auto hosts = queueHosts();
        // Types during every pop-up, so that the queue finds the user busy again before it can
        // show the next one.
        hosts.showOne = [&](RewardGrant g, int more) {
            moments->noteTyping();
            return showOne(std::move(g), more);
        };
        // With the composer closed before the queue starts, the first pop-up comes at once. The
        // typing noted inside showOne is what the second one then waits for.
        moments->composerClosed();
        // The outer optional tells whether the queue has returned at all; the inner one is its
        // answer, which may itself be empty.
        std::optional<std::optional<QString>> result;
        // The lambda needs a name: its coroutine reaches the captures through the closure, which
        // must still exist when the coroutine resumes after the wait.
        auto run = [&]() -> QCoro::Task<> { result = co_await rewards::showRewardUnlockQueue(hosts, grants, {}); };
        async::detach(run(), "test queue");
        QCOMPARE(popups.size(), 1);
        QCOMPARE(sparks->holdCount(), 1);
        // The window goes before the timer fires, so the queue wakes into a hidden host. It must
        // end there, with one pop-up shown and the hold released.
        hostShown = false;
        QVERIFY(timers->fire(RewardMoments::kTypingQuiet));
        QTRY_VERIFY(result.has_value());
        QCOMPARE(popups.size(), 1);
        QCOMPARE(sparks->holdCount(), 0);

        // A pop-up that fails passes the failure on and still releases.
        hostShown = true;
        hosts.showOne = [](RewardGrant, int) -> QCoro::Task<bool> {
            throw std::runtime_error("pop-up failed");
            // Never reached, but the co_return makes this lambda a coroutine. The exception is
            // then stored in the task and thrown where it is awaited, not out of the call itself.
            co_return false;
        };
        bool threw = false;
        try {
            await(rewards::showRewardUnlockQueue(hosts, grants, {}));
        } catch (const std::runtime_error &) {
            threw = true;
        }
        QVERIFY(threw);
        QCOMPARE(sparks->holdCount(), 0);
    }

    // Nothing holds this run back, so pop-up, wearing and marking are all done when startRun
    // returns and no waiting macro is needed.
    void aWornHatIsWornBeforeTheGrantsAreMarkedSeen()
    {
        current =
            newRewards(Json::array({grantJson("hat:fedora", "hat"), grantJson("token:start", "token", "register")}));
        wearChoices = {QStringLiteral("hat:fedora")};
        startRun();
        QCOMPARE(popups.size(), 1); // the sign-up gift gets no pop-up
        // The wear hook receives the ref, not the item id.
        QCOMPARE(worn, QStringList{QStringLiteral("fedora")});
        QCOMPARE(seenMarks, 1);
        QCOMPARE(eventsNamed("reward_unlock_closed").first().properties["wear"], Json(true));
        QCOMPARE(eventsNamed("reward_unlock_shown").first().properties["waited_for"], Json("nothing"));

        // Only the sign-up gift is new: no pop-up, but it is marked seen.
        popups.clear();
        current = newRewards(Json::array({grantJson("token:start", "token", "register")}));
        startRun();
        QVERIFY(popups.isEmpty());
        QCOMPARE(seenMarks, 2);
    }

    void theFirstActionOnboardsAndCelebrates()
    {
        current = newRewards(Json::array({grantJson("hat:fedora", "hat")}), false);
        // A run for a user who is not onboarded ends with a deferral event and leaves the grants
        // unseen, so they are still new for a later run.
        startRun();
        QVERIFY(popups.isEmpty());
        QCOMPARE(eventsNamed("reward_unlock_deferred").first().properties["reason"], Json("not_onboarded"));
        QCOMPARE(seenMarks, 0);

        // A failed onboarding lets the next action try again.
        onboardAnswer = std::nullopt;
        moments->noteMessageSent();
        QTRY_COMPARE(onboardCalls, 1);
        QVERIFY(eventsNamed("onboarded").isEmpty());

        onboardAnswer = true;
        // The run that follows the onboarding loads the rewards again. It must now read them as
        // onboarded, or it would be deferred like the first.
        current = newRewards(Json::array({grantJson("hat:fedora", "hat")}), true);
        moments->noteMessageSent();
        // No startRun here: the sent message alone leads to the onboarding and then to the
        // celebration.
        QTRY_COMPARE(popups.size(), 1);
        QCOMPARE(onboardCalls, 2);
        QCOMPARE(eventsNamed("onboarded").size(), 1);
        QCOMPARE(eventsNamed("onboarded").first().properties["via"], Json("message"));

        moments->noteVoiceJoined(); // onboarded now: nothing more is sent
        QCOMPARE(onboardCalls, 2);
    }

    void aClosedHomeDuringTheWaitMarksNothingSeen()
    {
        current = newRewards(Json::array({grantJson("hat:fedora", "hat")}));
        moments->noteTyping();
        startRun();
        bool ended = false;
        // A second waiter on the same quiet moment serves as a marker. Without it the test could
        // not tell a run that stopped from one that has not woken yet.
        auto waiter = [&]() -> QCoro::Task<> {
            co_await moments->whenQuiet();
            ended = true;
        };
        async::detach(waiter(), "test quiet waiter");
        celebrator->dispose();
        QVERIFY(timers->fire(RewardMoments::kTypingQuiet));
        QTRY_VERIFY(ended); // the run woke as well and stopped
        QVERIFY(popups.isEmpty());
        QCOMPARE(seenMarks, 0);
        // A run that went on after the wait would have loaded a second time, as the typing test
        // shows; one load means that it stopped before that.
        QCOMPARE(loads, 1);
    }
};

// The moc include that follows is needed because a Q_OBJECT class declared in a .cpp file gets its
// meta-object code from there.
VEBRIN_TEST(TestRewardCelebrator)
#include "reward_celebrator_test.moc"
