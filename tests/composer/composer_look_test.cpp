// Spell checking in the composer's field, and pictures of each composer state in both palettes.
#include <QContextMenuEvent>
#include <QMenu>
#include <QtTest>

#include "await.h"
#include "composer_fixture.h"
#include "core/l10n/translations.h"
#include "core/utils/permissions/permissions.h"
#include "features/composer/spell_field.h"
#include "screens.h"
#include "test_registry.h"

using namespace composertest;
using testsupport::saveLive;

namespace {

// Reads the system's dictionary, so the result depends on the machine. It is null when the files
// cannot be used, and its three callers test for that before going on.
std::shared_ptr<SpellChecker> englishComposerLook()
{
    return SpellChecker::fromFiles(QStringLiteral("/usr/share/hunspell/en_US.aff"),
                                   QStringLiteral("/usr/share/hunspell/en_US.dic"));
}

// The composer in a window with room above it for the lists, after `setUp` typed into it.
QWidget *composerShot(const std::function<void(Host &)> &setUp, bool dm = false)
{
    // On the heap because it must outlive this function: the input's handlers point into it for as
    // long as the window lives.
    auto *host = new Host(dm, {560, 380});
    setUp(*host);
    // Lets events posted by setUp, such as layout and repaints, run before the window is handed
    // over.
    QApplication::processEvents();
    // The caller takes the window over. Releasing it also empties the host's pointer, so deleting
    // the host later does not delete the window a second time.
    QWidget *window = host->window.release();
    QObject::connect(window, &QObject::destroyed, [host] { delete host; });
    return window;
}

} // namespace

// Two tests drive a bare SpellField, and the third builds a full composer for each picture. Spell
// checks are answered later than the edit that asks for them, so the tests poll with the QTRY
// macros, or compare the answered generation with the asked one, before they look at the marks.
class TestComposerLook : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function, so the language that
    // dictionaryLoadsWithTheFirstText sets does not carry over into the pictures.
    void init() { i18n::resetForTesting(); }

    void misspeltWordsAreMarked()
    {
        const auto checker = englishComposerLook();
        if (!checker)
            QSKIP("no English dictionary installed");
        SpellField field;
        field.setChecker(checker);
        field.setPlainText(QStringLiteral("a helo wrld here"));
        QTRY_COMPARE(field.misspellings().size(), 2);
        // Start and length in the text: in "a helo wrld here" the word "helo" begins at 2 and
        // "wrld" at 7, both four characters long.
        QCOMPARE(field.misspellings()[0], (Misspelling{2, 4}));
        QCOMPARE(field.misspellings()[1], (Misspelling{7, 4}));
        QCOMPARE(field.marks().size(), 2);
        QCOMPARE(field.marks()[0].selectedText(), QStringLiteral("helo"));
        QCOMPARE(field.marks()[1].selectedText(), QStringLiteral("wrld"));
        // The waves lie under the misspelt words only.
        field.resize(320, 60);
        // Taken of the viewport, not of the field, because cursorRect below answers in viewport
        // coordinates.
        const QImage shot = field.viewport()->grab().toImage();
        // Counts reddish pixels in the columns between two text positions, over the full height of
        // the picture. This works while both positions are on one line, as they are in this short
        // text.
        const auto redBetween = [&field, &shot](int from, int to) {
            QTextCursor c(field.document());
            c.setPosition(from);
            const int x1 = field.cursorRect(c).left();
            c.setPosition(to);
            const int x2 = field.cursorRect(c).left();
            int red = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = std::max(0, x1); x < std::min(int(shot.width()), x2); ++x) {
                    const QColor p = shot.pixelColor(x, y);
                    // Red must exceed both green and blue by more than 60: a pixel of 200, 60, 60
                    // adds one, while grey or black text adds nothing, its three parts being
                    // equal.
                    red += p.red() - p.green() > 60 && p.red() - p.blue() > 60;
                }
            return red;
        };
        QVERIFY(redBetween(2, 6) > 4);
        QVERIFY(redBetween(7, 11) > 4);
        // "here" takes positions 12 to 15 and is spelt right, so its columns must hold no red at
        // all.
        QCOMPARE(redBetween(12, 16), 0);
        // The context menu on a misspelt word offers the dictionary's suggestions first; taking
        // one replaces the word.
        field.show();
        // cursorRect goes by the cursor's position, not its selection, so this point lies at one
        // end of "helo".
        const QPoint onHelo = field.cursorRect(field.marks()[0]).center();
        QContextMenuEvent menuAt(QContextMenuEvent::Mouse, onHelo, field.viewport()->mapToGlobal(onHelo));
        // The search for the menu starts after sendEvent returns, so the field has to open its
        // menu without blocking here.
        QApplication::sendEvent(field.viewport(), &menuAt);
        QMenu *menu = nullptr;
        QAction *hello = nullptr;
        // The lambda runs afresh on each poll until a visible menu holds an action named "hello".
        QTRY_VERIFY([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                    menu = m;
            // Reset on each poll, so a pointer found in an earlier round is never taken for a
            // current one.
            hello = nullptr;
            for (QAction *a : menu ? menu->actions() : QList<QAction *>())
                if (a->text() == QLatin1String("hello"))
                    hello = a;
            return hello != nullptr;
        }());
        // The place among the suggestions is left to the dictionary; the test asks for the upper
        // half, so of 12 actions "hello" must have an index below 6.
        QCOMPARE(menu->actions().indexOf(hello) < menu->actions().size() / 2, true);
        saveLive(QStringLiteral("composer-spell-menu"), menu);
        hello->trigger();
        // Neither menu nor hello is used after this, so it does not matter whether closing deletes
        // them.
        menu->close();
        QCOMPARE(field.toPlainText(), QStringLiteral("a hello wrld here"));
        // The word is replaced at once, but the marks follow with the next answer; "wrld" is still
        // wrong, so one remains.
        QTRY_COMPARE(field.marks().size(), 1);
        field.hide();
        // Emptying the field (a sent message) while marks show: they go, and the document that
        // held their cursors stays whole.
        field.setPlainText(QString());
        QTRY_VERIFY(field.marks().isEmpty());
        field.setPlainText(QStringLiteral("a helo wrld here"));
        QTRY_COMPARE(field.marks().size(), 2);
        // Quick edits: the answer for "tset" comes after the text changed and is dropped.
        field.setPlainText(QStringLiteral("tset"));
        // No event loop turn lies between the two edits, so the first check is already out of date
        // when its answer can be taken in.
        field.setPlainText(QStringLiteral("all good words"));
        // Equal generations mean the latest request has been answered. Without this wait the empty
        // lists below would prove nothing, as they may be empty before any answer.
        QTRY_COMPARE(field.answeredGeneration(), field.checkGeneration());
        QVERIFY(field.misspellings().isEmpty());
        QVERIFY(field.marks().isEmpty());
        // Switched off: no marks.
        field.setPlainText(QStringLiteral("helo"));
        field.setChecker(nullptr);
        QVERIFY(field.misspellings().isEmpty());
    }

    // A field made before its dictionary is read (the first conversation opened) does not wait for
    // it, nor reads it while it stays empty: the dictionary loads on a worker, once, with the first
    // text to check, and the field checks from then on as a dictionary read at once would, unless
    // a checker was set by hand meanwhile.
    void dictionaryLoadsWithTheFirstText()
    {
        // Serves twice: it tells whether a dictionary is installed, and later gives the answer
        // that the field's own checker must match.
        const auto readAtOnce = englishComposerLook();
        if (!readAtOnce)
            QSKIP("no English dictionary installed");
        const QString language = QStringLiteral("tr"); // no other test asks for its dictionary
        // Awaited before the fields are made, so that both start out under this language.
        testsupport::await(i18n::setLanguage(language));
        QVERIFY(!SpellChecker::isLoaded(language));
        SpellField following;
        SpellField byHand;
        // Setting null counts as a choice made by hand, so the load that the other field starts
        // must not give this one a checker.
        byHand.setChecker(nullptr);
        QTest::qWait(300); // room for a load nobody asked for (three times a read): none may start
        QVERIFY(!SpellChecker::isLoaded(language));
        QVERIFY(!following.checker());
        const QString text = QStringLiteral("a helo here, wrld");
        // Given its text first, so that a load wrongly giving it a checker would have had the same
        // chance as the other field's.
        byHand.setPlainText(text);
        following.setPlainText(text);
        QTRY_VERIFY(following.checker());
        QVERIFY(SpellChecker::isLoaded(language));
        QCOMPARE(SpellChecker::forLanguage(language), following.checker());
        // Delivers what is still queued, so that a late notice of the load would have reached
        // byHand before its checker is looked at.
        QCoreApplication::processEvents();
        QVERIFY(!byHand.checker());
        QTRY_COMPARE(following.answeredGeneration(), following.checkGeneration());
        QCOMPARE(following.misspellings(), readAtOnce->checkNow(text));
        // Guards the comparison above, which two empty lists would pass as well.
        QCOMPARE(following.misspellings().size(), 2);
        // A second field finds the dictionary read and checks its first text with the same copy.
        SpellField second;
        // Compared with no wait: a field made after the load must have the checker as soon as it
        // is constructed.
        QCOMPARE(second.checker(), following.checker());
    }

    // Each maker builds its own Host through composerShot, so text, permissions and suggestions
    // set for one picture do not reach the next.
    void screens()
    {
        const auto saveScreens = [](const QString &name, const std::function<QWidget *()> &make) {
            testsupport::saveScreens(name, make, QSize(560, 380));
        };
        saveScreens(QStringLiteral("composer-empty"), [] {
            return composerShot([](Host &h) { h.input->setHintText(QStringLiteral("Message #general")); });
        });
        saveScreens(QStringLiteral("composer-mentions"), [] {
            return composerShot([](Host &h) {
                // "Kevin" has "ev" inside the name while the other three begin with it, so the
                // picture shows how the list treats both kinds.
                h.input->setMentionSuggestions({{QStringLiteral("everyone"), true},
                                                {QStringLiteral("Kevin"), false},
                                                {QStringLiteral("Eva"), false},
                                                {QStringLiteral("Events"), true}});
                h.type(QStringLiteral("hi @ev"));
            });
        });
        saveScreens(QStringLiteral("composer-emoji"),
                    [] { return composerShot([](Host &h) { h.type(QStringLiteral("nice :sm")); }); });
        saveScreens(QStringLiteral("composer-slash"), [] {
            return composerShot([](Host &h) {
                // Set before the slash is typed, so the permissions are in place when the list
                // opens.
                h.input->setPermissions(permissions::kAdministrator);
                h.type(QStringLiteral("/"));
            });
        });
        saveScreens(QStringLiteral("composer-usage"), [] {
            return composerShot([](Host &h) {
                h.input->setPermissions(permissions::kAdministrator);
                h.input->setText(QStringLiteral("/timeout @bob 1h"));
            });
        });
        saveScreens(QStringLiteral("composer-form"), [] {
            return composerShot([](Host &h) {
                h.input->setPermissions(permissions::kAdministrator);
                h.input->setMentionSuggestions({{QStringLiteral("Bob"), false}, {QStringLiteral("Bea"), false}});
                // Typing the command with its trailing space opens the form; the next line relies
                // on that, as box(0) is null without one.
                h.type(QStringLiteral("/timeout "));
                QTest::keyClicks(h.box(0), QStringLiteral("b"));
            });
        });
        saveScreens(QStringLiteral("composer-hint"),
                    [] { return composerShot([](Host &h) { h.type(QStringLiteral("**")); }); });
        saveScreens(QStringLiteral("composer-counter"),
                    [] { return composerShot([](Host &h) { h.input->setText(QString(4010, QLatin1Char('a'))); }); });
        saveScreens(QStringLiteral("composer-notice"), [] {
            return composerShot([](Host &h) {
                h.input->showNotice(i18n::trArgs(QStringLiteral("cmd_timed_out"), {{QStringLiteral("name"), "Bob"}}),
                                    false);
            });
        });
        saveScreens(QStringLiteral("composer-roll"), [] {
            return composerShot([](Host &h) {
                // The numbers agree with each other: eight values, none above 6, adding up to 24
                // (1+2+3+4+5+6+1+2). The callback is empty because nothing here waits for the end.
                h.input->playRollAnimation({{8, 6, 0}, {1, 2, 3, 4, 5, 6, 1, 2}, 24}, [] {});
            });
        });
        saveScreens(QStringLiteral("composer-error-notice"), [] {
            return composerShot([](Host &h) {
                // Differs from composer-notice in the last argument as well as the text: true
                // here, false there.
                h.input->showNotice(
                    i18n::trArgs(QStringLiteral("cmd_member_not_found"), {{QStringLiteral("name"), "bobb"}}), true);
            });
        });
        saveScreens(QStringLiteral("composer-form-missing"), [] {
            return composerShot([](Host &h) {
                h.input->setPermissions(permissions::kAdministrator);
                h.type(QStringLiteral("/timeout "));
                // Return is pressed with the first box still empty, which gives the state with a
                // value missing.
                QTest::keyClick(h.box(0), Qt::Key_Return);
            });
        });
        saveScreens(QStringLiteral("composer-bot-choices"), [] {
            return composerShot([](Host &h) {
                // The "lo" typed below fits London and Lowestoft but not Paris, so the picture can
                // show the choices narrowed.
                h.input->setBotCommands(Json::parse(R"([{"name": "weather", "bot_name": "Sky", "bot_id": "b1",
                    "options": [{"name": "city", "type": "string", "required": true, "choices": [
                        {"name": "London", "value": "london"}, {"name": "Lowestoft", "value": "lowestoft"},
                        {"name": "Paris", "value": "paris"}]}]}])"));
                h.type(QStringLiteral("/weather lo"));
            });
        });
        // An if and not a skip: without a dictionary this one picture is left out and the one
        // after it is still made.
        if (const auto checker = englishComposerLook())
            saveScreens(QStringLiteral("composer-spell-marks"), [checker] {
                return composerShot([checker](Host &h) {
                    h.field()->setChecker(checker);
                    // The marks arrive after the typing, so the wait below holds the picture back
                    // for both. Its result is dropped: on a timeout the picture is taken with
                    // whatever marks there are.
                    h.type(QStringLiteral("a helo wrld, and the rest is right"));
                    (void)QTest::qWaitFor([&h] { return h.field()->marks().size() == 2; });
                });
            });
        // The true at the end is composerShot's dm argument, which makes this the one picture of a
        // direct-message composer.
        saveScreens(QStringLiteral("composer-dm-slash"),
                    [] { return composerShot([](Host &h) { h.type(QStringLiteral("/")); }, true); });
    }
};

VEBRIN_TEST(TestComposerLook)
#include "composer_look_test.moc"
