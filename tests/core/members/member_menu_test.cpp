// A member row's menu: the getters over the viewer's flags and the row (self, owner, bot, own
// timeout), the entries in order, and the role colour parser.
#include <QtTest>

#include "core/base/json.h"
#include "core/members/member_menu.h"
#include "core/models/member.h"
#include "core/utils/permissions/permissions.h"
#include "test_registry.h"

using namespace member_menu;

// Rows and rights are written as short letter strings; a letter's presence sets the matching
// boolean, which keeps each table row on one line.
class TestMemberMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each permission bit must raise its own flag and no other, since all four are compared for
    // each row; administrator raises them all.
    void flags_data()
    {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<QString>("held"); // m members, r roles, t timeout, s server
        QTest::newRow("none") << qint64(0) << "";
        QTest::newRow("administrator holds all") << permissions::kAdministrator << "mrts";
        QTest::newRow("manage members") << permissions::kManageMembers << "m";
        QTest::newRow("manage roles") << permissions::kManageRoles << "r";
        QTest::newRow("timeout members") << permissions::kTimeoutMembers << "t";
        QTest::newRow("manage server") << permissions::kManageServer << "s";
    }
    void flags()
    {
        QFETCH(qint64, bits);
        QFETCH(QString, held);
        // `canAct` is not derived from the bits: the value passed in comes back even when `bits`
        // is 0.
        const Flags f = flagsOf(bits, true);
        QCOMPARE(f.manageMembers, held.contains('m'));
        QCOMPARE(f.manageRoles, held.contains('r'));
        QCOMPARE(f.timeOut, held.contains('t'));
        QCOMPARE(f.manageServer, held.contains('s'));
        QVERIFY(f.canAct);
    }

    // `canAct` says whether the viewer may act on this member, separately from the rights in
    // `bits`. An empty entry list means the row has no menu.
    void menus_data()
    {
        QTest::addColumn<QString>("row");   // s self, o owner, b bot, t own timeout running
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<bool>("canAct");
        QTest::addColumn<QStringList>("entries");
        const qint64 admin = permissions::kAdministrator;
        // Ending one's own timeout needs the row to be the viewer's, the owner's and timed out at
        // once; without the running timeout the entry disappears, as the next row shows.
        QTest::newRow("owner's own row, timed out")
            << "sot" << admin << false << QStringList{"profile", "roles", "end_own_timeout"};
        QTest::newRow("owner's own row") << "so" << admin << false << QStringList{"profile", "roles"};
        // "profile" does not make a menu by itself: with no other entry to offer, the list is
        // empty.
        QTest::newRow("another member, no flags") << "" << qint64(0) << true << QStringList{};
        // Losing `canAct` removes nickname, timeout, kick and ban, but "roles" remains.
        QTest::newRow("an equal rank") << "" << admin << false << QStringList{"profile", "roles"};
        QTest::newRow("a lower member, all rights")
            << "" << admin << true << QStringList{"profile", "nickname", "roles", "timeout", "kick", "ban"};
        QTest::newRow("timeout only") << "" << permissions::kTimeoutMembers << true << QStringList{"profile", "timeout"};
        // The owner's row stays closed to others even with all rights and `canAct` set.
        QTest::newRow("the owner's row, seen by an admin") << "o" << admin << true << QStringList{};
        // Removing a bot depends on the manage server right and not on `canAct`, which is false
        // here.
        QTest::newRow("a bot, manage server") << "b" << permissions::kManageServer << false
                                              << QStringList{"profile", "remove_bot"};
        // For a bot, "remove_bot" takes the place of both kick and ban.
        QTest::newRow("a bot, every right")
            << "b" << admin << true << QStringList{"profile", "nickname", "roles", "timeout", "remove_bot"};
        QTest::newRow("an equal-rank bot") << "b" << admin << false << QStringList{"profile", "roles", "remove_bot"};
        // On one's own row the actions against a member are left out, although `canAct` is true.
        QTest::newRow("own row, not the owner") << "s" << admin << true << QStringList{"profile", "roles"};
        QTest::newRow("own timeout, not the owner") << "st" << qint64(0) << false << QStringList{};
    }
    void menus()
    {
        QFETCH(QString, row);
        QFETCH(qint64, bits);
        QFETCH(bool, canAct);
        QFETCH(QStringList, entries);
        // The values are positional: self, owner, bot, timeout running. All are booleans, so
        // reordering the struct's fields would swap them without a compile error.
        const RowFacts facts{row.contains('s'), row.contains('o'), row.contains('b'), row.contains('t')};
        const Flags f = flagsOf(bits, canAct);
        // The qualifier is required: the fetched local `entries` hides the function of the same
        // name.
        QCOMPARE(member_menu::entries(facts, f), entries);
        // `hasMenu` must agree with the list for each row, or a menu could open empty.
        QCOMPARE(hasMenu(facts, f), !entries.isEmpty());
    }

    void factsOfAMember()
    {
        // Noon, five minutes before the timeout below ends, so it is still running.
        const qint64 now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        const Member owner = Member::fromJson(
            Json{{"user_id", "me"}, {"role", "owner"}, {"timed_out_until", "2026-03-01T12:05:00Z"}});
        const RowFacts f = factsOf(owner, QStringLiteral("me"), now);
        QVERIFY(f.self && f.owner && !f.bot && f.timeoutRunning);
        // Six minutes later it is 12:06, past the 12:05 end, and the same record no longer counts
        // as timed out.
        QVERIFY(!factsOf(owner, QStringLiteral("me"), now + 6 * 60 * 1000).timeoutRunning);
        // Without a known viewer no row is the viewer's own.
        QVERIFY(!factsOf(owner, std::nullopt, now).self);
        const Member bot = Member::fromJson(Json{{"user_id", "b"}, {"is_bot", true}});
        QVERIFY(factsOf(bot, QStringLiteral("me"), now).bot);
    }

    // The label key is not simply the entry's name, so a new entry needs its own mapping checked
    // here.
    void labels()
    {
        QCOMPARE(labelKey("timeout"), QStringLiteral("timeout_member"));
        QCOMPARE(labelKey("remove_bot"), QStringLiteral("bot_remove_from_server"));
        QCOMPARE(labelKey("end_own_timeout"), QStringLiteral("owner_end_own_timeout"));
        QVERIFY(isDanger("kick") && isDanger("ban") && isDanger("remove_bot"));
        QVERIFY(!isDanger("timeout") && !isDanger("profile"));
    }

    // Eight digits are read alpha first: "803498DB" is alpha 80 over 3498DB. Six digits get alpha
    // ff. A colour name such as "blue" falls back, although `QColor` itself would accept it.
    void colors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("argb"); // empty: the fallback
        QTest::newRow("#3498DB: opaque") << "#3498DB" << "#ff3498db";
        QTest::newRow("#803498DB keeps its alpha") << "#803498DB" << "#803498db";
        QTest::newRow("without #") << "3498DB" << "#ff3498db";
        QTest::newRow("blue") << "blue" << "";
        QTest::newRow("empty") << "" << "";
    }
    void colors()
    {
        QFETCH(QString, text);
        QFETCH(QString, argb);
        // This colour differs from all those expected in the table, so a fallback cannot pass for
        // a parsed value.
        const QColor fallback(0x12, 0x34, 0x56);
        const QColor got = parseColor(text, fallback);
        // `HexArgb` writes lowercase "#aarrggbb", hence the lowercase expected strings.
        QCOMPARE(got.name(QColor::HexArgb), argb.isEmpty() ? fallback.name(QColor::HexArgb) : argb);
    }
};

VEBRIN_TEST(TestMemberMenu)
#include "member_menu_test.moc"
