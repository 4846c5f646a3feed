// The chat view's composer used as a user does: a pasted picture or files dropped on the window
// are staged and go with the next send, the composer's buttons follow the attach permission, the
// built-in commands ("/roll", "/poll", "/style") do what they say, the poll dialog posts, and Up
// edits the user's last message in place.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include "core/composer/composer_insert.h"
#include "kit/controls/buttons/glyph_button.h"
#include "chat_fixture.h"
#include "chat_view_host.h"
#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/chat/chat_attachments.h"
#include "core/l10n/translations.h"
#include "core/models/channel.h"
#include "core/services/community/command_refresh.h"
#include "features/chat/chat_view.h"
#include "features/composer/attachment_strip.h"
#include "features/composer/composer_field.h"
#include "features/composer/message_input.h"
#include "features/composer/param_form_widget.h"
#include "features/composer/picker_buttons.h"
#include "features/composer/poll_dialog.h"
#include "features/composer/style_help_dialog.h"
#include "features/composer/typing_line.h"
#include "screens.h"
#include "test_registry.h"

using namespace chattest;
using testpeer::Reply;

namespace {

// The two values differ in the bit 0x2000 alone: 0x2003 without it is 3. What differs between the
// data rows that use them is therefore the attach permission and nothing else.
constexpr int kMayAttach = 0x2003; // read, send, attach files
constexpr int kNoAttach = 3;

// Finds a visible top-level widget of the given type, or null when there is none, so it can be
// polled until a dialog or menu opens or is gone. A hidden one that still exists does not count.
// The caller does not own the result.
template <typename T> T *shown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// A new QImage holds uninitialised pixels, hence the fill.
QImage redSquare()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

} // namespace

// There is no init() here: each test calls f.setUp() itself, since the permissions and the first
// messages differ, and sets its routes before the view that will ask for them opens.
class TestChatComposer : public QObject
{
    Q_OBJECT

    Fixture f;
    // The window owns the view, so resetting it closes the view too, and the pointer below must
    // not be used after that until a view is opened again.
    std::unique_ptr<QWidget> host;
    ChatView *view = nullptr;

    // A failed check inside a helper returns from the helper alone, so the test's state is asked
    // before the view is touched. The window is made active because focusWidget(), which the
    // typing helpers send their keys to, is null without an active window.
    void open()
    {
        view = openChatView(f, host);
        if (QTest::currentTestFailed())
            return;
        QApplication::setActiveWindow(host.get());
        view->composer()->setFocus(Qt::MouseFocusReason);
    }
    // Asks for the focus anew before each character: once a command's name is typed, its form may
    // take the keyboard, and the rest of the line has to go there.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
    }
    void enter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }
    // Everything posted to the path since the peer was set up, in order of arrival. An empty list
    // therefore also proves that nothing was sent earlier in the test.
    QList<testpeer::Request> posts(const char *path) const { return f.peer->requests("POST", path); }

private Q_SLOTS:
    void cleanup()
    {
        // The view works on the fixture's session, so it has to be gone before tearDown(). The
        // clipboard belongs to the whole application and would carry a picture over into the next
        // test.
        host.reset();
        QApplication::clipboard()->clear();
        f.tearDown();
    }

    // A channel opened in the active window takes the keyboard into its message field, so typing
    // right after the click lands there; a text field elsewhere in the window that holds the
    // keyboard keeps it.
    void keyboardGoesToTheFieldOnOpen_data()
    {
        QTest::addColumn<bool>("typingElsewhere");
        QTest::newRow("nothing else typed in") << false;
        QTest::newRow("a search field holds the keyboard") << true;
    }
    void keyboardGoesToTheFieldOnOpen()
    {
        QFETCH(bool, typingElsewhere);
        f.setUp(kMayAttach);
        // The window is built by hand instead of by open(), because the focus has to be settled
        // before the view exists, and open() itself puts it into the composer.
        host = std::make_unique<QWidget>();
        host->resize(900, 600);
        auto *layout = new QVBoxLayout(host.get());
        auto *search = new QLineEdit;
        layout->addWidget(search);
        host->show();
        QApplication::setActiveWindow(host.get());
        QVERIFY(QTest::qWaitForWindowActive(host.get()));
        // In the other case the focus is on the bare window, which is no text field, so the view
        // is free to take the keyboard.
        if (typingElsewhere)
            search->setFocus(Qt::MouseFocusReason);
        else
            host->setFocus(Qt::MouseFocusReason);
        view = new ChatView(f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")),
                            Channel::fromJson(Json{{"id", "c1"}, {"name", "general"}}));
        layout->addWidget(view);
        QTRY_VERIFY(!view->state().showSkeleton() && view->state().permissionsLoaded());
        // The focus may be moved by a queued call, so those are run first. Checked earlier, a view
        // that takes the keyboard from the search field a moment late would go unnoticed.
        testsupport::deliverQueued();
        QCOMPARE(QApplication::focusWidget() == search, typingElsewhere);
        QCOMPARE(view->composer()->hasFocus(), !typingElsewhere);
    }

    // Text another screen hands over (a bot's command picked on its card) lands at the caret;
    // an empty text changes nothing.
    void insertRequestsLandAtTheCaret()
    {
        f.setUp(kMayAttach);
        open();
        QVERIFY(view);
        type(QStringLiteral("hi "));
        // The empty request goes first and has no check of its own: anything it inserted would
        // show in the final text, which is exactly "hi " followed by "/roll ".
        f.fx->session().composerInsert().request(QString());
        f.fx->session().composerInsert().request(QStringLiteral("/roll "));
        QTRY_COMPARE(view->composer()->text(), QStringLiteral("hi /roll "));
    }

    // A picture on the clipboard is staged where files may be attached, and pasted as its text
    // where they may not.
    void pastedPicture_data()
    {
        QTest::addColumn<int>("permissions");
        QTest::addColumn<bool>("staged");
        QTest::newRow("may attach") << kMayAttach << true;
        QTest::newRow("may not attach") << kNoAttach << false;
    }
    void pastedPicture()
    {
        QFETCH(int, permissions);
        QFETCH(bool, staged);
        f.setUp(permissions);
        f.peer->route("POST", "/uploads", Reply::json(200, R"({"url": "/files/shot.png"})"));
        open();
        // The clipboard takes ownership of the data, so it is created with new and not deleted
        // here. It holds a picture and a text at once, which lets the same paste go either way by
        // permission.
        auto *mime = new QMimeData;
        mime->setImageData(redSquare());
        mime->setText(QStringLiteral("caption"));
        QApplication::clipboard()->setMimeData(mime);
        QTest::keyClick(view->composer(), Qt::Key_V, Qt::ControlModifier);
        // Without the permission the picture is passed over, the caption is pasted as plain text
        // and nothing is staged. The steps after this block need a staged file.
        if (!staged) {
            QTRY_COMPARE(view->composer()->text(), QStringLiteral("caption"));
            QVERIFY(view->attachments()->pending().isEmpty());
            return;
        }
        QTRY_COMPARE(view->attachments()->pending().size(), 1);
        QCOMPARE(view->attachments()->pending().first().name, QStringLiteral("clipboard_image.png"));
        AttachmentStrip *strip = view->messageInput()->attachmentStrip();
        QVERIFY(strip->isVisible());
        QCOMPARE(strip->chips().size(), 1);
        // The caption must not come along as text when the picture is staged, or it would be sent
        // with the next message.
        QCOMPARE(view->composer()->text(), QString());
        // A send is refused while a file is still uploading, so Enter has to wait for the upload
        // to end.
        QTRY_VERIFY(!view->attachments()->isUploading());
        type(QStringLiteral("look"));
        enter();
        // One send makes two posts: the typed text first, then the file's address as a message of
        // its own. The wait for exactly two comes before first() and last() are looked at.
        QTRY_COMPARE(posts("/channels/c1/messages").size(), 2);
        QVERIFY(posts("/channels/c1/messages").first().body.contains("look"));
        QVERIFY(posts("/channels/c1/messages").last().body.contains("/files/shot.png"));
        QVERIFY(!strip->isVisible());
    }

    // The GIF button and the file entry of "+" show only where files may be attached; stickers
    // and polls everywhere the user may write.
    void buttonsFollowPermission_data()
    {
        QTest::addColumn<int>("permissions");
        QTest::addColumn<bool>("gif");
        QTest::newRow("may attach") << kMayAttach << true;
        QTest::newRow("may not attach") << kNoAttach << false;
    }
    void buttonsFollowPermission()
    {
        QFETCH(int, permissions);
        QFETCH(bool, gif);
        f.setUp(permissions);
        open();
        MessageInput *input = view->messageInput();
        QVERIFY(input->pickers());
        QCOMPARE(input->pickers()->gifButton()->isVisible(), gif);
        QVERIFY(input->pickers()->stickerButton()->isVisible());
        QVERIFY(input->pickers()->emojiButton()->isVisible());
        QVERIFY(input->plusButton()->isVisible());
        // A handler that is not set converts to false. The button and the handler are checked
        // apart, because Ctrl+V reaches onPasteImage without any button.
        QCOMPARE(bool(input->handlers().onPickFile), gif);
        QCOMPARE(bool(input->handlers().onPasteImage), gif);
        QVERIFY(input->handlers().onCreatePoll);
        // One row of actions: the view has no buttons of its own any more.
        QVERIFY(!view->findChild<QPushButton *>(QStringLiteral("chat-attach")));
        QVERIFY(!view->findChild<QPushButton *>(QStringLiteral("chat-sticker")));
        // The row's buttons are of one size and on one centre line.
        QApplication::processEvents();
        QList<QWidget *> row{input->plusButton(), input->pickers()->emojiButton(), input->pickers()->stickerButton(),
                             input->sendButton()};
        // The GIF button joins the comparison where it is shown; a hidden widget is left out of
        // the layout, and its position would say nothing.
        if (gif)
            row.append(input->pickers()->gifButton());
        // The buttons may sit in different parents, so each centre is mapped into the view before
        // the heights are compared.
        for (const QWidget *b : std::as_const(row)) {
            QCOMPARE(b->size(), input->pickers()->emojiButton()->size());
            QCOMPARE(
                b->mapTo(view, b->rect().center()).y(),
                input->pickers()->emojiButton()->mapTo(view, input->pickers()->emojiButton()->rect().center()).y());
        }
    }

    // Files dropped anywhere on the window land in the open composer.
    void dropOnTheWindow()
    {
        f.setUp(kMayAttach);
        f.peer->route("POST", "/uploads", Reply::json(200, R"({"url": "/files/notes.txt"})"));
        open();
        // The directory and the file in it are deleted when the test returns; the wait at the end
        // keeps them until the upload is over.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.txt"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("some notes");
        out.close();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = host->rect().center();
        // Both events go to the window and not to the composer, which is what shows that a drop
        // anywhere counts. The enter event has to be accepted first: without that a real drag
        // would never be followed by a drop. The events only point to the mime data, so it must
        // outlive them.
        QDragEnterEvent entered(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host.get(), &entered);
        QVERIFY(entered.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host.get(), &dropped);
        QTRY_COMPARE(view->attachments()->pending().size(), 1);
        QCOMPARE(view->attachments()->pending().first().name, QStringLiteral("notes.txt"));
        QTRY_VERIFY(!view->attachments()->isUploading());
    }

    // Built-in commands typed and sent.
    void commands_data()
    {
        // Each row gives the line and the name of the branch below that checks its result.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("roll") << "/roll 2d6"
                              << "roll";
        QTest::newRow("complete poll") << "/poll Lunch? | pizza | sushi"
                                       << "poll";
        QTest::newRow("poll without options") << "/poll Lunch?"
                                              << "poll dialog";
        QTest::newRow("style") << "/style"
                               << "style help";
    }
    void commands()
    {
        QFETCH(QString, line);
        QFETCH(QString, outcome);
        f.setUp();
        f.peer->route("POST", "/channels/c1/polls", Reply::json(200, R"({"poll": {}})"));
        open();
        if (outcome == QLatin1String("poll dialog")) {
            // Typed, "/poll" opens its form, which asks for the options itself; a line that
            // arrives whole (a restored draft) goes to the dialog.
            view->messageInput()->setText(line);
            view->sendComposer();
        } else {
            type(line);
            // With a completion list open, Return would pick a row from it instead of sending the
            // line.
            view->messageInput()->hideOverlays();
            enter();
        }
        // The roll is posted after two timers in turn, settle and then linger. They are fired by
        // hand, so the test does not wait for the animation; fire() returns false when no such
        // timer is running, which makes each line a check that its stage was reached.
        if (outcome == QLatin1String("roll")) {
            QVERIFY(view->messageInput()->rolling());
            QVERIFY(f.timers().fire(std::chrono::milliseconds(MessageInput::kRollSettle)));
            QVERIFY(f.timers().fire(std::chrono::milliseconds(MessageInput::kRollLinger)));
            QTRY_COMPARE(posts("/channels/c1/messages").size(), 1);
            QVERIFY(posts("/channels/c1/messages").first().body.contains("::roll:2d6"));
        } else if (outcome == QLatin1String("poll")) {
            // The poll shows at once, pending until the server's copy comes.
            QCOMPARE(view->state().messages().last().content(), QStringLiteral("[Poll]"));
            QVERIFY(view->state().messages().last().isPending());
            QTRY_COMPARE(posts("/channels/c1/polls").size(), 1);
            // The line is cut at the bars and the spaces around the parts are dropped: "Lunch? |
            // pizza | sushi" gives the question "Lunch?" and two options. It names no duration, so
            // ends_at must be absent.
            const Json body = Json::parse(posts("/channels/c1/polls").first().body.toStdString());
            QCOMPARE(body["question"], Json("Lunch?"));
            QCOMPARE(body["options"], Json::array({"pizza", "sushi"}));
            QVERIFY(!body.contains("ends_at"));
            QCOMPARE(view->composer()->text(), QString());
        } else if (outcome == QLatin1String("poll dialog")) {
            // The question is carried over into the dialog while the line stays in the composer,
            // so that cancelling loses nothing.
            QTRY_VERIFY(shown<CreatePollDialog>());
            CreatePollDialog *dialog = shown<CreatePollDialog>();
            QCOMPARE(dialog->questionField()->text(), QStringLiteral("Lunch?"));
            QCOMPARE(view->composer()->text(), line);
            dialog->reject();
            // Cancelled: the line stays; nothing was posted.
            QTRY_VERIFY(!shown<CreatePollDialog>());
            QCOMPARE(view->composer()->text(), line);
            QVERIFY(posts("/channels/c1/polls").isEmpty());
        } else {
            // The style help is the one outcome left. The composer is emptied although nothing is
            // posted, as the command has done its work; accept() closes the dialog before the next
            // test looks for visible windows.
            QTRY_VERIFY(shown<StyleHelpDialog>());
            QCOMPARE(view->composer()->text(), QString());
            shown<StyleHelpDialog>()->accept();
        }
        // A roll goes out as one chat message. Polls have their own path and the style help sends
        // nothing, so for the other outcomes a message here would mean that the command was posted
        // as plain text.
        QVERIFY(posts("/channels/c1/messages").size() <= 1);
        if (outcome != QLatin1String("roll"))
            QVERIFY(posts("/channels/c1/messages").isEmpty());
    }

    // The poll dialog from the "+" menu: an unfinished poll says what is missing; a finished one
    // is posted with its duration.
    void pollFromThePlusMenu()
    {
        f.setUp(kMayAttach);
        f.peer->route("POST", "/channels/c1/polls", Reply::json(200, R"({"poll": {}})"));
        open();
        QTest::mouseClick(view->messageInput()->plusButton(), Qt::LeftButton);
        QTRY_VERIFY(shown<QMenu>());
        // The entry is found by its object name, as its visible text depends on the language.
        shown<QMenu>()->findChild<QAction *>(QStringLiteral("create_poll"))->trigger();
        QTRY_VERIFY(shown<CreatePollDialog>());
        CreatePollDialog *dialog = shown<CreatePollDialog>();
        QTest::keyClicks(dialog->questionField(), QStringLiteral("Tea or coffee?"));
        QTest::keyClicks(dialog->optionFields().at(0), QStringLiteral("tea"));
        // One option is filled in at this point and two are needed. The refusal has to leave the
        // dialog open with its fields intact, since the second option is typed into the same
        // dialog.
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        QCOMPARE(dialog->problemLabel()->text(), i18n::tr(QStringLiteral("poll_needs_two_options")));
        QTest::keyClicks(dialog->optionFields().at(1), QStringLiteral("coffee"));
        dialog->durationBox()->setCurrentIndex(4); // an hour
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(posts("/channels/c1/polls").size(), 1);
        const Json body = Json::parse(posts("/channels/c1/polls").first().body.toStdString());
        // One request in all also shows that the refused first attempt was not posted. Of ends_at
        // only the presence is checked.
        QCOMPARE(body["question"], Json("Tea or coffee?"));
        QCOMPARE(body["options"], Json::array({"tea", "coffee"}));
        QVERIFY(body.contains("ends_at"));
    }

    // Up edits the newest own message that has gone out, its custom emoji shown as shortcodes; Esc
    // gives the composer back, Enter saves with the original tokens (other servers' too). The text
    // stays in the composer until the server agrees; a refusal leaves it there, still editing.
    void editLastOwnMessage_data()
    {
        // The two tokens differ in the part after the @, which names another server, and in the
        // leading a. Both are shown by their name between colons, so the shown text alone no
        // longer tells the id or the server.
        const QString wave = QStringLiteral("<:wave:0123456789abcdef>");
        const QString party = QStringLiteral("<a:party:fedcba9876543210@aaaaaaaa-bbbb>");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("status"); // of the PATCH
        QTest::newRow("plain text") << QStringLiteral("first words") << QStringLiteral("first words") << 200;
        QTest::newRow("this server's token") << QStringLiteral("hi ") + wave << QStringLiteral("hi :wave:") << 200;
        QTest::newRow("another server's token")
            << party + QStringLiteral(" and ") + wave << QStringLiteral(":party: and :wave:") << 200;
        QTest::newRow("refused: the text stays") << QStringLiteral("hi ") + wave << QStringLiteral("hi :wave:") << 403;
    }
    void editLastOwnMessage()
    {
        QFETCH(QString, content);
        QFETCH(QString, shown);
        QFETCH(int, status);
        // Built from the original content and not from what the composer shows: "hi :wave:" with
        // ", fixed" typed after it must be saved with the full token in place of ":wave:".
        const QString sent = content + QStringLiteral(", fixed");
        // The newest message is by u2, so Up has to pass over m2 and pick m1.
        f.setUp(3, {message(QStringLiteral("m1"), QStringLiteral("me"), kBaseMs, content),
                    message(QStringLiteral("m2"), QStringLiteral("u2"), kBaseMs + 60000, QStringLiteral("a reply"))});
        // Holds back the answer to the PATCH until the gate is opened, which gives the test time
        // to look at the view while the save is under way.
        auto gate = std::make_shared<testpeer::Gate>();
        f.peer->route("PATCH", "/messages/m1",
                      (status == 200 ? Reply::json(200, json::dump(message(QStringLiteral("m1"), QStringLiteral("me"),
                                                                           kBaseMs, sent)))
                                     : Reply::json(status, R"({"error": "not allowed"})"))
                          .heldBy(gate));
        open();
        MessageInput *input = view->messageInput();
        // First round: begin an edit and leave it with Escape. No request may come of it, which
        // the count of exactly one PATCH further down confirms.
        QTest::keyClick(view->composer(), Qt::Key_Up);
        QCOMPARE(view->editingId(), std::optional<QString>(QStringLiteral("m1")));
        QVERIFY(input->editing());
        QCOMPARE(view->composer()->text(), shown);
        QTest::keyClick(view->composer(), Qt::Key_Escape);
        QVERIFY(!view->editingId());
        QVERIFY(!input->editing());
        QCOMPARE(view->composer()->text(), QString());

        // The second Up must start from the stored message again. The new words land after the
        // shown text, so the caret has to be at its end.
        QTest::keyClick(view->composer(), Qt::Key_Up);
        type(QStringLiteral(", fixed"));
        enter();
        // One held answer means that the request has reached the peer. The checks that follow thus
        // describe the wait for the server and not the moment before sending.
        QTRY_COMPARE(gate->held(), 1);
        // While the server has not answered, the text and the edit stay, and the list is unchanged.
        QCOMPARE(view->composer()->text(), shown + QStringLiteral(", fixed"));
        QVERIFY(view->editingId());
        QCOMPARE(view->state().messages().first().content(), content);
        gate->open();
        QTRY_COMPARE(f.peer->requests("PATCH", "/messages/m1").size(), 1);
        const auto body = json::parse(f.peer->requests("PATCH", "/messages/m1").first().body);
        QVERIFY(body);
        QCOMPARE(body->value("content", std::string()), sent.toStdString());
        // Saving an edit must not also post the text as a new message.
        QVERIFY(posts("/channels/c1/messages").isEmpty());
        if (status == 200) {
            QTRY_VERIFY(!view->editingId());
            QCOMPARE(view->composer()->text(), QString());
            QCOMPARE(view->state().messages().first().content(), sent);
        } else {
            // The composer is locked while the save is under way, so the test waits for it to
            // become writable again. The edit is then still open with the changed text, ready for
            // another try, and the list keeps the old content.
            QTRY_VERIFY(!view->composer()->isReadOnly());
            QCOMPARE(view->editingId(), std::optional<QString>(QStringLiteral("m1")));
            QCOMPARE(view->composer()->text(), shown + QStringLiteral(", fixed"));
            QCOMPARE(view->state().messages().first().content(), content);
        }
    }

    // A text over the limit goes as "message.txt" when the user takes the offer.
    void longTextAsFile()
    {
        f.setUp(kMayAttach);
        f.peer->route("POST", "/uploads", Reply::json(200, R"({"url": "/files/message.txt"})"));
        open();
        // Set in one go, as typing 4001 characters key by key would be slow.
        view->messageInput()->setText(QString(4001, QLatin1Char('a')));
        enter();
        // The dialog is a child of the message input and is looked up by its object name. Its
        // picture is saved before the click, while it is still open.
        QTRY_VERIFY(view->messageInput()->findChild<QDialog *>(QStringLiteral("send_as_file_dialog")));
        auto *dialog = view->messageInput()->findChild<QDialog *>(QStringLiteral("send_as_file_dialog"));
        testsupport::saveLive(QStringLiteral("composer-send-as-file"), dialog);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("send_as_file_send")), Qt::LeftButton);
        QTRY_COMPARE(view->attachments()->pending().size(), 1);
        // The text moves from the composer into the attachment, so it is not there twice. Staging
        // starts the upload but sends no message yet.
        QCOMPARE(view->attachments()->pending().first().name, QStringLiteral("message.txt"));
        QCOMPARE(view->composer()->text(), QString());
        QTRY_VERIFY(!view->attachments()->isUploading());
    }

    // A bot command sent from the composer's form: a refused value keeps the form with a notice;
    // an accepted one runs in the strip above the composer.
    void botCommandFromTheForm()
    {
        f.setUp();
        // The command asks for one whole number from 1 to 7 that must be given. The test tries 9,
        // which is outside, and then 3.
        f.peer->route("GET", "/commands", Reply::json(200, R"({"commands": [{"name": "weather",
            "description": "Forecast", "bot_id": "b1", "bot_name": "Weatherly",
            "options": [{"name": "days", "type": "integer", "required": true, "min": 1, "max": 7}]}]})"));
        f.peer->route("POST", "/interactions", Reply::json(200, R"({"id": "i1", "state": "pending"})"));
        open();
        // The commands come over the network after the view has opened, so this is polled. Typing
        // before they are in would find no "/weather" and open no form.
        const auto offersWeather = [this] {
            const QList<composer::SlashCommand> rows = view->messageInput()->availableSlashCommands();
            return std::any_of(rows.begin(), rows.end(),
                               [](const composer::SlashCommand &c) { return c.name == QLatin1String("/weather"); });
        };
        QTRY_VERIFY(offersWeather());
        // The space after the name completes it and opens the form, whose first box then takes the
        // value for "days".
        type(QStringLiteral("/weather "));
        QTRY_VERIFY(view->messageInput()->paramForm());
        QLineEdit *days = view->messageInput()->paramForm()->box(0);
        // 9 is above the maximum of 7. The notice starts with the option's name, the form stays
        // for a correction, and no strip appears, as nothing is running.
        QTest::keyClicks(days, QStringLiteral("9"));
        QTest::keyClick(days, Qt::Key_Return);
        QTRY_VERIFY(view->findChild<QLabel *>(QStringLiteral("composer_notice"))->isVisibleTo(view));
        QVERIFY(
            view->findChild<QLabel *>(QStringLiteral("composer_notice"))->text().startsWith(QLatin1String("days: ")));
        QVERIFY(view->messageInput()->paramForm());
        QVERIFY(!view->commandStrip());

        // The box is fetched again after the refusal instead of using the old pointer on trust.
        days = view->messageInput()->paramForm()->box(0);
        days->clear();
        QTest::keyClicks(days, QStringLiteral("3"));
        QTest::keyClick(days, Qt::Key_Return);
        QTRY_VERIFY(view->commandStrip());
        // Exactly one request, though Return was pressed twice: the refused 9 did not reach the
        // server.
        QTRY_COMPARE(f.peer->requests("POST", "/interactions").size(), 1);
        const Json body = Json::parse(f.peer->requests("POST", "/interactions").first().body.toStdString());
        QVERIFY(body.dump().find("weather") != std::string::npos);
        // The number stands without quotes, so it was sent as an integer, as the option's type
        // asks, and not as the typed text. dump() without an indent writes no space after the
        // colon, which this search relies on.
        QVERIFY(body.dump().find("\"days\":3") != std::string::npos);
        QVERIFY(posts("/channels/c1/messages").isEmpty());
    }

    // A burst of "bot_commands_updated" frames reloads the server's commands once, a quiet period
    // after the last frame; a view closed before then asks for nothing.
    void botCommandsFollowTheServer_data()
    {
        QTest::addColumn<bool>("closedFirst");
        QTest::newRow("open view reloads once") << false;
        QTest::newRow("closed view asks nothing") << true;
    }
    void botCommandsFollowTheServer()
    {
        QFETCH(bool, closedFirst);
        f.setUp();
        f.peer->route("GET", "/commands", Reply::json(200, R"({"commands": []})"));
        open();
        QTRY_COMPARE(f.peer->requests("GET", "/commands").size(), 1);
        // The frames travel over the community socket, so it has to be connected, and the peer
        // must have seen the connection before it can send anything.
        auto socket = f.fx->session().api().communityWs;
        if (socket->state() == WsConnectionState::disconnected)
            testsupport::await(socket->connect());
        QVERIFY(f.peer->waitForSockets(1));
        // The answer is changed after the first load, so "/forecast" can be offered only if the
        // commands were read again.
        f.peer->route("GET", "/commands",
                      Reply::json(200, R"({"commands": [{"name": "forecast", "bot_id": "b1", "bot_name": "Sky"}]})"));

        // Counts the quiet periods started so far, including those since cancelled by a restart.
        // Opening the view may have started some, hence the number kept before the frames are
        // sent.
        const auto quietTimers = [this] {
            const auto &all = f.timers().started();
            return int(std::count(all.begin(), all.end(), CommandRefresh::kQuiet));
        };
        const int before = quietTimers();
        for (int i = 0; i < 3; ++i)
            f.peer->sendFrame(R"({"type": "bot_commands_updated", "server_id": "s1", "bot_id": "b1"})");
        // Each frame restarts the quiet period: three started, only the last still running.
        QTRY_COMPARE(quietTimers(), before + 3);
        // No quiet period has been fired yet, so the one request counted next is still that of
        // opening the view.
        QCOMPARE(f.timers().activeCount(CommandRefresh::kQuiet), 1);
        QCOMPARE(f.peer->requests("GET", "/commands").size(), 1);
        // Closing the view has to take the running timer with it: none is active and there is
        // nothing to fire. A frame that arrives afterwards must start no new one either.
        if (closedFirst) {
            host.reset();
            QCOMPARE(f.timers().activeCount(CommandRefresh::kQuiet), 0);
            QVERIFY(!f.timers().fire(CommandRefresh::kQuiet));
            f.peer->sendFrame(R"({"type": "bot_commands_updated"})");
            QTest::qWait(50); // room for a refresh, which must not start
            QCOMPARE(quietTimers(), before + 3);
            QCOMPARE(f.peer->requests("GET", "/commands").size(), 1);
            return;
        }
        // Firing the timer stands for the end of the quiet period. Three frames bring the requests
        // from 1 to 2 and not to 4.
        QVERIFY(f.timers().fire(CommandRefresh::kQuiet));
        QTRY_COMPARE(f.peer->requests("GET", "/commands").size(), 2);
        // The lambda is called inside the macro, so each retry reads the list afresh; the new
        // command appears some time after the request itself has been counted.
        QTRY_VERIFY([this] {
            const QList<composer::SlashCommand> rows = view->messageInput()->availableSlashCommands();
            return std::any_of(rows.begin(), rows.end(),
                               [](const composer::SlashCommand &c) { return c.name == QLatin1String("/forecast"); });
        }());
        // Nothing is left to fire, so the reload has not set off another one.
        QVERIFY(!f.timers().fire(CommandRefresh::kQuiet));
    }

    // Who types shows on the line right above the composer's field, under the staged files and
    // their "ready to send" line.
    void typingLine()
    {
        f.setUp(kMayAttach);
        open();
        view->attachments()->stage(PendingAttachment(QByteArray("%PDF-1.4"), QStringLiteral("minutes.pdf"),
                                                     QStringLiteral("application/pdf")));
        view->state().onTyping(Json{{"type", "typing_start"},
                                    {"channel_id", "c1"},
                                    {"user_id", "u2"},
                                    {"username", "u2"},
                                    {"display_name", "Name u2"}});
        QTRY_VERIFY(view->typingLine()->text().contains(QStringLiteral("Name u2")));
        QVERIFY(view->typingLine()->showsRow());
        // The staged file and the typing line change the layout, and their new places are settled
        // only once the pending events have run.
        QApplication::processEvents();
        // The widgets have different parents, so their own coordinates cannot be compared; mapped
        // into the view they share one origin.
        const auto rectOf = [this](const QWidget *w) { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); };
        const QWidget *ready = view->findChild<QWidget *>(QStringLiteral("chat-uploads"));
        const QWidget *strip = view->messageInput()->attachmentStrip();
        const QWidget *field = view->messageInput()->box();
        QVERIFY(ready && ready->isVisible() && strip->isVisible());
        // From top to bottom the order is ready line, staged files, typing line, field. The bottom
        // of a QRect is its last row of pixels: a widget at 0 with a height of 10 ends at 9, so
        // one that starts at 10 right beneath it passes and any overlap fails.
        const QRect typing = rectOf(view->typingLine());
        QVERIFY2(rectOf(ready).bottom() < rectOf(strip).top(), "the ready line is above the staged files");
        QVERIFY2(rectOf(strip).bottom() < typing.top(), "the typing line is under the staged files");
        QVERIFY2(typing.bottom() < rectOf(field).top(), "the typing line is above the field");
    }

    void screens()
    {
        f.setUp(kMayAttach,
                {message(QStringLiteral("m1"), QStringLiteral("me"), kBaseMs, QStringLiteral("first words")),
                 message(QStringLiteral("m2"), QStringLiteral("u2"), kBaseMs + 60000)});
        // Keeps the upload unanswered, so the staged picture and file are drawn while still
        // uploading. It is opened once both chat pictures are taken, which lets the waiting
        // answers go.
        auto gate = std::make_shared<testpeer::Gate>();
        f.peer->route("POST", "/uploads", Reply::json(200, R"({"url": "/files/a.pdf"})").heldBy(gate));
        // Makes a fresh view for a picture, waits until the messages and permissions are in, and
        // then lets the caller's function put it into the wanted state. Staging earlier would act
        // on a view that does not yet know whether files may be attached.
        const auto shot = [this](const QString &name, const std::function<void(ChatView *)> &stage) {
            testsupport::saveScreens(
                name,
                [&] {
                    auto *v =
                        new ChatView(f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")),
                                     Channel::fromJson(Json{{"id", "c1"}, {"name", "general"}}));
                    v->resize(760, 460);
                    v->show();
                    (void)QTest::qWaitFor([&] { return v->state().permissionsLoaded() && !v->state().showSkeleton(); });
                    stage(v);
                    QApplication::processEvents();
                    return v;
                },
                QSize(760, 460));
        };
        shot(QStringLiteral("chat-composer-staged"), [](ChatView *v) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(QColor(0x3a, 0x7b, 0xd5));
            QByteArray png;
            // The buffer writes straight into the byte array, so the encoded picture is in it as
            // soon as save() returns.
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            v->attachments()->stage(
                PendingAttachment(png, QStringLiteral("clipboard_image.png"), QStringLiteral("image/png")));
            PendingAttachment::Options kinds;
            kinds.isFile = true;
            v->attachments()->stage(PendingAttachment(QByteArray("%PDF-1.4"), QStringLiteral("minutes.pdf"),
                                                      QStringLiteral("application/pdf"), kinds));
            // Two people typing at once, to draw the line for more than one name. The wait at the
            // end of this function lets the line fade in fully before the picture is taken.
            v->state().onTyping(Json{{"channel_id", "c1"}, {"user_id", "u2"}});
            v->state().onTyping(Json{{"channel_id", "c1"}, {"user_id", "u3"}});
            v->composer()->setText(QStringLiteral("the minutes, and a picture"));
            (void)QTest::qWaitFor([v] { return v->typingLine()->opacity() >= 1.0; });
        });
        shot(QStringLiteral("chat-composer-editing"), [](ChatView *v) {
            v->composer()->setFocus();
            // Starts the same edit as the Up key does. m2 is newer but by another user, so m1 is
            // the one shown in the composer.
            v->editLastOwnMessage();
        });
        gate->open();
        testsupport::saveScreens(
            QStringLiteral("composer-style-help"),
            [] {
                return new StyleHelpDialog(
                    Json::array(
                        {Json{{"name", "weather"}, {"description", "Today's weather"}, {"usage", "/weather <city>"}}}),
                    true);
            },
            QSize(560, 720));
    }
};

VEBRIN_TEST(TestChatComposer)
#include "chat_composer_test.moc"
