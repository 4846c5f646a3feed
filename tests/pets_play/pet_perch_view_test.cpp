// The kitten on the message box in a window: where it stands and the room the list keeps, the
// pointer on the window steering the laser game, keys and clicks on the kitten, a trick played on
// the perch, no timer while it idles; pictures of its states in the dark and light palettes.
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include "core/pets/pet_tricks.h"
#include "features/pets/pet_guest.h"
#include "features/pets/pet_guest_tricks.h"
#include "features/pets/pet_perch.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/pets/pet_sprite.h"
#include "manual_timers.h"
#include "pets_play_fixture.h"
#include "screens.h"
#include "test_registry.h"

using namespace pets_play;
using testpeer::Reply;

namespace {

// A chat view's stand-in: the list over the composer.
struct ChatLike
{
    // Parent of the list, the composer and the perch, so Qt frees those children with it and the
    // raw pointers below own nothing.
    QWidget window;
    QWidget *list = nullptr;
    QWidget *composer = nullptr;
    pets_ui::PetPerch *perch = nullptr;
    // Starts at a value no test expects, so a match with 0 in the "another channel" row proves
    // that the callback ran and reported no room, instead of passing because nothing happened.
    int reserve = -1;

    // Builds the column first and attaches the perch to finished widgets. With no margins and a
    // fixed composer height of 56, a 640 px high window puts the composer's top edge at 584; the
    // list takes the height left above it.
    ChatLike(SessionContext &session, int width, const char *channel = "c1")
    {
        window.resize(width, 640);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        list = new QWidget(&window);
        column->addWidget(list, 1);
        composer = new QPushButton(QStringLiteral("Message #general"), &window);
        composer->setFixedHeight(56);
        column->addWidget(composer);
        // The callback holds this object's address, so a ChatLike has to stay where it was built;
        // its QWidget member already forbids copying.
        perch = pets_ui::attachPetPerch(session, &window, composer, list, QStringLiteral("s1"),
                                        QString::fromLatin1(channel), [this](int px) { reserve = px; });
        // Shown last, with the perch in place. Showing also creates the native window that
        // handle() returns.
        window.show();
    }
    // Pointer tests send their moves to the QWindow and not to a widget, so they enter where real
    // pointer events do. Null until the window has been shown once, which the constructor takes
    // care of.
    QWindow *handle() { return window.windowHandle(); }
};

} // namespace

// Each test gets a fresh session from init(), describes the pet with showPet(), and then opens a
// ChatLike on that session. The chat is a local of the test, so its perch is gone before cleanup()
// ends the session it reads from.
class TestPetPerchView : public QObject, private Fixture
{
    Q_OBJECT
private Q_SLOTS:
    // When this fails, Qt Test skips the test function, so no test runs on a half started session.
    void init() { QVERIFY(start()); }
    void cleanup()
    {
        // The card hook set in keysAndClicks() holds a reference to that test's local list, which
        // no longer exists here. It has to be dropped before stop(), because hooks() reaches it
        // through the running app.
        hooks().card = nullptr;
        stop();
    }

    // The first two rows sit on either side of the 600 px breakpoint: one pixel less gives the
    // bigger kitten, 150 instead of 132, and a larger reserve. A size of 0 means that no kitten is
    // expected, since this pet sits in "c1" and the chat shows "c2".
    void standsAndReserves_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("reserve");
        QTest::addColumn<int>("size");
        QTest::newRow("599 px") << 599 << "c1" << 76 << 150;
        QTest::newRow("600 px") << 600 << "c1" << 58 << 132;
        QTest::newRow("another channel") << 800 << "c2" << 0 << 0;
    }
    void standsAndReserves()
    {
        QFETCH(int, width);
        QFETCH(QString, channel);
        QFETCH(int, reserve);
        QFETCH(int, size);
        QVERIFY(showPet(PetSpec{}));
        // Kept in a named variable because ChatLike takes a plain pointer, which must stay valid
        // until the constructor has copied it into a string.
        const QByteArray id = channel.toLatin1();
        ChatLike chat(session(), width, id.constData());
        QVERIFY(QTest::qWaitForWindowExposed(&chat.window));
        QTRY_COMPARE(chat.perch->reserve(), reserve);
        // The value the perch holds and the one it last told its owner have to agree; the owner
        // lays out its list by the second.
        QCOMPARE(chat.reserve, reserve);
        // The row without a kitten ends here, as the geometry and the name checked below need one
        // on screen.
        if (size == 0) {
            QVERIFY(!chat.perch->isVisible());
            QVERIFY(!chat.perch->kitten()->isVisible());
            return;
        }
        QTRY_VERIFY(chat.perch->kitten()->isVisible());
        QCOMPARE(int(chat.perch->kittenBox().width()), size);
        // The kitten stands on the composer's top end corner.
        const QRect composer(chat.composer->mapTo(&chat.window, QPoint(0, 0)), chat.composer->size());
        const QRect hit = chat.perch->kitten()->geometry();
        // The hit area must straddle the composer's top edge. At 600 px wide the composer's top is
        // 584 and the size 132, so the bottom has to lie below 584 - 66 = 518 and the top above
        // 584.
        QVERIFY(hit.bottom() > composer.top() - size / 2 && hit.top() < composer.top());
        // The same for the end edge: the composer's right is 599, so the hit area has to reach
        // past 599 - 132 = 467 and begin before 599.
        QVERIFY(hit.right() > composer.right() - size && hit.left() < composer.right());
        QCOMPARE(chat.perch->kitten()->accessibleName(), QStringLiteral("Miso, sitting on the message box"));
    }

    // Right to left the kitten stands on the composer's top start corner.
    void rightToLeftStandsAtTheStart()
    {
        QVERIFY(showPet(PetSpec{}));
        ChatLike chat(session(), 900);
        // Set after the chat is built and shown, so the perch has to move for a change of
        // direction and not just read it once at the start.
        chat.window.setLayoutDirection(Qt::RightToLeft);
        QVERIFY(QTest::qWaitForWindowExposed(&chat.window));
        QTRY_VERIFY(chat.perch->kitten()->isVisible());
        const QRect composer(chat.composer->mapTo(&chat.window, QPoint(0, 0)), chat.composer->size());
        // The composer starts at x = 0, so the hit area's left edge must be less than one kitten's
        // width, 132, from it. The wait covers the time the new direction takes to reach the
        // layout.
        QTRY_VERIFY(chat.perch->kitten()->geometry().left() < composer.left() + 132);
        QVERIFY(chat.perch->kitten()->geometry().right() > composer.left());
    }

    void pointerPlaysTheLaser()
    {
        QVERIFY(showPet(PetSpec{}));
        ChatLike chat(session(), 900);
        QVERIFY(QTest::qWaitForWindowExposed(&chat.window));
        // head() is an optional; waiting for a value here is what makes the dereference below
        // valid.
        QTRY_VERIFY(chat.perch->head().has_value());
        // Copied once while the kitten rests. All moves below are measured from this point, even
        // if the head shifts with the pose.
        const QPointF head = *chat.perch->head();
        PetPerchRules &rules = chat.perch->rules();
        // Ten pixels to the side and twenty above the head counts as within reach, so the kitten
        // bats at the dot instead of just looking at it.
        QTest::mouseMove(chat.handle(), (head + QPointF(10, -20)).toPoint());
        QTRY_VERIFY(rules.laser().batting);
        QCOMPARE(rules.laser().cell.row, 5);
        // Far above and to the left: a gaze cell, no swat.
        QTest::mouseMove(chat.handle(), (head + QPointF(-400, -400)).toPoint());
        QTRY_COMPARE(rules.laser().cell, (PetCell{QStringLiteral("look"), 1, 0}));
        // The window's outermost pixel reads as leaving it.
        QTest::mouseMove(chat.handle(), QPoint(0, 300));
        QTRY_VERIFY(rules.laser().isResting());
        // Brings the dot back first. Without this the kitten would already be resting and the
        // check after the leave event would pass whatever that event did.
        QTest::mouseMove(chat.handle(), (head + QPointF(10, -20)).toPoint());
        QTRY_VERIFY(!rules.laser().isResting());
        QEvent leave(QEvent::Leave);
        // sendEvent() delivers before it returns, so the resting state can be checked at once,
        // with no wait.
        QCoreApplication::sendEvent(chat.handle(), &leave);
        QVERIFY(rules.laser().isResting());
    }

    void keysAndClicks()
    {
        QVERIFY(showPet(PetSpec{}));
        // The pet starts with 2 hearts, so seeing 3 further down can only come from this reply.
        peer->route("POST", "/pet/pet", Reply::json(200, R"({"hearts":3,"woke":true})"));
        QStringList cards;
        // Records which server's card was asked for in place of opening one. The reference to the
        // local list is why cleanup() resets the hook.
        hooks().card = [&cards](QWidget *, const QString &serverId) { cards << serverId; };
        ChatLike chat(session(), 900);
        QVERIFY(QTest::qWaitForWindowExposed(&chat.window));
        QWidget *kitten = chat.perch->kitten();
        QTRY_VERIFY(kitten->isVisible());
        // Key events below are sent to the kitten itself, and it has to be able to take the focus
        // for a keyboard user to get there.
        kitten->setFocus();
        QTRY_VERIFY(kitten->hasFocus());
        QTest::keyClick(kitten, Qt::Key_Space);
        // These three are checked without waiting: petting shows on the perch at once and does not
        // depend on the server's answer.
        QVERIFY(chat.perch->rules().petted());
        QVERIFY(chat.perch->rules().bondShown());
        QVERIFY(chat.perch->heartsClock().running());
        // The heart count does wait, as it changes in the shared state once the reply is in.
        QTRY_COMPARE(watch->state().read().view->myHearts, 3);
        QTest::keyClick(kitten, Qt::Key_Menu);
        // The Menu key asks for the card by server id; the right click below adds a second entry,
        // so both ways lead to the same hook.
        QCOMPARE(cards, QStringList{QStringLiteral("s1")});
        QTest::mouseClick(kitten, Qt::RightButton, {}, kitten->rect().center());
        QCOMPARE(cards.size(), 2);
        QTest::mouseClick(kitten, Qt::LeftButton, {}, kitten->rect().center());
        // The space key sent the first request, so the left click has to make it two.
        QTRY_COMPARE(peer->count("POST", "/pet/pet"), 2);
    }

    void trickPlaysOnThePerch()
    {
        QVERIFY(showPet(PetSpec{}));
        ChatLike chat(session(), 900);
        QVERIFY(QTest::qWaitForWindowExposed(&chat.window));
        QTRY_VERIFY(chat.perch->kitten()->isVisible());
        // A trick frame without a "visit" is meant for the home kitten; visitorStandsHere() covers
        // the frames that carry one.
        sendFrame(Json{{"type", "pet_trick"}, {"trick", "spin"}});
        QTRY_COMPARE(chat.perch->rules().tricks().current(), std::optional(QStringLiteral("spin")));
        QVERIFY(chat.perch->trickClock().running());
        // This test uses real timers, so the trick is left to run out by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!chat.perch->rules().tricks().current(), 5000);
        // A finished trick must also give up its timer, or an idle kitten would keep waking the
        // app.
        QVERIFY(!chat.perch->trickClock().armed());
    }

    // Poses ease into each other on a set clock: petted, the box grows to the happy spot over
    // 160 ms, each step smaller than the one before; a swat lifts the kitten over 120 ms.
    void posesEaseIntoEachOther()
    {
        QVERIFY(showPet(PetSpec{}));
        peer->route("POST", "/pet/pet", Reply::json(200, R"({"hearts":3})"));
        // Made before the chat, so the timers the perch starts are already under the test's
        // control.
        testsupport::ManualTimers timers;
        // The clock and the timers are separate: the poses read their progress from this value and
        // get their frames from the timers, so both are moved by hand.
        qint64 now = 1'000'000;
        fx->app().setClock([&now] { return now; });
        ChatLike chat(session(), 900);
        QVERIFY(QTest::qWaitForWindowExposed(&chat.window));
        QTRY_VERIFY(chat.perch->head().has_value());
        pets_ui::PetPerch &perch = *chat.perch;
        // The starting size of the wide layout, as in the 600 px row of standsAndReserves().
        QCOMPARE(perch.kittenBox().width(), 132.0);
        // Reads a value, then plays frames of 20 ms, and returns the readings. The list holds the
        // value from before the first frame plus one for each frame played; it ends early when no
        // 20 ms timer is left, so its length also tells how long the clock ran.
        const auto steps = [&](int frames, const std::function<qreal()> &read) {
            QList<qreal> seen{read()};
            for (int i = 0; i < frames; ++i) {
                // Time moves before the timer fires, because the frame computes its pose from the
                // current time; the other way round each reading would lag by one step.
                now += 20;
                if (!timers.fire(std::chrono::milliseconds(20)))
                    break;
                seen << read();
            }
            return seen;
        };
        perch.pet();
        QVERIFY(perch.spotClock().running());
        // 160 ms in frames of 20 ms are 8 frames, which with the starting value makes the 9
        // readings expected below.
        const QList<qreal> sizes = steps(8, [&] { return perch.kittenBox().width(); });
        QCOMPARE(sizes.size(), 9);
        QCOMPARE(sizes.first(), 132.0); // from where it stood
        QCOMPARE(sizes.last(), 150.0);
        // Starts at 2 to have two steps to compare. Sizes of 132, 138 and 143 would pass, with
        // steps of 6 and then 5; a jump, a pause or a step back would fail. The first step needs
        // no check of its own, since it may not be smaller than the second, which is above zero.
        for (int i = 2; i < sizes.size(); ++i)
            QVERIFY2(sizes[i] - sizes[i - 1] <= sizes[i - 1] - sizes[i - 2] && sizes[i] > sizes[i - 1],
                     qPrintable(QStringLiteral("step %1").arg(i)));
        // On reaching the target the clock has to stop by itself, in the same frame that shows the
        // final size.
        QVERIFY(!perch.spotClock().running());
        // The hit area follows the box it ended at.
        QCOMPARE(perch.kitten()->width(), qRound(petSpriteHitRect(QSizeF(150, 150)).width()));

        timers.fire(PetPerchRules::kPetted); // the happy pose ends
        // The readings are thrown away; the frames just bring the kitten back to its usual spot,
        // so that the head used to aim the pointer below is no longer moving.
        steps(8, [] { return 0.0; });
        // Far first, so the near move is a move whatever the pointer did before.
        QTest::mouseMove(chat.handle(), (*perch.head() + QPointF(-300, -300)).toPoint());
        QTRY_VERIFY(!perch.rules().laser().isResting());
        QTest::mouseMove(chat.handle(), (*perch.head() + QPointF(10, -20)).toPoint());
        QTRY_VERIFY(perch.rules().laser().batting);
        // Real time passes while the test waits for the swat, but the app's clock stands still, so
        // the lift is still at its start here.
        QVERIFY(perch.swatClock().running());
        // 120 ms in frames of 20 ms are 6 frames, from 0 for standing to 1 for fully lifted.
        const QList<qreal> lifts = steps(6, [&] { return perch.swatLift(); });
        QCOMPARE(lifts.first(), 0.0);
        QCOMPARE(lifts.last(), 1.0);
        // After one of six frames a steady rise would be at about 0.17. Asking for more than 0.3
        // shows that the lift starts fast and slows down.
        QVERIFY(lifts[1] > 0.3 && lifts[1] < 1);
        // The dot is still near and the kitten still batting, yet a completed lift needs no more
        // frames.
        QVERIFY(!perch.swatClock().armed());

        // Narrower than 600 px: the kitten grows to the narrow layout's awake spot the same way.
        chat.window.resize(560, 640);
        QTRY_VERIFY(perch.spotClock().running());
        const QList<qreal> narrow = steps(8, [&] { return perch.kittenBox().width(); });
        QCOMPARE(narrow.last(), 150.0);
        // The first frame has to lie strictly between the two sizes: 132 would mean that nothing
        // moved, 150 that the kitten jumped.
        QVERIFY(narrow.at(1) > 132 && narrow.at(1) < 150);
    }

    // A resting kitten keeps no timer; a near dot arms only its give-up step.
    void idleArmsNothing()
    {
        QVERIFY(showPet(PetSpec{}));
        testsupport::ManualTimers timers;
        qint64 now = 1'000'000;
        fx->app().setClock([&now] { return now; });
        // Taken with the session running but before the chat exists. The session may have timers
        // of its own, so the checks below compare with this number and not with zero.
        const int before = timers.activeCount();
        ChatLike chat(session(), 900);
        QVERIFY(QTest::qWaitForWindowExposed(&chat.window));
        QTRY_VERIFY(chat.perch->head().has_value());
        // Awake, placed and with no pointer near, the perch adds no timer at all.
        QCOMPARE(timers.activeCount(), before);
        QTest::mouseMove(chat.handle(), (*chat.perch->head() + QPointF(5, -10)).toPoint());
        // Counted by its interval, so the frames of a swat that may run at the same time do not
        // disturb the result.
        QTRY_COMPARE(timers.activeCount(PetPerchRules::kGiveUpStep), 1);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(chat.handle(), &leave);
        // A swat lets go over its last frames; then nothing is armed.
        QCOMPARE(timers.activeCount(), before + (chat.perch->swatClock().armed() ? 1 : 0));
        // 200 ms is longer than the 120 ms of a swat, so a single frame is enough to finish
        // letting go.
        now += 200;
        timers.fire(std::chrono::milliseconds(20));
        QVERIFY(!chat.perch->swatClock().running());
        QCOMPARE(timers.activeCount(), before);
    }

    // A pet visiting from another server sits in this channel: tucked against the home kitten, at
    // the composer's corner when the kitten is elsewhere, after the away chip when it is away.
    void visitorStandsHere_data()
    {
        // The first two rows differ in width alone and cover both overlaps of guest and kitten. In
        // the other two no home kitten is in this channel: it sits in "c2", or is away and has no
        // channel.
        QTest::addColumn<QByteArray>("place");
        QTest::addColumn<QByteArray>("channel");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("tucked");
        QTest::newRow("beside the kitten") << QByteArray("text") << QByteArray("c1") << 900 << true;
        QTest::newRow("beside the kitten, narrow") << QByteArray("text") << QByteArray("c1") << 560 << true;
        QTest::newRow("alone") << QByteArray("text") << QByteArray("c2") << 900 << false;
        QTest::newRow("beside the away chip") << QByteArray("away") << QByteArray("") << 900 << false;
    }
    void visitorStandsHere()
    {
        QFETCH(QByteArray, place);
        QFETCH(QByteArray, channel);
        QFETCH(int, width);
        QFETCH(bool, tucked);
        PetSpec spec;
        // The spec stores bare pointers into these byte arrays. They live until the end of the
        // test, which matters because the same spec is shown again when the visit ends.
        spec.place = place.constData();
        spec.channel = channel.constData();
        spec.guestIn = "c1";
        QVERIFY(showPet(spec));
        ChatLike chat(session(), width);
        QVERIFY(QTest::qWaitForWindowExposed(&chat.window));
        QTRY_VERIFY(chat.perch->guest() && chat.perch->guest()->isVisible());
        PetGuest *guest = chat.perch->guest();
        // Holds in all four rows, so this value stands for the perch showing a pet, even where the
        // home kitten itself is hidden and just the guest is seen.
        QCOMPARE(chat.perch->shown(), PetPerchShow::kitten);
        QVERIFY(chat.perch->reserve() > 0);
        QCOMPARE(guest->tucked(), tucked);
        QCOMPARE(guest->compact(), width < 600);
        QCOMPARE(guest->hit()->accessibleName(), QStringLiteral("Biscuit, visiting"));
        const QRect box = guest->geometry();
        if (tucked) {
            // kittenBox() is relative to the perch. Adding the perch's position puts it in the
            // window's coordinates, where the guest's geometry can be compared with it.
            const QRectF kitten = chat.perch->kittenBox().translated(chat.perch->pos());
            // It takes its sprite less 26 (30 narrow) before the kitten, bottoms aligned.
            QCOMPARE(qRound(kitten.left()) - box.left(), guest->spriteSize() - (width < 600 ? 30 : 26));
            // QRect::bottom() is the last row inside the rectangle, one less than its lower edge,
            // hence the 1.
            QCOMPARE(box.bottom() + 1, qRound(kitten.bottom()));
        } else {
            const QPoint corner = chat.composer->mapTo(&chat.window, QPoint(chat.composer->width(), 0));
            // A negative offset moves the guest in from the corner, a positive one is cut to 0 so
            // that it does not pass the composer's edge. With the corner at 900, an offset of -12
            // would give 888 and one of 8 would give 900.
            QCOMPARE(box.right() + 1, corner.x() + std::min(int(chat.perch->layout().awake.dx), 0));
            QVERIFY(!chat.perch->kitten()->isVisible());
        }
        // Its clear corner is not its own: a click there reaches what lies beneath.
        QWidget *corner = chat.window.childAt(box.topLeft() + QPoint(2, 2));
        QVERIFY(corner != guest && !guest->isAncestorOf(corner));
        // The counterpart to the clear corner: in the middle of the guest the click has to land on
        // a child of it.
        QVERIFY(guest->isAncestorOf(chat.window.childAt(guest->mapTo(&chat.window, guest->rect().center()))));
        // Its own visit's trick plays on it and not on the home kitten; the host's trick the reverse.
        sendFrame(Json{{"type", "pet_trick"}, {"trick", "flip"}, {"visit", "v1"}});
        // "v1" is the id petJson() gives the visit; the frame finds the guest by it.
        QTRY_COMPARE(guest->queue().current(), std::optional(QStringLiteral("flip")));
        QVERIFY(!chat.perch->rules().tricks().current());
        // In the untucked rows the home kitten is not here, so there is nothing to check the
        // host's trick against.
        if (tucked) {
            sendFrame(Json{{"type", "pet_trick"}, {"trick", "spin"}});
            QTRY_COMPARE(chat.perch->rules().tricks().current(), std::optional(QStringLiteral("spin")));
            // The guest's flip is still playing: each pet has its own queue, and a trick for one
            // does not replace the other's.
            QCOMPARE(guest->queue().current(), std::optional(QStringLiteral("flip")));
        }
        // Makes a plain file name from the row's name: "beside the kitten, narrow" ends as
        // "beside-the-kitten-narrow".
        testsupport::saveLive(QStringLiteral("pet-perch-guest-%1")
                                  .arg(QString::fromLatin1(QTest::currentDataTag()))
                                  .replace(QLatin1Char(' '), QLatin1Char('-'))
                                  .remove(QLatin1Char(',')),
                              &chat.window);

        // A tap asks for its tricks: a sheet below 992 px.
        QTest::mouseClick(guest->hit(), Qt::LeftButton, {}, guest->hit()->rect().center());
        QTRY_VERIFY(chat.window.findChild<pets_ui::PetGuestTricks *>());
        auto *tricks = chat.window.findChild<pets_ui::PetGuestTricks *>();
        QCOMPARE(tricks->visit().id, QStringLiteral("v1"));
        // Climbs from the panel through its parents; one BottomSheet on the way is enough. Both
        // widths used here, 900 and 560, are below 992.
        bool inSheet = false;
        for (QWidget *w = tricks; w; w = w->parentWidget())
            inSheet = inSheet || qobject_cast<BottomSheet *>(w);
        QVERIFY(inSheet);

        // The visit ends: the guest leaves the perch.
        spec.guestIn = nullptr;
        // showPet() waits for the pet's sleep and food, which have not changed, so it may return
        // before the guest is gone. The wait on the next line is the one that counts.
        QVERIFY(showPet(spec));
        QTRY_VERIFY(!chat.perch->guest());
    }

    void pictures()
    {
        struct Shot
        {
            const char *name;
            PetSpec spec;
            int width;
        };
        PetSpec asleep;
        asleep.asleep = true;
        // An empty channel makes petJson() leave the channel out, as an away pet sits in none.
        PetSpec away;
        away.place = "away";
        away.channel = "";
        PetSpec hungry;
        hungry.food = 0;
        // Each shot has its own chat, closed at the end of the turn, so no pose or pointer carries
        // over into the next picture.
        for (const Shot &shot : {Shot{"pet-perch-awake", PetSpec{}, 900}, Shot{"pet-perch-narrow", PetSpec{}, 560},
                                 Shot{"pet-perch-asleep", asleep, 900}, Shot{"pet-perch-away", away, 900},
                                 Shot{"pet-perch-hungry", hungry, 900}}) {
            QVERIFY(showPet(shot.spec));
            ChatLike chat(session(), shot.width);
            QVERIFY(QTest::qWaitForWindowExposed(&chat.window));
            // Waits for the perch and not for the kitten, which is hidden in the away shot.
            QTRY_VERIFY(chat.perch->isVisible());
            testsupport::saveLive(QString::fromLatin1(shot.name), &chat.window);
        }
        // Back to the default pet, since the last shot left a hungry one. The chat below then
        // serves three pictures in a row, each going on from the state before it.
        QVERIFY(showPet(PetSpec{}));
        peer->route("POST", "/pet/pet", Reply::json(200, R"({"hearts":3})"));
        ChatLike chat(session(), 900);
        QVERIFY(QTest::qWaitForWindowExposed(&chat.window));
        QTRY_VERIFY(chat.perch->head().has_value());
        QTest::mouseMove(chat.handle(), (*chat.perch->head() + QPointF(10, -20)).toPoint());
        QTRY_VERIFY(chat.perch->rules().laser().batting);
        testsupport::saveLive(QStringLiteral("pet-perch-swat"), &chat.window);
        // Hover is set by hand, while the pointer move below goes far from the head. The swat has
        // to be over first, or this picture would show two states at once.
        chat.perch->setHovered(true);
        QTest::mouseMove(chat.handle(), (*chat.perch->head() + QPointF(-400, -300)).toPoint());
        QTRY_VERIFY(!chat.perch->rules().laser().batting);
        testsupport::saveLive(QStringLiteral("pet-perch-hover"), &chat.window);
        chat.perch->pet();
        // Saved after the reply has arrived, so the picture shows the new count of hearts.
        QTRY_COMPARE(watch->state().read().view->myHearts, 3);
        testsupport::saveLive(QStringLiteral("pet-perch-bond"), &chat.window);
    }
};

// The class is defined in a .cpp file and uses Q_OBJECT, so its generated .moc file has to be
// included after it, as below.
VEBRIN_TEST(TestPetPerchView)
#include "pet_perch_view_test.moc"
