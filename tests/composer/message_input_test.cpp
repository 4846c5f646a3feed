// The composer typed into as a user: completion lists and their keys, Enter and its variants,
// replacements, the parameter form, the roll, the length limit, pasted and inserted content.
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include "composer_fixture.h"
#include "core/composer/moderation_commands.h"
#include "core/composer/text_pipeline.h"
#include "core/l10n/translations.h"
#include "core/utils/permissions/permissions.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace composertest;
using namespace std::chrono_literals;

namespace {

// Drives the composer with simulated keys, clicks and pastes, then compares what the user sees
// (field text, list rows, form boxes) with what reached the host through records such as h.sent,
// h.notices and h.inserted. Each test builds its own Host, so the composer starts fresh; the
// application clipboard is shared, so the paste tests fill it first. The slots ending in _data
// build the tables whose rows run through the slot of the same name. The member list here serves
// the mention tests: all four names contain "ev", and entries flagged true are shown with an "@".
QList<composer::MentionSuggestion> evMembers()
{
    return {{QStringLiteral("everyone"), true},
            {QStringLiteral("Kevin"), false},
            {QStringLiteral("Eva"), false},
            {QStringLiteral("Events"), true}};
}

// A key press that the keyboard repeats while held.
void repeatKey(QWidget *w, Qt::Key key)
{
    // The last argument sets the auto-repeat flag, which is what tells a held key from a fresh
    // press. sendEvent delivers at once, so the effect can be checked on the next line.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(w, &press);
}

} // namespace

// Qt Test calls the private slots in the order they are declared, and init() before each test
// function and each data row.
class TestMessageInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { i18n::resetForTesting(); }

    void mentionOverlayKeys()
    {
        Host h;
        h.input->setMentionSuggestions(evMembers());
        h.type(QStringLiteral("hi @ev"));
        AutocompleteOverlay *list = h.input->mentionOverlay();
        QVERIFY(list->isVisible());
        // "ev" matches anywhere in a name, ignoring case. Names that start with it come first in
        // alphabetical order, and Kevin, which only contains it, comes last although it was given
        // second.
        QCOMPARE(h.rowTitles(list), (QStringList{"Eva", "@Events", "@everyone", "Kevin"}));
        QVERIFY(h.field()->hasFocus());
        h.key(Qt::Key_Up);
        // The selection wraps at both ends: Up from row 0 of four goes to row 3, and Down from
        // there returns to row 0.
        QCOMPARE(list->selected(), 3);
        h.key(Qt::Key_Down);
        QCOMPARE(list->selected(), 0);
        h.key(Qt::Key_Down);
        // Enter accepts the row and sends nothing; the next Enter sends.
        h.key(Qt::Key_Return);
        // Row 1 replaces only the typed "@ev" and adds a space, which gives "hi @Events " with the
        // caret ready for the next word.
        QCOMPARE(h.input->text(), QStringLiteral("hi @Events "));
        QVERIFY(!list->isVisible());
        QVERIFY(h.sent.isEmpty());
        h.key(Qt::Key_Return);
        // The trailing space reaches the host as it stands; the composer does not trim the line.
        QCOMPARE(h.sent, QStringList{"hi @Events "});

        h.type(QStringLiteral("@ke"));
        QVERIFY(list->isVisible());
        // Tab accepts a row even with Shift held. The expected text holds nothing but the name,
        // which also shows that the send before it emptied the field.
        h.key(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(h.input->text(), QStringLiteral("@Kevin "));
        h.type(QStringLiteral("@e"));
        h.key(Qt::Key_Escape);
        QVERIFY(!list->isVisible());
        QCOMPARE(h.input->text(), QStringLiteral("@Kevin @e"));
        // A word with an "@" inside opens nothing.
        h.field()->clear();
        h.type(QStringLiteral("mail@ev"));
        QVERIFY(!list->isVisible());
    }

    void clickingARowKeepsTheFocus()
    {
        Host h;
        h.input->setMentionSuggestions(evMembers());
        h.type(QStringLiteral("@kev"));
        AutocompleteOverlay *list = h.input->mentionOverlay();
        QVERIFY(list->isVisible());
        // With any click focus policy, the list would take the focus from the field when a row is
        // clicked.
        QCOMPARE(list->focusPolicy(), Qt::NoFocus);
        // "kev" matches Kevin alone, so the click has to land on the first and only row.
        QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(40, 30 + 20));
        QCOMPARE(h.input->text(), QStringLiteral("@Kevin "));
        QVERIFY(h.field()->hasFocus());
    }

    void heldKeysReachTheField()
    {
        Host h;
        h.input->setMentionSuggestions(evMembers());
        h.type(QStringLiteral("line one"));
        // The line break gives the caret a line above to move to once Up reaches the field.
        h.key(Qt::Key_Return, Qt::ShiftModifier);
        h.type(QStringLiteral("@ev"));
        AutocompleteOverlay *list = h.input->mentionOverlay();
        QVERIFY(list->isVisible());
        const int caretBefore = h.field()->textCursor().position();
        repeatKey(h.field(), Qt::Key_Up);
        // A fresh Up would wrap the selection to the last row. The repeated one leaves row 0
        // selected and moves the caret up in the text instead.
        QCOMPARE(list->selected(), 0);
        QVERIFY(h.field()->textCursor().position() < caretBefore);
    }

    void enterKeys_data()
    {
        // Key and modifiers are stored as plain ints and cast back in enterKeys(). "left" is the
        // text that remains in the field, and "editLast" is how often the host was asked to edit
        // the last message.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("left");
        QTest::addColumn<int>("editLast");
        QTest::newRow("enter sends") << "hello" << int(Qt::Key_Return) << 0 << QStringList{"hello"} << "" << 0;
        // The composer does not filter blank text: both spaces are handed over and the field is
        // emptied, so any refusal is up to the host.
        QTest::newRow("blank goes to the host") << "  " << int(Qt::Key_Return) << 0 << QStringList{"  "} << "" << 0;
        QTest::newRow("shift enter breaks")
            << "" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << QStringList{} << "\n"
            << 0;
        QTest::newRow("keypad enter never sends")
            << "hi" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QStringList{} << "hi\n"
            << 0;
        QTest::newRow("up in an empty composer") << "" << int(Qt::Key_Up) << 0 << QStringList{} << "" << 1;
        QTest::newRow("up in text moves the caret") << "a" << int(Qt::Key_Up) << 0 << QStringList{} << "a" << 0;
    }

    void enterKeys()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(QStringList, sent);
        QFETCH(QString, left);
        QFETCH(int, editLast);
        Host h;
        h.type(typed);
        h.key(Qt::Key(key), Qt::KeyboardModifiers(mods));
        QCOMPARE(h.sent, sent);
        QCOMPARE(h.input->text(), left);
        QCOMPARE(h.editLast, editLast);
    }

    void replacementsWhileTyping()
    {
        Host h;
        h.type(QStringLiteral(":smile: "));
        QCOMPARE(h.input->text(), QStringLiteral("😄 "));
        // Text positions count UTF-16 units: the emoji takes two and the space one, so the caret
        // after both is at 3.
        QCOMPARE(h.field()->textPosition(h.field()->textCursor().position()), 3);
        h.field()->clear();
        // The ">" belongs to the emoticon. Matching only ":-(" would leave a stray ">" in front of
        // a different face. The line break completes the replacement just as the space did above.
        h.type(QStringLiteral(">:-("));
        h.key(Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(h.input->text(), QStringLiteral("😠\n"));
        // The emoji list offers shortcodes and inserts the emoji itself.
        h.field()->clear();
        h.type(QStringLiteral("so :fir"));
        QVERIFY(h.input->emojiOverlay()->isVisible());
        QCOMPARE(h.input->emojiOverlay()->rows().first().title, QStringLiteral(":fire:"));
        h.key(Qt::Key_Tab);
        // Unlike a mention, an accepted emoji gets no space after it.
        QCOMPARE(h.input->text(), QStringLiteral("so 🔥"));
        QVERIFY(!h.input->emojiOverlay()->isVisible());
        // The formatting hint shows for an opening marker and goes with the next character.
        h.field()->clear();
        h.type(QStringLiteral("**"));
        QVERIFY(h.input->formattingHint()->isVisible());
        h.type(QStringLiteral("b"));
        QVERIFY(!h.input->formattingHint()->isVisible());
    }

    void slashListInADirectMessage()
    {
        Host h(true);
        h.type(QStringLiteral("/"));
        AutocompleteOverlay *list = h.input->slashOverlay();
        QVERIFY(list->isVisible());
        const QStringList rows = h.rowTitles(list);
        QCOMPARE(rows.mid(0, 3), (QStringList{"/roll", "/spoiler", "/style"}));
        // The three commands checked above are followed by twelve more, so the rows run from 0 to
        // 14.
        QCOMPARE(rows.size(), 3 + 12);
        // Six rows show at once; moving up from the first wraps to the last and scrolls to it.
        h.key(Qt::Key_Up);
        QCOMPARE(list->selected(), 14);
        // Rows are 52 pixels high. With the last six of 15 in view, nine are scrolled away, which
        // is an offset of 468.
        QCOMPARE(list->scrollOffset(), (15 - 6) * 52);
        h.type(QStringLiteral("ro"));
        // Narrowing the list has to bring the selection back from row 14 to a row that exists, or
        // Tab below would have nothing to accept.
        QCOMPARE(h.rowTitles(list), QStringList{"/roll"});
        // Accepting opens the dice form; its line is sent as if typed.
        h.key(Qt::Key_Tab);
        QVERIFY(h.input->paramForm());
        QVERIFY(!h.field()->isVisible());
        QVERIFY(h.box(0)->hasFocus());
        QTest::keyClicks(h.box(0), QStringLiteral("2d6"));
        QTest::keyClick(h.box(0), Qt::Key_Return);
        QCOMPARE(h.sent, QStringList{"/roll 2d6"});
        QVERIFY(!h.input->paramForm());
        // Moderation commands and their forms do not exist here.
        h.type(QStringLiteral("/kick "));
        QVERIFY(!h.input->paramForm());
        QCOMPARE(h.input->text(), QStringLiteral("/kick "));
    }

    void timeoutForm()
    {
        Host h;
        h.input->setPermissions(permissions::kTimeoutMembers);
        // Both names start with "B", so it takes the second letter of "bo" to single out Bob.
        h.input->setMentionSuggestions({{QStringLiteral("Bob"), false}, {QStringLiteral("Bea"), false}});
        h.type(QStringLiteral("/timeout "));
        QVERIFY(h.input->paramForm());
        QCOMPARE(h.input->paramForm()->boxCount(), 3);
        QTest::keyClicks(h.box(0), QStringLiteral("bo"));
        QTest::keyClick(h.box(0), Qt::Key_Tab); // takes the suggestion, moves on
        QCOMPARE(h.box(0)->text(), QStringLiteral("@Bob"));
        QVERIFY(h.box(1)->hasFocus());
        // Nothing is typed into the second box; the "5m" in the line below is the value it already
        // holds.
        QTest::keyClick(h.box(1), Qt::Key_Tab);
        QTest::keyClicks(h.box(2), QStringLiteral("spam"));
        // Esc leaves the line built so far in the composer, the caret at its end.
        QTest::keyClick(h.box(2), Qt::Key_Escape);
        QVERIFY(!h.input->paramForm());
        // The line is the command and the box values joined by spaces: "@Bob", the untouched "5m"
        // and "spam".
        QCOMPARE(h.input->text(), QStringLiteral("/timeout @Bob 5m spam"));
        QVERIFY(h.field()->hasFocus());

        // Without members to suggest, Enter in the empty member box marks it instead of sending.
        h.input->setMentionSuggestions({});
        h.field()->clear();
        h.type(QStringLiteral("/timeout "));
        QTest::keyClick(h.box(0), Qt::Key_Return);
        QVERIFY(h.input->paramForm());
        QVERIFY(h.box(0)->property("missing").toBool());
        QVERIFY(h.sent.isEmpty());
        // Backspace in the empty first box leaves with the bare command.
        QTest::keyClick(h.box(0), Qt::Key_Backspace);
        QVERIFY(!h.input->paramForm());
        // The space that opened the form is gone from the text as well.
        QCOMPARE(h.input->text(), QStringLiteral("/timeout"));
    }

    void pollFormTakesAPastedLine()
    {
        Host h;
        // The handler does nothing, so the line expected at the end can come only from the form.
        h.input->handlers().onCreatePoll = [] {};
        h.type(QStringLiteral("/poll "));
        QVERIFY(h.input->paramForm());
        h.box(0)->setFocus();
        QApplication::clipboard()->setText(QStringLiteral("Lunch? | Pizza | Sushi | Tacos"));
        QTest::keyClick(h.box(0), Qt::Key_V, Qt::ControlModifier);
        // The pasted line is split at its bars: the question and three options fill boxes 0 to 3,
        // and an empty box for a further option follows, making five. The focus lands on the last
        // filled box.
        QCOMPARE(h.input->paramForm()->boxCount(), 5);
        QCOMPARE(h.box(3)->text(), QStringLiteral("Tacos"));
        QVERIFY(h.box(3)->hasFocus());
        QVERIFY(h.box(4)->text().isEmpty());
        QTest::keyClick(h.box(3), Qt::Key_Return);
        // The empty fifth box adds neither an option nor a trailing bar.
        QCOMPARE(h.sent, QStringList{"/poll Lunch? | Pizza | Sushi | Tacos"});
    }

    void rollAnimation()
    {
        // Created before the Host and so destroyed after it. Timers are fired by their interval,
        // which lets the test step through the animation without waiting.
        testsupport::ManualTimers timers;
        Host h;
        int firstDone = 0, secondDone = 0;
        // Two six-sided dice with nothing added, showing 3 and 4, for a total of 7. The second
        // roll is a single twenty-sided die showing 17.
        const DiceResult first{{2, 6, 0}, {3, 4}, 7};
        const DiceResult second{{1, 20, 0}, {17}, 17};
        h.input->playRollAnimation(first, [&] { ++firstDone; });
        QVERIFY(h.input->rolling());
        QVERIFY(!h.field()->isEnabled());
        QVERIFY(!h.input->sendButton()->isEnabled());
        QCOMPARE(h.input->rollFaces().size(), 2);
        QVERIFY(timers.fire(60ms));
        QCOMPARE(timers.activeCount(60ms), 1); // ticking on
        // A second roll supersedes the first, whose end is never called.
        h.input->playRollAnimation(second, [&] { ++secondDone; });
        QVERIFY(timers.fire(1300ms));
        // Only one 1300 ms timer may exist. If the first roll had left its own behind, this second
        // call would fire it.
        QVERIFY(!timers.fire(1300ms));
        QCOMPARE(h.input->rollFaces(), QList<int>{17});
        QCOMPARE(timers.activeCount(60ms), 0);
        // The final faces stay for another 200 ms before the callback runs and the field is
        // enabled again.
        QVERIFY(timers.fire(200ms));
        QCOMPARE(firstDone, 0);
        QCOMPARE(secondDone, 1);
        QVERIFY(!h.input->rolling());
        QVERIFY(h.field()->isEnabled());
        // Enter does nothing while a roll plays.
        h.input->playRollAnimation(first, [] {});
        h.key(Qt::Key_Return);
        QVERIFY(h.sent.isEmpty());
    }

    // A key may move only the caret, change only the text, or have the steps replace what it typed.
    void stepsFollowEachChange()
    {
        Host h;
        h.input->setMentionSuggestions(evMembers());
        // No member matches "evx", so the list stays closed until the caret moves.
        h.type(QStringLiteral("hi @evx"));
        AutocompleteOverlay *list = h.input->mentionOverlay();
        QVERIFY(!list->isVisible());
        // The text is unchanged, but the word up to the caret is now "@ev", which matches all four
        // members.
        h.key(Qt::Key_Left);
        QVERIFY(list->isVisible());
        QCOMPARE(h.rowTitles(list).size(), 4);

        h.input->setText(QString(composer::kCounterFrom, QLatin1Char('a')));
        QCOMPARE(h.input->counter()->text(), QStringLiteral("3800/4000"));
        h.key(Qt::Key_Home);
        // After Home, Delete removes a character without moving the caret. The text drops to 3799
        // characters, one below where the counter appears, so a text change alone must refresh it.
        h.key(Qt::Key_Delete);
        QVERIFY(!h.input->counter()->isVisible());

        // The counter shows the length after the shortcode became its emoji.
        h.input->setText(QString(composer::kCounterFrom - 3, QLatin1Char('a')) + QStringLiteral(" :smile:"));
        // 3797 letters, a space, the emoji and the typed space make 3800 only if the emoji counts
        // as one character. Counted in UTF-16 units it would be 3801, and before the replacement
        // the text is 3806 long.
        h.type(QStringLiteral(" "));
        QCOMPARE(h.input->text().right(5), QStringLiteral("a 😄 "));
        QVERIFY(h.input->counter()->isVisible());
        QCOMPARE(h.input->counter()->text(), QStringLiteral("3800/4000"));
    }

    void lengthLimit()
    {
        Host h;
        h.input->setText(QString(composer::kCounterFrom - 1, QLatin1Char('a')));
        QVERIFY(!h.input->counter()->isVisible());
        h.type(QStringLiteral("a"));
        QVERIFY(h.input->counter()->isVisible());
        QCOMPARE(h.input->counter()->text(), QStringLiteral("3800/4000"));
        h.key(Qt::Key_Backspace);
        QVERIFY(!h.input->counter()->isVisible());
        // Exactly 4000 is sent.
        h.input->setText(QString(composer::kMaxMessageLength, QLatin1Char('a')));
        h.key(Qt::Key_Return);
        QCOMPARE(h.sent.size(), 1);
        // 4001 without a file handler: refused with a notice, the send button disabled.
        const QString tooLong = QString(composer::kMaxMessageLength + 1, QLatin1Char('a'));
        h.input->setText(tooLong);
        QVERIFY(!h.input->sendButton()->isEnabled());
        h.key(Qt::Key_Return);
        QCOMPARE(h.sent.size(), 1);
        QCOMPARE(h.notices.size(), 1);
        // A refused message stays in the field, so the user can shorten it.
        QCOMPARE(h.input->text(), tooLong);
        // With one: the offer, and the file takes the text.
        QString asFile;
        h.input->handlers().onSendAsFile = [&](const QString &text) {
            // Returning true tells the composer that the text was taken, and it then clears the
            // field.
            asFile = text;
            return true;
        };
        h.input->setText(tooLong);
        QVERIFY(h.input->sendButton()->isEnabled());
        h.key(Qt::Key_Return);
        // The dialog can be looked up here only because the key press returns while it is open; a
        // dialog that blocked until closed would hang the test.
        auto *dialog = h.input->findChild<QDialog *>(QStringLiteral("send_as_file_dialog"));
        QVERIFY(dialog);
        dialog->findChild<QPushButton *>(QStringLiteral("send_as_file_send"))->click();
        QCOMPARE(asFile, tooLong);
        QCOMPARE(h.input->text(), QString());
        // The count still stands at the one message of exactly 4000: text sent as a file does not
        // also go out as a message.
        QCOMPARE(h.sent.size(), 1);
    }

    void pasteImageOrText()
    {
        Host h;
        QStringList pasted;
        // The clipboard takes ownership of this object, so it is not deleted here.
        auto *mime = new QMimeData;
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        mime->setImageData(image);
        mime->setText(QStringLiteral("caption"));
        QApplication::clipboard()->setMimeData(mime);
        // Without the handler the field pastes the text.
        h.key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(h.input->text(), QStringLiteral("caption"));
        h.field()->clear();
        h.input->handlers().onPasteImage = [&](const QByteArray &bytes, const QString &name) {
            // The trailing 0 in the expected entry means the bytes were not empty.
            pasted.append(name + QLatin1Char(' ') + QString::number(bytes.isEmpty()));
        };
        h.key(Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(pasted, QStringList{"clipboard_image.png 0"});
        // With the handler set, the image wins and the caption beside it is not pasted too.
        QCOMPARE(h.input->text(), QString());
        // Text alone is pasted as text even with the handler.
        QApplication::clipboard()->setText(QStringLiteral("just words"));
        h.key(Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(h.input->text(), QStringLiteral("just words"));
    }

    void insertedContent_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("extension");
        QTest::newRow("webp") << "image/webp"
                              << ".webp";
        QTest::newRow("jpeg") << "image/jpeg"
                              << ".jpg";
        QTest::newRow("gif") << "image/gif"
                             << ".gif";
    }

    void insertedContent()
    {
        QFETCH(QString, type);
        QFETCH(QString, extension);
        QVERIFY(ComposerField::insertedFileName(type, 42).endsWith(extension));
        // A type without a known extension falls back to ".bin"; the number passed in becomes part
        // of the name.
        QCOMPARE(ComposerField::insertedFileName(QStringLiteral("image/tiff"), 42), QStringLiteral("keyboard_42.bin"));
        Host h;
        // This one stays on the stack because the field only reads it during the calls; it is not
        // handed over as clipboard data is.
        QMimeData mime;
        mime.setData(type, QByteArray("abc"));
        QVERIFY(h.field()->canInsertFromMimeData(&mime));
        h.field()->insertFromMimeData(&mime);
        QCOMPARE(h.inserted.size(), 1);
        QVERIFY(h.inserted.first().startsWith(QLatin1String("keyboard_")));
        // Each record holds the file name, the type and the byte count, here 3 for "abc".
        QVERIFY(h.inserted.first().endsWith(extension + QLatin1Char(' ') + type + QStringLiteral(" 3")));
        QCOMPARE(h.input->text(), QString());
        // Without the host's handler nothing is inserted.
        h.input->handlers().onInsertContent = nullptr;
        QVERIFY(!h.field()->canInsertFromMimeData(&mime));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its generated .moc has to be included after it
// for the test to link.
VEBRIN_TEST(TestMessageInput)
#include "message_input_test.moc"
