// The kitten's rules on the message box: what a channel's perch shows and the room kept for it,
// the laser game's cells, the give-up, touch-rest, petting and bond timers, the pose and the
// tricks it takes.
#include <QSignalSpy>
#include <QtTest>

#include "core/pets/pet_perch.h"
#include "manual_timers.h"
#include "metatypes.h"
#include "test_registry.h"

// Drives the kitten's rules with a clock set by hand and timers fired by hand, so delays are
// exact. Free functions such as petPerchShow, laserStep and petKittenPose are checked against
// tables, while PetPerchRules, which holds the laser state, the trick queue and the petting flags,
// is driven through Fixture. A pointer move goes into mouseAt, which reads the head's position and
// the clock, steps the laser and emits changed when the shown cell is a new one. Firing a timer
// does not move the clock, so a test that depends on elapsed time must advance now first. The
// declaration here lets an optional view be a table column.
Q_DECLARE_METATYPE(std::optional<PetView>)

using namespace std::chrono_literals;
using std::chrono::microseconds;

namespace {

const QPointF kHead{0, 0};     // so that offsets are exact
// Nine tenths of the wide awake size, 0.9 * 132 = 118.8, just as the narrow layout gets 0.9 * 150
// = 135.
constexpr qreal kNear = 118.8; // the wide layout's radius
constexpr qreal kYaw = 520;

// The pet has to be set even with default fields: a view without one shows nothing, wherever its
// place is, unless a visitor sits in the channel.
PetView petIn(PetPlaceKind kind, std::optional<QString> channel)
{
    PetView view;
    view.pet = PetRemote{};
    view.place = PetPlace{kind, std::move(channel)};
    return view;
}

// Only the id and the state are filled in; the channel the visitor sits in goes to petPerchShow as
// an argument of its own.
PetVisit activeVisit()
{
    PetVisit visit;
    visit.id = QStringLiteral("v1");
    visit.state = QStringLiteral("active");
    return visit;
}

// A pointer dx to the right of the head and dy above it.
QPointF at(qreal dx, qreal dy)
{
    // Screen y grows downwards, so height is subtracted: at(0, 20) is the point (0, -20).
    return {kHead.x() + dx, kHead.y() - dy};
}

// The rules are declared last because members are built in order and the rules take the timers and
// read the clock and head through lambdas. Those lambdas capture this, so a Fixture must stay
// where it was built.
struct Fixture
{
    testsupport::ManualTimers timers;
    microseconds now{5'000'000};
    std::optional<QPointF> head = kHead;
    // Both values are read at call time, so a test can change now or reset head between two moves
    // and the next step sees it.
    PetPerchRules rules{timers, [this] { return now; }, [this] { return head; }};
    // The same reach as in the table tests, so cells worked out there hold for the rules as well.
    Fixture() { rules.setReach(kNear, kYaw); }
};

} // namespace

class TestPetPerch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // All rows are seen from channel c1. A visitor there gives the kitten even when the pet is
    // away or there is no pet; without one, an away pet shows as away, and a pet at home shows
    // only where its channel id matches.
    void showsAndReserves_data()
    {
        QTest::addColumn<std::optional<PetView>>("view");
        QTest::addColumn<std::optional<QString>>("visitorChannel");
        QTest::addColumn<int>("show");
        const QString here = QStringLiteral("c1");
        PetView visited = petIn(PetPlaceKind::away, std::nullopt);
        visited.visitsIn = {activeVisit()};
        PetView guestOnly;
        guestOnly.visitsIn = {activeVisit()};
        // QFETCH needs the exact type of the column, hence the spelled-out optionals. The enum
        // travels as an int and is cast back in the test.
        QTest::newRow("no view") << std::optional<PetView>{} << std::optional<QString>{} << int(PetPerchShow::none);
        QTest::newRow("no pet, no visitor")
            << std::optional<PetView>(PetView{}) << std::optional<QString>{} << int(PetPerchShow::none);
        QTest::newRow("sits here") << std::optional(petIn(PetPlaceKind::text, here)) << std::optional<QString>{}
                                   << int(PetPerchShow::kitten);
        // The match is by id alone: a voice place with id c1 counts like a text one.
        QTest::newRow("voice channel of this id")
            << std::optional(petIn(PetPlaceKind::voice, here)) << std::optional<QString>{} << int(PetPerchShow::kitten);
        QTest::newRow("another channel") << std::optional(petIn(PetPlaceKind::text, QStringLiteral("c2")))
                                         << std::optional<QString>{} << int(PetPerchShow::none);
        QTest::newRow("hidden") << std::optional(petIn(PetPlaceKind::hidden, std::nullopt)) << std::optional<QString>{}
                                << int(PetPerchShow::none);
        QTest::newRow("away, everywhere") << std::optional(petIn(PetPlaceKind::away, std::nullopt))
                                          << std::optional<QString>{} << int(PetPerchShow::away);
        QTest::newRow("away, a visitor here")
            << std::optional(visited) << std::optional<QString>(here) << int(PetPerchShow::kitten);
        // A visitor counts only in its own channel, so from c1 this view falls back to the away
        // picture.
        QTest::newRow("away, the visitor elsewhere")
            << std::optional(visited) << std::optional<QString>(QStringLiteral("c9")) << int(PetPerchShow::away);
        QTest::newRow("no pet, a visitor here")
            << std::optional(guestOnly) << std::optional<QString>(here) << int(PetPerchShow::kitten);
    }
    void showsAndReserves()
    {
        QFETCH(std::optional<PetView>, view);
        QFETCH(std::optional<QString>, visitorChannel);
        QFETCH(int, show);
        const PetPerchShow shown = petPerchShow(view, QStringLiteral("c1"), visitorChannel);
        // Compared by name so that a failure prints words and not enum numbers.
        QCOMPARE(petPerchShowName(shown), petPerchShowName(PetPerchShow(show)));
        if (shown == PetPerchShow::none) {
            QCOMPARE(petPerchReserve(shown, 599), 0.0);
            QCOMPARE(petPerchReserve(shown, 600), 0.0);
        } else {
            QCOMPARE(petPerchReserve(shown, 599), 76.0);
            QCOMPARE(petPerchReserve(shown, 600), 58.0);
            // NaN < 600 is false, so an unknown width ends up with the wide layout's room.
            QCOMPARE(petPerchReserve(shown, qQNaN()), 58.0);
        }
    }

    void layoutByWidth()
    {
        QCOMPARE(petPerchLayout(599).awake.size, 150.0);
        QCOMPARE(petPerchLayout(600).awake.size, 132.0);
        QCOMPARE(petPerchLayout(qQNaN()).awake.size, 132.0);
        QCOMPARE(petPerchLayout(599).near(), 135.0);
        // The narrow yaw is 0.6 of the second argument, or of 390 when there is none: 0.6 * 500 =
        // 300 and 0.6 * 390 = 234. The wide layout gives 520 for the same 500.
        QCOMPARE(petPerchYaw(petPerchLayout(599), std::nullopt), 0.6 * 390);
        QCOMPARE(petPerchYaw(petPerchLayout(599), 500.0), 300.0);
        QCOMPARE(petPerchYaw(petPerchLayout(1200), 500.0), 520.0);
    }

    // The expected columns follow 5 + 5 * dx / yaw, rounded with halves away from the middle and
    // held within 0 to 10. With a yaw of 520, dx 51.9 gives 0.499 and stays at column 5, while 52
    // gives 0.5 and moves to 6; 4000 is held at 10.
    void farGaze_data()
    {
        QTest::addColumn<qreal>("dx");
        QTest::addColumn<qreal>("dy");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        // Rows by height at dx 200 (column 7); columns at dy 200 (row 1).
        QTest::newRow("above 315") << 200.0 << 315.5 << 7 << 0;
        // A height exactly on a bound belongs to the row below it: 315.5 is row 0, 315 is row 1.
        // The same holds at 105, -30 and -90.
        QTest::newRow("at 315") << 200.0 << 315.0 << 7 << 1;
        QTest::newRow("above 105") << 200.0 << 105.5 << 7 << 1;
        QTest::newRow("at 105") << 200.0 << 105.0 << 7 << 2;
        QTest::newRow("above -30") << 200.0 << -29.5 << 7 << 2;
        QTest::newRow("at -30") << 200.0 << -30.0 << 7 << 3;
        QTest::newRow("above -90") << 200.0 << -89.5 << 7 << 3;
        QTest::newRow("at -90") << 200.0 << -90.0 << 7 << 4;
        QTest::newRow("far below") << 200.0 << -400.0 << 7 << 4;
        QTest::newRow("ahead, inside yaw/10") << 51.9 << 200.0 << 5 << 1;
        QTest::newRow("at yaw/10") << 52.0 << 200.0 << 6 << 1;
        QTest::newRow("left of yaw/10") << -52.0 << 200.0 << 4 << 1;
        QTest::newRow("inside 0.9 yaw") << 467.0 << 200.0 << 9 << 1;
        QTest::newRow("at 0.9 yaw") << 468.0 << 200.0 << 10 << 1;
        QTest::newRow("beyond yaw") << 4000.0 << 200.0 << 10 << 1;
        QTest::newRow("at -0.9 yaw") << -468.0 << 200.0 << 0 << 1;
        // The near radius is exclusive: at exactly 118.8 the dot still counts as far. Its column
        // is 5 + round(1.14) = 6, and height 0 lies between -30 and 105, so row 2.
        QTest::newRow("the radius itself") << kNear << 0.0 << 6 << 2;
    }
    void farGaze()
    {
        QFETCH(qreal, dx);
        QFETCH(qreal, dy);
        QFETCH(int, col);
        QFETCH(int, row);
        const PetCell want{QStringLiteral("look"), col, row};
        QCOMPARE(lookCell(kHead, at(dx, dy), kNear, kYaw), want);
        const LaserState next = laserStep(LaserState::resting(), kHead, at(dx, dy), 16ms, kNear, kYaw);
        QCOMPARE(next.cell, want);
        QVERIFY(!next.batting);
        QCOMPARE(next.target, std::optional(at(dx, dy)));
        // A resting state starts with 1 s already counted since the last flip. A far dot only adds
        // its 16 ms, and the head start lets the first near move flip the phase at once.
        QCOMPARE(next.strikeFor, 1s + 16ms);
    }

    // The first near step flips the swat phase on; what the paw does depends on where the dot is.
    void nearDot_data()
    {
        QTest::addColumn<qreal>("dx");
        QTest::addColumn<qreal>("dy");
        QTest::addColumn<bool>("strike");
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("batting");
        QTest::newRow("just inside the radius") << kNear - 0.1 << 0.0 << true << 4 << true;
        // A dot straight ahead is swatted to the right, column 4; at dx -40 it is column 3.
        QTest::newRow("ahead, swat right") << 0.0 << 20.0 << true << 4 << true;
        QTest::newRow("left, swat left") << -40.0 << 20.0 << true << 3 << true;
        QTest::newRow("low left, swat low") << -10.0 << -50.0 << true << 10 << true;
        // The strike phase is on here too, but a swat also needs a cell for it. Low right has
        // none, so the watching cell is shown and batting stays false.
        QTest::newRow("low right never swats") << 10.0 << -50.0 << true << 8 << false;
        QTest::newRow("low far right watched") << 40.0 << -60.0 << true << 9 << false;
        // From here on the phase is off, and dots that were swatted above are only watched: (-40,
        // 20) gives column 3 with the phase on and column 0 with it off.
        QTest::newRow("watch left") << -40.0 << 20.0 << false << 0 << false;
        QTest::newRow("watch ahead") << 0.0 << 20.0 << false << 1 << false;
        QTest::newRow("watch right") << 40.0 << 20.0 << false << 2 << false;
        QTest::newRow("watch low left") << -40.0 << -50.0 << false << 7 << false;
    }
    void nearDot()
    {
        QFETCH(qreal, dx);
        QFETCH(qreal, dy);
        QFETCH(bool, strike);
        QFETCH(int, col);
        QFETCH(bool, batting);
        LaserState prev = LaserState::resting();
        if (!strike) {
            // The phase on, flipped 0 µs ago: the next move (too soon) keeps the phase on; so
            // flip it off with a move after 170 ms.
            prev = laserStep(prev, kHead, at(dx + 1, dy), 0us, kNear, kYaw);
            // Each step uses a slightly different dx because only a dot that has moved can flip
            // the phase.
            prev = laserStep(prev, kHead, at(dx + 2, dy), 170ms, kNear, kYaw);
            QVERIFY(!prev.strike);
            // Zeroed so that the 10 ms step under test stays below 170 ms and can't flip the phase
            // back on.
            prev.strikeFor = 0us;
        }
        const LaserState next = laserStep(prev, kHead, at(dx, dy), 10ms, kNear, kYaw);
        QCOMPARE(next.strike, strike);
        QCOMPARE(next.cell, (PetCell{QStringLiteral("look"), col, 5}));
        QCOMPARE(next.batting, batting);
    }

    void noTargetRests()
    {
        LaserState busy = laserStep(LaserState::resting(), kHead, at(0, 20), 10ms, kNear, kYaw);
        QVERIFY(busy.batting);
        // The busy state before this shows there was something to drop; after it the result must
        // equal a fresh resting state.
        const LaserState next = laserStep(busy, kHead, std::nullopt, 10ms, kNear, kYaw);
        QVERIFY(next.isResting());
        QCOMPARE(next, LaserState::resting());
        QCOMPARE(next.toString(), QStringLiteral("LaserState(PetCell(look, 5, 2), batting: false)"));
    }

    // A dot moved every 100 ms flips the phase only on moves at least 170 ms after the last flip.
    void movesFlipApart()
    {
        Fixture f;
        QList<bool> batting;
        for (int i = 0; i < 6; ++i) {
            f.now += 100ms;
            // The dot shifts by 2 on each round, since a still one would not flip the phase.
            f.rules.mouseAt(at(i * 2, 20));
            batting << f.rules.laser().batting;
        }
        // Flips on at 100 ms; 200 is only 100 ms later and keeps it; 300 is 200 ms after the flip
        // and turns it off; 400 keeps that; 500 turns it on again and 600 keeps it.
        QCOMPARE(batting, (QList<bool>{true, true, false, false, true, true}));
    }

    void stillDotGivesUp()
    {
        Fixture f;
        QSignalSpy changed(&f.rules, &PetPerchRules::changed);
        f.rules.mouseAt(at(0, 20));
        QVERIFY(f.rules.laser().batting);
        QCOMPARE(f.timers.activeCount(PetPerchRules::kGiveUpStep), 1);
        // Counted here so that the signal from the first move is left out: giving up must add
        // exactly one.
        const int before = changed.count();
        // The time the dot has been still is read from the clock, so firing the timer alone would
        // not be enough; 910 ms without a move is.
        f.now += 910ms;
        QVERIFY(f.timers.fire(PetPerchRules::kGiveUpStep));
        // Giving up is not resting: the gaze stays in the near row, cell (5, 5), while the rest
        // cell is (5, 2).
        QCOMPARE(f.rules.laser().cell, (PetCell{QStringLiteral("look"), 5, 5}));
        QVERIFY(!f.rules.laser().batting);
        QCOMPARE(changed.count(), before + 1);
        // Given up, nothing more is armed; a move starts over.
        QCOMPARE(f.timers.activeCount(PetPerchRules::kGiveUpStep), 0);
        f.now += 10ms;
        f.rules.mouseAt(at(3, 20));
        QCOMPARE(f.rules.laser().stillFor, 0us);
        QCOMPARE(f.timers.activeCount(PetPerchRules::kGiveUpStep), 1);
    }

    // A pointer that moves within one gaze cell stores the state without a redraw.
    void redrawsOnlyOnNewCell()
    {
        Fixture f;
        QSignalSpy changed(&f.rules, &PetPerchRules::changed);
        f.rules.mouseAt(at(300, 300));
        QCOMPARE(changed.count(), 1);
        // dx 300 to 302 all round to column 5 + 3 = 8, and heights 300 and 301 both lie in row 1.
        // The cell stays the same and no signal is sent, yet the target must follow the pointer.
        f.rules.mouseAt(at(301, 300));
        f.rules.mouseAt(at(302, 301));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.rules.laser().target, std::optional(at(302, 301)));
        f.rules.mouseAt(std::nullopt);
        QCOMPARE(changed.count(), 2);
        QVERIFY(f.rules.laser().isResting());
        // Resting again changes nothing; a kitten that is not laid out takes no step.
        f.rules.rest();
        f.head.reset();
        f.rules.mouseAt(at(0, 20));
        QCOMPARE(changed.count(), 2);
    }

    void edges_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("edge");
        // The left and top edges reach to 0.5, the right and bottom ones a whole unit inwards,
        // because the last pixel of an 800 wide area is 799.
        QTest::newRow("x 0.5") << QPointF(0.5, 300) << true;
        QTest::newRow("x 0.6") << QPointF(0.6, 300) << false;
        QTest::newRow("y 0.5") << QPointF(300, 0.5) << true;
        QTest::newRow("width - 1") << QPointF(799, 300) << true;
        QTest::newRow("inside width - 1") << QPointF(798.9, 300) << false;
        QTest::newRow("height - 1") << QPointF(300, 599) << true;
    }
    void edges()
    {
        QFETCH(QPointF, point);
        QFETCH(bool, edge);
        QCOMPARE(petPointerOnEdge(point, QSizeF(800, 600)), edge);
        // Without a size no point is on an edge, not even those at 0.5.
        QVERIFY(!petPointerOnEdge(point, std::nullopt));
    }

    void touchRests()
    {
        Fixture f;
        f.rules.touchAt(at(0, 20));
        f.rules.touchUp();
        QCOMPARE(f.timers.activeCount(PetPerchRules::kTouchRest), 1);
        // Another touch first: the rest waits for its lift.
        f.rules.touchAt(at(4, 20));
        // The new touch cancels the pending rest; left running, it would drop the gaze while the
        // finger is still down.
        QCOMPARE(f.timers.activeCount(PetPerchRules::kTouchRest), 0);
        f.rules.touchUp();
        QVERIFY(!f.rules.laser().isResting());
        QVERIFY(f.timers.fire(PetPerchRules::kTouchRest));
        QVERIFY(f.rules.laser().isResting());
        // Resting must leave no give-up timer behind, or it would go on for a dot that is gone.
        QCOMPARE(f.timers.activeCount(PetPerchRules::kGiveUpStep), 0);
    }

    void bondOutlastsSecondTap()
    {
        Fixture f;
        QSignalSpy hearts(&f.rules, &PetPerchRules::heartsStarted);
        // A trick is under way first, to show that petting clears the queue.
        f.rules.trickEvent(PetTrickEvent{QStringLiteral("spin")});
        QVERIFY(f.rules.tricks().current());
        f.rules.pet();
        QVERIFY(!f.rules.tricks().current());
        f.rules.pet(); // a second tap within a second restarts both windows
        QCOMPARE(hearts.count(), 2);
        // The second tap replaces the timers and does not add to them, so those of the first tap
        // can't close the new windows early.
        QCOMPARE(f.timers.activeCount(PetPerchRules::kPetted), 1);
        QCOMPARE(f.timers.activeCount(PetPerchRules::kBond), 1);
        QVERIFY(f.rules.petted() && f.rules.bondShown());
        // The two windows end separately: petted closes first, and the bond stays until its own
        // timer fires.
        QVERIFY(f.timers.fire(PetPerchRules::kPetted));
        QVERIFY(!f.rules.petted());
        QVERIFY(f.rules.bondShown());
        QVERIFY(f.timers.fire(PetPerchRules::kBond));
        QVERIFY(!f.rules.bondShown());
        QCOMPARE(f.timers.activeCount(), 0);
    }

    // An event is queued only when it is the pet's own, the kitten is awake and the trick is one
    // it acts out, by moving or by sound.
    void tricksQueued_data()
    {
        QTest::addColumn<QString>("trick");
        QTest::addColumn<bool>("withVisit");
        QTest::addColumn<bool>("asleep");
        QTest::addColumn<bool>("queued");
        QTest::newRow("a move") << QStringLiteral("flip") << false << false << true;
        QTest::newRow("a sound") << QStringLiteral("purr") << false << false << true;
        QTest::newRow("a visitor's") << QStringLiteral("flip") << true << false << false;
        QTest::newRow("asleep") << QStringLiteral("flip") << false << true << false;
        QTest::newRow("a says trick") << QStringLiteral("joke") << false << false << false;
    }
    void tricksQueued()
    {
        QFETCH(QString, trick);
        QFETCH(bool, withVisit);
        QFETCH(bool, asleep);
        QFETCH(bool, queued);
        Fixture f;
        // Must come before the event: falling asleep also empties the queue, so in the other order
        // the asleep row would not test whether the event is refused.
        f.rules.setAsleep(asleep);
        PetTrickEvent event{trick};
        if (withVisit)
            event.visit = QStringLiteral("v1");
        f.rules.trickEvent(event);
        QCOMPARE(f.rules.tricks().current().has_value(), queued);
    }

    void fallingAsleepDropsTricks()
    {
        Fixture f;
        f.rules.trickEvent(PetTrickEvent{QStringLiteral("flip")});
        f.rules.trickEvent(PetTrickEvent{QStringLiteral("dance")});
        // flip plays at once and dance waits behind it; trickDone then moves dance up.
        QCOMPARE(f.rules.tricks().next(), std::optional(QStringLiteral("dance")));
        f.rules.trickDone();
        QCOMPARE(f.rules.tricks().current(), std::optional(QStringLiteral("dance")));
        // dance is already playing at this point, so sleep ends a running trick as well as a
        // waiting one.
        f.rules.setAsleep(true);
        QVERIFY(!f.rules.tricks().current());
    }

    // The cases are ranked: petted beats asleep, and asleep beats the rest. After that food, a
    // moved gaze or a trick each suffices for the awake spot; a hungry kitten with none of them
    // lies down. The first two rows also set flags of lower cases to prove the order.
    void pose_data()
    {
        QTest::addColumn<bool>("petted");
        QTest::addColumn<bool>("asleep");
        QTest::addColumn<qint64>("food");
        QTest::addColumn<bool>("gazeAtRest");
        QTest::addColumn<bool>("trick");
        QTest::addColumn<QString>("spot");
        QTest::addColumn<QString>("cell"); // "" while a trick plays
        QTest::newRow("petted") << true << true << qint64(0) << true << true << "happy"
                                << "PetCell(front, 1, 0)";
        QTest::newRow("asleep") << false << true << qint64(5) << false << true << "rest"
                                << "PetCell(front, 3, 0)";
        QTest::newRow("fed, resting") << false << false << qint64(5) << true << false << "awake"
                                      << "PetCell(look, 5, 2)";
        QTest::newRow("hungry, resting") << false << false << qint64(0) << true << false << "rest"
                                         << "PetCell(front, 2, 0)";
        QTest::newRow("hungry, gaze moved") << false << false << qint64(0) << false << false << "awake"
                                            << "PetCell(look, 7, 1)";
        QTest::newRow("hungry, a trick") << false << false << qint64(0) << true << true << "awake"
                                         << "";
    }
    void pose()
    {
        QFETCH(bool, petted);
        QFETCH(bool, asleep);
        QFETCH(qint64, food);
        QFETCH(bool, gazeAtRest);
        QFETCH(bool, trick);
        QFETCH(QString, spot);
        QFETCH(QString, cell);
        const PetPerchLayout &narrow = petPerchLayout(300);
        const PetCell gaze = gazeAtRest ? PetCell::rest() : PetCell{QStringLiteral("look"), 7, 1};
        const PetKittenPose pose = petKittenPose(narrow, petted, asleep, food, gaze, trick, true);
        // The spot is recognised by its size alone, taken from the same layout the pose was made
        // with.
        const qreal size = spot == QLatin1String("happy")  ? narrow.happy.size
                           : spot == QLatin1String("rest") ? narrow.rest.size
                                                           : narrow.awake.size;
        QCOMPARE(pose.spot.size, size);
        QCOMPARE(pose.cell ? pose.cell->toString() : QString(), cell);
        // Batting is passed as true for each row and must survive only where a look cell is shown:
        // "fed, resting" and "hungry, gaze moved".
        QCOMPARE(pose.batting, !petted && !asleep && !trick && (food > 0 || !gazeAtRest));
    }

    void tiltFirstSample()
    {
        TiltTracker tracker;
        const auto first = tracker.add(33ms, 0.5, 3, 9);
        // The first sample becomes the zero of the first angle. The second angle has no such base
        // and is given in full from the start.
        QCOMPARE(first.first, 0.0);
        QCOMPARE(first.second, std::atan2(-0.5, std::sqrt(9.0 + 81.0)));
        // The base is still the first sample's, so the deviation is atan2(3, 9) - atan2(9, 3),
        // about -0.927. One step takes about 0.197 of it, giving -0.183; 500 ms of easing would
        // come much closer to the full value.
        const auto second = tracker.add(500ms, 0.5, 9, 3);
        // One 33 ms step towards the new deviation, whatever step is passed.
        const double want = (std::atan2(3.0, 9.0) - std::atan2(9.0, 3.0)) * (1 - std::exp(-0.22));
        QVERIFY(qAbs(second.first - want) < 1e-12);
    }
};

VEBRIN_TEST(TestPetPerch)
#include "pet_perch_test.moc"
