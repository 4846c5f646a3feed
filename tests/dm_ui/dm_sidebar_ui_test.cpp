// The direct-message sidebar offscreen against the scripted peer: a tap opens a conversation with
// its badge count, the row menu and a swipe mute, a request row's accept button, a failed load said
// with a retry, and pictures of its states in dark and light.
#include <QAbstractItemView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "core/context/session_context.h"
#include "core/services/cosmetics/worn_cosmetics.h"

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/request_failure.h"
#include "core/context/session_context.h"
#include "core/dm/dm_service.h"
#include "core/dm/dm_sidebar_state.h"
#include "core/l10n/translations.h"
#include "features/dm/dm_sidebar.h"
#include "peer_session.h"
#include "screens.h"
#include "test_registry.h"
#include "time_scale.h"

using testpeer::Reply;
using testsupport::await;

namespace {

// The username is the display name in lower case, so a test can tell which of the two a row uses.
Json person(const QString &id, const QString &name, const QString &status = QStringLiteral("offline"))
{
    return Json{{"user_id", id}, {"username", name.toLower()}, {"display_name", name}, {"status", status}};
}

// Keys in extra replace the ones set here. The "s" row uses this to swap the two participants for
// the user alone, so the empty object it passes as the other person never reaches the peer.
Json conversation(const QString &id, const Json &other, Json extra = Json::object())
{
    Json c{{"id", id},
           {"participants", Json::array({person("me", "Ann"), other})},
           {"updated_at", QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODate)}};
    c.update(extra);
    return c;
}

// The time is counted back from now, so the message has the same age whenever the test runs.
Json lastMessage(const QString &content, qint64 minutesAgo)
{
    return Json{{"id", "l"},
                {"sender_id", "x"},
                {"content", content},
                {"created_at", QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo).toString(Qt::ISODate)}};
}

// The order of the list is the order in which the peer sends the conversations, which the row
// order is checked against.
QByteArray listOf(const QList<Json> &conversations)
{
    Json list = Json::array();
    for (const Json &c : conversations)
        list.push_back(c);
    return QByteArray::fromStdString(Json{{"conversations", list}}.dump());
}

// A button press, moves with the button held, and the release, as a pointer does them.
void send(QWidget *target, QEvent::Type type, const QPoint &pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    // held is the state after the event: the left button for the press and the moves, none for the
    // release. sendEvent() delivers at once, so the target has handled the event when this
    // returns.
    QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Lets the failure kind travel as a column of the test data.
Q_DECLARE_METATYPE(RequestFailure::Kind)

class TestDmSidebarView : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<testsupport::ManualTimers> timers;
    // Filled by the hook that loadedSidebar() installs; the tests read it to tell a tap that
    // opened a row from input that must open nothing.
    QList<dm::OpenedConversation> opened;

    // One row for each case the sidebar treats differently: unread rows with a short and a long
    // last line, a message with only encrypted content, the notes to self and a pending request.
    // The notes stand fourth here although the sidebar lists them first, so the test sees the
    // reordering.
    QList<Json> fullList() const
    {
        return {
            conversation("c1", person("bob", "Bob", "online"),
                         {{"unread_count", 3}, {"last_message", lastMessage("see you at eight", 5)}}),
            conversation("c2", person("cat", "Cat"),
                         {{"unread_count", 120},
                          {"last_message", lastMessage("a very long line of words that goes on past the edge", 90)}}),
            conversation("c3", person("dan", "Dan"),
                         {{"last_message", Json{{"id", "l"},
                                                {"sender_id", "dan"},
                                                {"content", ""},
                                                {"content_enc", "AAAA"},
                                                {"created_at", "2026-01-05T10:00:00Z"}}}}),
            conversation("s", Json::object(),
                         {{"is_self", true}, {"participants", Json::array({person("me", "Ann")})}}),
            conversation("r1", person("zed", "Zed"),
                         {{"request_pending", true}, {"last_message", lastMessage("hello there", 2)}})};
    }

    // A sidebar laid out at 300 × 480 with its first load applied.
    DmSidebar *loadedSidebar(const QList<Json> &list, bool show = true)
    {
        // The route is set before start(), which sends the first request.
        peer->route("GET", "/dm/conversations", Reply::json(200, listOf(list)));
        DmSidebarHooks hooks;
        hooks.onConversationSelected = [this](const dm::OpenedConversation &row) { opened.append(row); };
        // Has no parent, so the caller owns it; the tests put it in a unique_ptr.
        auto *sidebar = new DmSidebar(fx->session(), std::move(hooks));
        // The spy is connected before start() so that the signal of the first load cannot be lost.
        QSignalSpy loaded(&sidebar->state(), &dm::DmSidebarState::loaded);
        sidebar->start();
        // QVERIFY cannot be used in a function that returns a value, so a load that does not
        // finish is only warned about and the caller's own checks then fail.
        if (!loaded.wait())
            qWarning("the list did not load");
        testsupport::deliverQueued();
        if (show) {
            // The widget is laid out and counts as visible without a window on the screen. Row
            // rectangles and mouse input need this, so only callers that just want a picture pass
            // show as false.
            sidebar->setAttribute(Qt::WA_DontShowOnScreen);
            sidebar->resize(300, 480);
            sidebar->show();
            QApplication::processEvents();
        }
        return sidebar;
    }

    // An unknown row gives a point outside the viewport, so a click there hits no row and the test
    // fails at its own check.
    QPoint centreOf(DmSidebar &sidebar, const QString &id)
    {
        const std::optional<QRect> box = sidebar.rowRect(id);
        return box ? box->center() : QPoint(-1, -1);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        // The sidebars are not handed these timers, yet their retry waits are counted and fired
        // through this object, so it is made before any sidebar.
        timers = std::make_unique<testsupport::ManualTimers>();
        opened.clear();
        // The token's subject is the "me" that conversation() puts among the participants, so the
        // other person counts as the partner.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        // Mutes come from the settings and not from the conversation list: this entry is what
        // makes c3 start muted.
        peer->route("GET", "/settings", Reply::json(200, R"({"data":[{"key":"mute_conv_c3","value":"true"}]})"));
        peer->route("PUT", "/dm/conversations/c1/read", Reply::json(200, "{}"));
    }
    void cleanup()
    {
        timers.reset();
        stopPeerSession();
    }

    // Notes to self first, the service's order, the requests last; a tap hands the row to the host
    // with the badge it had, and the badge goes.
    void tapOpensConversation()
    {
        std::unique_ptr<DmSidebar> sidebar(loadedSidebar(fullList()));
        // Five conversations give six rows, because the requests get a heading row of their own,
        // dm-requests.
        QCOMPARE(sidebar->shownRows(),
                 (QStringList{"dm-row-s", "dm-row-c1", "dm-row-c2", "dm-row-c3", "dm-requests", "dm-row-r1"}));
        QCOMPARE(sidebar->state().row("c1")->unreadBadge, QStringLiteral("3"));
        QTest::mouseClick(sidebar->rowsView()->viewport(), Qt::LeftButton, {}, centreOf(*sidebar, "dm-row-c1"));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().conversation.id(), QStringLiteral("c1"));
        // The host gets the count from before the tap, although the row's own count drops to 0
        // right after it.
        QCOMPARE(opened.first().unread, std::optional<int>(3));
        QVERIFY(opened.first().partner);
        QCOMPARE(opened.first().partner->displayName(), std::optional<QString>(QStringLiteral("Bob")));
        testsupport::deliverQueued();
        QCOMPARE(sidebar->state().row("c1")->unread, 0);
    }

    // The row menu's entry mutes; a swipe towards the start past the threshold unmutes, and the
    // row springs back and stays; a short swipe does nothing.
    void menuAndSwipeMute()
    {
        // One route for each direction: PUT mutes c1 through the menu, DELETE unmutes c3 through
        // the swipe.
        peer->route("PUT", "/conversations/c1/mute", Reply::json(200, "{}"));
        peer->route("DELETE", "/conversations/c3/mute", Reply::json(200, "{}"));
        std::unique_ptr<DmSidebar> sidebar(loadedSidebar(fullList()));
        // The mutes load apart from the list, so c3 may still be unmuted when loadedSidebar()
        // returns. Without this wait the swipe could mute it instead.
        QTRY_VERIFY(sidebar->state().row("c3")->muted);
        QWidget *viewport = sidebar->rowsView()->viewport();

        QTest::mouseClick(viewport, Qt::RightButton, {}, centreOf(*sidebar, "dm-row-c1"));
        // The click has returned while the menu is open, so the menu must be opened without
        // blocking; a menu run in its own event loop would stop the test here.
        QMenu *menu = sidebar->openMenu();
        QVERIFY(menu);
        QAction *mute = menu->findChild<QAction *>(QStringLiteral("dm-menu-mute"));
        QVERIFY(mute);
        QCOMPARE(mute->text(), i18n::tr(QStringLiteral("mute_conversation")));
        mute->trigger();
        QTRY_COMPARE(peer->count("PUT", "/conversations/c1/mute"), 1);
        QTRY_VERIFY(sidebar->state().row("c1")->muted);

        // Taken once and used for both swipes, so the second one also needs the row to be back in
        // place after the first.
        const QPoint start = centreOf(*sidebar, "dm-row-c3");
        // Moves left in steps of 10 with the button held, then releases at the full distance.
        // swipe(40) sends moves at 10, 20, 30 and 40.
        const auto swipe = [&](int distance) {
            send(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
            for (int dx = 10; dx <= distance; dx += 10)
                send(viewport, QEvent::MouseMove, start - QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
            send(viewport, QEvent::MouseButtonRelease, start - QPoint(distance, 0), Qt::LeftButton, Qt::NoButton);
        };
        // Under the threshold. Queued work is delivered before the count, so an unmute sent late
        // would still be noticed.
        swipe(40);
        testsupport::deliverQueued();
        QCOMPARE(peer->count("DELETE", "/conversations/c3/mute"), 0);
        swipe(DmSidebar::kSwipeThreshold + 20);
        QTRY_COMPARE(peer->count("DELETE", "/conversations/c3/mute"), 1);
        QTRY_VERIFY(!sidebar->state().row("c3")->muted);
        QVERIFY(sidebar->shownRows().contains(QStringLiteral("dm-row-c3")));
        QVERIFY(opened.isEmpty()); // a swipe is not a tap
    }

    // The request row's accept button accepts it (and opens nothing); the list reloads.
    void acceptRequestRow()
    {
        peer->route("POST", "/dm/conversations/r1/accept", Reply::json(200, "{}"));
        std::unique_ptr<DmSidebar> sidebar(loadedSidebar(fullList()));
        const QRect box = *sidebar->rowRect(QStringLiteral("dm-row-r1"));
        QPoint accept;
        // Walks along the middle of the row until the accept zone begins, then aims half a zone
        // further in, at its centre. The zone is asked for by index among all shown rows, heading
        // included. A null point means that no zone was found.
        for (int x = box.left(); x <= box.right() && accept.isNull(); ++x)
            if (sidebar->zoneAt(int(sidebar->shownRows().indexOf("dm-row-r1")), QPoint(x, box.center().y())) ==
                DmSidebar::Zone::accept)
                accept = QPoint(x + DmSidebar::kActionZone / 2, box.center().y());
        QVERIFY(!accept.isNull());
        // Read before the tap, because the first load is already counted; only a higher number
        // proves a reload.
        const int loads = peer->count("GET", "/dm/conversations");
        QTest::mouseClick(sidebar->rowsView()->viewport(), Qt::LeftButton, {}, accept);
        QTRY_COMPARE(peer->count("POST", "/dm/conversations/r1/accept"), 1);
        QTRY_VERIFY(peer->count("GET", "/dm/conversations") > loads);
        QVERIFY(opened.isEmpty());
    }

    // A failed list load answers the failure, never an empty list, whether the server refused or
    // never answered; the sidebar says so at once (not the empty list's line) and keeps saying so
    // through the retries of its own; the retry button loads again and lists the rows.
    void failedLoadSaysSoAndRetryReloads_data()
    {
        // The first column picks what the peer does, the second the failure kind the service must
        // report for it.
        QTest::addColumn<bool>("answers");
        QTest::addColumn<RequestFailure::Kind>("kind");
        QTest::newRow("refused with 500") << true << RequestFailure::Kind::refused;
        QTest::newRow("no answer within the time limit") << false << RequestFailure::Kind::timedOut;
    }
    void failedLoadSaysSoAndRetryReloads()
    {
        QFETCH(bool, answers);
        QFETCH(RequestFailure::Kind, kind);
        // Only a peer that never answers meets the short time limit: a real answer never races it.
        if (!answers)
            fx->session().api().coreApi->setRequestTimeout(testsupport::scaled(std::chrono::milliseconds(150)));
        peer->route("GET", "/dm/conversations", answers ? Reply::json(500, "{}") : Reply::noAnswer());
        // Asks the service directly first. This is request 1 in the peer's count, which the retry
        // loop below builds on.
        const ListLoad<Conversation> direct = await(fx->session().dms().loadConversations());
        QVERIFY(direct.failed());
        QCOMPARE(direct.failure->kind, kind);
        QVERIFY(direct.items.isEmpty());
        // The failed load must not be remembered as a list either, or a later reader would take it
        // for an account without conversations.
        QVERIFY(fx->session().dms().lastConversations().isEmpty());

        DmSidebar sidebar(fx->session(), {});
        auto *failedPage = sidebar.findChild<QWidget *>(QStringLiteral("dm-load-failed"));
        auto *empty = sidebar.findChild<QLabel *>(QStringLiteral("dm-empty"));
        QVERIFY(failedPage && empty);
        // Queued updates are delivered first so that the widgets match the state. The sidebar is
        // never shown here, so visibility is asked relative to it.
        const auto saysFailed = [&] {
            testsupport::deliverQueued();
            return failedPage->isVisibleTo(&sidebar) && !empty->isVisibleTo(&sidebar) &&
                   sidebar.retryButton()->isVisibleTo(&sidebar);
        };
        sidebar.start();
        QTRY_VERIFY(sidebar.state().loadFailed());
        QVERIFY(saysFailed());
        QCOMPARE(failedPage->findChild<QLabel *>()->text(), i18n::tr(QStringLiteral("dm_sidebar_load_failed")));
        // The waits grow by one step each time: one step, then two, and so on. The timer is set
        // only after the failure has arrived, hence the wait for it, and firing it by hand spares
        // the real delay.
        for (int i = 0; i < dm::DmSidebarState::kMaxRetries; ++i) {
            QTRY_COMPARE(timers->activeCount(dm::DmSidebarState::kRetryStep * (i + 1)), 1);
            timers->fire(dm::DmSidebarState::kRetryStep * (i + 1));
            // The direct load was request 1 and start() made request 2, so the first retry, with i
            // at 0, is request 3.
            QTRY_COMPARE(peer->count("GET", "/dm/conversations"), i + 3);
            QVERIFY(saysFailed());
        }
        // The retry's answer is a real one: it gets the usual time limit.
        fx->session().api().coreApi->setRequestTimeout(std::chrono::seconds(30));
        // The good answer is in place before the click, since the button sends the request. Its
        // six rows are the five conversations and the requests heading.
        peer->route("GET", "/dm/conversations", Reply::json(200, listOf(fullList())));
        QTest::mouseClick(sidebar.retryButton(), Qt::LeftButton);
        QTRY_COMPARE(sidebar.shownRows().size(), 6);
        QVERIFY(!sidebar.state().loadFailed());
        QVERIFY(!failedPage->isVisibleTo(&sidebar));
    }

    // The partner's worn banner lies behind their row from the banner notice on.
    void partnerBannerBehindRow()
    {
        std::unique_ptr<DmSidebar> sidebar(loadedSidebar(fullList()));
        QWidget *viewport = sidebar->rowsView()->viewport();
        const QRect row = *sidebar->rowRect(QStringLiteral("dm-row-c2"));
        // The row without a banner, kept for comparison: the notice must change its pixels, and
        // taking the banner off must bring back exactly these.
        const QImage plain = viewport->grab(row).toImage();
        fx->session().cosmetics().applyBannersChanged(Json{{"banners", {{"cat", "storm"}}}});
        QTRY_VERIFY(viewport->grab(row).toImage() != plain);
        // A null value takes the banner off; the user stays named in the notice.
        fx->session().cosmetics().applyBannersChanged(Json{{"banners", {{"cat", nullptr}}}});
        QTRY_COMPARE(viewport->grab(row).toImage(), plain);
        // cat is the partner in c2 and bob in c1, so the saved picture shows two rows with
        // different banners.
        fx->session().cosmetics().applyBannersChanged(Json{{"banners", {{"cat", "storm"}, {"bob", "vice"}}}});
        testsupport::deliverQueued();
        testsupport::saveLive(QStringLiteral("dm-sidebar-banner"), sidebar.get());
    }

    void pictures()
    {
        const QSize size(300, 480);
        // First, while the service holds no list yet: every load failed, the retry row.
        testsupport::saveScreens(
            QStringLiteral("dm-sidebar-failed"),
            [this] {
                // Each factory sets the route it needs, so its picture does not depend on the
                // answer left by the one before.
                peer->route("GET", "/dm/conversations", Reply::json(500, "{}"));
                auto *sidebar = new DmSidebar(fx->session(), {});
                sidebar->start();
                // Fires all the retries by hand, so the picture shows the state after the last
                // one. A wait that does not come is only warned about, as the factory must return
                // a widget.
                for (int i = 0; i < dm::DmSidebarState::kMaxRetries; ++i) {
                    const auto delay = dm::DmSidebarState::kRetryStep * (i + 1);
                    if (!QTest::qWaitFor([&] { return timers->activeCount(delay) == 1; }))
                        qWarning("no retry waited");
                    timers->fire(delay);
                }
                if (!QTest::qWaitFor([sidebar] { return sidebar->state().loadFailed(); }))
                    qWarning("the list never gave up");
                testsupport::deliverQueued();
                return sidebar;
            },
            size);
        testsupport::saveScreens(
            QStringLiteral("dm-sidebar-loading"),
            [this] {
                // The peer never answers, so the load is still open when the picture is taken.
                peer->route("GET", "/dm/conversations", Reply::noAnswer());
                auto *sidebar = new DmSidebar(fx->session(), {});
                sidebar->start();
                testsupport::deliverQueued();
                return sidebar;
            },
            size);
        // Left unshown, since the picture is given its own size below.
        testsupport::saveScreens(
            QStringLiteral("dm-sidebar-empty"), [this] { return loadedSidebar({}, false); }, size);
        // The first four conversations leave out r1, so this picture has neither a request row nor
        // the requests heading.
        testsupport::saveScreens(
            QStringLiteral("dm-sidebar-unread"), [this] { return loadedSidebar(fullList().mid(0, 4), false); }, size);
        testsupport::saveScreens(
            QStringLiteral("dm-sidebar-requests"), [this] { return loadedSidebar(fullList(), false); }, size);
        testsupport::saveScreens(
            QStringLiteral("dm-sidebar-muted"),
            [this] {
                // Unlike the other pictures this one needs a sidebar already shown, because the
                // drag starts from a row's rectangle.
                DmSidebar *sidebar = loadedSidebar(fullList());
                if (!QTest::qWaitFor([sidebar] { return sidebar->state().row("c3")->muted; }))
                    qWarning("the mutes did not load");
                const QPoint start = centreOf(*sidebar, "dm-row-c3");
                QWidget *viewport = sidebar->rowsView()->viewport();
                // Pressed and dragged 110 to the left with no release, so the row stays pulled
                // aside for the picture instead of springing back.
                send(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
                for (int dx = 10; dx <= 110; dx += 10)
                    send(viewport, QEvent::MouseMove, start - QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
                return sidebar;
            },
            size);
        // The files are named after the picture and the theme; one of each theme is checked, from
        // the first and the last picture made here.
        QVERIFY(QFile::exists(QDir(testsupport::screensDir()).filePath("dm-sidebar-muted-light.png")));
        QVERIFY(QFile::exists(QDir(testsupport::screensDir()).filePath("dm-sidebar-failed-dark.png")));
    }
};

VEBRIN_TEST(TestDmSidebarView)
#include "dm_sidebar_ui_test.moc"
