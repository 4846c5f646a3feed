// The poll dialog (the order of its refusals, a "/poll" draft, edit mode, the add and remove
// buttons, and a new poll posted to the local service), the bot options dialog (the argument text
// prefilled, the number filter, both errors at once), the window drop target (synthetic drops,
// the last claim, a dialog on top), the typing line and the attachment strip; pictures of each.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>

#include "kit/controls/toasts/motion.h"
#include "composer_fixture.h"
#include "core/composer/attachment_intake.h"
#include "core/l10n/translations.h"
#include "core/services/messaging/message_actions.h"
#include "features/composer/attachment_strip.h"
#include "features/composer/bot_options_dialog.h"
#include "features/composer/drop_target.h"
#include "features/composer/message_input_commands.h"
#include "features/composer/poll_dialog.h"
#include "features/composer/typing_line.h"
#include "test_registry.h"

using namespace composertest;
using testsupport::await;

namespace {

// Keeps the order of the fields, since pollEdit compares the list with the poll's options by
// position.
QStringList visibleTexts(const QList<QLineEdit *> &fields)
{
    QStringList out;
    for (QLineEdit *f : fields)
        out << f->text();
    return out;
}

Poll pollOf(const char *json)
{
    return Poll::fromJson(Json::parse(json));
}

// Sends a drag of `files` over `window` and, when `drop`, drops it; whether the drag was taken.
bool dragFiles(QWidget *window, const QList<QUrl> &files, bool drop)
{
    // The drag and drop events hold just a pointer to the mime data, so it has to outlive every
    // event sent below.
    QMimeData mime;
    mime.setUrls(files);
    const QPoint at = window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    // Read straight after the enter event, so the returned value tells whether the drag was taken,
    // not what became of the drop. Qt creates these events as not accepted, so a window that
    // ignores the drag gives false.
    const bool taken = enter.isAccepted();
    if (drop) {
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &dropped);
    } else {
        // A drag that isn't dropped still has to end, or the next call would start with the
        // previous drag in progress.
        QDragLeaveEvent leave;
        QApplication::sendEvent(window, &leave);
    }
    return taken;
}

// An 8 by 8 red bitmap. A BMP file begins with the letters "BM", and pastedImages uses that prefix
// to pick out this row.
QByteArray bmpBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// Writes the dialog's answer to `out` once the user has chosen. Until then the optional stays
// empty, so the caller can tell "not answered yet" from a false answer. The shared pointer is
// taken by value and lives in the coroutine, so the target is still there if the test returns
// early.
QCoro::Task<> askInto(QWidget *parent, qint64 count, std::optional<std::chrono::seconds> length,
                      std::shared_ptr<std::optional<bool>> out)
{
    auto asking = confirmGroupTimeout(parent, count, length, composer::ModerationGroup{QStringLiteral("r1"), "Mods"});
    *out = co_await std::move(asking);
}

} // namespace

// The class has no fields, so a slot builds what it needs itself. Qt Test runs the slots in the
// order of their declaration, and a slot whose name ends in _data fills the rows for the slot it
// is named after.
class TestComposerDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the other slots. Many checks below read visibility straight after an
    // event, without waiting, so nothing may still be fading in or out at that moment.
    void initTestCase() { motion::setAnimationsEnabled(false); }

    // Submits the same dialog twice: first with the question empty, which must keep it open, then
    // with the question filled in, which must give a result.
    void pollRefusalsInOrder()
    {
        CreatePollDialog dialog(std::nullopt, std::nullopt);
        dialog.show();
        // With two options there is nothing to remove; adding a third gives a remove button to all
        // three rows.
        QCOMPARE(dialog.optionFields().size(), 2);
        QVERIFY(dialog.removeButtons().isEmpty());
        QTest::mouseClick(dialog.addButton(), Qt::LeftButton);
        QCOMPARE(dialog.removeButtons().size(), 3);
        QCOMPARE(dialog.optionFields()[2]->placeholderText(), QStringLiteral("Option 3"));
        // The blank middle option is no error: it is dropped, and the result below holds just A
        // and B.
        const QStringList options{"A", "  ", "B"};
        for (int i = 0; i < 3; ++i)
            QTest::keyClicks(dialog.optionFields()[i], options[i]);
        // An empty question is refused before the options are counted.
        QTest::mouseClick(dialog.submitButton(), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.problemLabel()->text(), QStringLiteral("Add a question"));
        // The usage text goes with a refused "/poll" draft, as in pollFromDraft; this dialog was
        // opened without one.
        QVERIFY(!dialog.usageLabel()->isVisible());
        // Typing in the question field takes the refusal away before the next submit. The spaces
        // around the text are trimmed, so " Lunch? " comes out as "Lunch?".
        QTest::keyClicks(dialog.questionField(), QStringLiteral(" Lunch? "));
        QVERIFY(!dialog.problemLabel()->isVisible());
        dialog.durationBox()->setCurrentIndex(4); // 1 hour
        // Clicks near the left edge, on the box itself. A check box reacts only over its indicator
        // and label, and the centre of a wide one may lie beyond both.
        QTest::mouseClick(dialog.multipleBox(), Qt::LeftButton, {}, QPoint(6, dialog.multipleBox()->height() / 2));
        QTest::mouseClick(dialog.submitButton(), Qt::LeftButton);
        // QVERIFY leaves the slot when it fails, so the optional is not dereferenced below unless
        // it holds a result.
        QVERIFY(dialog.result());
        QCOMPARE(dialog.result()->question, QStringLiteral("Lunch?"));
        QCOMPARE(dialog.result()->options, (QStringList{"A", "B"}));
        QCOMPARE(dialog.result()->durationSecs, std::optional<qint64>(3600));
        QVERIFY(dialog.result()->multiple);
    }

    // A draft that breaks the limit is refused as soon as the dialog opens, without a submit, and
    // none of its options are cut off.
    void pollFromDraft()
    {
        // Eleven options are one more than the limit of 10, the smallest draft that is refused for
        // having too many.
        QStringList eleven;
        for (int i = 1; i <= 11; ++i)
            eleven << QString::number(i);
        CreatePollDialog dialog(std::nullopt, PollDraft{QStringLiteral("Q"), eleven});
        dialog.show();
        QCOMPARE(dialog.optionFields().size(), 11);
        QVERIFY(dialog.addButton()->isHidden());
        QCOMPARE(dialog.problemLabel()->text(), QStringLiteral("A poll can have at most 10 options"));
        QVERIFY(dialog.usageLabel()->isVisible());
        QCOMPARE(dialog.usageLabel()->text(), i18n::tr(QStringLiteral("cmd_poll_usage")));
        // Takes a function that builds a dialog, so the pictures come from a separate one, with a
        // draft of a single option, and the dialog tested above is left alone.
        testsupport::saveScreens(
            QStringLiteral("composer-poll-dialog"),
            [] {
                return new CreatePollDialog(std::nullopt,
                                            PollDraft{QStringLiteral("Lunch?"), {QStringLiteral("Pizza")}});
            },
            QSize(460, 520));
    }

    // Follows option ids through an edit: an option that stays keeps its id, a removed one takes
    // its id with it, and a new one has none.
    void pollEdit()
    {
        const Poll poll = pollOf(R"({"id":"p1","question":"Tea?","multiple":true,"options":[)"
                                 R"({"id":"o1","text":"Green"},{"id":"o2","text":"Black"}]})");
        CreatePollDialog dialog(poll, std::nullopt);
        dialog.show();
        // An edit offers neither the multiple choice box nor the duration, and the result below
        // accordingly has no duration.
        QVERIFY(dialog.multipleBox()->isHidden() && dialog.durationBox()->isHidden());
        QCOMPARE(visibleTexts(dialog.optionFields()), (QStringList{"Green", "Black"}));
        // The new third row starts empty. Removing row 1 takes out "Black" with its id o2, and the
        // new row moves up from index 2 to index 1, where "C" is typed.
        QTest::mouseClick(dialog.addButton(), Qt::LeftButton);
        QTest::mouseClick(dialog.removeButtons()[1], Qt::LeftButton);
        QTest::keyClicks(dialog.optionFields()[1], QStringLiteral("C"));
        QTest::mouseClick(dialog.submitButton(), Qt::LeftButton);
        QVERIFY(dialog.result());
        // "Green" is still o1, while the empty second id marks "C" as an option that the poll
        // doesn't have yet.
        QCOMPARE(dialog.result()->optionIds, (QList<std::optional<QString>>{QStringLiteral("o1"), std::nullopt}));
        QVERIFY(!dialog.result()->durationSecs);
        testsupport::saveScreens(
            QStringLiteral("composer-poll-dialog-edit"), [&poll] { return new CreatePollDialog(poll, std::nullopt); },
            QSize(460, 520));
    }

    // The group timeout's question names the group and the length in the dialog and counts the
    // members it reaches; its button confirms, Cancel does not. A lift asks without a length.
    void groupTimeoutConfirmation_data()
    {
        QTest::addColumn<qint64>("lengthSecs"); // 0: a lift
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("action");
        // The title shows the length in short form: 3600 seconds read as 1h, and 600 in the next
        // row as 10m.
        QTest::newRow("timeout confirmed") << qint64(3600) << true << "Time out @Mods for 1h?"
                                           << "Time out";
        QTest::newRow("timeout cancelled") << qint64(600) << false << "Time out @Mods for 10m?"
                                           << "Time out";
        QTest::newRow("lift confirmed") << qint64(0) << true << "Lift the timeout on @Mods?"
                                        << "Lift timeout";
    }
    void groupTimeoutConfirmation()
    {
        QFETCH(qint64, lengthSecs);
        QFETCH(bool, confirmed);
        QFETCH(QString, title);
        QFETCH(QString, action);
        QWidget parent;
        parent.resize(640, 420);
        parent.show();
        // A column can't leave the length out, so 0 seconds stands for a lift here and is turned
        // into an empty optional.
        const auto length = lengthSecs ? std::optional(std::chrono::seconds(lengthSecs)) : std::nullopt;
        auto answer = std::make_shared<std::optional<bool>>();
        // Started but not awaited: the answer comes from the click further down, and waiting for
        // it here would never get that far.
        auto asking = askInto(&parent, 3, length, answer);
        QDialog *dialog = nullptr;
        // The assignment is part of the condition, so `dialog` is set by the time the wait ends.
        // Looking by object name works in any language.
        QTRY_VERIFY((dialog = parent.findChild<QDialog *>(QStringLiteral("group_timeout_dialog"))) &&
                    dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("group_timeout_title"))->text(), title);
        // The 3 is the member count given to askInto; the body text must end a sentence with it.
        QVERIFY(
            dialog->findChild<QLabel *>(QStringLiteral("group_timeout_body"))->text().contains(QLatin1String(": 3.")));
        auto *act = dialog->findChild<QPushButton *>(QStringLiteral("group_timeout_confirm"));
        QCOMPARE(act->text(), action);
        // The slot runs once for each row, but one row is enough for the picture.
        if (QTest::currentDataTag() == QLatin1String("timeout confirmed"))
            saveLive(QStringLiteral("composer-group-timeout"), dialog);
        QPushButton *cancel = nullptr;
        // The cancel button is looked up by its translated text, while the confirm button has an
        // object name.
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == i18n::tr(QStringLiteral("cancel")))
                cancel = b;
        QVERIFY(cancel);
        QTest::mouseClick(confirmed ? act : cancel, Qt::LeftButton);
        QTRY_VERIFY(answer->has_value());
        // The first star goes through the shared pointer and the second through the optional,
        // which is known to be filled by now.
        QCOMPARE(**answer, confirmed);
        // findChild also finds hidden children, so this waits until the dialog is destroyed or
        // taken from its parent, not merely closed.
        QTRY_VERIFY(!parent.findChild<QDialog *>(QStringLiteral("group_timeout_dialog")));
    }

    // Posts through the program's own services, then reads the result back with plain requests, so
    // the check doesn't rest on the program's own reading of messages.
    void pollIsPosted()
    {
        ServiceFixture fx;
        // Has to come before BotServer, whose constructor already sends requests to the service.
        QVERIFY(fx.started);
        BotServer s(fx);
        poll_form::Result result;
        result.question = QStringLiteral("Lunch?");
        result.options = {QStringLiteral("Pizza"), QStringLiteral("Soup")};
        result.durationSecs = 300;
        QVERIFY(await(sendNewPoll(s.session().messageActions(), CommunityTarget::atUrl(s.api), result, s.general)));
        const Raw messages =
            request("GET", s.api + QStringLiteral("/channels/%1/messages").arg(s.general), std::nullopt, s.ada.access);
        // The message stands for the poll; the question lives in the poll itself.
        const Json *list = json::member(messages.body, "messages");
        // The channel belongs to a server created for this test, so the poll's message must be the
        // only one in it.
        QVERIFY(list && list->is_array() && list->size() == 1);
        QCOMPARE(json::text((*list)[0]["content"]).value_or(QString()), QStringLiteral("[Poll]"));
        const QString id = json::text((*list)[0]["id"]).value_or(QString());
        const Raw poll =
            request("GET", s.api + QStringLiteral("/messages/%1/poll").arg(id), std::nullopt, s.ada.access);
        QCOMPARE(poll.status, 200);
        // Searches the whole reply as text, which leaves the layout of the poll open, and prints
        // that reply when the question isn't found.
        QVERIFY2(poll.body.dump().find("Lunch?") != std::string::npos, poll.body.dump().c_str());
    }

    void botOptions()
    {
        // Two required options, city and where, surround an optional number from 1 to 7; units is
        // optional too and has a fixed choice.
        const BotCommand command = BotCommand::fromJson(Json::parse(
            R"({"name":"weather","bot_name":"Weatherly","description":"The sky","options":[)"
            R"({"name":"city","type":"string","required":true},{"name":"days","type":"integer","min":1,"max":7},)"
            R"({"name":"where","type":"channel","required":true},{"name":"units","type":"string","choices":[{"name":"Metric","value":"c"}]}]})"));
        CommandOptionCatalog catalog;
        catalog.channels = {{QStringLiteral("c1"), QStringLiteral("general"), QStringLiteral("text")}};
        // The argument text goes to the first option, city, and the number field stays empty.
        BotOptionsDialog dialog(command, catalog, QStringLiteral("Paris"));
        dialog.show();
        QCOMPARE(dialog.textField(QStringLiteral("city"))->text(), QStringLiteral("Paris"));
        QVERIFY(dialog.textField(QStringLiteral("days"))->text().isEmpty());
        QCOMPARE(dialog.textField(QStringLiteral("days"))->placeholderText(), QStringLiteral("Between 1 and 7"));
        // The filter drops the letter but lets digits and the minus sign through in any place, so
        // "1a-2" becomes "1-2". That isn't a number, and submitting has to catch it.
        QTest::keyClicks(dialog.textField(QStringLiteral("days")), QStringLiteral("1a-2"));
        QCOMPARE(dialog.textField(QStringLiteral("days"))->text(), QStringLiteral("1-2"));
        // An optional choice has an extra first entry for no value. The required channel picker
        // has none: its index 0 is already the channel c1, as the end of this slot shows.
        QCOMPARE(dialog.picker(QStringLiteral("units"))->itemText(0), QStringLiteral("Leave empty"));
        QTest::mouseClick(dialog.runButton(), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.errorLabel(QStringLiteral("days"))->text(), QStringLiteral("A whole number"));
        QCOMPARE(dialog.errorLabel(QStringLiteral("where"))->text(), QStringLiteral("This one is required"));
        QVERIFY(dialog.errorLabel(QStringLiteral("days"))->isVisible());
        // Changing one option clears only its own error.
        dialog.textField(QStringLiteral("days"))->clear();
        QTest::keyClicks(dialog.textField(QStringLiteral("days")), QStringLiteral("3"));
        QVERIFY(!dialog.errorLabel(QStringLiteral("days"))->isVisible());
        QVERIFY(dialog.errorLabel(QStringLiteral("where"))->isVisible());
        testsupport::saveScreens(
            QStringLiteral("composer-bot-options"),
            [&] { return new BotOptionsDialog(command, catalog, QStringLiteral("Paris")); }, QSize(420, 480));
        dialog.picker(QStringLiteral("where"))->setCurrentIndex(0);
        // Setting the index from code doesn't emit activated, which Qt keeps for a choice made by
        // the user, so the test emits it itself.
        dialog.picker(QStringLiteral("where"))->activated(0);
        QTest::mouseClick(dialog.runButton(), Qt::LeftButton);
        QVERIFY(dialog.values());
        // The days go out as the number 3, not as text, and units, never chosen, is left out
        // altogether.
        QCOMPARE(QString::fromStdString(dialog.values()->dump()),
                 QStringLiteral(R"({"city":"Paris","days":3,"where":"c1"})"));
    }

    void dropTarget()
    {
        QWidget window;
        window.resize(800, 600);
        auto *target = new WindowDropTarget(&window);
        window.show();
        const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))};
        // Without a claim nothing shows and a drop is ignored.
        QVERIFY(!dragFiles(&window, files, true));
        QVERIFY(!target->isOver());

        // Records which claim received a drop, so that a drop handled by the wrong view would show
        // up as a wrong entry.
        QStringList got;
        auto *channel =
            new WindowDropClaim(target,
                                {[&got](const QList<QUrl> &f) { got << QStringLiteral("channel:%1").arg(f.size()); },
                                 QStringLiteral("#general"), false},
                                &window);
        // The claim was made with false as its last value, so it refuses files until
        // setEnabled(true).
        QVERIFY(!dragFiles(&window, files, true)); // the channel may not attach files
        channel->setEnabled(true);
        QVERIFY(dragFiles(&window, files, false));
        QVERIFY(!target->isOver() && !target->overlay()->isVisible()); // left without a drop
        // The direct-message view claims before the channel view goes.
        auto *dm = new WindowDropClaim(
            target, {[&got](const QList<QUrl> &) { got << QStringLiteral("dm"); }, QStringLiteral("Ada"), true},
            &window);
        // Removing the older claim must not disturb the newer one: the overlay below has to show
        // "Ada".
        delete channel;
        QMimeData mime;
        mime.setUrls(files);
        // The events are sent by hand here, since dragFiles leaves no room between enter and drop
        // to look at the overlay.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        QVERIFY(target->overlay()->isVisible());
        QCOMPARE(target->overlay()->label(), QStringLiteral("Ada"));
        saveLive(QStringLiteral("composer-drop-overlay"), &window);
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &dropped);
        // One entry also proves that the refused drops and the drag that left never reached the
        // channel's handler.
        QCOMPARE(got, QStringList{QStringLiteral("dm")});
        QVERIFY(!target->overlay()->isVisible());

        // A dialog on top switches the target off.
        QDialog dialog(&window);
        dialog.setModal(true);
        dialog.show();
        QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
        QVERIFY(!dragFiles(&window, files, true));
        // Still the single entry from before, so the drop under the dialog was not delivered.
        QCOMPARE(got.size(), 1);
        dialog.close();
        delete dm;
        QVERIFY(!target->claims().active());
    }

    // The height is checked while empty, while someone types and when empty again, as a line that
    // grew or shrank would shift its neighbours in a layout.
    void typingLine()
    {
        TypingLine line;
        line.resize(400, 16);
        line.show();
        QCOMPARE(line.height(), 16);
        QVERIFY(!line.showsRow());
        // The flag doesn't change the wording: Ada with false and Helper with true are joined in
        // the same way.
        line.setTypers({{false, QStringLiteral("Ada")}, {true, QStringLiteral("Helper")}});
        QCOMPARE(line.text(), QStringLiteral("Ada and Helper are typing..."));
        QCOMPARE(line.height(), 16);
        testsupport::saveScreens(
            QStringLiteral("composer-typing-line"),
            [] {
                auto *l = new TypingLine;
                l->setTypers({{false, QStringLiteral("Ada")}, {false, QStringLiteral("Grace")}});
                return l;
            },
            QSize(400, 16));
        line.setTypers({});
        QVERIFY(!line.showsRow());
        QCOMPARE(line.height(), 16);
    }

    void pastedImages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::newRow("a bitmap becomes PNG") << bmpBytes() << "clipboard_image.png";
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        QTest::newRow("a JPEG keeps its format") << jpeg << "clipboard_image.jpeg";
        // Bytes in no known format are still attached, under the png name.
        QTest::newRow("unknown bytes are named png") << QByteArray("not an image") << "clipboard_image.png";
    }
    void pastedImages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        const std::optional<PendingAttachment> a = await(intake::pastedImage(bytes));
        QVERIFY(a);
        QCOMPARE(a->name, name);
        // The png name alone doesn't prove a conversion, as the row with unknown bytes has it too.
        // Only the bitmap row passes both conditions, and its bytes must now really be PNG.
        if (name.endsWith(QLatin1String("png")) && bytes.startsWith("BM"))
            QCOMPARE(media::detectFileFormat(a->bytes), QStringLiteral("png"));
        // Empty bytes give no attachment at all.
        QVERIFY(!await(intake::pastedImage({})));
    }

    void localFiles()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 2000 bytes lie between the two limits used below: 4096 lets the file in and 1000 refuses
        // it.
        file.write(QByteArray(2000, 'x'));
        // Closing writes out what is still buffered, so the full size is on disk before the file
        // is read.
        file.close();
        const intake::FileOutcome small = await(intake::localFile(file.fileName(), 4096));
        QVERIFY(small.attachment);
        QVERIFY(small.attachment->isFile);
        QCOMPARE(small.attachment->bytes.size(), 2000);
        const intake::FileOutcome large = await(intake::localFile(file.fileName(), 1000));
        QVERIFY(!large.attachment);
        QVERIFY2(large.refusal.contains(QStringLiteral("notes.txt")), qPrintable(large.refusal));
        // The argument is the number already attached: with 9 there is room for a tenth, with 10
        // there is none and the refusal names the limit.
        QVERIFY(!intake::refusalToAdd(9));
        const std::optional<QString> full = intake::refusalToAdd(10);
        QVERIFY(full && full->contains(QStringLiteral("10")));
    }

    void attachmentStrip()
    {
        testsupport::SessionFixture fx;
        QImage image(80, 40, QImage::Format_RGB32);
        image.fill(QColor(0x4CAF50));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The GIF has an address but no bytes, and its chip reads "GIF" instead of the name x.gif.
        PendingAttachment::Options gifOptions;
        gifOptions.remoteUrl = QStringLiteral("https://media.example/a.gif");
        PendingAttachment::Options fileOptions;
        fileOptions.isFile = true;
        PendingAttachment uploading(png, QStringLiteral("shot.png"));
        uploading.uploading = true;
        // The checks below go by position: 0 is the picture, 1 the GIF, 2 the long text turned
        // into message.txt, 3 the one still uploading.
        const QList<PendingAttachment> list{PendingAttachment(png, QStringLiteral("picture_with_a_long_name.png")),
                                            PendingAttachment({}, QStringLiteral("x.gif"), std::nullopt, gifOptions),
                                            media::textFileAttachment(QStringLiteral("long text")), uploading};
        // fx is declared first and so destroyed last, which keeps the session alive for as long as
        // the strip.
        AttachmentStrip strip(fx.app().ui().imagesPtr());
        strip.setAttachments(list);
        strip.show();
        QCOMPARE(strip.chips().size(), 4);
        QVERIFY(strip.chips()[0]->showsImage());
        QCOMPARE(strip.chips()[1]->caption(), QStringLiteral("GIF"));
        QCOMPARE(strip.chips()[2]->caption(), QStringLiteral("message.txt"));
        QVERIFY(strip.chips()[3]->uploading());
        QList<int> removed;
        connect(&strip, &AttachmentStrip::removeRequested, this, [&removed](int i) { removed << i; });
        QTest::mouseClick(strip.chips()[2]->removeButton(), Qt::LeftButton);
        // The signal carries the position of the chip in the list, here 2 for message.txt.
        QCOMPARE(removed, QList<int>{2});
        testsupport::saveScreens(
            QStringLiteral("composer-attachment-strip"),
            [&] {
                auto *s = new AttachmentStrip(fx.app().ui().imagesPtr());
                s->setAttachments(list);
                return s;
            },
            QSize(420, 100));
        // With nothing attached the strip hides itself, without its owner doing so.
        strip.setAttachments({});
        QVERIFY(strip.isHidden());
    }
};

VEBRIN_TEST(TestComposerDialogs)
#include "composer_dialogs_test.moc"
