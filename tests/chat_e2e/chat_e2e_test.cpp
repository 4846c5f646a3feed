// The channel chat through the program's real windows against the local service, signed in as
// Bob, while Ada writes from the chat driver in its own process: her messages arrive in order with
// her edits, deletes, reactions and typing; Bob's own send shows at once and its echo replaces it;
// scrolled up, Bob's rows stay where they are while the jump button counts; reopened with unread
// messages, the banner and separator stay until Bob is back at the newest; Ada's timeout of Bob
// over REST shows the banner until she lifts it. With bubbles: Ada posts markup, a reply, an image,
// a video, audio, a PDF and a poll; Bob reacts, votes, edits his own message in place and reads its
// history, opens the image and plays the video; Ada sees his reaction, vote and edit.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/navigation/navigator.h"
#include "app/root/session_root.h"
#include "channel_list_probe.h"
#include "core/api/api_config.h"
#include "core/chat/channel_chat_state.h"
#include "core/context/app_context.h"
#include "core/services/env.h"
#include "core/shell/core_health.h"
#include "core/utils/media/video_frame.h"
#include "app/root/auth_gate.h"
#include "features/auth/login_screen.h"
#include "features/bubbles/bubble_editor.h"
#include "features/bubbles/bubble_list.h"
#include "features/bubbles/bubble_view.h"
#include "features/bubbles/image_viewer.h"
#include "features/bubbles/media_cards.h"
#include "features/bubbles/reaction_popup.h"
#include "features/bubbles/video_viewer.h"
#include "features/chat/chat_banners.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "features/composer/composer_field.h"
#include "features/composer/typing_line.h"
#include "features/home/centre_switcher.h"
#include "features/home/home_screen.h"
#include "home/channel_driver.h"
#include "localsvc/second_client.h"
#include "test_registry.h"
#include "ui_input.h"
#include <QPushButton>

using testsupport::click;

using namespace svctest;

class TestChatEndToEnd : public QObject, private testsupport::ChannelDriver
{
    Q_OBJECT

    Account ada;
    Account bob;
    QString bobId, serverId, apiUrl, garden, porch;
    std::unique_ptr<SecondClient> driver; // Ada, in her own process

    QStringList shownIds() const
    {
        QStringList ids;
        for (const ChatMessage &m : chat()->state().messages())
            ids.append(m.id());
        return ids;
    }
    QString post(const QString &content)
    {
        const Raw r = request("POST", apiUrl + QStringLiteral("/channels/") + garden + QStringLiteral("/messages"),
                              Json{{"content", content.toStdString()}}, ada.access);
        return json::text(r.body.value("id", Json())).value_or(QString());
    }
    int eventsOf(const char *type) const
    {
        return int(std::count_if(driver->events.begin(), driver->events.end(),
                                 [type](const Json &e) { return e.value("event", std::string()) == type; }));
    }
    // The events of `type` Ada heard, for a failure's message.
    QString heardOf(const char *type) const
    {
        QStringList heard;
        for (const Json &e : driver->events)
            if (e.value("event", std::string()) == type)
                heard << json::dump(e);
        return QStringLiteral("Ada heard %1 %2 event(s): %3")
            .arg(heard.size())
            .arg(QString::fromLatin1(type), heard.join(QStringLiteral(", ")));
    }
    // Ada writes in `channel` (the garden by default) and waits until the service took it; the id
    // is the one her own socket heard.
    QString say(const QString &content, const QString &channel = QString())
    {
        const int before = eventsOf("sent");
        Json line{{"cmd", "send"}, {"content", content}};
        if (!channel.isEmpty())
            line["channel_id"] = channel;
        driver->command(line);
        if (!spinUntil([&] { return eventsOf("sent") > before; }, kPatienceMs))
            return {};
        if (!channel.isEmpty() && channel != garden)
            return QStringLiteral("sent");
        const std::optional<Json> heard = driver->waitFor("new_message", "content", content);
        return heard ? json::text(heard->value("id", Json())).value_or(QString()) : QString();
    }
    // Ada's command and the event that answers it.
    std::optional<Json> ask(const Json &line, const char *answer)
    {
        const int before = eventsOf(answer);
        driver->command(line);
        std::optional<Json> found;
        spinUntil(
            [&] {
                if (eventsOf(answer) <= before)
                    return false;
                for (auto it = driver->events.rbegin(); it != driver->events.rend(); ++it)
                    if (it->value("event", std::string()) == answer) {
                        found = *it;
                        return true;
                    }
                return false;
            },
            kPatienceMs);
        return found;
    }
    void startDriver()
    {
        driver = std::make_unique<SecondClient>();
        QVERIFY2(driver->start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(driver->signIn(fx->base(), ada, Json{{"community_url", apiUrl}, {"channel_id", garden}}));
    }

    const ChatMessage *shown(const QString &id) const
    {
        for (const ChatMessage &m : chat()->state().messages())
            if (m.id() == id)
                return &m;
        return nullptr;
    }

    // Ada's server with the garden; Bob joined it; Bob signed in with the garden open. False (with
    // the check that failed) when it did not get there.
    [[nodiscard]] bool openGarden(int messagesBefore = 0)
    {
        ada = fx->signUp(QStringLiteral("ada"));
        bob = fx->signUp(QStringLiteral("bob"));
        bobId = fx->userId(bob);
        std::tie(serverId, apiUrl) = makeCommunity(ada, QStringLiteral("Tea Room"));
        garden = makeChannel(apiUrl, ada, QStringLiteral("garden"));
        porch = makeChannel(apiUrl, ada, QStringLiteral("porch"));
        joinCommunity(apiUrl, ada, bob);
        request("POST", fx->base() + QStringLiteral("/me/servers/") + serverId, Json::object(), bob.access);
        for (int i = 0; i < messagesBefore; ++i)
            post(QStringLiteral("earlier message %1").arg(i));

        [&] {
            QVERIFY(signIn(bob));
            QVERIFY(openChannel(serverId, garden));
            QVERIFY(spinUntil([this, messagesBefore] { return chat()->state().messages().size() == messagesBefore; }));
            startDriver();
        }();
        return !QTest::currentTestFailed();
    }

    // The viewport point at the centre of the first piece of `kind` in the row of `id`, scrolled
    // into view first; null when the row has none.
    QPoint pieceOf(const QString &id, bubbles::PieceKind kind)
    {
        ChatListView *list = chat()->list();
        list->reveal(id, false);
        // The rows around measured first, as a pointer's hit test does: a newer row whose picture
        // came in is measured anew there, and moves this one.
        list->visibleIds();
        auto *bubbleList = list->findChild<bubbles::BubbleList *>();
        ChatListModel &model = *chat()->model();
        const QRectF row = list->rowRect(id);
        const auto placed = bubbleList->painter().place(model.content(model.rowOfId(id)), int(row.width()));
        for (const bubbles::Piece &p : placed.layout->pieces)
            if (p.kind == kind)
                return (row.topLeft() + QPointF(0, placed.top) + p.rect.center()).toPoint();
        return {};
    }
    void hover(QPoint at)
    {
        QWidget *viewport = chat()->list()->viewport();
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QString upload(const QString &path, const char *name, const char *type, const char *placeholder)
    {
        const auto done = ask(Json{{"cmd", "upload"},
                                   {"path", path},
                                   {"file_name", name},
                                   {"content_type", type},
                                   {"content", placeholder}},
                              "uploaded");
        if (!done || done->value("result", std::string()) != "ok")
            return {};
        const QString url = json::text(done->value("url", Json())).value_or(QString());
        const std::optional<Json> heard = driver->waitFor("new_message", "attachment_url", url);
        return heard ? json::text(heard->value("id", Json())).value_or(QString()) : QString();
    }

private Q_SLOTS:
    void init() { QVERIFY(startService()); }
    void cleanup()
    {
        driver.reset();
        stopService();
    }

    void messagesBothWays()
    {
        QVERIFY(openGarden());
        const QString first = say(QStringLiteral("first"));
        const QString second = say(QStringLiteral("second"));
        const QString third = say(QStringLiteral("third"));
        QVERIFY(!first.isEmpty() && !second.isEmpty() && !third.isEmpty());
        QVERIFY(spinUntil([&] { return shownIds() == QStringList{first, second, third}; }, kPatienceMs));

        const auto edited = ask(Json{{"cmd", "edit"}, {"message_id", second}, {"content", "second, edited"}}, "edited");
        QVERIFY(edited && edited->value("ok", false));
        QVERIFY(spinUntil([&] { return shown(second) && shown(second)->content() == QLatin1String("second, edited"); },
                          kPatienceMs));
        const auto reacted = ask(Json{{"cmd", "react"}, {"message_id", first}, {"emoji", "👍"}}, "reacted");
        QVERIFY(reacted && reacted->value("count", qint64(0)) == 1);
        QVERIFY(spinUntil([&] { return chat()->state().reactionsOf(first).size() == 1; }, kPatienceMs));
        const auto deleted = ask(Json{{"cmd", "delete"}, {"message_id", third}}, "deleted");
        QVERIFY(deleted && deleted->value("ok", false));
        QVERIFY(spinUntil([&] { return !shown(third) || shown(third)->deletedAt().has_value(); }, kPatienceMs));

        // Ada typing shows under Bob's list by her name.
        QVERIFY(ask(Json{{"cmd", "typing"}}, "typed"));
        TypingLine *typing = chat()->typingLine();
        QVERIFY(spinUntil([&] { return typing->showsRow() && typing->text().contains("ada"); }, kPatienceMs));

        // Bob's send shows at once, pending, and the echo takes its place.
        ComposerField *composer = chat()->composer();
        composer->setFocus();
        QTest::keyClicks(composer, QStringLiteral("hello from bob"));
        QTest::keyClick(composer, Qt::Key_Return);
        const ChatMessage &mine = chat()->state().messages().last();
        QCOMPARE(mine.content(), QStringLiteral("hello from bob"));
        QVERIFY(mine.id().startsWith(QLatin1String("temp_")));
        QVERIFY(chat()->list()->visibleIds().contains(mine.id()));
        QVERIFY(spinUntil(
            [&] {
                const ChatMessage &last = chat()->state().messages().last();
                return !last.id().startsWith(QLatin1String("temp_")) &&
                       last.content() == QLatin1String("hello from bob");
            },
            10000));
        QCOMPARE(std::count_if(chat()->state().messages().begin(), chat()->state().messages().end(),
                               [](const ChatMessage &m) { return m.content() == QLatin1String("hello from bob"); }),
                 1);
    }

    void bubblesBothWays()
    {
        QVERIFY(openGarden());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(QColor(0x3a, 0x7b, 0xd5));
        QVERIFY(picture.save(dir.filePath("garden.png")));
        const auto write = [&](const char *name, const QByteArray &bytes) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        QVERIFY(write("notes.pdf", "%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n"));
        // Real media when ffmpeg is here (the video is then played); bytes of the right name else.
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        const bool realMedia =
            !ffmpeg.isEmpty() &&
            QProcess::execute(ffmpeg, {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                                       "-t", "2", "-pix_fmt", "yuv420p", dir.filePath("clip.mp4")}) == 0 &&
            QProcess::execute(ffmpeg, {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "2",
                                       dir.filePath("talk.ogg")}) == 0;
        if (!realMedia) {
            QVERIFY(write("clip.mp4", QByteArray(4096, '\0')));
            QVERIFY(write("talk.ogg", QByteArray(4096, '\0')));
        }

        const QString markup = say(QStringLiteral("**Tea** at *four*, `kettle` on"));
        QVERIFY(!markup.isEmpty());
        driver->command(Json{{"cmd", "send"}, {"content", "I will bring scones"}, {"reply_to_id", markup}});
        QVERIFY(driver->waitFor("new_message", "content", QStringLiteral("I will bring scones")));
        const QString image = upload(dir.filePath("garden.png"), "garden.png", "image/png", "[Image]");
        const QString video = upload(dir.filePath("clip.mp4"), "clip.mp4", "video/mp4", "[Video]");
        const QString audio = upload(dir.filePath("talk.ogg"), "talk.ogg", "audio/ogg", "[Audio]");
        const QString pdf = upload(dir.filePath("notes.pdf"), "notes.pdf", "application/pdf", "[File]");
        QVERIFY(!image.isEmpty() && !video.isEmpty() && !audio.isEmpty() && !pdf.isEmpty());
        const auto polled =
            ask(Json{{"cmd", "poll"}, {"question", "Tea or coffee?"}, {"options", Json::array({"Tea", "Coffee"})}},
                "polled");
        QVERIFY(polled);
        const QString poll = json::text(polled->value("message_id", Json())).value_or(QString());
        QVERIFY(!poll.isEmpty());
        QVERIFY(spinUntil([&] { return shown(poll) && shown(pdf); }, kPatienceMs));
        using bubbles::PieceKind;
        QVERIFY(spinUntil([&] { return !pieceOf(markup, PieceKind::text).isNull(); }, kPatienceMs));
        // The four uploads came as one burst: the image's bubble draws them all, the picture and the
        // video as a grid, then the audio and file rows.
        QVERIFY(spinUntil([&] { return !pieceOf(image, PieceKind::videoBox).isNull(); }, kPatienceMs));
        QVERIFY(!pieceOf(image, PieceKind::image).isNull());
        QVERIFY(!pieceOf(image, PieceKind::audioRow).isNull());
        QVERIFY(!pieceOf(image, PieceKind::fileRow).isNull());

        // Bob reacts through the bar's reaction menu; Ada hears it.
        auto reacted = std::make_shared<QStringList>(); // the observer may outlive a failed check
        fx->service->setRequestObserver(
            [reacted](const localsvc::HttpRequest &request, const localsvc::HttpResponse &answer) {
                if (request.path.endsWith("/reactions"))
                    reacted->append(QString::fromLatin1(request.method + ' ' + request.path + ' ') +
                                    QString::number(answer.status));
            });
        ChatListView *list = chat()->list();
        auto *bubbleList = list->findChild<bubbles::BubbleList *>();
        hover(pieceOf(markup, PieceKind::text));
        QCOMPARE(bubbleList->hoveredId(), markup);
        QVERIFY(bubbleList->actionBar() && bubbleList->actionBar()->isVisible());
        click(bubbleList->actionBar()->button(bubbles::Action::react));
        ReactionPopup *menu = nullptr;
        QVERIFY(spinUntil(
            [&] { return (menu = list->viewport()->findChild<ReactionPopup *>("reaction-menu")) != nullptr; }));
        menu->findChild<QToolButton *>(QStringLiteral("reaction-0"))->click();
        // Bob's own answer first: a failure then says whether the reaction was not taken or Ada
        // did not hear it.
        QVERIFY2(spinUntil([&] { return !pieceOf(markup, PieceKind::reactionChip).isNull(); }, kPatienceMs),
                 qPrintable(markup + QStringLiteral(" | ") + reacted->join(QStringLiteral(", "))));
        QVERIFY2(driver->waitFor("reactions", "message_id", markup), qPrintable(heardOf("reactions")));

        // Bob votes on the poll card; Ada reads the count.
        QVERIFY(spinUntil([&] { return !pieceOf(poll, PieceKind::pollBar).isNull(); }, kPatienceMs));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pieceOf(poll, PieceKind::pollBar));
        QVERIFY(spinUntil(
            [&] {
                const auto counts = ask(Json{{"cmd", "poll_get"}, {"message_id", poll}}, "poll");
                return counts && counts->value("counts", Json::object()).value("Tea", qint64(0)) == 1;
            },
            kPatienceMs));

        // Bob edits his own message in place; Ada hears the edit and Bob reads the history.
        ComposerField *composer = chat()->composer();
        composer->setFocus();
        QTest::keyClicks(composer, QStringLiteral("see you there"));
        QTest::keyClick(composer, Qt::Key_Return);
        QString mine;
        QVERIFY(spinUntil(
            [&] {
                const ChatMessage &last = chat()->state().messages().last();
                mine = last.id();
                return !mine.startsWith(QLatin1String("temp_")) && last.content() == QLatin1String("see you there");
            },
            10000));
        hover(pieceOf(mine, PieceKind::text));
        QVERIFY(bubbleList->actionBar() && bubbleList->actionBar()->button(bubbles::Action::edit));
        click(bubbleList->actionBar()->button(bubbles::Action::edit));
        bubbles::BubbleEditor *editor = bubbleList->editor();
        QVERIFY(editor);
        editor->field()->setPlainText(QStringLiteral("see you there at four"));
        click(editor->saveButton());
        QVERIFY(driver->waitFor("message_updated", "content", QStringLiteral("see you there at four")));
        QVERIFY(spinUntil([&] { return !bubbleList->editor() && !pieceOf(mine, PieceKind::editedMark).isNull(); },
                          kPatienceMs));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pieceOf(mine, PieceKind::editedMark));
        bubbles::EditHistoryDialog *history = nullptr;
        QVERIFY(spinUntil([&] {
            history = chat()->window()->findChild<bubbles::EditHistoryDialog *>();
            return history && !history->isLoading();
        }));
        QVERIFY(history->shownTexts().contains(QStringLiteral("see you there")));
        history->close();

        // The image opens in the viewer.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pieceOf(image, PieceKind::image));
        bubbles::ImageViewer *viewer = nullptr;
        QVERIFY(spinUntil([&] { return (viewer = chat()->window()->findChild<bubbles::ImageViewer *>()) != nullptr; }));
        viewer->close();

        // The video plays in place, then in the fullscreen viewer.
        if (!realMedia || !media::mediaPlayerAvailable())
            QSKIP("playing the video needs ffmpeg (to make the clip) and libmpv");
        // The upload's address has no extension: the message's kind makes the row's player.
        QPointer<bubbles::InlineVideoView> inlineView;
        QVERIFY(
            spinUntil([&] { return bool(inlineView = list->viewport()->findChild<bubbles::InlineVideoView *>()); }));
        QTest::mouseClick(inlineView, Qt::LeftButton);
        QVERIFY(
            spinUntil([&] { return inlineView && (inlineView->video().isPlaying() || inlineView->video().failed()); },
                      kPatienceMs));
        QVERIFY(!inlineView->video().failed());
        QTest::mouseClick(inlineView->fullscreenButton(), Qt::LeftButton);
        QVERIFY(!inlineView->video().isPlaying());
        bubbles::VideoViewer *player = nullptr;
        QVERIFY(spinUntil([&] { return (player = chat()->window()->findChild<bubbles::VideoViewer *>()) != nullptr; }));
        QVERIFY(spinUntil([&] { return player->video().isPlaying() || player->video().failed(); }, kPatienceMs));
        QVERIFY(!player->video().failed());
        player->close();
    }

    void scrolledUpRowsStayAndCount()
    {
        QVERIFY(openGarden(60));
        ChatListView &list = *chat()->list();
        list.setOffset(500);
        const QStringList visible = list.visibleIds();
        QMap<QString, double> before;
        for (const QString &id : visible)
            before.insert(id, list.rowRect(id).top());
        QVERIFY(!say(QStringLiteral("while away 1")).isEmpty());
        QVERIFY(!say(QStringLiteral("while away 2")).isEmpty());
        QVERIFY(spinUntil([&] { return list.jumpButton()->count() == 2; }, kPatienceMs));
        QVERIFY(list.jumpButton()->isVisible());
        for (const QString &id : visible)
            QCOMPARE(list.rowRect(id).top(), before.value(id));
        QTest::mouseClick(list.jumpButton(), Qt::LeftButton);
        list.finishAnimation();
        QVERIFY(!list.jumpButton()->isVisible());
        QCOMPARE(chat()->state().messages().last().content(), QStringLiteral("while away 2"));
    }

    // Messages that came while Bob read another channel: reopening the garden shows the banner
    // and the separator above the first of them; they stay while he reads up and go once he is
    // back at the newest.
    void reopenWithUnread()
    {
        QVERIFY(openGarden(5));
        QVERIFY(testsupport::clickChannelRow(home(), porch));
        QVERIFY(spinUntil([this] { return chat() && chat()->state().channel().id == porch; }, 10000));
        home()->centre()->finishAnimation();
        for (int i = 0; i < 30; ++i)
            QVERIFY(!say(QStringLiteral("while you were out, part %1 of a longer story").arg(i), garden).isEmpty());

        QVERIFY(testsupport::clickChannelRow(home(), garden));
        QVERIFY(spinUntil(
            [this] { return chat() && chat()->state().channel().id == garden && !chat()->state().showSkeleton(); },
            10000));
        home()->centre()->finishAnimation();
        QVERIFY(spinUntil([this] { return chat()->state().messages().size() == 35; }, kPatienceMs));
        // Every message written while Bob was in the porch is unread, and the divider sits above the first.
        QCOMPARE(chat()->state().unreadAtOpen(), 30);
        const int separator = chat()->state().unreadSeparatorIndex();
        QCOMPARE(separator, 5);
        QVERIFY(chat()->banner()->isVisibleTo(chat()));

        ChatListView &list = *chat()->list();
        list.setOffset(std::min(600.0, list.maxOffset()));
        QVERIFY(chat()->state().scrolledAway());
        QVERIFY(chat()->banner()->isVisibleTo(chat()));
        QCOMPARE(chat()->state().unreadSeparatorIndex(), separator);
        list.setOffset(0);
        QVERIFY(spinUntil([this] { return !chat()->banner()->isVisibleTo(chat()); }));
        QCOMPARE(chat()->state().unreadSeparatorIndex(), -1);
    }

    void timeoutOverRest()
    {
        QVERIFY(openGarden());
        const QString url = apiUrl + QStringLiteral("/members/") + bobId + QStringLiteral("/timeout");
        QCOMPARE(request("POST", url, Json{{"duration_seconds", 600}, {"reason", "calm down"}}, ada.access).status,
                 200);
        QVERIFY(spinUntil([this] { return chat()->timeoutBanner() != nullptr; }, 10000));
        QVERIFY(!chat()->composer()->isVisibleTo(chat()));
        QCOMPARE(request("DELETE", url, std::nullopt, ada.access).status, 200);
        QVERIFY(spinUntil([this] { return chat()->timeoutBanner() == nullptr; }, 10000));
        QVERIFY(chat()->composer()->isVisibleTo(chat()));
    }
};

VEBRIN_TEST(TestChatEndToEnd)
#include "chat_e2e_test.moc"
