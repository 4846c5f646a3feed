// The pet hooks: empty ones open nothing, the forwarders pass their arguments, and the egg-game
// starter is taken out only by the window that put it in. The pet's sounds: only sound tricks,
// never while the window is paused.
#include <QtTest>

#include "core/focus/app_focus.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_sounds.h"
#include "core/sound/sound_notification_service.h"
#include "manual_timers.h"
#include "session_fixture.h"
#include "test_registry.h"

// Checks two things that hang off a session's app context: the pet hooks and the pet's sounds. A
// hook is a callable kept in that context's PetHooks; forwarders such as showPetCard call it when
// it is set and do nothing when it is empty. The sound test puts a recorder in the session's sound
// service, then pauses PetSounds through AppFocus by reporting lost focus and firing the grace
// timer by hand.
class TestPetHooks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyHooksOpenNothing()
    {
        testsupport::SessionFixture fx;
        PetHooks &hooks = petHooks(fx.app());
        showPetCard(hooks, nullptr, "s1");
        showVisitRequest(hooks, nullptr, "s1", "v1");
        openPetSettings(hooks, nullptr, "s1");
        playKessoTrail(hooks, "s1");
        QVERIFY(!hooks.canPlayKessoTrail());

        QStringList calls;
        hooks.card = [&](QWidget *, const QString &id) { calls << "card " + id; };
        hooks.named = [&](QWidget *, const QString &id) { calls << "named " + id; };
        hooks.visitRequest = [&](QWidget *, const QString &id, const QString &visit) { calls << id + " " + visit; };
        hooks.settings = [&](QWidget *, const QString &id, PetSettingsFocus focus) {
            calls << id + " " + petSettingsFocusName(focus);
        };
        showPetCard(hooks, nullptr, "s1");
        showPetNamed(hooks, nullptr, "s2");
        showPetFeed(hooks, nullptr, "s3"); // still empty
        showVisitRequest(hooks, nullptr, "s1", "v1");
        openPetSettings(hooks, nullptr, "s4");
        // Five calls leave four entries, in call order: s3 is absent because no feed hook is set,
        // and settings opened without a focus arrive as personality.
        QCOMPARE(calls, (QStringList{"card s1", "named s2", "s1 v1", "s4 personality"}));
        // Another context has hooks of its own.
        testsupport::SessionFixture other;
        QVERIFY(!petHooks(other.app()).card);
    }

    void eggGameStaysWithItsNewestOwner()
    {
        testsupport::SessionFixture fx;
        PetHooks &hooks = petHooks(fx.app());
        QStringList started;
        // Two std::function objects can't be compared, so the shared pointer is what gives each
        // starter an identity for the reset to match.
        const auto first =
            std::make_shared<const std::function<void(QString)>>([&](QString id) { started << "1" + id; });
        const auto second =
            std::make_shared<const std::function<void(QString)>>([&](QString id) { started << "2" + id; });
        hooks.setPlayKessoTrail(first);
        hooks.setPlayKessoTrail(second);
        hooks.resetPlayKessoTrail(first); // the older window goes: the newer one's stays
        playKessoTrail(hooks, "a");
        // Once the current owner has gone, the first starter does not come back: "b" is recorded
        // by neither.
        hooks.resetPlayKessoTrail(second);
        playKessoTrail(hooks, "b");
        QCOMPARE(started, QStringList{"2a"});
    }
};

namespace {
// Keeps the asset of a play but the player of a stop, so expectations use assetOf for one and
// playerOf for the other.
class RecordingSink final : public SoundSink
{
public:
    void play(const QString &, const sounds::SoundSource &source, double, bool) override { played << source.asset; }
    void stop(const QString &player) override { stopped << player; }
    void preload(const QStringList &assets) override { preloaded << assets; }
    QStringList played;
    QStringList preloaded;
    QStringList stopped;
};
} // namespace

class TestPetSounds : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void onlySoundTricksAndNotWhilePaused()
    {
        testsupport::SessionFixture fx;
        testsupport::ManualTimers timers;
        auto sink = std::make_shared<RecordingSink>();
        fx.app().sounds().setSink(sink);
        fx.app().sounds().setVolume(1.0);
        AppFocus focus(fx.app().timers());
        PetSounds pet(fx.app().sounds(), focus);
        QVERIFY(!pet.play("flip"));
        QVERIFY(pet.play("purr"));
        focus.report(false);
        // isPaused is checked after the timer so that howl can only be refused because of the
        // pause.
        QVERIFY(timers.fire(AppFocus::kGracePeriod));
        QVERIFY(focus.isPaused());
        QVERIFY(!pet.play("howl"));
        // Regained focus ends the pause without a timer: cheer plays straight away.
        focus.report(true);
        QVERIFY(pet.play("cheer"));
        // howl is missing here, so a refused sound is dropped and not played after the pause.
        QCOMPARE(sink->played,
                 (QStringList{sounds::assetOf(SoundType::petPurr), sounds::assetOf(SoundType::petCheer)}));
        pet.stop();
        // Two different sounds were played, yet a single stop goes out, to the player of petPurr.
        QCOMPARE(sink->stopped, QStringList{sounds::playerOf(SoundType::petPurr)});
        pet.preload();
        QVERIFY(sink->preloaded.contains(sounds::assetOf(SoundType::petHowl)));
    }
};

VEBRIN_TEST(TestPetSounds)
VEBRIN_TEST(TestPetHooks)
#include "pet_hooks_test.moc"
