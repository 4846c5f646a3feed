// The rail, the server menu and the unusable-server panes as widgets over the scripted peer
// (central service and every community server at once): drops and their saves, the hosting
// question and the export, removals, the menu's own bits and its confirmation, and pictures.
#include <QDialog>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/gestures/held_press.h"
#include "kit/controls/settings/notification_mode_selector.h"
#include "kit/controls/status/status_pane.h"
#include "core/base/async.h"
#include "core/home/server_menu_rules.h"
#include "core/l10n/translations.h"
#include "core/services/messaging/read_state_service.h"
#include "core/utils/links/open_link.h"
#include "core/utils/links/share_links.h"
#include "features/home/invite_dialog.h"
#include "features/home/server_menu.h"
#include "features/home/server_rail.h"
#include "features/home/server_status_panes.h"
#include "features/home/voice_chip.h"
#include "core/pets/pet_hooks.h"
#include "core/server_settings/settings_tabs.h"
#include "features/server_settings/open_settings.h"
#include "features/server_settings/server_settings_dialog.h"
#include "kit/banners/app_mode_toggle.h"
#include "home/home_fixture.h"
#include "home/rail_input.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using testpeer::Reply;
using testsupport::await;

namespace {

// The peer stands in for every community server: server "x" lives at <peer>/x.
QString peerBase;

// The address is built from peerBase, which init() fills, so this must not be called from a
// _data() slot that runs before it. Calls to server "s2" reach the peer under /s2/, while those to
// the central service have no such prefix.
Json serverJson(const QString &id, qint64 position, const QString &owner = QStringLiteral("someone"))
{
    return Json{{"id", id},
                {"name", "Server " + id.toStdString()},
                {"owner_id", owner},
                {"slug", "slug-" + id.toStdString()},
                {"position", position},
                {"api_url", peerBase + QLatin1Char('/') + id}};
}

// The default owner is somebody else; tests that need the user to own the server pass "me".
Server serverRailWidgets(const QString &id, qint64 position = 0, const QString &owner = QStringLiteral("someone"))
{
    return Server::fromJson(serverJson(id, position, owner));
}

// The central service's list in the order given.
QByteArray serverList(const QStringList &ids)
{
    // An explicit array matters for an empty list: a default Json would be written as null instead
    // of [].
    Json rows = Json::array();
    // The index is written both on the row and inside the server, so the two positions in the
    // reply never disagree.
    for (int i = 0; i < ids.size(); ++i)
        rows.push_back(Json{{"server", serverJson(ids[i], i)}, {"position", i}});
    return QByteArray::fromStdString(Json{{"servers", rows}}.dump());
}

// The url is taken by value so that it lives in the coroutine's own frame. The list is only
// pointed to and has to outlive the launcher that uses it; cleanup() takes the launcher out after
// each test.
QCoro::Task<bool> recordOpenRailWidgets(QList<QUrl> *opened, QUrl url)
{
    opened->append(url);
    co_return true;
}

// Sends a drag of `serverId` over `target` at `pos` (viewport coordinates), then drops it there.
void dragAndDrop(QWidget *target, const QString &serverId, const QPoint &pos)
{
    // The data can live on the stack because sendEvent() delivers at once: the three events are
    // handled before this function returns. No QDrag is started, so no drag loop waits for a real
    // mouse.
    QMimeData mime;
    mime.setData(ServerRail::kDragMime, serverId.toUtf8());
    QDragEnterEvent enter(pos, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(pos), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

} // namespace

// The tests put a state into the home controller, script the peer's replies, act on a widget as a
// user would, and then look at the widget, the state, the notices kept by the view and the
// requests the peer received. What happens within the call is checked directly; whatever needs a
// reply or a layout pass is waited for with QTRY_ macros. The rail and most menus hang on the
// window member, so they live until it is reset.
class TestServerRailWidgets : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

    std::unique_ptr<QWidget> window;

    // Replaces the list in the state without any request, so the peer's counts start from the
    // test's own actions. The list is captured by reference and must be read before this returns.
    void withServers(const QList<Server> &servers)
    {
        home->setState([&servers](HomeState &s) { s.servers = servers; });
    }
    // A rail in a shown window, 600 px high.
    ServerRail *showRail()
    {
        // The window owns the rail. A second call or the reset in cleanup() destroys the earlier
        // rail with it, so a returned pointer must not be kept past that.
        window = std::make_unique<QWidget>();
        auto *rail = new ServerRail(*home, window.get());
        rail->setGeometry(0, 0, ServerRail::kWidth, 600);
        window->resize(ServerRail::kWidth, 600);
        window->show();
        return rail;
    }
    // Gives a point dy pixels below the tile's top edge. Tile boxes are in rail coordinates, but
    // the events go to the list's viewport, hence the mapping. The box is read without a check, so
    // the tile must already be laid out.
    QPoint inViewport(ServerRail *rail, const QString &id, int dy)
    {
        const QRect box = *rail->tileRect(id);
        return rail->tileList()->viewport()->mapFrom(rail, QPoint(box.center().x(), box.top() + dy));
    }
    void openServerOffline(const Server &s)
    {
        // All four fields change in one update, so a listener never sees the new server together
        // with the old reachability.
        home->setState([&s](HomeState &st) {
            st.servers = {s};
            st.selectedServer = s;
            st.showHome = false;
            st.serverReachable = false;
        });
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startHome());
        // Has to follow startHome() and come before the first server is made, since each server
        // copies this address into its api_url.
        peerBase = peer->baseUrl();
    }
    void cleanup()
    {
        // A dialog is a top-level widget even when it has a parent, so this finds menus left open
        // by a test that stopped halfway as well.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(top))
                delete top;
        // Widgets refer to the home controller, so they go before stopHome() ends it.
        window.reset();
        links::setExternalLinkLauncher({});
        stopHome();
    }

    void dropOnUpperHalfSendsNewOrder()
    {
        withServers({serverRailWidgets(QStringLiteral("A"), 0), serverRailWidgets(QStringLiteral("B"), 1), serverRailWidgets(QStringLiteral("C"), 2)});
        ServerRail *rail = showRail();
        // The reply repeats the order just dropped, so taking over the service's list leaves the
        // rail as the drop showed it.
        peer->route("PUT", QStringLiteral("/me/servers/reorder"), Reply::json(200, serverList({"C", "A", "B"})));
        dragAndDrop(rail->tileList()->viewport(), QStringLiteral("C"), inViewport(rail, QStringLiteral("A"), 8));
        // The new order shows before the service answers.
        QCOMPARE(rail->shownOrder(), (QStringList{"C", "A", "B"}));
        QVERIFY(peer->waitForRequests("PUT", QStringLiteral("/me/servers/reorder"), 1));
        // The whole list of ids is sent in its new order, not just the server that moved.
        QCOMPARE(peer->requests("PUT", QStringLiteral("/me/servers/reorder")).last().body,
                 QByteArray(R"({"server_ids":["C","A","B"]})"));

        // Back on its own place: nothing is sent.
        dragAndDrop(rail->tileList()->viewport(), QStringLiteral("A"), inViewport(rail, QStringLiteral("A"), 20));
        // C already stands before A. Its index comes out as 0 again, the order does not change,
        // and the count below stays at one.
        dragAndDrop(rail->tileList()->viewport(), QStringLiteral("C"), inViewport(rail, QStringLiteral("A"), 8));
        QCOMPARE(peer->count("PUT", QStringLiteral("/me/servers/reorder")), 1);

        // Below the last tile: to the end.
        dragAndDrop(rail->tileList()->viewport(), QStringLiteral("C"), QPoint(36, 500));
        // The point lies far below three rows, so no tile is hit and the gap rule puts C behind
        // the last one.
        QCOMPARE(rail->shownOrder(), (QStringList{"A", "B", "C"}));
    }

    void refusedReorderRestoresStoredOrder()
    {
        withServers({serverRailWidgets(QStringLiteral("A"), 0), serverRailWidgets(QStringLiteral("B"), 1), serverRailWidgets(QStringLiteral("C"), 2)});
        ServerRail *rail = showRail();
        // The save fails, and the list the service still holds is in the old order. The rail has
        // to end up with that one and not with the order it showed at the drop.
        peer->route("PUT", QStringLiteral("/me/servers/reorder"), Reply::json(500, R"({"error":"down"})"));
        peer->route("GET", QStringLiteral("/me/servers"), Reply::json(200, serverList({"A", "B", "C"})));
        // 40 px down is the lower half of A's tile, so C goes between A and B.
        dragAndDrop(rail->tileList()->viewport(), QStringLiteral("C"), inViewport(rail, QStringLiteral("A"), 40));
        QCOMPARE(rail->shownOrder(), (QStringList{"A", "C", "B"}));
        QTRY_COMPARE(rail->shownOrder(), (QStringList{"A", "B", "C"}));
        QCOMPARE(view->snackKeys(), QStringList{"server_reorder_failed"});
        // One failed save leads to one fresh read of the list, not to a series of them.
        QCOMPARE(peer->count("GET", QStringLiteral("/me/servers")), 1);
    }

    void tilesAreFoundByNameAndOpenOnClick()
    {
        withServers({serverRailWidgets(QStringLiteral("A"), 0), serverRailWidgets(QStringLiteral("B"), 1)});
        ServerRail *rail = showRail();
        QSignalSpy picked(rail, &ServerRail::serverPicked);
        // tileNameAt() takes rail coordinates, so this point is used as it is there and mapped to
        // the viewport only for the click.
        const QPoint b = rail->tileRect(QStringLiteral("B"))->center();
        QCOMPARE(rail->tileNameAt(b), QStringLiteral("server-tile-B"));
        QTest::mouseClick(rail->tileList()->viewport(), Qt::LeftButton, {},
                          rail->tileList()->viewport()->mapFrom(rail, b));
        QCOMPARE(picked.size(), 1);
        // The signal comes within the click, but the selection takes effect later and has to be
        // waited for.
        QTRY_VERIFY(home->state().selectedServer && home->state().selectedServer->id() == QStringLiteral("B"));
    }

    // A tile held still for half a second opens its menu and the release is no click; a press
    // released sooner is a click, and one that wanders off the tile is neither.
    void heldTileOpensItsMenu_data()
    {
        QTest::addColumn<int>("moveX"); // px sideways before the hold would complete
        QTest::addColumn<bool>("hold"); // the hold's time passes before the release
        QTest::addColumn<int>("menus");
        QTest::addColumn<int>("picks");
        QTest::newRow("held still: the menu") << 0 << true << 1 << 0;
        QTest::newRow("released sooner: a click") << 0 << false << 0 << 1;
        QTest::newRow("moved off: neither") << 40 << true << 0 << 0;
    }
    void heldTileOpensItsMenu()
    {
        QFETCH(int, moveX);
        QFETCH(bool, hold);
        QFETCH(int, menus);
        QFETCH(int, picks);
        withServers({serverRailWidgets(QStringLiteral("A"), 0), serverRailWidgets(QStringLiteral("B"), 1)});
        ServerRail *rail = showRail();
        QSignalSpy menu(rail, &ServerRail::menuRequested);
        QSignalSpy picked(rail, &ServerRail::serverPicked);
        QWidget *viewport = rail->tileList()->viewport();
        const QPoint at = viewport->mapFrom(rail, rail->tileRect(QStringLiteral("B"))->center());
        const QPoint end = at + QPoint(moveX, 0);
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        // A move is sent only in the row that wanders off, so the other two rows contain nothing
        // but a press and a release.
        if (moveX)
            QTest::mouseMove(viewport, end);
        if (hold)
            QCOMPARE(timers().fire(HeldPress::kHoldDelay), !moveX);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
        QCOMPARE(menu.size(), menus);
        if (menus)
            QCOMPARE(menu.first().first().toString(), QStringLiteral("B"));
        QCOMPARE(picked.size(), picks);
        // No hold timer may outlast the release, or a menu could open after the finger or button
        // is up.
        QCOMPARE(timers().activeCount(HeldPress::kHoldDelay), 0);
    }

    // A click reaches every tile of a long list once it is scrolled into view: one above the
    // fold, the one the list's bottom edge cuts (its middle lies outside the list) and the last.
    void everyTileIsReachedByAClick_data()
    {
        QTest::addColumn<int>("index"); // -1: the tile cut by the bottom edge
        QTest::newRow("in view") << 1;
        QTest::newRow("cut by the bottom edge") << -1;
        QTest::newRow("far below") << 39;
    }
    void everyTileIsReachedByAClick()
    {
        QFETCH(int, index);
        QList<Server> many;
        for (int i = 0; i < 40; ++i)
            many << serverRailWidgets(QStringLiteral("S%1").arg(i), i);
        withServers(many);
        ServerRail *rail = showRail();
        QWidget *list = rail->tileList()->viewport();
        // The list ends 16 px into a row: that row's tile shows its top 12 px, its middle is below.
        const int height = rail->height() - list->height() % ServerRail::kRow + 16;
        rail->resize(ServerRail::kWidth, height);
        window->resize(ServerRail::kWidth, height);
        // The list's size and the tile boxes follow the resize only after the layout has run.
        QApplication::processEvents();
        QCOMPARE(list->height() % ServerRail::kRow, 16);
        const QRect listBox(list->mapTo(rail, QPoint(0, 0)), list->size());
        QString id = QStringLiteral("S%1").arg(index);
        if (index < 0) {
            // Tiles count from 0, so the number of whole rows is also the index of the cut one:
            // 464 / 56 gives 8, and S8 is the ninth row. That requires the list to be scrolled to
            // the top.
            id = QStringLiteral("S%1").arg(list->height() / ServerRail::kRow);
            QVERIFY(rail->tileRect(id) && !listBox.contains(rail->tileRect(id)->center()));
        }
        QVERIFY(testsupport::clickTile(rail, id));
        QTRY_VERIFY(home->state().selectedServer && home->state().selectedServer->id() == id);
        // The clicked tile must now lie fully inside the list, not just far enough for its middle
        // to be hit.
        QVERIFY(listBox.contains(*rail->tileRect(id)));
    }

    void offlinePaneAsksOnceAndTurnsSuspended()
    {
        peer->route(
            "GET", QStringLiteral("/hosting/status/s1"),
            Reply::json(200, R"({"server_id":"s1","status":"suspended","delete_after":"2027-03-05T10:00:00Z"})"));
        openServerOffline(serverRailWidgets(QStringLiteral("s1")));
        ServerOfflinePane pane(*home);
        QCOMPARE(pane.pane()->objectName(), QStringLiteral("server_offline_pane"));
        // The updates change nothing but still notify the pane. They stand for the many rebuilds
        // that must not each send a question.
        for (int i = 0; i < 5; ++i)
            home->setState([](HomeState &) {});
        view->runFrame();
        QTRY_VERIFY(pane.showsSuspended());
        view->runFrame();
        home->setState([](HomeState &) {});
        view->runFrame();
        // Counted after the answer and one more update, so a repeat set off by the answer itself
        // would be caught too.
        QCOMPARE(peer->count("GET", QStringLiteral("/hosting/status/s1")), 1);
        // The pane inside is a different one by now. It is asked for again through pane(), as a
        // pointer kept from before the answer may be stale.
        QCOMPARE(pane.pane()->objectName(), QStringLiteral("server_suspended_pane"));
    }

    void exportOpensOnlyHttpsLinks_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("opened"); // "" nothing
        QTest::addColumn<QString>("snack");
        // The numbers also exercise the texts of the notice: 1536 bytes become "2 KB" and 90 s
        // become "2" minutes.
        QTest::newRow("https")
            << QByteArray("{\"download_url\":\"https://dl.test/x.zip\",\"size_bytes\":1536,\"expires_in\":90}") << 200
            << "https://dl.test/x.zip"
            << "hosted_export_ready";
        // The service says 200, yet the export counts as failed because the link's scheme is not
        // https. Nothing reaches the launcher.
        QTest::newRow("http is refused")
            << QByteArray("{\"download_url\":\"http://dl.test/x.zip\",\"size_bytes\":1,\"expires_in\":60}") << 200 << ""
            << "hosted_export_failed";
        QTest::newRow("too many") << QByteArray(R"({"error":"slow down"})") << 429 << ""
                                  << "billing_too_many_attempts";
    }
    void exportOpensOnlyHttpsLinks()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, opened);
        QFETCH(QString, snack);
        QList<QUrl> launched;
        links::setExternalLinkLauncher([&launched](QUrl url) { return recordOpenRailWidgets(&launched, url); });
        // The reply has no deletion date; the status alone is enough to show the suspended pane
        // with its export button.
        peer->route("GET", QStringLiteral("/hosting/status/s1"),
                    Reply::json(200, R"({"server_id":"s1","status":"suspended"})"));
        peer->route("POST", QStringLiteral("/hosting/export/s1"), Reply::json(status, reply));
        openServerOffline(serverRailWidgets(QStringLiteral("s1")));
        ServerOfflinePane pane(*home);
        view->runFrame();
        QTRY_VERIFY(pane.showsSuspended());
        testsupport::click(pane.pane()->primaryButton());
        QTRY_VERIFY(!view->snacks.isEmpty());
        // The notice and the end of the export are waited for separately, since the button check
        // below is only meaningful once the export is over.
        QTRY_VERIFY(!home->state().exportingServer);
        QCOMPARE(view->snacks.last().key, snack);
        QCOMPARE(launched.isEmpty() ? QString() : launched.first().toString(), opened);
        if (snack == QLatin1String("hosted_export_ready")) {
            QCOMPARE(view->snacks.last().args.value(QStringLiteral("size")), QStringLiteral("2 KB"));
            QCOMPARE(view->snacks.last().args.value(QStringLiteral("minutes")), QStringLiteral("2"));
        }
        // Holds for success and for both failures: the user can try again without reopening the
        // pane.
        QVERIFY(pane.pane()->primaryButton()->isEnabled());
    }

    void notHostedServerIsNotAskedAgain()
    {
        peer->route("GET", QStringLiteral("/hosting/status/s1"), Reply::json(404, R"({"error":"not hosted"})"));
        openServerOffline(serverRailWidgets(QStringLiteral("s1")));
        ServerOfflinePane pane(*home);
        view->runFrame();
        QVERIFY(peer->waitForRequests("GET", QStringLiteral("/hosting/status/s1"), 1));
        // The peer has seen the question, but its 404 may still be on the way. Without this wait
        // the later count could be 1 merely because the first question was still open.
        QTRY_VERIFY(!home->hostingGate().inFlight());
        // Moves the test clock on by an hour, in milliseconds. That is far beyond the wait after
        // an ordinary failure, so the silence that follows is due to the 404.
        now += 3'600'000;
        home->setState([](HomeState &) {});
        view->runFrame();
        QCOMPARE(peer->count("GET", QStringLiteral("/hosting/status/s1")), 1);
        QVERIFY(!pane.showsSuspended());
    }

    void twoQuickRemovesSendOneRequest()
    {
        const Server s1 = serverRailWidgets(QStringLiteral("s1"));
        home->setState([&s1](HomeState &s) {
            s.servers = {s1};
            s.selectedServer = s1;
            s.showHome = false;
            // The pair holds the kind of removal and its reason. The server stays in the list and
            // selected, which is the state in which the user is offered its removal.
            s.kickedBanned.insert(QStringLiteral("s1"), {QStringLiteral("ban"), QStringLiteral("spam")});
        });
        // A removal touches both sides: the membership on the server itself and the entry in the
        // central list, which is then read again and comes back empty.
        peer->route("DELETE", QStringLiteral("/s1/members/me"), Reply::json(200, R"({})"));
        peer->route("DELETE", QStringLiteral("/me/servers/s1"), Reply::json(200, R"({})"));
        peer->route("GET", QStringLiteral("/me/servers"), Reply::json(200, serverList({})));
        RemovedServerPane pane(*home);
        QVERIFY(pane.findChild<QWidget *>(QStringLiteral("server_removed_reason")));
        GlyphButton *remove = pane.removeButton();
        // Both clicks come before the event loop runs again, so no reply can have arrived between
        // them. The second has to be stopped by the removal already noted in the state.
        remove->click();
        remove->click();
        QVERIFY(peer->waitForRequests("DELETE", QStringLiteral("/me/servers/s1"), 1));
        // Waiting for the removal to end before counting gives a wrongly sent second request time
        // to show up.
        QTRY_VERIFY(home->state().removingServers.isEmpty());
        QCOMPARE(peer->count("DELETE", QStringLiteral("/me/servers/s1")), 1);
    }

    void menuUsesThatServersOwnBits()
    {
        // The open server grants everything; the menu's server only the create-invite bit.
        home->setState([](HomeState &s) { s.myPermissions = 0x40; });
        // 4096 is 0x1000, the create-invite bit alone. The reply belongs to s2, while the 0x40 set
        // above belongs to the server that is open.
        peer->route("GET", QStringLiteral("/s2/members/me"),
                    Reply::json(200, R"({"user_id":"me","roles":[{"id":"r","name":"r","permissions":4096}]})"));
        window = std::make_unique<QWidget>();
        window->show();
        QDialog *menu = home_menu::openServerMenu(*home, serverRailWidgets(QStringLiteral("s2")), window.get());
        // Checked before the bits of s2 have arrived: the menu must not borrow those of the open
        // server in the meantime.
        QVERIFY(!menu->findChild<QWidget *>(QStringLiteral("server_menu_settings")));
        // The invite entry appears only when the reply is in, so from here on the menu is known to
        // use the bits of s2, and the missing settings entry is their doing.
        QTRY_VERIFY(menu->findChild<QWidget *>(QStringLiteral("server_menu_invite")));
        QVERIFY(!menu->findChild<QWidget *>(QStringLiteral("server_menu_settings")));
    }

    // The owner's settings entry opens that server's settings over the window, and the server
    // the window has open stays as it was.
    void serverSettingsOpenForThatServer()
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
        // There may be no selected server at all, so the comparison further down looks at presence
        // first and at the id only if there is one.
        const std::optional<Server> before = home->state().selectedServer;
        // The user owns s2, which is enough for the settings entry; no permission reply is
        // scripted.
        QDialog *menu = home_menu::openServerMenu(*home, serverRailWidgets(QStringLiteral("s2"), 0, QStringLiteral("me")),
                                                  window.get());
        QAbstractButton *entry = nullptr;
        // The search sits inside the macro so that it is repeated on every try. A search done once
        // beforehand would keep its null.
        QTRY_VERIFY((entry = menu->findChild<QAbstractButton *>(QStringLiteral("server_menu_settings"))));
        QVERIFY(entry->isEnabled());
        QCOMPARE(entry->text(), i18n::tr(QStringLiteral("server_settings")));
        entry->click();
        ServerSettingsDialog *settings = nullptr;
        // The dialog is looked up under the window, not under the menu, so it does not depend on
        // the menu staying open.
        QTRY_VERIFY((settings = ServerSettingsDialog::find(window.get(), QStringLiteral("s2"))));
        QCOMPARE(settings->server().id(), QStringLiteral("s2"));
        QCOMPARE(home->state().selectedServer.has_value(), before.has_value());
        if (before)
            QCOMPARE(home->state().selectedServer->id(), before->id());
        settings->reject();
    }

    // The pet's settings hook: the open dialog of that server switches to the pet tab with the
    // focus; a server of the list opens on it; a server not in the list opens nothing.
    void petSettingsHook()
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
        withServers({serverRailWidgets(QStringLiteral("A"), 0, QStringLiteral("me"))});
        server_settings::installPetSettingsHook(window.get(), *home);
        // This is a copy of the hook. It stays callable although the hook itself is cleared near
        // the end of the test.
        const auto openPet = petHooks(home->app()).settings;
        QVERIFY(openPet);
        // The id is not in the list, so the call has to return without a dialog; the check right
        // after it finds none under the window.
        openPet(window.get(), QStringLiteral("nowhere"), PetSettingsFocus::personality);
        QVERIFY(!window->findChild<ServerSettingsDialog *>());
        openPet(window.get(), QStringLiteral("A"), PetSettingsFocus::sleep);
        ServerSettingsDialog *settings = ServerSettingsDialog::find(window.get(), QStringLiteral("A"));
        QVERIFY(settings);
        QCOMPARE(settings->selectedTab(), int(server_settings::kPetSettingsTab));
        QCOMPARE(settings->petFocus(), QStringLiteral("sleep"));
        // Leaves the pet tab first, so that the next call has to switch back to it and cannot pass
        // by doing nothing.
        settings->selectTab(server_settings::kMembersTab);
        openPet(window.get(), QStringLiteral("A"), PetSettingsFocus::coat);
        // The second call must reuse the open dialog. A second dialog for the same server would
        // make this 2.
        QCOMPARE(window->findChildren<ServerSettingsDialog *>().size(), 1);
        QCOMPARE(settings->selectedTab(), int(server_settings::kPetSettingsTab));
        // Opening with a focus does not raise the number, but a new focus in a dialog already open
        // does: sleep leaves it at 0 and coat makes it 1.
        QCOMPARE(settings->petFocusGeneration(), 1);
        // The hook was installed for this window and this controller, so it is taken out before
        // cleanup() destroys them.
        petHooks(home->app()).settings = nullptr;
        settings->reject();
    }

    void removalAsksNamingTheServer_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("member leaves") << "someone"
                                       << "leave_server" << QByteArray("DELETE");
        QTest::newRow("owner deletes") << "me"
                                       << "delete_server" << QByteArray("DELETE");
    }
    void removalAsksNamingTheServer()
    {
        QFETCH(QString, owner);
        QFETCH(QString, question);
        window = std::make_unique<QWidget>();
        window->show();
        const Server s = serverRailWidgets(QStringLiteral("s2"), 0, owner);
        withServers({s});
        QDialog *menu = home_menu::openServerMenu(*home, s, window.get());
        // Leaving and deleting share one object name. Which of the two the entry means shows only
        // in the question it asks.
        auto *remove = menu->findChild<QAbstractButton *>(QStringLiteral("server_menu_remove"));
        // The answer has to be queued before the click, because the view takes it when the
        // question comes. No means the removal must stop there.
        view->confirmAnswers.push_back(false);
        remove->click();
        QTRY_COMPARE(view->confirmations.size(), 1);
        QCOMPARE(view->confirmations.first().id, question);
        QVERIFY(view->confirmations.first().destructive);
        QCOMPARE(view->confirmations.first().args.value(QStringLiteral("name")), QStringLiteral("Server s2"));
        QTest::qWait(0); // a turn for a removal, which must not start
        QVERIFY(home->state().removingServers.isEmpty());
        // Neither the entry in the user's list nor the server itself may get a DELETE, whichever
        // row is running.
        QCOMPARE(peer->count("DELETE", QStringLiteral("/me/servers/s2")), 0);
        QCOMPARE(peer->count("DELETE", QStringLiteral("/servers/s2")), 0);
    }

    void refusedModeSwitchSaysSoAndRedraws()
    {
        peer->route("PUT", QStringLiteral("/s2/server/mute"), Reply::json(500, R"({"error":"down"})"));
        window = std::make_unique<QWidget>();
        window->show();
        QDialog *menu = home_menu::openServerMenu(*home, serverRailWidgets(QStringLiteral("s2")), window.get());
        auto *selector = menu->findChild<NotificationModeSelector *>(QStringLiteral("server_menu_mode"));
        QVERIFY(selector);
        testsupport::click(selector->stop(NotificationMode::muted));
        QTRY_VERIFY(view->snackKeys().contains(QStringLiteral("action_failed")));
        // The selector is looked up anew on each try because the menu may have replaced it while
        // redrawing. It must be back at the mode before the click, not at the one that was
        // refused.
        QTRY_VERIFY(menu->findChild<NotificationModeSelector *>(QStringLiteral("server_menu_mode"))->mode() ==
                    NotificationMode::all);
    }

    // The mode switch tops the rail, above the home button, until the user hides it; the rail
    // then closes up, and gets it back when the choice is undone.
    void modeSwitchTopsTheRailUntilHidden()
    {
        ServerRail *rail = showRail();
        auto *bar = rail->findChild<AppModeToggleBar *>();
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(bar->geometry().bottom() < rail->homeButton()->geometry().top());
        // Kept so that the rail can be shown to return to exactly this height, not just to move
        // down again.
        const int homeTop = rail->homeButton()->y();
        (void)home->app().mode().setHideRailToggle(true);
        QVERIFY(!bar->isVisible());
        // The bar disappears at once, but the button moves up only when the layout has run, so
        // this part is waited for.
        QTRY_VERIFY(rail->homeButton()->y() < homeTop);
        (void)home->app().mode().setHideRailToggle(false);
        QTRY_VERIFY(bar->isVisible());
        QTRY_COMPARE(rail->homeButton()->y(), homeTop);
    }

    // People in a server's voice channels put the activity chip on its tile; hovering it lists them
    // (three and a "more" line for five), a click on it still opens the server, and the chip goes
    // with the last person.
    void voiceChipOnTiles()
    {
        withServers({serverRailWidgets(QStringLiteral("a")), serverRailWidgets(QStringLiteral("b"))});
        home->setState([](HomeState &s) {
            QList<Json> five;
            for (int i = 0; i < 5; ++i)
                five << Json{{"user_id", "u" + std::to_string(i)}, {"username", "p" + std::to_string(i)}};
            // Presence is kept by server, then by channel id. The channel's name lives in a second
            // map under the same two keys, and the popup needs both.
            s.voicePresenceByServer.insert(QStringLiteral("a"), {{QStringLiteral("v1"), five}});
            s.voiceChannelNamesByServer.insert(QStringLiteral("a"), {{QStringLiteral("v1"), QStringLiteral("Lounge")}});
        });
        ServerRail *rail = showRail();
        QTRY_VERIFY(rail->voiceChip(QStringLiteral("a")));
        QVERIFY(!rail->voiceChip(QStringLiteral("b")));
        VoiceActivityChip *chip = rail->voiceChip(QStringLiteral("a"));
        QVERIFY(chip->isVisible());
        // The chip's own coordinates start at its corner, so they are mapped to the rail before
        // being compared with the tile's box.
        const QRect onRail(chip->mapTo(rail, QPoint(0, 0)), chip->size());
        QVERIFY(rail->tileRect(QStringLiteral("a"))->contains(onRail.center()));
        // The enter event is sent by hand, so hovering works without moving a real pointer.
        QEnterEvent in(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
        QApplication::sendEvent(chip, &in);
        QVERIFY(chip->popupShown());
        const QStringList texts = chip->popup()->shownTexts();
        // The channel's name comes first, then three of the five people, and the last line counts
        // the rest: 5 - 3 = 2.
        QCOMPARE(texts, (QStringList{QStringLiteral("🔊 Lounge"), QStringLiteral("p0"), QStringLiteral("p1"),
                                     QStringLiteral("p2"),
                                     i18n::trArgs(QStringLiteral("voice_channel_and_x_more"),
                                                  {{QStringLiteral("count"), QStringLiteral("2")}})}));
        QSignalSpy picked(rail, &ServerRail::serverPicked);
        // The press lands on the chip, not on the list, yet the rail has to report it as a pick of
        // that server.
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.first().first().toString(), QStringLiteral("a"));
        // The chip may be destroyed once nobody is left, so it is asked for again through the rail
        // and the old pointer is not used any more.
        home->setState([](HomeState &s) { s.voicePresenceByServer.remove(QStringLiteral("a")); });
        QTRY_VERIFY(!rail->voiceChip(QStringLiteral("a")));
    }

    // The invite opener reuses an own invite with more than a day left, else makes a 7-day one;
    // the members dialog lists the members in the order received with the owner marked.
    void inviteOpenerAndMembersDialog()
    {
        // Another server is selected: the opener and the member list read server A's own API.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl(), true));
        // Neither invite can be reused: the first is the user's own but limited to 5 uses, the
        // second was made by someone else. A new one has to be created.
        peer->route("GET", QStringLiteral("/A/invites"),
                    Reply::json(200, R"({"invites":[{"id":"i1","code":"mine5","created_by":"me","max_uses":5},)"
                                     R"({"id":"i2","code":"theirs","created_by":"you"}]})"));
        peer->route("POST", QStringLiteral("/A/invites"),
                    Reply::json(200, R"({"id":"i3","code":"fresh7","created_by":"me"})"));
        peer->route("GET", QStringLiteral("/A/members"),
                    Reply::json(200, R"({"members":[{"id":"m0","user_id":"u0"},{"id":"m1","user_id":"u1"}]})"));
        peer->route("POST", QStringLiteral("/profiles/batch"),
                    Reply::json(200, R"({"profiles":[{"id":"u0","username":"ada","display_name":"Ada"},)"
                                     R"({"id":"u1","username":"bo"}]})"));
        // The server value given to the dialog names another owner, so the one chip expected below
        // can only come from this reply.
        peer->route("GET", QStringLiteral("/servers/A"), Reply::json(200, R"({"id":"A","owner_id":"u1"})"));
        const Server a = serverRailWidgets(QStringLiteral("A"));
        const auto invite = [this, a] {
            auto *host = new QWidget;
            // The opener is detached, not awaited, and the dialog is then polled for, so the test
            // can go on while the dialog is open.
            async::detach(host, home_menu::showInviteDialog(home.get(), a, 0x1000, host), "invite opener");
            InviteDialog *dialog = nullptr;
            if (!QTest::qWaitFor([&] { return (dialog = host->findChild<InviteDialog *>()) != nullptr; }))
                return dialog;
            // The host would delete the dialog as its child, so the two are parted first. The
            // caller then owns the dialog, and it must not delete itself on closing either.
            dialog->setParent(nullptr);
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            dialog->hide();
            delete host;
            return dialog;
        };
        const auto members = [this, a] {
            auto *host = new QWidget;
            // This one can be awaited to its end, and the dialog is already there when it returns,
            // so no polling is needed.
            await(home_menu::showMembersDialog(home.get(), a, host));
            auto *dialog = host->findChild<QDialog *>(QStringLiteral("members_dialog"));
            dialog->setParent(nullptr);
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            dialog->hide();
            delete host;
            return dialog;
        };
        std::unique_ptr<InviteDialog> shown(invite());
        QCOMPARE(shown->body().code, QStringLiteral("fresh7"));
        QCOMPARE(shown->body().link, links::buildJoinLink(QStringLiteral("slug-A"), QStringLiteral("fresh7")));
        const QJsonObject sent =
            QJsonDocument::fromJson(peer->requests("POST", QStringLiteral("/A/invites")).last().body).object();
        // The expiry is counted from the test clock and compared to the millisecond. Seven days
        // are 604800 s, so the sent time lies 604800000 ms after now.
        QCOMPARE(
            QDateTime::fromString(sent.value(QStringLiteral("expires_at")).toString(), Qt::ISODate).toMSecsSinceEpoch(),
            now + home::kNewInviteLifetimeSecs * 1000);

        std::unique_ptr<QDialog> list(members());
        QStringList names;
        for (KitText *name : list->findChildren<KitText *>(QStringLiteral("member_name")))
            names << name->text();
        // The first member has a display name; the second has none and is shown by the username.
        // The order is that of the member list.
        QCOMPARE(names, (QStringList{"Ada", "bo"}));
        QCOMPARE(list->findChildren<QWidget *>(QStringLiteral("member_owner_chip")).size(), 1);

        // The function is handed over, not a finished dialog, so each picture can start from a
        // newly built one.
        testsupport::saveScreens(QStringLiteral("home-invite-opener"), invite);
        testsupport::saveScreens(QStringLiteral("home-members-dialog"), members);
    }

    void modeSwitchRunsItsStepsInOrder_data()
    {
        QTest::addColumn<QString>("from"); // "muted", "mentions" or "all"
        QTest::addColumn<int>("to");       // a NotificationMode
        QTest::addColumn<QStringList>("sent");
        // The old flag is cleared before the new one is set. Doing it the other way round would
        // leave both set for a moment.
        QTest::newRow("muted to mentions only")
            << "muted" << int(NotificationMode::mentionsOnly)
            << QStringList{"DELETE /s2/server/mute", "PUT /s2/server/mentions-only"};
        // The mode "all" has no flag of its own; it is reached by clearing the one that is set, so
        // a single request is enough.
        QTest::newRow("mentions only to all")
            << "mentions" << int(NotificationMode::all) << QStringList{"DELETE /s2/server/mentions-only"};
        QTest::newRow("mentions only to muted")
            << "mentions" << int(NotificationMode::muted)
            << QStringList{"DELETE /s2/server/mentions-only", "PUT /s2/server/mute"};
        QTest::newRow("all to muted") << "all" << int(NotificationMode::muted) << QStringList{"PUT /s2/server/mute"};
    }
    void modeSwitchRunsItsStepsInOrder()
    {
        QFETCH(QString, from);
        QFETCH(int, to);
        QFETCH(QStringList, sent);
        // All four requests succeed, so a wrong or extra step shows up in the recorded list and
        // not as a failed call.
        for (const char *method : {"PUT", "DELETE"})
            for (const char *flag : {"/s2/server/mute", "/s2/server/mentions-only"})
                peer->route(method, QString::fromLatin1(flag), Reply::json(200, R"({})"));
        const Server s2 = serverRailWidgets(QStringLiteral("s2"));
        ReadStateService &reads = fx->session().readState();
        // The starting mode is set through the service, so that the client knows it too. Routes
        // for it must already exist, which is why they are set first.
        if (from == QLatin1String("muted"))
            QVERIFY(await(reads.muteServer(s2.apiUrl())));
        if (from == QLatin1String("mentions"))
            QVERIFY(await(reads.setServerMentionsOnly(s2.apiUrl())));
        // Drops the requests of the setup. Otherwise the PUT that muted the server would be
        // counted as a step of the switch.
        peer->clearRequests();
        window = std::make_unique<QWidget>();
        window->show();
        QDialog *menu = home_menu::openServerMenu(*home, s2, window.get());
        auto *selector = menu->findChild<NotificationModeSelector *>(QStringLiteral("server_menu_mode"));
        testsupport::click(selector->stop(NotificationMode(to)));
        QStringList seen;
        QTRY_VERIFY([&] {
            // The list is rebuilt on every try; without clearing it the same requests would pile
            // up.
            seen.clear();
            for (const testpeer::Request &r : peer->requests())
                if (r.path.contains(QLatin1String("/server/")))
                    seen << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
            return seen.size() == sent.size();
        }());
        // The wait above looks at the number alone, so the methods, paths and their order are
        // compared here.
        QCOMPARE(seen, sent);
        QVERIFY(view->snacks.isEmpty());
    }

    void failedBotListKeepsKnownVoiceNames()
    {
        // The names are those of the selected server's bots, read from its own API.
        home->setState([](HomeState &s) { s.selectedServer = serverRailWidgets(QStringLiteral("V")); });
        // Each reply is used once: the first load gets the two bots, the second gets the failure.
        peer->routeOnce("GET", QStringLiteral("/V/bots"),
                        Reply::json(200, R"({"bots":[{"id":"b1","name":"Jukebox"},{"id":"b2"}]})"));
        await(home->loadVoiceBotDisplayNames());
        // Keys carry the prefix "bot:" before the id, and a bot without a name is called "Bot".
        const QHash<QString, QString> loaded{{QStringLiteral("bot:b1"), QStringLiteral("Jukebox")},
                                             {QStringLiteral("bot:b2"), QStringLiteral("Bot")}};
        QCOMPARE(home->state().voiceBotNames, loaded);
        peer->routeOnce("GET", QStringLiteral("/V/bots"), Reply::json(500, R"({"error":"down"})"));
        await(home->loadVoiceBotDisplayNames());
        // The failed load must not empty the map, or bots already shown by name would lose it.
        QCOMPARE(home->state().voiceBotNames, loaded);
        // Two requests prove that the second load really went out and failed, and was not skipped.
        QCOMPARE(peer->count("GET", QStringLiteral("/V/bots")), 2);
    }

    void screens()
    {
        withServers({serverRailWidgets(QStringLiteral("A"), 0), serverRailWidgets(QStringLiteral("B"), 1), serverRailWidgets(QStringLiteral("C"), 2)});
        // Gives the picture two kinds of tile at once: A as the open server and C as one the user
        // was kicked from.
        home->setState([](HomeState &s) {
            s.selectedServer = s.servers.first();
            s.showHome = false;
            s.kickedBanned.insert(QStringLiteral("C"), {QStringLiteral("kick"), {}});
        });
        testsupport::saveScreens(
            QStringLiteral("home-server-rail"), [this] { return new ServerRail(*home); },
            QSize(ServerRail::kWidth, 420));
        openServerOffline(serverRailWidgets(QStringLiteral("s1")));
        testsupport::saveScreens(
            QStringLiteral("home-server-offline-pane"), [this] { return new ServerOfflinePane(*home); },
            QSize(320, 480));
        home->setState([](HomeState &s) {
            s.hostingStatus = HostingStatus::fromJson(
                Json{{"server_id", "s1"}, {"status", "suspended"}, {"delete_after", "2027-03-05T10:00:00Z"}});
        });
        // The status was put into the state directly, so the gate is told that s1 is settled.
        // Without this the pane would be free to send its own question, for which no reply is
        // scripted here.
        home->hostingGate().answered(QStringLiteral("s1"));
        testsupport::saveScreens(
            QStringLiteral("home-server-suspended-pane"), [this] { return new ServerOfflinePane(*home); },
            QSize(320, 480));
        // The state still has s1 selected from the offline picture, so the ban applies to the
        // server the pane shows.
        home->setState([](HomeState &s) {
            s.kickedBanned.insert(QStringLiteral("s1"), {QStringLiteral("ban"), QStringLiteral("Posting spam")});
        });
        testsupport::saveScreens(
            QStringLiteral("home-server-removed-pane"), [this] { return new RemovedServerPane(*home); },
            QSize(320, 480));
        testsupport::saveScreens(QStringLiteral("home-server-menu"), [this] {
            auto *menu =
                home_menu::openServerMenu(*home, serverRailWidgets(QStringLiteral("A"), 0, QStringLiteral("me")), nullptr);
            // The picture code gets the menu as a plain widget, so the menu must not delete itself
            // when it is closed.
            menu->setAttribute(Qt::WA_DeleteOnClose, false);
            menu->hide();
            return menu;
        });
    }
};

// The class is declared in this .cpp file, so the moc output has to be included below it for its
// slots to be found.
VEBRIN_TEST(TestServerRailWidgets)
#include "rail_widgets_test.moc"
