// The tricks panel and the pet card against a scripted server: which chips take a press, what a
// press sends, one request at a time, the card's form by window width, its buttons and hooks,
// petting, the tricks it plays and its empty states; pictures of both in the dark and light
// palettes.
#include <QPushButton>
#include <QtTest>

#include "core/l10n/translations.h"
#include "core/pets/pet_perch.h"
#include "core/pets/pet_tricks.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include <QDialog>
#include "features/pets/install_pet_screens.h"
#include "features/pets/pet_card.h"
#include "features/pets/pet_tricks_panel.h"
#include "kit/controls/buttons/kit_text.h"
#include "pets_play_fixture.h"
#include "screens.h"
#include "test_registry.h"

using namespace pets_play;
using testpeer::Reply;

// QObject has to come first among the bases, as moc requires. The Fixture base brings the scripted
// server, the session and showPet(); it is started and stopped around every data row, so routes
// and counted requests start afresh.
class TestPetTricksPanel : public QObject, private Fixture
{
    Q_OBJECT
private Q_SLOTS:
    // If the start fails, Qt Test does not run the test function for that row.
    void init() { QVERIFY(start()); }
    void cleanup() { stop(); }

    void chipsFollowThePet_data()
    {
        // The place decides whether moves are on, and sleep does not change that. What the pet
        // says needs both a place where it can be reached and its voice switched on, so "away"
        // turns both groups off although talk is true.
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("asleep");
        QTest::addColumn<bool>("talk");
        QTest::addColumn<bool>("inVoice");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<bool>("says");
        QTest::addColumn<QString>("note");
        const QString food = QStringLiteral("Only these use food. Petting and moves are free.");
        QTest::newRow("in a channel") << "text" << false << true << false << true << true << food;
        QTest::newRow("asleep keeps them") << "text" << true << true << false << true << true << food;
        QTest::newRow("away") << "away" << false << true << false << false << false << food;
        QTest::newRow("hidden") << "hidden" << false << true << false << false << false << food;
        // With the voice off, the note gives that reason in place of the one about food, and the
        // moves stay on.
        QTest::newRow("voice switched off") << "text" << false << false << false << true << false
                                            << "Miso's voice is switched off by Vebrin staff. It can still play.";
        QTest::newRow("in voice") << "voice" << false << true << true << true << true << "Only what it says uses food.";
    }
    void chipsFollowThePet()
    {
        QFETCH(QString, place);
        QFETCH(bool, asleep);
        QFETCH(bool, talk);
        QFETCH(bool, inVoice);
        QFETCH(bool, moves);
        QFETCH(bool, says);
        QFETCH(QString, note);
        // The bytes live in a named local so that the pointer handed to spec.place stays valid
        // until showPet() has read the spec.
        const QByteArray kind = place.toLatin1();
        PetSpec spec;
        spec.place = kind.constData();
        // A pet that is away or hidden sits in no channel, so those rows leave the channel empty.
        spec.channel = place == QLatin1String("away") || place == QLatin1String("hidden") ? "" : "c1";
        spec.asleep = asleep;
        spec.talk = talk;
        QVERIFY(showPet(spec));
        pets_ui::PetTricksPanel panel(session(), QStringLiteral("s1"), inVoice, true, false);
        // A trick that cannot be done now keeps its chip, switched off. A trick that the panel
        // leaves out has no chip, and chip() returns null for it, so callers that may meet one
        // have to check.
        QCOMPARE(panel.chip(QStringLiteral("flip"))->isEnabled(), moves);
        QCOMPARE(panel.chip(QStringLiteral("purr"))->isEnabled(), moves);
        QCOMPARE(panel.chip(QStringLiteral("joke"))->isEnabled(), says);
        QCOMPARE(panel.chip(QStringLiteral("rather"))->isEnabled(), says);
        // The voice room's panel leaves out the number game; the card's holds all 19.
        QCOMPARE(panel.chip(QStringLiteral("guess")) == nullptr, inVoice);
        QCOMPARE(panel.chip(QStringLiteral("flip"))->text(), QStringLiteral("Flip"));
        QCOMPARE(panel.note()->text(), note);
    }

    void oneRequestAtATime()
    {
        QVERIFY(showPet(PetSpec{}));
        // The gate holds back the server's answer, which keeps the first request in flight for as
        // long as the test needs.
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("POST", "/pet/trick", Reply::json(200, "{}").heldBy(gate));
        pets_ui::PetTricksPanel panel(session(), QStringLiteral("s1"), false, false, true);
        panel.resize(430, 300);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QTest::mouseClick(panel.chip(QStringLiteral("flip")), Qt::LeftButton);
        // The panel is busy as soon as the click returns, before any answer. That closes the gap
        // in which a second press could slip through.
        QVERIFY(panel.busy());
        // Waiting until the server holds the request makes sure that the second press falls in the
        // middle of the first one.
        QTRY_COMPARE(gate->held(), 1);
        QTest::mouseClick(panel.chip(QStringLiteral("dance")), Qt::LeftButton);
        // The spy is set up before the gate opens, so the signal cannot be missed.
        QSignalSpy settled(&panel, &pets_ui::PetTricksPanel::settled);
        gate->open();
        QVERIFY(settled.wait(5000));
        QVERIFY(!panel.busy());
        const auto sent = peer->requests("POST", "/pet/trick");
        // One request after settling shows that the press on dance was dropped and not queued
        // behind flip.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().body, QByteArray(R"({"trick":"flip"})"));
    }

    // The voice room's Tricks button opens the panel in a sheet below 992 px, a dialog from it;
    // every chip is on show and a key press on one asks for it.
    void openedByTheHook_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sheet");
        // The limit itself belongs to the dialog: 992 px is no longer narrow enough for a sheet.
        QTest::newRow("600 px") << 600 << true;
        QTest::newRow("992 px") << 992 << false;
    }
    void openedByTheHook()
    {
        QFETCH(int, width);
        QFETCH(bool, sheet);
        QVERIFY(showPet(PetSpec{}));
        peer->route("POST", "/pet/trick", Reply::json(200, "{}"));
        QWidget window;
        window.resize(width, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const PetDialogOpened opened = pets_ui::openPetTricks(&window, session(), QStringLiteral("s1"));
        QCOMPARE(opened.compact(), sheet);
        auto *panel = opened.content->findChild<pets_ui::PetTricksPanel *>();
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());
        // This panel is the voice room's, where the number game has no chip, so guess is skipped
        // before its null chip would be used. The height check catches chips squashed by the sheet
        // or dialog.
        for (const PetTrick &trick : petTricks())
            if (trick.id != QLatin1String("guess"))
                QTRY_VERIFY2(panel->chip(trick.id)->isVisible() && panel->chip(trick.id)->height() > 20,
                             qPrintable(trick.id));
        QPushButton *fetch = panel->chip(QStringLiteral("fetch"));
        // The key press has to reach a chip that really holds the focus, so the test waits for the
        // focus first.
        fetch->setFocus();
        QTRY_VERIFY(fetch->hasFocus());
        QTest::keyClick(fetch, Qt::Key_Space);
        // The request arrives some time later. value(0) gives an empty entry while the list is
        // still empty, so the polling compares with an empty body instead of reading past the end.
        QTRY_COMPARE(peer->requests("POST", "/pet/trick").value(0).body, QByteArray(R"({"trick":"fetch"})"));
        testsupport::saveLive(sheet ? QStringLiteral("pet-tricks-sheet") : QStringLiteral("pet-tricks-dialog"), &window);
        // Whichever of the two was opened is closed here, while the window beneath it still
        // exists.
        if (opened.sheet)
            opened.sheet->dismiss();
        if (opened.dialog)
            opened.dialog->reject();
    }

    void pictures()
    {
        PetSpec spec;
        QVERIFY(showPet(spec));
        // The voice panel gets 420 px of height and the card's 300. Dark and light pictures that
        // were equal would mean that the panel ignores the palette.
        for (const bool voice : {false, true}) {
            const auto shots = testsupport::saveScreens(
                voice ? QStringLiteral("pet-tricks-voice") : QStringLiteral("pet-tricks-card"),
                [&] {
                    auto *panel = new pets_ui::PetTricksPanel(session(), QStringLiteral("s1"), voice, true, false);
                    panel->setContentsMargins(16, 16, 16, 16);
                    return panel;
                },
                QSize(430, voice ? 420 : 300));
            QVERIFY(!shots.dark.isNull() && shots.dark != shots.light);
        }
    }
};

class TestPetCardScreen : public QObject, private Fixture
{
    Q_OBJECT

    QWidget *window = nullptr;

    // Returns null when the window does not come up or the opened content is not a PetCard, so
    // callers check the result before using it. The window is stored first, and cleanup()
    // therefore frees it in those cases too.
    pets_ui::PetCard *open(int width)
    {
        window = new QWidget;
        window->resize(width, 900);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return nullptr;
        const PetDialogOpened opened = pets_ui::openPetCard(window, session(), QStringLiteral("s1"));
        return qobject_cast<pets_ui::PetCard *>(opened.content.data());
    }

private Q_SLOTS:
    void init() { QVERIFY(start()); }
    void cleanup()
    {
        // The feed hook refers to a list local to its test, so it is emptied before the next one.
        // The window goes before stop(), so that no card is left behind with a session that has
        // been stopped.
        hooks().feed = nullptr;
        hooks().summon = nullptr;
        delete window;
        window = nullptr;
        stop();
    }

    void formButtonsAndPetting_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::newRow("600 px: a sheet") << 600 << true;
        QTest::newRow("992 px: a dialog") << 992 << false;
    }
    void formButtonsAndPetting()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        PetSpec spec;
        // The summon button needs this permission from the server's side.
        spec.summon = true;
        QVERIFY(showPet(spec));
        QStringList fed;
        hooks().feed = [&fed](QWidget *, const QString &serverId) { fed << serverId; };
        // The body is empty because the test does not press Summon; it just looks for the button.
        hooks().summon = [](QWidget *, const QString &) {};
        // The 4 hearts scripted here come back as "4/5" in the accessible name of the bond,
        // checked below.
        peer->route("POST", "/pet/pet", Reply::json(200, R"({"hearts":4,"woke":false})"));
        peer->route("POST", "/pet/trick", Reply::json(200, "{}"));
        pets_ui::PetCard *card = open(width);
        QVERIFY(card);
        QTRY_VERIFY(card->isVisible());
        // The close button belongs to the dialog form, so the search has to find nothing exactly
        // when the card is compact.
        QCOMPARE(card->findChild<PetHeroClose *>() == nullptr, compact);
        QCOMPARE(card->findChild<KitText *>(QStringLiteral("pet-card-name"))->text(), QStringLiteral("Miso"));
        // Summon shows for who may summon, feed only with a filled hook; visits and settings
        // (empty hooks) stay hidden.
        QPushButton *summon = card->button(QStringLiteral("summon"));
        QPushButton *feed = card->button(QStringLiteral("feed"));
        QVERIFY(!summon->isHidden());
        QVERIFY(!feed->isHidden());
        QVERIFY(card->button(QStringLiteral("visit"))->isHidden());
        QVERIFY(card->button(QStringLiteral("settings"))->isHidden());
        QTest::mouseClick(feed, Qt::LeftButton);
        QCOMPARE(fed, QStringList{QStringLiteral("s1")});
        QPushButton *petButton = card->button(QStringLiteral("pet"));
        petButton->setFocus();
        QTRY_VERIFY(petButton->hasFocus());
        QTest::keyClick(petButton, Qt::Key_Space);
        // The card counts as petted right after the key press, without waiting for the server. The
        // hearts are polled for, because they follow the answer.
        QVERIFY(card->petted());
        QTRY_COMPARE(card->findChild<QWidget *>(QStringLiteral("pet-card-bond"))->accessibleName(),
                     QStringLiteral("4/5"));
        // Counted once the hearts have changed, so a doubled request from the one key press would
        // show.
        QCOMPARE(peer->count("POST", "/pet/pet"), 1);
        QTest::mouseClick(card->tricks()->chip(QStringLiteral("five")), Qt::LeftButton);
        QTRY_COMPARE(peer->requests("POST", "/pet/trick").value(0).body, QByteArray(R"({"trick":"five"})"));
        testsupport::saveLive(compact ? QStringLiteral("pet-card-600") : QStringLiteral("pet-card-992"), window);
    }

    // Opened through its hook, the card names the server the list gives and the channel it sits in.
    void subtitleNamesTheServer()
    {
        QVERIFY(showPet(PetSpec{}));
        session().pets().noteServerNames({{QStringLiteral("s1"), QStringLiteral("Tea House")}});
        // This fills the hook that showPetCard() goes through below; open() calls the card
        // directly and would leave that path untested.
        installPetScreens(fx->app());
        window = new QWidget;
        window->resize(992, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        showPetCard(hooks(), window, QStringLiteral("s1"));
        QTRY_VERIFY(window->findChild<pets_ui::PetCard *>());
        auto *card = window->findChild<pets_ui::PetCard *>();
        // Just the beginning is compared, as the part about the channel follows it. The marks
        // around the name isolate its writing direction.
        QTRY_VERIFY(card->subtitle().startsWith(QStringLiteral("The kitten of \u2068Tea House\u2069")));
        // A server without a name in the list: the plain whose-kitten part.
        session().pets().noteServerNames({{QStringLiteral("s1"), QString()}});
        // A change to the hearts, which the subtitle does not mention, makes the card refresh and
        // pick up the missing name.
        session().pets().apply(QStringLiteral("s1"), [](PetView &v) { v.myHearts += 1; });
        QTRY_VERIFY(card->subtitle().startsWith(i18n::tr(QStringLiteral("pet_card_kitten_plain"))));
        // cleanup() empties just feed and summon, so the other hooks installed here are cleared by
        // hand.
        hooks() = PetHooks{};
    }

    // Moves and sounds play on the card, a sound with its bubble; says, a visitor's tricks and
    // any trick while the pet sleeps play nothing.
    void tricksPlayOnTheCard()
    {
        QVERIFY(showPet(PetSpec{}));
        pets_ui::PetCard *card = open(1200);
        QVERIFY(card);
        QTRY_VERIFY(card->isVisible());
        // The cell names the still picture: front, 1, 0 while the pet is awake and front, 3, 0
        // once it sleeps. It is empty while a trick is playing.
        QCOMPARE(card->stillCell(), std::optional(QStringLiteral("PetCell(front, 1, 0)")));
        // The joke and the visitor's spin are sent ahead of purr on purpose. Frames are handled in
        // order, so when purr is playing both have been dealt with, and a play count of 1 shows
        // that neither was played.
        sendFrame(Json{{"type", "pet_trick"}, {"trick", "joke"}});
        sendFrame(Json{{"type", "pet_trick"}, {"trick", "spin"}, {"visit", "v1"}});
        sendFrame(Json{{"type", "pet_trick"}, {"trick", "purr"}});
        QTRY_COMPARE(card->queue().current(), std::optional(QStringLiteral("purr")));
        QCOMPARE(card->queue().plays(), 1);
        QCOMPARE(card->bubble(), std::optional(QStringLiteral("Prrrr…")));
        QCOMPARE(card->stillCell(), std::nullopt);
        // The trick plays out, then the still kitten is back.
        QTRY_VERIFY_WITH_TIMEOUT(!card->queue().current(), 5000);
        QTRY_COMPARE(card->stillCell(), std::optional(QStringLiteral("PetCell(front, 1, 0)")));
        PetSpec asleep;
        asleep.asleep = true;
        // The card stays open while the pet falls asleep, so this also checks that it follows a
        // change of state.
        QVERIFY(showPet(asleep));
        QTRY_COMPARE(card->stillCell(), std::optional(QStringLiteral("PetCell(front, 3, 0)")));
        sendFrame(Json{{"type", "pet_trick"}, {"trick", "flip"}});
        sendFrame(Json{{"type", "pet_trick"}, {"trick", "dance"}});
        // Both frames are heard in order: a pet frame after them marks that they were.
        sendFrame(Json{
            {"type", "pet_state"}, {"place", {{"kind", "text"}, {"channel_id", "c1"}}}, {"asleep", true}, {"food", 7}});
        // Food 7 serves as the marker. Checking the queue straight after sending would prove
        // nothing, since it is empty before the tricks arrive as well.
        QTRY_COMPARE(watch->state().read().view->pet->food, 7);
        QVERIFY(!card->queue().current());
    }

    void emptyStates_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("text");
        QTest::newRow("no pet") << false << "This server has no pet right now.";
        QTest::newRow("load failed") << true << "Could not load the pet. Try again in a moment.";
    }
    void emptyStates()
    {
        QFETCH(bool, fails);
        QFETCH(QString, text);
        // Both cases are scripted before the card opens: the failing one answers the load itself
        // with a 500, the other loads properly and finds no pet.
        if (fails)
            peer->route("GET", "/pet", Reply::json(500, R"({"error":"boom"})"));
        else {
            PetSpec none;
            none.pet = false;
            QVERIFY(showPet(none));
        }
        pets_ui::PetCard *card = open(1200);
        QVERIFY(card);
        // The load finishes some time after the card opens, so the text is polled for.
        QTRY_COMPARE(card->placeholder()->text(), text);
        QTRY_VERIFY(card->placeholder()->isVisible());
        // With no pet the button does not exist at all and the lookup returns null, unlike the
        // visit and settings buttons of a loaded card, which exist but are hidden.
        QVERIFY(!card->button(QStringLiteral("pet")));
    }
};

// Both classes carry Q_OBJECT inside a .cpp file, so the moc file is included at the end, after
// the two are fully declared.
VEBRIN_TEST(TestPetTricksPanel)
VEBRIN_TEST(TestPetCardScreen)
#include "pet_card_screen_test.moc"
