// The friends view offscreen against the scripted peer as the central service: the loader before
// the store's first load, the tabs and the Pending badge, a click on accept and on a confirmed
// remove (and a refused one that brings the friend back), swipes both ways on a received request,
// the add form's exact-name rule, and the pictures.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "clocked_peer_session.h"
#include "core/context/session_context.h"
#include "core/services/friend_service.h"
#include "features/friends/friends_list.h"
#include "features/friends/friends_view.h"
#include "features/home/account_pane.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "screens.h"
#include "test_registry.h"

using friends::FriendsTab;
using friends_ui::FriendsList;
using friends_ui::FriendsView;
using testpeer::Reply;
using testsupport::isoAt;
using testsupport::kBaseMs;

namespace {

// The id doubles as the username, and its upper-case form is the display name: "amy" becomes
// "AMY". last_seen lies seenAgoS seconds before kBaseMs, so 121 gives kBaseMs - 121000.
Json profile(const char *id, const char *status, qint64 seenAgoS)
{
    return Json{{"id", id},
                {"username", id},
                {"display_name", QString::fromLatin1(id).toUpper().toStdString()},
                {"status", status},
                {"last_seen", isoAt(kBaseMs - seenAgoS * 1000).toStdString()}};
}

// Two kinds of status meet here: the status argument is the person's presence and goes into the
// profile, while state becomes the status of the friendship record. "me" is the user_id even for a
// request that was received, so the list a record is served in is what tells the direction.
Json friendship(const char *id, const char *other, const char *status, qint64 seenAgoS, const char *state = "accepted")
{
    return Json{{"id", id}, {"user_id", "me"}, {"friend_id", other}, {"status", state},
                {"friend", profile(other, status, seenAgoS)}};
}

QByteArray listOf(const char *key, const QList<Json> &items)
{
    // Starting from an array makes an empty list come out as [] and not as null.
    Json list = Json::array();
    for (const Json &j : items)
        list.push_back(j);
    return json::dump(Json{{key, list}});
}

// Top-level dialogs are preferred, then those embedded in another widget. Hidden ones are skipped,
// so a dialog that was just cancelled is not taken for the next one. Null means none is up, which
// lets callers poll.
DangerConfirmDialog *shownConfirm()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *ask = qobject_cast<DangerConfirmDialog *>(top); ask && ask->isVisible())
            return ask;
    for (QWidget *w : QApplication::allWidgets())
        if (auto *ask = qobject_cast<DangerConfirmDialog *>(w); ask && ask->isVisible())
            return ask;
    return nullptr;
}

} // namespace

// The three lists are served by the peer and kept by the session's store, which the view shows. A
// test therefore routes its lists first, opens the view, and waits for loading() to end before it
// touches a row. Clicks and swipes go to the list's viewport as mouse input, so hit areas and drag
// handling are covered too.
class TestFriendsView : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    std::unique_ptr<QWidget> root;

    void routeLists(const QList<Json> &friendsList, const QList<Json> &incoming, const QList<Json> &outgoing)
    {
        peer->route("GET", "/friends", Reply::json(200, listOf("friends", friendsList)));
        peer->route("GET", "/friends/requests/incoming", Reply::json(200, listOf("requests", incoming)));
        peer->route("GET", "/friends/requests/outgoing", Reply::json(200, listOf("requests", outgoing)));
    }
    void routeDefault()
    {
        // "old" claims to be online but was last seen 121 seconds ago, and
        // loaderThenTabsAndBadge() expects it under the offline heading. "amy" is away, seen 10
        // seconds ago, and counts as online. The presence word alone does not decide the section.
        routeLists({friendship("f1", "zed", "online", 5), friendship("f2", "old", "online", 121),
                    friendship("f3", "amy", "away", 10)},
                   {friendship("r1", "req", "online", 5, "pending")}, {friendship("o1", "out", "online", 5, "pending")});
    }
    // onOpen receives the conversation when a friend's message button is used; the other tests
    // leave it empty.
    FriendsView *open(FriendsTab tab = FriendsTab::all, int width = 1200,
                      std::function<void(const dm::OpenedConversation &)> onOpen = {})
    {
        root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(width, 760);
        friends_ui::FriendsViewInputs in;
        in.initialTab = tab;
        in.onOpenConversation = std::move(onOpen);
        auto *view = new FriendsView(fx->session(), in, root.get());
        // root has no layout, so the view is given its size by hand.
        view->setGeometry(0, 0, width, 760);
        root->show();
        return view;
    }
    void click(FriendsList *list, const QString &id, FriendsList::Zone zone)
    {
        // The box is in viewport coordinates, and it is invalid when the row does not offer that
        // zone.
        const QRect box = list->zoneBox(id, zone);
        QVERIFY2(box.isValid(), qPrintable(id));
        QWidget *port = list->view()->viewport();
        QTest::mouseMove(port, box.center());
        QTest::mouseClick(port, Qt::LeftButton, {}, box.center());
    }
    // A positive dx drags to the right, a negative one to the left. The drag starts 100 pixels off
    // the middle on the opposite side, which leaves room for it: -160 runs from 100 right of the
    // middle to 60 left of it.
    void swipe(FriendsList *list, const QString &id, int dx)
    {
        const std::optional<QRect> box = list->view()->boxOf(id);
        QVERIFY(box);
        QWidget *port = list->view()->viewport();
        const QPoint from(box->center().x() + (dx < 0 ? 100 : -100), box->center().y());
        QTest::mousePress(port, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step) {
            // The event names the left button as held, which makes the move a drag. Multiplying
            // before dividing brings the last step exactly to dx: 30 goes 7, 15, 22, 30.
            QMouseEvent move(QEvent::MouseMove, from + QPoint(dx * step / 4, 0), port->mapToGlobal(from),
                             Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(port, &move);
        }
        QTest::mouseRelease(port, Qt::LeftButton, {}, from + QPoint(dx, 0));
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        // profile() counts last_seen back from kBaseMs, so the clock must stand there for the ages
        // to come out as written.
        now = kBaseMs;
        QVERIFY(startSignedIn());
        // Only the blocked list has a default; the friends and request lists are routed by each
        // test.
        peer->route("GET", "/friends/blocked", Reply::json(200, R"({"blocked":[]})"));
    }
    void cleanup()
    {
        root.reset();
        testsupport::deliverQueued();
        stopSignedIn();
    }

    void loaderThenTabsAndBadge()
    {
        routeDefault();
        FriendsView *view = open();
        // Checked before any wait, so the view must start in its loading state.
        QVERIFY(view->loading());
        QTRY_VERIFY(!view->loading());
        // One request was received and one sent. The badge says 1, so it counts only the received
        // one.
        QCOMPARE(view->pendingBadge(), QStringLiteral("1"));
        // Online friends come first, with zed before amy, so the rows are not sorted by name.
        QCOMPARE(view->list(FriendsTab::all)->view()->accessibleIds(),
                 (QStringList{"friend-heading-hdr_online", "friend-row-zed", "friend-row-amy",
                              "friend-heading-hdr_offline", "friend-row-old"}));
        QCOMPARE(view->list(FriendsTab::online)->view()->accessibleIds(),
                 (QStringList{"friend-heading-hdr_online", "friend-row-zed", "friend-row-amy"}));
        QTest::mouseClick(view->pill(FriendsTab::pending), Qt::LeftButton);
        QCOMPARE(view->tab(), FriendsTab::pending);
        QVERIFY(view->pill(FriendsTab::pending)->isChecked());
        QVERIFY(!view->pill(FriendsTab::all)->isChecked());
        QCOMPARE(view->list(FriendsTab::pending)->view()->accessibleIds(),
                 (QStringList{"friend-heading-hdr_received", "friend-request-r1", "friend-heading-hdr_sent",
                              "friend-request-o1"}));
        QVERIFY(view->titleText()->isVisible());
    }

    void narrowHidesTitleAndEmptyStates()
    {
        routeLists({}, {}, {});
        FriendsView *view = open(FriendsTab::all, 700);
        QTRY_VERIFY(!view->loading());
        QVERIFY(!view->titleText()->isVisible());
        QVERIFY(view->list(FriendsTab::all)->showsEmpty());
        QVERIFY(view->list(FriendsTab::pending)->showsEmpty());
        // With nothing pending the badge is an empty text, not "0".
        QCOMPARE(view->pendingBadge(), QString());
        // The empty state's button leads to the add tab.
        auto *add = view->list(FriendsTab::all)->emptyState()->findChild<QPushButton *>("friends-empty-add");
        QVERIFY(add);
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(view->tab(), FriendsTab::add);
    }

    void acceptByButtonAndSwipes()
    {
        routeDefault();
        peer->route("PUT", "/friends/requests/r1/accept", Reply::json(200, R"({"ok":true})"));
        FriendsView *view = open(FriendsTab::pending);
        QTRY_VERIFY(!view->loading());
        click(view->list(FriendsTab::pending), "friend-request-r1", FriendsList::accept);
        QTRY_COMPARE(peer->count("PUT", "/friends/requests/r1/accept"), 1);
        // Shows that the click landed on accept and not on the decline zone.
        QCOMPARE(peer->count("DELETE", "/friends/requests/r1"), 0);

        // A swipe towards the end accepts, towards the start declines; a short one does nothing.
        peer->route("PUT", "/friends/requests/r1/accept", Reply::json(500, R"({"error":"down"})"));
        peer->route("DELETE", "/friends/requests/r1", Reply::json(200, R"({"ok":true})"));
        // The peer still lists r1 as incoming after the accept, so the row is there for the
        // swipes. It sits at index 1, below the "received" heading.
        QTRY_COMPARE(view->list(FriendsTab::pending)->view()->rowOf("friend-request-r1"), 1);
        // The button's accept answered: a row waiting for its answer does not swipe.
        QTRY_VERIFY(!view->list(FriendsTab::pending)->isBusy("r1"));
        // Too short to count: the accept total stays at the one request made by the button.
        swipe(view->list(FriendsTab::pending), "friend-request-r1", 30);
        testsupport::deliverQueued();
        QCOMPARE(peer->count("PUT", "/friends/requests/r1/accept"), 1);
        // This accept is answered with 500, and the request has to be back in the list before the
        // swipe the other way can decline it.
        swipe(view->list(FriendsTab::pending), "friend-request-r1", 160);
        QTRY_COMPARE(peer->count("PUT", "/friends/requests/r1/accept"), 2);
        QTRY_VERIFY(!view->list(FriendsTab::pending)->isBusy("r1"));
        QTRY_COMPARE(view->list(FriendsTab::pending)->view()->rowOf("friend-request-r1"), 1);
        swipe(view->list(FriendsTab::pending), "friend-request-r1", -160);
        QTRY_COMPARE(peer->count("DELETE", "/friends/requests/r1"), 1);
    }

    // A friend's message button opens the conversation with them and hands on their profile, with
    // no unread count of its own (the conversation's record has it).
    void messageHandsOnTheFriendsProfile()
    {
        routeDefault();
        // The participants carry ids only, so the name "AMY" and the status "away" checked below
        // must come from the friends list.
        peer->route("POST", "/dm/conversations", Reply::json(200, R"({"id":"d9","unread_count":2,
                                         "participants":[{"user_id":"me"},{"user_id":"amy"}]})"));
        QList<dm::OpenedConversation> opened;
        FriendsView *view =
            open(FriendsTab::all, 1200, [&opened](const dm::OpenedConversation &o) { opened.append(o); });
        QTRY_VERIFY(!view->loading());
        click(view->list(FriendsTab::all), "friend-row-amy", FriendsList::message);
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.first().conversation.id(), QStringLiteral("d9"));
        QCOMPARE(opened.first().conversation.unreadCount(), 2);
        // The count of 2 belongs to the conversation record; the separate unread field stays
        // unset.
        QVERIFY(!opened.first().unread);
        QVERIFY(opened.first().partner);
        QCOMPARE(opened.first().partner->id(), QStringLiteral("amy"));
        QCOMPARE(opened.first().partner->displayName(), std::optional<QString>(QStringLiteral("AMY")));
        QCOMPARE(opened.first().partner->status(), QStringLiteral("away"));
    }

    void removeConfirmsAndComesBackOnRefusal()
    {
        routeDefault();
        peer->route("DELETE", "/friends/zed", Reply::json(500, R"({"error":"down"})"));
        FriendsView *view = open();
        QTRY_VERIFY(!view->loading());
        FriendsList *all = view->list(FriendsTab::all);
        click(all, "friend-row-zed", FriendsList::remove);
        QTRY_VERIFY(shownConfirm());
        shownConfirm()->cancelButton()->click();
        // Gives a request sent by mistake the time to show up before the zero is checked.
        testsupport::deliverQueued();
        QCOMPARE(peer->count("DELETE", "/friends/zed"), 0);
        // The swipe asks too; confirmed, the refusal puts the friend back.
        swipe(all, "friend-row-zed", -160);
        QTRY_VERIFY(shownConfirm());
        shownConfirm()->confirmButton()->click();
        // The request is awaited first. Before it has gone out the row might not be busy yet, and
        // the next wait would end too soon.
        QTRY_COMPARE(peer->count("DELETE", "/friends/zed"), 1);
        QTRY_VERIFY(!all->isBusy("zed"));
        // A row that is absent has a negative index.
        QVERIFY(all->view()->rowOf("friend-row-zed") >= 0);
    }

    void addNeedsAnExactName_data()
    {
        QTest::addColumn<QString>("typed");
        // How many friend requests must be sent. The lookup itself happens once in all three
        // cases.
        QTest::addColumn<int>("requests");
        // The peer answers each lookup with both grace and me, whatever was typed, so the view has
        // to compare the names itself and reject a mere prefix.
        QTest::newRow("a prefix of someone") << "gra" << 0;
        // Spaces are trimmed and case is ignored, so this matches "grace".
        QTest::newRow("the exact name, other case") << "  Grace " << 1;
        // An exact match in the answer, yet refused because it is the signed-in user.
        QTest::newRow("yourself") << "me" << 0;
    }
    void addNeedsAnExactName()
    {
        QFETCH(QString, typed);
        QFETCH(int, requests);
        routeLists({}, {}, {});
        peer->route("GET", "/profiles",
                    Reply::json(200, R"({"data":[{"id":"u1","username":"grace"},{"id":"me","username":"me"}]})"));
        peer->route("POST", "/friends/request", Reply::json(201, R"({"id":"o9"})"));
        FriendsView *view = open(FriendsTab::add);
        QTRY_VERIFY(!view->loading());
        QVERIFY(!view->sendButton()->isEnabled());
        // Spaces alone count as empty: the button stays disabled, and Return must not get round
        // it.
        QTest::keyClicks(view->usernameField(), "   ");
        QVERIFY(!view->sendButton()->isEnabled());
        QTest::keyClick(view->usernameField(), Qt::Key_Return);
        testsupport::deliverQueued();
        QCOMPARE(peer->count("GET", "/profiles"), 0);
        view->usernameField()->setText(typed);
        QVERIFY(view->sendButton()->isEnabled());
        QTest::mouseClick(view->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(peer->count("GET", "/profiles"), 1);
        // Waits for the whole send to finish; a count of zero taken earlier would prove nothing.
        QTRY_VERIFY(!view->sending());
        QCOMPARE(peer->count("POST", "/friends/request"), requests);
        if (requests) {
            // The request names the person found, not the letters typed.
            QCOMPARE(json::parse(peer->requests("POST", "/friends/request").last().body)->value("username", ""),
                     std::string("grace"));
            QCOMPARE(view->usernameField()->text(), QString());
        } else {
            // Without a match the text stays in the field, while a sent request clears it.
            QCOMPARE(view->usernameField()->text(), typed);
        }
    }

    void screens()
    {
        routeDefault();
        // The probe fills the session's store and is then deleted. The views made for the pictures
        // start from loaded lists instead of the loader.
        FriendsView *probe = open();
        QTRY_VERIFY(!probe->loading());
        root.reset();
        for (const FriendsTab tab : {FriendsTab::all, FriendsTab::pending, FriendsTab::add}) {
            const QString name = tab == FriendsTab::all ? "friends-all" : tab == FriendsTab::pending ? "friends-pending"
                                                                                                      : "friends-add";
            const auto shots = testsupport::saveScreens(
                name, [&] { return new FriendsView(fx->session(), friends_ui::FriendsViewInputs{tab}); }, {1000, 560});
            QVERIFY(!shots.dark.isNull());
        }
    }
};

VEBRIN_TEST(TestFriendsView)
#include "friends_view_test.moc"
