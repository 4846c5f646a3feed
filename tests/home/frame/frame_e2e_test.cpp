// The home window's frame through the program's real screens against the local service, signed in
// as Bob: the rail shows a server with unread messages, opening it and picking a channel fills the
// centre and the end pane, a server Bob joins over REST appears through "servers_changed", and
// Ada's kick turns the open server into the removed panes; a member who joins while the member
// pane shows is added to the pane in place, which never empties meanwhile. Pictures of the window
// in both palettes at 1280x800 and at 800x700 with the drawer shut and open.
#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/status/status_pane.h"
#include "channel_list_probe.h"
#include "features/home/centre_switcher.h"
#include "features/home/home_screen.h"
#include "features/home/server_rail.h"
#include "features/home/server_status_panes.h"
#include "features/home/side_drawer.h"
#include "features/members/members_sidebar.h"
#include "home/home_driver.h"
#include "home/rail_input.h"
#include "localsvc/localsvc_fixture.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::click;

using namespace svctest;

// Each test runs against a service started in init() and stopped in cleanup(), so it makes its own
// accounts and servers over REST before it signs in. Requests are answered straight away, but the
// window learns of changes later: a state that follows a click or a request is awaited with
// spinUntil, and only what must already hold by then is compared directly.
class TestHomeFrameEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    bool listed(const QString &serverId) const { return home() && home()->rail()->shownOrder().contains(serverId); }
    // The qualified call is needed: a bare clickTile inside the class would find this one-argument
    // member instead of the helper.
    bool clickTile(const QString &serverId) const { return testsupport::clickTile(home(), serverId); }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init() { QVERIFY(startService()); }
    void cleanup() { stopService(); }

    // One long story in a single signed-in window, where each stage builds on the last: the kick
    // reaches the centre pane because the garden of that same server is still open.
    void railChannelJoinAndKick()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const QString bobId = fx->userId(bob);

        // Ada's "Tea Room" with a second channel; Bob joined it before this start of the program.
        const Raw created =
            request("POST", fx->base() + QStringLiteral("/servers"), Json{{"name", "Tea Room"}}, ada.access);
        // The status is checked first because the reads below dereference what json::text returns.
        QCOMPARE(created.status, 201);
        const QString serverId = *json::text(created.body["server"]["id"]);
        // Channels, invites and members are addressed through the server's own api_url, while the
        // list of servers and Bob's own entries go through fx->base().
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        const Raw made = request("POST", apiUrl + QStringLiteral("/channels"), Json{{"name", "garden"}}, ada.access);
        QCOMPARE(made.status, 201);
        // Accepts the new channel either wrapped in "channel" or as the bare body.
        const QString garden =
            *json::text(made.body.contains("channel") ? made.body["channel"]["id"] : made.body["id"]);
        // Joining takes two steps: Bob redeems Ada's invite code at the server, then adds the
        // server to his own list. A failed QCOMPARE in here marks the test failed but returns only
        // from the lambda.
        const auto join = [&](const QString &api, const QString &id) {
            const Raw invite = request("POST", api + QStringLiteral("/invites"), Json::object(), ada.access);
            const QString code = *json::text(invite.body["code"]);
            QCOMPARE(request("POST", api + QStringLiteral("/members/join"), Json{{"code", code}}, bob.access).status,
                     200);
            QCOMPARE(
                request("POST", fx->base() + QStringLiteral("/me/servers/") + id, Json::object(), bob.access).status,
                201);
        };
        join(apiUrl, serverId);
        // Ada writes in the garden after Bob joined: unread for him.
        QCOMPARE(request("POST", apiUrl + QStringLiteral("/channels/") + garden + QStringLiteral("/messages"),
                         Json{{"content", "hello garden"}}, ada.access)
                     .status,
                 201);

        QVERIFY(signIn(bob));
        QVERIFY(spinUntil([&] { return listed(serverId); }));
        // Works out the tile's state afresh from the controller on each call. An id that is not in
        // the list yet gives a default state, so this can be polled.
        const auto tileOf = [&](const QString &id) {
            for (const Server &s : home()->controller().state().servers)
                if (s.id() == id)
                    return home()->controller().railTile(s);
            return home::RailTileState{};
        };
        // The picture waits for the unread state and is taken before the garden is opened.
        QVERIFY2(spinUntil([&] { return tileOf(serverId).unread; }, 10000), "no unread mark on the tile");
        shoot(QStringLiteral("home-frame-1280x800"), QSize(1280, 800));

        // Open it, pick the garden: the chat's stand-in in the centre, the members beside it.
        QVERIFY(clickTile(serverId));
        // The channel rows arrive some time after the tile is clicked, so the row has to exist
        // before it can be clicked.
        QVERIFY(spinUntil([&] { return testsupport::hasChannelRow(home(), garden); }));
        QVERIFY(testsupport::clickChannelRow(home(), garden));
        // The text joins the channel and server names, so it proves that both choices arrived. The
        // pane's kind is then compared without a further wait.
        QVERIFY(spinUntil([this] { return home()->centreText() == QStringLiteral("#garden in Tea Room"); }));
        QCOMPARE(home()->centrePane(), home::CentrePane::channelChat);
        QVERIFY(spinUntil([this] { return home()->endPane() == home::EndPane::members; }));
        // The pane is looked up again on every poll, since it may not exist yet. Its own count and
        // the number of accessible member rows must both be 2, so the figure and the list have to
        // agree.
        QVERIFY2(spinUntil([this] {
                     auto *pane = find<members::MembersSidebar>(QStringLiteral("member-list"));
                     return pane && pane->rows().shown == 2 &&
                            pane->view()->accessibleIds().filter(QStringLiteral("member-row-")).size() == 2;
                 }),
                 "the member list does not show Ada and Bob");
        shoot(QStringLiteral("home-frame-channel-1280x800"), QSize(1280, 800));
        shoot(QStringLiteral("home-frame-800x700-drawer-shut"), QSize(800, 700));
        shoot(QStringLiteral("home-frame-800x700-drawer-open"), QSize(800, 700), [this] {
            // The button is pressed only when the drawer is shut, so a drawer that is already open
            // is left alone.
            if (!home()->startDrawer()->isOpen())
                click(find(QStringLiteral("app_bar_menu")));
        });
        // Shuts the drawer and goes back to the wide window, so the later stages do not run in the
        // narrow layout.
        QTest::keyClick(home()->startDrawer(), Qt::Key_Escape);
        nav->resize(1280, 800);
        settle();

        // A server Bob joins over REST appears on the rail by itself.
        const Raw second =
            request("POST", fx->base() + QStringLiteral("/servers"), Json{{"name", "Book Club"}}, ada.access);
        const QString secondId = *json::text(second.body["server"]["id"]);
        join(*json::text(second.body["server"]["api_url"]), secondId);
        QVERIFY2(spinUntil([&] { return listed(secondId); }, 10000), "servers_changed did not reach the rail");

        // Ada kicks Bob from the open server: the centre and the side panel show the removal.
        QCOMPARE(request("DELETE", apiUrl + QStringLiteral("/members/") + bobId, std::nullopt, ada.access).status, 200);
        // Nothing is clicked in Bob's window here: the centre has to leave the channel chat on its
        // own.
        QVERIFY(spinUntil([this] { return home()->centrePane() == home::CentrePane::kickedBanned; }, 10000));
        settle();
        auto *pane = find<StatusPane>(QStringLiteral("kicked_banned_pane"));
        QVERIFY(pane && pane->isVisible());
        QVERIFY(pane->dangerButton());
        QCOMPARE(pane->dangerButton()->text(), QStringLiteral("Remove from list"));
        QVERIFY(find<RemovedServerPane>(QString()) && find<RemovedServerPane>(QString())->isVisible());
        // The member pane that stood beside the chat has to go together with the server.
        QCOMPARE(home()->endPane(), home::EndPane::none);
        shoot(QStringLiteral("home-frame-kicked"), QSize(1280, 800));
    }

    // A member event reloads the list into the pane on show: the same pane takes the new rows in
    // place (a pane made anew would count nobody until its channel's audience came back).
    void aMemberEventKeepsThePaneFilled()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        // Carol has an account from the start but joins only once the pane is being watched.
        const Account carol = fx->signUp(QStringLiteral("carol"));
        const Raw created =
            request("POST", fx->base() + QStringLiteral("/servers"), Json{{"name", "Tea Room"}}, ada.access);
        const QString serverId = *json::text(created.body["server"]["id"]);
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        // Uses the first channel the service lists for the new server instead of making one.
        const QString general = *json::text(
            request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access).body["channels"][0]["id"]);
        const QString code =
            *json::text(request("POST", apiUrl + QStringLiteral("/invites"), Json::object(), ada.access).body["code"]);
        const auto join = [&](const Account &who) {
            QCOMPARE(request("POST", apiUrl + QStringLiteral("/members/join"), Json{{"code", code}}, who.access).status,
                     200);
            request("POST", fx->base() + QStringLiteral("/me/servers/") + serverId, Json::object(), who.access);
        };
        join(bob);

        QVERIFY(signIn(bob));
        QVERIFY(spinUntil([&] { return listed(serverId); }));
        QVERIFY(clickTile(serverId));
        QVERIFY(spinUntil([&] { return testsupport::hasChannelRow(home(), general); }));
        QVERIFY(testsupport::clickChannelRow(home(), general));
        // Gives -1 when there is no pane, which keeps that case apart from a pane that shows 0
        // members.
        const auto shown = [this] {
            auto *pane = find<members::MembersSidebar>(QStringLiteral("member-list"));
            return pane ? pane->rows().shown : -1;
        };
        QVERIFY2(spinUntil([&] { return shown() == 2; }), "the member list does not show Ada and Bob");
        settle();

        // The QPointer turns null if this pane is deleted, which is how a replacement is noticed
        // later.
        QPointer<members::MembersSidebar> pane = find<members::MembersSidebar>(QStringLiteral("member-list"));
        QVERIFY(pane);
        // Starts at 2 and can only fall. Going from 2 to 3 leaves it at 2, while a reload that
        // passes through 2, 0 and 3 leaves it at 0 and fails the last check.
        int least = pane->rows().shown;
        // Keeps each change of title for the failure message. It starts with one entry, so last()
        // is valid in the lambda below.
        QStringList titles{pane->title()->text()};
        const auto note = [&] {
            if (!pane)
                return;
            least = std::min(least, pane->rows().shown);
            if (titles.last() != pane->title()->text())
                titles << pane->title()->text();
        };
        // Sampling on the model's own signals can catch a short dip that falls between two polls
        // of spinUntil. With the pane as context, the connections end when it is destroyed.
        QAbstractItemModel *model = pane->view()->model();
        connect(model, &QAbstractItemModel::rowsRemoved, pane, note);
        connect(model, &QAbstractItemModel::rowsInserted, pane, note);
        connect(model, &QAbstractItemModel::modelReset, pane, note);
        connect(model, &QAbstractItemModel::dataChanged, pane, note);

        join(carol);
        QVERIFY2(spinUntil([&] { return shown() == 3; }, 10000), "the pane does not list Carol");
        // The window's own list of the server's members has her too: the pane was fed with it.
        QVERIFY(spinUntil(
            [&] {
                const HomeState &state = home()->controller().state();
                return state.loadedMembers && state.loadedMembers->size() == 3;
            },
            10000));
        settle();
        // Takes one last sample after things settle, for a change of title or count that came
        // without a model signal.
        note();
        // A null pointer means the old pane was deleted. The comparison after it covers the other
        // case, where the old pane lives on but the lookup finds a different one.
        QVERIFY2(pane, "the member pane was made anew for the new list");
        QCOMPARE(find<members::MembersSidebar>(QStringLiteral("member-list")), pane.data());
        QVERIFY2(least >= 2, qPrintable(titles.join(QStringLiteral(" -> "))));
    }

    // The rail's add button opens the add-server menu over the window; closing it adds nothing.
    void addButtonOpensTheAddServerMenu()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        QVERIFY(signIn(ada));
        // Looks below every top-level window and counts a hidden menu as absent, so the same
        // lambda can wait for both opening and closing.
        const auto menu = [] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *found = top->findChild<QWidget *>(QStringLiteral("add_server_menu"));
                    found && found->isVisible())
                    return found;
            }
            // The cast gives this return the same type as the one above, which the lambda's
            // deduced return type requires.
            return static_cast<QWidget *>(nullptr);
        };
        auto *add = find<QAbstractButton>(QStringLiteral("add-server-button"));
        QVERIFY(add);
        // Kept for the comparison at the end, which covers both the ids on the rail and their
        // order.
        const QStringList before = home()->rail()->shownOrder();
        click(add);
        QVERIFY(spinUntil([&] { return menu() != nullptr; }, 5000));
        auto *close = menu()->findChild<QAbstractButton *>(QStringLiteral("add_server_close"));
        QVERIFY(close);
        click(close);
        QVERIFY(spinUntil([&] { return menu() == nullptr; }, 5000));
        QCOMPARE(home()->rail()->shownOrder(), before);
    }

    // Both kinds of unusable server appear in the same ServerOfflinePane type. They are told apart
    // by the CentrePane value and by showsSuspended().
    void unusableServersInTheCentre()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const auto make = [&](const char *name) {
            const Raw created =
                request("POST", fx->base() + QStringLiteral("/servers"), Json{{"name", name}}, ada.access);
            return *json::text(created.body["server"]["id"]);
        };
        const QString gone = make("Gone Away");
        const QString paused = make("Paused Place");
        // Both servers are put out of use before Ada signs in, so the window meets them in that
        // state, and both must still be listed on the rail.
        fx->service->makeServerUnreachable(gone);
        fx->service->suspendHostedServer(paused, std::nullopt);

        QVERIFY(signIn(ada));
        QVERIFY(spinUntil([&] { return listed(gone) && listed(paused); }));
        // Reads the centre's current view on each call and gives null when it is some other kind
        // of widget.
        const auto centreOffline = [this] { return qobject_cast<ServerOfflinePane *>(home()->centre()->view()); };

        QVERIFY(clickTile(gone));
        QVERIFY(spinUntil([&] { return home()->centrePane() == home::CentrePane::serverOffline; }, 10000));
        settle();
        QVERIFY(centreOffline() && centreOffline()->isVisible());
        QCOMPARE(centreOffline()->pane()->objectName(), QStringLiteral("server_offline_pane"));
        QCOMPARE(home()->endPane(), home::EndPane::none);
        shoot(QStringLiteral("home-frame-offline"), QSize(1280, 800));

        QVERIFY(clickTile(paused));
        // The offline pane from the first server is already in the centre, so its type alone would
        // prove nothing. Only showsSuspended() tells that the second server has taken over.
        QVERIFY(spinUntil([&] { return centreOffline() && centreOffline()->showsSuspended(); }, 10000));
        QCOMPARE(home()->centrePane(), home::CentrePane::suspended);
        settle();
        shoot(QStringLiteral("home-frame-suspended"), QSize(1280, 800));
    }
};

VEBRIN_TEST(TestHomeFrameEndToEnd)
#include "frame_e2e_test.moc"
