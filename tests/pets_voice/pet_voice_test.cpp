// The pet in voice rooms: whether it sits in the room and where it sits; the kitten's tricks, lines
// and sounds (none while deafened), half speed while hungry, petting, one preload per process and
// nothing left running once the room closes; the member list's pet entry.
#include <QtTest>

#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_sounds.h"
#include "core/pets/pet_voice.h"
#include "core/sound/sound_notification_service.h"
#include "features/pets/pet_guest.h"
#include "features/pets/pet_in_voice.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/pets/pet_sheet_cache.h"
#include "kit/pets/pet_sprite.h"
#include "manual_timers.h"
#include "test_context.h"
#include "test_registry.h"

using namespace std::chrono_literals;

namespace {

// Stands in for the real sound output: each call is appended to a list and nothing is heard. Since
// the tests compare whole lists, a sound started or stopped once too often fails them as surely as
// a missing one.
class RecordingSink final : public SoundSink
{
public:
    // Starts are recorded by asset and stops by player, so the tests check `played` against
    // sounds::assetOf and `stopped` against sounds::playerOf.
    void play(const QString &, const sounds::SoundSource &source, double, bool) override { played << source.asset; }
    void stop(const QString &player) override { stopped << player; }
    void preload(const QStringList &assets) override { preloads << assets; }
    QStringList played;
    QStringList stopped;
    QList<QStringList> preloads;
};

// A view with a hatched pet whose name and coat are fixed, as other tests expect "Miso" and snow
// back. The default food of 10 keeps it out of the hungry state; 0 puts it there. For an egg the
// caller resets `pet` afterwards.
PetView petIn(PetPlaceKind kind, const QString &channel, qint64 food = 10, bool asleep = false)
{
    PetView view;
    PetRemote pet;
    pet.name = QStringLiteral("Miso");
    pet.coat = QStringLiteral("snow");
    pet.food = food;
    view.pet = pet;
    view.place.kind = kind;
    // Without a channel the field keeps its default and is not set to an empty string, as for a
    // pet that is away or hidden.
    if (!channel.isEmpty())
        view.place.channelId = channel;
    view.asleep = asleep;
    return view;
}

// Hunger travels in the event as its reason, apart from the food in the view. A test of a hungry
// kitten therefore sets both: food 0 for the still picture, the reason for the speed and the line.
PetTrickEvent trickOf(const QString &trick, bool hungry = false, std::optional<QString> by = std::nullopt)
{
    PetTrickEvent e;
    e.trick = trick;
    e.by = std::move(by);
    if (hungry)
        e.reason = QStringLiteral("hungry");
    return e;
}

// One pass may run a step that queues the next one, so a single processEvents could return
// halfway; three passes let such a chain finish.
void settle()
{
    // Shows and paints hand their resume on through the event queue.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// The data tables carry PetPlaceKind as a column, which QTest stores by metatype. The macro has to
// stand at global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(PetPlaceKind)

class TestPetVoiceRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Two answers that differ on purpose: `inRoom` needs a pet, the voice kind and the same
    // channel id, while `spot` needs only a pet that is placed in some channel. A pet in "v2" thus
    // has a spot but does not sit in "v1".
    void whereThePetSits_data()
    {
        QTest::addColumn<bool>("hasPet");
        QTest::addColumn<PetPlaceKind>("kind");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<bool>("inRoom"); // in voice room "v1"
        QTest::addColumn<bool>("spot");
        QTest::newRow("in the room") << true << PetPlaceKind::voice << "v1" << true << true;
        QTest::newRow("another voice room") << true << PetPlaceKind::voice << "v2" << false << true;
        QTest::newRow("text channel of the same id") << true << PetPlaceKind::text << "v1" << false << true;
        QTest::newRow("an egg placed in voice") << false << PetPlaceKind::voice << "v1" << false << false;
        QTest::newRow("away") << true << PetPlaceKind::away << "" << false << false;
        QTest::newRow("hidden") << true << PetPlaceKind::hidden << "" << false << false;
    }
    void whereThePetSits()
    {
        QFETCH(bool, hasPet);
        QFETCH(PetPlaceKind, kind);
        QFETCH(QString, channel);
        QFETCH(bool, inRoom);
        QFETCH(bool, spot);
        PetView view = petIn(kind, channel);
        // The egg row keeps its place and loses only the pet, so it shows that a voice place alone
        // is not enough.
        if (!hasPet)
            view.pet.reset();
        QCOMPARE(petInVoiceRoom(view, QStringLiteral("v1")), inRoom);
        const auto where = petSpotOf(view);
        QCOMPARE(where.has_value(), spot);
        // Rows without a spot end their checks here; for the others the spot must carry over the
        // channel, kind, coat and name of the view.
        if (where) {
            QCOMPARE(where->channelId, channel);
            QCOMPARE(where->coat, PetCoat::snow);
            QCOMPARE(where->kind, kind);
            QCOMPARE(where->name, QStringLiteral("Miso"));
        }
        // No view at all counts as not in the room; this does not depend on the row.
        QVERIFY(!petInVoiceRoom(std::nullopt, QStringLiteral("v1")));
    }

    // The hearts over a petted kitten: fixed fractions of its side from the start edge, rising
    // 0.14 of it, fading in over the first 15 % and out over the last 30 %.
    void risingHearts_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("side");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<int>("heart");
        QTest::addColumn<QRectF>("box");
        // Heart 0 sits at 0.24 of the side across and 0.32 down, and is 0.11 wide: 170 gives 40.8,
        // 54.4 and 18.7.
        QTest::newRow("at the start") << 0.0 << 170.0 << false << 0.0 << 0 << QRectF(40.8, 54.4, 18.7, 18.7);
        // Halfway through the fade-in, 0.075 / 0.15 = 0.5. The rise is 0.075 × 0.14 × 170 = 1.785,
        // so y goes from 54.4 to 52.615.
        QTest::newRow("fading in") << 0.075 << 170.0 << false << 0.5 << 0 << QRectF(40.8, 52.615, 18.7, 18.7);
        QTest::newRow("halfway") << 0.5 << 170.0 << false << 1.0 << 1 << QRectF(78.2, 18.7, 22.1, 22.1);
        // The fade-out runs over the last 0.3, so (1 − 0.85) / 0.3 = 0.5. The position goes on
        // rising meanwhile: 51 − 0.85 × 23.8 = 30.77.
        QTest::newRow("fading out") << 0.85 << 170.0 << false << 0.5 << 2 << QRectF(115.6, 30.77, 17, 17);
        QTest::newRow("at the end") << 1.0 << 170.0 << false << 0.0 << 0 << QRectF(40.8, 30.6, 18.7, 18.7);
        // Right to left mirrors the box, not just its left edge: 140 − 33.6 − 15.4 = 91. The
        // height is not affected: 44.8 − 9.8 = 35.
        QTest::newRow("narrow, right to left") << 0.5 << 140.0 << true << 1.0 << 0 << QRectF(91, 35, 15.4, 15.4);
    }
    void risingHearts()
    {
        QFETCH(double, t);
        QFETCH(double, side);
        QFETCH(bool, rightToLeft);
        QFETCH(double, opacity);
        QFETCH(int, heart);
        QFETCH(QRectF, box);
        const pet_voice::RisingHearts hearts = pet_voice::risingHearts(t, side, rightToLeft);
        // An absolute tolerance, because some rows expect an opacity of 0, where a relative one
        // would leave no room for rounding.
        QVERIFY(std::abs(hearts.opacity - opacity) < 1e-9);
        // Each row checks one heart of the set, picked by the `heart` column.
        const QRectF got = hearts.hearts[std::size_t(heart)];
        for (const auto &[a, b] : {std::pair{got.x(), box.x()}, std::pair{got.y(), box.y()},
                                   std::pair{got.width(), box.width()}, std::pair{got.height(), box.height()}})
            QVERIFY2(std::abs(a - b) < 1e-6, qPrintable(QStringLiteral("%1 against %2").arg(a).arg(b)));
    }

    // A hungry trick runs at half the frame rate, 6 instead of 12, and its line stays half as long
    // again, 3600 ms instead of 2400. An empty `by` stands for no asker and an empty `line` for no
    // line.
    void linesOfATrick_data()
    {
        QTest::addColumn<QString>("trick");
        QTest::addColumn<bool>("hungry");
        QTest::addColumn<QString>("by");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("ms");
        // The expected text comes from the same translation key, so rewording the purr does not
        // break this row; the hungry rows spell their sentences out.
        QTest::newRow("purr") << "purr" << false << ""
                              << i18n::tr(QStringLiteral("pet_sound_purr")) << 12 << 2400;
        QTest::newRow("a move says nothing") << "spin" << false << ""
                                             << "" << 12 << 2400;
        // The chat's bold markers of the sad lines never reach the bubble.
        QTest::newRow("hungry spin") << "spin" << true << ""
                                     << "Miso did a slow, sad spin" << 6 << 3600;
        QTest::newRow("hungry five, asker in the room") << "five" << true << "u1"
                                                        << "Miso gave Ada a slow, sad high five" << 6 << 3600;
        // "u9" is missing from the names given to lineOf, so the sentence falls back to one that
        // names neither the asker nor the trick.
        QTest::newRow("hungry five, asker not in the room") << "five" << true << "u9"
                                                            << "Miso did a slow, sad trick" << 6 << 3600;
    }
    void linesOfATrick()
    {
        QFETCH(QString, trick);
        QFETCH(bool, hungry);
        QFETCH(QString, by);
        QFETCH(QString, line);
        QFETCH(int, fps);
        QFETCH(int, ms);
        // Turns the table's empty string back into an absent asker, since the event tells the two
        // apart.
        const PetTrickEvent event = trickOf(trick, hungry, by.isEmpty() ? std::nullopt : std::optional(by));
        const QHash<QString, QString> names{{QStringLiteral("u1"), QStringLiteral("Ada")}};
        // value_or folds "no line" into an empty string so that one column can hold both cases.
        QCOMPARE(pet_voice::lineOf(event, QStringLiteral("Miso"), names).value_or(QString()), line);
        QCOMPARE(pet_voice::fpsOf(event), fps);
        QCOMPARE(pet_voice::bubbleTimeOf(event), std::chrono::milliseconds(ms));
    }

    // Two things decide: the kind of trick and whom it is for. The last event has a visit id,
    // which keeps it from the room's own kitten.
    void playsOnlyTheRoomsOwnMovesAndSounds()
    {
        QVERIFY(pet_voice::plays(trickOf(QStringLiteral("cheer"))));
        QVERIFY(!pet_voice::plays(trickOf(QStringLiteral("joke")))); // a says trick
        PetTrickEvent guest = trickOf(QStringLiteral("flip"));
        guest.visit = QStringLiteral("visit-1"); // goes to the visitor, not the room's kitten
        QVERIFY(!pet_voice::plays(guest));
    }

    // The columns of the front row are 0 sitting, 2 hungry and 3 asleep, the same ones the kitten
    // tests below expect. Food fills the bar at a hundredth per unit and stops at full: 40 gives
    // 0.4, 250 gives 1.0.
    void memberEntry_data()
    {
        QTest::addColumn<qint64>("food");
        QTest::addColumn<bool>("asleep");
        QTest::addColumn<PetPlaceKind>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("col");
        QTest::addColumn<double>("fill");
        QTest::addColumn<QString>("line");
        QTest::newRow("hungry") << qint64(0) << false << PetPlaceKind::text << "" << 2 << 0.0 << "";
        QTest::newRow("well fed") << qint64(250) << false << PetPlaceKind::voice << "" << 0 << 1.0 << "";
        // Sleep changes the picture only; the food bar still shows 0.
        QTest::newRow("asleep wins over hungry") << qint64(0) << true << PetPlaceKind::text << "" << 3 << 0.0 << "";
        QTest::newRow("visiting a named host")
            << qint64(40) << false << PetPlaceKind::away << "Cafe" << 0 << 0.4 << "Visiting Cafe";
        QTest::newRow("visiting a host without a name")
            << qint64(40) << false << PetPlaceKind::away << "" << 0 << 0.4 << "Miso is away";
    }
    void memberEntry()
    {
        QFETCH(qint64, food);
        QFETCH(bool, asleep);
        QFETCH(PetPlaceKind, kind);
        QFETCH(QString, host);
        QFETCH(int, col);
        QFETCH(double, fill);
        QFETCH(QString, line);
        // A pet that is away has no channel; for the other kinds any id will do, as the entry does
        // not show it.
        PetView view = petIn(kind, kind == PetPlaceKind::away ? QString() : QStringLiteral("c1"), food, asleep);
        PetVisit old;
        old.state = QStringLiteral("active");
        old.hostServerName = QStringLiteral("Older");
        PetVisit visit;
        visit.state = QStringLiteral("active");
        visit.hostServerName = host;
        // Two active visits, the older one first: the line must name the later one, "Visiting
        // Cafe" and not "Visiting Older".
        view.visitsOut = {old, visit};
        // With no host name the nameless visit stands alone, so the away row tests the fallback
        // line. The rows at home have this visit too and must still show no away line.
        if (host.isEmpty())
            view.visitsOut = {visit};
        QVERIFY(pet_member::entryOf(view));
        QCOMPARE(pet_member::cellOf(view), (PetCell{QStringLiteral("front"), col, 0}));
        QCOMPARE(pet_member::foodFill(food), fill);
        QCOMPARE(pet_member::awayLine(view).value_or(QString()), line);
    }

    // The member list needs a hatched pet that is not hidden; a place in a text channel does not
    // make up for a missing pet.
    void noEntryForAnEggOrAHiddenPet()
    {
        PetView egg = petIn(PetPlaceKind::text, QStringLiteral("c1"));
        egg.pet.reset();
        QVERIFY(!pet_member::entryOf(egg));
        QVERIFY(!pet_member::entryOf(petIn(PetPlaceKind::hidden, {})));
        QVERIFY(!pet_member::entryOf(std::nullopt));
    }
};

// Runs the kitten on a clock and timers the test moves by hand. The two are separate: firing a
// timer leaves m_now as it is, so a test that wants an animation to end moves m_now first and
// fires the timers after. In each test the timers are declared before the room, so the room and
// its kitten are destroyed first.
class TestPetVoiceKitten : public QObject
{
    Q_OBJECT

    qint64 m_now = 1'000'000;
    // Shared with the sound service; the test keeps its own pointer to read what was recorded.
    std::shared_ptr<RecordingSink> m_sink;

private Q_SLOTS:
    void initTestCase() { installPetPictures(testsupport::app()); }
    void init()
    {
        m_now = 1'000'000;
        // The lambda reads m_now through `this`, so a later change of m_now takes effect without
        // setting the clock again.
        testsupport::app().setClock([this] { return m_now; });
        m_sink = std::make_shared<RecordingSink>();
        testsupport::app().sounds().setSink(m_sink);
        testsupport::app().sounds().setVolume(1.0);
        // The preload happens once per process, so without this reset the count in the preload
        // test would depend on which tests ran before it.
        pet_voice::resetPreloadForTesting();
    }
    // The app context is shared with other test classes and the clock refers to this object, so
    // neither the clock nor the sink may stay behind.
    void cleanup()
    {
        testsupport::app().setClock({});
        testsupport::app().sounds().setSink(nullptr);
    }

    void soundTrickIsSilentWhileDeafened_data()
    {
        QTest::addColumn<bool>("deafened");
        QTest::newRow("hearing") << false;
        QTest::newRow("deafened") << true;
    }
    void soundTrickIsSilentWhileDeafened()
    {
        QFETCH(bool, deafened);
        testsupport::ManualTimers timers;
        QWidget room;
        room.resize(400, 400);
        auto *kitten = new PetVoiceKitten(testsupport::app(), QStringLiteral("s1"), false, &room);
        kitten->setView(petIn(PetPlaceKind::voice, QStringLiteral("v1")));
        // Set before the trick, so in the deafened row the sound must not start at all; the second
        // call below covers stopping one that already plays.
        kitten->setSilent(deafened);
        room.show();
        QVERIFY(QTest::qWaitForWindowExposed(&room));
        kitten->trick(trickOf(QStringLiteral("purr")));
        settle();
        // The animation and the purr line either way; the sound only for a member who hears.
        QVERIFY(kitten->animation());
        QCOMPARE(kitten->animation()->trick(), QStringLiteral("purr"));
        QCOMPARE(kitten->line(), i18n::tr(QStringLiteral("pet_sound_purr")));
        QCOMPARE(m_sink->played, deafened ? QStringList{} : QStringList{sounds::assetOf(SoundType::petPurr)});
        QCOMPARE(kitten->soundPlaying(), !deafened);
        // Deafening while it purrs stops the sound at once.
        kitten->setSilent(true);
        QVERIFY(!kitten->soundPlaying());
        // In the deafened row nothing ever played, so nothing may be stopped either; in the other
        // row the purr's player shows up here.
        QCOMPARE(m_sink->stopped.isEmpty(), deafened);
        // The line goes after 2.4 s.
        QVERIFY(timers.fire(2400ms));
        settle();
        QCOMPARE(kitten->line(), QString());
    }

    void hungrySpinPlaysAtHalfSpeed()
    {
        testsupport::ManualTimers timers;
        QWidget room;
        room.resize(400, 400);
        auto *kitten = new PetVoiceKitten(testsupport::app(), QStringLiteral("s1"), false, &room);
        kitten->setView(petIn(PetPlaceKind::voice, QStringLiteral("v1"), 0));
        kitten->setNames({{QStringLiteral("u1"), QStringLiteral("Ada")}});
        room.show();
        QVERIFY(QTest::qWaitForWindowExposed(&room));
        // The hungry still follows from food 0 alone, before any trick arrives.
        QCOMPARE(kitten->still()->cell(), (PetCell{QStringLiteral("front"), 2, 0})); // hungry
        kitten->trick(trickOf(QStringLiteral("spin"), true));
        settle();
        QVERIFY(kitten->animation());
        QCOMPARE(kitten->animation()->objectName(), QStringLiteral("voice-trick-1"));
        // Frame 1 of 6 a second is due 167 ms in: the one frame timer waits that long.
        QCOMPARE(timers.activeCount(167ms), 1);
        QCOMPARE(kitten->line(), QStringLiteral("Miso did a slow, sad spin"));
        // The line has a timer of its own, independent of the frames.
        QCOMPARE(timers.activeCount(3600ms), 1);
        QVERIFY(m_sink->played.isEmpty()); // a move has no sound

        // At 8/6 s the trick ends and the still comes back; the line outlives it.
        m_now += 1334;
        // Fires one frame timer, whatever its delay, and spares the 3600 ms one of the line. It
        // returns right after firing, as the fired step may arm a new timer and so change the list
        // being walked.
        const auto fireFrame = [&timers] {
            for (const auto delay : timers.started())
                if (delay != 3600ms && timers.activeCount(delay) > 0)
                    return timers.fire(delay);
            return false;
        };
        // Each firing may arm the next frame; the loop ends when no frame timer is left, which
        // with the clock past the end means that the trick is over.
        while (fireFrame())
            settle();
        QVERIFY(!kitten->animation());
        QVERIFY(!kitten->queue().current());
        QCOMPARE(kitten->line(), QStringLiteral("Miso did a slow, sad spin"));
        QVERIFY(timers.fire(3600ms));
        settle();
        QCOMPARE(kitten->line(), QString());
    }

    void pettingStopsTheTrickAndDropsTheWaitingOne()
    {
        testsupport::ManualTimers timers;
        QWidget room;
        room.resize(400, 400);
        auto *kitten = new PetVoiceKitten(testsupport::app(), QStringLiteral("s1"), false, &room);
        int asked = 0;
        // Counts the requests in place of sending them. The coroutine never suspends, so it is
        // finished when the call returns.
        kitten->setPetRequest([&asked]() -> QCoro::Task<> {
            ++asked;
            co_return;
        });
        kitten->setView(petIn(PetPlaceKind::voice, QStringLiteral("v1")));
        room.show();
        QVERIFY(QTest::qWaitForWindowExposed(&room));
        kitten->trick(trickOf(QStringLiteral("howl")));
        // Arrives while the howl plays, so it waits as the next one.
        kitten->trick(trickOf(QStringLiteral("dance")));
        QVERIFY(kitten->queue().next());
        QVERIFY(kitten->soundPlaying());

        // A tap inside the kitten's hit area pets it.
        const QPoint centre = kitten->hit()->rect().center();
        QTest::mouseClick(kitten->hit(), Qt::LeftButton, {}, centre);
        settle();
        QVERIFY(kitten->petted());
        QVERIFY(!kitten->queue().current());
        QVERIFY(!kitten->queue().next());
        QVERIFY(!kitten->soundPlaying());
        // Exactly one stop, that of the howl: the waiting dance is dropped before it starts.
        QCOMPARE(m_sink->stopped, QStringList{sounds::playerOf(SoundType::petHowl)});
        QVERIFY(!kitten->animation());
        QCOMPARE(kitten->still()->cell(), (PetCell{QStringLiteral("front"), 1, 0})); // happy
        // A side of 170 enlarged by 4 % is 176.8, rounded to 177.
        QCOMPARE(kitten->still()->width(), 177);                                     // 4 % larger, from its feet
        // QRect::bottom() is the last row inside the rectangle, so this says the feet stay on the
        // widget's lowest row and the extra size goes upward.
        QCOMPARE(kitten->still()->geometry().bottom(), kitten->height() - 1);
        QVERIFY(kitten->hearts()->isVisible());
        QCOMPARE(asked, 1);
        // Ends the happy pose. The hearts go by the clock, which has not moved yet, so they need
        // the separate step below.
        QVERIFY(timers.fire(1400ms));
        QVERIFY(!kitten->petted());
        QCOMPARE(kitten->still()->cell(), PetCell::sit());
        QCOMPARE(kitten->still()->width(), pet_voice::kSize);
        // The hearts rise for 1.4 s, one frame timer at a time, then go.
        m_now += 1400;
        // Asks the hearts' own clock first, so that no further timers are fired once the hearts
        // have stopped.
        while (kitten->hearts()->clock().armed() && timers.fireNext())
            settle();
        settle();
        QVERIFY(!kitten->hearts()->isVisible());

        // A long press and the Menu key open the card; Space pets.
        int cards = 0;
        connect(kitten, &PetVoiceKitten::cardAsked, this, [&cards] { ++cards; });
        QTest::mousePress(kitten->hit(), Qt::LeftButton, {}, centre);
        // The long press is recognised by its 500 ms timer while the button is still down; the
        // card opens then, and the release adds neither a second card nor a petting.
        QVERIFY(timers.fire(500ms));
        QTest::mouseRelease(kitten->hit(), Qt::LeftButton, {}, centre);
        QCOMPARE(cards, 1);
        QVERIFY(!kitten->petted()); // the held press was no tap
        QTest::keyClick(kitten->hit(), Qt::Key_Menu);
        QCOMPARE(cards, 2);
        QTest::keyClick(kitten->hit(), Qt::Key_Space);
        QVERIFY(kitten->petted());
        // Ends the happy pose first, so that the still checked next can show sleep.
        QVERIFY(timers.fire(1400ms));

        // Asleep: tricks are not played.
        kitten->setView(petIn(PetPlaceKind::voice, QStringLiteral("v1"), 10, true));
        // A sleeping kitten drops the trick instead of keeping it for later: nothing becomes
        // current.
        kitten->trick(trickOf(QStringLiteral("flip")));
        QVERIFY(!kitten->queue().current());
        QCOMPARE(kitten->still()->cell(), (PetCell{QStringLiteral("front"), 3, 0}));
    }

    void preloadsOnceAndLeavesNothingRunning()
    {
        testsupport::ManualTimers timers;
        QWidget room;
        room.resize(400, 400);
        room.show();
        QVERIFY(QTest::qWaitForWindowExposed(&room));
        {
            // Lives only for this block. A child widget that is destroyed before its parent takes
            // itself off the parent, so the room does not delete it again.
            PetVoiceKitten first(testsupport::app(), QStringLiteral("s1"), false, &room);
        }
        auto *kitten = new PetVoiceKitten(testsupport::app(), QStringLiteral("s2"), true, &room);
        QCOMPARE(m_sink->preloads.size(), 1); // two rooms one after the other: one preload
        QVERIFY(m_sink->preloads.front().contains(sounds::assetOf(SoundType::petCheer)));

        kitten->setView(petIn(PetPlaceKind::voice, QStringLiteral("v1")));
        // The room is already on screen, and a child added to a visible parent stays hidden until
        // it is shown itself.
        kitten->show();
        kitten->trick(trickOf(QStringLiteral("cheer")));
        settle();
        QVERIFY(kitten->soundPlaying());
        QVERIFY(timers.activeCount() >= 2); // the frame and the line
        // A QPointer turns null when its object dies, which lets the end of the test check that
        // the bubble went with the kitten.
        QPointer<PetBubble> bubble = kitten->bubble();
        QVERIFY(bubble);
        QVERIFY(bubble->width() <= 180);

        // The room closes while the kitten speaks: its sound stops, no timer is left.
        delete kitten;
        settle();
        QCOMPARE(timers.activeCount(), 0);
        QCOMPARE(m_sink->stopped, QStringList{sounds::playerOf(SoundType::petCheer)});
        QVERIFY(!bubble);
    }
};

// The visiting pet takes tricks by visit id, where the room's kitten refuses events that have one.
// These tests set neither clock nor sink, so they look at the queue, lines and timers and not at
// sounds.
class TestPetGuest : public QObject
{
    Q_OBJECT

    static PetVisit visitOf(const char *id)
    {
        PetVisit v;
        v.id = QString::fromLatin1(id);
        v.state = QStringLiteral("active");
        // The blanks around the name are deliberate: the accessible name and the line below must
        // come out trimmed.
        v.petName = QStringLiteral(" Biscuit ");
        v.petCoat = QStringLiteral("void");
        return v;
    }
    // A null `visit` leaves the field unset, which marks a trick of the host's own pet.
    static PetTrickEvent forVisit(const QString &trick, const char *visit)
    {
        PetTrickEvent e = trickOf(trick);
        if (visit)
            e.visit = QString::fromLatin1(visit);
        return e;
    }

private Q_SLOTS:
    void initTestCase() { installPetPictures(testsupport::app()); }

    void playsOnlyItsOwnVisitsTricks()
    {
        testsupport::ManualTimers timers;
        QWidget perch;
        perch.resize(400, 300);
        auto *guest = new PetGuest(testsupport::app(), visitOf("v1"), false, false, &perch);
        // Moved down from the top edge so that the bubble has room above the guest.
        guest->move(200, 150);
        int asked = 0;
        connect(guest, &PetGuest::tricksAsked, this, [&asked] { ++asked; });
        perch.show();
        QVERIFY(QTest::qWaitForWindowExposed(&perch));
        QCOMPARE(guest->hit()->accessibleName(), QStringLiteral("Biscuit, visiting"));

        guest->trick(forVisit(QStringLiteral("flip"), nullptr)); // the host's own pet
        guest->trick(forVisit(QStringLiteral("flip"), "v2"));    // another visitor
        guest->trick(forVisit(QStringLiteral("joke"), "v1"));    // a says trick
        QVERIFY(!guest->queue().current());

        guest->trick(forVisit(QStringLiteral("howl"), "v1"));
        settle();
        QVERIFY(guest->animation());
        // Still number 1: the three ignored events were not counted as tricks.
        QCOMPARE(guest->animation()->objectName(), QStringLiteral("guest-trick-1"));
        // A guest's line starts with its name, unlike the purr line of the room's kitten.
        QCOMPARE(guest->line(), QStringLiteral("Biscuit: Awooo!"));
        QVERIFY(guest->bubble()->width() <= PetGuest::kSize + 60);
        QVERIFY(guest->bubble()->geometry().bottom() < guest->geometry().top());
        QCOMPARE(timers.activeCount(2400ms), 1);
        // A move while it howls waits; its line is none.
        guest->trick(forVisit(QStringLiteral("spin"), "v1"));
        QCOMPARE(guest->queue().next(), std::optional(QStringLiteral("spin")));

        // A new visit drops both and its line.
        guest->setVisit(visitOf("v3"));
        settle();
        QVERIFY(!guest->queue().current());
        QVERIFY(!guest->queue().next());
        QCOMPARE(guest->line(), QString());
        // The line's timer must go as well, or it would fire into the next visit.
        QCOMPARE(timers.activeCount(2400ms), 0);

        // A click on a guest asks for its tricks; it does not pet it.
        QTest::mouseClick(guest->hit(), Qt::LeftButton, {}, guest->hit()->rect().center());
        QCOMPARE(asked, 1);
        // From the keyboard too.
        QTest::keyClick(guest->hit(), Qt::Key_Space);
        QTest::keyClick(guest->hit(), Qt::Key_Return);
        QCOMPARE(asked, 3);

        // The guest now answers to the new visit's id.
        guest->trick(forVisit(QStringLiteral("cheer"), "v3"));
        settle();
        // Makes sure that something is running, as otherwise the zero after the delete would prove
        // nothing.
        QVERIFY(timers.activeCount() > 0);
        delete guest;
        settle();
        QCOMPARE(timers.activeCount(), 0);
    }

    // Tucking saves 26 of the 112 pixels in the wide form and 30 of the 104 in the compact one.
    void tuckedTakesLessWidth_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("tucked");
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << false << false << 112;
        QTest::newRow("wide, tucked") << false << true << 86;
        QTest::newRow("compact") << true << false << 104;
        QTest::newRow("compact, tucked") << true << true << 74;
    }
    void tuckedTakesLessWidth()
    {
        QFETCH(bool, compact);
        QFETCH(bool, tucked);
        QFETCH(int, width);
        // Neither parent nor show(): these sizes must hold right after construction.
        PetGuest guest(testsupport::app(), visitOf("v1"), compact, tucked);
        QCOMPARE(guest.takenWidth(), width);
        // The whole sprite shows (tucked, its neighbour stands over the rest).
        QCOMPARE(guest.width(), guest.spriteSize());
        // The hit area covers the whole sprite in the tucked rows too, not just the width taken.
        QCOMPARE(guest.hit()->geometry(), QRect(0, 0, guest.spriteSize(), guest.spriteSize()));
    }
};

VEBRIN_TEST(TestPetVoiceRules)
VEBRIN_TEST(TestPetGuest)
VEBRIN_TEST(TestPetVoiceKitten)
#include "pet_voice_test.moc"
