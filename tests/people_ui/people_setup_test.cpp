// The listing editor clicked through against the scripted central service: a first listing
// pre-filled from the app language and playtime, the three questions walked with Continue, the
// save's body, a failed save shown until the next pick, and the edit mode with Cancel.
#include <QLabel>
#include <QtTest>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "features/people/facet_controls.h"
#include "features/people/people_chips.h"
#include "features/people/people_setup.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "people_fixture.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace std::chrono_literals;
using people_ui::PeopleSetup;
using testpeer::Reply;

// Drives the listing editor as a user would, by clicking chips, rows and step headers, and reads
// back its texts, its current step and the requests the scripted peer received. Routes are set
// first, then open() builds the editor under a fresh root widget. Replies arrive through the event
// loop, so a result that depends on one is awaited with a QTRY macro before anything is checked at
// once. The editor's two callbacks report through shared values that init() resets before each
// test.
class TestPeopleSetup : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    std::unique_ptr<QWidget> root;
    // Held by shared pointer so that the callbacks own a copy of the pointer and need no reference
    // to the test object. An empty optional means that no save has been reported yet.
    std::shared_ptr<std::optional<MyListing>> saved = std::make_shared<std::optional<MyListing>>();
    std::shared_ptr<int> cancelled = std::make_shared<int>(0);

    // The listed flag picks the mode: true gives stored answers and a cancel callback, false gives
    // neither. The returned editor is a child of root, so it lives until the next open() or
    // cleanup() and must not be deleted by the caller.
    PeopleSetup *open(bool listed, int width = 1000)
    {
        root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        // Qt treats the widget as shown, so layout and visibility work as usual, but no window
        // appears on the screen.
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(width, 1100);
        people_ui::PeopleSetupInputs in;
        in.listing.listed = listed;
        // The stored language is German while the app runs in English, so a pre-fill wrongly
        // applied in edit mode would show up as a second answer.
        if (listed)
            in.listing.answers = PersonAnswers().toggle(Facet::lang, Answer(QStringLiteral("de"), QStringLiteral("German")));
        in.username = QStringLiteral("ada");
        in.onSaved = [s = saved](const MyListing &l) { *s = l; };
        if (listed)
            in.onCancel = [c = cancelled] { ++*c; };
        auto *setup = new PeopleSetup(fx->session(), std::move(in), root.get());
        setup->resize(width, 1100);
        root->show();
        return setup;
    }
    void catalogue()
    {
        // One handler serves all the facets and chooses by the query string; a request for neither
        // languages nor games gets the single music entry. The language list must hold both en and
        // de, because the tests press those two chips by name.
        peer->routeHandler("GET", "/people/catalogue", [](const testpeer::Request &r) {
            if (r.query.contains(QStringLiteral("facet=lang")))
                return Reply::json(200, R"({"entries":[{"slug":"en","label":"English"},{"slug":"de","label":"German"}]})");
            if (r.query.contains(QStringLiteral("facet=game")))
                return Reply::json(200, R"({"entries":[{"slug":"chess","label":"Chess"},{"slug":"go","label":"Go"}]})");
            return Reply::json(200, R"({"entries":[{"slug":"music","label":"Music"}]})");
        });
    }
    // A null button records a failure and leaves only this helper: QVERIFY returns from the
    // function it stands in, so the calling test runs on to its next check.
    static void press(QAbstractButton *button)
    {
        QVERIFY(button);
        testsupport::click(button);
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        // When this fails, Qt Test skips the test function, so no test runs without a session.
        QVERIFY(startSignedIn());
        *saved = std::nullopt;
        *cancelled = 0;
        catalogue();
    }
    void cleanup()
    {
        // The order matters: the editor was built on the session, so it goes first, then queued
        // work such as deferred deletes runs while the session still exists, and only then is the
        // session stopped.
        root.reset();
        testsupport::deliverQueued();
        stopSignedIn();
    }

    void firstListingWalksTheSteps()
    {
        peer->route("PUT", "/people/me", Reply::json(200, peopletest::listing(true)));
        PeopleSetup *setup = open(false);
        QTRY_VERIFY(!setup->loading());
        QTRY_VERIFY(setup->primaryButton());
        // The app language (English here) is pre-filled.
        QCOMPARE(i18n::currentLanguage(), QStringLiteral("en"));
        QCOMPARE(setup->languageNoteText(), QStringLiteral("English is pre-filled from your app language."));
        QCOMPARE(setup->previewAnswers(), QStringList{QStringLiteral("English")});
        testsupport::saveLive(QStringLiteral("people-setup-first"), root.get());
        testsupport::deliverQueued(); // the views rebuilt for the palette settle
        // A question never reached cannot be opened.
        press(setup->stepHeader(2));
        QTest::qWait(20); // room for a step change, which must not come
        QCOMPARE(setup->steps().step(), 0);
        // Dropping the language turns Continue off; picking one back turns it on.
        press(setup->findChild<QAbstractButton *>(QStringLiteral("lang-chip-en")));
        // English was the only answer, so removing it leaves no language and the button goes
        // inactive. The status line and the language note then change together with it.
        QTRY_VERIFY(!setup->primaryButton()->isActive());
        QCOMPARE(setup->statusText(), QStringLiteral("Pick at least one language."));
        QCOMPARE(setup->languageNoteText(), QStringLiteral("Your app language is English. Add it back any time."));
        press(setup->findChild<QAbstractButton *>(QStringLiteral("lang-chip-de")));
        QTRY_VERIFY(setup->primaryButton()->isActive());
        QCOMPARE(setup->statusText(),
                 QStringLiteral("Language alone is a thin match. Two or three more picks help a lot."));
        press(setup->primaryButton());
        QTRY_COMPARE(setup->steps().step(), 1);
        // Games: pick one from the catalogue list.
        QTRY_VERIFY(setup->gamesPicker() && setup->gamesPicker()->rowFor(QStringLiteral("chess")));
        press(setup->gamesPicker()->rowFor(QStringLiteral("chess")));
        // The count covers every question: German from the first step plus chess makes 2. English
        // no longer counts, since it was dropped before.
        QTRY_COMPARE(setup->statusText(), QStringLiteral("Matching on 2 answers."));
        press(setup->primaryButton());
        QTRY_COMPARE(setup->steps().step(), 2);
        QTRY_COMPARE(setup->primaryButton()->text(), QStringLiteral("List me and show people"));
        testsupport::saveLive(QStringLiteral("people-setup-last"), root.get());
        testsupport::deliverQueued(); // the views rebuilt for the palette settle
        // The interests question is left unanswered on purpose; it does not block the save and is
        // sent as an empty list.
        press(setup->primaryButton());
        // Waiting for the callback means the whole round trip is over, so the recorded requests
        // can be read without another wait.
        QTRY_VERIFY(saved->has_value());
        const QList<testpeer::Request> puts = peer->requests("PUT", QStringLiteral("/people/me"));
        QCOMPARE(puts.size(), 1);
        const Json body = Json::parse(puts.at(0).body.toStdString());
        // Only de is sent: the pre-filled en was toggled off, and nothing adds it back at save
        // time.
        QCOMPARE(body["langs"], Json::array({"de"}));
        QCOMPARE(body["games"], Json::array({"chess"}));
        QCOMPARE(body["interests"], Json::array());
        QCOMPARE(body["weights"], Json::object()); // no playtime: no weight
        QVERIFY((*saved)->listed);
    }

    void failedSaveShowsUntilTheNextPick()
    {
        peer->route("PUT", "/people/me", Reply::json(500, R"({"error":"down"})"));
        PeopleSetup *setup = open(true);
        QTRY_VERIFY(!setup->loading());
        QTRY_COMPARE(setup->primaryButton()->text(), QStringLiteral("Save answers"));
        // Saves from the first question at once; a listing that already exists need not be walked
        // to the last step.
        press(setup->primaryButton());
        QTRY_COMPARE(setup->statusText(), QStringLiteral("Could not save your answers. Try again."));
        // A failed request must not reach onSaved, or the owner of the editor would take the
        // answers as stored.
        QVERIFY(!saved->has_value());
        testsupport::saveLive(QStringLiteral("people-setup-save-failed"), root.get());
        testsupport::deliverQueued(); // the views rebuilt for the palette settle
        // English joins the stored German, which makes two picks, yet the text is still the
        // thin-match one: it depends on having no game or interest, not on the number of
        // languages.
        press(setup->findChild<QAbstractButton *>(QStringLiteral("lang-chip-en")));
        QTRY_COMPARE(setup->statusText(),
                     QStringLiteral("Language alone is a thin match. Two or three more picks help a lot."));
    }

    void editModeNextQuestionAndCancel()
    {
        PeopleSetup *setup = open(true, 700);
        QTRY_VERIFY(!setup->loading());
        // Every step is reachable; "Next question" steps through; no pre-fill happens.
        QTRY_VERIFY(setup->button(QStringLiteral("people_step_next")));
        QCOMPARE(setup->previewAnswers(), QStringList{QStringLiteral("German")});
        // The same press on the third header did nothing in a first listing; here it jumps
        // straight from step 0 to step 2.
        press(setup->stepHeader(2));
        QTRY_COMPARE(setup->steps().step(), 2);
        // Step 2 is the last question, so there is no next one to offer, and Back leads to step 1
        // rather than to the step the jump came from.
        QTRY_VERIFY(!setup->button(QStringLiteral("people_step_next")));
        press(setup->button(QStringLiteral("back")));
        QTRY_COMPARE(setup->steps().step(), 1);
        testsupport::saveLive(QStringLiteral("people-setup-edit-narrow"), root.get());
        testsupport::deliverQueued(); // the views rebuilt for the palette settle
        press(setup->button(QStringLiteral("cancel")));
        QTRY_COMPARE(*cancelled, 1);
    }
};

VEBRIN_TEST(TestPeopleSetup)
#include "people_setup_test.moc"
