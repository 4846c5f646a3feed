// The members tab offscreen: the count, the search (display names and usernames, never
// nicknames), each row's menu by bits and rank, kicks and role changes reloading the lists, and
// the role dialog's one request per box.
#include <QtTest>

#include <cstdlib>

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "core/server_settings/settings_tabs.h"
#include "core/theme/app_colors.h"
#include "core/utils/permissions/permissions.h"
#include "dialog_fixture.h"
#include "features/home/account_pane.h"
#include "features/server_settings/members_page.h"
#include "features/server_settings/role_assign_dialog.h"
#include "kit/controls/settings/settings_tab_header.h"
#include "screens.h"
#include "test_registry.h"

using namespace server_settings;
using settingstest::Reply;

namespace {
// A negative position leaves the member with just the default role, and then bits is dropped,
// since permissions live on the second role. For "lo" at position 1 the second role gets the id
// "r-lo" and the name "Rank lo", strings the tests compare against. The nickname key is left out
// altogether when none is given.
Json memberJson(const char *id, qint64 position, qint64 bits, const char *nickname = nullptr, bool owner = false)
{
    Json roles = Json::array({Json{{"id", std::string("everyone")}, {"position", 0}, {"is_default", true}}});
    if (position >= 0)
        roles.push_back(Json{{"id", std::string("r-") + id}, {"name", std::string("Rank ") + id},
                             {"position", position}, {"permissions", bits}});
    Json m{{"user_id", id}, {"roles", roles}, {"role", owner ? "owner" : "member"}};
    if (nickname)
        m["nickname"] = nickname;
    return m;
}

// Five members around "me" at position 5: "lo" ranks below at 1, "hi" above at 9, "ada" has no
// role of her own and "boss" is the owner without one. myBits lands on the role "r-me" alone, so a
// test changes what the viewer may do without touching any other rank.
QByteArray membersOf(qint64 myBits)
{
    // The array order matters: the unfiltered search expects the rows back in this order.
    return QByteArray::fromStdString(
        Json{{"members", Json::array({memberJson("boss", -1, 0, nullptr, true), memberJson("me", 5, myBits),
                                      memberJson("lo", 1, 0, "Captain"), memberJson("hi", 9, 0),
                                      memberJson("ada", -1, 0)})}}
            .dump());
}

// "lo" has the username "lou", so a match can be told from one on the id, and only "ada" has a
// display name that differs from her username.
const QByteArray kProfiles = R"({"profiles":[{"id":"boss","username":"boss"},{"id":"me","username":"me"},)"
                             R"({"id":"lo","username":"lou"},{"id":"hi","username":"hugh"},)"
                             R"({"id":"ada","username":"ada_x","display_name":"Ada Tea"}]})";
} // namespace

class TestMembersPage : public QObject, private settingstest::DialogFixture
{
    Q_OBJECT

    ServerSettingsDialog *dialog = nullptr;

    // Returns null when the current page is not a MembersPage or five rows do not appear within
    // five seconds, so callers check the result first. The passed bits become the viewer's own
    // permissions through membersOf.
    MembersPage *openTab(qint64 bits)
    {
        // Both routes are in place before the dialog opens, because opening it on this tab is what
        // loads the lists.
        community->route("GET", "/members", Reply::json(200, membersOf(bits)));
        community->route("GET", "/roles",
                         Reply::json(200, R"({"roles":[{"id":"everyone","name":"everyone","position":0,)"
                                          R"("is_default":true},{"id":"r-lo","name":"Rank lo","position":1},)"
                                          R"({"id":"r-me","name":"Rank me","position":5}]})"));
        dialog = open(server(QStringLiteral("boss")), {900, 700}, ServerSettingsOptions{.initialTab = kMembersTab});
        auto *tab = qobject_cast<MembersPage *>(dialog ? dialog->currentPage() : nullptr);
        if (tab && !QTest::qWaitFor([&] { return tab->rows().size() == 5; }, 5000))
            return nullptr;
        return tab;
    }
    // Null when no row has the id. Callers dereference the result at once, relying on openTab
    // having waited for all five rows. Inside a QTRY macro the lookup runs again on each attempt,
    // so it sees rows that were refreshed in between.
    const MemberRow *rowOf(MembersPage *tab, const QString &id) const
    {
        for (const MemberRow &r : tab->rows())
            if (r.userId == id)
                return &r;
        return nullptr;
    }

    // The question asked over the session's window.
    static DangerConfirmDialog *shownConfirm()
    {
        // The question may be a window of its own or a child inside another window, so top-level
        // widgets are tried first and their children after that. Hidden dialogs are passed over,
        // which keeps one that was already answered from being taken for a new one.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *ask = qobject_cast<DangerConfirmDialog *>(top); ask && ask->isVisible())
                return ask;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *ask = top->findChild<DangerConfirmDialog *>(); ask && ask->isVisible())
                return ask;
        return nullptr;
    }

private Q_SLOTS:
    // Runs before each test row; a failed start skips that row. Profiles are answered by peer
    // while members and roles come from community, and a test may set its own profile reply
    // afterwards, as the 5000-member one does.
    void init()
    {
        QVERIFY(start());
        peer->route("POST", "/profiles/batch", Reply::json(200, kProfiles));
    }
    // The pointer is cleared before the fixture stops, so the next test cannot begin with a dialog
    // from the last one.
    void cleanup()
    {
        dialog = nullptr;
        stop();
    }

    void countAndSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        // An empty query types no keys, so this row checks the untouched list.
        QTest::newRow("everyone") << "" << QStringList{"boss", "me", "lo", "hi", "ada"};
        // Upper case against the stored "lou" shows that case is ignored.
        QTest::newRow("a username") << "LOU" << QStringList{"lo"};
        QTest::newRow("a display name") << "tea" << QStringList{"ada"};
        // Ada shows as "Ada Tea", and a display name replaces the username in the search instead
        // of adding to it.
        QTest::newRow("a username behind a display name") << "ada_x" << QStringList{};
        // "Captain" is the title shown on the row of "lo", so the search does not simply look
        // through the visible text.
        QTest::newRow("a nickname alone finds nothing") << "captain" << QStringList{};
    }
    void countAndSearch()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        MembersPage *tab = openTab(permissions::kAdministrator);
        QVERIFY(tab);
        QCOMPARE(tab->header()->countLabel(),
                 i18n::trArgs(QStringLiteral("members_unlimited_header"), {{QStringLiteral("count"), "5"}}));
        // Usernames come from the profile reply, which can arrive after the member rows. Typing
        // before this wait could search rows that have no names yet.
        QTRY_COMPARE(rowOf(tab, "lo")->subtitle, QStringLiteral("lou"));
        QCOMPARE(rowOf(tab, "lo")->title, QStringLiteral("Captain"));
        QVERIFY(rowOf(tab, "boss")->owner);
        QCOMPARE(rowOf(tab, "hi")->roles, QStringList{"Rank hi"});
        // The rows are read straight after the last key with no wait, so the filter has to be
        // applied synchronously; a delayed search would fail here.
        QTest::keyClicks(tab->searchField(), query);
        QStringList shown;
        for (const MemberRow &r : tab->rows())
            shown << r.userId;
        QCOMPARE(shown, found);
        // The empty notice must be visible exactly when the search finds nothing.
        QCOMPARE(tab->findChild<QWidget *>(QStringLiteral("members_empty"))->isVisible(), found.isEmpty());
    }

    // The viewer holds position 5. Against "lo" at 1 an administrator gets all five entries;
    // against "hi" at 9 only the role entry is left, whatever the bits allow. The lists are in
    // menu order, because the test compares order as well as content.
    void menus_data()
    {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("entries");
        const QStringList all{"nickname", "roles", "timeout", "kick", "ban"};
        QTest::newRow("administrator on a lower member") << permissions::kAdministrator << "lo" << all;
        QTest::newRow("administrator on a higher member") << permissions::kAdministrator << "hi" << QStringList{"roles"};
        QTest::newRow("the owner's row") << permissions::kAdministrator << "boss" << QStringList{};
        QTest::newRow("one's own row") << permissions::kAdministrator << "me" << QStringList{"roles"};
        QTest::newRow("time out only") << permissions::kTimeoutMembers << "lo" << QStringList{"timeout"};
        // Position -1 gives "ada" no role of her own, so she ranks below the viewer. The single
        // bit brings nickname, kick and ban, but neither roles nor timeout.
        QTest::newRow("a member without roles") << permissions::kManageMembers << "ada"
                                                << QStringList{"nickname", "kick", "ban"};
        QTest::newRow("no bits") << permissions::kSendMessages << "lo" << QStringList{};
    }
    void menus()
    {
        QFETCH(qint64, bits);
        QFETCH(QString, target);
        QFETCH(QStringList, entries);
        MembersPage *tab = openTab(bits);
        QVERIFY(tab);
        QTRY_COMPARE(rowOf(tab, target)->menu, entries);
        // openMenu gives null for a row with nothing to offer, so the menu must exist exactly when
        // entries are expected.
        QMenu *menu = tab->openMenu(target, tab->mapToGlobal(QPoint(40, 40)));
        QCOMPARE(menu != nullptr, !entries.isEmpty());
        if (!menu)
            return;
        // The opened menu is checked against the same list as the row's own field, through each
        // action's data and not its translated text. Separators carry no entry and are skipped.
        QStringList offered;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                offered << a->data().toString();
        QCOMPARE(offered, entries);
        if (entries.size() == 5)
            testsupport::saveLive(QStringLiteral("server-settings-members-menu"), dialog);
        menu->close();
    }

    // Kick and ban read in the theme's danger colour, the other entries do not; a click on the
    // kick entry asks before anything is sent.
    void kickAndBanReadRed_data()
    {
        QTest::addColumn<bool>("light");
        QTest::newRow("dark") << false;
        QTest::newRow("light") << true;
    }
    void kickAndBanReadRed()
    {
        QFETCH(bool, light);
        // The palette is set before the tab opens, and the danger colour is read after it, so both
        // the painted menu and the expected red belong to the same theme.
        testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, light));
        MembersPage *tab = openTab(permissions::kAdministrator);
        QVERIFY(tab);
        QTRY_COMPARE(rowOf(tab, "lo")->menu.size(), 5);
        QMenu *menu = tab->openMenu(QStringLiteral("lo"), tab->mapToGlobal(QPoint(40, 40)));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        const QImage shot = menu->grab().toImage();
        const QColor red = AppColors::danger();
        // Counts the pixels of one entry whose channel differences from the danger colour add up
        // to less than 60. A pixel off by 20, 20 and 10 counts (50), one off by 20 in each channel
        // does not (60). The margin lets in the softened edges of the letters.
        const auto redPixels = [&](const char *entry) {
            const QAction *action = menu->findChild<QAction *>(QStringLiteral("member_menu_") + entry);
            const QRect box = menu->actionGeometry(const_cast<QAction *>(action));
            // Action geometry is in logical pixels and the grabbed image in device pixels. At a
            // ratio of 2, a box from top 10 to bottom 29 covers image rows 20 to 59; the + 1 is
            // there because QRect's bottom is the last row inside.
            const qreal ratio = shot.devicePixelRatio();
            int near = 0;
            for (int y = int(box.top() * ratio); y < int((box.bottom() + 1) * ratio); ++y)
                for (int x = int(box.left() * ratio); x < int((box.right() + 1) * ratio); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    if (std::abs(c.red() - red.red()) + std::abs(c.green() - red.green()) +
                            std::abs(c.blue() - red.blue()) < 60)
                        ++near;
                }
            return near;
        };
        for (const char *entry : {"nickname", "roles", "timeout"})
            QVERIFY2(redPixels(entry) == 0, entry);
        for (const char *entry : {"kick", "ban"})
            QVERIFY2(redPixels(entry) > 10, entry);
        if (!light)
            testsupport::saveLive(QStringLiteral("server-settings-members-menu-danger"), menu);
        testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, light));

        // This goes through a real click on the entry, where the other kick test calls act
        // directly.
        QAction *kick = menu->findChild<QAction *>(QStringLiteral("member_menu_kick"));
        const QPoint at = menu->actionGeometry(kick).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        DangerConfirmDialog *ask = nullptr;
        QTRY_VERIFY((ask = shownConfirm()) != nullptr);
        // Nothing may be sent while the question is still open, nor after it is cancelled.
        QCOMPARE(community->count("DELETE", "/members/lo"), 0);
        ask->cancelButton()->click();
        QTest::qWait(20); // room for a kick, which must not be sent
        QCOMPARE(community->count("DELETE", "/members/lo"), 0);
    }

    void aKickAsksAndReloadsWhateverTheOutcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("kicked") << 200;
        QTest::newRow("refused: says so") << 403;
    }
    void aKickAsksAndReloadsWhateverTheOutcome()
    {
        QFETCH(int, status);
        // Both rows get the same body, so only the status separates success from refusal.
        community->route("DELETE", "/members/lo", Reply::json(status, R"({"ok":true})"));
        MembersPage *tab = openTab(permissions::kAdministrator);
        QVERIFY(tab);
        // Opening the tab has already fetched these lists, so the reload is measured as one more
        // request than now, not as a fixed total.
        const int members = community->count("GET", "/members");
        const int bans = community->count("GET", "/bans");
        // The spies are attached before the action, as a signal sent earlier would be missed.
        QSignalSpy messages(tab, &MembersPage::messageShown);
        QSignalSpy acted(tab, &MembersPage::acted);
        tab->act(QStringLiteral("lo"), QStringLiteral("kick"));
        DangerConfirmDialog *ask = nullptr;
        QTRY_VERIFY((ask = shownConfirm()) != nullptr);
        ask->confirmButton()->click();
        QTRY_COMPARE(acted.size(), 1);
        QCOMPARE(community->count("DELETE", "/members/lo"), 1);
        // Both lists are fetched again after a 403 too; only the message differs, none on success
        // and one on refusal.
        QTRY_COMPARE(community->count("GET", "/members"), members + 1);
        QTRY_COMPARE(community->count("GET", "/bans"), bans + 1);
        QCOMPARE(messages.size(), status == 200 ? 0 : 1);
    }

    void theRoleDialogSendsOneRequestPerBox()
    {
        // The gate holds back the PUT reply, which keeps the request in flight long enough to look
        // at the box in that state.
        auto gate = std::make_shared<testpeer::Gate>();
        community->route("PUT", "/members/lo/roles/r-me", Reply::json(403, R"({"error":"no"})").heldBy(gate));
        community->route("DELETE", "/members/lo/roles/r-lo", Reply::json(200, R"({"ok":true})"));
        MembersPage *tab = openTab(permissions::kAdministrator);
        QVERIFY(tab);
        tab->act(QStringLiteral("lo"), QStringLiteral("roles"));
        RoleAssignDialog *roles = nullptr;
        QTRY_VERIFY((roles = tab->findChild<RoleAssignDialog *>()) && roles->isVisible());
        // The boxes may appear after the dialog does, so the first one is waited for. The default
        // role's box is ticked and locked, because everyone holds that role.
        QTRY_VERIFY(roles->boxOf(QStringLiteral("everyone")));
        QVERIFY(roles->boxOf(QStringLiteral("everyone"))->isChecked());
        QVERIFY(!roles->boxOf(QStringLiteral("everyone"))->isEnabled());
        QVERIFY(roles->boxOf(QStringLiteral("r-lo"))->isChecked());
        QSignalSpy ended(roles, &RoleAssignDialog::changeEnded);
        // "lo" lacks this role, so ticking the box sends a PUT; the box stays disabled until the
        // reply comes.
        roles->boxOf(QStringLiteral("r-me"))->click();
        QVERIFY(!roles->boxOf(QStringLiteral("r-me"))->isEnabled());
        roles->boxOf(QStringLiteral("r-me"))->click(); // disabled: no second request
        testsupport::saveLive(QStringLiteral("server-settings-role-assign"), roles);
        gate->open();
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(!roles->boxOf(QStringLiteral("r-me"))->isChecked()); // refused: back as it was
        // Unticking a held role sends a DELETE. It is answered with 200, so the box keeps its new
        // state, unlike the refused one above.
        roles->boxOf(QStringLiteral("r-lo"))->click();
        QTRY_COMPARE(ended.size(), 2);
        QVERIFY(!roles->boxOf(QStringLiteral("r-lo"))->isChecked());
        QCOMPARE(community->count("PUT", "/members/lo/roles/r-me"), 1);
        QCOMPARE(community->count("DELETE", "/members/lo/roles/r-lo"), 1);
        // Closing must also destroy the dialog, not just hide it; the wait leaves room for a
        // deferred delete.
        roles->reject();
        QTRY_COMPARE(tab->findChildren<RoleAssignDialog *>().size(), 0);
    }

    // openTab is not used here, since it would install the five-member reply and wait for exactly
    // five rows.
    void fiveThousandMembersInOnePaintedList()
    {
        Json list = Json::array();
        // Positions run from 0 to 6, so every member has a second role as well as the default one.
        for (int i = 0; i < 5000; ++i)
            list.push_back(memberJson(("u" + std::to_string(i)).c_str(), i % 7, 0));
        community->route("GET", "/members", Reply::json(200, QByteArray::fromStdString(Json{{"members", list}}.dump())));
        peer->route("POST", "/profiles/batch", Reply::json(200, R"({"profiles":[]})"));
        dialog = open(server(QStringLiteral("me")), {900, 700}, ServerSettingsOptions{.initialTab = kMembersTab});
        auto *tab = qobject_cast<MembersPage *>(dialog->currentPage());
        QVERIFY(tab);
        QTRY_COMPARE(tab->rows().size(), 5000);
        QCOMPARE(tab->rowView()->model()->rowCount(), 5000);
        QVERIFY(tab->rowView()->viewport()->findChildren<QWidget *>().isEmpty()); // no widget per row
        testsupport::saveLive(QStringLiteral("server-settings-members"), dialog);
    }
};

VEBRIN_TEST(TestMembersPage)
#include "members_page_test.moc"
