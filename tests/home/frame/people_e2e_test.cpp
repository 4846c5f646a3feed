// The people directory through the program's real windows against the local service, signed in as
// Ada: Bob has listed himself; Ada opens Discover, picks its People tab, answers the three
// questions (her app language already picked), lists herself and finds Bob's card sharing what
// they both picked; she hides Bob and undoes it, and Bob is back.
#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include "features/home/home_screen.h"
#include "features/people/blocked_people_list.h"
#include "features/people/facet_controls.h"
#include "features/people/people_discovery.h"
#include "features/people/person_card.h"
#include "home/home_driver.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/settings/segmented_tabs.h"
#include "localsvc/localsvc_fixture.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::click;
using namespace svctest;

// Drives one scenario from end to end, where each step waits for the state that the next one
// needs. The HomeDriver base owns the service fixture and the window, and every lookup starts from
// its current home screen, so directory() is null until Ada is signed in and the tab has built its
// page. Bob's side goes through plain requests and only Ada uses the window. A failed check leaves
// the scenario at once, since later steps use pointers that earlier ones proved.
class TestPeopleEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    people_ui::PeopleDiscovery *directory() const { return find<people_ui::PeopleDiscovery>(QStringLiteral("people_discovery")); }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init() { QVERIFY(startService()); }
    // The window goes before the service fixture, whose app context its widgets were built on.
    void cleanup() { stopService(); }

    void listFindHideUndo()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const QString bobId = fx->userId(bob);
        // Bob must be listed before Ada searches. His three picks set the count checked on his
        // card later.
        QCOMPARE(request("PUT", fx->base() + QStringLiteral("/people/me"),
                         Json{{"langs", {"en"}}, {"games", {"chess"}}, {"interests", {"music"}}, {"weights", Json::object()}},
                         bob.access)
                     .status,
                 200);

        QVERIFY(signIn(ada));
        click(home()->discoverButton());
        QVERIFY(spinUntil([this] { return find<SegmentedTabs>(QStringLiteral("discover_tabs")) != nullptr; }));
        auto *tabs = find<SegmentedTabs>(QStringLiteral("discover_tabs"));
        const QList<SegmentButton *> segments = tabs->findChildren<SegmentButton *>();
        // Guards the at(1) below, which would assert on a shorter list.
        QVERIFY(segments.size() >= 2);
        click(segments.at(1)); // People
        QVERIFY2(spinUntil([this] { return directory() && directory()->showsEditor(); }, 10000), "no listing editor");
        people_ui::PeopleSetup *setup = directory()->setup();
        QVERIFY(spinUntil([setup] { return !setup->loading() && setup->primaryButton(); }, 10000));
        QVERIFY(spinUntil([setup] { return setup->steps().answers().langs().size() == 1; })); // the app language
        click(setup->primaryButton()); // Continue to the games
        QVERIFY(spinUntil([setup] { return setup->steps().step() == 1; }));
        // Runs the centre and drawer animations to their end before a row is looked up and
        // clicked.
        settle();
        QVERIFY(spinUntil([setup] { return setup->gamesPicker() && setup->gamesPicker()->rowFor(QStringLiteral("chess")); },
                          10000));
        click(setup->gamesPicker()->rowFor(QStringLiteral("chess")));
        // Continue is clicked only once the pick has reached the answers.
        QVERIFY(spinUntil([setup] { return setup->steps().answers().games().size() == 1; }));
        click(setup->primaryButton()); // Continue to the interests
        // The same primary button serves each step, so its text tells that the last one is
        // showing. No interest is picked there.
        QVERIFY(spinUntil([setup] {
            return setup->primaryButton() && setup->primaryButton()->text() == QStringLiteral("List me and show people");
        }));
        click(setup->primaryButton()); // List me and show people
        // Kept in a variable so that the state can be printed before the check below ends the
        // test.
        const bool found = spinUntil([this, bobId] { return directory() && directory()->cardFor(bobId); }, 10000);
        if (!found && directory())
            qWarning() << "editor" << directory()->showsEditor() << "people" << directory()->people().size()
                       << "status" << (directory()->setup() ? directory()->setup()->statusText() : QString());
        QVERIFY2(found, "Bob's card is not listed");
        people_ui::PersonCard *card = directory()->cardFor(bobId);
        // Bob has en, chess and music; Ada has her one language and chess. Language and game make
        // 2, and music does not count because she left interests empty.
        QCOMPARE(card->countText(), QStringLiteral("2 shared"));
        shoot(QStringLiteral("people-e2e-directory"), QSize(1280, 800));

        // The card is looked up afresh, as the pictures switched palettes and resized the window
        // since `card` was fetched.
        directory()->hide(directory()->cardFor(bobId)->person());
        QVERIFY(spinUntil([this, bobId] { return !directory()->cardFor(bobId); }));
        QAbstractButton *undo = nullptr;
        // The lambda stores the button as it polls, so `undo` is set once the wait succeeds.
        QVERIFY(spinUntil([&] { return (undo = find<QAbstractButton>(QStringLiteral("people_undo"))) != nullptr; }));
        click(undo);
        QVERIFY2(spinUntil([this, bobId] { return directory()->cardFor(bobId) != nullptr; }, 10000),
                 "the undo did not bring Bob back");
    }
};

VEBRIN_TEST(TestPeopleEndToEnd)
#include "people_e2e_test.moc"
