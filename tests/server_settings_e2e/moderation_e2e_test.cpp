// Roles and moderation end to end: the owner signs in through the program's real windows on the
// local service and works in the server's settings, opened from the server menu; the chat driver,
// in its own process, is the member they act on. The owner sets the spam limit, makes two roles,
// gives one the message and timeout rights, gives it to the driver and moves it above the other;
// times the driver out, kicks, bans and unbans it. The driver hears each change of its membership
// and finds its rights follow: the server refuses what it may not do (a deletion without the
// right, acting on a member of a higher role) and takes it once the role allows it. The audit tab
// then lists the owner's actions, newest first.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <functional>

#include "channel_list_probe.h"
#include "core/models/role.h"
#include "core/server_settings/audit_pager.h"
#include "core/server_settings/server_scope.h"
#include "core/server_settings/settings_tabs.h"
#include "core/utils/permissions/permissions.h"
#include "features/channel_list/channel_list_view.h"
#include "features/home/account_pane.h"
#include "features/server_settings/audit_log_page.h"
#include "features/server_settings/bans_page.h"
#include "features/server_settings/members_page.h"
#include "features/server_settings/moderation_dialogs.h"
#include "features/server_settings/moderation_page.h"
#include "features/server_settings/role_assign_dialog.h"
#include "features/server_settings/role_editor_page.h"
#include "features/server_settings/roles_page.h"
#include "features/server_settings/server_settings_dialog.h"
#include "home/home_driver.h"
#include "home/rail_input.h"
#include "kit/controls/painted_list/painted_list_view.h"
#include "kit/controls/settings/settings_nav.h"
#include "kit/controls/settings/settings_row.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace svctest;
using namespace server_settings;

namespace {
// Picks the entry of `value` as a user would and lets the page hear it.
void chooseEntry(QComboBox *box, qint64 value)
{
    const int at = box->findData(QVariant::fromValue(value));
    QVERIFY(at >= 0);
    box->setCurrentIndex(at);
    Q_EMIT box->activated(at);
}

// The first event of `type` the driver printed after its first `from` events that `match` takes.
std::optional<Json> eventAfter(SecondClient &client, qsizetype from, const char *type,
                               const std::function<bool(const Json &)> &match = {})
{
    std::optional<Json> found;
    spinUntil(
        [&] {
            for (qsizetype i = from; i < client.events.size(); ++i) {
                const Json &e = client.events.at(i);
                if (e.value("event", std::string()) == type && (!match || match(e))) {
                    found = e;
                    return true;
                }
            }
            return false;
        },
        kPatienceMs);
    return found;
}

// One command and the event that answers it.
std::optional<Json> ask(SecondClient &client, const Json &command, const char *answer)
{
    const qsizetype from = client.events.size();
    client.command(command);
    return eventAfter(client, from, answer);
}

// The server's status for one of the driver's own moderation requests.
int moderate(SecondClient &client, const char *action, Json keys)
{
    keys["cmd"] = "moderate";
    keys["action"] = action;
    const std::optional<Json> answered = ask(client, keys, "moderated");
    return answered ? answered->value("status", -1) : -1;
}

bool holdsRole(const Json &member, const QString &roleId)
{
    for (const Json &r : member.value("roles", Json::array()))
        if ((r.is_object() ? json::text(r.value("id", Json())) : json::text(r)) == roleId)
            return true;
    return false;
}

template <typename T> T *visibleChild(QWidget *under)
{
    T *found = nullptr;
    spinUntil([&] {
        for (T *child : under->findChildren<T *>())
            if (child->isVisible())
                found = child;
        return found != nullptr;
    });
    return found;
}

DangerConfirmDialog *shownConfirm()
{
    DangerConfirmDialog *found = nullptr;
    spinUntil([&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *ask = qobject_cast<DangerConfirmDialog *>(top); ask && ask->isVisible())
                found = ask;
            for (auto *ask : top->findChildren<DangerConfirmDialog *>())
                if (ask->isVisible())
                    found = ask;
        }
        return found != nullptr;
    });
    return found;
}
} // namespace

class TestModerationEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    ServerSettingsDialog *dialog = nullptr;

    template <typename Page> Page *showTab(int tab)
    {
        Page *page = nullptr;
        if (!spinUntil([&] { return dialog->navRow(tab) != nullptr; }, kPatienceMs))
            return nullptr;
        dialog->navRow(tab)->click();
        spinUntil([&] { return (page = qobject_cast<Page *>(dialog->currentPage())) != nullptr; });
        return page;
    }

    // The roles the service holds now, by name.
    QHash<QString, Json> rolesOn(const QString &apiUrl, const Account &who)
    {
        QHash<QString, Json> byName;
        const Raw listed = request("GET", apiUrl + QStringLiteral("/roles"), std::nullopt, who.access);
        for (const Json &r : listed.body.value("roles", Json::array()))
            byName.insert(json::text(r.value("name", Json())).value_or(QString()), r);
        return byName;
    }

    // Creates a role from the tab's button, typed into its name dialog; its id once listed.
    QString createRole(RolesPage *tab, const QString &name)
    {
        tab->createButton()->click();
        QLineEdit *field = nullptr;
        if (!spinUntil([&] {
                return (field = tab->window()->findChild<QLineEdit *>(QStringLiteral("create_role_name"))) &&
                       field->isVisible();
            }))
            return {};
        QTest::keyClicks(field, name);
        field->window()->findChild<QPushButton *>(QStringLiteral("ok"))->click();
        QString id;
        spinUntil(
            [&] {
                for (const Role &r : tab->shown())
                    if (r.name() == name)
                        id = r.id();
                return !id.isEmpty();
            },
            kPatienceMs);
        return id;
    }

    QPoint rowPoint(RolesPage *tab, const QString &roleId, bool handle) const
    {
        const std::optional<QRect> box = tab->rowView()->boxOf(QStringLiteral("role-row-") + roleId);
        if (!box)
            return {};
        return handle ? QPoint(box->left() + 8 + RolesPage::kHandleWidth / 2, box->center().y()) : box->center();
    }

    // Opens the member's row menu and picks `entry`; false when the menu lacks it.
    bool pick(MembersPage *tab, const QString &userId, const QString &entry)
    {
        if (!spinUntil(
                [&] {
                    for (const MemberRow &r : tab->rows())
                        if (r.userId == userId && r.menu.contains(entry))
                            return true;
                    return false;
                },
                kPatienceMs))
            return false;
        QMenu *menu = tab->openMenu(userId, tab->mapToGlobal(QPoint(40, 40)));
        QAction *action = menu ? menu->findChild<QAction *>(QStringLiteral("member_menu_") + entry) : nullptr;
        if (!action)
            return false;
        action->trigger();
        menu->close();
        return true;
    }

private Q_SLOTS:
    void init() { QVERIFY(startService()); }
    void cleanup()
    {
        dialog = nullptr;
        stopService();
    }

    void ownerModeratesTheDriver()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const Account carol = fx->signUp(QStringLiteral("carol"));
        const Raw created =
            request("POST", fx->base() + QStringLiteral("/servers"), Json{{"name", "Tea room"}}, ada.access);
        const QString serverId = *json::text(created.body["server"]["id"]);
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        const QString general = *json::text(
            request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access).body["channels"][0]["id"]);
        const QString code =
            *json::text(request("POST", apiUrl + QStringLiteral("/invites"), Json::object(), ada.access).body["code"]);
        for (const Account *who : {&bob, &carol}) {
            QVERIFY(
                request("POST", apiUrl + QStringLiteral("/members/join"), Json{{"code", code}}, who->access).status <
                300);
            request("POST", fx->base() + QStringLiteral("/me/servers/") + serverId, Json::object(), who->access);
        }
        const QString adaId = fx->userId(ada);
        const QString bobId = fx->userId(bob);
        const QString carolId = fx->userId(carol);

        // The driver listens in the general channel.
        SecondClient b;
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(b.signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", general}}));

        // The owner signs in, opens the server and its settings from the server menu.
        QVERIFY(signIn(ada));
        QVERIFY(spinUntil([&] { return testsupport::tileListed(home(), serverId); }, kPatienceMs));
        QVERIFY(testsupport::clickTile(home(), serverId));
        QVERIFY(spinUntil([&] { return testsupport::hasChannelRow(home(), general); }, kPatienceMs));
        settle();
        ChannelListView *channels = testsupport::channelListIn(home());
        channels->openServerOptions();
        QVERIFY(channels->openMenu());
        QAction *settingsEntry = channels->openMenu()->findChild<QAction *>(QStringLiteral("server_settings"));
        QVERIFY(settingsEntry && settingsEntry->isEnabled());
        settingsEntry->trigger();
        QVERIFY(spinUntil([&] {
            dialog = ServerSettingsDialog::find(home(), serverId);
            return dialog && dialog->isVisible();
        }));

        // The spam limit.
        auto *moderation = showTab<ModerationPage>(kModerationTab);
        QVERIFY(moderation);
        QVERIFY(spinUntil([&] { return moderation->isLoaded(); }, kPatienceMs));
        QSignalSpy saved(moderation, &ModerationPage::messageShown);
        chooseEntry(moderation->rateBox(), 5);
        QVERIFY(spinUntil([&] { return !saved.isEmpty(); }, kPatienceMs));
        QCOMPARE(saved.first().first().toString(), QStringLiteral("saved"));

        // Two roles; a new one goes just above the default role, so Helpers sits below Elders.
        auto *roles = showTab<RolesPage>(kRolesTab);
        QVERIFY(roles);
        const QString elders = createRole(roles, QStringLiteral("Elders"));
        QVERIFY(!elders.isEmpty());
        const QString helpers = createRole(roles, QStringLiteral("Helpers"));
        QVERIFY(!helpers.isEmpty());
        QVERIFY(rolesOn(apiUrl, ada)[QStringLiteral("Elders")]["position"].get<qint64>() >
                rolesOn(apiUrl, ada)[QStringLiteral("Helpers")]["position"].get<qint64>());
        QVERIFY(request("PUT", apiUrl + QStringLiteral("/members/%1/roles/%2").arg(carolId, elders), std::nullopt,
                        ada.access)
                    .status < 300);

        // Helpers may manage messages and time members out.
        QTest::mouseClick(roles->rowView()->viewport(), Qt::LeftButton, {}, rowPoint(roles, helpers, false));
        QVERIFY(spinUntil([&] { return roles->editor() != nullptr; }));
        RoleEditorPage *editor = roles->editor();
        for (const qint64 bit : {permissions::kManageMessages, permissions::kTimeoutMembers}) {
            editor->toggleOf(bit)->toggle()->click();
            QVERIFY(spinUntil(
                [&] {
                    const qint64 held = rolesOn(apiUrl, ada)[QStringLiteral("Helpers")].value("permissions", qint64(0));
                    return (held & bit) != 0;
                },
                kPatienceMs));
        }
        editor->backButton()->click();
        QVERIFY(spinUntil([&] { return roles->editor() == nullptr; }));

        // Without the role the driver may neither delete the owner's message nor act on Carol.
        const Raw posted = request("POST", apiUrl + QStringLiteral("/channels/%1/messages").arg(general),
                                   Json{{"content", "Tea at five"}}, ada.access);
        const QString message = json::text(posted.body.value("id", Json())).value_or(QString());
        QVERIFY(!message.isEmpty());
        std::optional<Json> deleted = ask(b, Json{{"cmd", "delete"}, {"message_id", message}}, "deleted");
        QVERIFY(deleted);
        QCOMPARE((*deleted)["ok"], Json(false));
        QCOMPARE(moderate(b, "timeout", Json{{"user_id", carolId}}), 403);

        // The owner gives Helpers to the driver from the members tab; the driver hears it.
        auto *members = showTab<MembersPage>(kMembersTab);
        QVERIFY(members);
        qsizetype from = b.events.size();
        QVERIFY(pick(members, bobId, QStringLiteral("roles")));
        auto *assign = visibleChild<RoleAssignDialog>(members);
        QVERIFY(assign);
        QVERIFY(spinUntil([&] { return assign->boxOf(helpers) != nullptr; }));
        assign->boxOf(helpers)->click();
        QVERIFY(spinUntil([&] { return assign->assigned().contains(helpers); }, kPatienceMs));
        assign->findChild<QPushButton *>(QStringLiteral("close"))->click();
        QVERIFY(eventAfter(b, from, "member_updated", [&](const Json &e) {
            return json::text(e["member"].value("user_id", Json())) == bobId && holdsRole(e["member"], helpers);
        }));

        // Now the deletion goes through; Carol's Elders still rank above Helpers.
        deleted = ask(b, Json{{"cmd", "delete"}, {"message_id", message}}, "deleted");
        QVERIFY(deleted);
        QCOMPARE((*deleted)["ok"], Json(true));
        QCOMPARE(moderate(b, "timeout", Json{{"user_id", carolId}}), 403);
        QCOMPARE(moderate(b, "kick", Json{{"user_id", adaId}}), 403); // nor the owner, without the right
        QCOMPARE(moderate(b, "give_role", Json{{"user_id", bobId}, {"role_id", elders}}), 403);

        // The owner drags Helpers above Elders by its handle: the driver now outranks Carol.
        roles = showTab<RolesPage>(kRolesTab);
        QVERIFY(roles);
        QVERIFY(spinUntil([&] {
            return !roles->isLocked(helpers) && roles->rowView()->boxOf(QStringLiteral("role-row-") + helpers);
        }));
        QWidget *viewport = roles->rowView()->viewport();
        const QPoint handle = rowPoint(roles, helpers, true);
        const QPoint onto = rowPoint(roles, elders, false);
        QTest::mouseMove(viewport, handle);
        QTest::mousePress(viewport, Qt::LeftButton, {}, handle);
        QMouseEvent move(QEvent::MouseMove, QPointF(onto), viewport->mapToGlobal(QPointF(onto)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, onto);
        QVERIFY(spinUntil(
            [&] {
                const QHash<QString, Json> now = rolesOn(apiUrl, ada);
                return now[QStringLiteral("Helpers")]["position"].get<qint64>() >
                       now[QStringLiteral("Elders")]["position"].get<qint64>();
            },
            kPatienceMs));
        QCOMPARE(moderate(b, "timeout", Json{{"user_id", carolId}, {"duration_seconds", 60}}), 200);

        // A ten-minute timeout from the members tab: the driver's next message is refused.
        members = showTab<MembersPage>(kMembersTab);
        QVERIFY(members);
        QSignalSpy told(members, &MembersPage::messageShown);
        QVERIFY(pick(members, bobId, QStringLiteral("timeout")));
        auto *timeout = visibleChild<TimeoutDialog>(members);
        QVERIFY(timeout);
        chooseEntry(timeout->durationBox(), 600);
        timeout->primaryButton()->click();
        QVERIFY(spinUntil([&] { return !told.isEmpty(); }, kPatienceMs));
        QCOMPARE(told.first().first().toString(), QStringLiteral("member_timed_out"));
        const std::optional<Json> sent = ask(b, Json{{"cmd", "send"}, {"content", "Is it five yet?"}}, "sent");
        QVERIFY(sent);
        QCOMPARE(json::text((*sent)["result"]), QStringLiteral("timed_out"));

        // A kick: the driver hears it, its socket closes, and the invite lets it back in.
        from = b.events.size();
        QVERIFY(pick(members, bobId, QStringLiteral("kick")));
        DangerConfirmDialog *confirm = shownConfirm();
        QVERIFY(confirm);
        confirm->confirmButton()->click();
        QVERIFY(eventAfter(b, from, "member_removed", [&](const Json &e) {
            return json::text(e["user_id"]) == bobId && json::text(e["reason"]) == QStringLiteral("kick");
        }));
        QVERIFY(eventAfter(b, from, "socket",
                           [](const Json &e) { return json::text(e["state"]) == QStringLiteral("disconnected"); }));
        const Json rejoin{
            {"cmd", "join"}, {"code", code}, {"community_url", apiUrl}, {"channel_id", general}, {"listen", true}};
        std::optional<Json> joined = ask(b, rejoin, "joined");
        QVERIFY(joined);
        QCOMPARE(json::text((*joined)["result"]), QStringLiteral("JoinOk"));

        // A ban: heard, the socket closes, and the invite no longer works.
        testsupport::await(dialog->scope().loadMembers());
        from = b.events.size();
        QVERIFY(pick(members, bobId, QStringLiteral("ban")));
        auto *ban = visibleChild<BanDialog>(members);
        QVERIFY(ban);
        QTest::keyClicks(ban->reasonField(), QStringLiteral("Spilt the tea"));
        ban->primaryButton()->click();
        QVERIFY(eventAfter(b, from, "member_removed", [&](const Json &e) {
            return json::text(e["user_id"]) == bobId && json::text(e["reason"]) == QStringLiteral("ban");
        }));
        QVERIFY(eventAfter(b, from, "socket",
                           [](const Json &e) { return json::text(e["state"]) == QStringLiteral("disconnected"); }));
        joined = ask(b, rejoin, "joined");
        QVERIFY(joined);
        QCOMPARE(json::text((*joined)["result"]), QStringLiteral("JoinBanned"));

        // Unbanned from the bans tab, the driver joins again.
        auto *bans = showTab<BansPage>(kBansTab);
        QVERIFY(bans);
        QVERIFY(spinUntil(
            [&] {
                return std::any_of(bans->rows().cbegin(), bans->rows().cend(),
                                   [&](const BanRow &r) { return r.userId == bobId; });
            },
            kPatienceMs));
        bans->requestUnban(bobId);
        confirm = shownConfirm();
        QVERIFY(confirm);
        confirm->confirmButton()->click();
        QVERIFY(spinUntil([&] { return bans->rows().isEmpty(); }, kPatienceMs));
        joined = ask(b, rejoin, "joined");
        QVERIFY(joined);
        QCOMPARE(json::text((*joined)["result"]), QStringLiteral("JoinOk"));

        // The audit tab lists the owner's actions, newest first.
        auto *audit = showTab<AuditLogPage>(kAuditLogTab);
        QVERIFY(audit);
        QVERIFY(
            spinUntil([&] { return !audit->pager().isLoading() && !audit->pager().entries().isEmpty(); }, kPatienceMs));
        QStringList byOwner;
        bool driverTimedOutCarol = false;
        for (const AuditEntry &e : audit->pager().entries()) {
            if (e.actorId() == adaId)
                byOwner << e.action();
            driverTimedOutCarol =
                driverTimedOutCarol ||
                (e.actorId() == bobId && e.action() == QLatin1String("member_timeout") && e.targetId() == carolId);
        }
        const QStringList expected{"member_unban", "member_ban",      "member_kick", "member_timeout",
                                   "role_move",    "member_role_add", "role_update", "role_create",
                                   "role_create",  "settings_update"};
        QVERIFY(!byOwner.isEmpty());
        QCOMPARE(byOwner.first(), expected.first());
        qsizetype at = 0;
        for (const QString &action : byOwner)
            if (at < expected.size() && action == expected.at(at))
                ++at;
        QVERIFY2(at == expected.size(), qPrintable(byOwner.join(QLatin1Char(' '))));
        QVERIFY(driverTimedOutCarol);
        testsupport::saveLive(QStringLiteral("server-settings-moderation-e2e-audit"), dialog);
    }
};

VEBRIN_TEST(TestModerationEndToEnd)
#include "moderation_e2e_test.moc"
