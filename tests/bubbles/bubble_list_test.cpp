// Bubbles in the channel's message list, driven with the mouse: the action bar on the hovered
// row, reaction chips and poll options through the host, editing in place (the editor keeps its
// text until the host confirms), the edit history at 599/600 px, long presses and the sheets, and
// copying that reports only what reached the clipboard.
#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "chat/chat_fixture.h"
#include "controls/avatar/tiny_gif.h"
#include "core/api/api_config.h"
#include "core/api/ws_client.h"
#include "core/bubbles/attachment_owner.h"
#include "core/chat/channel_chat_state.h"
#include "core/context/app_context.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/crypto/sealing.h"
#include "core/crypto/secret_bytes.h"
#include "core/l10n/translations.h"
#include "core/models/channel.h"
#include "core/models/custom_emoji.h"
#include "core/models/reaction.h"
#include "core/models/user.h"
#include "core/services/app_mode.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "core/services/messaging/recent_destinations.h"
#include "core/services/voice_volumes.h"
#include "core/utils/links/share_links.h"
#include "core/utils/media/download_native.h"
#include "core/utils/media/private_files.h"
#include "core/utils/permissions/permissions.h"
#include "fake_player.h"
#include "features/bubbles/action_sheet.h"
#include "features/bubbles/bubble_list.h"
#include "features/bubbles/bubble_view.h"
#include "features/bubbles/image_viewer.h"
#include "features/bubbles/media_cards.h"
#include "features/bubbles/media_overlays.h"
#include "features/bubbles/message_dialogs.h"
#include "features/bubbles/reaction_popup.h"
#include "features/bubbles/row_pictures.h"
#include "features/bubbles/sealed_media.h"
#include "features/bubbles/video_viewer.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "features/chat/message_skeleton.h"
#include "features/profiles/profile_card.h"
#include "features/reports/report_dialog.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "screens.h"
#include "test_registry.h"

using namespace chattest;
using namespace bubbles;

#include "bubble_metatypes.h"
// QTest::addColumn and QFETCH carry values in a QVariant, which needs these declarations. They
// stand at global scope, before the class, because the test tables below have columns of both
// types.
Q_DECLARE_METATYPE(bubbles::Action)
Q_DECLARE_METATYPE(bubbles::HitKind)

namespace {

// Builds the one poll the tests share. The "No" option is fixed at one vote, so `yes` alone sets
// the shares: 7 gives 7/8 and 1/8, the figures that pollUpdatesFromTheSocket expects. Only the
// first entry of `myVotes` is used, and an empty list gives an empty array.
Json pollJson(const QStringList &myVotes, qint64 yes)
{
    return Json{{"id", "p1"},
                {"message_id", "m3"},
                {"channel_id", "c1"},
                {"author_id", "u2"},
                {"question", "Lunch?"},
                {"created_at", isoAt(kBaseMs)},
                {"options", Json::array({Json{{"id", "o1"}, {"poll_id", "p1"}, {"text", "Yes"}, {"count", yes}},
                                         Json{{"id", "o2"}, {"poll_id", "p1"}, {"text", "No"}, {"count", 1}}})},
                {"my_votes", myVotes.isEmpty() ? Json::array() : Json::array({myVotes.first().toStdString()})}};
}

// The buffer is not opened here: QImage::save hands it to an image writer, which opens a closed
// device for writing. PNG is lossless, so a pixel read back from the screen can be compared with
// the colour given here exactly.
QByteArray pngOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    return png;
}

// One solid colour over the whole picture means that scaling, cropping or rounding at a piece's
// centre cannot change the pixel a test samples there. Tests that show two pictures give the
// second one another colour to tell them apart.
testpeer::Reply pngReply(QColor colour = Qt::red)
{
    return testpeer::Reply::json(200, pngOf({48, 48}, colour)).header("Content-Type", "image/png");
}

// The poll is taken by value because a coroutine copies its parameters into its own frame; a
// reference to the caller's temporary could dangle if the task were resumed later. The host's
// callbacks have to return tasks, and this one has its result without waiting for anything.
QCoro::Task<std::optional<Poll>> pollNow(Json poll)
{
    co_return Poll::fromJson(poll);
}

// The server's yes or no to an edit, wrapped as the task the host's sendEdit must return.
QCoro::Task<bool> answer(bool ok)
{
    co_return ok;
}

// By value for the same reason as in pollNow: the callers pass temporary lists. The edits are
// handed on unchanged, so a test can feed entries with missing or malformed times to the dialog.
QCoro::Task<QList<Json>> historyOf(QList<Json> edits)
{
    co_return edits;
}

} // namespace

// Tests that need a chat build it with open, showChat or openPage and read positions through the
// helpers below. cleanup runs after each data row and takes it all down again. It also runs after
// tests that never set the fixture up, such as historyLayout, so Fixture::tearDown has to cope
// with that.
class TestBubbleList : public QObject
{
    Q_OBJECT

    Fixture f;
    // Owns the view: the ChatView is put in this widget's layout and dies with it. `view` is
    // therefore only a borrowed pointer, which must not be used after host.reset() until one of
    // the openers has assigned it again.
    std::unique_ptr<QWidget> host;
    ChatView *view = nullptr;
    // What the callbacks installed by open() were called with, in order of the calls: "m2 👍" for a
    // reaction, "p1 o1" for a vote (the poll, then the option) and "m1 new text" for an edit.
    // Tests compare the whole list, so a call made twice shows as well.
    QStringList reacted;
    QStringList voted;
    QStringList sentEdits;
    // The replies to coming edits, taken from the front. Once the list is empty an edit is
    // accepted, so {false, true} refuses the first save and accepts the second and all later ones.
    QList<bool> editAnswers;

    // Opens a channel with three messages: the user's own "m1" with a custom emoji in it, "m2" by
    // another author and "m3", which stands for a poll. `more` goes after them. Reactions, poll,
    // votes, edits and history are then answered by this class at once, while everything else
    // still goes to the session's services.
    void open(int width = 1200, int height = 700, int permissions = 3, const QList<Json> &more = {})
    {
        // The long form in which a message stores a custom emoji. The editor shows it as ":wave:"
        // and has to turn it back on saving, which editInPlaceKeepsTextUntilConfirmed checks with
        // this very text.
        const QString wave = QStringLiteral("<:wave:0123456789abcdef>");
        f.setUp(permissions, QList<Json>{message("m1", "me", kBaseMs, "mine " + wave),
                                         message("m2", "u2", kBaseMs + 60000, "theirs"),
                                         message("m3", "u2", kBaseMs + 120000, "[Poll]")} +
                                 more);
        host = std::make_unique<QWidget>();
        host->resize(width, height);
        auto *layout = new QVBoxLayout(host.get());
        // Without margins the view gets exactly the width asked for. The tests for narrow and wide
        // windows pass 800 or 1200 and expect the list to choose its sheets and menus by that
        // width.
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ChatView(f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")),
                            Channel::fromJson(Json{{"id", "c1"}, {"name", "general"}}));
        layout->addWidget(view);
        host->show();
        // On a timeout the macro returns from this helper only, not from the test that called it.
        // The permissions are waited for as well as the page, since they decide which commands the
        // action bar offers.
        QTRY_VERIFY(!view->state().showSkeleton() && view->state().permissionsLoaded());
        view->state().onReactions(QStringLiteral("m2"),
                                  {Json{{"emoji", "👍"}, {"count", 2}, {"user_ids", Json::array({"u2", "u3"})}}});
        // Starts from the session's own host and replaces single callbacks, so what a test does
        // not name keeps its real behaviour. The changed copy takes effect only with setHost
        // below.
        BubbleListHost h = BubbleList::sessionHost(f.fx->session(), view->state(), list());
        h.toggleReaction = [this](const ChatMessage &m, const QString &emoji) { reacted << m.id() + ' ' + emoji; };
        h.fetchPoll = [](QString) { return pollNow(pollJson({}, 2)); };
        // The option comes first in the call but second in the record. The answer is the poll with
        // that option as the user's vote and the "Yes" count up from 2 to 3, as a server would
        // send it after counting the vote.
        h.vote = [this](QString option, QString poll) {
            voted << poll + ' ' + option;
            return pollNow(pollJson({option}, 3));
        };
        h.sendEdit = [this](QString id, QString content) {
            sentEdits << id + ' ' + content;
            return answer(editAnswers.isEmpty() ? true : editAnswers.takeFirst());
        };
        h.loadHistory = [](QString) {
            return historyOf({Json{{"edited_at", "2024-05-01T10:00:00Z"}, {"old_content", "first"}}});
        };
        bubbles()->setHost(h);
        // Paints the rows once with the new host before the test reads positions. The poll is
        // asked for when its row is laid out, so this also starts that fetch.
        list().viewport()->update();
        QApplication::processEvents();
    }

    // The chat view of the channel set up in `f`, shown at `width` × 800 once its first page and
    // permissions are in (view is null when they never come).
    void showChat(int width)
    {
        host = std::make_unique<QWidget>();
        host->resize(width, 800);
        // The layout keeps its default margins here, unlike in open() and openPage(), so the view
        // is somewhat narrower than `width`. Tests that use this helper read positions from the
        // layout and do not rely on an exact width.
        auto *layout = new QVBoxLayout(host.get());
        view = new ChatView(f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")),
                            Channel::fromJson(Json{{"id", "c1"}, {"name", "general"}}));
        layout->addWidget(view);
        host->show();
        // A QTRY macro would leave only this helper on a timeout and let the test run on with a
        // half-loaded view. Clearing `view` passes the failure on: the callers check it with
        // QVERIFY(view) straight after the call.
        if (!QTest::qWaitFor([this] { return !view->state().showSkeleton() && view->state().permissionsLoaded(); }))
            view = nullptr;
    }

    // A chat view over `page` whose bubbles use the session's services, with `change` applied to
    // their host. `routes` runs once the peer is up, before the view asks it anything (a picture
    // the first page shows is asked for as soon as the page is in).
    void openPage(const QList<Json> &page, const std::function<void(BubbleListHost &)> &change = {},
                  const std::function<void()> &routes = {})
    {
        f.setUp(3, page);
        // The peer exists only after setUp and the view starts asking as soon as it is shown, so
        // this is the one moment when a reply for the first page's pictures can be put in place in
        // time.
        if (routes)
            routes();
        host = std::make_unique<QWidget>();
        host->resize(1200, 800);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ChatView(f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")),
                            Channel::fromJson(Json{{"id", "c1"}, {"name", "general"}}));
        layout->addWidget(view);
        host->show();
        QTRY_VERIFY(!view->state().showSkeleton() && view->state().permissionsLoaded());
        // Without a change the view keeps the host it was created with. With one, a fresh session
        // host is built, altered and installed as a whole. That happens after the first page is
        // in, so the rows have already been laid out once with the old host.
        if (change) {
            BubbleListHost h = BubbleList::sessionHost(f.fx->session(), view->state(), list());
            change(h);
            bubbles()->setHost(h);
        }
        QApplication::processEvents();
    }
    // Lays the message out at the viewport's present width, whether or not its row is on screen.
    // The layout comes back as a shared pointer, so a test can hold on to it and later tell by
    // identity whether the row was laid out anew, as otherHostsLoadOnRequest does.
    std::shared_ptr<const BubbleLayout> layoutOf(const QString &id)
    {
        ChatListModel &model = *view->model();
        return bubbles()->painter().place(model.content(model.rowOfId(id)), list().viewport()->width()).layout;
    }
    // Returns copies, which stay valid when the row is laid out again. Callers often take
    // value(0), which gives a default Piece when there is none; inside a QTRY macro that is just a
    // mismatch to try again, where at(0) would assert.
    QList<Piece> piecesOf(const QString &id, PieceKind kind)
    {
        QList<Piece> out;
        for (const Piece &p : layoutOf(id)->pieces)
            if (p.kind == kind)
                out.append(p);
        return out;
    }
    // An attachment message always comes from "u2". The placeholder text decides what kind of row
    // it becomes, since an address such as "/uploads/a1" has no extension to tell by.
    static Json upload(const QString &id, qint64 ms, const QString &placeholder, const QString &url)
    {
        Json m = message(id, QStringLiteral("u2"), ms, placeholder);
        m["attachment_url"] = url;
        return m;
    }

    ChatListView &list() { return *view->list(); }
    // Looked up on each call rather than kept, so it stays right when a test opens a second view.
    // It gives null only if the list has no such child.
    BubbleList *bubbles() { return list().findChild<BubbleList *>(); }

    // The viewport point at the centre of the first piece of `kind` in the bubble of `id`.
    QPoint pieceAt(const QString &id, PieceKind kind, const QString &text = QString())
    {
        // Pieces are measured from the bubble's origin, so the point is the row's corner plus the
        // bubble's top within the row plus the piece's centre. With a row at (0, 300), a top of 8
        // and a piece centred at (60, 20) the result is (60, 328). A null point means that no
        // piece matched, which callers test with isNull(); `text` picks one among several pieces
        // of a kind, such as one reaction chip.
        ChatListModel &model = *view->model();
        const QRectF row = list().rowRect(id);
        const auto placed = bubbles()->painter().place(model.content(model.rowOfId(id)), int(row.width()));
        for (const Piece &p : placed.layout->pieces)
            if (p.kind == kind && (text.isEmpty() || p.text == text))
                return (row.topLeft() + QPointF(0, placed.top) + p.rect.center()).toPoint();
        return {};
    }
    // The viewport point at the centre of the first hit region of `kind` in the bubble of `id`.
    QPoint hitAt(const QString &id, HitKind kind)
    {
        // The same sum as in pieceAt, over the layout's hit regions instead of its drawn pieces.
        // Tests use it where what is tapped has a hit kind of its own, such as an author's name or
        // a link inside a text.
        ChatListModel &model = *view->model();
        const QRectF row = list().rowRect(id);
        const auto placed = bubbles()->painter().place(model.content(model.rowOfId(id)), int(row.width()));
        for (const HitRegion &hit : placed.layout->hits)
            if (hit.kind == kind)
                return (row.topLeft() + QPointF(0, placed.top) + hit.rect.center()).toPoint();
        return {};
    }
    // The colour the list shows at `at` (viewport coordinates) once its rows have faded in.
    QColor shownAt(QPoint at)
    {
        // A row that is still fading in is mixed with the background, and an exact colour
        // comparison would fail. The grab paints the viewport afresh, so this does not depend on
        // an earlier repaint. pixelColor counts device pixels, so `at` fits as it is at a device
        // pixel ratio of 1.
        list().finishAnimation();
        return list().viewport()->grab().toImage().pixelColor(at);
    }
    // Fires the wait before an animation's next frame: what is left of its 30 ms by the time it
    // asked, on the manual timers.
    void nextFrame()
    {
        // The length of the pending wait is not known, so each one from 30 ms downwards is tried.
        // If 12 ms had passed when the list asked, 30 to 19 find nothing and 18 fires. Returning
        // after the first hit moves the animation by one frame at most; with no wait pending
        // nothing happens.
        for (int ms = 30; ms > 0; --ms)
            if (f.timers().fire(std::chrono::milliseconds(ms)))
                return;
    }
    static QString longText(int n)
    {
        // repeated(3) applies to the second literal alone, so the number stands once at the start
        // and the sentence three times after it. The length makes the rows tall enough for a page
        // of them to overflow the viewport.
        return QStringLiteral("line %1: ").arg(n) +
               QStringLiteral("every word of this message runs on to the end of the row and wraps ").repeated(3);
    }
    // `count` long messages "l0".. a minute apart, by two authors in turn.
    static QList<Json> longPage(int count)
    {
        QList<Json> page;
        // Odd numbers belong to "u2" and even ones to "u3", so neighbouring rows never share an
        // author. The times are a minute apart; "l29", the last of 30, is by "u2" and 29 minutes
        // after the first.
        for (int i = 0; i < count; ++i)
            page << message(QStringLiteral("l%1").arg(i), i % 2 ? "u2" : "u3", kBaseMs + i * 60000, longText(i));
        return page;
    }
    // What is wrong with where the action bar stands for the row of `id` (empty: nothing): shown,
    // inside the viewport, against the row's bubble (just above or below it) and over none of it.
    QString barTrouble(const QString &id)
    {
        // The trouble is returned as words rather than as a bool, so that a failed QCOMPARE
        // against an empty string prints which rule was broken. The checks go from the coarse to
        // the fine, and the first one that fails is the one reported.
        BubbleActionBar *bar = bubbles()->actionBar();
        if (!bar || !bar->isVisible())
            return QStringLiteral("no bar");
        const QRectF g = bar->geometry();
        if (!QRectF(list().viewport()->rect()).contains(g))
            return QStringLiteral("outside the viewport");
        const QRectF row = list().rowRect(id);
        ChatListModel &model = *view->model();
        const auto placed = bubbles()->painter().place(model.content(model.rowOfId(id)), int(row.width()));
        // The row's rectangle starts above the bubble when there is something between the two, and
        // placed.top is that distance. The bar may cover this strip; it is the bubble itself that
        // has to stay clear.
        const QRectF bubble = row.adjusted(0, placed.top, 0, 0);
        if (g.intersects(bubble))
            return QStringLiteral("over its message");
        // QRectF::intersects is false for rectangles that only share an edge, so the bar is grown
        // by 1 px up and down before asking. A bar ending at y 100 over a bubble starting at 100
        // passes, while one ending at 97 is reported as away from its row.
        if (!g.adjusted(0, -1, 0, 1).intersects(bubble))
            return QStringLiteral("away from its row");
        return {};
    }
    void moveTo(QPoint at)
    {
        // The event is sent straight to the viewport with no button pressed, together with the
        // matching global position. The hover is thus driven by the test alone, wherever the
        // system's pointer happens to be.
        QMouseEvent move(QEvent::MouseMove, at, list().viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list().viewport(), &move);
    }

private Q_SLOTS:
    // The bar's react button opens the quick reactions as a grid of colour emoji inside the window,
    // also for a message at the very top; a pick reacts and closes it.
    void reactionPopup()
    {
        open(900, 640);
        // The bar exists for the hovered row only, so the pointer has to go over the message
        // before its react button can be asked for.
        moveTo(list().rowRect("m2").center().toPoint());
        QTest::mouseClick(bubbles()->actionBar()->button(Action::react), Qt::LeftButton);
        ReactionPopup *popup = nullptr;
        // The assignment inside the condition is meant, hence the second pair of parentheses. The
        // macro evaluates it again on each try, so `popup` holds the widget found by the last one.
        QTRY_VERIFY((popup = list().viewport()->findChild<ReactionPopup *>(QStringLiteral("reaction-menu"))));
        QTRY_VERIFY(popup->isVisible());
        const QWidget *window = list().window();
        // The window's rectangle is brought to global coordinates, since the popup's frame is
        // compared in those too, here and with the button's lower edge further down.
        const QRect bounds(window->mapToGlobal(QPoint(0, 0)), window->size());
        QVERIFY2(bounds.contains(popup->frameGeometry()), "the popup runs past the window");
        QVERIFY(popup->width() > popup->height()); // rows, not one column
        // Under the button that asked for it, wherever the pointer is.
        const QToolButton *react = bubbles()->actionBar()->button(Action::react);
        QCOMPARE(popup->frameGeometry().top(), react->mapToGlobal(QPoint(0, react->height())).y());
        // One button for each quick reaction and no others. The font is checked by name because a
        // text font could draw the same characters as plain outlines.
        const QList<QToolButton *> buttons = popup->findChildren<QToolButton *>();
        QCOMPARE(buttons.size(), quickReactions().size());
        QCOMPARE(buttons.first()->font().families().value(0), QStringLiteral("Noto Color Emoji"));
        // The click ends in the toggleReaction callback of open(), which notes the message and the
        // emoji. This shows that the popup still knows the row it was opened for.
        buttons.first()->click();
        QCOMPARE(reacted, QStringList{"m2 " + quickReactions().first()});
        QTRY_VERIFY(!list().viewport()->findChild<ReactionPopup *>(QStringLiteral("reaction-menu")));
    }

    // The widgets go before the fixture, because the view and its list use the session that
    // tearDown ends. Emptying the records keeps one data row's calls out of the next. The
    // screenshot tests also call this themselves, since they build several chats within one test
    // function.
    void cleanup()
    {
        host.reset();
        f.tearDown();
        reacted.clear();
        voted.clear();
        sentEdits.clear();
        editAnswers.clear();
    }

    // Whose message it is decides the commands: "m1" is the user's own and can be edited but not
    // reported, and "m2" is the other way round. Both rows are hovered in one test, so it also
    // shows that the bar changes its buttons when it moves.
    void actionBarFollowsTheHoveredRow()
    {
        open();
        moveTo(list().rowRect("m1").center().toPoint());
        QCOMPARE(bubbles()->hoveredId(), QStringLiteral("m1"));
        BubbleActionBar *bar = bubbles()->actionBar();
        QVERIFY(bar && bar->isVisible());
        QVERIFY(bar->button(Action::edit));
        QVERIFY(!bar->button(Action::report));
        QCOMPARE(barTrouble("m1"), QString());
        moveTo(list().rowRect("m2").center().toPoint());
        // Asked for again instead of reusing the pointer, since nothing promises that the bar of
        // another row is the same object.
        bar = bubbles()->actionBar();
        QVERIFY(!bar->button(Action::edit));
        QVERIFY(bar->button(Action::report));
        QCOMPARE(barTrouble("m2"), QString());
    }

    // Offgrid there is no one to report to: the bar over another's message leaves the report out.
    void offgridBarOffersNoReport_data()
    {
        QTest::addColumn<bool>("offgrid");
        QTest::newRow("central") << false;
        QTest::newRow("offgrid") << true;
    }
    void offgridBarOffersNoReport()
    {
        QFETCH(bool, offgrid);
        open();
        if (offgrid)
            f.fx->app().mode().enterOffgrid();
        // A failed QVERIFY returns from the middle of the function. The guard puts the
        // application's mode back on that way out too, and only where it was changed.
        const auto back = qScopeGuard([this, offgrid] {
            if (offgrid)
                f.fx->app().mode().exitToCore();
        });
        moveTo(list().rowRect("m2").center().toPoint());
        BubbleActionBar *bar = bubbles()->actionBar();
        QVERIFY(bar && bar->isVisible());
        // The reply button shows that the bar is otherwise complete, so a missing report button
        // cannot be explained by an empty bar.
        QVERIFY(bar->button(Action::reply));
        // The pointer taken as a bool covers both data rows in one line: the button must exist in
        // the central mode and must be missing offgrid.
        QCOMPARE(bool(bar->button(Action::report)), !offgrid);
    }

    // The bar never covers the message it serves: above its bubble, or below it where the
    // viewport has no room above (a row at the very top).
    void barStaysClearOfItsMessage_data()
    {
        QTest::addColumn<bool>("atTop");
        QTest::newRow("newest") << false;
        QTest::newRow("top of the viewport") << true;
    }
    void barStaysClearOfItsMessage()
    {
        QFETCH(bool, atTop);
        // Thirty long messages overflow the viewport, which the second data row needs to be able
        // to scroll. Unscrolled, the newest one, "l29", is on screen with other rows above it.
        openPage(longPage(30));
        QString id = QStringLiteral("l29");
        if (atTop) {
            // Offset 0 is the newest end, so this scrolls back towards older messages, and the
            // first visible row then lies at the viewport's upper edge. The check on its top makes
            // sure that the case is the one meant: with 40 px or more above the row the bar could
            // simply stand there.
            list().setOffset(400);
            QApplication::processEvents();
            const QStringList shown = list().visibleIds();
            QVERIFY(!shown.isEmpty());
            id = shown.first();
            QVERIFY(list().rowRect(id).top() < 40); // no room for the bar above it
        }
        const QRectF row = list().rowRect(id);
        // A row cut off at the top has a negative y, and a point near its real top would lie
        // outside the viewport. The larger of top and 0 avoids that: a top of -25 gives y 8, a top
        // of 300 gives 308.
        moveTo(QPointF(row.center().x(), std::max(row.top(), 0.0) + 8).toPoint());
        QCOMPARE(bubbles()->hoveredId(), id);
        QCOMPARE(barTrouble(id), QString());
    }

    // The list moving under a resting pointer takes the hover and the bar to the row now under
    // the pointer: a scroll, a new message at the bottom, a row growing.
    void barFollowsTheListUnderTheRestingPointer_data()
    {
        QTest::addColumn<QString>("move");
        QTest::newRow("scroll") << QStringLiteral("scroll");
        QTest::newRow("new message") << QStringLiteral("message");
        QTest::newRow("height change") << QStringLiteral("height");
    }
    void barFollowsTheListUnderTheRestingPointer()
    {
        QFETCH(QString, move);
        openPage(longPage(30));
        const QRectF start = list().rowRect(QStringLiteral("l27"));
        // A point 10 px into the row, well inside it. This is the only mouse move the test sends;
        // all that happens to the hover afterwards has to come from the list itself.
        const QPoint pointer = QPointF(start.center().x(), start.top() + 10).toPoint();
        moveTo(pointer);
        QCOMPARE(bubbles()->hoveredId(), QStringLiteral("l27"));
        const QRect before = bubbles()->actionBar()->geometry();
        // Two and a half rows rather than a whole number, so that among rows of like height the
        // pointer does not come to rest on the same spot of another row.
        if (move == QLatin1String("scroll"))
            list().setOffset(list().offset() + start.height() * 2.5);
        else if (move == QLatin1String("message"))
            view->state().onNewMessage(message("l30", "u2", kBaseMs + 30 * 60000, longText(30)));
        else
            view->state().onReactions(QStringLiteral("l29"),
                                      {Json{{"emoji", "👍"}, {"count", 1}, {"user_ids", Json::array({"u2"})}},
                                       Json{{"emoji", "🎉"}, {"count", 1}, {"user_ids", Json::array({"u2"})}}});
        QTRY_VERIFY(!list().rowRect(QStringLiteral("l27")).contains(start)); // the rows moved
        // Works out the row under the pointer from the rows' rectangles alone, without asking the
        // bubbles what they think is hovered. It gives an empty id where no visible row contains
        // the point.
        const auto under = [this, pointer] {
            for (const QString &id : list().visibleIds())
                if (list().rowRect(id).contains(pointer))
                    return id;
            return QString();
        };
        // Both sides are evaluated again on each try, so the comparison also holds while the list
        // is still settling and the row under the pointer changes.
        QTRY_COMPARE(bubbles()->hoveredId(), under());
        QTRY_COMPARE(barTrouble(under()), QString());
        // Without this a bar that never moved could pass where the same row happened to stay under
        // the pointer. Each of the three moves shifts the rows, so the bar has to end up
        // elsewhere.
        QVERIFY(bubbles()->actionBar()->geometry() != before);
    }

    void chipsAndOptionsGoThroughTheHost()
    {
        open();
        const QPoint chip = pieceAt("m2", PieceKind::reactionChip);
        QVERIFY(!chip.isNull());
        // The point is the centre of the chip as laid out, and the click goes through the viewport
        // like a user's. The toggle then arrives at the callback of open(), which notes it but
        // changes no state, so the chip keeps its count of 2.
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, chip);
        QCOMPARE(reacted, QStringList{"m2 👍"});

        // The poll is fetched once when its row is first laid out; a vote redraws it with its answer.
        QTRY_VERIFY(!pieceAt("m3", PieceKind::pollBar).isNull());
        // pieceAt gives the first bar, which belongs to option "o1". The vote callback notes the
        // call and returns the poll with that option as the user's own.
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, pieceAt("m3", PieceKind::pollBar));
        QTRY_COMPARE(voted, QStringList{"p1 o1"});
        ChatListModel &model = *view->model();
        // The lambda is called within the macro, so the layout is fetched afresh on each try. A
        // layout kept from before the vote would never show the selected flag.
        QTRY_VERIFY([&] {
            const auto placed =
                bubbles()->painter().place(model.content(model.rowOfId("m3")), list().viewport()->width());
            for (const Piece &p : placed.layout->pieces)
                if (p.kind == PieceKind::pollBar && (p.flags & kSelected))
                    return true;
            return false;
        }());

        // A reaction arriving from the server redraws the chip's count and re-measures the row.
        view->state().onReactions(QStringLiteral("m2"),
                                  {Json{{"emoji", "👍"}, {"count", 3}, {"user_ids", Json::array({"u2", "u3", "me"})}},
                                   Json{{"emoji", "🔥"}, {"count", 1}, {"user_ids", Json::array({"me"})}}});
        QTRY_VERIFY(!pieceAt("m2", PieceKind::reactionChip, QStringLiteral("🔥")).isNull());
    }

    // The bar's commands that reach the server, through the confirmation or report dialog where
    // there is one: `button` is what the user clicks in it; no method means nothing is sent.
    void barCommandsReachTheServer_data()
    {
        QTest::addColumn<int>("permissions");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("pinnedBefore");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("outcome"); // the report dialog's text key, or the notice's
        // The tests use 3 as the ordinary member's permissions. Pinning, and deleting a message of
        // another author, need the right to manage messages on top of it; deleting the own "m1"
        // does not, which "delete own" shows by staying with 3.
        const int manage = 3 | int(permissions::kManageMessages);
        QTest::newRow("pin") << manage << "m2" << false << Action::pin << "" << 200 << QByteArray("PUT")
                             << "/messages/m2/pin"
                             << "";
        QTest::newRow("unpin") << manage << "m2" << true << Action::pin << "" << 200 << QByteArray("DELETE")
                               << "/messages/m2/pin"
                               << "";
        QTest::newRow("pin refused") << manage << "m2" << false << Action::pin << "" << 403 << QByteArray("PUT")
                                     << "/messages/m2/pin"
                                     << "action_failed";
        QTest::newRow("delete own") << 3 << "m1" << false << Action::remove << "delete-confirm-delete" << 200
                                    << QByteArray("DELETE") << "/messages/m1"
                                    << "";
        QTest::newRow("delete as manager") << manage << "m2" << false << Action::remove << "delete-confirm-delete"
                                           << 200 << QByteArray("DELETE") << "/messages/m2"
                                           << "";
        QTest::newRow("delete cancelled")
            << 3 << "m1" << false << Action::remove << "delete-confirm-cancel" << 200 << QByteArray() << "/messages/m1"
            << "";
        QTest::newRow("report") << 3 << "m2" << false << Action::report << "report-submit" << 200 << QByteArray("POST")
                                << "/reports"
                                << "report_submitted";
        // The same click as in the row before, answered with 409. The dialog then has to name that
        // case with its own text key instead of a general failure.
        QTest::newRow("report twice") << 3 << "m2" << false << Action::report << "report-submit" << 409
                                      << QByteArray("POST") << "/reports"
                                      << "report_already_submitted";
    }
    void barCommandsReachTheServer()
    {
        QFETCH(int, permissions);
        QFETCH(QString, id);
        QFETCH(bool, pinnedBefore);
        QFETCH(Action, action);
        QFETCH(QString, button);
        QFETCH(int, status);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, outcome);
        // Opened with the row's own permissions, since these decide whether the bar offers to pin
        // or remove the message at all.
        open(1200, 700, permissions);
        QTRY_VERIFY(view->state().permissionsLoaded());
        const QByteArray answer = status == 200 ? QByteArray("{}") : QByteArray(R"({"error":"no"})");
        // Both messages answer to both verbs with the same status, so a request for the wrong
        // message gets an answer too. It is the wait for the exact method and path further down
        // that tells them apart.
        for (const char *verb : {"PUT", "DELETE"}) {
            f.peer->route(verb, "/messages/m1", testpeer::Reply::json(status, answer));
            f.peer->route(verb, "/messages/m2", testpeer::Reply::json(status, answer));
            f.peer->route(verb, "/messages/m2/pin", testpeer::Reply::json(status, answer));
        }
        f.peer->route("POST", "/reports", testpeer::Reply::json(status, answer));
        // Puts the message in the pinned state the way the socket would, without a request of the
        // user's own. The same Action::pin button then has to unpin, so that one action covers
        // both directions.
        if (pinnedBefore)
            view->state().onRawFrame(
                Json{{"type", "message_pinned"}, {"message", {{"id", "m2"}, {"channel_id", "c1"}}}});
        QApplication::processEvents();

        moveTo(list().rowRect(id).center().toPoint());
        BubbleActionBar *bar = bubbles()->actionBar();
        QVERIFY(bar && bar->isVisible());
        QVERIFY(bar->button(action));
        // Installed and spied on before the click, because a notice that came before the spy
        // existed would be lost.
        ToastMessenger *toasts = ToastMessenger::install(host->window());
        QSignalSpy shown(toasts, &ToastMessenger::toastShown);
        QTest::mouseClick(bar->button(action), Qt::LeftButton);

        // A QPointer, because a sent report closes its dialog and with it the object: the pointer
        // turns null by itself, and the test waits for that. The spy is made only for reports, as
        // there is no dialog to watch in the other rows.
        QPointer<reports::ReportDialog> report;
        std::unique_ptr<QSignalSpy> refusedSpy;
        // Removing and reporting go through a dialog inside the window, which must be there as
        // soon as the click returns. Pinning has none, so for pins the request follows from the
        // click directly.
        if (action == Action::remove) {
            auto *confirm = host->findChild<DeleteConfirmDialog *>();
            QVERIFY(confirm && confirm->isVisible());
            QVERIFY(confirm->width() >= kConfirmDialogMinWidth); // its title fits the window's bar
            QTest::mouseClick(confirm->findChild<QPushButton *>(button), Qt::LeftButton);
        } else if (action == Action::report) {
            report = host->findChild<reports::ReportDialog *>();
            QVERIFY(report && report->isVisible());
            QCOMPARE(report->selectedReason(), QStringLiteral("spam")); // spam unless chosen otherwise
            refusedSpy = std::make_unique<QSignalSpy>(report.data(), &reports::ReportDialog::refused);
            // The blanks around the text serve two checks: the request must carry the text
            // trimmed, while a refused dialog must still show it just as it was typed.
            report->detailsField()->setPlainText(QStringLiteral("  again and again  "));
            QTest::mouseClick(report->findChild<QPushButton *>(button), Qt::LeftButton);
        }

        // The cancelled deletion. The events are processed first so that a request started by
        // mistake would have its chance to go out, and then neither the peer nor the list may show
        // any change.
        if (method.isEmpty()) {
            QApplication::processEvents();
            QVERIFY(f.peer->requests("DELETE", path).isEmpty());
            QVERIFY(view->state().indexOf(id) >= 0);
            return;
        }
        QVERIFY(f.peer->waitForRequests(method, path, 1));
        // A successful pin ends in the opposite of where it began: true after "pin", false after
        // "unpin". The state is read through QTRY_COMPARE because the answer arrives after the
        // request has been counted.
        if (action == Action::pin && status == 200)
            QTRY_COMPARE(view->state().messages().at(view->state().indexOf(id)).isPinned(), !pinnedBefore);
        // A refusal has two sides: one notice with the row's text, and a message that is pinned or
        // not just as before. Waiting for the notice first makes sure that the answer is in when
        // the state is read.
        if (action == Action::pin && status != 200) {
            QTRY_COMPARE(shown.size(), 1);
            QCOMPARE(shown.at(0).at(0).toString(), i18n::tr(outcome));
            QCOMPARE(view->state().messages().at(view->state().indexOf(id)).isPinned(), pinnedBefore);
        }
        // Either ending counts: the message leaves the list or stays in it marked as deleted. The
        // index is tested first, since a missing message has a negative one and at() must not be
        // called with that.
        if (action == Action::remove)
            QTRY_VERIFY(view->state().indexOf(id) < 0 ||
                        view->state().messages().at(view->state().indexOf(id)).deletedAt());
        if (action == Action::report) {
            // The report must say what it is about even if the message later goes, so besides the
            // target it is checked for the channel, the author and an excerpt of the text.
            const Json body = Json::parse(f.peer->requests(method, path).constFirst().body.toStdString());
            QCOMPARE(body.value("target_type", ""), "message");
            QCOMPARE(body.value("target_id", ""), "m2");
            QCOMPARE(body.value("reason", ""), "spam");
            QCOMPARE(body.value("details", ""), "again and again");
            QCOMPARE(body["context"].value("channel_id", ""), "c1");
            QCOMPARE(body["context"].value("author_id", ""), "u2");
            QCOMPARE(body["context"].value("content_excerpt", ""), "theirs");
            if (status == 200) {
                // Sent: the dialog closes, and the window beneath says so.
                QTRY_VERIFY(!report);
                QTRY_VERIFY(!shown.isEmpty());
                QCOMPARE(shown.constLast().at(0).toString(), i18n::tr(outcome));
            } else {
                // Refused: the dialog stays, with what was typed, and says why.
                QTRY_COMPARE(refusedSpy->size(), 1);
                QCOMPARE(refusedSpy->at(0).at(0).toString(), QString(outcome));
                QVERIFY(report && report->isVisible() && !report->submitting());
                QCOMPARE(report->detailsField()->toPlainText(), QStringLiteral("  again and again  "));
            }
        }
    }

    // A message's link, the user's own pins and a thread started from a message: the link goes
    // to the clipboard with its note, pins for oneself follow the server's list and answers, and
    // the thread is named from the message (cut to 100 units), started from it, and opened.
    void linkOwnPinsAndThreadFromAMessage()
    {
        // Longer than the limit for a thread's name, so the suggested name has to be cut: 120
        // characters go in and exactly 100 are expected in the field.
        const QString longText = QString(120, QLatin1Char('t'));
        open(1200, 700, 3, {message("m4", "u2", kBaseMs + 180000, longText)});
        QVERIFY(!view->state().pinnedForMe(QStringLiteral("m2"))); // the server lists none
        // These replies are put in place only after the first load, which found no own pins. The
        // list is therefore seen to change by the reload below. The refused PUT and the accepted
        // DELETE give the two outcomes of toggling.
        f.peer->route("GET", "/channels/c1/pinned/me",
                      testpeer::Reply::json(200, messagePage({message("m2", "u2", kBaseMs + 60000, "theirs")}, false)));
        f.peer->route("PUT", "/messages/m2/pin/me", testpeer::Reply::json(403, R"({"error":"no"})"));
        f.peer->route("DELETE", "/messages/m2/pin/me", testpeer::Reply::json(200, "{}"));
        f.peer->route("POST", "/channels/c1/threads",
                      testpeer::Reply::json(201, R"({"id":"th1","name":"tt","type":"text","parent_channel_id":"c1"})"));
        // Each load of the newest page reads the own pins again.
        async::detach(view, view->state().load(), "test reload");
        // The task was detached, so its end cannot be awaited here; the test waits for its effect
        // instead.
        QTRY_VERIFY(view->state().pinnedForMe(QStringLiteral("m2")));

        // No slug yet: no link is offered.
        moveTo(list().rowRect("m4").center().toPoint());
        // The bar is there for the hovered row and lacks just this one button, since a link cannot
        // be built without the server's slug.
        QVERIFY(bubbles()->actionBar() && !bubbles()->actionBar()->button(Action::copyLink));
        // The blank in the slug is something that a plain joining of strings would leave in the
        // link. The expected text comes from the same buildMessageLink, so this test checks which
        // ids are passed, not how they are encoded.
        view->state().setServerSlug(QStringLiteral("tea room"));
        moveTo(list().rowRect("m2").center().toPoint());
        BubbleActionBar *bar = bubbles()->actionBar();
        QVERIFY(bar && bar->button(Action::copyLink) && bar->button(Action::pinForMe));
        ToastMessenger *toasts = ToastMessenger::install(host->window());
        QSignalSpy shown(toasts, &ToastMessenger::toastShown);
        QTest::mouseClick(bar->button(Action::copyLink), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 links::buildMessageLink(QStringLiteral("tea room"), QStringLiteral("c1"), QStringLiteral("m2")));
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("Message link copied"));

        // Pinned for oneself: the button unpins; the server agrees.
        QTest::mouseClick(bubbles()->actionBar()->button(Action::pinForMe), Qt::LeftButton);
        // The request is waited for before the state, so that a failure tells whether the click
        // sent nothing or the answer was not taken in.
        QVERIFY(f.peer->waitForRequests("DELETE", "/messages/m2/pin/me", 1));
        QTRY_VERIFY(!view->state().pinnedForMe(QStringLiteral("m2")));
        // Pinning again is refused: it stays unpinned, and nothing is said.
        QSignalSpy changed(&view->state(), &ChannelChatState::messageChanged);
        // Awaited, not clicked, so the refusal has been dealt with when the next lines run. That
        // matters for checks that something did not happen, as they would pass too early
        // otherwise. The count of 1 proves that the request did go out.
        testsupport::await(view->state().togglePinForMe(QStringLiteral("m2")));
        QCOMPARE(f.peer->count("PUT", "/messages/m2/pin/me"), 1);
        QVERIFY(!view->state().pinnedForMe(QStringLiteral("m2")));
        QCOMPARE(changed.size(), 0);

        QStringList opened;
        // The view only asks for a channel to be opened; what does so lies outside of it. The test
        // notes the ids, and the one expected, "th1", is the id from the server's answer.
        connect(view, &ChatView::channelRequested, this, [&opened](const Channel &c) { opened << c.id(); });
        moveTo(list().rowRect("m4").center().toPoint());
        QTest::mouseClick(bubbles()->actionBar()->button(Action::createThread), Qt::LeftButton);
        QLineEdit *name = nullptr;
        QTRY_VERIFY((name = host->window()->findChild<QLineEdit *>(QStringLiteral("name"))) != nullptr);
        QCOMPARE(name->text(), QString(100, QLatin1Char('t')));
        // Typing over the suggestion shows that the name is the user's to choose. The blanks have
        // to be gone in the request, which is checked for "tt".
        name->setText(QStringLiteral("  tt  "));
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(f.peer->waitForRequests("POST", "/channels/c1/threads", 1));
        const Json body = Json::parse(f.peer->requests("POST", "/channels/c1/threads").constFirst().body.toStdString());
        QCOMPARE(body.value("name", ""), "tt");
        // Ties the thread to its first message. "m4" is the row whose bar was used, not "m2",
        // which was hovered before it.
        QCOMPARE(body.value("thread_starter_message_id", ""), "m4");
        QTRY_COMPARE(opened, QStringList{QStringLiteral("th1")});
    }

    // Forwarding hands the message to the session's share inbox (which opens the destination
    // sheet); the reply command starts a reply in the chat view's composer.
    void forwardAndReply()
    {
        open();
        moveTo(list().rowRect("m2").center().toPoint());
        QTest::mouseClick(bubbles()->actionBar()->button(Action::forward), Qt::LeftButton);
        // The inbox holds an optional share. It is waited for here and copied in the next line, so
        // that the checks do not depend on what the destination sheet does with it meanwhile.
        QTRY_VERIFY(f.fx->session().pendingShare().current().value().has_value());
        const PendingShare share = *f.fx->session().pendingShare().current().value();
        QCOMPARE(share.text, QStringLiteral("theirs"));
        QVERIFY(share.forwarded);

        moveTo(list().rowRect("m1").center().toPoint());
        QTest::mouseClick(bubbles()->actionBar()->button(Action::reply), Qt::LeftButton);
        // The reply is a state of the view and not a request, so it can be read straight after the
        // click without waiting.
        QCOMPARE(view->replyingTo(), std::optional<QString>(QStringLiteral("m1")));
    }

    // Hat-tip lines and welcome messages are drawn from what the list knows, not as their text:
    // the tip sentence names sender and target (marker name, then the welcome name), the hat is
    // the marker's or the one the sender wears; the welcome row shows the image with the new
    // member's name, the tippers and the tip button, which tips and then posts a tip line.
    void tipLinesAndWelcomeRows()
    {
        // The marker has the form hat, user, name, with "-" or nothing where there is no value.
        // "m1" carries all three, its name percent-encoded ("Night%20Owl" for "Night Owl"). "m2"
        // has neither hat nor target, and "m4" names a user but no name, which has to come from
        // the welcome message "w1".
        f.setUp(3, {message("m1", "u2", kBaseMs, "[tiphat:top_hat:u9:Night%20Owl]"),
                    message("m2", "u3", kBaseMs + 60000, "[tiphat:-:-]"),
                    [] {
                        Json w = message("w1", "u2", kBaseMs + 120000, "Welcome to the lounge!");
                        w["is_system"] = true;
                        w["attachment_url"] = "https://cdn.example.org/welcome.png";
                        w["welcome_user_id"] = "u7";
                        w["welcome_overlay"] = Json{{"x", 0.5}, {"y", 0.5}, {"size", 0.08}, {"name", "Kit"}};
                        return w;
                    }(),
                    message("m4", "u3", kBaseMs + 180000, "[tiphat:-:u7]")});
        // The worn hats are put in the session's user cache before the view is opened, so that
        // they are known when the rows are first laid out. "fedora" and "beret" differ from the
        // hats in the markers and tips, so the source of each hat can be told.
        f.fx->session().caches().users.put(
            QStringLiteral("u3"),
            User::fromJson(
                Json{{"id", "u3"}, {"username", "u3"}, {"display_name", "Name u3"}, {"worn_hat_id", "fedora"}}));
        f.fx->session().caches().users.put(
            QStringLiteral("me"),
            User::fromJson(Json{{"id", "me"}, {"username", "me"}, {"display_name", "Me"}, {"worn_hat_id", "beret"}}));
        showChat(900);
        QVERIFY(view);
        // One tipper has a hat in the tip and the other has none. The user is in neither, which is
        // why the tip button is still expected unselected below.
        view->state().onTips(QStringLiteral("w1"), {Tipper::fromJson(Json{{"user_id", "u2"}}),
                                                    Tipper::fromJson(Json{{"user_id", "u3"}, {"hat_id", "stetson"}})});
        ChatListModel &model = *view->model();
        const auto layoutOf = [&](const QString &id) {
            return bubbles()->painter().place(model.content(model.rowOfId(id)), list().viewport()->width()).layout;
        };
        const auto piecesOf = [&](const QString &id, PieceKind kind) {
            QList<Piece> out;
            for (const Piece &p : layoutOf(id)->pieces)
                if (p.kind == kind)
                    out.append(p);
            return out;
        };
        // Builds the expected line from the same translated template that the row uses, so the
        // test holds in any language. What it checks is which names and which hat were filled in;
        // the hat is passed as words, "top hat" for the id "top_hat".
        const auto sentence = [](const char *key, const QString &sender, const QString &target, const QString &hat) {
            return fillTipSentence(i18n::tr(QString::fromLatin1(key)), sender, target, hat).text;
        };

        QCOMPARE(piecesOf("m1", PieceKind::tipText).value(0).text,
                 sentence("hat_tip_line_to", "Name u2", "Night Owl", "top hat"));
        QCOMPARE(piecesOf("m1", PieceKind::avatar).value(0).hat, QStringLiteral("top_hat"));
        // No hat in the marker: the one the sender wears; no target: the line without one.
        QCOMPARE(piecesOf("m2", PieceKind::tipText).value(0).text, sentence("hat_tip_line", "Name u3", "", "fedora"));
        QCOMPARE(piecesOf("m2", PieceKind::avatar).value(0).hat, QStringLiteral("fedora"));
        // A target only the welcome message names.
        QCOMPARE(piecesOf("m4", PieceKind::tipText).value(0).text,
                 sentence("hat_tip_line_to", "Name u3", "Kit", "fedora"));

        QCOMPARE(piecesOf("w1", PieceKind::image).value(0).key, QStringLiteral("https://cdn.example.org/welcome.png"));
        QCOMPARE(piecesOf("w1", PieceKind::welcomeName).value(0).text, QStringLiteral("Kit"));
        QVERIFY(layoutOf("w1")->overlay.has_value());
        QCOMPARE(piecesOf("w1", PieceKind::text).value(0).text, QStringLiteral("Welcome to the lounge!"));
        const QList<Piece> avatars = piecesOf("w1", PieceKind::avatar);
        QCOMPARE(avatars.size(), 3); // mine on the button, then the two tippers
        QCOMPARE(avatars.at(0).hat, QStringLiteral("beret"));
        QCOMPARE(avatars.at(2).hat, QStringLiteral("stetson"));
        // The tippers' avatars stand 15 px apart, counted from left edge to left edge.
        QCOMPARE(avatars.at(2).rect.left() - avatars.at(1).rect.left(), 15.0);
        const QList<Piece> button = piecesOf("w1", PieceKind::tipButton);
        QCOMPARE(button.size(), 1);
        QVERIFY(!(button.at(0).flags & kSelected));

        // The tip button tips, then posts the line to the welcomed member.
        f.peer->route(
            "PUT", "/messages/w1/tips",
            testpeer::Reply::json(
                200, json::dump(Json{{"tippers", Json::array({Json{{"user_id", "me"}, {"hat_id", "beret"}}})}})));
        // The button's rectangle is relative to the bubble, so the row's corner and the bubble's
        // top are added as in pieceAt.
        const QRectF row = list().rowRect("w1");
        const double top = bubbles()->painter().place(model.content(model.rowOfId("w1")), int(row.width())).top;
        const QPoint at = (row.topLeft() + QPointF(0, top) + button.at(0).rect.center()).toPoint();
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, at);
        // Both requests are waited for. The first records the tip and the second posts the line
        // that others see in the chat.
        QVERIFY(f.peer->waitForRequests("PUT", "/messages/w1/tips", 1));
        QVERIFY(f.peer->waitForRequests("POST", "/channels/c1/messages", 1));
        const Json sent =
            Json::parse(f.peer->requests("POST", "/channels/c1/messages").constFirst().body.toStdString());
        // The user's own hat "beret", then the welcomed member's id and name from the overlay: the
        // same marker format that the rows above were read from.
        QCOMPARE(sent.value("content", ""), "[tiphat:beret:u7:Kit]");
        // The selected flag follows from the server's answer, which lists "me" among the tippers.
        QTRY_VERIFY(piecesOf("w1", PieceKind::tipButton).value(0).flags & kSelected);
    }

    // The rows fade in once the skeleton goes, and a jump's highlight fades in and, when the
    // state lets it go, out again; both are painted with opacity (the animations are sampled).
    void fadesArePaintedWithOpacity()
    {
        open();
        QVariantAnimation *fade = list().fadeAnimation();
        // The animation is stopped and set to a time by hand, so the result does not depend on how
        // fast the test runs. Half of the duration need not mean half the opacity, since the curve
        // may be eased; hence the wide range from 0.3 to 0.7.
        fade->stop();
        fade->setCurrentTime(int(ChatListView::kFadeIn.count() / 2));
        QVERIFY(list().rowsOpacity() > 0.3 && list().rowsOpacity() < 0.7);
        // shownAt would not do here: it finishes the running animations, and it is their middle
        // that this test looks at.
        const auto pixelAt = [&](QPoint at) { return list().viewport()->grab().toImage().pixelColor(at); };
        const QColor background = pixelAt(QPoint(2, 2));
        fade->setCurrentTime(int(ChatListView::kFadeIn.count()));
        QCOMPARE(list().rowsOpacity(), 1.0);

        // A point 4 px into the row's corner lies beside the bubble, where nothing but the
        // highlight is drawn. Without a highlight it has to equal the background, which the next
        // check makes sure of before the point is relied on.
        const auto washAt = [&]() { return pixelAt(list().rowRect("m2").topLeft().toPoint() + QPoint(4, 4)); };
        const QColor plain = washAt();
        QCOMPARE(plain, background);
        auto jump = view->state().jumpTo(QStringLiteral("m2")); // loaded: it ends at once
        QTRY_COMPARE(list().highlightedId(), QStringLiteral("m2"));
        QVariantAnimation *wash = list().highlightAnimation();
        // An end value of 1 means that the wash is on its way in. The same animation object later
        // runs to 0 on its way out, so its end value tells the two directions apart.
        QCOMPARE(wash->endValue().toDouble(), 1.0);
        wash->stop();
        wash->setCurrentTime(int(ChatListView::kHighlightFade.count() / 2));
        const QColor half = washAt();
        wash->setCurrentTime(int(ChatListView::kHighlightFade.count()));
        const QColor full = washAt();
        QVERIFY(half != plain && half != full);
        // The state drops the highlight after its time: the wash fades out, then the row is plain.
        for (int i = 0; i < 10 && view->state().highlightedMessageId(); ++i)
            f.timers().fire(ChannelChatState::kHighlight);
        QVERIFY(!view->state().highlightedMessageId());
        QCOMPARE(wash->endValue().toDouble(), 0.0);
        wash->stop();
        wash->setCurrentTime(int(ChatListView::kHighlightFade.count()));
        QCOMPARE(washAt(), plain);
    }

    // A sealed picture is opened through the session's attachment cache and drawn from its bytes;
    // a tap shows those bytes full screen until the encryption locks. A key that does not open it
    // leaves the lock box, and a tap opens nothing.
    void sealedPictureOpensInTheList_data()
    {
        QTest::addColumn<QByteArray>("fileKey");
        QTest::addColumn<bool>("opens");
        QTest::newRow("its file key") << QByteArray(32, 'f') << true;
        QTest::newRow("another key") << QByteArray(32, 'g') << false;
    }
    void sealedPictureOpensInTheList()
    {
        QFETCH(QByteArray, fileKey);
        QFETCH(bool, opens);
        // Solid red, so that one pixel at the centre of the picture tells whether the decrypted
        // bytes were drawn. The lock box drawn in its place must give another colour there.
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(red.save(&buffer, "PNG"));
        Json sealed = message("m4", "u2", kBaseMs + 180000, "[Image]");
        // Opened with a bare "[Image]" message first. The file's address contains the peer's port,
        // which is known only once the peer is running, so the address follows in an update of the
        // message.
        open(1200, 1000, 3, {sealed});
        const QString address = f.peer->baseUrl() + "/files/photo.enc";
        f.peer->route(
            "GET", "/files/photo.enc",
            testpeer::Reply::json(200, crypto::sealFile(png, crypto::SecretBytes::fromByteArray(QByteArray(32, 'f')))));
        // The row's message carries the sealed file's address; the host knows its reference.
        view->state().onMessageUpdated(Json{{"id", "m4"},
                                            {"channel_id", "c1"},
                                            {"author_id", "u2"},
                                            {"content", "[Image]"},
                                            {"attachment_url", address.toStdString()},
                                            {"created_at", isoAt(kBaseMs + 180000)}});
        BubbleListHost h = BubbleList::sessionHost(f.fx->session(), view->state(), list());
        // Returns a reference for "m4" and nothing for other messages, whose attachments are then
        // treated as plain files. The file on the peer is always sealed with the 'f' key, so the
        // key handed out here decides alone whether it opens.
        h.sealedFile = [fileKey](const ChatMessage &m) -> std::optional<AttachmentRef> {
            if (m.id() != QLatin1String("m4"))
                return std::nullopt;
            AttachmentRef::Parts parts;
            parts.fk = QString::fromLatin1(fileKey.toBase64());
            parts.n = QStringLiteral("photo.png");
            parts.m = QStringLiteral("image/png");
            return AttachmentRef(parts);
        };
        bubbles()->setHost(h);
        list().remeasure(QStringLiteral("m4")); // measured before the host knew the file
        QVariantAnimation *fade = list().fadeAnimation();
        fade->stop();
        fade->setCurrentTime(int(ChatListView::kFadeIn.count()));
        QTRY_VERIFY(!pieceAt("m4", PieceKind::image).isNull());
        const QPoint picture = pieceAt("m4", PieceKind::image);
        // Makes sure that the picture is on screen. The height of 1000 leaves room for the fourth
        // row, and a click at a point outside the viewport would open nothing and could pass as a
        // correct refusal.
        QVERIFY(list().viewport()->rect().contains(picture));
        const auto shown = [&] { return list().viewport()->grab().toImage().pixelColor(picture); };
        const auto viewer = [&] { return host->window()->findChild<ImageViewer *>(); };
        if (opens) {
            QTRY_COMPARE(shown(), QColor(Qt::red));
        } else {
            // This reference has no storage key, so the cache is asked by the file's address. The
            // test waits for the failure to be recorded before it looks at the pixel; any earlier
            // it would see the loading state.
            QTRY_VERIFY(f.fx->session().attachments().hasFailed(address));
            list().viewport()->repaint();
            QVERIFY(shown() != QColor(Qt::red));
        }
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, picture);
        // One line for both data rows: a viewer exactly when the file opened. It is there right
        // after the click because the bytes are already in the cache.
        QCOMPARE(viewer() != nullptr, opens);
        // A lock of the encryption closes the viewer with the opened picture's bytes.
        f.fx->session().e2ee().service().lock();
        QTRY_VERIFY(!viewer());
    }

    // Sealed audio behind its card: nothing is fetched before the tap; the tap decrypts it into a
    // private file that the video viewer plays, and a later tap plays the same file again. The file
    // goes with the list, with a lock of the encryption (which closes the player and puts the card
    // at rest) and when the message is no longer that sealed file.
    void sealedAudioPlaysFromAPrivateFile_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("the list goes") << "list";
        QTest::newRow("the encryption locks") << "lock";
        QTest::newRow("the file key goes") << "key";
    }
    void sealedAudioPlaysFromAPrivateFile()
    {
        QFETCH(QString, ending);
        // The decrypted files go to a folder of the test's own, so that it can check where they
        // are written and does not touch the user's. The setting is global, and the guard clears
        // it on every way out of the function.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("media"));
        media::setPrivateMediaDirectoryForTesting(folder);
        const auto restore = qScopeGuard([] { media::setPrivateMediaDirectoryForTesting(QString()); });
        // Not real audio: nothing in this test depends on its being decoded. The content only has
        // to be recognised when the decrypted file is read back.
        const QByteArray sound("the plain bytes of a voice note");
        open(1200, 1000, 3, {message("m4", "u2", kBaseMs + 180000, "[Audio]")});
        const QString address = f.peer->baseUrl() + "/files/voice.enc";
        f.peer->route("GET", "/files/voice.enc",
                      testpeer::Reply::json(
                          200, crypto::sealFile(sound, crypto::SecretBytes::fromByteArray(QByteArray(32, 'f')))));
        view->state().onMessageUpdated(Json{{"id", "m4"},
                                            {"channel_id", "c1"},
                                            {"author_id", "u2"},
                                            {"content", "[Audio]"},
                                            {"attachment_url", address.toStdString()},
                                            {"created_at", isoAt(kBaseMs + 180000)}});
        // The list's own viewers, as installed: they play files of the private folder.
        BubbleListHost h = BubbleList::sessionHost(f.fx->session(), view->state(), list());
        // The tap on the card has to end in a real viewer here, so the list's own opener is
        // installed with the session.
        h.openAttachment = BubbleList::attachmentViewers(list(), f.fx->session());
        h.sealedFile = [](const ChatMessage &m) -> std::optional<AttachmentRef> {
            if (m.id() != QLatin1String("m4"))
                return std::nullopt;
            AttachmentRef::Parts parts;
            parts.fk = QString::fromLatin1(QByteArray(32, 'f').toBase64());
            parts.n = QStringLiteral("voice.ogg");
            parts.m = QStringLiteral("audio/ogg");
            parts.s = 2048;
            return AttachmentRef(parts);
        };
        bubbles()->setHost(h);
        list().remeasure(QStringLiteral("m4"));
        list().finishAnimation();
        QTRY_VERIFY(!pieceAt("m4", PieceKind::mediaGate).isNull());
        const QPoint card = pieceAt("m4", PieceKind::mediaGate);
        QVERIFY(list().viewport()->rect().contains(card));
        // The card is laid out from the reference alone. A fetch before the tap would spend the
        // traffic of a file that nobody asked for, and would decrypt it unasked.
        QCOMPARE(f.peer->requests("GET", "/files/voice.enc").size(), 0);
        const auto viewer = [&] { return host->window()->findChild<VideoViewer *>(); };

        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, card);
        // Read straight after the click, before the event loop has run again, so the download
        // cannot have finished and the stage has to be the loading one.
        QCOMPARE(bubbles()->sealedMedia().stage(address), GateStage::loading);
        QTRY_VERIFY(viewer());
        QCOMPARE(bubbles()->sealedMedia().stage(address), GateStage::ready);
        const QUrl played = viewer()->video().url();
        QVERIFY(played.isLocalFile());
        const QString path = played.toLocalFile();
        // Compared as cleaned absolute paths, so a doubled or trailing separator does not count as
        // a difference. The content is then compared byte for byte with what was sealed.
        QCOMPARE(QFileInfo(path).absolutePath(), QDir::cleanPath(folder));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), sound);
        file.close();

        // The viewer closes itself and is deleted a little later. Waiting for the pointer to turn
        // null ensures that the viewer found after the second tap is a new one.
        QPointer<VideoViewer> first = viewer();
        first->close();
        QTRY_VERIFY(first.isNull());
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, card);
        // No waiting this time: the file is still there, so the viewer opens within the click. The
        // same address and the single request show that nothing was fetched or decrypted again.
        QVERIFY(viewer());
        QCOMPARE(viewer()->video().url(), played);
        QCOMPARE(f.peer->requests("GET", "/files/voice.enc").size(), 1);

        if (ending == QLatin1String("list")) {
            // Destroys the list together with its window, and the decrypted file has to be gone as
            // soon as that returns. `view` is cleared because it pointed into the window, and the
            // test ends here, as the remaining checks need a list.
            host.reset();
            view = nullptr;
            QVERIFY(!QFile::exists(path));
            return;
        }
        if (ending == QLatin1String("lock")) {
            f.fx->session().e2ee().service().lock();
            QTRY_VERIFY(!viewer());
            // The lock has to take away the gates that held the opened file, while the card itself
            // remains known for its address and can be used again.
            QVERIFY(bubbles()->sealedMedia().findChildren<EncryptedMediaGate *>().isEmpty());
            QVERIFY(bubbles()->sealedMedia().holds(address)); // the card is still there, at rest
        } else {
            // The message stays but is no longer a sealed file. The host is a copy, so the change
            // counts only after setHost, and the row must be measured again for the list to notice
            // that the card has gone.
            h.sealedFile = [](const ChatMessage &) -> std::optional<AttachmentRef> { return std::nullopt; };
            bubbles()->setHost(h);
            list().remeasure(QStringLiteral("m4"));
            QTRY_VERIFY(!bubbles()->sealedMedia().holds(address));
            QVERIFY(pieceAt("m4", PieceKind::mediaGate).isNull());
        }
        // The endings "lock" and "key" meet here: in either case the address is back at rest and
        // the file is off the disk.
        QCOMPARE(bubbles()->sealedMedia().stage(address), GateStage::idle);
        QVERIFY(!QFile::exists(path));
        if (ending == QLatin1String("lock")) {
            // At rest again, a tap opens it anew.
            QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, card);
            QTRY_VERIFY(viewer());
            const QString again = viewer()->video().url().toLocalFile();
            // The earlier file was deleted by the lock, so this tap has to write a new one. The
            // path differs as well, so a path kept from before the lock leads nowhere.
            QVERIFY(again != path && QFile::exists(again));
        }
    }

    void editInPlaceKeepsTextUntilConfirmed()
    {
        open();
        // Kept for two comparisons: the row has to grow to make room for the editor, and to return
        // to exactly this height once the editor is gone.
        const double rowBefore = list().rowRect("m1").height();
        moveTo(list().rowRect("m1").center().toPoint());
        QTest::mouseClick(bubbles()->actionBar()->button(Action::edit), Qt::LeftButton);
        BubbleEditor *editor = bubbles()->editor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->field()->toPlainText(), QStringLiteral("mine :wave:"));
        QVERIFY(!bubbles()->actionBar()->isVisible());
        // The editor is a widget laid over the list, and its geometry is in viewport coordinates
        // like the row's rectangle. Checking the centre is enough to show that it stands in its
        // own row.
        QVERIFY(list().rowRect("m1").contains(editor->geometry().center()));
        QVERIFY(list().rowRect("m1").height() > rowBefore);

        // The host refuses the first time: the editor stays open with the text and says so.
        editAnswers = {false, true};
        editor->field()->setPlainText(QStringLiteral("mine :wave: edited"));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!editor->isSaving());
        // The user sees and types ":wave:", yet the stored form with the emoji's id must be sent.
        // This holds for the edited text too, where the editor has to find the name again among
        // the words.
        QCOMPARE(sentEdits, QStringList{"m1 mine <:wave:0123456789abcdef> edited"});
        // The same editor object as before and not one opened anew, which would have lost the
        // cursor and the undo history.
        QCOMPARE(bubbles()->editor(), editor);
        QCOMPARE(editor->field()->toPlainText(), QStringLiteral("mine :wave: edited"));
        QVERIFY(editor->findChild<QLabel *>("edit-error")->isVisible());

        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!bubbles()->editor());
        QCOMPARE(sentEdits.size(), 2);
        // The host's callback says yes but changes no message, so the row shows its old text again
        // and must have its old height.
        QTRY_COMPARE(list().rowRect("m1").height(), rowBefore);
    }

    void unchangedEditSendsNothing()
    {
        open();
        // Started directly, without the hover and the bar, as only the ending matters here. The
        // Return key saves; with the text as it was the editor must close without calling the
        // host, although the accepting answer would be ready.
        bubbles()->startEdit(QStringLiteral("m1"));
        QTest::keyClick(bubbles()->editor()->field(), Qt::Key_Return);
        QTRY_VERIFY(!bubbles()->editor());
        QVERIFY(sentEdits.isEmpty());
    }

    void historyLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("599 px") << 599 << true;
        QTest::newRow("600 px") << 600 << false;
    }
    void historyLayout()
    {
        QFETCH(int, width);
        QFETCH(bool, fullScreen);
        QWidget window;
        window.resize(width, 700);
        window.show();
        // A child of `window`, whose width alone decides the layout: 599 fills the window and 600
        // gives a dialog. No chat is needed for this, since the history comes from the callback.
        auto *dialog = new EditHistoryDialog(
            QStringLiteral("m1"), QStringLiteral("now"),
            [](QString) {
                // Two awkward entries: one without a time and one whose time cannot be read. The
                // first is listed with an empty time and the second with its text as it came, so
                // that no old version of the message is dropped.
                return historyOf(
                    {Json{{"old_content", "before"}}, Json{{"edited_at", "garbled"}, {"old_content", "x"}}});
            },
            &window);
        QCOMPARE(dialog->isFullScreenLayout(), fullScreen);
        QTRY_VERIFY(!dialog->isLoading());
        QCOMPARE(dialog->shownTexts(),
                 (QStringList{"", "before", "garbled", "x", i18n::tr(QStringLiteral("edit_history_current")), "now"}));
        delete dialog;
    }

    void emptyHistorySaysSo()
    {
        QWidget window;
        window.resize(800, 600);
        // On the stack and declared after its parent, so it is destroyed first and the window does
        // not try to delete it a second time.
        EditHistoryDialog dialog(
            QStringLiteral("m1"), QStringLiteral("now"), [](QString) { return historyOf({}); }, &window);
        QTRY_VERIFY(!dialog.isLoading());
        QCOMPARE(dialog.shownTexts(), QStringList{i18n::tr(QStringLiteral("no_edit_history"))});
    }

    void longPress_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("id");
        QTest::addColumn<HoldOutcome>("outcome");
        // Below the wide layout a long press opens the full sheet whatever is under it. In a wide
        // window, where the hovered row has its bar, a text gives nothing and a picture gives the
        // small menu.
        QTest::newRow("narrow, own text") << 800 << "m1" << HoldOutcome::fullSheet;
        QTest::newRow("narrow, poll") << 800 << "m3" << HoldOutcome::fullSheet;
        QTest::newRow("wide, channel text") << 1200 << "m1" << HoldOutcome::nothing;
        QTest::newRow("wide, image") << 1200 << "m4" << HoldOutcome::imageMenu;
        QTest::newRow("narrow, image") << 800 << "m4" << HoldOutcome::fullSheet;
    }
    void longPress()
    {
        QFETCH(int, width);
        QFETCH(QString, id);
        QFETCH(HoldOutcome, outcome);
        Json image = message("m4", "u2", kBaseMs + 180000, "[Image]");
        image["attachment_url"] = "/uploads/a.png";
        // The size from the preview gives the picture its box before, or without, the file being
        // loaded, so there is a place to press on.
        image["attachment_preview"] = Json{{"width", 200}, {"height", 100}};
        open(width, 700, 3, {image});
        QVERIFY(!list().rowRect(id).isEmpty());
        // The kind under the finger matters, so the image row is pressed on the picture itself.
        // For the others the middle of the row will do.
        const QPoint at = id == "m4" ? pieceAt(id, PieceKind::image) : list().rowRect(id).center().toPoint();
        QTest::mousePress(list().viewport(), Qt::LeftButton, {}, at);
        // Fires the waiting press timer by hand, so the test takes no real time. It fails if the
        // press did not start a timer of exactly this length.
        QVERIFY(f.timers().fire(kLongPress));
        QTest::mouseRelease(list().viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(bool(bubbles()->sheet()), outcome == HoldOutcome::fullSheet);
        QCOMPARE(bool(list().viewport()->findChild<QMenu *>("image-menu")), outcome == HoldOutcome::imageMenu);
        // Asked last because holdAt does not just answer: it opens the sheet or the menu itself,
        // as other tests here use it to do. Called any earlier it would hide a long press that did
        // nothing.
        QCOMPARE(bubbles()->holdAt(at), outcome);
    }

    void ownSheetRowsAndCopy_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("note");
        QTest::newRow("written") << false << "message_copied";
        // Another program takes the clipboard as it is written: the read-back differs.
        QTest::newRow("refused") << true << "clipboard_permission_denied";
    }
    void ownSheetRowsAndCopy()
    {
        QFETCH(bool, taken);
        QFETCH(QString, note);
        open(800);
        QCOMPARE(bubbles()->holdAt(list().rowRect("m1").center()), HoldOutcome::fullSheet);
        BubbleActionSheet *sheet = bubbles()->sheet();
        QVERIFY(sheet);
        using R = SheetRow;
        // The rows for an own message, in their order: it can be edited and removed but not
        // reported. There is no row for a link, since open() leaves the server without a slug.
        QCOMPARE(sheet->rows(), (QList<R>{R::reply, R::copy, R::forward, R::edit, R::pinForMe, R::remove}));
        QStringList reactions;
        for (QPushButton *b : sheet->reactionButtons())
            reactions << b->text();
        // The heart is written with its variation selector, U+FE0F, which asks for the coloured
        // form. Without it the strings would differ though they may look alike.
        QCOMPARE(reactions, (QStringList{"👍", "\u2764\uFE0F", "😂", "😮", "🔥", "🎉"}));

        ToastMessenger *toasts = ToastMessenger::install(host->window());
        QSignalSpy shown(toasts, &ToastMessenger::toastShown);
        QClipboard *clipboard = QApplication::clipboard();
        // The handler writes to the clipboard from within its change signal, which makes the
        // signal fire again. The flag lets it act only the first time, otherwise it would call
        // itself without end.
        bool takenOnce = false;
        QMetaObject::Connection thief;
        if (taken)
            thief = connect(clipboard, &QClipboard::dataChanged, this, [&] {
                if (!std::exchange(takenOnce, true))
                    clipboard->setText(QStringLiteral("someone else's"));
            });
        QTest::mouseClick(sheet->rowButton(R::copy), Qt::LeftButton);
        // The handler refers to local variables and must not run for later changes. In the row
        // without a thief the connection is an empty one, for which disconnect simply returns
        // false.
        disconnect(thief);
        // A copy takes the message's stored text, so the emoji keeps its long form and can be
        // pasted into another message. In the other row the foreign text has to be left alone.
        QCOMPARE(clipboard->text(),
                 taken ? QStringLiteral("someone else's") : QStringLiteral("mine <:wave:0123456789abcdef>"));
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).at(0).toString(), i18n::tr(note));
    }

    // Copying a picture from the sheet keeps the sheet until the picture is on the clipboard;
    // closing the sheet first cancels the copy, and a picture arriving later writes nothing.
    void closingTheSheetCancelsACopy_data()
    {
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<QString>("note");
        QTest::newRow("picture arrives") << false << "image_copied";
        QTest::newRow("sheet closed first") << true << "copy_cancelled";
    }
    void closingTheSheetCancelsACopy()
    {
        QFETCH(bool, closeFirst);
        QFETCH(QString, note);
        open(800, 700, 3, {upload("i1", kBaseMs + 180000, "[Image]", "/files/slow.png")});
        // With no reply set up yet, the first request for the picture fails. Waiting for that
        // keeps the count clear: one request lies behind, and the copy has no loaded picture that
        // it could use.
        QTRY_VERIFY(bubbles()->showsFailure("/files/slow.png")); // not routed yet
        // The reply is held back until the gate opens, so the test decides whether the sheet is
        // closed before or after the picture arrives, without any race.
        auto gate = std::make_shared<testpeer::Gate>();
        f.peer->route("GET", "/files/slow.png", pngReply(Qt::blue).heldBy(gate));
        QApplication::clipboard()->clear();
        QCOMPARE(bubbles()->holdAt(hitAt("i1", HitKind::image)), HoldOutcome::fullSheet);
        QVERIFY(bubbles()->sheet());
        ToastMessenger *toasts = ToastMessenger::install(host->window());
        QSignalSpy shown(toasts, &ToastMessenger::toastShown);
        QTest::mouseClick(bubbles()->sheet()->rowButton(SheetRow::copyImage), Qt::LeftButton);
        // The second request is the copy's own, after the first one that failed. Only now is the
        // copy known to be under way and worth cancelling.
        QVERIFY(f.peer->waitForRequests("GET", "/files/slow.png", 2));
        BottomSheet *sheet = nullptr;
        // The action sheet is the content of a BottomSheet that lies somewhere above it. The loop
        // climbs the parents until the cast succeeds, and ends with null if none does, which the
        // check below reports.
        for (QObject *o = bubbles()->sheet(); o && !sheet; o = o->parent())
            sheet = qobject_cast<BottomSheet *>(o);
        QVERIFY(sheet);
        QSignalSpy finished(sheet, &BottomSheet::finished);
        if (closeFirst)
            sheet->dismiss();
        // Cancelling is reported at once, with the picture still held back. Without closing there
        // must be no notice yet, as nothing has reached the clipboard.
        QCOMPARE(shown.size(), closeFirst ? 1 : 0);
        gate->open();
        QTRY_COMPARE(finished.size(), 1);
        QTRY_COMPARE(shown.size(), 1);
        QTest::qWait(50); // room for a second notice, which must not come
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).at(0).toString(), i18n::tr(note));
        // The clipboard was cleared before, so a picture on it can only be the one copied. After a
        // cancelled copy it must still be empty although the picture has arrived since.
        QCOMPARE(QApplication::clipboard()->image().isNull(), closeFirst);
    }

    // Attachments of the server load by themselves; one of another host waits for a tap and asks
    // nothing of it before. A server's picture that is missing shows the failure box, and a
    // channel's picture asks for no fresh address.
    void otherHostsLoadOnRequest()
    {
        openPage({});
        f.peer->route("GET", "/files/here.png", pngReply());
        f.peer->route("GET", "/files/there.png", pngReply());
        f.peer->route("GET", "/files/gone.png", testpeer::Reply::empty(404));
        // The same peer under another host name. To the list this is a foreign host, while the
        // test can still count the requests that reach it, so a fetch made too early would be
        // seen.
        const QString there = QStringLiteral("http://localhost:%1/files/there.png").arg(QUrl(f.peer->baseUrl()).port());
        view->state().onNewMessage(upload("a1", kBaseMs, "[Image]", "/files/here.png"));
        view->state().onNewMessage(upload("a2", kBaseMs + 60000, "[Image]", there));
        view->state().onNewMessage(upload("a3", kBaseMs + 120000, "[Image]", "/files/gone.png"));
        QTRY_VERIFY(!pieceAt("a1", PieceKind::image).isNull());
        QTRY_COMPARE(shownAt(pieceAt("a1", PieceKind::image)), QColor(Qt::red));
        QVERIFY(piecesOf("a2", PieceKind::image).isEmpty());
        // The box in place of the picture names the host, so the user knows whom a tap would
        // contact. Only the name is shown, without the port.
        QCOMPARE(piecesOf("a2", PieceKind::askToLoad).value(0).text, QStringLiteral("localhost"));
        QTRY_VERIFY(bubbles()->showsFailure("/files/gone.png"));
        QVERIFY(shownAt(pieceAt("a3", PieceKind::image)) != QColor(Qt::red));
        // Checked after the two other pictures have reached their end, so a request for this one
        // would have had the time to arrive.
        QCOMPARE(f.peer->count("GET", "/files/there.png"), 0);
        QCOMPARE(f.peer->count("GET", "/uploads/presign"), 0);

        // The request lays out the row that draws the attachment, and no other.
        const std::shared_ptr<const BubbleLayout> untouched = layoutOf("a1");
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, hitAt("a2", HitKind::loadRequest));
        QTRY_VERIFY(!pieceAt("a2", PieceKind::image).isNull());
        QTRY_COMPARE(shownAt(pieceAt("a2", PieceKind::image)), QColor(Qt::red));
        QCOMPARE(f.peer->count("GET", "/files/there.png"), 1);
        // Compares the pointers and not the contents: the row that had nothing to do with the tap
        // must still have the very same layout object.
        QCOMPARE(layoutOf("a1"), untouched);
    }

    // What only a far row draws goes once the list moved more than two screens past it: its
    // decoded picture and its layout (a row near the viewport keeps both). Scrolled back, the row is
    // laid out and its picture drawn again.
    void farRowsLetTheirPicturesGo()
    {
        const QString far = QStringLiteral("/files/far.png");
        const QString near = QStringLiteral("/files/near.png");
        // One picture at the top, 98 messages between and one picture at the bottom, so that the
        // two are many screens apart. The replies are passed as `routes` because the lower picture
        // is asked for as soon as the page is shown.
        openPage(QList<Json>{upload("p1", kBaseMs, "[Image]", far)} + history(10, 98) +
                     QList<Json>{upload("p2", kBaseMs + 200 * 60000, "[Image]", near)},
                 {}, [this] {
                     f.peer->route("GET", "/files/far.png", pngReply());
                     f.peer->route("GET", "/files/near.png", pngReply(Qt::blue));
                 });
        // References to the list's own stores: each later check sees their present state.
        const RowPictures &pictures = bubbles()->pictures();
        const BubbleLayoutCache &layouts = bubbles()->painter().cache();
        // The rows on the way are measured as they come near: centred again until it holds.
        const auto showFar = [this] {
            // Heights of rows that have not been near the viewport can change when these are
            // measured, which moves the target after the first jump. So the jump is repeated on
            // each try until the picture's centre really lies in the viewport.
            return list().reveal("p1", false) && QTest::qWaitFor([this] {
                       list().reveal("p1", false);
                       return list().viewport()->rect().contains(pieceAt("p1", PieceKind::image));
                   });
        };
        QTRY_COMPARE(shownAt(pieceAt("p2", PieceKind::image)), QColor(Qt::blue));
        // A picture that has never been near the viewport is not loaded in advance either.
        QVERIFY(!pictures.holds(far));

        QVERIFY(showFar());
        QTRY_COMPARE(shownAt(pieceAt("p1", PieceKind::image)), QColor(Qt::red));
        QVERIFY(pictures.holds(far) && layouts.holds("p1"));
        QVERIFY(!pictures.holds(near)); // let go on the way up
        list().scrollToNewest(false);
        QTRY_COMPARE(shownAt(pieceAt("p2", PieceKind::image)), QColor(Qt::blue));
        // Picture and layout are asked for separately, since they are kept in two stores and each
        // has to let go by itself. The near row's two entries show that the stores were not merely
        // emptied.
        QVERIFY(!pictures.holds(far));
        QVERIFY(!layouts.holds("p1"));
        QVERIFY(pictures.holds(near) && layouts.holds("p2"));

        QVERIFY(showFar());
        QTRY_COMPARE(shownAt(pieceAt("p1", PieceKind::image)), QColor(Qt::red));
        QVERIFY(pictures.holds(far) && layouts.holds("p1"));
    }

    // Custom emoji in the text are drawn from their resolved picture, inside the line; an animated
    // one plays its frames.
    void customEmojiDrawAsPictures_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("still") << false;
        QTest::newRow("animated") << true;
    }
    void customEmojiDrawAsPictures()
    {
        QFETCH(bool, animated);
        openPage({});
        const QString id = QStringLiteral("0123456789abcdef");
        // The file is named .png in both cases. Whether it plays is known from the emoji's own
        // flag and the served type, image/gif with two frames here, and not from the address.
        f.peer->route("GET", "/emoji/wave.png",
                      animated ? testpeer::Reply::json(200, tinyGif({0, 1})).header("Content-Type", "image/gif")
                               : pngReply());
        // The emoji is made known before the message arrives, so that the text can be resolved on
        // its first layout.
        f.fx->session().customEmojis().primeCache(
            {CustomEmoji::fromJson(Json{{"id", id.toStdString()},
                                        {"name", "wave"},
                                        {"animated", animated},
                                        {"url", (f.peer->baseUrl() + "/emoji/wave.png").toStdString()}})});
        // An animated emoji is written with an "a" before the first colon, "<a:wave:…>", and a
        // still one without it. The words on both sides put the picture in the middle of a line.
        view->state().onNewMessage(
            message("e1", "u2", kBaseMs, QStringLiteral("hello <%1:wave:%2> there").arg(animated ? "a" : "", id)));
        QTRY_VERIFY(list().rowRect("e1").height() > 0);
        ChatListModel &model = *view->model();
        const auto placed = bubbles()->painter().place(model.content(model.rowOfId("e1")), list().viewport()->width());
        // Stays null if no emoji with this id is found in the text blocks, which the check below
        // catches. Otherwise the point is the sum of four offsets: the row, the bubble in the row,
        // the block in the bubble and the object in the block.
        QPointF at;
        for (const TextBlock &block : placed.layout->blocks)
            for (const InlineObject &object : block.objects)
                if (const auto *e = std::get_if<markup::CustomEmojiRun>(&object.run); e && e->emojiId == id)
                    at = list().rowRect("e1").topLeft() + QPointF(0, placed.top) + block.origin + object.rect.center();
        QVERIFY(!at.isNull());
        // An animated one shows both of its frames, each after the wait for it. The next frame is
        // asked for only while the last one is still shown, so a late paint never skips a frame.
        std::optional<QColor> previous;
        for (const QColor colour : animated ? QList<QColor>{Qt::red, Qt::blue, Qt::red} : QList<QColor>{Qt::red}) {
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    const QColor shown = shownAt(at.toPoint());
                    if (shown == colour)
                        return true;
                    // The wait is fired only while the colour of the step before is still on
                    // screen. In the first step nothing has been seen yet, so no frame is pushed
                    // on and red has to appear by itself.
                    if (animated && previous && shown == *previous)
                        nextFrame();
                    return false;
                }(),
                testsupport::kAwaitMs);
            // Expecting red, blue and red again also proves the loop: after its second frame the
            // animation starts over.
            previous = colour;
        }
    }

    // A sticker a message names on another host is never fetched from there: the channel's server
    // signs it and the signed address is drawn; one the server leaves out keeps its placeholder.
    void otherHostsPicturesGoThroughTheServer_data()
    {
        QTest::addColumn<bool>("signs");
        QTest::newRow("signed") << true;
        QTest::newRow("left out") << false;
    }
    void otherHostsPicturesGoThroughTheServer()
    {
        QFETCH(bool, signs);
        openPage({});
        // The peer under another host name, with a reply that would work. If the list fetched the
        // picture directly the sticker would turn red, and the count at the end would not be 0.
        const QString elsewhere = QStringLiteral("http://localhost:%1/tracker/pixel.png").arg(QUrl(f.peer->baseUrl()).port());
        f.peer->route("GET", "/tracker/pixel.png", pngReply(Qt::red));
        f.peer->route("GET", "/unfurl/img", pngReply(Qt::blue));
        Json signedUrls = Json::object();
        // Maps the foreign address to the one the server signed for it. In the other row the map
        // stays empty, which is how the server leaves an address out while still answering with
        // 200.
        if (signs)
            signedUrls[elsewhere.toStdString()] = (f.peer->baseUrl() + "/unfurl/img?s=sig").toStdString();
        f.peer->route("POST", "/unfurl/sign", testpeer::Reply::json(200, json::dump(Json{{"urls", signedUrls}})));
        Json m = message("s1", "u2", kBaseMs, " ");
        m["content"] = "";
        m["sticker"] = Json{{"id", "st1"}, {"name", "Party cat"}, {"url", elsewhere}};
        view->state().onNewMessage(m);
        QTRY_VERIFY(!pieceAt("s1", PieceKind::sticker).isNull());
        QVERIFY(f.peer->waitForRequests("POST", "/unfurl/sign", 1));
        // Blue can only come from the signed address, because the direct one serves red. Without a
        // signature the failure is recorded under the address that the message named.
        if (signs)
            QTRY_COMPARE(shownAt(pieceAt("s1", PieceKind::sticker)), QColor(Qt::blue));
        else
            QTRY_VERIFY(bubbles()->showsFailure(elsewhere));
        QCOMPARE(f.peer->count("GET", "/tracker/pixel.png"), 0);
    }

    // Stickers draw as the sticker views draw them: the picture in its square (an animated one
    // playing), else the sticker placeholder with its name.
    void stickersDrawAsStickerViews_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("animated");
        QTest::newRow("picture") << 200 << false;
        QTest::newRow("animated") << 200 << true;
        QTest::newRow("missing") << 404 << false;
    }
    void stickersDrawAsStickerViews()
    {
        QFETCH(int, status);
        QFETCH(bool, animated);
        openPage({});
        f.peer->route("GET", "/stickers/s1.png",
                      status != 200 ? testpeer::Reply::empty(status)
                      : animated    ? testpeer::Reply::json(200, tinyGif({0, 1})).header("Content-Type", "image/gif")
                                    : pngReply());
        Json m = message("s1", "u2", kBaseMs, " ");
        // A message that is a sticker has no text. The content is emptied after the message has
        // been built, as it is in the other sticker test.
        m["content"] = "";
        m["sticker"] = Json{{"id", "st1"}, {"name", "Party cat"}, {"url", "/stickers/s1.png"}};
        view->state().onNewMessage(m);
        QTRY_VERIFY(!pieceAt("s1", PieceKind::sticker).isNull());
        const QPoint centre = pieceAt("s1", PieceKind::sticker);
        if (status == 200) {
            // The still picture needs one step only. The animated one has to show red, then blue,
            // then red again, and a frame's wait is fired only when the expected colour is not
            // shown yet.
            for (const QColor colour : animated ? QList<QColor>{Qt::red, Qt::blue, Qt::red} : QList<QColor>{Qt::red})
                QTRY_VERIFY_WITH_TIMEOUT(
                    [&] {
                        if (shownAt(centre) == colour)
                            return true;
                        if (animated)
                            nextFrame();
                        return false;
                    }(),
                    testsupport::kAwaitMs);
            QVERIFY(!bubbles()->showsFailure("/stickers/s1.png"));
        } else {
            QTRY_VERIFY(bubbles()->showsFailure("/stickers/s1.png"));
            // The placeholder's box, drawn where the picture would be.
            const QImage shot = list().viewport()->grab().toImage();
            const Piece sticker = piecesOf("s1", PieceKind::sticker).first();
            // Taking half of the size off the centre gives the box's top left corner, and the
            // point lies 6 px right and 80 px below it. The second point is 12 px further left,
            // that is 6 px outside. A corner at (20, 20) gives (26, 100) inside and (14, 100)
            // outside; the two must differ in colour.
            const QPoint inside = centre - (sticker.rect.center() - sticker.rect.topLeft()).toPoint() + QPoint(6, 80);
            QVERIFY(shot.pixelColor(inside) != shot.pixelColor(inside - QPoint(12, 0)));
            QVERIFY(shownAt(centre) != QColor(Qt::red));
        }
    }

    // Other people's votes arrive as the socket's copy of the poll: the card shows the new
    // figures and keeps the user's own vote; a poll the list does not show changes nothing.
    void pollUpdatesFromTheSocket()
    {
        open();
        // The socket is connected only here, as no other test in this class needs it. The peer
        // must have seen the connection before frames can be sent over it.
        testsupport::await(f.fx->session().api().communityWs->connect());
        QVERIFY(f.peer->waitForSockets(1));
        QTRY_VERIFY(!pieceAt("m3", PieceKind::pollBar).isNull());
        // The user's own vote is cast first, so that there is something the later update could
        // wrongly wipe out.
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, pieceAt("m3", PieceKind::pollBar));
        QTRY_COMPARE(voted, QStringList{"p1 o1"});
        const auto bars = [&] { return piecesOf("m3", PieceKind::pollBar); };
        QTRY_VERIFY(bars().value(0).flags & kSelected);
        // A poll of another message, sent ahead of the real update. Frames of one socket arrive in
        // order, so once the figures of the second are shown the first has been dealt with as well
        // and had no effect.
        Json other = pollJson({}, 9);
        other["id"] = "p2";
        other["message_id"] = "m9";
        other.erase("my_votes");
        f.peer->sendFrame(QString::fromStdString(Json{{"type", "poll_updated"}, {"poll", other}}.dump()));
        Json changed = pollJson({}, 7);
        // The copy for all members cannot say what one of them voted, so it comes without this
        // field. The card therefore has to keep the selection it had, where a naive replacement
        // would clear it.
        changed.erase("my_votes");
        f.peer->sendFrame(QString::fromStdString(Json{{"type", "poll_updated"}, {"poll", changed}}.dump()));
        // Seven votes against one: the first bar stands at 7/8 and the second at 1/8. Had the
        // foreign poll been taken instead, the first would be at 9/10.
        QTRY_VERIFY(qFuzzyCompare(bars().value(0).value, 7.0 / 8.0));
        QVERIFY(bars().value(0).flags & kSelected);
        QVERIFY(qFuzzyCompare(bars().value(1).value, 1.0 / 8.0));
    }

    // Audio and file rows carry their live cards, over the row, only while they show: scrolled
    // away the cards go (an audio that played stops), and back on screen they start afresh.
    void mediaCardsOnlyForRowsOnScreen()
    {
        const QString audio = QStringLiteral("/uploads/a1"); // the server's own: loads without asking
        const QString file = QStringLiteral("/uploads/f1");
        // Twenty messages before and thirty after the two rows, so that neither is on screen when
        // the list opens at its newest end.
        openPage(history(10, 20) +
                 QList<Json>{upload("a1", kBaseMs + 35 * 60000, "[Audio]", audio),
                             upload("f1", kBaseMs + 36 * 60000, "[File]", file)} +
                 history(40, 30));
        MediaOverlays &overlays = bubbles()->mediaOverlays();
        // The players are replaced by fakes before a card exists, so that play and pause can be
        // checked without a media backend or a file.
        overlays.setPlayers(testsupport::fakes());
        QVERIFY(!list().visibleIds().contains("a1"));
        // Brings the cards in line with the visible rows at once, so the count of 0 is a result
        // and not just a matter of timing.
        overlays.sync();
        QCOMPARE(overlays.count(), 0);

        QVERIFY(list().showAtTop("a1", false));
        QTRY_VERIFY(overlays.widgetFor("a1", audio) && overlays.widgetFor("f1", file));
        QCOMPARE(overlays.count(), 2);
        auto *card = qobject_cast<AudioCard *>(overlays.widgetFor("a1", audio));
        QVERIFY(card && qobject_cast<FileCard *>(overlays.widgetFor("f1", file)));
        const QRectF row = list().rowRect("a1");
        const auto placed =
            bubbles()->painter().place(view->model()->content(view->model()->rowOfId("a1")), int(row.width()));
        // The list draws nothing but the room for the card, and the widget must fill exactly that.
        // The piece's rectangle is moved by the row's corner and the bubble's top to get viewport
        // coordinates.
        QCOMPARE(card->geometry(), piecesOf("a1", PieceKind::audioRow)
                                       .value(0)
                                       .rect.translated(row.topLeft() + QPointF(0, placed.top))
                                       .toRect());
        QTest::mouseClick(card->playButton(), Qt::LeftButton);
        QVERIFY(card->player() && card->player()->isPlaying());

        // The shared volume: a step of the card's slider keeps the new value.
        MediaVolume &volume = f.fx->session().app().mediaVolume();
        const double before = volume.volume().value();
        QTest::mouseClick(card->volumeButton(), Qt::LeftButton);
        QVERIFY(card->volumeSlider()->isVisible());
        // One page step down on the slider, as the keyboard or a click beside the handle would do
        // it. The value is read from the application's shared volume and not from the card, so it
        // has to have been stored there.
        card->volumeSlider()->triggerAction(QAbstractSlider::SliderPageStepSub);
        QVERIFY(volume.volume().value() < before);

        // Follows the old card to its end. The player belongs to the card, so the sound cannot go
        // on once the pointer is null.
        QPointer<QWidget> gone = card;
        list().scrollToNewest(false);
        QTRY_VERIFY(gone.isNull());
        QCOMPARE(overlays.count(), 0);
        QVERIFY(list().showAtTop("a1", false));
        QTRY_VERIFY(overlays.widgetFor("a1", audio));
        // A card without a player is one that has not been played yet, so the returning row shows
        // a new card and not the old one brought back.
        QVERIFY(!qobject_cast<AudioCard *>(overlays.widgetFor("a1", audio))->player());
    }

    // The sheet's and the image menu's "download_image" ask where to save the picture, under the
    // address's last segment made safe.
    void downloadImageAsksWhereToSave()
    {
        QStringList suggested;
        // Takes the place of the system's file dialog, which would block the test. Returning
        // nothing means that the user cancelled, so no file is written and only the suggested name
        // counts.
        media::setSaveLocationPicker([&](QString name) -> QCoro::Task<std::optional<QString>> {
            suggested << name;
            co_return std::nullopt;
        });
        // The picker is global and refers to the local list above. It has to be taken out before
        // that list goes, also when a check fails; being declared later, the guard runs first.
        const auto reset = qScopeGuard([] { media::setSaveLocationPicker({}); });
        // A name with several traps. Of the last segment the query "?sig=1" goes, then the leading
        // dot, which would hide the file, and the colon, which some file systems refuse;
        // "hiddentrip.png" remains.
        const QString address = QStringLiteral("/pics/.hidden:trip.png?sig=1");
        openPage({upload("p1", kBaseMs, "[Image]", address)});
        // The view was opened wide, where a long press on a picture gives the small menu. At 800
        // px it gives the full sheet, which is the one under test here.
        host->resize(800, 800);
        QApplication::processEvents();
        QCOMPARE(bubbles()->holdAt(pieceAt("p1", PieceKind::image)), HoldOutcome::fullSheet);
        BubbleActionSheet *sheet = bubbles()->sheet();
        QVERIFY(sheet && sheet->rowButton(SheetRow::downloadImage));
        QTest::mouseClick(sheet->rowButton(SheetRow::downloadImage), Qt::LeftButton);
        QTRY_COMPARE(suggested, QStringList{QStringLiteral("hiddentrip.png")});
    }

    // Video boxes on screen play in place: a tap sets the player up and plays (pausing the one
    // that played), the third one set up takes the least recent idle one's player, the
    // full-screen button pauses and opens the viewer, and rows that leave lose their views.
    void inlineVideosInTheList()
    {
        const Json preview{{"width", 320}, {"height", 180}};
        QList<Json> page;
        QStringList urls;
        for (int i = 1; i <= 3; ++i) {
            urls << QStringLiteral("/uploads/v%1").arg(i);
            Json m = upload(QStringLiteral("v%1").arg(i), kBaseMs + (200 + i) * 60000, "[Video]", urls.back());
            // The size from the preview fixes the boxes' height in advance, so the three videos
            // stay where they are while the test clicks on them.
            m["attachment_preview"] = preview;
            page.append(m);
        }
        // The older messages fill the screens above, so that there is somewhere to scroll to when
        // the videos have to leave the viewport at the end.
        openPage(history(100, 30) + page);
        MediaOverlays &overlays = bubbles()->mediaOverlays();
        overlays.setPlayers(testsupport::fakes());
        list().setOffset(0);
        // qobject_cast passes null on, so this is null both when the row has no widget and when
        // that is of another kind. The test can use it to wait for the views and to see that they
        // are gone.
        const auto viewOf = [&](int i) {
            return qobject_cast<InlineVideoView *>(overlays.widgetFor(QStringLiteral("v%1").arg(i), urls[i - 1]));
        };
        QTRY_VERIFY(viewOf(1) && viewOf(2) && viewOf(3));
        InlineVideoView *a = viewOf(1);
        InlineVideoView *b = viewOf(2);
        InlineVideoView *c = viewOf(3);
        QTest::mouseClick(a, Qt::LeftButton);
        QVERIFY(a->video().isPlaying());
        QTest::mouseClick(b, Qt::LeftButton);
        // One video at a time: starting the second pauses the first, which still keeps its player
        // and could go on from where it was.
        QVERIFY(b->video().isPlaying() && !a->video().isPlaying());
        QTest::mouseClick(c, Qt::LeftButton);
        // Only two players are kept. The first video has been idle for longer than the second, so
        // it is the one to give up its player, and the third one plays.
        QVERIFY(c->video().isPlaying());
        QVERIFY(!a->video().hasPlayer()); // back to the row's still
        QVERIFY(b->video().hasPlayer());

        QVERIFY(c->fullscreenButton()->isVisible());
        QTest::mouseClick(c->fullscreenButton(), Qt::LeftButton);
        // The sound must not come twice, so the video in the row stops before the viewer plays the
        // same one.
        QVERIFY(!c->video().isPlaying());
        auto *viewer = host->window()->findChild<VideoViewer *>();
        QVERIFY(viewer && viewer->video().isPlaying());
        viewer->close();

        QPointer<InlineVideoView> gone = c;
        // Goes to the oldest message, far above the videos. Their views are deleted with a delay,
        // so the third is waited for, and the other two have to be gone by then.
        QVERIFY(list().showAtTop("m100", false));
        QTRY_VERIFY(gone.isNull());
        QVERIFY(!viewOf(1) && !viewOf(2));
    }

    // Upload addresses carry no extension: what a tap opens follows the row's kind, which the
    // message's placeholder decides.
    void attachmentKindsReachTheHost_data()
    {
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<PieceKind>("piece");
        QTest::addColumn<HitKind>("kind");
        QTest::newRow("image") << "[Image]" << PieceKind::image << HitKind::image;
        QTest::newRow("file") << "[File]" << PieceKind::fileRow << HitKind::file;
        // An audio attachment reports the same hit kind as a file, though it is drawn as a piece
        // of its own. The piece is therefore used to find the place and the kind to check the
        // answer.
        QTest::newRow("audio") << "[Audio]" << PieceKind::audioRow << HitKind::file;
    }
    void attachmentKindsReachTheHost()
    {
        QFETCH(QString, placeholder);
        QFETCH(PieceKind, piece);
        QFETCH(HitKind, kind);
        // An address that gives no hint of its type and is the same in all rows, so the kind can
        // only follow from the placeholder.
        const QString address = QStringLiteral("/uploads/7f3a9c");
        QList<std::pair<QString, HitKind>> opened;
        openPage({upload("a1", kBaseMs, placeholder, address)}, [&](BubbleListHost &h) {
            h.openAttachment = [&](const ChatMessage &, const QString &url, int, HitKind k) {
                opened.append({url, k});
            };
        });
        const QPoint at = pieceAt("a1", piece);
        QVERIFY(!at.isNull());
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, at);
        // Compares the whole list, so the tap has to arrive once, with the address just as the
        // message carries it.
        QCOMPARE(opened, (QList<std::pair<QString, HitKind>>{{address, kind}}));
    }

    // Media-only messages of one sender within 30 s draw in the first one's bubble: the pictures
    // as a grid (2 columns for 2 to 4, 3 for more), files below; the later rows draw nothing. A
    // burst that grows while shown measures its bubble again.
    void burstsDrawAsOneBubble_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("columns");
        QTest::newRow("2 pictures") << 2 << 2;
        QTest::newRow("4 pictures") << 4 << 2;
        QTest::newRow("5 pictures") << 5 << 3;
    }
    void burstsDrawAsOneBubble()
    {
        QFETCH(int, pictures);
        QFETCH(int, columns);
        // A text message two minutes before the first picture, so it cannot belong to the burst
        // and must keep its own bubble.
        QList<Json> page{message("t1", "u2", kBaseMs - 120000, "photos from the trip coming")};
        // The pictures are 5 s apart. With five of them the last is sent at 20 s and the file at
        // 25 s, so even the longest data row stays within the 30 s.
        for (int i = 0; i < pictures; ++i)
            page.append(upload(QStringLiteral("p%1").arg(i), kBaseMs + i * 5000, QStringLiteral("[Image]"),
                               QStringLiteral("/uploads/p%1").arg(i)));
        page.append(upload("f1", kBaseMs + pictures * 5000, "[File]", "/uploads/f1"));
        openPage(page);

        const QList<Piece> cells = piecesOf("p0", PieceKind::image);
        QCOMPARE(cells.size(), pictures);
        // Cells of one column share their left edge, so the number of different values is the
        // number of columns: five pictures in three columns give three values and two rows.
        QSet<double> lefts;
        double left = cells.at(0).rect.left();
        double right = cells.at(0).rect.right();
        for (const Piece &cell : cells) {
            lefts.insert(cell.rect.left());
            left = std::min(left, cell.rect.left());
            right = std::max(right, cell.rect.right());
        }
        QCOMPARE(lefts.size(), columns);
        // The grid's width is taken from the outermost edges found above, and the cell size must
        // be what gridCellSize gives for that width and number of pictures.
        QCOMPARE(cells.at(0).rect.size(), gridCellSize(right - left, pictures));
        QCOMPARE(piecesOf("p0", PieceKind::fileRow).size(), 1);
        for (int i = 1; i < pictures; ++i) {
            const QString id = QStringLiteral("p%1").arg(i);
            QVERIFY(layoutOf(id)->hidden);
            // The later rows stay in the list with their ids but take up no height, so that no gap
            // shows between the first bubble and the next message.
            QCOMPARE(list().rowRect(id).height(), 0.0);
        }
        QVERIFY(layoutOf("f1")->hidden);
        QVERIFY(!layoutOf("t1")->hidden);

        // One more picture within the burst's 30 s joins the first bubble, measured again.
        QVERIFY(list().rowRect("p0").height() > 0);
        // 29 s after the first picture, just inside the limit. It comes after the file, and still
        // joins the grid in the bubble of "p0".
        view->state().onNewMessage(upload("p9", kBaseMs + 29000, "[Image]", "/uploads/p9"));
        QTRY_COMPARE(piecesOf("p0", PieceKind::image).size(), pictures + 1);
        QVERIFY(layoutOf("p9")->hidden);
        QTRY_COMPARE(list().rowRect("p0").height(),
                     bubbles()->painter().heightFor(view->model()->content(view->model()->rowOfId("p0")),
                                                    list().viewport()->width()));

        // A caption written into the second picture ends the burst after the first, with the
        // same messages listed: the first bubble shows its own picture alone, measured again.
        Json captioned = upload("p1", kBaseMs + 5000, "the view from the top", "/uploads/p1");
        // A message with a caption is no longer media only. The burst therefore ends before "p1",
        // and of all the pictures in its bubble "p0" keeps one.
        view->state().onMessageUpdated(captioned);
        QTRY_COMPARE(piecesOf("p0", PieceKind::image).size(), 1);
        QVERIFY(!layoutOf("p1")->hidden);
        QTRY_COMPARE(list().rowRect("p0").height(),
                     bubbles()->painter().heightFor(view->model()->content(view->model()->rowOfId("p0")),
                                                    list().viewport()->width()));
    }

    // Link and invite cards are filled in from the services once per message: the link's preview
    // through the server's unfurl, the join link's server through its slug; the join button hands
    // the invite link to the host.
    void cardsComeFromTheServices_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("slugStatus");
        QTest::addColumn<QString>("name");     // on the invite card; empty: no invite card
        QTest::addColumn<QString>("subtitle"); // under the name
        QTest::addColumn<int>("slugLookups");
        // The expected text is built from the translation, like the row's own, and the count of 12
        // is the one the peer reports for the server.
        const QString members = i18n::trArgs(QStringLiteral("members_count"), {{QStringLiteral("count"), "12"}});
        QTest::newRow("join link") << "come over https://app.vebrin.chat/j/lounge" << 200 << "The Lounge" << members
                                   << 1;
        QTest::newRow("join link, no server") << "come over https://app.vebrin.chat/j/lounge" << 404 << "lounge"
                                              << i18n::tr(QStringLiteral("invite_preview_unresolved")) << 1;
        QTest::newRow("plain link") << "read https://example.org/post" << 200 << ""
                                    << "" << 0;
    }
    void cardsComeFromTheServices()
    {
        QFETCH(QString, text);
        QFETCH(int, slugStatus);
        QFETCH(QString, name);
        QFETCH(QString, subtitle);
        QFETCH(int, slugLookups);
        QStringList invited;
        f.setUp(3, {message("c9", "u2", kBaseMs, text)});
        // Both replies are in place before the view is shown, since the cards are asked for when
        // the row is first laid out, and once only: a request that came too early would not be
        // repeated.
        f.peer->route("GET", "/unfurl",
                      testpeer::Reply::json(200, json::dump(Json{{"title", "A page worth reading"},
                                                                 {"description", "What we learnt."},
                                                                 {"site_name", "Example"}})));
        f.peer->route("GET", "/j/lounge",
                      slugStatus == 200
                          ? testpeer::Reply::json(200, json::dump(Json{{"name", "The Lounge"}, {"member_count", 12}}))
                          : testpeer::Reply::json(slugStatus, R"({"error":"not found"})"));
        showChat(1200);
        QVERIFY(view);
        BubbleListHost h = BubbleList::sessionHost(f.fx->session(), view->state(), list());
        h.openInvite = [&](const QString &url, const QString &) { invited << url; };
        bubbles()->setHost(h);
        list().viewport()->update();

        QTRY_COMPARE(piecesOf("c9", PieceKind::cardTitle).value(0).text, QStringLiteral("A page worth reading"));
        if (name.isEmpty()) {
            QVERIFY(piecesOf("c9", PieceKind::inviteCard).isEmpty());
        } else {
            // For a link whose server cannot be found the card stays and shows the slug, "lounge",
            // in place of a name, with a line saying so under it.
            QTRY_COMPARE(piecesOf("c9", PieceKind::cardName).value(0).text, name);
            // The message has two headings, and the invite card's is the second, hence the index
            // 1.
            QTRY_COMPARE(piecesOf("c9", PieceKind::cardHeading).value(1).text, subtitle);
            QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, pieceAt("c9", PieceKind::joinButton));
            QCOMPARE(invited, QStringList{QStringLiteral("https://app.vebrin.chat/j/lounge")});
        }
        // The cards make the row taller (the list measures it again a turn after the last card),
        // and laying it out again asks nothing more.
        QTRY_COMPARE(list().rowRect("c9").height(),
                     bubbles()->painter().heightFor(view->model()->content(view->model()->rowOfId("c9")),
                                                    list().viewport()->width()));
        // A new width forces the row to be laid out again. The counts below then show that the
        // cards come from what was fetched before: one lookup for the preview, and one for the
        // slug where there is an invite link.
        host->resize(1000, 800);
        QApplication::processEvents();
        QVERIFY(!piecesOf("c9", PieceKind::linkCard).isEmpty());
        QCOMPARE(f.peer->requests("GET", "/j/lounge").size(), slugLookups);
        QCOMPARE(f.peer->requests("GET", "/unfurl").size(), 1);
    }

    // A tap on the app's own invite link, on its link card or in the text, joins through the host
    // like the invite card's button; any other address opens through the launcher, and so does an
    // invite in a list that cannot join.
    void addressTapsJoinOrOpen_data()
    {
        QTest::addColumn<QString>("text");
        // Stored as a number, because the two kinds of target are chosen from an enum and turned
        // back with HitKind(tapped) before the point is looked up.
        QTest::addColumn<int>("tapped"); // HitKind::embedLink (the link card) or HitKind::link (the text)
        QTest::addColumn<bool>("canJoin");
        QTest::addColumn<QStringList>("joined"); // "<link> <slug>"
        QTest::addColumn<QStringList>("opened");
        const QString join = QStringLiteral("https://app.vebrin.chat/j/lounge");
        const QString plain = QStringLiteral("https://example.org/post");
        const int card = int(HitKind::embedLink);
        const int text = int(HitKind::link);
        QTest::newRow("invite's link card")
            << "come over " + join << card << true << QStringList{join + " lounge"} << QStringList{};
        QTest::newRow("invite in the text")
            << "come over " + join << text << true << QStringList{join + " lounge"} << QStringList{};
        QTest::newRow("invite, list without joins")
            << "come over " + join << card << false << QStringList{} << QStringList{join};
        QTest::newRow("plain link card") << "read " + plain << card << true << QStringList{} << QStringList{plain};
        QTest::newRow("plain link in the text")
            << "read " + plain << text << true << QStringList{} << QStringList{plain};
    }
    void addressTapsJoinOrOpen()
    {
        QFETCH(QString, text);
        QFETCH(int, tapped);
        QFETCH(bool, canJoin);
        QFETCH(QStringList, joined);
        QFETCH(QStringList, opened);
        QStringList joins;
        QStringList opens;
        f.setUp(3, {message("c9", "u2", kBaseMs, text)});
        f.peer->route("GET", "/unfurl",
                      testpeer::Reply::json(200, json::dump(Json{{"title", "A page worth reading"}})));
        f.peer->route("GET", "/j/lounge",
                      testpeer::Reply::json(200, json::dump(Json{{"name", "The Lounge"}, {"member_count", 12}})));
        showChat(1200);
        QVERIFY(view);
        BubbleListHost h = BubbleList::sessionHost(f.fx->session(), view->state(), list());
        h.openLink = [&opens](const QString &url) { opens << url; };
        // An empty callback is how a host says that its list cannot join servers. The list then
        // has to fall back on opening the address, instead of calling nothing or doing nothing.
        if (canJoin)
            h.openInvite = [&joins](const QString &url, const QString &slug) { joins << url + ' ' + slug; };
        else
            h.openInvite = nullptr;
        bubbles()->setHost(h);
        list().viewport()->update();
        QTRY_COMPARE(piecesOf("c9", PieceKind::cardTitle).value(0).text, QStringLiteral("A page worth reading"));
        // A card that arrives changes the row's height and moves what is in it. The point to tap
        // is worked out only when the row has been measured with the cards in place.
        QTRY_COMPARE(list().rowRect("c9").height(),
                     bubbles()->painter().heightFor(view->model()->content(view->model()->rowOfId("c9")),
                                                    list().viewport()->width()));

        const QPoint at = hitAt("c9", HitKind(tapped));
        QVERIFY(!at.isNull());
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, at);
        // Both lists are compared in each row, so an invite that joins must not open in the
        // browser as well, and a plain link must not be offered as an invite.
        QCOMPARE(joins, joined);
        QCOMPARE(opens, opened);
    }

    // A site's card stays once its lookup found nothing (the video card without author or title,
    // its ring gone); a generic link then shows no card.
    void siteCardsOutliveAFailedLookup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("card");
        QTest::newRow("video") << "watch https://www.youtube.com/watch?v=dQw4w9WgXcQ" << true;
        QTest::newRow("generic") << "read https://example.org/post" << false;
    }
    void siteCardsOutliveAFailedLookup()
    {
        QFETCH(QString, text);
        QFETCH(bool, card);
        openPage({message("v1", "u2", kBaseMs, text)}); // the peer knows no "/unfurl": 404
        // The failed request is waited for first. Before it the spinner might not have been there
        // yet, and the next check would pass for the wrong reason.
        QTRY_COMPARE(f.peer->requests("GET", "/unfurl").size(), 1);
        QTRY_VERIFY(piecesOf("v1", PieceKind::cardSpinner).isEmpty());
        // A known site's card can be built from the address alone, so it stays without the lookup.
        // For other links there would be nothing to show but the address, which is in the text
        // already.
        QCOMPARE(piecesOf("v1", PieceKind::linkCard).size(), card ? 1 : 0);
        QCOMPARE(piecesOf("v1", PieceKind::videoThumb).size(), card ? 1 : 0);
        QVERIFY(piecesOf("v1", PieceKind::cardName).isEmpty());
        QTRY_COMPARE(list().rowRect("v1").height(),
                     bubbles()->painter().heightFor(view->model()->content(view->model()->rowOfId("v1")),
                                                    list().viewport()->width()));
    }

    // A blocked author's messages show collapsed, without the action bar, until the user asks to
    // see one; the block comes from the session's blocked list. Copying all copies the notice a
    // collapsed row shows, never the message it keeps back.
    void blockedAuthorsCollapseUntilShown()
    {
        // Two messages of the blocked author around one of somebody else, so that the test can
        // show one of the two later and see that the other stays closed.
        f.setUp(3, {message("b1", "u2", kBaseMs, "something rude"), message("b2", "u3", kBaseMs + 60000, "hello"),
                    message("b3", "u2", kBaseMs + 120000, "more of it")});
        f.peer->route("GET", "/friends/blocked",
                      testpeer::Reply::json(
                          200, json::dump(Json{{"blocked", Json::array({Json{{"id", "f1"},
                                                                             {"user_id", "me"},
                                                                             {"friend_id", "u2"},
                                                                             {"status", "blocked"},
                                                                             {"created_at", isoAt(kBaseMs)}}})}})));
        showChat(1200);
        QVERIFY(view);

        // The list of blocked users arrives after the page, so the collapse is waited for once.
        // The third message is judged by the same list and can be checked without waiting.
        QTRY_VERIFY(!piecesOf("b1", PieceKind::blockedRow).isEmpty());
        QVERIFY(!piecesOf("b3", PieceKind::blockedRow).isEmpty());
        QVERIFY(piecesOf("b1", PieceKind::text).isEmpty());
        QCOMPARE(piecesOf("b1", PieceKind::deletedLabel).value(0).text, i18n::tr(QStringLiteral("blocked_message")));
        QVERIFY(!piecesOf("b2", PieceKind::text).isEmpty());
        // The list hears of the block a turn after the store has it: wait for it to measure again.
        QTRY_COMPARE(list().rowRect("b1").height(),
                     bubbles()->painter().heightFor(view->model()->content(view->model()->rowOfId("b1")),
                                                    list().viewport()->width()));
        moveTo(list().rowRect("b1").center().toPoint());
        // Having no bar yet and having a hidden one are both right, since the bar is made only
        // when it is first needed.
        QVERIFY(!bubbles()->actionBar() || !bubbles()->actionBar()->isVisible());
        const QString notice = i18n::tr(QStringLiteral("blocked_message"));
        const auto copyAll = [this] {
            // Cleared first, so that a copy which wrote nothing gives an empty text and not the
            // result of the call before.
            QApplication::clipboard()->clear();
            list().selectAll();
            list().copySelection();
            return QApplication::clipboard()->text();
        };
        const QString collapsedCopy = copyAll();
        QVERIFY2(!collapsedCopy.contains(QStringLiteral("rude")) &&
                     !collapsedCopy.contains(QStringLiteral("more of it")),
                 qPrintable(collapsedCopy));
        // One notice for each of the two collapsed messages. After the first has been shown the
        // count must go down to 1, which ties the copy to what each row displays at that moment.
        QCOMPARE(collapsedCopy.count(notice), 2);
        QVERIFY(collapsedCopy.contains(QStringLiteral("hello")));

        // Reveals this one message, without lifting the block. The checks that follow look for its
        // text, its action bar and the still collapsed "b3".
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, pieceAt("b1", PieceKind::revealButton));
        const QString revealedCopy = copyAll();
        QVERIFY(revealedCopy.contains(QStringLiteral("something rude")));
        QVERIFY(!revealedCopy.contains(QStringLiteral("more of it")));
        QCOMPARE(revealedCopy.count(notice), 1);
        QCOMPARE(piecesOf("b1", PieceKind::text).size(), 1);
        QVERIFY(list().rowRect("b1").height() > 0);
        QVERIFY(!piecesOf("b3", PieceKind::blockedRow).isEmpty()); // only that one message
        moveTo(list().rowRect("b1").center().toPoint());
        QVERIFY(bubbles()->actionBar() && bubbles()->actionBar()->isVisible());
    }

    // A tap on an author's avatar or name opens the profile card: the name, the handle, the roles
    // on the server and the actions the friend relation allows.
    void authorTapOpensProfileCard_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<HitKind>("target");
        QTest::addColumn<QString>("relation");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("press");   // an action pressed (and agreed to when it asks)
        QTest::addColumn<QString>("request"); // what that sends
        QTest::addColumn<bool>("closes");
        // The keys of the actions follow from the relation: a stranger can be added, a friend
        // removed and a request accepted, while blocking and reporting are offered in all three.
        // `request` is the verb and the path, parted by a blank.
        QTest::newRow("avatar, a stranger")
            << 1200 << HitKind::avatar << "" << QStringList{"add_friend", "block_user", "report_user"} << "block_user"
            << "POST /friends/block" << true;
        QTest::newRow("name, a friend, narrow")
            << 800 << HitKind::authorName << "accepted" << QStringList{"remove_friend", "block_user", "report_user"}
            << "remove_friend"
            << "DELETE /friends/u2" << true;
        QTest::newRow("avatar, asking to be friends")
            << 1200 << HitKind::avatar << "pending" << QStringList{"accept", "block_user", "report_user"} << "accept"
            << "PUT /friends/requests/f1/accept" << false;
    }
    void authorTapOpensProfileCard()
    {
        QFETCH(int, width);
        QFETCH(HitKind, target);
        QFETCH(QString, relation);
        QFETCH(QStringList, actions);
        QFETCH(QString, press);
        QFETCH(QString, request);
        QFETCH(bool, closes);
        // A request comes from u2; a friendship is either way round.
        const Json link{{"id", "f1"},
                        {"user_id", relation == "pending" ? "u2" : "me"},
                        {"friend_id", relation == "pending" ? "me" : "u2"},
                        {"status", relation.toStdString()},
                        {"created_at", isoAt(kBaseMs)}};
        f.setUp(3, {message("p1", "u2", kBaseMs, "hello")});
        f.peer->route(
            "GET", "/friends",
            testpeer::Reply::json(
                200, json::dump(Json{{"friends", relation == "accepted" ? Json::array({link}) : Json::array()}})));
        f.peer->route(
            "GET", "/friends/requests/incoming",
            testpeer::Reply::json(
                200, json::dump(Json{{"requests", relation == "pending" ? Json::array({link}) : Json::array()}})));
        // The profile's name differs from the one in the message's author map, so the test can see
        // the card start with the known name and change when the profile arrives.
        f.peer->route("GET", "/profiles/u2",
                      testpeer::Reply::json(
                          200, json::dump(Json{{"id", "u2"}, {"username", "ada"}, {"display_name", "Ada Two"}})));
        f.peer->route(
            "GET", "/members",
            testpeer::Reply::json(
                200,
                json::dump(Json{
                    {"members",
                     Json::array({Json{
                         {"id", "mb2"},
                         {"user_id", "u2"},
                         {"roles", Json::array({Json{{"id", "r0"}, {"name", "everyone"}, {"is_default", true}},
                                                Json{{"id", "r1"}, {"name", "Moderator"}, {"position", 2}}})}}})}})));
        // Splits "DELETE /friends/u2" at the blank into the verb and the path, which serve both
        // for the peer's reply and for counting the requests.
        const QString verb = request.section(' ', 0, 0);
        const QString path = request.section(' ', 1);
        f.peer->route(verb.toLatin1(), path, testpeer::Reply::json(200, "{}"));
        showChat(width);
        QVERIFY(view);
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, hitAt("p1", target));
        profiles::ProfileCard *card = nullptr;
        QTRY_VERIFY((card = host->findChild<profiles::ProfileCard *>()));
        QCOMPARE(card->userId(), QStringLiteral("u2"));
        QCOMPARE(card->nameLabel()->text(), QStringLiteral("Name u2")); // the message's map, at once
        QTRY_COMPARE(card->nameLabel()->text(), QStringLiteral("Ada Two"));
        QCOMPARE(card->handleLabel()->text(), QStringLiteral("@ada"));
        // The default role "everyone" is part of the answer too but is left out of the card, since
        // it says nothing about this member.
        QTRY_COMPARE(card->rolesLabel()->text(), QStringLiteral("Moderator"));
        QTRY_COMPARE(card->actionKeys(), actions);
        // A narrow window shows the card as a sheet, a wide one as a dialog.
        QCOMPARE(qobject_cast<QDialog *>(card->parentWidget()) != nullptr, width >= profiles::kNarrowProfileWidth);
        QVERIFY(card->window() == list().window()); // inside the window, in either form

        // The test needs to know whether the card still exists after the action, and a plain
        // pointer could not tell.
        QPointer<profiles::ProfileCard> open(card);
        QTest::mouseClick(card->action(press), Qt::LeftButton);
        // Some actions ask first and others act at once, so the question is looked for and not
        // required. The button is found by its role, which does not depend on its position or the
        // language.
        if (auto *ask = card->window()->findChild<QMessageBox *>("profile-confirm")) {
            QCOMPARE(f.peer->count(verb.toLatin1(), path), 0); // nothing before the answer
            for (QAbstractButton *b : ask->buttons())
                if (ask->buttonRole(b) == QMessageBox::AcceptRole)
                    QTest::mouseClick(b, Qt::LeftButton);
        }
        QTRY_COMPARE(f.peer->count(verb.toLatin1(), path), 1);
        if (closes) {
            QTRY_VERIFY(open.isNull());
        } else {
            // For an action that leaves the card open there is no event to wait for, so the test
            // gives a wrong close some time to happen before it looks.
            QTest::qWait(100); // the answer is in: room for a close, which must not come
            QVERIFY(!open.isNull());
        }
    }

    // The author line wears what the session knows of the author: the hat in the author's colours,
    // the clan chip with its server as a tooltip, and the season's cap on an avatar without a hat.
    void authorLineWearsHatClanAndCap()
    {
        // Clans come from the profiles the session parsed (the channel merges author maps from
        // its cached users).
        openPage({message("w1", "u3", kBaseMs, "hat"), message("w2", "u2", kBaseMs + 60000, "clan"),
                  message("w3", "me", kBaseMs + 120000, "mine")},
                 [](BubbleListHost &h) { h.winter = [] { return true; }; });
        // This is set after the view has been opened, so the rows have been laid out without it
        // and must take it in later; hence the waiting for the hat below.
        f.fx->session().cosmetics().rememberClan(QStringLiteral("u2"),
                                                 Json{{"clan_tag", "ABC"}, {"clan_server_name", "Alpha"}});
        f.fx->session().caches().users.put(
            QStringLiteral("u3"), User::fromJson(Json{{"id", "u3"}, {"username", "u3"}, {"worn_hat_id", "fedora"}}));
        f.fx->session().cosmetics().rememberHatTint(QStringLiteral("u3"), QStringLiteral("#112233"), std::nullopt);
        QTRY_COMPARE(piecesOf("w1", PieceKind::avatar).value(0).hat, QStringLiteral("fedora"));
        const Piece hatted = piecesOf("w1", PieceKind::avatar).value(0);
        QVERIFY(hatted.hatTint);
        QCOMPARE(hatted.hatTint->primary, QColor(0x11, 0x22, 0x33));
        // A hat takes the cap's place, even though the host says it is winter. The author without
        // a hat in the next row gets the cap under the same setting.
        QVERIFY(piecesOf("w1", PieceKind::winterCap).isEmpty());
        QVERIFY(piecesOf("w1", PieceKind::clanChip).isEmpty());

        QCOMPARE(piecesOf("w2", PieceKind::clanChip).value(0).text, QStringLiteral("ABC"));
        const auto chip = std::find_if(layoutOf("w2")->hits.begin(), layoutOf("w2")->hits.end(),
                                       [](const HitRegion &h) { return h.kind == HitKind::clanChip; });
        QCOMPARE(chip->tooltip,
                 i18n::trArgs(QStringLiteral("clan_tag_from"), {{QStringLiteral("server"), QStringLiteral("Alpha")}}));
        QCOMPARE(piecesOf("w2", PieceKind::winterCap).size(), 1);
        // No tint was remembered for this author, so the avatar carries a default one; the fixed
        // value here keeps that default from changing unnoticed.
        QCOMPARE(piecesOf("w2", PieceKind::avatar).value(0).hatTint->primary, QColor::fromRgba(0xFF8445EE));
        // The user's own hats follow the palette.
        QVERIFY(!piecesOf("w3", PieceKind::avatar).value(0).hatTint);

        BubbleListHost h = BubbleList::sessionHost(f.fx->session(), view->state(), list());
        h.winter = [] { return false; };
        bubbles()->setHost(h);
        // Read without waiting: setting a host must make the old layouts invalid at once, or this
        // would still find the cap drawn with the former answer.
        QVERIFY(piecesOf("w2", PieceKind::winterCap).isEmpty());
    }

    // Pet events are rows of their own: a line after its mark, or a news card; a pet's diary post
    // is a card in its bubble.
    void petEventsDrawAsRows()
    {
        // Builds a message by the pet's fixed author id. System events become rows of their own,
        // while the others carry a persona with the source "pet" and are drawn as the pet's
        // messages in a bubble. The text "raw" shows up where a row falls back on the message's
        // content.
        const auto pet = [](const char *id, qint64 ms, Json event, bool system) {
            Json m = message(id, QString::fromUtf16(kPetAuthorId), ms, "raw");
            m["pet_event"] = std::move(event);
            if (system)
                m["is_system"] = true;
            else
                m["persona"] = Json{{"name", "Miso"}, {"source", "pet"}};
            return m;
        };
        openPage({pet("q1", kBaseMs, Json{{"kind", "petted"}, {"actor", "u2"}, {"pet", "Miso"}}, true),
                  pet("q2", kBaseMs + 1000, Json{{"kind", "hatched"}}, true),
                  pet("q3", kBaseMs + 2000, Json{{"kind", "diary"}, {"pet", "Miso"}}, false),
                  pet("q4", kBaseMs + 3000,
                      Json{{"kind", "visit_intro"}, {"pet", "Miso"}, {"place", "Lounge"}, {"online", 12}}, false)});
        QCOMPARE(piecesOf("q1", PieceKind::petLine).value(0).text, QStringLiteral("Name u2 petted Miso"));
        // A mark piece has no field of its own for the kind of mark and carries it in `count`, so
        // it is cast back to the enum before the comparison.
        QCOMPARE(PetMark(piecesOf("q1", PieceKind::petMark).value(0).count), PetMark::heart);
        QCOMPARE(piecesOf("q2", PieceKind::cardBody).value(0).text,
                 QStringLiteral("The egg hatched. This server has a kitten!"));
        QCOMPARE(piecesOf("q3", PieceKind::petCard).size(), 1);
        // The diary's text belongs to the card and must not appear a second time as the bubble's
        // ordinary text, which the next line checks.
        QCOMPARE(piecesOf("q3", PieceKind::cardBody).value(0).text, QStringLiteral("raw"));
        QVERIFY(piecesOf("q3", PieceKind::text).isEmpty());
        QCOMPARE(piecesOf("q3", PieceKind::petPill).value(0).text, QStringLiteral("PET"));
        // A visit's intro names the visitor's home server and how many are online there.
        QCOMPARE(piecesOf("q4", PieceKind::petTile).value(0).text, QStringLiteral("L"));
        // The tile before it shows just the first letter of this name, "L", since the event brings
        // no picture of the server.
        QCOMPARE(piecesOf("q4", PieceKind::cardName).value(0).text, QStringLiteral("Lounge"));
        QCOMPARE(piecesOf("q4", PieceKind::cardHeading).value(0).text, QStringLiteral("12 online · Miso's home"));
        // The pet's avatar opens no profile.
        QVERIFY(hitAt("q3", HitKind::avatar).isNull());
    }

    // Every kind of row as the channel list draws it, dark and light.
    void listScreens()
    {
        const auto preview = Json{{"thumbhash", "1QcSHQRnh493V4dIh4eXh1h4kJUI"}, {"width", 640}, {"height", 400}};
        // Copies the fields of `extra` over the message and returns it, a field that exists
        // already being replaced. This is how the sticker rows below get their empty content.
        const auto with = [](Json m, const Json &extra) {
            for (auto it = extra.begin(); it != extra.end(); ++it)
                m[it.key()] = it.value();
            return m;
        };
        Json welcome = with(message("w1", "u2", kBaseMs + 60000, "Welcome to the lounge, make yourself at home!"),
                            Json{{"is_system", true},
                                 {"attachment_url", "https://cdn.example.org/welcome.png"},
                                 {"attachment_preview", preview},
                                 {"welcome_user_id", "u7"},
                                 {"welcome_overlay", Json{{"x", 0.5}, {"y", 0.5}, {"size", 0.09}, {"name", "Kit"}}}});
        const auto pet = [](const char *id, qint64 ms, const char *text = "raw") {
            return message(QString::fromLatin1(id), QString::fromUtf16(kPetAuthorId), ms, QString::fromUtf8(text));
        };
        const QList<std::pair<const char *, QList<Json>>> screensOf = {
            {"bubble-list-text",
             {message("t1", "u2", kBaseMs, "Morning all! The build is green again."),
              message("t2", "u3", kBaseMs + 60000,
                      "**Bold**, *italic*, `code`, ||secret|| and https://example.org\n> a quote\n- a bullet"),
              with(message("t3", "me", kBaseMs + 120000, "Agreed, ship it."), Json{{"reply_to_id", "t1"}})}},
            // The picture of another host waits for a tap; the server's video shows its box.
            {"bubble-list-media",
             {with(message("i1", "u2", kBaseMs, "[Image]"),
                   Json{{"attachment_url", "https://cdn.example.org/a.png"}, {"attachment_preview", preview}}),
              with(message("v1", "u3", kBaseMs + 60000, "[Video]"), Json{{"attachment_url", "/uploads/clip.mp4"}}),
              with(message("a1", "u3", kBaseMs + 61000, "[Audio]"),
                   Json{{"attachment_url", "https://cdn.example.org/talk.ogg"}}),
              with(message("f1", "u3", kBaseMs + 62000, "[File]"),
                   Json{{"attachment_url", "https://cdn.example.org/notes.pdf"}})}},
            {"bubble-list-poll-embed",
             {message("m3", "u2", kBaseMs, "[Poll]"),
              with(message("e1", "u3", kBaseMs + 60000, "Report:"),
                   Json{{"embeds",
                         Json::array(
                             {Json{{"title", "Build finished"},
                                   {"description", "All **42** checks passed."},
                                   {"color", "16711680"},
                                   {"fields",
                                    Json::array({Json{{"name", "Branch"}, {"value", "main"}, {"inline", true}},
                                                 Json{{"name", "Time"}, {"value", "4m"}, {"inline", true}}})}}})}})}},
            {"bubble-list-cards",
             {message("k1", "u2", kBaseMs, "Come over: https://app.vebrin.chat/j/lounge"),
              with(message("k2", "u3", kBaseMs + 60000, "[Image]"),
                   Json{{"attachment_url", "/uploads/k2"}, {"attachment_preview", preview}}),
              with(message("k3", "u3", kBaseMs + 65000, "[Image]"),
                   Json{{"attachment_url", "/uploads/k3"}, {"attachment_preview", preview}}),
              with(message("k4", "u3", kBaseMs + 70000, "[Image]"),
                   Json{{"attachment_url", "/uploads/k4"}, {"attachment_preview", preview}}),
              message("k5", "u4", kBaseMs + 120000, "something rude")}},
            {"bubble-list-rows",
             {with(message("s1", "u2", kBaseMs, "Ada started a thread: [thread:0a1b-FF:Release plans]"),
                   Json{{"is_system", true}}),
              welcome, message("h1", "u3", kBaseMs + 120000, "[tiphat:top_hat:u7:Kit]"),
              message("h2", "u2", kBaseMs + 180000, "[tiphat:-:-]")}},
            // A sticker, a sticker whose picture is gone, custom emoji in the text and a server's
            // picture that failed.
            {"bubble-list-pictures",
             {with(message("x1", "u2", kBaseMs, "x"),
                   Json{{"content", ""},
                        {"sticker", Json{{"id", "st1"}, {"name", "Party cat"}, {"url", "/stickers/st1.png"}}}}),
              with(message("x2", "u3", kBaseMs + 60000, "x"),
                   Json{{"content", ""},
                        {"sticker", Json{{"id", "st2"}, {"name", "Old sticker"}, {"url", "/stickers/gone.png"}}}}),
              message("x3", "u2", kBaseMs + 120000, "Ship it <:wave:0123456789abcdef> <:wave:0123456789abcdef>"),
              with(message("x4", "u3", kBaseMs + 180000, "[Image]"), Json{{"attachment_url", "/uploads/gone.png"}})}},
            {"bubble-list-pets",
             {with(pet("q1", kBaseMs), Json{{"is_system", true},
                                            {"pet_event", Json{{"kind", "petted"}, {"actor", "u2"}, {"pet", "Miso"}}}}),
              with(pet("q2", kBaseMs + 1000),
                   Json{{"is_system", true},
                        {"pet_event", Json{{"kind", "fed"}, {"actor", "u3"}, {"pack", "feast"}, {"pet", "Miso"}}}}),
              with(pet("q3", kBaseMs + 2000),
                   Json{{"is_system", true},
                        {"pet_event", Json{{"kind", "egg_found"}, {"players", Json::array({"u2", "u3"})}}}}),
              with(pet("q4", kBaseMs + 3000), Json{{"is_system", true}, {"pet_event", Json{{"kind", "hatched"}}}}),
              with(pet("q6", kBaseMs + 3500, "Hello from next door!"),
                   Json{{"persona", Json{{"name", "Pip"}, {"source", "pet"}, {"visit", "v1"}}},
                        {"pet_event",
                         Json{{"kind", "visit_intro"}, {"pet", "Pip"}, {"place", "Lounge"}, {"online", 12}}}}),
              with(pet("q5", kBaseMs + 4000, "Monday I slept on the keyboard. Tuesday somebody fed me a feast."),
                   Json{{"persona", Json{{"name", "Miso"}, {"source", "pet"}}},
                        {"pet_event", Json{{"kind", "diary"}, {"pet", "Miso"}}}})}},
            {"bubble-list-wear",
             {message("z1", "u3", kBaseMs, "A fedora, tinted."),
              message("z2", "u2", kBaseMs + 60000, "Clan and cap.")}},
        };
        // Each page is built by a function and not in advance, because a chat depends on the
        // fixture, which is set up anew for each picture. The messages are copied into an ordinary
        // variable of the lambda, since `messages` is a structured binding, which a lambda could
        // not capture before C++20.
        for (const auto &[name, messages] : screensOf) {
            // The builder has to return a widget, so a QVERIFY, which returns nothing, cannot
            // stand inside it. It collects its results here instead, and they are checked once the
            // pictures have been taken.
            bool ready = true;
            const auto shots = testsupport::saveScreens(
                QString::fromLatin1(name),
                [&, page = messages] {
                    // Takes down what the build before left behind. It must come first, since
                    // setUp starts a new session and a new peer.
                    cleanup();
                    f.setUp(3, page);
                    // The grid's pictures of the server are still on their way; the other host's
                    // picture waits for a tap.
                    for (const char *path : {"/uploads/k2", "/uploads/k3", "/uploads/k4"})
                        f.peer->route("GET", QString::fromLatin1(path), testpeer::Reply::noAnswer());
                    f.peer->route("GET", "/stickers/st1.png",
                                  testpeer::Reply::json(200, pngOf({160, 160}, QColor(0xFFF2A541)))
                                      .header("Content-Type", "image/png"));
                    f.peer->route("GET", "/emoji/wave.png",
                                  testpeer::Reply::json(200, pngOf({44, 44}, QColor(0xFF3E92CC)))
                                      .header("Content-Type", "image/png"));
                    f.fx->session().customEmojis().primeCache(
                        {CustomEmoji::fromJson(Json{{"id", "0123456789abcdef"},
                                                    {"name", "wave"},
                                                    {"url", (f.peer->baseUrl() + "/emoji/wave.png").toStdString()}})});
                    // This test keeps the session's own host, so the poll is fetched from the peer
                    // and not from a callback as in open().
                    f.peer->route("GET", "/messages/m3/poll",
                                  testpeer::Reply::json(200, json::dump(Json{{"poll", pollJson({"o1"}, 3)}})));
                    f.peer->route(
                        "GET", "/unfurl",
                        testpeer::Reply::json(200, json::dump(Json{{"site_name", "Vebrin"},
                                                                   {"title", "Join The Lounge on Vebrin"},
                                                                   {"description", "Tea, talk and tunes."}})));
                    f.peer->route(
                        "GET", "/j/lounge",
                        testpeer::Reply::json(200, json::dump(Json{{"name", "The Lounge"}, {"member_count", 128}})));
                    f.peer->route("GET", "/friends/blocked",
                                  testpeer::Reply::json(
                                      200, json::dump(Json{{"blocked", Json::array({Json{{"id", "f1"},
                                                                                         {"user_id", "me"},
                                                                                         {"friend_id", "u4"},
                                                                                         {"status", "blocked"}}})}})));
                    f.fx->session().caches().users.put(
                        QStringLiteral("u3"),
                        User::fromJson(Json{
                            {"id", "u3"}, {"username", "u3"}, {"display_name", "Name u3"}, {"worn_hat_id", "fedora"}}));
                    f.fx->session().cosmetics().rememberHatTint(QStringLiteral("u3"), QStringLiteral("#2E7D32"),
                                                                QStringLiteral("#FFC107"));
                    f.fx->session().cosmetics().rememberClan(QStringLiteral("u2"),
                                                             Json{{"clan_tag", "ABC"}, {"clan_server_name", "Alpha"}});
                    // Created without a parent and not put into `host`: it is returned, and
                    // whoever called the builder owns it from then on.
                    auto *chat =
                        new ChatView(f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")),
                                     Channel::fromJson(Json{{"id", "c1"}, {"name", "general"}}));
                    chat->resize(900, 620);
                    // Lets show() run the layout and the styling without a window appearing on the
                    // screen.
                    chat->setAttribute(Qt::WA_DontShowOnScreen);
                    chat->show();
                    ready = ready && QTest::qWaitFor([&] {
                                return !chat->state().showSkeleton() && !chat->state().messages().isEmpty();
                            });
                    // Applied to whatever page is being built; only one page has the message "t2",
                    // and only one has "w1".
                    chat->state().onReactions(
                        QStringLiteral("t2"),
                        {Json{{"emoji", "👍"}, {"count", 2}, {"user_ids", Json::array({"u2", "me"})}}});
                    chat->state().onTips(QStringLiteral("w1"), {Tipper::fromJson(Json{{"user_id", "u3"}})});
                    // The helpers read through `view`, so the chat is lent to it while its cards
                    // are awaited. It is cleared again because this chat is not owned by the
                    // fixture, and a later helper must not reach for it after it has been deleted.
                    if (chat->state().indexOf(QStringLiteral("k1")) >= 0) {
                        view = chat;
                        ready = ready && QTest::qWaitFor([&] {
                                    return !piecesOf("k1", PieceKind::inviteCard).isEmpty() &&
                                           !piecesOf("k1", PieceKind::linkCard).isEmpty() &&
                                           !piecesOf("k5", PieceKind::blockedRow).isEmpty();
                                });
                        view = nullptr;
                    }
                    if (chat->state().indexOf(QStringLiteral("x1")) >= 0) {
                        view = chat;
                        // The two failures can be waited for, as the list reports them. Waiting
                        // for both keeps the pictures from showing a loading state in one look and
                        // a failure in the other.
                        ready = ready && QTest::qWaitFor([&] {
                                    return bubbles()->showsFailure("/stickers/gone.png") &&
                                           bubbles()->showsFailure("/uploads/gone.png");
                                });
                        QTest::qWait(200); // for the screenshots only: the sticker and emoji pictures
                        view = nullptr;
                    }
                    if (chat->state().indexOf(QStringLiteral("m3")) >= 0) {
                        view = chat;
                        // The poll's bars appear only when the poll has been fetched, so the
                        // picture would lack them without this wait.
                        ready = ready && QTest::qWaitFor([&] { return !pieceAt("m3", PieceKind::pollBar).isNull(); });
                        view = nullptr;
                    }
                    QApplication::processEvents();
                    // The skeleton's fade out and the rows' fade in run to their end.
                    for (QVariantAnimation *fade : {chat->skeleton()->fadeAnimation(), chat->list()->fadeAnimation()})
                        if (fade->state() == QAbstractAnimation::Running)
                            fade->setCurrentTime(fade->duration());
                    return chat;
                },
                QSize(900, 620));
            QVERIFY2(ready, name);
            // Equal pictures would mean that the colours are fixed somewhere and do not follow the
            // theme, or that nothing was drawn at all.
            QVERIFY2(shots.dark != shots.light, name);
        }
    }

    void screens()
    {
        Json image = message("m4", "u2", kBaseMs + 180000, "[Image]");
        image["attachment_url"] = "/uploads/a.png";
        image["attachment_preview"] = Json{{"width", 200}, {"height", 100}};
        // Gathers the outcome of the waits inside the builder, which cannot use QVERIFY itself, as
        // in listScreens.
        bool polled = true;
        const auto editing = testsupport::saveScreens(
            "bubble-list-editing",
            [this, &polled] {
                cleanup();
                open(900, 640);
                bubbles()->startEdit(QStringLiteral("m1"));
                // `polled &&` keeps an earlier failure: a later build that succeeds cannot turn it
                // back to true.
                polled = polled && QTest::qWaitFor([this] { return !pieceAt("m3", PieceKind::pollBar).isNull(); });
                QApplication::processEvents();
                for (QVariantAnimation *fade : {view->skeleton()->fadeAnimation(), list().fadeAnimation()})
                    if (fade->state() == QAbstractAnimation::Running)
                        fade->setCurrentTime(fade->duration());
                // Cleared before the window is handed over, since the view goes with it. release()
                // gives up the ownership, so cleanup finds an empty `host` and does not delete the
                // window a second time.
                view = nullptr;
                return host.release();
            },
            QSize(900, 640));
        QVERIFY(polled);
        QVERIFY(editing.dark != editing.light);
        // The list's own menus, opened as a user opens them (the bar's react button; a long press on
        // a picture of a wide window), pictured as they are.
        const auto menuOf = [this, image](const char *name) {
            // Returns a builder for the named menu. `image` and `name` are copied into it, because
            // it is called later, from within saveScreens.
            return [this, image, name]() -> QWidget * {
                cleanup();
                open(1200, 640, 3, {image});
                if (QLatin1String(name) == QLatin1String("reaction-menu")) {
                    moveTo(list().rowRect("m2").center().toPoint());
                    QTest::mouseClick(bubbles()->actionBar()->button(Action::react), Qt::LeftButton);
                } else {
                    // At a width of 1200 holding on a picture opens the small menu and not the
                    // sheet, as longPress shows, and the call opens it directly, without the
                    // timer.
                    bubbles()->holdAt(pieceAt("m4", PieceKind::image));
                }
                QWidget *menu = list().viewport()->findChild<QWidget *>(QString::fromLatin1(name));
                if (!menu)
                    return new QWidget;
                // The menu is made ready to outlive its list: hidden, no longer deleted when it
                // closes, and taken from its parent, whose end would otherwise take it along.
                // After that the caller owns it.
                menu->hide();
                menu->setAttribute(Qt::WA_DeleteOnClose, false);
                menu->setParent(nullptr);
                return menu;
            };
        };
        for (const char *name : {"reaction-menu", "image-menu"}) {
            const auto shots = testsupport::saveScreens(QStringLiteral("bubble-") + QLatin1String(name), menuOf(name));
            QVERIFY2(shots.dark.width() > 16 && shots.dark != shots.light, name);
        }
        testsupport::saveScreens(
            "bubble-delete-dialog", [] { return new DeleteConfirmDialog(nullptr); }, QSize(420, 160));
        // The session used here is the one left from the last menu that was built, since a builder
        // cleans up before it starts and not when it ends. These pictures therefore have to be
        // taken after the menus.
        testsupport::saveScreens(
            "bubble-report-dialog",
            [this] { return new reports::ReportDialog(f.fx->session(), {QStringLiteral("message"), QStringLiteral("m1")}, nullptr); },
            QSize(420, 460));
        testsupport::saveScreens(
            "profile-card",
            [this] {
                profiles::ProfileCardInputs in;
                in.userId = QStringLiteral("u2");
                in.inCommunity = true;
                // The profile and the roles are given directly, so the picture does not depend on
                // an answer from the peer.
                in.profile = Json{{"display_name", "Ada Two"},
                                  {"username", "ada"},
                                  {"worn_hat_id", "top_hat"},
                                  {"clan_tag", "ABC"},
                                  {"clan_server_name", "Alpha"}};
                auto *card = new profiles::ProfileCard(f.fx->session(), in);
                card->setRoles({QStringLiteral("Moderator"), QStringLiteral("Helper")});
                return card;
            },
            QSize(400, 420));
        testsupport::saveScreens(
            "bubble-history-dialog",
            [] {
                auto *d = new EditHistoryDialog(
                    QStringLiteral("m1"), QStringLiteral("the text now"),
                    [](QString) {
                        return historyOf(
                            {Json{{"edited_at", "2024-05-01T10:00:00Z"}, {"old_content", "the text before"}}});
                    },
                    nullptr);
                // The history comes from a task, so the dialog may need the event loop before it
                // shows it. The number of rounds is limited, and a dialog that never finished
                // loading would be pictured as it is instead of hanging the test.
                for (int i = 0; i < 100 && d->isLoading(); ++i)
                    QCoreApplication::processEvents();
                return d;
            },
            QSize(520, 320));
        SheetInputs in;
        // The flags of an own message that can be answered, edited and linked to. Both sheets get
        // the same inputs, so the two pictures differ only by the rows each form chooses and by
        // the last argument.
        in.isOwn = in.canReply = in.canEdit = in.hasLink = true;
        testsupport::saveScreens(
            "bubble-sheet-full", [in] { return new BubbleActionSheet(fullSheetRows(in), in, true); }, QSize(420, 460));
        testsupport::saveScreens(
            "bubble-sheet-short", [in] { return new BubbleActionSheet(shortSheetRows(in), in, false); },
            QSize(420, 200));
    }
};

VEBRIN_TEST(TestBubbleList)
#include "bubble_list_test.moc"
