// The birthday section against the scripted central service: pickers chosen as a person does, one
// PATCH with every value per change that leaves a whole date, removal back to the empty form, a
// refused save that keeps the choice, and a late answer to an older save that is dropped.
#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include "clocked_peer_session.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "features/profiles/birthday_section.h"
#include "kit/controls/settings/settings_row.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using testpeer::Reply;

namespace {

// The body of the scripted PATCH answer. Without a birthday both keys are absent and isPublic is
// ignored.
QByteArray profileWith(std::optional<ProfileBirthday> birthday, bool isPublic)
{
    Json p{{"id", "me"}, {"username", "ada"}};
    if (birthday) {
        p["birthday"] = birthday->toJson();
        p["birthday_public"] = isPublic;
    }
    return json::dump(p);
}

// Opens the list and clicks the entry of `value`.
void choose(QComboBox *box, int value)
{
    // Entries are found by their number, not their text, so the tests do not depend on the
    // language of the month names.
    const int at = box->findData(value);
    QVERIFY(at >= 0);
    box->showPopup();
    QAbstractItemView *view = box->view();
    QTRY_VERIFY(view->isVisible());
    // An entry outside the visible part has a rectangle outside the viewport, and the click would
    // miss it.
    view->scrollTo(view->model()->index(at, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(at, 0)).center());
    // Waits for the list to close, so the choice has been taken before the value is compared and
    // the next step begins.
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(box->currentData().toInt(), value);
}

} // namespace

// Each case scripts the PATCH route, opens a section with a stored value, works its controls, and
// then compares three things: the bodies sent, what the callbacks reported, and what the form
// shows.
class TestBirthdaySection : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    struct Told
    {
        QStringList statuses; // "key" or "key!" for an error
        // One entry per reported change, with an empty optional for a removal. The visibility at
        // the same index belongs to it.
        QList<std::optional<ProfileBirthday>> changes;
        QList<bool> visibilities;
    };
    std::shared_ptr<Told> told;
    // Built on the session's profiles, so it has to be gone before the session stops.
    std::unique_ptr<profiles::BirthdaySection> section;

    // Starts a fresh record and section and returns a pointer that stays owned by the fixture: it
    // is valid until the next open() or cleanup().
    profiles::BirthdaySection *open(std::optional<ProfileBirthday> stored, bool isPublic)
    {
        told = std::make_shared<Told>();
        // The callbacks hold the record weakly, so an answer reaching an earlier section after a
        // new open() cannot write into the new record.
        std::weak_ptr<Told> t = told;
        section = std::make_unique<profiles::BirthdaySection>(
            fx->session().profiles(),
            [t](const QString &key, bool isError) {
                if (auto s = t.lock())
                    s->statuses << key + (isError ? QStringLiteral("!") : QString());
            },
            [t](const std::optional<ProfileBirthday> &b, bool p) {
                if (auto s = t.lock()) {
                    s->changes << b;
                    s->visibilities << p;
                }
            });
        section->start(stored, isPublic);
        // Must be set before show(): the widget then counts as shown, and isHidden() and clicks
        // work, with no window on the screen.
        section->setAttribute(Qt::WA_DontShowOnScreen);
        section->resize(560, 260);
        section->show();
        return section.get();
    }
    // Bodies in order of arrival. An unreadable one is kept as null, so the size still equals the
    // number of requests.
    QList<Json> patches() const
    {
        QList<Json> bodies;
        for (const testpeer::Request &r : peer->requests("PATCH", "/profiles/me"))
            bodies << json::parse(r.body).value_or(Json());
        return bodies;
    }
    // The full body expected for a save. The comparison is exact, so a missing or additional key
    // fails the test.
    static Json saveBody(int month, int day, bool isPublic)
    {
        return Json{{"birthday", Json{{"month", month}, {"day", day}}}, {"birthday_public", isPublic}};
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init() { QVERIFY(startSignedIn()); }
    void cleanup()
    {
        // The section goes first, while the session it refers to still exists.
        section.reset();
        stopSignedIn();
    }

    void startingEmptySendsOnlyAWholeDate()
    {
        peer->route("PATCH", "/profiles/me", Reply::json(200, profileWith(ProfileBirthday(3, 5), false)));
        profiles::BirthdaySection *s = open(std::nullopt, false);
        QVERIFY(s->removeButton()->isHidden());
        QVERIFY(!s->publicRow()->isEnabled());
        QVERIFY(!s->publicRow()->value());
        QCOMPARE(s->monthBox()->currentIndex(), -1);
        QCOMPARE(s->dayBox()->count(), 31); // January's before a month is chosen
        choose(s->monthBox(), 3);
        // Queued work gets its turn before the count, so a request sent for the month alone would
        // have a chance to show up.
        testsupport::deliverQueued();
        QCOMPARE(peer->count("PATCH", "/profiles/me"), 0);
        // The day completes the date, and only now is a PATCH expected, carrying the month chosen
        // earlier.
        choose(s->dayBox(), 5);
        QTRY_COMPARE(patches().size(), 1);
        QCOMPARE(patches().first(), saveBody(3, 5, false));
        QTRY_COMPARE(told->statuses, QStringList{"saved"});
        QVERIFY(!s->removeButton()->isHidden());
        QVERIFY(s->publicRow()->isEnabled());
        QCOMPARE(told->changes, (QList<std::optional<ProfileBirthday>>{ProfileBirthday(3, 5)}));
        QCOMPARE(told->visibilities, QList<bool>{false});
    }

    void aShorterMonthBringsTheDayDown()
    {
        peer->route("PATCH", "/profiles/me", Reply::json(200, profileWith(ProfileBirthday(2, 29), true)));
        profiles::BirthdaySection *s = open(ProfileBirthday(3, 31), true);
        QCOMPARE(s->dayBox()->currentData().toInt(), 31);
        choose(s->monthBox(), 2);
        // The 31 chosen for March does not exist in February, so the day falls to the last one,
        // 29. Both changes travel in a single PATCH.
        QCOMPARE(s->dayBox()->count(), 29);
        QCOMPARE(s->dayBox()->currentData().toInt(), 29);
        QTRY_COMPARE(patches().size(), 1);
        QCOMPARE(patches().first(), saveBody(2, 29, true));
    }

    void dayLists_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("days");
        // February has 29 days because the birthday holds no year, and the 29th has to be
        // selectable.
        QTest::newRow("February") << 2 << 29;
        QTest::newRow("April") << 4 << 30;
        QTest::newRow("November") << 11 << 30;
        QTest::newRow("July") << 7 << 31;
    }
    void dayLists()
    {
        QFETCH(int, month);
        QFETCH(int, days);
        profiles::BirthdaySection *s = open(std::nullopt, false);
        choose(s->monthBox(), month);
        QCOMPARE(s->dayBox()->count(), days);
        // Rows count from 0 and days from 1: for April, row 29 holds day 30.
        QCOMPARE(s->dayBox()->itemData(days - 1).toInt(), days);
    }

    void switchSendsTheVisibility()
    {
        peer->route("PATCH", "/profiles/me", Reply::json(200, profileWith(ProfileBirthday(7, 4), true)));
        profiles::BirthdaySection *s = open(ProfileBirthday(7, 4), false);
        testsupport::click(s->publicRow()->toggle());
        QTRY_COMPARE(patches().size(), 1);
        // Only the switch moved, yet the unchanged date is sent along with it.
        QCOMPARE(patches().first(), saveBody(7, 4, true));
        QTRY_COMPARE(told->visibilities, QList<bool>{true});
        QVERIFY(s->publicRow()->value());
    }

    void removalEmptiesTheForm()
    {
        peer->route("PATCH", "/profiles/me", Reply::json(200, profileWith(std::nullopt, false)));
        profiles::BirthdaySection *s = open(ProfileBirthday(7, 4), true);
        testsupport::click(s->removeButton());
        QTRY_COMPARE(patches().size(), 1);
        // A removal sends a null birthday and no visibility. The extra parentheses keep the macro
        // from splitting its arguments at the comma inside the braces.
        QCOMPARE(patches().first(), (Json{{"birthday", nullptr}}));
        QTRY_COMPARE(told->statuses, QStringList{"pet_birthday_removed"});
        QCOMPARE(s->monthBox()->currentIndex(), -1);
        QCOMPARE(s->dayBox()->currentIndex(), -1);
        QVERIFY(!s->publicRow()->value());
        QVERIFY(!s->publicRow()->isEnabled());
        QVERIFY(s->removeButton()->isHidden());
        QCOMPARE(s->form().resetCount, 1);
        QCOMPARE(told->changes, (QList<std::optional<ProfileBirthday>>{std::nullopt}));
    }

    void failuresKeepTheChoice_data()
    {
        QTest::addColumn<bool>("removing");
        QTest::newRow("save") << false;
        QTest::newRow("removal") << true;
    }
    void failuresKeepTheChoice()
    {
        QFETCH(bool, removing);
        peer->route("PATCH", "/profiles/me", Reply::json(500, R"({"error":"boom"})"));
        profiles::BirthdaySection *s = open(ProfileBirthday(7, 4), false);
        if (removing)
            testsupport::click(s->removeButton());
        else
            choose(s->dayBox(), 9);
        // Waiting for the error first makes the checks below meaningful: before the answer
        // arrives, the form would look unchanged anyway.
        QTRY_COMPARE(told->statuses, QStringList{"action_failed!"});
        QCOMPARE(s->monthBox()->currentData().toInt(), 7);
        // A failed save leaves the new 9 in place and does not go back to 4; a failed removal
        // leaves the stored 4.
        QCOMPARE(s->dayBox()->currentData().toInt(), removing ? 4 : 9);
        QVERIFY(s->form().saved);
        QVERIFY(!s->removeButton()->isHidden());
        // The change callback is for successes only, so other parts of the program hear nothing of
        // a refused save.
        QVERIFY(told->changes.isEmpty());
    }

    // Two quick choices: the first answer comes last and must not undo the second.
    void aLateOlderAnswerIsDropped()
    {
        auto gate = std::make_shared<testpeer::Gate>();
        // The queued reply is used before the standing one, so the first PATCH is held and the
        // second is answered at once.
        peer->routeOnce("PATCH", "/profiles/me",
                        Reply::json(200, profileWith(ProfileBirthday(7, 9), false)).heldBy(gate));
        peer->route("PATCH", "/profiles/me", Reply::json(200, profileWith(ProfileBirthday(7, 12), false)));
        profiles::BirthdaySection *s = open(ProfileBirthday(7, 4), false);
        choose(s->dayBox(), 9);
        // The first request must have reached the gate before the second choice, which ensures
        // that it is the one that took the held reply.
        QTRY_COMPARE(gate->held(), 1);
        choose(s->dayBox(), 12);
        QTRY_COMPARE(told->changes, (QList<std::optional<ProfileBirthday>>{ProfileBirthday(7, 12)}));
        QCOMPARE(patches().size(), 2);
        gate->open();
        // Waits until the old answer has arrived and been dropped; without this, the checks below
        // could pass before it came.
        QTRY_COMPARE(s->droppedAnswers(), 1);
        QCOMPARE(told->changes.size(), 1);
        // A single "saved" shows that the dropped answer reported no status either.
        QCOMPARE(told->statuses, QStringList{"saved"});
        QCOMPARE(s->dayBox()->currentData().toInt(), 12);
    }

    void screens()
    {
        testsupport::saveScreens(
            QStringLiteral("birthday-section"),
            [this] {
                // Nothing is chosen for the picture, so the callbacks do nothing and no route is
                // scripted.
                auto *s = new profiles::BirthdaySection(fx->session().profiles(), [](const QString &, bool) {}, {});
                s->start(ProfileBirthday(2, 29), true);
                return s;
            },
            QSize(560, 240));
    }
};

VEBRIN_TEST(TestBirthdaySection)
#include "birthday_section_test.moc"
