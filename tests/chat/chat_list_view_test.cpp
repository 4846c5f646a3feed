// The message list as a user meets it: rows that hold still while older pages and new messages
// come in, the jump-to-newest button with its count, and selecting and copying text by mouse.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>

#include "chat_fixture.h"
#include "chat_view_host.h"
#include "core/chat/channel_chat_state.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/services/messaging/message_service.h"
#include "core/utils/permissions/permissions.h"
#include "core/utils/text/message_helpers.h"
#include "features/bubbles/bubble_list.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "features/composer/composer_field.h"
#include "test_context.h"
#include "test_registry.h"

using namespace chattest;

// Drives a real chat view in a window of its own and checks it from the outside, through row
// rectangles, visible ids, the clipboard and the requests the peer received. A test first calls
// f.setUp() with permissions and messages, then open(), and from there acts by simulated mouse and
// keys or by handing messages and pages straight to view->state(). Scroll offsets are measured
// from the newest message, so 0 is the bottom of the list and a larger offset lies further back.
class TestChatListView : public QObject
{
    Q_OBJECT

    Fixture f;
    // Owns the window and, as its Qt parent, the view inside; view is a plain pointer that goes
    // stale when host is reset, until the next open().
    std::unique_ptr<QWidget> host;
    ChatView *view = nullptr;

    // The default width is wide enough for drag selection; copySelection() passes 800 to get the
    // narrow behaviour.
    void open(int width = 1200, int height = 700)
    {
        // A load that times out fails inside a lambda in openChatView() and returns from that
        // lambda alone, so the failure has to be asked for here.
        view = openChatView(f, host, QSize(width, height));
        if (QTest::currentTestFailed())
            return;
        QApplication::processEvents();
    }

    ChatListView &list() { return *view->list(); }

    // Tops are in viewport coordinates and keyed by id, so two snapshots are equal when the same
    // rows sit at exactly the same height.
    QMap<QString, double> topsOf(const QStringList &ids)
    {
        QMap<QString, double> tops;
        for (const QString &id : ids)
            tops.insert(id, list().rowRect(id).top());
        return tops;
    }

    // The viewport point of character `offset` of a message's part.
    QPoint pointIn(const QString &id, chat_selection::Part part, int offset)
    {
        // The painter answers relative to the row, for the viewport's current width because
        // wrapping depends on it; adding the row's top left gives a viewport point. Callers check
        // isNull(), which is how a missing part or offset comes back.
        ChatListModel &model = *view->model();
        const auto inRow =
            list().rowPainter().pointOf(model.content(model.rowOfId(id)), list().viewport()->width(), part, offset);
        if (!inRow)
            return {};
        return (list().rowRect(id).topLeft() + *inRow).toPoint();
    }

private Q_SLOTS:
    void cleanup()
    {
        // The view was built on the fixture's session, so it has to go before tearDown(). Qt Test
        // runs cleanup() after each data row, a failed one included.
        host.reset();
        f.tearDown();
    }

    // Scrolled away from the newest message, an older page above and a new message below leave
    // every row on screen where it was, to the pixel.
    void rowsHoldStill_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("100 older messages prepended") << true;
        QTest::newRow("a message arrives while scrolled away") << false;
    }
    void rowsHoldStill()
    {
        QFETCH(bool, older);
        // Ids follow the first number: m200 to m259 here, which leaves m100 to m199 free for the
        // older page, and 60 + 100 gives the 160 checked below.
        f.setUp(3, history(200, 60), true);
        open();
        list().setOffset(400);
        QVERIFY(view->state().scrolledAway());
        const QStringList shown = list().visibleIds();
        // Guards against an empty comparison: with no visible rows both snapshots would be empty
        // maps and match whatever happened.
        QVERIFY(shown.size() >= 3);
        const auto before = topsOf(shown);
        if (older) {
            MessagePage olderPage;
            olderPage.hasMore = true;
            for (const Json &m : history(100, 100))
                olderPage.messages.append(Message::fromJson(m));
            view->state().acceptPage(olderPage, true);
            QCOMPARE(view->state().messages().size(), 160);
        } else {
            view->state().onNewMessage(message(QStringLiteral("new1"), QStringLiteral("u2"), f.now,
                                               QStringLiteral("a long new message ").repeated(20)));
            QCOMPARE(view->state().messages().size(), 61);
            QCOMPARE(view->state().unseenCount(), 1);
        }
        QApplication::processEvents();
        QCOMPARE(topsOf(shown), before);
        QCOMPARE(list().visibleIds(), shown);
    }

    // The button counts messages that arrived while scrolled away, "99+" from 100; a click brings
    // the newest message back and clears the count.
    void jumpButtonCounts_data()
    {
        QTest::addColumn<int>("arrivals");
        QTest::addColumn<QString>("badge");
        // 99 is the last count shown as a number; 150 is past the cap, so count() stays 150 while
        // the badge text stops at 99+.
        QTest::newRow("99") << 99 << QStringLiteral("99");
        QTest::newRow("150") << 150 << QStringLiteral("99+");
    }
    void jumpButtonCounts()
    {
        QFETCH(int, arrivals);
        QFETCH(QString, badge);
        f.setUp(3, history(0, 40));
        open();
        QVERIFY(!list().jumpButton()->isVisible());
        // Far enough from the newest message to bring up the button while its count is still 0,
        // for which badgeText() gives an empty text.
        list().setOffset(600);
        QVERIFY(list().jumpButton()->isVisible());
        QCOMPARE(JumpToNewestButton::badgeText(list().jumpButton()->count()), QString());
        for (int i = 0; i < arrivals; ++i)
            view->state().onNewMessage(message(QStringLiteral("n%1").arg(i), QStringLiteral("u2"), f.now + i));
        QCOMPARE(list().jumpButton()->count(), arrivals);
        QCOMPARE(JumpToNewestButton::badgeText(list().jumpButton()->count()), badge);
        // Rows added below push the newest end further away, so standing still on screen means
        // that the offset grows past 600.
        QVERIFY(list().offset() > 600); // held on the same rows
        QTest::mouseClick(list().jumpButton(), Qt::LeftButton);
        // The click scrolls with an animation; running it to its end saves the wait before the
        // offset is compared with 0.
        list().finishAnimation();
        QCOMPARE(list().offset(), 0.0);
        QVERIFY(!list().jumpButton()->isVisible());
        QCOMPARE(view->state().unseenCount(), 0);
        QVERIFY(list().visibleIds().contains(QStringLiteral("n%1").arg(arrivals - 1)));
    }

    // Dragging copies exactly what was selected: characters inside one body, or a transcript
    // across messages (the author line where the selection crosses it). A narrow window has no
    // drag selection; Ctrl+A takes every loaded message.
    void copySelection_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QString>("fromId");
        QTest::addColumn<int>("fromOffset");
        QTest::addColumn<QString>("toId");
        QTest::addColumn<int>("toOffset");
        QTest::addColumn<QString>("copied"); // "{author3}" stands for the third message's author line
        // Offsets count characters and the end is left out: in "delta epsilon" 2 is the l and 9
        // the i after "eps", which leaves "lta eps".
        QTest::newRow("inside one body") << 1200 << "b" << 2 << "b" << 9 << "lta eps";
        QTest::newRow("backwards inside one body") << 1200 << "b" << 9 << "b" << 2 << "lta eps";
        // "beta" starts at 6 in the first body and "zeta" ends at 4 in the third. The second
        // message has the same author a minute later and adds no author line; the third has
        // another author and does.
        QTest::newRow("across three messages")
            << 1200 << "a" << 6 << "c" << 4 << "beta gamma\ndelta epsilon\n{author3}\nzeta";
        QTest::newRow("narrow window: no drag selection") << 800 << "a" << 0 << "c" << 4 << "";
    }
    void copySelection()
    {
        QFETCH(int, windowWidth);
        QFETCH(QString, fromId);
        QFETCH(int, fromOffset);
        QFETCH(QString, toId);
        QFETCH(int, toOffset);
        QFETCH(QString, copied);
        f.setUp(3,
                {message("a", "u2", kBaseMs, "alpha beta gamma"), message("b", "u2", kBaseMs + 60000, "delta epsilon"),
                 message("c", "u3", kBaseMs + 120000, "zeta eta theta")});
        open(windowWidth);
        const ChatMessage &third = view->state().messages().at(2);
        copied.replace(QStringLiteral("{author3}"), third.authorDisplayName() + QLatin1Char(' ') +
                                                        messages::formatMessageTime(third.displayCreatedAt(),
                                                                                    testsupport::app().clock().now()));
        // A known text on the clipboard shows whether Ctrl+C wrote to it: the narrow row expects
        // "before" to survive.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        const QPoint from = pointIn(fromId, chat_selection::Part::body, fromOffset);
        const QPoint to = pointIn(toId, chat_selection::Part::body, toOffset);
        QVERIFY(!from.isNull() && !to.isNull());
        QTest::mousePress(list().viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(list().viewport(), to);
        QTest::mouseRelease(list().viewport(), Qt::LeftButton, {}, to);
        QTest::keyClick(&list(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), copied.isEmpty() ? QStringLiteral("before") : copied);

        // Runs for the narrow row too, where the drag selected nothing: selecting by keyboard does
        // not depend on the width.
        QTest::keyClick(&list(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&list(), Qt::Key_C, Qt::ControlModifier);
        const QString all = QApplication::clipboard()->text();
        QVERIFY2(all.startsWith(view->state().messages().at(0).authorDisplayName()), qPrintable(all));
        QVERIFY2(all.endsWith(QStringLiteral("\ndelta epsilon\n") + third.authorDisplayName() + QLatin1Char(' ') +
                              messages::formatMessageTime(third.displayCreatedAt(),
                                                          testsupport::app().clock().now()) +
                              QStringLiteral("\nzeta eta theta")),
                 qPrintable(all));
    }

    // The context menu of a message offers what the user may do with it, and each action works:
    // a reply goes out with its target, a pin reaches the server, a delete removes the message
    // once the server agrees.
    void messageActions_data()
    {
        // 3 offers a reply and 1 does not, so replying hangs on the bit worth 2. 0x40 alone brings
        // the reply as well as pin and delete, without that bit being set.
        QTest::addColumn<int>("permissions");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("run");
        QTest::newRow("a member on someone else's message")
            << 3 << "u2" << QStringList{"reply", "copy_text", "copy", "select_all"} << "reply";
        QTest::newRow("a member on their own message")
            << 3 << "me" << QStringList{"reply", "copy_text", "delete", "copy", "select_all"} << "delete";
        QTest::newRow("an administrator on someone else's message")
            << 0x40 << "u2" << QStringList{"reply", "copy_text", "pin_message", "delete", "copy", "select_all"}
            << "pin_message";
        QTest::newRow("view only: no reply") << 1 << "u2" << QStringList{"copy_text", "copy", "select_all"} << "";
        // Managing messages is its own bit; managing channels grants nothing on messages.
        QTest::newRow("manage messages alone on someone else's message")
            << int(permissions::kManageMessages) << "u2"
            << QStringList{"copy_text", "pin_message", "delete", "copy", "select_all"} << "delete";
        QTest::newRow("manage channels alone on someone else's message")
            << int(permissions::kManageChannels) << "u2" << QStringList{"copy_text", "copy", "select_all"} << "";
    }
    void messageActions()
    {
        QFETCH(int, permissions);
        QFETCH(QString, author);
        QFETCH(QStringList, actions);
        QFETCH(QString, run);
        f.setUp(permissions, {message("a", author, kBaseMs, "the message")});
        f.peer->route("PUT", "/messages/a/pin", testpeer::Reply::json(200, "{}"));
        f.peer->route("DELETE", "/messages/a", testpeer::Reply::json(200, "{}"));
        open();
        const QPoint at = list().rowRect(QStringLiteral("a")).center().toPoint();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list().viewport()->mapToGlobal(at));
        // sendEvent() returns once the event is handled, so the menu has to open without blocking;
        // it is then found by name among the list's children.
        QApplication::sendEvent(list().viewport(), &event);
        auto *menu = list().findChild<QMenu *>(QStringLiteral("chat-menu"));
        QVERIFY(menu);
        QStringList shown;
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                shown.append(action->objectName());
        QCOMPARE(shown, actions);
        // Rows with nothing to run end after the check of what is offered; the open menu goes with
        // the window, being a descendant of the list.
        if (run.isEmpty())
            return;
        QAction *action = nullptr;
        for (QAction *a : menu->actions())
            if (a->objectName() == run)
                action = a;
        QVERIFY(action);
        // trigger() runs the action without closing the menu as a click would, hence the close()
        // after it.
        action->trigger();
        menu->close();
        if (run == QLatin1String("reply")) {
            QVERIFY(view->replyBar()->isVisibleTo(view));
            QTest::keyClicks(view->composer(), QStringLiteral("answer"));
            QTest::keyClick(view->composer(), Qt::Key_Return);
            QTRY_COMPARE(f.peer->requests("POST", "/channels/c1/messages").size(), 1);
            const auto body = json::parse(f.peer->requests("POST", "/channels/c1/messages").first().body);
            QCOMPARE(body->value("reply_to_id", std::string()), std::string("a"));
            QVERIFY(!view->replyBar()->isVisibleTo(view));
        } else if (run == QLatin1String("pin_message")) {
            QTRY_COMPARE(f.peer->requests("PUT", "/messages/a/pin").size(), 1);
        } else {
            QTRY_COMPARE(f.peer->requests("DELETE", "/messages/a").size(), 1);
            // Either outcome counts as deleted: the row is gone, or it stays with a deletion time.
            // first() is reached when the id is still found, so the list is not empty then.
            QTRY_VERIFY(view->state().indexOf(QStringLiteral("a")) < 0 ||
                        view->state().messages().first().deletedAt().has_value());
        }
    }

    // The echo of a send takes its temporary row's place without a reset: the row keeps its
    // height and place, the text selected in it and the hover, all under the real id.
    void echoKeepsTheRow()
    {
        f.setUp(3, history(0, 20));
        open();
        QCOMPARE(view->state().send(QStringLiteral("my own words")), ChannelChatState::SendOutcome::queued);
        const QString tempId = view->state().messages().last().id();
        QTRY_VERIFY(!view->state().messages().last().isPending()); // posted, waiting for its echo
        QApplication::processEvents();
        // Characters 3 up to 6 of "my own words" are "own".
        const QPoint from = pointIn(tempId, chat_selection::Part::body, 3);
        const QPoint to = pointIn(tempId, chat_selection::Part::body, 6);
        QVERIFY(!from.isNull() && !to.isNull());
        QTest::mousePress(list().viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(list().viewport(), to);
        QTest::mouseRelease(list().viewport(), Qt::LeftButton, {}, to);
        QCOMPARE(list().selectedText(), QStringLiteral("own"));
        // A move after the button is up sets the hover that has to survive the echo.
        QTest::mouseMove(list().viewport(), to);
        auto *bubbles = list().findChild<bubbles::BubbleList *>();
        QVERIFY(bubbles);
        QCOMPARE(bubbles->hoveredId(), tempId);
        const QRectF before = list().rowRect(tempId);
        const QStringList shown = list().visibleIds();
        // The last row is left out because its id is about to change; its rectangle is compared
        // separately through before.
        const auto tops = topsOf(shown.mid(0, shown.size() - 1));
        // A reset tells a view to drop what it knows of the rows, so the swap of ids has to reach
        // the list as a finer change.
        QSignalSpy resets(view->model(), &QAbstractItemModel::modelReset);

        Json echo = message(QStringLiteral("real1"), QStringLiteral("me"), f.now, QStringLiteral("my own words"));
        view->state().onNewMessage(echo);
        QApplication::processEvents();
        QCOMPARE(view->state().messages().last().id(), QStringLiteral("real1"));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(list().rowRect(QStringLiteral("real1")), before);
        QVERIFY(list().rowRect(tempId).isNull());
        QCOMPARE(topsOf(shown.mid(0, shown.size() - 1)), tops);
        QCOMPARE(list().selectedText(), QStringLiteral("own"));
        QCOMPARE(bubbles->hoveredId(), QStringLiteral("real1"));
    }

    // A row's time names the day it is read on: the clock moved into the next day makes it
    // "yesterday", set back it is "today" again.
    void rowTimesFollowTheDay()
    {
        // Set before setUp(), an hour after the first message, so m2, sent two minutes in, is 58
        // minutes old and reads as today.
        f.now = kBaseMs + 3600 * 1000; // the day of the history
        f.setUp(3, history(0, 5));
        open();
        ChatListModel &model = *view->model();
        // Asks the model afresh at each call. No turn of the event loop follows the clock changes
        // below, so content() itself has to notice the new day.
        const auto timeOf = [&] { return model.content(model.rowOfId(QStringLiteral("m2"))).time; };
        const QString today = i18n::tr(QStringLiteral("today"));
        const QString yesterday = i18n::tr(QStringLiteral("yesterday"));
        QVERIFY2(timeOf().startsWith(today), qPrintable(timeOf()));
        f.now += 24 * 3600 * 1000;
        QVERIFY2(timeOf().startsWith(yesterday), qPrintable(timeOf()));
        f.now -= 24 * 3600 * 1000;
        QVERIFY2(timeOf().startsWith(today), qPrintable(timeOf()));
    }

    // A failed send shows its retry link; clicking it queues the message again.
    void retryLink()
    {
        f.setUp(3, history(0, 3));
        f.peer->route("POST", "/channels/c1/messages", testpeer::Reply::json(500, "{}"));
        open();
        QCOMPARE(view->state().send(QStringLiteral("will fail")), ChannelChatState::SendOutcome::queued);
        const QString tempId = view->state().messages().last().id();
        QTRY_VERIFY(view->state().canRetry(tempId));
        QApplication::processEvents();
        // Switched before the click, or the retry would meet the 500 again.
        f.peer->route("POST", "/channels/c1/messages", testpeer::Reply::json(200, "{}"));
        // The link sits somewhere in the row (the row painter decides where): search it.
        const QRectF row = list().rowRect(tempId);
        bool retried = false;
        // Clicks a grid from the bottom right corner, 6 px apart across and 5 px apart upwards, so
        // a link larger than one cell is hit. The scan ends as soon as the message stops being
        // failed, which keeps further clicks off the queued row.
        for (int y = int(row.bottom()) - 4; y > int(row.top()) && !retried; y -= 5) {
            for (int x = int(row.right()) - 4; x > 0 && !retried; x -= 6) {
                QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, QPoint(x, y));
                retried = !view->state().messages().last().isFailed();
            }
        }
        QVERIFY(retried);
        QTRY_VERIFY(!view->state().canRetry(tempId));
    }
};

VEBRIN_TEST(TestChatListView)
#include "chat_list_view_test.moc"
