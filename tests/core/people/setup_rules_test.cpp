// The listing editor's steps in tables: which steps open, the primary button and when it is
// off, the status line and the language note, the pre-fill of a first listing, games detected
// from playtime with their minutes, and a failed save cleared by the next pick.
#include <QtTest>

#include "core/people/setup_rules.h"
#include "test_registry.h"

using namespace people;

namespace {

const Answer kEn{QStringLiteral("en"), QStringLiteral("English")};
const Answer kDe{QStringLiteral("de"), QStringLiteral("German")};
// Built without a weight. Toggling it still removes the pre-filled chess entry of weight 90, which
// suggestionsAreTheUnpicked relies on.
const Answer kChess{QStringLiteral("chess"), QStringLiteral("Chess")};
const Answer kMusic{QStringLiteral("music"), QStringLiteral("Music")};

// A first listing with no answers yet, after its data has arrived: English and chess end up
// picked, so a test that toggles either of them removes it.
SetupSteps fresh()
{
    SetupSteps steps(false, PersonAnswers());
    // The arguments are the language catalogue, the playtime by game title, the detected games and
    // the app language. The title is in capitals while the answer's label is not.
    steps.loaded({kEn, kDe}, {{QStringLiteral("CHESS"), 90}}, {Answer(kChess.slug(), kChess.label(), 90)},
                 QStringLiteral("en"));
    return steps;
}

} // namespace

// The tests drive SetupSteps directly through its calls and read its state back, so no widget or
// server is needed.
class TestSetupRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstListingIsPrefilled()
    {
        SetupSteps steps = fresh();
        // German is in the catalogue too, but only the app language is picked.
        QCOMPARE(steps.answers().langs(), QList<Answer>{kEn});
        QCOMPARE(steps.answers().games().size(), 1);
        QCOMPARE(steps.answers().games().at(0).weight(), 90);
        QVERIFY(steps.answers().interests().isEmpty());
        QCOMPARE(steps.languageNote(QStringLiteral("en")), QStringLiteral("English is pre-filled from your app language."));
        // Toggling a picked answer removes it, and the note switches from saying English was
        // pre-filled to offering it back.
        steps.toggle(Facet::lang, kEn);
        QCOMPARE(steps.languageNote(QStringLiteral("en")),
                 QStringLiteral("Your app language is English. Add it back any time."));
        QCOMPARE(steps.languageNote(QStringLiteral("fr")), QString()); // not in the catalogue
    }

    void listedOrAnsweredIsNotPrefilled_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("answered");
        // Each row sets one of the two conditions, which shows that either alone is enough to stop
        // the pre-fill.
        QTest::newRow("listed") << true << false;
        QTest::newRow("has answers") << false << true;
    }
    void listedOrAnsweredIsNotPrefilled()
    {
        QFETCH(bool, listed);
        PersonAnswers start;
        QFETCH(bool, answered);
        // PersonAnswers::toggle returns the changed answers, so the result has to be assigned.
        // SetupSteps::toggle changes its object in place.
        if (answered)
            start = start.toggle(Facet::interest, kMusic);
        SetupSteps steps(listed, start);
        // English and a detected chess are both on offer, so empty answers below mean the pre-fill
        // was skipped, not that it had nothing to pick.
        steps.loaded({kEn}, {}, {kChess}, QStringLiteral("en"));
        QVERIFY(steps.answers().langs().isEmpty());
        QVERIFY(steps.answers().games().isEmpty());
        // Someone already listed may open all steps, 0 to 2, from the start. Having answers
        // without being listed opens only the first.
        QCOMPARE(steps.furthest(), listed ? 2 : 0);
    }

    void steps()
    {
        // loaded() is not called: moving between steps and toggling answers work before the
        // catalogue arrives.
        SetupSteps steps(false, PersonAnswers());
        QVERIFY(!steps.goTo(1)); // never reached
        QVERIFY(!steps.goTo(0)); // already open
        QCOMPARE(steps.primaryKey(), QStringLiteral("people_step_continue"));
        QVERIFY(!steps.primaryEnabled()); // no language on the first question
        QCOMPARE(steps.statusLine(), QStringLiteral("Pick at least one language."));
        steps.toggle(Facet::lang, kEn);
        QVERIFY(steps.primaryEnabled());
        QCOMPARE(steps.statusLine(), QStringLiteral("Language alone is a thin match. Two or three more picks help a lot."));
        // next() moves on and also opens the step it reaches, which is why goTo(1) succeeds later
        // although it was refused at the start.
        steps.next();
        QCOMPARE(steps.step(), 1);
        QVERIFY(steps.showsBack());
        // Back to the first question, every language dropped: off there, Continue still works on
        // the second until the last is reached.
        QVERIFY(steps.goTo(0));
        // This second toggle removes English again, leaving no answers at all.
        steps.toggle(Facet::lang, kEn);
        QVERIFY(!steps.primaryEnabled());
        QVERIFY(steps.goTo(1));
        QVERIFY(steps.primaryEnabled());
        steps.next();
        QCOMPARE(steps.furthest(), 2);
        // Reaching the last step turns the primary button from Continue into the one that lists
        // the person, and with that the language rule applies here as well.
        QCOMPARE(steps.primaryKey(), QStringLiteral("people_cta_list"));
        QVERIFY(!steps.primaryEnabled()); // saving needs a language
        // beginSave() checks the rule itself and does not rely on the button being off.
        QVERIFY(!steps.beginSave());
        steps.next(); // nothing past the last
        QCOMPARE(steps.step(), 2);
        QVERIFY(steps.goTo(0));
        // Going back does not lower the furthest step, so a separate way on to the next question
        // is offered on the earlier ones.
        QVERIFY(steps.showsNextQuestion());
    }

    void editModeSavesAtOnce()
    {
        // Listed from the start, so the button on the very first step already saves and no other
        // step has to be visited.
        SetupSteps steps(true, PersonAnswers().toggle(Facet::lang, kEn));
        QCOMPARE(steps.primaryKey(), QStringLiteral("people_cta_save"));
        QVERIFY(steps.primaryEnabled());
        // A jump over step 1 is allowed because the furthest step is already 2. No question
        // follows the last, hence no button for one.
        QVERIFY(steps.goTo(2));
        QVERIFY(!steps.showsNextQuestion());
    }

    void statusAndSummary()
    {
        SetupSteps steps(false, PersonAnswers());
        steps.toggle(Facet::lang, kEn);
        steps.toggle(Facet::game, kChess);
        // One language and one game make two answers. The count replaces the hint shown while a
        // language is the only pick.
        QCOMPARE(steps.statusLine(), QStringLiteral("Matching on 2 answers."));
        steps.toggle(Facet::lang, kDe);
        QCOMPARE(steps.summary(Facet::lang), QStringLiteral("English, German")); // picking order
        QCOMPARE(steps.summary(Facet::interest), QStringLiteral("Nothing picked"));
    }

    void gamesTakeTheirPlaytime_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<qint64>("weight");
        QTest::addColumn<qint64>("saved");
        QTest::newRow("playtime ignoring capitals") << "chess" << qint64(0) << qint64(90);
        QTest::newRow("no playtime: none") << "Go" << qint64(0) << qint64(0);
        // A weight other than zero wins over playtime: 7 stays 7 although 90 minutes are known for
        // Chess.
        QTest::newRow("a weight already kept") << "chess" << qint64(7) << qint64(7);
    }
    void gamesTakeTheirPlaytime()
    {
        SetupSteps steps(true, PersonAnswers());
        steps.loaded({}, {{QStringLiteral("Chess"), 90}}, {}, QStringLiteral("en"));
        QFETCH(QString, label);
        QFETCH(qint64, weight);
        // The slug "x" matches nothing, so the minutes can only be found through the label.
        steps.toggle(Facet::game, Answer(QStringLiteral("x"), label, weight));
        QFETCH(qint64, saved);
        QCOMPARE(steps.answers().games().at(0).weight(), saved);
    }

    void detected()
    {
        const QList<Playtime> played{{QStringLiteral("Chess"), 120}, {QStringLiteral("Unknown"), 30},
                                     {QStringLiteral("go"), 10}};
        // The replies run parallel to the played list: the entry at each index holds the search
        // results for the title at that index.
        const QList<QList<Answer>> replies{{Answer(QStringLiteral("chess960"), QStringLiteral("Chess 960")), kChess},
                                           {Answer(QStringLiteral("u2"), QStringLiteral("Unknown 2"))},
                                           {Answer(QStringLiteral("go"), QStringLiteral("Go"))}};
        // "Chess" passes over Chess 960 and takes the exact title second in its reply, with 120
        // minutes. "Unknown" finds only "Unknown 2" and is dropped. "go" matches "Go" despite the
        // capital. The playtime order is kept.
        const QList<Answer> found = detectedGames(played, replies);
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).slug(), QStringLiteral("chess"));
        QCOMPARE(found.at(0).weight(), 120);
        QCOMPARE(found.at(1).slug(), QStringLiteral("go"));
    }

    void suggestionsAreTheUnpicked()
    {
        SetupSteps steps = fresh();
        QVERIFY(steps.suggestions().isEmpty()); // the detected game is picked
        steps.toggle(Facet::game, kChess);
        QCOMPARE(steps.suggestions().size(), 1);
    }

    void failedSave()
    {
        SetupSteps steps = fresh();
        // Saving can begin because fresh() has English picked. From here until the save ends, a
        // second one is refused and the button is off.
        QVERIFY(steps.beginSave());
        QVERIFY(!steps.beginSave()); // one save at a time
        QVERIFY(!steps.primaryEnabled());
        steps.saveFailed();
        // error() is empty unless a save has failed, so it may be dereferenced only after
        // saveFailed(). The next toggle empties it again.
        QCOMPARE(*steps.error(), QStringLiteral("Could not save your answers. Try again."));
        QVERIFY(!steps.saving());
        QVERIFY(steps.primaryEnabled()); // a new attempt may start
        steps.toggle(Facet::interest, kMusic);
        QVERIFY(!steps.error());
    }
};

VEBRIN_TEST(TestSetupRules)
#include "setup_rules_test.moc"
