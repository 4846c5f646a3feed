// The channel permissions dialog and the threads panel offscreen over the scripted peer: the wide
// and narrow layouts, toggles and access switches with what they save, a failed read shown with
// its retry, saves that stay with the dialog's server, and the thread sections, search, menu, and a
// failed threads load shown with its retry.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "../core/channel_list/channel_list_fixture.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/status/status_pane.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/l10n/translations.h"
#include "features/channel_list/channel_dialogs.h"
#include "features/channel_list/channel_permissions_dialog.h"
#include "features/channel_list/threads_panel.h"
#include "screens.h"
#include "test_registry.h"
#include "time_scale.h"

using testpeer::Reply;

namespace {

// Roles in no particular order; "Mod" stands highest. Overrides: Mod allows view and send, Kid
// denies send, the member "bea" allows send alone.
const QByteArray kRoles = QByteArrayLiteral(R"({"roles":[{"id":"r0","name":"everyone","position":0,"permissions":0},)"
                                            R"({"id":"r1","name":"Kid","position":1,"permissions":2},)"
                                            R"({"id":"r2","name":"Mod","position":5,"permissions":64}]})");
// allow and deny are bit masks. Mod's 3 is 1 and 2 together, Kid has bit 1 alone and bea bit 2
// alone, while "everyone" has no override at all. The access tests need exactly this spread: a
// role that keeps a bit after losing access, one left with nothing, one starting from nothing, and
// a member who has a bit but no access. The id o1 reappears in the path of the delete.
const QByteArray kOverrides =
    QByteArrayLiteral(R"({"overrides":[{"id":"o2","target_type":"role","target_id":"r2","allow":3,"deny":0},)"
                      R"({"id":"o1","target_type":"role","target_id":"r1","allow":1,"deny":0},)"
                      R"({"id":"o9","target_type":"member","target_id":"bea","allow":2,"deny":0}]})");
// Only "Beatrix" contains "tri", which is what the member search relies on to end with one row.
const QByteArray kMembers = QByteArrayLiteral(
    R"({"members":[{"user_id":"me","nickname":"Bee","roles":[]},{"user_id":"bea","nickname":"Beatrix","roles":[]},)"
    R"({"user_id":"cyd","nickname":"Cyd","roles":[]}]})");

// One thread for each case of the panel: a and d are pinned and open, b is neither pinned nor
// closed and was created by "me", and c is both pinned and archived. Only a and b have "plan" in
// their names, for the search. Changing an entry shifts the expected rows and counts in several
// tests.
const QByteArray kThreads = QByteArrayLiteral(
    R"({"threads":[{"id":"a","name":"Plans","parent_channel_id":"t1","is_pinned":true,)"
    R"("last_activity_at":"2023-11-14T22:00:00.000Z"},)"
    R"({"id":"b","name":"Old plans","parent_channel_id":"t1","is_pinned":false,"thread_creator_id":"me"},)"
    R"({"id":"c","name":"Done","parent_channel_id":"t1","is_pinned":true,"is_archived":true},)"
    R"({"id":"d","name":"Trips","parent_channel_id":"t1","is_pinned":true}]})");

// The type decides how many permission rows the dialog offers, 5 for text and 12 for voice in
// these tests. The visibility decides whether it has tabs and access boxes.
Channel channelOf(const char *type, const char *visibility)
{
    return Channel::fromJson(Json{{"id", "c1"}, {"name", "ops"}, {"type", type}, {"visibility", visibility}});
}

} // namespace

// Each test calls begin() first, then opens a dialog or panel, and waits with QTRY macros, since
// the peer's answers arrive through the event loop. A test that needs another answer sets the
// route again for the same method and path, and later requests get the new one. Checks made
// without waiting, straight after a click, therefore show what the widget does before the server
// has replied.
class TestChannelDialogs : public QObject, public testsupport::ChannelListFixture
{
    Q_OBJECT

    std::unique_ptr<QWidget> window;

    // Reads the peer's address, so it can be called only after begin() has started the peer.
    CommunityTarget target() const { return CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")); }

    void begin()
    {
        QVERIFY(startList());
        peer->route("GET", QStringLiteral("/roles"), Reply::json(200, kRoles));
        peer->route("GET", QStringLiteral("/channels/c1/overrides"), Reply::json(200, kOverrides));
        peer->route("GET", QStringLiteral("/members"), Reply::json(200, kMembers));
        peer->route("GET", QStringLiteral("/threads"), Reply::json(200, kThreads));
        // Parent of the dialogs that permissions() makes. It is shown because the tests check
        // isVisible() and send real mouse events.
        window = std::make_unique<QWidget>();
        window->resize(1200, 900);
        window->show();
    }
    // Returns as soon as the dialog is shown, before its reads are answered, so callers wait for
    // what they need. The width picks the layout: the tests use 600 for wide and 380 for narrow.
    // The window owns the dialog and deletes it in cleanup().
    ChannelPermissionsDialog *permissions(const Channel &channel, int width)
    {
        auto *dialog = new ChannelPermissionsDialog(fx->session(), channel, target(), window.get());
        dialog->resize(width, 560);
        dialog->show();
        return dialog;
    }
    // Finds an item by its accessible id, such as "role-r1", so tests don't depend on its
    // position. Returns null while the item is not in the list, which lets a caller poll until it
    // appears.
    static QListWidgetItem *itemOf(QListWidget *list, const QString &accessibleId)
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::AccessibleTextRole).toString() == accessibleId)
                return list->item(i);
        return nullptr;
    }
    // List items are not widgets, so the click goes to the viewport, at the middle of the item's
    // rectangle.
    static void click(QListWidget *list, QListWidgetItem *item)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }
    // The body of the newest override save. With no save sent, or with a body that is not JSON, it
    // gives an empty value, so a comparison fails instead of reading from an empty list.
    Json lastPut() const
    {
        const QList<testpeer::Request> sent = peer->requests("PUT", QStringLiteral("/channels/c1/overrides"));
        return sent.isEmpty() ? Json() : json::parse(sent.last().body).value_or(Json());
    }

private Q_SLOTS:
    void cleanup()
    {
        // The window goes first: its dialogs were built on the fixture's session and must be gone
        // before the fixture is torn down.
        window.reset();
        stopList();
    }

    void permissionLayouts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("wide: list beside the first role's toggles") << 600 << true;
        QTest::newRow("narrow: list, then a role's toggles under a back row") << 380 << false;
    }
    void permissionLayouts()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        begin();
        ChannelPermissionsDialog *dialog = permissions(channelOf("text", "public"), width);
        // Until the roles and overrides are in, the list has no rows to check.
        QTRY_VERIFY(dialog->isLoaded());
        QCOMPARE(dialog->isWide(), wide);
        auto *roles = dialog->findChild<QListWidget *>(QStringLiteral("role-list"));
        // Highest position first; a public channel has no tabs and no access boxes.
        QCOMPARE(roles->count(), 3);
        // kRoles lists positions 0, 1 and 5 in that order, so Mod on top proves that the dialog
        // sorts them.
        QVERIFY(roles->item(0)->text().startsWith(QStringLiteral("Mod")));
        QVERIFY(!(roles->item(0)->flags() & Qt::ItemIsUserCheckable));
        // Checked besides the flag, because Qt draws a check box wherever this role holds a value,
        // even on an item that the user cannot tick.
        QVERIFY(!roles->item(0)->data(Qt::CheckStateRole).isValid());
        QVERIFY(!dialog->findChild<QTabWidget *>(QStringLiteral("tabs")));
        if (wide) {
            // The wide layout picks the first role by itself, with no click, since its toggles
            // stand beside the list.
            QTRY_COMPARE(dialog->selectedRoleId(), std::optional<QString>(QStringLiteral("r2")));
            QVERIFY(roles->isVisible());
        } else {
            QTest::qWait(0); // a turn for a selection the narrow layout must not make
            QVERIFY(!dialog->selectedRoleId());
            // Kid, not the top role, is opened, so the selection checked next must come from the
            // click. The toggles then take the place of the list.
            click(roles, itemOf(roles, QStringLiteral("role-r1")));
            QCOMPARE(dialog->selectedRoleId(), std::optional<QString>(QStringLiteral("r1")));
            QVERIFY(!roles->isVisible());
            auto *back = dialog->findChild<QPushButton *>(QStringLiteral("back-row"));
            QVERIFY(back->isVisible() && back->text().endsWith(QStringLiteral("Kid")));
        }
        // A text channel offers five rows; the stored bits show.
        auto *toggles = dialog->findChild<QWidget *>(QStringLiteral("toggles"));
        QTRY_COMPARE(toggles->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^perm-row-"))).size(), 5);
        const QString role = *dialog->selectedRoleId();
        // The wide run shows Mod with its stored 3, the narrow run Kid with its stored 1; neither
        // denies anything.
        const qint64 allow = role == QLatin1String("r2") ? 3 : 1;
        QCOMPARE(dialog->shownBits(), (channel_overrides::Bits{allow, 0}));
        // A role holding server bits hints what inherit means.
        QVERIFY(toggles->findChild<QLabel *>(QStringLiteral("inherited-line")));
        if (!wide) {
            // Going back clears the selection as well as showing the list again; a role left
            // selected would keep its toggles open.
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("back-row")), Qt::LeftButton);
            QVERIFY(!dialog->selectedRoleId());
            QVERIFY(roles->isVisible());
        }
    }

    void toggleSavesTheWholeOverride()
    {
        // Covers a save that is accepted and then one that is refused, on the same dialog, so the
        // second starts from the bits the first one left.
        begin();
        peer->route("PUT", QStringLiteral("/channels/c1/overrides"),
                    Reply::json(200, R"({"id":"o2","target_type":"role","target_id":"r2","allow":1,"deny":2})"));
        ChannelPermissionsDialog *dialog = permissions(channelOf("voice", "public"), 600);
        QTRY_COMPARE(dialog->selectedRoleId(), std::optional<QString>(QStringLiteral("r2")));
        auto *toggles = dialog->findChild<QWidget *>(QStringLiteral("toggles"));
        QTRY_COMPARE(toggles->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^perm-row-"))).size(), 12);
        // Send messages from allow to deny: the bit moves, the others stay.
        QTest::mouseClick(toggles->findChild<QToolButton *>(QStringLiteral("perm-2-deny")), Qt::LeftButton);
        // Mod starts at allow 3, deny 0. Moving bit 2 gives allow 3 - 2 = 1 and deny 0 + 2 = 2.
        // There is no wait before this check, so the toggles must change at the click and not when
        // the answer comes.
        QCOMPARE(dialog->shownBits(), (channel_overrides::Bits{1, 2}));
        QTRY_COMPARE(peer->count("PUT", QStringLiteral("/channels/c1/overrides")), 1);
        // Both masks are sent, not just the changed bit, together with the role they belong to.
        QCOMPARE(lastPut(), (Json{{"target_type", "role"}, {"target_id", "r2"}, {"allow", 1}, {"deny", 2}}));
        // The first save must be finished before the route turns to 403 below, or the refusal
        // could meet the wrong save.
        QTRY_COMPARE(dialog->pending(), 0);

        // Refused: the toggles go back to the stored bits and the dialog says so.
        peer->route("PUT", QStringLiteral("/channels/c1/overrides"), Reply::json(403, "{}"));
        QSignalSpy notices(dialog, &ChannelPermissionsDialog::notice);
        // Looked up again after the save, so the test does not depend on the same widget having
        // outlived it.
        toggles = dialog->findChild<QWidget *>(QStringLiteral("toggles"));
        QTest::mouseClick(toggles->findChild<QToolButton *>(QStringLiteral("perm-80-allow")), Qt::LeftButton);
        // The new bit is added to the bits on show, 1 and 2, and the deny mask stays as it was.
        // Here too the change is visible before the refusal arrives.
        QCOMPARE(dialog->shownBits(), (channel_overrides::Bits{1 | 0x80, 2}));
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("action_failed"));
        // The GET route was never changed and still gives allow 3, deny 0 for Mod. The dialog must
        // fall back to that, not to the 1 and 2 shown before the click.
        QCOMPARE(dialog->shownBits(), (channel_overrides::Bits{3, 0})); // as the server holds them
    }

    void loadFailureOffersRetry_data()
    {
        // The path that fails is crossed with the way it fails, so both lists are tested for a
        // refusal and for a time-out.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status"); // 0: no answer
        QTest::newRow("roles: 500") << "/roles" << 500;
        QTest::newRow("roles: time-out") << "/roles" << 0;
        QTest::newRow("overrides: 500") << "/channels/c1/overrides" << 500;
        QTest::newRow("overrides: time-out") << "/channels/c1/overrides" << 0;
    }
    void loadFailureOffersRetry()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        begin();
        // The proper answer for whichever path fails in this row, kept for the retry at the end.
        const QByteArray good = path == QLatin1String("/roles") ? kRoles : kOverrides;
        // Returns all the panes and not the first, so the test can wait until exactly one is left
        // after a retry has replaced the old pane.
        const auto panes = [&](ChannelPermissionsDialog *dialog) {
            return dialog->findChildren<StatusPane *>(QStringLiteral("permissions-load-failed"));
        };
        // The first read is refused; the other list is in before anything times out.
        peer->route("GET", path, Reply::json(500, R"({"error":"down"})"));
        ChannelPermissionsDialog *dialog = permissions(channelOf("text", "public"), 600);
        QTRY_COMPARE(panes(dialog).size(), 1);
        if (status == 0) {
            // The time-out is met on a retry, which reads only the failed list: a peer that never
            // answers is all the short time-out can meet, never the other list's answer.
            fx->session().api().clientFor(target())->setRequestTimeout(
                testsupport::scaled(std::chrono::milliseconds(150)));
            peer->route("GET", path, Reply::noAnswer());
            QTRY_VERIFY(panes(dialog).at(0)->isVisible());
            QTest::mouseClick(panes(dialog).at(0)->primaryButton(), Qt::LeftButton);
            // Waits for the kind and not just for a failure, since the earlier refusal may still
            // be stored when the click returns.
            QTRY_VERIFY(dialog->loadFailure() && dialog->loadFailure()->kind == RequestFailure::Kind::timedOut);
            QTRY_COMPARE(panes(dialog).size(), 1);
            // The last retry below gets a real answer, which the short limit could cut off on a
            // slow machine.
            fx->session().api().clientFor(target())->setRequestTimeout(std::chrono::seconds(30));
        }
        StatusPane *failed = panes(dialog).at(0);
        QTRY_VERIFY(failed->isVisible());
        // One list is in by now, but the dialog counts as loaded only when both are.
        QVERIFY(!dialog->isLoaded());
        QVERIFY(dialog->loadFailure().has_value());
        QCOMPARE(dialog->loadFailure()->kind,
                 status == 0 ? RequestFailure::Kind::timedOut : RequestFailure::Kind::refused);
        // The pane says what failed and why, in the tables' words, never as an empty role list.
        QStringList shown;
        // Collects the pane's texts for the two checks below, which print them all when one is
        // missing.
        for (const KitText *text : failed->findChildren<KitText *>())
            shown << text->text();
        QVERIFY2(shown.contains(i18n::tr(QStringLiteral("permissions_load_failed"))), qPrintable(shown.join('|')));
        QVERIFY2(shown.contains(dialog->loadFailure()->text()), qPrintable(shown.join('|')));
        // The list must be hidden, not merely empty, or the user would take the failure for a
        // server without roles.
        QVERIFY(!dialog->findChild<QListWidget *>(QStringLiteral("role-list"))->isVisible());

        // Retry reads again what failed, and only that; the list then shows.
        peer->route("GET", path, Reply::json(200, good));
        // The counts are taken here because they differ by row: the time-out rows have already
        // made one retry more than the others. Only the growth after the click is compared.
        const int rolesBefore = peer->count("GET", QStringLiteral("/roles"));
        const int overridesBefore = peer->count("GET", QStringLiteral("/channels/c1/overrides"));
        QTest::mouseClick(failed->primaryButton(), Qt::LeftButton);
        QTRY_VERIFY(dialog->isLoaded());
        QVERIFY(!dialog->loadFailure());
        // When "/roles" failed, the roles are read once more and the overrides not at all; the
        // next check is the mirror of this one.
        QCOMPARE(peer->count("GET", QStringLiteral("/roles")), rolesBefore + (path == QLatin1String("/roles") ? 1 : 0));
        QCOMPARE(peer->count("GET", QStringLiteral("/channels/c1/overrides")),
                 overridesBefore + (path == QLatin1String("/roles") ? 0 : 1));
        QTRY_COMPARE(dialog->findChild<QListWidget *>(QStringLiteral("role-list"))->count(), 3);
        QVERIFY(dialog->findChild<QListWidget *>(QStringLiteral("role-list"))->isVisible());
    }

    void memberLoadFailureOffersRetry_data()
    {
        QTest::addColumn<int>("status"); // 0: no answer
        QTest::newRow("500") << 500;
        QTest::newRow("time-out") << 0;
    }
    // The same course as for the dialog's own load, but the members fail apart from it, with their
    // own pane and their own failure.
    void memberLoadFailureOffersRetry()
    {
        QFETCH(int, status);
        begin();
        // The first read is refused; the roles and overrides are in before anything times out.
        peer->route("GET", QStringLiteral("/members"), Reply::json(status == 0 ? 500 : status, R"({"error":"down"})"));
        ChannelPermissionsDialog *dialog = permissions(channelOf("text", "private"), 600);
        // Tabs exist because the channel is private. The members tab is opened at once, since a
        // pane on a hidden tab would never count as visible.
        dialog->findChild<QTabWidget *>(QStringLiteral("tabs"))->setCurrentIndex(1);
        const auto failedPanes = [&] {
            return dialog->findChildren<StatusPane *>(QStringLiteral("members-load-failed"));
        };
        QTRY_COMPARE(failedPanes().size(), 1);
        if (status == 0) {
            // The time-out is met on a retry, which reads only the members: a peer that never
            // answers is all the short time limit can meet, never the dialog's other reads.
            QTRY_VERIFY(dialog->isLoaded());
            // The dialog has just reported itself loaded while the members had failed, so
            // isLoaded() speaks for the roles and overrides alone.
            fx->session().api().clientFor(target())->setRequestTimeout(
                testsupport::scaled(std::chrono::milliseconds(150)));
            peer->route("GET", QStringLiteral("/members"), Reply::noAnswer());
            QTRY_VERIFY(failedPanes().at(0)->isVisible());
            QTest::mouseClick(failedPanes().at(0)->primaryButton(), Qt::LeftButton);
            // As with the roles, the old refusal may still be stored right after the click, so the
            // wait is for the new kind.
            QTRY_VERIFY(dialog->membersLoadFailure() &&
                        dialog->membersLoadFailure()->kind == RequestFailure::Kind::timedOut);
            QTRY_COMPARE(failedPanes().size(), 1); // the refusal's pane is gone
            // Restored before the retry that must succeed.
            fx->session().api().clientFor(target())->setRequestTimeout(std::chrono::seconds(30));
        }
        StatusPane *failed = failedPanes().at(0);
        QTRY_VERIFY(failed->isVisible());
        QVERIFY(dialog->membersLoadFailure().has_value());
        QCOMPARE(dialog->membersLoadFailure()->kind,
                 status == 0 ? RequestFailure::Kind::timedOut : RequestFailure::Kind::refused);
        QStringList shown;
        for (const KitText *text : failed->findChildren<KitText *>())
            shown << text->text();
        QVERIFY2(shown.contains(i18n::tr(QStringLiteral("members_load_failed"))), qPrintable(shown.join('|')));
        // A failed read must not look like a server without members.
        QVERIFY(!dialog->findChild<QListWidget *>(QStringLiteral("member-list"))->isVisible());

        peer->route("GET", QStringLiteral("/members"), Reply::json(200, kMembers));
        QTest::mouseClick(failed->primaryButton(), Qt::LeftButton);
        auto *members = dialog->findChild<QListWidget *>(QStringLiteral("member-list"));
        QTRY_COMPARE(members->count(), 3);
        QVERIFY(members->isVisible());
        // A successful retry also clears the stored failure, not only the pane.
        QVERIFY(!dialog->membersLoadFailure());
    }

    void savesGoToTheDialogsServer()
    {
        // The user opened the dialog for this server; another one selected meanwhile takes none
        // of its saves or reads.
        begin();
        // Has no routes of its own; it only counts what reaches it.
        testpeer::TestPeer other;
        QVERIFY(other.listen());
        peer->route("PUT", QStringLiteral("/channels/c1/overrides"),
                    Reply::json(200, R"({"id":"o2","target_type":"role","target_id":"r2","allow":1,"deny":2})"));
        ChannelPermissionsDialog *dialog = permissions(channelOf("voice", "public"), 600);
        QTRY_COMPARE(dialog->selectedRoleId(), std::optional<QString>(QStringLiteral("r2")));
        // Switches the session to the other server while the dialog is open, and waits until that
        // is done, so that the save below is made under the new selection.
        testsupport::await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), other.baseUrl(), false));
        // Counted after the switch and before the click, so the one extra read expected below is
        // the one that follows the save.
        const int reads = peer->count("GET", QStringLiteral("/channels/c1/overrides"));
        auto *toggles = dialog->findChild<QWidget *>(QStringLiteral("toggles"));
        QTest::mouseClick(toggles->findChild<QToolButton *>(QStringLiteral("perm-2-deny")), Qt::LeftButton);
        QTRY_COMPARE(peer->count("PUT", QStringLiteral("/channels/c1/overrides")), 1);
        QTRY_COMPARE(peer->count("GET", QStringLiteral("/channels/c1/overrides")), reads + 1);
        QTRY_COMPARE(dialog->pending(), 0);
        // These two checks come last on purpose. Before the save and its reread have finished, a
        // count of 0 would only mean that nothing had been sent yet.
        QCOMPARE(other.count("PUT", QStringLiteral("/channels/c1/overrides")), 0);
        QCOMPARE(other.count("GET", QStringLiteral("/channels/c1/overrides")), 0);
    }

    // Access is bit 1 of the override's allow mask, and a switch changes only that bit. Mod goes
    // from 3 to 2, "everyone" from nothing to 1, and bea from 2 to 3. Kid goes from 1 to 0, and an
    // override with nothing left in it is deleted by its id, o1, instead of being saved empty.
    void accessSwitches_data()
    {
        QTest::addColumn<QString>("target"); // accessible id in its list
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body"); // the saved override; empty for a delete
        QTest::newRow("unticking a role that allows more keeps the rest")
            << "role-r2" << false << "PUT"
            << "/channels/c1/overrides" << QByteArray(R"({"target_type":"role","target_id":"r2","allow":2,"deny":0})");
        QTest::newRow("unticking a role that allows only access deletes its override")
            << "role-r1" << false << "DELETE"
            << "/channels/c1/overrides/o1" << QByteArray();
        QTest::newRow("ticking a role without an override")
            << "role-r0" << true << "PUT"
            << "/channels/c1/overrides" << QByteArray(R"({"target_type":"role","target_id":"r0","allow":1,"deny":0})");
        QTest::newRow("switching on a member keeps the member's other bits")
            << "member-bea" << true << "PUT"
            << "/channels/c1/overrides"
            << QByteArray(R"({"target_type":"member","target_id":"bea","allow":3,"deny":0})");
    }
    void accessSwitches()
    {
        // Hides the class's target() inside this test; permissions() still uses the method.
        QFETCH(QString, target);
        QFETCH(bool, granted);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        begin();
        peer->route("PUT", QStringLiteral("/channels/c1/overrides"), Reply::json(200, R"({"id":"x"})"));
        // Answered in every row, though only Kid's row should reach it.
        peer->route("DELETE", QStringLiteral("/channels/c1/overrides/o1"), Reply::json(200, "{}"));
        ChannelPermissionsDialog *dialog = permissions(channelOf("text", "private"), 600);
        QTRY_VERIFY(dialog->isLoaded());
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("role-access-hint")));
        const bool member = target.startsWith(QLatin1String("member-"));
        auto *list =
            dialog->findChild<QListWidget *>(member ? QStringLiteral("member-list") : QStringLiteral("role-list"));
        // The member list is on the second tab, so it is brought up before the item is used.
        if (member)
            dialog->findChild<QTabWidget *>(QStringLiteral("tabs"))->setCurrentIndex(1);
        QListWidgetItem *item = nullptr;
        // The members come by a read of their own, which isLoaded() does not cover, so the item is
        // polled for. The inner brackets keep the assignment, whose result is the condition.
        QTRY_VERIFY((item = itemOf(list, target)));
        // Access shows only where the target's own override allows 0x1.
        QCOMPARE(item->checkState() == Qt::Checked, !granted);
        // Taken after the first load, so the reread after the save is told apart from it.
        const int loads = peer->count("GET", QStringLiteral("/channels/c1/overrides"));
        item->setCheckState(granted ? Qt::Checked : Qt::Unchecked);
        QTRY_COMPARE(peer->count(method.toLatin1(), path), 1);
        if (!body.isEmpty())
            QCOMPARE(lastPut(), json::parse(body).value_or(Json()));
        // Every save reads the overrides again.
        QTRY_COMPARE(peer->count("GET", QStringLiteral("/channels/c1/overrides")), loads + 1);
    }

    void memberSearchIgnoresCase()
    {
        begin();
        ChannelPermissionsDialog *dialog = permissions(channelOf("voice", "hidden"), 600);
        auto *members = dialog->findChild<QListWidget *>(QStringLiteral("member-list"));
        // The names must be in before the search is typed, so that the drop from 3 to 1 is the
        // filter's work.
        QTRY_COMPARE(members->count(), 3);
        dialog->findChild<QTabWidget *>(QStringLiteral("tabs"))->setCurrentIndex(1);
        // "TRI" stands in the middle of "Beatrix" and in the other case, so the search matches
        // anywhere in the name and ignores case.
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("member-search")), QStringLiteral("TRI"));
        QCOMPARE(members->count(), 1);
        QCOMPARE(members->item(0)->text(), QStringLiteral("Beatrix"));
    }

    // shownRows() gives a section header as "#" and its name, and a thread as its id, in the order
    // shown. With no query, a and d make "joined 2", b is older and c is closed. With "PLAN" only
    // a and b match, so the count falls to 1 and the closed section disappears with its header.
    void threadSections_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("rows");
        // A pinned closed thread is listed as closed only and the joined count leaves it out.
        QTest::newRow("all") << "" << QStringList{"#joined 2", "a", "d", "#older", "b", "#closed", "c"};
        QTest::newRow("the count follows the search") << "PLAN" << QStringList{"#joined 1", "a", "#older", "b"};
        QTest::newRow("nothing matches") << "zzz" << QStringList{"#empty"};
    }
    void threadSections()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, rows);
        begin();
        ThreadsPanel panel(fx->session(), paramsFor(QStringLiteral("s1")).target, 0);
        // The panel is never shown in this test; its rows are ready once the load ends.
        QTRY_VERIFY(!panel.isLoading());
        // An empty query types nothing, which leaves the first row of the table unfiltered.
        QTest::keyClicks(panel.findChild<QLineEdit *>(QStringLiteral("search")), query);
        QCOMPARE(panel.shownRows(), rows);
    }

    // A list that cannot be read is never shown as an empty one: the panel says why, and its
    // retry loads again.
    void threadsFailureAndRetry_data()
    {
        QTest::addColumn<int>("status"); // 0: no answer
        QTest::addColumn<QString>("why");
        QTest::newRow("500") << 500 << "request_failed_refused";
        QTest::newRow("time-out") << 0 << "request_failed_timed_out";
    }
    void threadsFailureAndRetry()
    {
        QFETCH(int, status);
        QFETCH(QString, why);
        begin();
        const CommunityTarget target = paramsFor(QStringLiteral("s1")).target;
        if (status == 0) // only a peer that never answers meets the short time limit
            fx->session().api().clientFor(target)->setRequestTimeout(
                testsupport::scaled(std::chrono::milliseconds(150)));
        peer->route("GET", QStringLiteral("/threads"),
                    status == 0 ? Reply::noAnswer() : Reply::json(status, R"({"error":"down"})"));
        ThreadsPanel panel(fx->session(), target, 0);
        panel.resize(ThreadsPanel::kWidth, 600);
        panel.show();
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isLoading(), 5000);
        QVERIFY(panel.failure());
        QCOMPARE(panel.failure()->textKey(), why);
        // Not even the "#empty" row that a search without matches gives: a failure has no rows at
        // all.
        QVERIFY(panel.shownRows().isEmpty());
        StatusPane *pane = panel.failurePane();
        QVERIFY(pane && pane->isVisible());
        QVERIFY(pane->primaryButton());
        QVERIFY(!panel.list()->isVisible());

        // The retry's answer is a real one: it gets the usual time limit.
        fx->session().api().clientFor(target)->setRequestTimeout(std::chrono::seconds(30));
        peer->route("GET", QStringLiteral("/threads"), Reply::json(200, kThreads));
        pane->primaryButton()->click();
        QTRY_VERIFY(!panel.isLoading() && !panel.failure());
        // One request for the first load and one for the retry, so the panel did not try again by
        // itself in between.
        QCOMPARE(peer->count("GET", QStringLiteral("/threads")), 2);
        // The extra brackets keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(panel.shownRows(), (QStringList{"#joined 2", "a", "d", "#older", "b", "#closed", "c"}));
        QVERIFY(panel.list()->isVisible());
        // The pane is dropped after the retry, not just hidden.
        QVERIFY(!panel.failurePane());
    }

    void threadMenuForManagersAndCreators()
    {
        begin();
        ThreadsPanel panel(fx->session(), paramsFor(QStringLiteral("s1")).target, 0);
        panel.resize(ThreadsPanel::kWidth, 600);
        panel.show();
        QStringList opened;
        // Records each thread the panel opens. The check at the end expects d alone, so asking for
        // the menus of a and b must open neither.
        panel.setOnThreadSelected([&](const Channel &c) { opened << c.id(); });
        QTRY_VERIFY(!panel.isLoading());
        QListWidget *list = panel.list();
        // Finds a thread's item by the id in its user data, since headers share the list and shift
        // the positions.
        const auto itemOfThread = [list](const QString &id) -> QListWidgetItem * {
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->data(Qt::UserRole).toString() == id)
                    return list->item(i);
            return nullptr;
        };
        // Sends the signal that a right click would cause, at the item's middle, then hands back
        // the menu the panel has open, or null when it opened none.
        const auto menuOn = [&](const QString &id) {
            emit list->customContextMenuRequested(list->visualItemRect(itemOfThread(id)).center());
            return panel.openMenu();
        };
        // Someone else's thread: no menu; one's own: pin and close.
        QVERIFY(!menuOn(QStringLiteral("a")));
        // b names "me" as its creator, and a names nobody. The panel was built with 0 as its last
        // argument in both cases, so the creator makes the difference.
        QMenu *menu = menuOn(QStringLiteral("b"));
        QVERIFY(menu);
        QVERIFY(menu->findChild<QAction *>(QStringLiteral("pin_thread")));
        QVERIFY(menu->findChild<QAction *>(QStringLiteral("close_thread")));
        peer->route("PATCH", QStringLiteral("/threads/b/pin"), Reply::json(200, "{}"));
        // Counted before the action, so the check can tell the reload after the pin from the first
        // load.
        const int loads = panel.loads();
        menu->findChild<QAction *>(QStringLiteral("pin_thread"))->trigger();
        QTRY_COMPARE(panel.loads(), loads + 1);
        // b was not pinned, so the action must ask for true.
        QCOMPARE(json::parse(peer->requests("PATCH", QStringLiteral("/threads/b/pin")).first().body).value_or(Json()),
                 (Json{{"is_pinned", true}}));
        // A refused close keeps the list and says so.
        peer->route("POST", QStringLiteral("/threads/b/close"), Reply::json(403, "{}"));
        QSignalSpy notices(&panel, &ThreadsPanel::notice);
        // The menu is asked for again because the pin has reloaded the list; b is still in it, as
        // the threads route gives the same answer.
        menuOn(QStringLiteral("b"))->findChild<QAction *>(QStringLiteral("close_thread"))->trigger();
        QTRY_COMPARE(notices.size(), 1);
        // Still the single reload from the pin: a refusal does not cause another.
        QCOMPARE(panel.loads(), loads + 1);
        // A tap opens the thread.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(itemOfThread("d")).center());
        QCOMPARE(opened, QStringList{"d"});
    }

    void pictures()
    {
        begin();
        // Each picture is given a function that builds its widget, so the widget can be brought to
        // the wanted state before it is handed over.
        testsupport::saveScreens(
            QStringLiteral("channel-create-dialog"),
            [] {
                return new channel_dialogs::CreateChannelDialog(
                    QStringLiteral("Garden club"), {Category::fromJson(Json{{"id", "k1"}, {"name", "Main"}})});
            },
            QSize(460, 560));
        testsupport::saveScreens(QStringLiteral("channel-edit-dialog"), [] {
            return new channel_dialogs::EditChannelDialog(
                Channel::fromJson(Json{{"id", "c1"}, {"name", "general"}, {"type", "text"}, {"topic", "Say hello"}}));
        });
        for (const auto &[name, width] : {std::pair{QStringLiteral("channel-permissions-wide"), 600},
                                          std::pair{QStringLiteral("channel-permissions-narrow"), 380}})
            testsupport::saveScreens(
                name,
                [this, w = width] {
                    // Made without a parent, unlike in permissions(), and handed to the caller.
                    auto *d = new ChannelPermissionsDialog(fx->session(), channelOf("text", "private"), target());
                    d->resize(w, 560);
                    // Runs the event loop until the answers are in, so the picture shows the roles
                    // and not a loading state. The QTRY macros would not compile here, as they
                    // leave with a bare return and this function returns a widget.
                    [[maybe_unused]] const bool loaded = QTest::qWaitFor([d] { return d->isLoaded(); });
                    return d;
                },
                QSize(width, 560));
        // Set only after the wide and narrow pictures are done, as every dialog built from here on
        // fails to read its roles.
        peer->route("GET", QStringLiteral("/roles"), Reply::json(500, R"({"error":"down"})"));
        testsupport::saveScreens(
            QStringLiteral("channel-permissions-failed"),
            [this] {
                auto *d = new ChannelPermissionsDialog(fx->session(), channelOf("text", "public"), target());
                // Waits for the failure instead of the load, which never comes while the roles are
                // refused.
                [[maybe_unused]] const bool failed = QTest::qWaitFor([d] { return d->loadFailure().has_value(); });
                return d;
            },
            QSize(600, 560));
        testsupport::saveScreens(
            QStringLiteral("channel-threads-panel"),
            [this] {
                auto *panel = new ThreadsPanel(fx->session(), paramsFor(QStringLiteral("s1")).target, 0x8);
                // The threads route still holds the answer from begin(), so the picture shows all
                // three sections.
                [[maybe_unused]] const bool loaded = QTest::qWaitFor([panel] { return !panel->isLoading(); });
                return panel;
            },
            QSize(ThreadsPanel::kWidth, 420));
    }
};

// The generated moc code is included at the end because the class with Q_OBJECT is declared in
// this source file and not in a header.
VEBRIN_TEST(TestChannelDialogs)
#include "channel_dialogs_test.moc"
