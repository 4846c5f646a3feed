// The composer through the program's real windows against the local service: Ada, the owner,
// writes in the garden while Bob listens from the chat driver in his own process. Ada completes
// Bob's name, pastes a picture and sends both with one Enter; her own list shows the mention and
// the picture and Bob receives them. She times him out through the command form, sees the notice,
// the service records the timeout and Bob's own send is refused. Ada also sends a GIF from the
// composer's GIF button and a poll through the poll dialog, and runs the scripted bot's command
// from the composer: its private answer shows only to her, its button answers everyone.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/toasts/motion.h"
#include "kit/navigation/navigator.h"
#include "app/root/session_root.h"
#include "channel_list_probe.h"
#include "core/api/api_config.h"
#include "core/bubbles/bubble_layout.h"
#include "core/chat/channel_chat_state.h"
#include "core/chat/chat_attachments.h"
#include "core/context/app_context.h"
#include "core/services/env.h"
#include "core/shell/core_health.h"
#include "app/root/auth_gate.h"
#include "features/auth/login_screen.h"
#include "features/bubbles/bubble_list.h"
#include "features/bubbles/bubble_row_painter.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "features/composer/attachment_strip.h"
#include "features/composer/autocomplete_overlay.h"
#include "features/composer/composer_field.h"
#include "features/composer/gif_picker.h"
#include "features/composer/message_components.h"
#include "features/composer/message_input.h"
#include "features/composer/param_form_widget.h"
#include "features/composer/picker_buttons.h"
#include "features/composer/poll_dialog.h"
#include "features/home/centre_switcher.h"
#include "features/home/home_screen.h"
#include "home/channel_driver.h"
#include "localsvc/second_client.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace svctest;

class TestComposerEndToEnd : public QObject, private testsupport::ChannelDriver
{
    Q_OBJECT

    Account ada, bob;
    QString bobId, serverId, apiUrl, garden;

    MessageInput *input() const { return chat() ? chat()->messageInput() : nullptr; }
    ComposerField *field() const { return chat() ? chat()->composer() : nullptr; }

    // Ada's server with the garden, Bob a member; Ada signed in here with the garden open.
    void openGarden()
    {
        ada = fx->signUp(QStringLiteral("ada"));
        bob = fx->signUp(QStringLiteral("bob"));
        bobId = fx->userId(bob);
        std::tie(serverId, apiUrl) = makeCommunity(ada, QStringLiteral("Tea Room"));
        garden = makeChannel(apiUrl, ada, QStringLiteral("garden"));
        joinCommunity(apiUrl, ada, bob);

        QVERIFY(signIn(ada));
        QVERIFY(openChannel(serverId, garden));
    }

    void typeInto(QWidget *w, const QString &text) { QTest::keyClicks(w, text); }

    // Bob in the chat driver, listening in the garden.
    void startBob(SecondClient &b)
    {
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(b.signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", garden}}));
    }

    // Bob's "new_message" events so far.
    static QList<Json> heardBy(const SecondClient &b)
    {
        QList<Json> heard;
        for (const Json &e : b.events)
            if (e.value("event", std::string()) == "new_message")
                heard.append(e);
        return heard;
    }

    // The laid-out bubble of the row of `id` in Ada's list, scrolled into view; null while the
    // list does not have it.
    std::shared_ptr<const bubbles::BubbleLayout> bubbleOf(const QString &id)
    {
        ChatListModel &model = *chat()->model();
        if (model.rowOfId(id) < 0)
            return nullptr;
        ChatListView *list = chat()->list();
        list->reveal(id, false);
        auto *bubbleList = list->findChild<bubbles::BubbleList *>();
        if (!bubbleList)
            return nullptr;
        return bubbleList->painter().place(model.content(model.rowOfId(id)), int(list->rowRect(id).width())).layout;
    }
    static bool hasPiece(const bubbles::BubbleLayout &l, bubbles::PieceKind kind)
    {
        return std::any_of(l.pieces.begin(), l.pieces.end(),
                           [kind](const bubbles::Piece &p) { return p.kind == kind; });
    }

    // Types "hi @" until the member list shows (the members load after the view) and takes Bob's
    // row with Down and Tab.
    void mentionBob()
    {
        QVERIFY(spinUntil([this] {
            input()->setText(QString());
            typeInto(field(), QStringLiteral("hi @"));
            return input()->mentionOverlay()->isVisible() && input()->mentionOverlay()->rows().size() >= 2;
        }));
        AutocompleteOverlay *list = input()->mentionOverlay();
        int bobRow = -1;
        for (int i = 0; i < list->rows().size(); ++i)
            if (list->rows()[i].title == QLatin1String("bob"))
                bobRow = i;
        QVERIFY(bobRow >= 0);
        for (int i = 0; i < bobRow; ++i)
            QTest::keyClick(field(), Qt::Key_Down);
        QTest::keyClick(field(), Qt::Key_Tab);
        QCOMPARE(field()->text(), QStringLiteral("hi @bob "));
    }

    // A generated picture on the clipboard, pasted with Ctrl+V: staged as a chip and uploaded.
    void pastePicture()
    {
        QImage picture(24, 16, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixelColor(x, y, QColor::fromHsv((x * 15) % 360, 200, 100 + y * 8));
        auto *mime = new QMimeData;
        mime->setImageData(picture);
        QApplication::clipboard()->setMimeData(mime);
        QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(spinUntil([this] { return chat()->attachments()->pending().size() == 1; }));
        QCOMPARE(input()->attachmentStrip()->chips().size(), 1);
        QVERIFY(input()->attachmentStrip()->chips().first()->showsImage());
        QVERIFY(spinUntil([this] { return !chat()->attachments()->isUploading(); }, kPatienceMs));
    }

private Q_SLOTS:
    void initTestCase() { motion::setAnimationsEnabled(false); }
    void init() { QVERIFY(startService()); }
    void cleanup()
    {
        stopService();
        QApplication::clipboard()->clear();
    }

    void mentionAndPictureThenTimeout()
    {
        openGarden();
        SecondClient b;
        startBob(b);
        QApplication::setActiveWindow(nav.get());
        field()->setFocus(Qt::MouseFocusReason);

        // "hi @", Bob taken with Tab, a picture pasted, then one Enter sends both.
        mentionBob();
        pastePicture();
        QCOMPARE(field()->text(), QStringLiteral("hi @bob "));
        QTest::keyClick(field(), Qt::Key_Return);

        // Bob hears the line, then the message that carries the picture.
        QList<Json> heard;
        QVERIFY(spinUntil([&] { return (heard = heardBy(b)).size() >= 2; }, kPatienceMs));
        QCOMPARE(json::text(heard[0]["content"]).value_or(QString()).trimmed(), QStringLiteral("hi @bob"));
        QVERIFY2(!json::text(heard[1]["attachment_url"]).value_or(QString()).isEmpty(), heard[1].dump().c_str());
        QVERIFY(spinUntil([this] { return chat()->attachments()->pending().isEmpty() && field()->text().isEmpty(); }));
        QVERIFY(!input()->attachmentStrip()->isVisible());

        // Ada's own list shows the line with Bob's name as a mention, and the picture.
        const QString lineId = json::text(heard[0]["id"]).value_or(QString());
        const QString pictureId = json::text(heard[1]["id"]).value_or(QString());
        std::shared_ptr<const bubbles::BubbleLayout> line, pictured;
        QVERIFY(spinUntil(
            [&] {
                line = bubbleOf(lineId);
                pictured = bubbleOf(pictureId);
                return line && pictured &&
                       (hasPiece(*line, bubbles::PieceKind::image) || hasPiece(*pictured, bubbles::PieceKind::image));
            },
            kPatienceMs));
        // "@bob" is a run of its own, drawn on the mention's background.
        const auto mentionRun = [](const bubbles::TextBlock &t) {
            return std::any_of(t.formats.begin(), t.formats.end(), [&t](const QTextLayout::FormatRange &f) {
                return t.plain.mid(f.start, f.length) == QLatin1String("@bob") &&
                       f.format.background().style() != Qt::NoBrush;
            });
        };
        QVERIFY(std::any_of(line->blocks.begin(), line->blocks.end(), mentionRun));

        // "/timeout " opens the form; Bob and an hour go in; Enter runs it.
        typeInto(field(), QStringLiteral("/timeout "));
        QVERIFY(spinUntil([this] { return input()->paramForm() != nullptr; }));
        ParamFormWidget *form = input()->paramForm();
        typeInto(form->box(0), QStringLiteral("bob"));
        QTest::keyClick(form->box(0), Qt::Key_Tab);
        typeInto(form->box(1), QStringLiteral("1h"));
        QTest::keyClick(form->box(1), Qt::Key_Return);
        QVERIFY(spinUntil([this] { return input()->notice()->isVisible(); }, kPatienceMs));
        QVERIFY2(input()->notice()->text().endsWith(QLatin1String(" is timed out.")),
                 qPrintable(input()->notice()->text()));
        QVERIFY(!input()->notice()->property("error").toBool());

        const Raw members = request("GET", apiUrl + QStringLiteral("/members"), std::nullopt, ada.access);
        bool recorded = false;
        for (const Json &m : members.body.value("members", Json::array()))
            if (json::text(m.value("user_id", Json())) == bobId)
                recorded = m.value("timed_out_until", Json()).is_string();
        QVERIFY(recorded);
        b.command(Json{{"cmd", "send"}, {"content", "let me talk"}});
        const auto sent = b.waitFor("sent");
        QVERIFY(sent);
        QCOMPARE(json::text((*sent)["result"]), QStringLiteral("timed_out"));
    }

    void gifPollAndBotCommand()
    {
        openGarden();
        SecondClient b;
        startBob(b);
        QApplication::setActiveWindow(nav.get());
        field()->setFocus(Qt::MouseFocusReason);

        // The composer's GIF button opens the picker; a tile is staged and Enter sends it.
        QTest::mouseClick(input()->pickers()->gifButton(), Qt::LeftButton);
        GifPickerSheet *sheet = nullptr;
        QVERIFY(spinUntil([&] { return (sheet = nav->findChild<GifPickerSheet *>()) && sheet->isVisible(); }));
        QVERIFY(spinUntil([&] { return !sheet->grid()->tiles().isEmpty(); }, kPatienceMs));
        const QString gif = sheet->items().first().url;
        GifTile *tile = sheet->grid()->tiles().value(gif);
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        QVERIFY(spinUntil([this] { return chat()->attachments()->pending().size() == 1; }));
        QCOMPARE(chat()->attachments()->pending().first().uploadedUrl.value_or(QString()), gif);
        field()->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(field(), Qt::Key_Return);
        QVERIFY(b.waitFor("new_message", "attachment_url", gif));
        QVERIFY(spinUntil([this] { return chat()->attachments()->pending().isEmpty(); }));

        // The poll: "+" → "Create poll", the dialog filled in and sent.
        QTest::mouseClick(input()->plusButton(), Qt::LeftButton);
        QMenu *menu = nullptr;
        QVERIFY(spinUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                    menu = m;
            return menu != nullptr;
        }));
        menu->findChild<QAction *>(QStringLiteral("create_poll"))->trigger();
        CreatePollDialog *dialog = nullptr;
        QVERIFY(spinUntil([&] {
            dialog = chat()->window()->findChild<CreatePollDialog *>();
            return dialog && dialog->isVisible();
        }));
        typeInto(dialog->questionField(), QStringLiteral("Tea or coffee?"));
        typeInto(dialog->optionFields().at(0), QStringLiteral("tea"));
        typeInto(dialog->optionFields().at(1), QStringLiteral("coffee"));
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        const auto polled = b.waitFor("new_message", "content", QStringLiteral("[Poll]"));
        QVERIFY(polled);
        const QString messageId = json::text((*polled)["id"]).value_or(QString());
        const Raw poll = request("GET", apiUrl + QStringLiteral("/messages/") + messageId + QStringLiteral("/poll"),
                                 std::nullopt, bob.access);
        QCOMPARE(poll.status, 200);
        QCOMPARE(json::text(poll.body["poll"]["question"]), QStringLiteral("Tea or coffee?"));
        const Json options = poll.body["poll"]["options"];
        QCOMPARE(options.size(), size_t(2));
        QCOMPARE(json::text(options[0]["text"]), QStringLiteral("tea"));
        QCOMPARE(json::text(options[1]["text"]), QStringLiteral("coffee"));

        // A bot joins while the garden is open: its command reaches the slash list by itself.
        fx->service->addScriptedBot(apiUrl.section(QLatin1Char('/'), -1));
        QVERIFY(spinUntil(
            [this] {
                const QList<composer::SlashCommand> rows = input()->availableSlashCommands();
                return std::any_of(rows.begin(), rows.end(),
                                   [](const composer::SlashCommand &c) { return c.name == QLatin1String("/demo"); });
            },
            kPatienceMs));
        // "/demo " opens its form; "ephemeral" and Enter run it in the strip above the composer.
        field()->setFocus(Qt::MouseFocusReason);
        typeInto(field(), QStringLiteral("/demo "));
        QVERIFY(spinUntil([this] { return input()->paramForm() != nullptr; }));
        typeInto(input()->paramForm()->box(0), QStringLiteral("ephemeral"));
        QTest::keyClick(input()->paramForm()->box(0), Qt::Key_Return);
        MessageComponents *strip = nullptr;
        QVERIFY(spinUntil([&] { return (strip = chat()->commandStrip()) && strip->answerView()->isVisible(); },
                          kPatienceMs));
        QCOMPARE(strip->answerBody()->text(), QStringLiteral("Only you can see this answer."));
        ComponentButton *publicly = nullptr;
        for (ComponentButton *button : strip->answerRowsView()->buttons())
            if (button->component().customId() == QLatin1String("public"))
                publicly = button;
        QVERIFY(publicly);
        // Its "Tell everyone" button makes the bot answer in the garden, which Bob hears; the
        // strip closes once the bot answered in public.
        QTest::mouseClick(publicly, Qt::LeftButton);
        QVERIFY(b.waitFor("new_message", "content", QStringLiteral("Everyone can see this answer.")));
        QVERIFY(spinUntil([this] { return !chat()->commandStrip(); }, kPatienceMs));
        for (const Json &event : b.events)
            QVERIFY(event.value("content", std::string()) != "Only you can see this answer.");
    }
};

VEBRIN_TEST(TestComposerEndToEnd)
#include "composer_e2e_test.moc"
