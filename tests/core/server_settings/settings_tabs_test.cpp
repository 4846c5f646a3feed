// The tabs of a server's settings: who sees which, in which order and group, and how the first
// selection settles.
#include <QtTest>

#include "core/server_settings/settings_tabs.h"
#include "core/utils/permissions/permissions.h"
#include "test_registry.h"

using namespace server_settings;
using namespace permissions;

namespace {
// Reducing the tabs to their ids, in list order, lets one comparison check both which tabs are
// shown and where each one stands.
QList<int> idsOf(const QList<SettingsTab> &tabs)
{
    QList<int> ids;
    for (const SettingsTab &tab : tabs)
        ids << tab.id;
    return ids;
}
// Fills in only what a selection test needs, the id and its title key; the other fields stay blank
// and the closing flag is off.
QList<SettingsTab> tabsWithIds(const QList<int> &ids)
{
    QList<SettingsTab> tabs;
    for (int id : ids)
        tabs.push_back({id, {}, tabTitleKey(id), {}, false});
    return tabs;
}
} // namespace

class TestServerSettingsTabs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows are filled by position, so each streams six conditions and then the expected ids, in
    // the order the columns are declared here. Qt Test hands the rows to visibleTabs(), which
    // fetches the values by column name.
    void visibleTabs_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<bool>("bots");
        QTest::addColumn<bool>("petReports");
        QTest::addColumn<bool>("sparks");
        QTest::addColumn<QList<int>>("ids");
        const qint64 none = 0;
        // These four ids are the floor: they appear in every row below, whatever the bits and
        // flags.
        QTest::newRow("member without bits")
            << false << none << false << true << true << false << QList<int>{9, 2, 8, 14};
        // Against the row above, pet reports are switched off and Sparks on; the one change is 12,
        // slotted in before 8 and not appended.
        QTest::newRow("member once Sparks packs loaded")
            << false << none << false << true << false << true << QList<int>{9, 2, 12, 8, 14};
        // Offgrid outweighs loaded Sparks packs: 12 is gone again and only the floor is left.
        QTest::newRow("offgrid member, Sparks loaded")
            << false << none << true << true << false << true << QList<int>{9, 2, 8, 14};
        // The owner flag alone opens general, audit log and soundboard; the rest follow the bits.
        QTest::newRow("owner flag without bits")
            << true << none << false << true << false << false << QList<int>{9, 0, 2, 15, 8, 14, 13};
        // The administrator bit stands in for the single bits and for the owner flag, so 0, 15 and
        // 13 open with owner false. Tabs 16 and 12 stay shut because they hang on pet reports and
        // Sparks, which are both off here.
        QTest::newRow("administrator") << false << kAdministrator << false << true << false << false
                                       << QList<int>{9, 0, 1, 2, 4, 10, 6, 11, 3, 15, 17, 8, 14, 13, 5};
        // The longest list: the administrator's tabs plus 16 and 12, now that their two conditions
        // hold.
        QTest::newRow("every bit, pet reports, Sparks")
            << true << kAll << false << true << true << true
            << QList<int>{9, 0, 1, 2, 4, 10, 6, 11, 3, 16, 15, 17, 12, 8, 14, 13, 5};
        // The same input as the row above except for offgrid, which takes away 16, 17, 12 and 5
        // even from an owner with every bit.
        QTest::newRow("every bit offgrid")
            << true << kAll << true << false << true << true << QList<int>{9, 0, 1, 2, 4, 10, 6, 11, 3, 15, 8, 14, 13};
        // This row and the next differ only in the bots flag, which decides whether 5 closes the
        // list.
        QTest::newRow("manage server") << false << kManageServer << false << true << false << false
                                       << QList<int>{9, 0, 2, 10, 6, 11, 15, 8, 14, 5};
        QTest::newRow("manage server, bot features off")
            << false << kManageServer << false << false << false << false << QList<int>{9, 0, 2, 10, 6, 11, 15, 8, 14};
        // Single bits each add to the floor at a fixed place: roles put 1 before 2, invites put 4
        // after it, members put 3 there.
        QTest::newRow("manage roles") << false << kManageRoles << false << true << false << false
                                      << QList<int>{9, 1, 2, 8, 14};
        QTest::newRow("create invite") << false << kCreateInvite << false << true << false << false
                                       << QList<int>{9, 2, 4, 8, 14};
        QTest::newRow("manage members") << false << kManageMembers << false << true << false << false
                                        << QList<int>{9, 2, 3, 8, 14};
        // Tab 16 needs two things at once, the message bit and reports to moderate. This row has
        // both, and the next two each lack one of them and lose the tab.
        QTest::newRow("manage messages, reports to moderate")
            << false << kManageMessages << false << true << true << false << QList<int>{9, 2, 16, 8, 14};
        QTest::newRow("manage messages, nothing to moderate")
            << false << kManageMessages << false << true << false << false << QList<int>{9, 2, 8, 14};
        QTest::newRow("reports to moderate without the bit")
            << false << kManageRoles << false << true << true << false << QList<int>{9, 1, 2, 8, 14};
        QTest::newRow("pet manager") << false << kPetManage << false << true << false << false
                                     << QList<int>{9, 2, 17, 8, 14};
        QTest::newRow("soundboard manager")
            << false << kManageSoundboard << false << true << false << false << QList<int>{9, 2, 8, 14, 13};
    }
    void visibleTabs()
    {
        QFETCH(bool, owner);
        QFETCH(qint64, bits);
        QFETCH(bool, offgrid);
        QFETCH(bool, bots);
        QFETCH(bool, petReports);
        QFETCH(bool, sparks);
        QFETCH(QList<int>, ids);
        const TabConditions conditions{.isOwner = owner,
                                       .permissions = bits,
                                       .offgrid = offgrid,
                                       .botsEnabled = bots,
                                       .petReportsToModerate = petReports,
                                       .sparksAvailable = sparks};
        QCOMPARE(idsOf(serverSettingsTabs(conditions)), ids);
    }

    // Conditions not named in the braces take the defaults of TabConditions.
    void rowsCarryTheirGroupAndTitle()
    {
        const QList<SettingsTab> tabs =
            serverSettingsTabs({.isOwner = true, .permissions = kAll, .sparksAvailable = true});
        // Groups are contiguous, in the order You, Server, Safety, Extras.
        QStringList groups;
        // A key is added only when it differs from the last one, so a group split into two runs
        // would show up twice and fail the comparison below.
        for (const SettingsTab &tab : tabs)
            if (groups.isEmpty() || groups.last() != tab.groupKey)
                groups << tab.groupKey;
        QCOMPARE(groups, (QStringList{"server_settings_group_you", "server_settings_group_server",
                                      "server_settings_group_safety", "server_settings_group_extras"}));
        for (const SettingsTab &tab : tabs) {
            // Checks both directions: the Sparks tab must be accented and no other tab may be.
            QCOMPARE(tab.accent, tab.id == kSparksTab);
            QCOMPARE(tab.labelKey, tabTitleKey(tab.id));
            QVERIFY(!tab.icon.isEmpty());
        }
        QCOMPARE(tabTitleKey(kModerationTab), QStringLiteral("settings_moderation"));
        // An id without a tab, such as 7, yields an empty key.
        QCOMPARE(tabTitleKey(7), QString());
    }

    // The rows show the order of preference: the tab asked for, then the profile (9), then the
    // first of the list. With nothing asked for and only 2 and 8 listed, the result is 2.
    void settling_data()
    {
        QTest::addColumn<int>("initial"); // -1: none asked for
        QTest::addColumn<QList<int>>("tabs");
        QTest::addColumn<int>("selected");
        QTest::newRow("no tab asked: the profile") << -1 << QList<int>{9, 2, 8, 14} << 9;
        QTest::newRow("an unlisted tab asked for is kept") << 17 << QList<int>{9, 2, 8, 14} << 17;
        QTest::newRow("a listed tab asked for") << 2 << QList<int>{9, 2, 8, 14} << 2;
        QTest::newRow("no tab asked, profile not listed: the first") << -1 << QList<int>{2, 8} << 2;
    }
    void settling()
    {
        QFETCH(int, initial);
        QFETCH(QList<int>, tabs);
        QFETCH(int, selected);
        // The data column is a plain int, so a negative value is turned into "no tab asked for"
        // here.
        TabSelection selection(initial < 0 ? std::nullopt : std::optional<int>(initial));
        selection.settle({});
        QVERIFY(!selection.settled()); // an empty list does not count
        selection.settle(tabsWithIds(tabs));
        QVERIFY(selection.settled());
        QCOMPARE(selection.selected(), selected);
        // Settled once: a later list never moves the selection.
        selection.settle(tabsWithIds({0, 1}));
        // The later list holds neither the profile nor most of the rows' tabs, so a second
        // settling would be noticed.
        QCOMPARE(selection.selected(), selected);
    }

    // Another tab chosen before the list came is held to the list like any other.
    void aTabChosenBeforeTheListMustBeListed()
    {
        TabSelection selection(17);
        // Choosing 5 gives up the request for 17 and its right to be kept unlisted. As 5 is not in
        // the list either, the profile is selected.
        selection.select(5);
        selection.settle(tabsWithIds({9, 2, 8, 14}));
        QCOMPARE(selection.selected(), 9);
    }

    // The tab asked for at the start survives a list without it, but only until another is chosen;
    // settling again must not bring it back.
    void keptTabStaysGoneOnceLeft()
    {
        TabSelection selection(kPetSettingsTab);
        const QList<SettingsTab> memberTabs = serverSettingsTabs({});
        selection.settle(memberTabs);
        // The casts give both sides of QCOMPARE the same type, which the macro requires.
        QCOMPARE(selection.selected(), int(kPetSettingsTab));
        selection.select(kMembersTab);
        selection.settle(memberTabs);
        QCOMPARE(selection.selected(), int(kMembersTab));
    }
};

VEBRIN_TEST(TestServerSettingsTabs)
#include "settings_tabs_test.moc"
