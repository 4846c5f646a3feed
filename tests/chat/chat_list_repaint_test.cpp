// What the message list paints again when the channel's state changes: nothing (and no new
// layout) for a change that none of the rows around the viewport draws, just the rows a change
// touches otherwise, and never too little: after every change the screen shows what painting the
// whole list afresh draws.
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "kit/controls/toasts/motion.h"
#include "chat_fixture.h"
#include "core/chat/channel_chat_state.h"
#include "core/models/channel.h"
#include "core/models/user.h"
#include "features/bubbles/bubble_row_painter.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "test_registry.h"

using namespace chattest;

namespace {

// The region every paint of a widget covered.
class PaintLogChatListRepaint : public QObject
{
public:
    // Union of the regions painted while the log is installed, in the coordinates of the watched
    // widget. Tests subtract the regions they expect from it and need the rest to be empty.
    QRegion painted;
    // Counts paint events, so a test can ask for no paint at all, and settle() can wait for the
    // first one.
    int paints = 0;

protected:
    // Sees each event before the widget does and returns false, so the widget still paints as
    // usual and several logs can watch it at the same time.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // Takes region() and not rect(): when one event paints two rows far apart, its
            // bounding rectangle would also cover the untouched rows between them, and the checks
            // that nothing else was painted would fail.
            painted += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        return false;
    }
};

// Changes that reach the channel's state but alter nothing drawn around the viewport.
enum class Quiet { typing, mentionTables, unreadDismissed, reactionFarAbove, editFarAbove };
// Changes that must show on screen; drawnChangesShow() pairs each with the rows it touches.
enum class Drawn { newMessage, edit, quotedEdit, fetchedTarget, unfurl, reaction };

// A message that names the one it answers only by id. The quoted text is not part of it, so the
// row can show a quote only when the state has that message loaded or fetches it.
Json reply(const QString &id, const QString &author, qint64 ms, const QString &content, const QString &to)
{
    Json m = message(id, author, ms, content);
    m["reply_to_id"] = to.toStdString();
    return m;
}

} // namespace

// QTest keeps data columns as QVariant, so both enums need a metatype. The macro specialises a Qt
// template, so it stands at global scope, outside the unnamed namespace, and before the first
// addColumn that uses the type.
Q_DECLARE_METATYPE(Quiet)
Q_DECLARE_METATYPE(Drawn)

class TestChatListRepaint : public QObject
{
    Q_OBJECT

    Fixture f;
    // Owns the window and, through its layout, the view; `view` is valid only from open() until
    // cleanup() resets this.
    std::unique_ptr<QWidget> host;
    ChatView *view = nullptr;
    // Holds back the reply to /members until a test opens it, so the arrival of the mention
    // suggestions never falls into a measured stretch by chance.
    std::shared_ptr<testpeer::Gate> members;

    // Opens c1 on `firstPage`; the members behind the mention suggestions wait for `members`.
    void open(const QList<Json> &firstPage, const std::function<void()> &routes = {})
    {
        // A running fade would add paints of its own and make two grabs of the same state differ.
        // The switch outlives the test, so cleanup() turns it back on.
        motion::setAnimationsEnabled(false);
        f.setUp(3, firstPage);
        // Runs after setUp(), which starts the peer's session, and before the view exists, so the
        // view's very first requests already meet the extra routes.
        if (routes)
            routes();
        members = std::make_shared<testpeer::Gate>();
        f.peer->route("GET", "/members",
                      testpeer::Reply::json(200, R"({"members": [{"id": "m1", "user_id": "u1", "nickname": "Anna"}]})")
                          .heldBy(members));
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        auto *layout = new QVBoxLayout(host.get());
        view = new ChatView(f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")),
                            Channel::fromJson(Json{{"id", "c1"}, {"name", "general"}}));
        layout->addWidget(view);
        host->show();
        // The tests compare real screen contents, so the window has to be exposed before anything
        // is grabbed or any paint is waited for.
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        // The first page and the permissions arrive on their own time and may repaint rows; both
        // must be in before a test starts to log. The members are not waited for, since their gate
        // is still shut.
        QTRY_VERIFY(!view->state().showSkeleton() && view->state().permissionsLoaded());
        settle();
    }

    ChatListView &list() { return *view->list(); }
    ChatListModel &model() { return *view->model(); }
    // The cast is to a reference, so a list with another kind of row painter throws std::bad_cast
    // here instead of handing back null.
    bubbles::BubbleRowPainter &painter() { return dynamic_cast<bubbles::BubbleRowPainter &>(list().rowPainter()); }

    // Lets every paint that is due happen: a probe pixel is marked dirty and painted, and any
    // update still pending goes with it.
    void settle()
    {
        // The probe adds a paint that covers at least pixel (0,0). A log still installed during
        // settle() records it too, which is why the region checks subtract QRegion(0, 0, 1, 1).
        PaintLogChatListRepaint probe;
        list().viewport()->installEventFilter(&probe);
        list().viewport()->update(QRect(0, 0, 1, 1));
        QTRY_VERIFY(probe.paints > 0);
        list().viewport()->removeEventFilter(&probe);
    }

    // What the screen shows of the list, and what painting it afresh draws.
    QImage onScreen()
    {
        // grabWindow() takes positions relative to the window, so the viewport's corner is mapped
        // to the host first. The grab holds the pixels left by earlier paints, stale ones
        // included. Both images are converted to one format so that they can be compared.
        const QPoint at = list().viewport()->mapTo(host.get(), QPoint(0, 0));
        const QSize size = list().viewport()->size();
        return host->screen()
            ->grabWindow(host->winId(), at.x(), at.y(), size.width(), size.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Renders the whole viewport anew, whatever is marked dirty. This sends paint events to the
    // viewport, so the tests remove their log before they call it.
    QImage afresh() { return list().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The texts of the row's layout as it is painted now.
    QStringList textsOf(const QString &id)
    {
        // Places the row's current content at the viewport's present width, as text wraps by
        // width. Pieces without text, such as purely graphic ones, are left out; the plain text of
        // the blocks follows that of the pieces.
        const auto placed = painter().place(model().content(model().rowOfId(id)), list().viewport()->width());
        QStringList texts;
        for (const bubbles::Piece &piece : placed.layout->pieces)
            if (!piece.text.isEmpty())
                texts.append(piece.text);
        for (const bubbles::TextBlock &block : placed.layout->blocks)
            texts.append(block.plain);
        return texts;
    }
    // For parts of a row that are told by their kind and not by their text, such as a reaction
    // chip.
    bool hasPiece(const QString &id, bubbles::PieceKind kind)
    {
        const auto placed = painter().place(model().content(model().rowOfId(id)), list().viewport()->width());
        return std::any_of(placed.layout->pieces.begin(), placed.layout->pieces.end(),
                           [kind](const bubbles::Piece &piece) { return piece.kind == kind; });
    }
    QRegion rowsRegion(const QStringList &ids)
    {
        QRegion region;
        // Fractional edges are widened to whole pixels, so a top of 10.4 becomes 10. The clip to
        // the viewport matters for a row that is only partly visible: its hidden part is never
        // painted, and a check for full coverage would fail on it.
        for (const QString &id : ids)
            region += list().rowRect(id).toAlignedRect() & list().viewport()->rect();
        return region;
    }

private Q_SLOTS:
    // The gate opens first so that no reply is still held when the session stops, and the view
    // goes before the session it uses. `members` is null when open() did not get far enough to
    // create it.
    void cleanup()
    {
        if (members)
            members->open();
        host.reset();
        members.reset();
        motion::setAnimationsEnabled(true);
        f.tearDown();
    }

    // A change that no row around the viewport draws paints nothing of the list and lays nothing
    // out again, while the rows on screen stay what they were.
    void quietChangesPaintNothing_data()
    {
        QTest::addColumn<Quiet>("change");
        QTest::newRow("someone starts typing") << Quiet::typing;
        QTest::newRow("the members behind the mention suggestions arrive") << Quiet::mentionTables;
        QTest::newRow("the unread mark goes with no separator shown") << Quiet::unreadDismissed;
        QTest::newRow("a reaction on a message far above") << Quiet::reactionFarAbove;
        QTest::newRow("an edit of a message far above") << Quiet::editFarAbove;
    }
    void quietChangesPaintNothing()
    {
        QFETCH(Quiet, change);
        // Sixty messages, m0 to m59, are far more than the window can show, so the oldest ones lie
        // well above the viewport; the check on m0 and m1 below confirms it.
        open(history(0, 60));
        // The arrival of the members is itself one of the changes under test. In the other cases
        // it has to be over before the log starts, or its effects would be counted with theirs.
        if (change != Quiet::mentionTables) {
            members->open();
            QTRY_VERIFY(!view->state().mentionSuggestions().isEmpty());
            settle();
        }
        const QStringList shown = list().visibleIds();
        QVERIFY(!shown.contains(QStringLiteral("m0")) && !shown.contains(QStringLiteral("m1")));
        // The layout cache's count of misses stands for layout work: if it is the same after the
        // change, no row had to be laid out again.
        const int misses = painter().cache().misses();
        // The two spies prove that the change was announced at all. Without them the test would
        // also pass if the call had done nothing.
        QSignalSpy chrome(&view->state(), &ChannelChatState::chromeChanged);
        QSignalSpy changedRows(&view->state(), &ChannelChatState::messageChanged);
        PaintLogChatListRepaint paints;
        list().viewport()->installEventFilter(&paints);

        switch (change) {
        case Quiet::typing:
            view->state().onTyping(Json{{"user_id", "u1"}}); // a member
            QCOMPARE(view->state().typers().size(), 1);
            break;
        case Quiet::mentionTables:
            members->open();
            QTRY_VERIFY(!view->state().mentionSuggestions().isEmpty());
            break;
        case Quiet::unreadDismissed:
            view->state().dismissUnread();
            break;
        case Quiet::reactionFarAbove:
            view->state().onReactions(QStringLiteral("m0"),
                                      {Json{{"emoji", "👍"}, {"count", 1}, {"user_ids", Json::array({"u2"})}}});
            break;
        case Quiet::editFarAbove: {
            // Rebuilds m1 with the author, time and id it has in the page, so only the text and
            // the edit time differ. The page starts at m0, which puts m1 at index 1.
            Json edited = history(1, 1).first();
            edited["content"] = "edited long ago";
            edited["edited_at"] = isoAt(f.now).toStdString();
            view->state().onMessageUpdated(edited);
            QCOMPARE(view->state().messages().at(1).content(), QStringLiteral("edited long ago"));
            break;
        }
        }
        QVERIFY(chrome.count() + changedRows.count() > 0);
        // Delivers the updates the change has queued while the log still listens. The log then
        // goes before settle(), whose probe pixel would otherwise count as a paint and break the
        // comparison with 0.
        QApplication::processEvents();
        list().viewport()->removeEventFilter(&paints);
        settle();
        QCOMPARE(paints.paints, 0);
        QCOMPARE(painter().cache().misses(), misses);
        QCOMPARE(list().visibleIds(), shown);
        // Guards the other side: a row that should have been repainted and was not would leave old
        // pixels on screen that differ from a fresh drawing.
        QCOMPARE(onScreen(), afresh());
    }

    // A row just beyond the viewport that grows is laid out again, yet the rows on screen stay
    // where they are, so nothing on screen is painted again.
    void growingRowBeyondTheViewportPaintsNothing_data()
    {
        QTest::addColumn<double>("offset"); // where the list is scrolled to
        QTest::addColumn<int>("step");      // from the rows on screen to the row that grows
        QTest::newRow("just above, at the newest end") << 0.0 << -1;
        QTest::newRow("just below, scrolled up") << 400.0 << 1;
    }
    void growingRowBeyondTheViewportPaintsNothing()
    {
        QFETCH(double, offset);
        QFETCH(int, step);
        open(history(0, 60));
        members->open();
        QTRY_VERIFY(!view->state().mentionSuggestions().isEmpty());
        list().setOffset(offset);
        settle();
        const QStringList shown = list().visibleIds();
        // Tops are kept by id, so the check afterwards notices rows that moved even if the same
        // ones are still visible.
        QMap<QString, double> tops;
        for (const QString &id : shown)
            tops.insert(id, list().rowRect(id).top());
        // The page starts at m0, so an index in the state equals the number in the id. If the
        // first row shown is m50, edge is 50 and a step of -1 picks m49, the row just above; a
        // step of 1 from the last row shown picks the one just below.
        const int edge = view->state().indexOf(step < 0 ? shown.first() : shown.last());
        const Json grown = history(edge + step, 1).first();
        const QString id = QString::fromStdString(grown["id"].get<std::string>());
        QVERIFY(!shown.contains(id));
        const double heightBefore = list().rowRect(id).height();
        PaintLogChatListRepaint paints;
        list().viewport()->installEventFilter(&paints);
        Json edited = grown;
        edited["content"] = QStringLiteral("a much longer text that takes many lines now ").repeated(12).toStdString();
        edited["edited_at"] = isoAt(f.now).toStdString();
        view->state().onMessageUpdated(edited);
        QApplication::processEvents();
        settle();
        list().viewport()->removeEventFilter(&paints);
        // The row must really have grown; otherwise unmoved rows and an empty paint log would
        // prove nothing.
        QVERIFY(list().rowRect(id).height() > heightBefore);
        QCOMPARE(list().visibleIds(), shown);
        for (const QString &row : shown)
            QCOMPARE(list().rowRect(row).top(), tops.value(row));
        // The jump button, shown while scrolled up, sits over the list and may be painted again.
        const QRect button = list().jumpButton()->geometry().translated(-list().viewport()->pos());
        // The log was still installed during settle(), so the probe pixel is taken out. The
        // button's rectangle was shifted into viewport coordinates above, to match the log; a
        // hidden button takes out nothing.
        const QRegion beyond = paints.painted - QRegion(0, 0, 1, 1) - (list().jumpButton()->isVisible() ? button : QRect());
        QVERIFY2(beyond.isEmpty(), qPrintable(QStringLiteral("painted %1 rectangles").arg(beyond.rectCount())));
        // The list's own grab has no button over it: both leave its place out.
        const auto withoutButton = [&](QImage image) {
            // Blackens the same rectangle in both images, so that place always compares equal. The
            // image comes in by value, so the painting touches only the lambda's copy.
            if (list().jumpButton()->isVisible())
                QPainter(&image).fillRect(button, Qt::black);
            return image;
        };
        QCOMPARE(withoutButton(onScreen()), withoutButton(afresh()));
    }

    // A change of what rows draw paints those rows (only those, while no height changes) and the
    // screen shows the change.
    void drawnChangesShow_data()
    {
        QTest::addColumn<Drawn>("change");
        QTest::addColumn<QStringList>("rows");     // the rows that must be painted again
        QTest::addColumn<bool>("onlyThoseRows");   // and nothing else of the list
        QTest::addColumn<QString>("expectedText"); // what the first of them shows now
        // onlyThoseRows is false where a row is added or gets taller, because its neighbours then
        // move and are rightly painted too. The plain edits swap one short line for another and
        // keep every height.
        QTest::newRow("a new message") << Drawn::newMessage << QStringList{"new"} << false << "just arrived";
        QTest::newRow("an edit") << Drawn::edit << QStringList{"b"} << true << "bravo two";
        // The reply r comes first because expectedText is looked for in the first row only: the
        // new words must show in r's quote, not just in the edited message q.
        QTest::newRow("an edit of a quoted message")
            << Drawn::quotedEdit << QStringList{"r", "q"} << true << "quoted two";
        QTest::newRow("a reply whose quoted message is fetched")
            << Drawn::fetchedTarget << QStringList{"late"} << false << "far away words";
        QTest::newRow("a link unfurls on the same text") << Drawn::unfurl << QStringList{"b"} << false << "Unfurled";
        QTest::newRow("a reaction") << Drawn::reaction << QStringList{"b"} << false << "";
    }
    void drawnChangesShow()
    {
        QFETCH(Drawn, change);
        QFETCH(QStringList, rows);
        QFETCH(bool, onlyThoseRows);
        QFETCH(QString, expectedText);
        // Five short messages that all fit in the window, so each row a case names is on screen; r
        // quotes q.
        open({message("q", "u3", kBaseMs, "quoted one"), message("a", "u2", kBaseMs + 60000, "alpha one"),
              message("b", "u3", kBaseMs + 120000, "bravo one"),
              reply("r", "u2", kBaseMs + 180000, "the answer", QStringLiteral("q")),
              message("c", "u3", kBaseMs + 240000, "charlie one")});
        members->open();
        QTRY_VERIFY(!view->state().mentionSuggestions().isEmpty());
        settle();
        QCOMPARE(list().visibleIds().size(), 5);
        const QImage before = onScreen();
        PaintLogChatListRepaint paints;
        list().viewport()->installEventFilter(&paints);

        // Builds the whole message again with its author from the page (u3 for b and q) and lays
        // `extra` over it. Callers pass the original time, so the message keeps its place in the
        // list.
        const auto edit = [this](const QString &id, qint64 ms, const QString &content, const Json &extra) {
            Json m = message(id, id == QLatin1String("b") || id == QLatin1String("q") ? "u3" : "u2", ms, content);
            for (auto it = extra.begin(); it != extra.end(); ++it)
                m[it.key()] = it.value();
            view->state().onMessageUpdated(m);
        };
        switch (change) {
        case Drawn::newMessage:
            // The fixture's clock stands a day after kBaseMs, later than the five messages, so
            // this one joins at the newest end.
            view->state().onNewMessage(message(QStringLiteral("new"), QStringLiteral("u2"), f.now, "just arrived"));
            break;
        case Drawn::edit:
            edit(QStringLiteral("b"), kBaseMs + 120000, QStringLiteral("bravo two"),
                 Json{{"edited_at", isoAt(f.now).toStdString()}});
            break;
        case Drawn::quotedEdit:
            edit(QStringLiteral("q"), kBaseMs, QStringLiteral("quoted two"),
                 Json{{"edited_at", isoAt(f.now).toStdString()}});
            break;
        // The target is an hour older than the first message and not in the page, so the state has
        // to request it. Its route is set before the reply arrives, since that arrival starts the
        // request. The target is sent without profiles; its author u3 is among the users setUp()
        // puts in the cache.
        case Drawn::fetchedTarget: {
            Json far = message(QStringLiteral("far"), QStringLiteral("u3"), kBaseMs - 3600000, "far away words");
            far.erase("profiles");
            f.peer->route("GET", "/channels/c1/messages/far", testpeer::Reply::json(200, json::dump(far)));
            view->state().onNewMessage(reply("late", "u2", f.now, "late answer", QStringLiteral("far")));
            QTRY_VERIFY(view->state().replyTargetOf(QStringLiteral("far")).has_value());
            break;
        }
        // The text stays "bravo one" and no edit time is set; only the embeds differ. A comparison
        // of the text alone would miss this change.
        case Drawn::unfurl:
            edit(QStringLiteral("b"), kBaseMs + 120000, QStringLiteral("bravo one"),
                 Json{{"embeds", Json::array({Json{{"title", "Unfurled"}, {"description", "a page"}}})}});
            break;
        case Drawn::reaction:
            view->state().onReactions(QStringLiteral("b"),
                                      {Json{{"emoji", "👍"}, {"count", 1}, {"user_ids", Json::array({"u2"})}}});
            break;
        }
        QApplication::processEvents();
        settle();
        list().viewport()->removeEventFilter(&paints);

        // Taken after settle(), so these are the rows' places after the change. The intersection
        // equals the region only if every pixel of the rows was painted; a partly painted row
        // fails.
        const QRegion expected = rowsRegion(rows);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(paints.painted.intersected(expected), expected);
        if (onlyThoseRows)
            QVERIFY2((paints.painted - expected - QRegion(0, 0, 1, 1)).isEmpty(),
                     qPrintable(QStringLiteral("painted %1 rectangles outside the changed rows")
                                    .arg((paints.painted - expected).rectCount())));
        if (change == Drawn::reaction)
            QVERIFY(hasPiece(rows.first(), bubbles::PieceKind::reactionChip));
        else
            QVERIFY2(textsOf(rows.first()).join(QLatin1Char('|')).contains(expectedText),
                     qPrintable(textsOf(rows.first()).join(QLatin1Char('|'))));
        const QImage now = onScreen();
        // Comparing with a fresh drawing is not enough, since both would agree if the change had
        // never reached the list; the picture must also differ from the one before.
        QVERIFY(now != before);
        QCOMPARE(now, afresh());
    }

    // A profile that arrives late names every row of its author: each is painted again with the
    // name, and nothing else changes on screen.
    void lateProfileRenamesTheAuthorsRows()
    {
        // p0 to p5 alternate between u2 and u4. The u4 messages carry only a username, marked
        // partial, and setUp() caches just u2 and u3, so the display name can come only from
        // /profiles/u4.
        QList<Json> page;
        for (int i = 0; i < 6; ++i) {
            Json m = message(QStringLiteral("p%1").arg(i), i % 2 ? QStringLiteral("u4") : QStringLiteral("u2"),
                             kBaseMs + i * 600000, QStringLiteral("line %1").arg(i));
            if (i % 2)
                m["profiles"] = Json{{"username", "u4"}, {"_partial", true}};
            page.append(m);
        }
        auto profile = std::make_shared<testpeer::Gate>();
        // The profile's reply is held, so the page first shows without "Dora"; opening the gate
        // later makes the name the only change in the logged stretch.
        open(page, [&] {
            f.peer->route("GET", "/profiles/u4",
                          testpeer::Reply::json(200, R"({"id": "u4", "username": "u4", "display_name": "Dora"})")
                              .heldBy(profile));
        });
        members->open();
        QTRY_VERIFY(!view->state().mentionSuggestions().isEmpty());
        settle();
        QCOMPARE(list().visibleIds().size(), 6);
        QVERIFY(!textsOf(QStringLiteral("p1")).contains(QStringLiteral("Dora")));
        PaintLogChatListRepaint paints;
        list().viewport()->installEventFilter(&paints);
        profile->open();
        QTRY_COMPARE(view->state().messages().at(1).authorDisplayName(), QStringLiteral("Dora"));
        QApplication::processEvents();
        settle();
        list().viewport()->removeEventFilter(&paints);
        const QStringList authorRows{QStringLiteral("p1"), QStringLiteral("p3"), QStringLiteral("p5")};
        for (const QString &id : authorRows) {
            // contains() on a string list compares whole entries, so some text of the row must be
            // exactly "Dora", not merely include it.
            QVERIFY2(textsOf(id).contains(QStringLiteral("Dora")), qPrintable(id));
            const QRegion row = rowsRegion({id});
            QCOMPARE(paints.painted.intersected(row), row);
        }
        QVERIFY((paints.painted - rowsRegion(authorRows) - QRegion(0, 0, 1, 1)).isEmpty());
        QCOMPARE(onScreen(), afresh());
    }

    // A hat-tip line names its target from the profiles the session knows: one that becomes known
    // later shows at once, with no other change of the channel, and only that line is painted again.
    void tipLineTakesALateName()
    {
        // The tip's target u9 is not among the users setUp() caches, so the line has to be drawn
        // without the name at first.
        open({message("a", "u2", kBaseMs, "alpha one"), message("t", "u3", kBaseMs + 60000, "[tiphat:top_hat:u9]"),
              message("b", "u2", kBaseMs + 120000, "bravo one")});
        members->open();
        QTRY_VERIFY(!view->state().mentionSuggestions().isEmpty());
        settle();
        // Empty when the row has no tip piece, so the check below first makes sure the row is
        // drawn as a tip line before it looks at the name.
        const auto tipText = [this] {
            const auto placed =
                painter().place(model().content(model().rowOfId(QStringLiteral("t"))), list().viewport()->width());
            for (const bubbles::Piece &piece : placed.layout->pieces)
                if (piece.kind == bubbles::PieceKind::tipText)
                    return piece.text;
            return QString();
        };
        QVERIFY2(!tipText().isEmpty() && !tipText().contains(QStringLiteral("Night Owl")), qPrintable(tipText()));
        // The sender's hat reaches above the line, and the line centres on its new text: the hat's
        // old place and its new one are both painted again.
        const auto hatReach = [this] {
            return list().rowPainter().overhang(model().content(model().rowOfId(QStringLiteral("t"))),
                                                list().viewport()->width());
        };
        // Must be read before the name arrives: the overhang follows the current layout, and the
        // old margins cannot be had afterwards.
        const QMarginsF hatBefore = hatReach();
        QVERIFY(hatBefore.top() > 0);
        PaintLogChatListRepaint paints;
        list().viewport()->installEventFilter(&paints);
        // Only the user cache changes here; no method of the channel's state is called, so the
        // list has to learn of the name from the cache.
        f.fx->session().caches().users.put(
            QStringLiteral("u9"),
            User::fromJson(Json{{"id", "u9"}, {"username", "owl"}, {"display_name", "Night Owl"}}));
        QApplication::processEvents();
        settle();
        list().viewport()->removeEventFilter(&paints);
        QVERIFY2(tipText().contains(QStringLiteral("Night Owl")), qPrintable(tipText()));
        const QRegion row = rowsRegion({QStringLiteral("t")});
        QCOMPARE(paints.painted.intersected(row), row);
        // Takes the larger margin on each side, so the area covers the hat both before and after.
        // With a left reach of 10 before and 4 after, 10 counts.
        const QMarginsF reach(
            std::max(hatBefore.left(), hatReach().left()), std::max(hatBefore.top(), hatReach().top()),
            std::max(hatBefore.right(), hatReach().right()), std::max(hatBefore.bottom(), hatReach().bottom()));
        const QRegion drawn(list().rowRect(QStringLiteral("t")).marginsAdded(reach).toAlignedRect());
        QVERIFY((paints.painted - drawn - QRegion(0, 0, 1, 1)).isEmpty());
        QCOMPARE(onScreen(), afresh());
    }
};

// The class carries Q_OBJECT inside a .cpp file, so the moc output is included after it; without
// that its meta-object code would not be compiled in.
VEBRIN_TEST(TestChatListRepaint)
#include "chat_list_repaint_test.moc"
