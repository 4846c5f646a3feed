// People end to end: Ada in the program's real windows on the local service, Bob (and Carol) in
// the chat driver's own processes.
// - Friends: Bob asks Ada, her Pending tab reads 1, she accepts and Bob lists her; she removes
//   him, asks him from the Add tab, he accepts, and her All tab lists him.
// - The member pane: Ada opens Bob's card from his tile and reports him (a second report is
//   refused as already made, and the service keeps the one), a private channel leaves him out of the pane, she times him out
//   from his tile (his next message is refused) and kicks him (he hears it, the pane drops him);
//   Carol's driver quits and, 2 s after the frame, the pane lists her under Offline.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QtTest>

#include "channel_list_probe.h"
#include "features/friends/friends_list.h"
#include "features/friends/friends_view.h"
#include "features/home/account_pane.h"
#include "features/home/home_screen.h"
#include "core/api/ws_client.h"
#include "core/context/session_context.h"
#include "core/members/members_pane_state.h"
#include "features/members/members_sidebar.h"
#include "features/profiles/profile_card.h"
#include "features/reports/report_dialog.h"
#include "features/server_settings/moderation_dialogs.h"
#include "home/home_driver.h"
#include "home/rail_input.h"
#include "localsvc/localsvc_fixture.h"
#include "localsvc/second_client.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace svctest;

namespace people_e2e {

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

std::optional<Json> ask(SecondClient &client, const Json &command, const char *answer)
{
    const qsizetype from = client.events.size();
    client.command(command);
    return eventAfter(client, from, answer);
}

bool listsId(const Json &list, const QString &id)
{
    for (const Json &e : list)
        if ((e.is_object() ? json::text(e.value("user_id", Json())) : json::text(e)) == id)
            return true;
    return false;
}

template <typename T> T *shownTop()
{
    T *found = nullptr;
    spinUntil([&] {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
                found = t;
        return found != nullptr;
    });
    return found;
}

void clickZone(friends_ui::FriendsList *list, const QString &id, friends_ui::FriendsList::Zone zone)
{
    QRect box;
    spinUntil([&] { return (box = list->zoneBox(id, zone)).isValid(); }, kPatienceMs);
    QVERIFY2(box.isValid(), qPrintable(id));
    QWidget *port = list->view()->viewport();
    QTest::mouseMove(port, box.center());
    QTest::mouseClick(port, Qt::LeftButton, {}, box.center());
}

// Confirms the question on show with a click on its red button, once it is laid out (found anew
// on each look: nothing of a question that went meanwhile is touched).
void confirmShown()
{
    QPointer<DangerConfirmDialog> open;
    const bool ready = spinUntil([&] {
        open = nullptr;
        for (QWidget *w : QApplication::allWidgets())
            if (auto *ask = qobject_cast<DangerConfirmDialog *>(w); ask && ask->isVisible())
                open = ask;
        return open && open->confirmButton()->isVisible() && open->confirmButton()->width() > 0;
    });
    QVERIFY2(ready && open, "no question to confirm");
    testsupport::click(open->confirmButton());
    QVERIFY2(spinUntil([&] { return !open || !open->isVisible(); }), "the question is still open");
}

} // namespace people_e2e

class TestFriendsEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    friends_ui::FriendsView *friendsView() const { return find<friends_ui::FriendsView>(QStringLiteral("friends-view")); }
    members::MembersSidebar *pane() const { return find<members::MembersSidebar>(QStringLiteral("member-list")); }
    bool rowShown(const QString &userId) const
    {
        return pane() && pane()->view()->rowOf(QStringLiteral("member-row-") + userId) >= 0;
    }
    void dumpPane(const char *when) const
    {
        if (!pane())
            return;
        qWarning("%s: %d loads", when, pane()->state() ? pane()->state()->loadsSent() : -1);
        for (const member_rows::Row &r : pane()->rows().rows)
            qWarning("  %s %s", qPrintable(r.key), qPrintable(r.status));
    }
    // The row's menu entry, chosen as a user would after a right click on the row (the pane may be
    // between two lists: the click is tried again until the menu offers the entry).
    bool choose(const QString &userId, const QString &entry)
    {
        QAction *action = nullptr;
        QMenu *menu = nullptr;
        spinUntil(
            [&] {
                members::MembersSidebar *p = pane();
                const std::optional<QRect> box =
                    p ? p->view()->boxOf(QStringLiteral("member-row-") + userId) : std::nullopt;
                if (!box)
                    return false;
                QWidget *port = p->view()->viewport();
                QTest::mouseMove(port, box->center());
                QContextMenuEvent event(QContextMenuEvent::Mouse, box->center(), port->mapToGlobal(box->center()));
                QApplication::sendEvent(port, &event);
                menu = p->openMenu();
                action = menu ? menu->findChild<QAction *>(QStringLiteral("member-menu-") + entry) : nullptr;
                if (!action && menu)
                    menu->close();
                return action != nullptr;
            },
            kPatienceMs);
        if (!action)
            return false;
        action->trigger();
        menu->close();
        return true;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init() { QVERIFY(startService()); }
    void cleanup() { stopService(); }

    void friendsBothWays()
    {
        using namespace people_e2e;
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const QString adaId = fx->userId(ada);
        const QString bobId = fx->userId(bob);
        SecondClient b;
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(b.signIn(fx->base(), bob, Json::object(), "dm_sign_in"));

        QVERIFY(signIn(ada));
        settle();
        QVERIFY(spinUntil([&] { return find<QWidget>(QStringLiteral("dm_friends_row")) != nullptr; }, kPatienceMs));
        QWidget *friendsRow = find<QWidget>(QStringLiteral("dm_friends_row"));
        QTest::mouseClick(friendsRow, Qt::LeftButton, {}, friendsRow->rect().center());
        QVERIFY(spinUntil([&] { return friendsView() && !friendsView()->loading(); }, kPatienceMs));

        // Bob asks; Ada's Pending reads 1 and she accepts; Bob lists her.
        const std::optional<Json> asked = ask(b, Json{{"cmd", "friend_request"}, {"username", "ada"}}, "friend_requested");
        QVERIFY(asked && asked->value("ok", false));
        QVERIFY2(spinUntil([&] { return friendsView()->pendingBadge() == QStringLiteral("1"); }, kPatienceMs),
                 "the request did not reach the Pending tab");
        testsupport::click(friendsView()->pill(friends::FriendsTab::pending));
        friends_ui::FriendsList *pending = friendsView()->list(friends::FriendsTab::pending);
        QCOMPARE(pending->rows().size(), 2); // the heading and Bob
        const QString requestId = pending->rows().at(1).requestId;
        clickZone(pending, QStringLiteral("friend-request-") + requestId, friends_ui::FriendsList::accept);
        QVERIFY(spinUntil(
            [&] {
                const auto listed = ask(b, Json{{"cmd", "friends"}}, "friends");
                return listed && listsId((*listed)["friends"], adaId);
            },
            kPatienceMs));

        // Ada removes Bob from the All tab, then asks him from the Add tab; he accepts.
        testsupport::click(friendsView()->pill(friends::FriendsTab::all));
        friends_ui::FriendsList *all = friendsView()->list(friends::FriendsTab::all);
        QVERIFY(spinUntil([&] { return all->view()->rowOf(QStringLiteral("friend-row-") + bobId) >= 0; }, kPatienceMs));
        clickZone(all, QStringLiteral("friend-row-") + bobId, friends_ui::FriendsList::remove);
        confirmShown();
        QVERIFY(spinUntil([&] { return all->view()->rowOf(QStringLiteral("friend-row-") + bobId) < 0; }, kPatienceMs));
        QVERIFY(spinUntil([&] {
            const auto listed = ask(b, Json{{"cmd", "friends"}}, "friends");
            return listed && !listsId((*listed)["friends"], adaId);
        }));
        testsupport::click(friendsView()->pill(friends::FriendsTab::add));
        QTest::keyClicks(friendsView()->usernameField(), QStringLiteral("Bob"));
        testsupport::click(friendsView()->sendButton());
        std::optional<Json> invited;
        QVERIFY(spinUntil(
            [&] {
                invited = ask(b, Json{{"cmd", "friends"}}, "friends");
                return invited && listsId((*invited)["incoming"], adaId);
            },
            kPatienceMs));
        QString incomingId;
        for (const Json &r : (*invited)["incoming"])
            if (json::text(r.value("user_id", Json())) == adaId)
                incomingId = json::text(r.value("id", Json())).value_or(QString());
        const std::optional<Json> accepted =
            ask(b, Json{{"cmd", "friend_accept"}, {"request_id", incomingId}}, "friend_accepted");
        QVERIFY(accepted && accepted->value("ok", false));
        testsupport::click(friendsView()->pill(friends::FriendsTab::all));
        QVERIFY2(spinUntil([&] { return all->view()->rowOf(QStringLiteral("friend-row-") + bobId) >= 0; }, kPatienceMs),
                 "Ada's All tab does not list Bob");
        shoot(QStringLiteral("people-e2e-friends"), QSize(1280, 800));
    }

    void thePaneModeratesAndFollowsPresence()
    {
        using namespace people_e2e;
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const Account carol = fx->signUp(QStringLiteral("carol"));
        const QString bobId = fx->userId(bob);
        const QString carolId = fx->userId(carol);
        const Raw created =
            request("POST", fx->base() + QStringLiteral("/servers"), Json{{"name", "Tea Room"}}, ada.access);
        const QString serverId = *json::text(created.body["server"]["id"]);
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        const QString general = *json::text(
            request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access).body["channels"][0]["id"]);
        const QString code =
            *json::text(request("POST", apiUrl + QStringLiteral("/invites"), Json::object(), ada.access).body["code"]);
        for (const Account *who : {&bob, &carol}) {
            QVERIFY(request("POST", apiUrl + QStringLiteral("/members/join"), Json{{"code", code}}, who->access).status <
                    300);
            request("POST", fx->base() + QStringLiteral("/me/servers/") + serverId, Json::object(), who->access);
        }
        const Raw hidden = request("POST", apiUrl + QStringLiteral("/channels"),
                                   Json{{"name", "office"}, {"visibility", "private"}}, ada.access);
        QCOMPARE(hidden.status, 201);
        const QString office = *json::text(hidden.body.contains("channel") ? hidden.body["channel"]["id"] : hidden.body["id"]);

        SecondClient b;
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(b.signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", general}}));
        auto c = std::make_unique<SecondClient>();
        QVERIFY(c->start());
        QVERIFY(c->signIn(fx->base(), carol, Json{{"community_url", apiUrl}, {"channel_id", general}}));

        QVERIFY(signIn(ada));
        QVERIFY(spinUntil([&] { return testsupport::tileListed(home(), serverId); }, kPatienceMs));
        QVERIFY(testsupport::clickTile(home(), serverId));
        QVERIFY(spinUntil([&] { return testsupport::hasChannelRow(home(), general); }, kPatienceMs));
        QVERIFY(testsupport::clickChannelRow(home(), general));
        QVERIFY2(spinUntil([&] { return rowShown(bobId) && rowShown(carolId); }, kPatienceMs),
                 "the pane does not list Bob and Carol");

        // Bob's card from his tile; the report goes once, the second is refused as made already.
        for (const char *expected : {"sent", "report_already_submitted"}) {
            // A click on his row (the pane may be between two lists: tried until the card shows).
            profiles::ProfileCard *card = nullptr;
            QVERIFY(spinUntil(
                [&] {
                    const std::optional<QRect> box =
                        pane() ? pane()->view()->boxOf(QStringLiteral("member-row-") + bobId) : std::nullopt;
                    if (!box)
                        return false;
                    QTest::mouseMove(pane()->view()->viewport(), box->center());
                    QTest::mouseClick(pane()->view()->viewport(), Qt::LeftButton, {}, box->center());
                    for (QWidget *w : QApplication::allWidgets())
                        if (auto *c = qobject_cast<profiles::ProfileCard *>(w); c && c->isVisible())
                            card = c;
                    return card != nullptr;
                },
                kPatienceMs));
            QAbstractButton *report = nullptr;
            QVERIFY(spinUntil([&] {
                return (report = card->findChild<QAbstractButton *>(QStringLiteral("profile-action-report_user"))) &&
                       report->isVisible();
            }));
            testsupport::click(report);
            reports::ReportDialog *dialog = shownTop<reports::ReportDialog>();
            QVERIFY(dialog);
            QCOMPARE(dialog->target().type, QStringLiteral("user"));
            QCOMPARE(dialog->target().id, bobId);
            QSignalSpy sent(dialog, &reports::ReportDialog::sent);
            QSignalSpy refused(dialog, &reports::ReportDialog::refused);
            testsupport::click(dialog->submitButton());
            QVERIFY(spinUntil([&] { return !sent.isEmpty() || !refused.isEmpty(); }, kPatienceMs));
            if (QLatin1String(expected) == QLatin1String("sent")) {
                QCOMPARE(sent.size(), 1);
            } else {
                QCOMPARE(refused.size(), 1);
                QCOMPARE(refused.at(0).at(0).toString(), QString::fromLatin1(expected));
                dialog->reject();
            }
            // The card stands inside the window: its dialog closes it.
            if (auto *shown = qobject_cast<QDialog *>(card->parentWidget()))
                shown->close();
            QApplication::processEvents();
        }
        // Both attempts leave one stored report: Ada's, of Bob as a user.
        const QList<Json> stored = fx->service->storedReports(QStringLiteral("user"), bobId);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(json::text(stored.constFirst()["reporter_id"]).value_or(QString()), fx->userId(ada));
        QCOMPARE(json::text(stored.constFirst()["reason"]).value_or(QString()), QStringLiteral("spam"));

        // The private channel leaves Bob and Carol out; the general one lists them again.
        QVERIFY(spinUntil([&] { return testsupport::hasChannelRow(home(), office); }, kPatienceMs));
        QVERIFY(testsupport::clickChannelRow(home(), office));
        QVERIFY2(spinUntil([&] { return pane() && !rowShown(bobId) && pane()->rows().shown == 1; }, kPatienceMs),
                 "a channel Bob may not see still lists him");
        QVERIFY(testsupport::clickChannelRow(home(), general));
        QVERIFY(spinUntil([&] { return rowShown(bobId); }, kPatienceMs));

        // A timeout from Bob's tile: his next message is refused.
        QVERIFY(choose(bobId, QStringLiteral("timeout")));
        auto *timeout = shownTop<server_settings::TimeoutDialog>();
        QVERIFY(timeout);
        const QPointer<server_settings::TimeoutDialog> open(timeout);
        timeout->primaryButton()->click();
        QVERIFY(spinUntil([&] { return !open || !open->isVisible(); }, kPatienceMs));
        // The server refuses it as sent by a member timed out.
        const std::optional<Json> refusedSend = ask(b, Json{{"cmd", "send"}, {"content", "still here?"}}, "sent");
        QVERIFY(refusedSend);
        QCOMPARE(json::text((*refusedSend)["result"]), QStringLiteral("timed_out"));

        // The kick: Bob hears it, the pane drops him.
        const qsizetype from = b.events.size();
        QVERIFY(choose(bobId, QStringLiteral("kick")));
        confirmShown();
        const std::optional<Json> removed = eventAfter(b, from, "member_removed");
        if (!removed) {
            for (qsizetype i = std::max<qsizetype>(0, from - 5); i < b.events.size(); ++i)
                qWarning("driver: %s", json::dump(b.events.at(i)).constData());
            const Raw members = request("GET", apiUrl + QStringLiteral("/members"), std::nullopt, ada.access);
            qWarning("members: %s", json::dump(members.body).left(600).constData());
        }
        QVERIFY(removed);
        QVERIFY2(spinUntil([&] { return !rowShown(bobId); }, kPatienceMs), "the pane still lists Bob");

        // Carol, online, goes offline: 2 s after the frame the pane lists her under Offline.
        const auto offlineHeading = [&] { return pane()->view()->rowOf(QStringLiteral("member-heading-hdr_offline")); };
        const auto carolRow = [&] { return pane()->view()->rowOf(QStringLiteral("member-row-") + carolId); };
        int heard = 0;
        QObject ear;
        auto hearing = home()->controller().session()->api().communityWs->on(QStringLiteral("presence_update"))
                           .listen(&ear, [&heard](const Json &) { ++heard; });
        qWarning("socket %p state %d", (void *)home()->controller().session()->api().communityWs.get(),
                 int(home()->controller().session()->api().communityWs->state()));
        // (a new status tells the communities; "away" counts as online)
        const std::optional<Json> online = ask(*c, Json{{"cmd", "presence"}, {"status", "away"}}, "presence_set");
        QVERIFY(online && online->value("ok", false));
        const bool cameOnline =
            spinUntil([&] { return carolRow() >= 0 && (offlineHeading() < 0 || carolRow() < offlineHeading()); },
                      kPatienceMs);
        if (!cameOnline) {
            dumpPane("not online");
            qWarning("heard %d presence frames", heard);
        }
        QVERIFY2(cameOnline, "Carol is not listed online");
        const std::optional<Json> gone = ask(*c, Json{{"cmd", "presence"}, {"status", "offline"}}, "presence_set");
        QVERIFY(gone && gone->value("ok", false));
        QElapsedTimer sinceFrame;
        sinceFrame.start();
        QVERIFY2(spinUntil([&] { return offlineHeading() >= 0 && carolRow() > offlineHeading(); }, 8000),
                 "Carol is not listed under Offline");
        // The pane waits for the burst to end: not before the 2 s (less the frame's way here).
        QVERIFY2(sinceFrame.elapsed() >= 1500, qPrintable(QString::number(sinceFrame.elapsed())));
        shoot(QStringLiteral("people-e2e-members"), QSize(1280, 800));
    }
};

VEBRIN_TEST(TestFriendsEndToEnd)
#include "friends_e2e_test.moc"
