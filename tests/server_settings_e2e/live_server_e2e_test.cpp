// Two members of one server, the member in the program's real windows and the owner on the local
// service's API: what the owner does reaches the member's open window as the service announces it.
// A kicked member who joins again with an invite is taken back to the server at once.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

#include "core/channel_list/channel_list_state.h"
#include "core/home/home_controller.h"
#include "core/server_settings/settings_tabs.h"
#include "core/utils/permissions/permissions.h"
#include "features/channel_list/channel_list_pane.h"
#include "features/channel_list/channel_list_view.h"
#include "features/home/add_server_menu.h"
#include "features/home/kicked_banned_dialog.h"
#include "features/home/server_rail.h"
#include "features/members/members_sidebar.h"
#include "features/server_settings/general_tab.h"
#include "features/server_settings/server_settings_dialog.h"
#include "home/channel_driver.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_nav.h"
#include "localsvc/second_client.h"
#include "test_registry.h"
#include "time_scale.h"

using namespace svctest;

namespace {
// The first shown widget of type T in any window of the program, waited for.
template <typename T> T *shown()
{
    T *found = nullptr;
    spinUntil([&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *self = qobject_cast<T *>(top); self && self->isVisible())
                found = self;
            for (T *child : top->findChildren<T *>())
                if (child->isVisible())
                    found = child;
        }
        return found != nullptr;
    });
    return found;
}
} // namespace

class TestLiveServerEndToEnd : public QObject, private testsupport::ChannelDriver
{
    Q_OBJECT

    Account ada, bob;
    QString serverId, apiUrl, garden, bobId;

    // Ada's "Tea Room" with its "garden", Bob in it and signed in in the window, the garden open.
    [[nodiscard]] bool bobInTheGarden()
    {
        ada = fx->signUp(QStringLiteral("ada"));
        bob = fx->signUp(QStringLiteral("bob"));
        bobId = fx->userId(bob);
        std::tie(serverId, apiUrl) = makeCommunity(ada, QStringLiteral("Tea Room"));
        garden = makeChannel(apiUrl, ada, QStringLiteral("garden"));
        joinCommunity(apiUrl, ada, bob);
        request("POST", fx->base() + QStringLiteral("/me/servers/") + serverId, Json::object(), bob.access);
        return signIn(bob) && openChannel(serverId, garden);
    }
    QString newInvite() const
    {
        const Raw invite = request("POST", apiUrl + QStringLiteral("/invites"), Json::object(), ada.access);
        return json::text(invite.body["code"]).value_or(QString());
    }

private Q_SLOTS:
    void init() { QVERIFY(startService()); }
    void cleanup() { stopService(); }

    // Kicked while the garden is open, Bob sees why; joining again with a new invite through the
    // rail's add button opens the server with its channel, and the server's tile loses its mark.
    void aKickedMemberWhoJoinsAgainIsBack()
    {
        QVERIFY(bobInTheGarden());
        QCOMPARE(request("DELETE", apiUrl + QStringLiteral("/members/") + bobId, std::nullopt, ada.access).status, 200);
        QVERIFY(spinUntil([&] { return home()->centrePane() == home::CentrePane::kickedBanned; }, kPatienceMs));
        KickedBannedDialog *told = shown<KickedBannedDialog>();
        QVERIFY(told);
        QVERIFY(!told->isBan());
        testsupport::click(told->okButton());
        shoot(QStringLiteral("walk_kicked"), QSize(1100, 720));

        const QString code = newInvite();
        QVERIFY(!code.isEmpty());
        testsupport::click(home()->rail()->addButton());
        AddServerMenu *menu = shown<AddServerMenu>();
        QVERIFY(menu);
        testsupport::click(menu->joinRow());
        JoinDialog *join = shown<JoinDialog>();
        QVERIFY(join);
        QTest::keyClicks(join->field(), code);
        testsupport::click(join->joinButton());

        QVERIFY2(spinUntil(
                     [&] {
                         const HomeState &s = home()->controller().state();
                         return home()->centrePane() == home::CentrePane::channelChat && s.selectedServer &&
                                s.selectedServer->id() == serverId && !s.kickedBanned.contains(serverId);
                     },
                     kPatienceMs),
                 qPrintable(QStringLiteral("centre %1").arg(int(home()->centrePane()))));
        QVERIFY(spinUntil([&] { return chat() && !chat()->state().showSkeleton(); }, kPatienceMs));
        shoot(QStringLiteral("walk_rejoined"), QSize(1100, 720));
    }

    // The owner renames the server: the member's open window names it anew at once, in the
    // server list and over the open server's channels.
    void aRenameReachesTheOtherMemberAtOnce()
    {
        QVERIFY(bobInTheGarden());
        QElapsedTimer since;
        since.start();
        QCOMPARE(request("PATCH", fx->base() + QStringLiteral("/servers/") + serverId, Json{{"name", "Tea House"}},
                         ada.access)
                     .status,
                 200);
        const auto named = [&] {
            const HomeState &s = home()->controller().state();
            const auto listed = std::find_if(s.servers.cbegin(), s.servers.cend(),
                                             [&](const Server &server) { return server.id() == serverId; });
            return s.selectedServer && s.selectedServer->name() == QStringLiteral("Tea House") &&
                   listed != s.servers.cend() && listed->name() == QStringLiteral("Tea House");
        };
        QVERIFY(spinUntil(named, kPatienceMs));
        QVERIFY2(since.elapsed() <= 2000 * testsupport::timeScale(), qPrintable(QString::number(since.elapsed())));
        shoot(QStringLiteral("walk_renamed"), QSize(1100, 720));
    }

    // The owner gives the member a role that may manage channels, then takes it away: the
    // member's server menu offers a new category at once, then no longer, without leaving the
    // server.
    void aGrantedOrTakenRightChangesTheMenusAtOnce()
    {
        QVERIFY(bobInTheGarden());
        QVERIFY(testsupport::channelListIn(home()));
        // The list is looked up each time: a change of theme builds it anew.
        const auto offers = [&] {
            ChannelListView *channels = testsupport::channelListIn(home());
            channels->openServerOptions();
            QMenu *menu = channels->openMenu();
            const bool found = menu && menu->findChild<QAction *>(QStringLiteral("create_category"));
            if (menu)
                menu->close();
            return found;
        };
        const auto canManage = [&] { return home()->channelPane()->state()->canManageChannels(); };
        QVERIFY(!canManage());
        QVERIFY(!offers());
        const Raw role =
            request("POST", apiUrl + QStringLiteral("/roles"),
                    Json{{"name", "Gardeners"}, {"permissions", permissions::kManageChannels}}, ada.access);
        const QString roleId =
            json::text(role.body.contains("role") ? role.body["role"]["id"] : role.body["id"]).value_or(QString());
        QVERIFY2(!roleId.isEmpty(), role.body.dump().c_str());
        const QString given = apiUrl + QStringLiteral("/members/") + bobId + QStringLiteral("/roles/") + roleId;

        QElapsedTimer since;
        since.start();
        QCOMPARE(request("PUT", given, Json::object(), ada.access).status, 200);
        QVERIFY(spinUntil(canManage, kPatienceMs));
        QVERIFY2(since.elapsed() <= 2000 * testsupport::timeScale(), qPrintable(QString::number(since.elapsed())));
        QVERIFY(offers());
        shoot(QStringLiteral("walk_right_granted"), QSize(1100, 720),
              [&] { testsupport::channelListIn(home())->openServerOptions(); });

        since.restart();
        QCOMPARE(request("DELETE", given, std::nullopt, ada.access).status, 200);
        QVERIFY(spinUntil([&] { return !canManage(); }, kPatienceMs));
        QVERIFY2(since.elapsed() <= 2000 * testsupport::timeScale(), qPrintable(QString::number(since.elapsed())));
        QVERIFY(!offers());
    }

    // A member joins while the owner looks at the server: the owner's member list and the
    // server's count take the newcomer in at once.
    void aJoinReachesTheOwnerAtOnce()
    {
        ada = fx->signUp(QStringLiteral("ada"));
        bob = fx->signUp(QStringLiteral("bob"));
        std::tie(serverId, apiUrl) = makeCommunity(ada, QStringLiteral("Tea Room"));
        garden = makeChannel(apiUrl, ada, QStringLiteral("garden"));
        QVERIFY(signIn(ada));
        QVERIFY(openChannel(serverId, garden));
        // The list is looked up each time: a reload of the members builds it anew.
        const auto listed = [&] {
            members::MembersSidebar *members = home()->findChild<members::MembersSidebar *>();
            return members && members->isVisible() ? members->members().size() : -1;
        };
        QVERIFY(spinUntil([&] { return listed() == 1; }, kPatienceMs));

        QElapsedTimer since;
        since.start();
        joinCommunity(apiUrl, ada, bob);
        const auto counted = [&] {
            const HomeState &s = home()->controller().state();
            return s.selectedServer ? s.selectedServer->memberCount() : -1;
        };
        QVERIFY2(spinUntil([&] { return listed() == 2 && counted() == 2; }, kPatienceMs),
                 qPrintable(QStringLiteral("%1 listed, %2 counted").arg(listed()).arg(counted())));
        QVERIFY2(since.elapsed() <= 2000 * testsupport::timeScale(), qPrintable(QString::number(since.elapsed())));
        shoot(QStringLiteral("walk_joined_owner"), QSize(1100, 720),
              [&] { QVERIFY(spinUntil([&] { return listed() == 2; })); });
    }

    // The owner renames the server on the general tab of its settings: the window's heading
    // names it anew as soon as the name is saved.
    void theSettingsHeadingFollowsARename()
    {
        ada = fx->signUp(QStringLiteral("ada"));
        std::tie(serverId, apiUrl) = makeCommunity(ada, QStringLiteral("Tea Room"));
        garden = makeChannel(apiUrl, ada, QStringLiteral("garden"));
        QVERIFY(signIn(ada));
        QVERIFY(openChannel(serverId, garden));
        ChannelListView *channels = testsupport::channelListIn(home());
        channels->openServerOptions();
        QVERIFY(channels->openMenu());
        QAction *entry = channels->openMenu()->findChild<QAction *>(QStringLiteral("server_settings"));
        QVERIFY(entry);
        entry->trigger();
        ServerSettingsDialog *dialog = nullptr;
        QVERIFY(
            spinUntil([&] { return (dialog = ServerSettingsDialog::find(home(), serverId)) && dialog->isVisible(); }));
        QVERIFY(spinUntil([&] { return dialog->navRow(server_settings::kGeneralTab) != nullptr; }, kPatienceMs));
        dialog->navRow(server_settings::kGeneralTab)->click();
        server_settings::GeneralTab *general = nullptr;
        QVERIFY(spinUntil(
            [&] { return (general = qobject_cast<server_settings::GeneralTab *>(dialog->currentPage())) != nullptr; },
            kPatienceMs));
        KitText *heading = dialog->findChild<KitText *>(QStringLiteral("server_settings_name"));
        QVERIFY(heading);
        QCOMPARE(heading->text(), QStringLiteral("Tea Room"));
        QVERIFY(spinUntil([&] { return general->nameField()->isEnabled(); }, kPatienceMs));
        general->nameField()->selectAll();
        QTest::keyClicks(general->nameField(), QStringLiteral("Tea House"));
        const auto savedName = [&] {
            const Raw listed = request("GET", fx->base() + QStringLiteral("/me/servers"), std::nullopt, ada.access);
            return listed.body.dump().find("\"Tea House\"") != std::string::npos;
        };
        QVERIFY(spinUntil(savedName, kPatienceMs));
        QVERIFY2(spinUntil([&] { return heading->text() == QStringLiteral("Tea House"); }, kPatienceMs),
                 qPrintable(heading->text()));
        // The settings window itself, in both themes.
        for (const bool light : {false, true}) {
            testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, light));
            QVERIFY(spinUntil([&] { return (dialog = ServerSettingsDialog::find(home(), serverId)) != nullptr; }));
            settle();
            QVERIFY(dialog->grab().toImage().save(
                QDir(testsupport::screensDir())
                    .filePath(QStringLiteral("walk_settings_heading") +
                              (light ? QStringLiteral("-light.png") : QStringLiteral("-dark.png")))));
        }
    }
};

VEBRIN_TEST(TestLiveServerEndToEnd)
#include "live_server_e2e_test.moc"
