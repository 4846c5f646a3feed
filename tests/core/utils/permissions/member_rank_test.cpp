// Who outranks whom: the top role position of each member and the one rule of moderation menus.
#include <QtTest>

#include "core/base/json.h"
#include "core/models/member.h"
#include "core/utils/permissions/member_rank.h"
#include "test_registry.h"

using namespace permissions;

// Covers the moderation rule at several levels: the tops computed from roles, the rule on bare
// values, the rule over a map and the ladder built from a member list. Two of the tests also check
// that different entry points give the same answer.
class TestMemberRank : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void topPositions()
    {
        // Member a has positions 9, 3 and 7, but the 9 belongs to the default role, so the top is
        // 7. Member b has the default role alone and c has no roles at all; both come out as -1.
        const Json list = Json::array(
            {Json{{"user_id", "a"},
                  {"roles", Json::array({Json{{"id", "e"}, {"position", 9}, {"is_default", true}},
                                         Json{{"id", "m"}, {"position", 3}}, Json{{"id", "h"}, {"position", 7}}})}},
             Json{{"user_id", "b"}, {"roles", Json::array({Json{{"id", "e"}, {"position", 0}, {"is_default", true}}})}},
             Json{{"user_id", "c"}}});
        QList<Member> members;
        for (const Json &m : list)
            members << Member::fromJson(m);
        const QHash<QString, qint64> top = topPositionsOfMembers(members);
        QCOMPARE(top.value("a"), qint64(7));
        QCOMPARE(top.value("b"), qint64(-1));
        QCOMPARE(top.value("c"), qint64(-1));
        // Two states must stay apart: -1 is a known member without counting roles, while a missing
        // entry means that the rank is unknown.
        QVERIFY(!top.contains("d"));
    }

    // The numbers in the row names give the order in which the conditions decide. An earlier one
    // wins, so the owner is refused on themselves by 2 before 4 would allow it.
    void rule_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("target");
        // -2 can stand for unknown because a computed top does not go below -1.
        QTest::addColumn<int>("targetTop"); // -2: unknown
        QTest::addColumn<QString>("self");
        QTest::addColumn<int>("selfTop");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("1: empty target") << "o" << "" << 1 << "me" << 5 << false;
        QTest::newRow("2: the owner as target") << "o" << "o" << -2 << "me" << 5 << false;
        QTest::newRow("2: the owner on themselves") << "o" << "o" << -2 << "o" << -2 << false;
        QTest::newRow("3: oneself") << "o" << "me" << 1 << "me" << 5 << false;
        // The owner needs no ranks, so members whose roles are still unknown can be acted on.
        QTest::newRow("4: the owner, ranks unknown") << "o" << "t" << -2 << "o" << -2 << true;
        QTest::newRow("4: the owner over a higher role") << "o" << "t" << 9 << "o" << -1 << true;
        QTest::newRow("5: equal positions") << "o" << "t" << 5 << "me" << 5 << false;
        QTest::newRow("5: a higher target") << "o" << "t" << 6 << "me" << 5 << false;
        QTest::newRow("5: both without roles") << "o" << "t" << -1 << "me" << -1 << false;
        QTest::newRow("6: a lower target") << "o" << "t" << 4 << "me" << 5 << true;
        // Position 0 is a real role and lies above the -1 of a member without one.
        QTest::newRow("6: a target without roles") << "o" << "t" << -1 << "me" << 0 << true;
        QTest::newRow("unknown target, not the owner") << "o" << "t" << -2 << "me" << 5 << false;
        QTest::newRow("unknown self, not the owner") << "o" << "t" << 1 << "me" << -2 << false;
        // An empty owner does not block the rule; the ranks decide, here 1 against 5.
        QTest::newRow("no owner known") << "" << "t" << 1 << "me" << 5 << true;
        // Refused although 5 is above 1: without a user there is nobody whose rank could count.
        QTest::newRow("nobody signed in") << "o" << "t" << 1 << "" << 5 << false;
    }
    void rule()
    {
        QFETCH(QString, owner);
        QFETCH(QString, target);
        QFETCH(int, targetTop);
        QFETCH(QString, self);
        QFETCH(int, selfTop);
        QFETCH(bool, allowed);
        // Turns the table's -2 into an empty optional, the form in which the rule takes an unknown
        // rank.
        const auto rank = [](int top) { return top == -2 ? std::nullopt : std::optional<qint64>(top); };
        QCOMPARE(canActOnMember(owner, target, rank(targetTop), self, rank(selfTop)), allowed);
        // The same case again through the map overload, where unknown is expressed by leaving the
        // entry out.
        QHash<QString, qint64> map;
        if (targetTop != -2 && !target.isEmpty())
            map.insert(target, targetTop);
        if (selfTop != -2 && !self.isEmpty())
            map.insert(self, selfTop);
        // The two overloads take their ids in different orders: owner, target and self above,
        // self, owner and target here. All are strings, so a swapped pair would still compile.
        QCOMPARE(canActOnMember(self, owner, map, target), allowed);
    }

    void overAMap_data()
    {
        QTest::addColumn<QString>("self");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("allowed");
        // owner "o"; positions: o 9, hi 5, lo 1, none -1; "ghost" unknown.
        QTest::newRow("higher on lower") << "hi" << "lo" << true;
        QTest::newRow("lower on higher") << "lo" << "hi" << false;
        QTest::newRow("equal ranks") << "hi" << "hi2" << false;
        QTest::newRow("on a member without roles") << "lo" << "none" << true;
        QTest::newRow("unknown target") << "hi" << "ghost" << false;
        QTest::newRow("unknown self") << "ghost" << "lo" << false;
        QTest::newRow("owner on anyone") << "o" << "hi" << true;
        // The ghost has no entry in the map, yet the owner is allowed, because the owner check
        // comes before any rank lookup.
        QTest::newRow("owner on someone unknown") << "o" << "ghost" << true;
        QTest::newRow("nobody on the owner") << "hi" << "o" << false;
        QTest::newRow("nobody on oneself") << "hi" << "hi" << false;
    }
    void overAMap()
    {
        QFETCH(QString, self);
        QFETCH(QString, target);
        QFETCH(bool, allowed);
        // hi and hi2 share position 5 for the equal case. ghost is left out on purpose, since a
        // missing key is what makes a member unknown.
        const QHash<QString, qint64> positions{{"o", 9}, {"hi", 5}, {"hi2", 5}, {"lo", 1}, {"none", -1}};
        QCOMPARE(canActOnMember(self, QStringLiteral("o"), positions, target), allowed);
    }

    // A member's "roles" as received: the default role never counts, a missing position is 0, a
    // real position is cut toward zero and what is not a role map is skipped.
    void topOfRoleMaps_data()
    {
        QTest::addColumn<QString>("roles");
        QTest::addColumn<qint64>("top");
        QTest::newRow("absent") << "null" << qint64(-1);
        QTest::newRow("empty") << "[]" << qint64(-1);
        QTest::newRow("only the default role") << R"([{"position":4,"is_default":true}])" << qint64(-1);
        // A role without a position still counts, as 0, so its holder ranks above a member with no
        // roles.
        QTest::newRow("no position counts as 0") << R"([{"id":"r"}])" << qint64(0);
        // 3.9 becomes 3, which is still above the other role's 2.
        QTest::newRow("3.9 as 3") << R"([{"position":3.9},{"position":2}])" << qint64(3);
        QTest::newRow("default above the rest") << R"([{"position":9,"is_default":true},{"position":1}])" << qint64(1);
        QTest::newRow("non-maps skipped") << R"([5,"x",{"position":2}])" << qint64(2);
        // The map's own position of 7 must not be picked up: a value that is not a list counts as
        // no roles.
        QTest::newRow("not a list") << R"({"position":7})" << qint64(-1);
    }
    void topOfRoleMaps()
    {
        QFETCH(QString, roles);
        QFETCH(qint64, top);
        QCOMPARE(topPositionOfRoleMaps(Json::parse(roles.toStdString())), top);
    }

    void highest()
    {
        QCOMPARE(highestRolePosition({}), qint64(-1));
        QCOMPARE(highestRolePosition({-1, 4, 2}), qint64(4));
        // -1 is also the floor: a position of -3 cannot place a member below those without roles.
        QCOMPARE(highestRolePosition({-3}), qint64(-1));
    }

    // The ladder of a whole list, then the rule for each row: owner, self, equal tops, no roles.
    void ladder_data()
    {
        QTest::addColumn<QString>("self");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("allowed");
        // o owns the server with no role; hi and hi2 top at 5, lo at 1, none only the default role.
        QTest::newRow("owner over a higher role") << "o" << "hi" << true;
        QTest::newRow("owner on themself") << "o" << "o" << false;
        QTest::newRow("nobody on the owner") << "hi" << "o" << false;
        QTest::newRow("self") << "hi" << "hi" << false;
        QTest::newRow("equal tops") << "hi" << "hi2" << false;
        QTest::newRow("higher on lower") << "hi" << "lo" << true;
        QTest::newRow("lower on higher") << "lo" << "hi" << false;
        QTest::newRow("position 0 and up over -1") << "lo" << "none" << true;
        QTest::newRow("-1 on -1") << "none" << "none2" << false;
        // Somebody missing from the list has no known rank, so even lo at 1 is refused.
        QTest::newRow("self absent from the list") << "ghost" << "lo" << false;
        QTest::newRow("signed out") << "" << "lo" << false;
    }
    void ladder()
    {
        QFETCH(QString, self);
        QFETCH(QString, target);
        QFETCH(bool, allowed);
        // Ownership is given by the separate "role" text, not by an entry in "roles", so an owner
        // can have no counting role.
        const auto member = [](const char *id, Json roles, bool owner = false) {
            Json m{{"user_id", id}, {"roles", std::move(roles)}};
            if (owner)
                m["role"] = "owner";
            return Member::fromJson(m);
        };
        const Json base = Json{{"id", "e"}, {"position", 0}, {"is_default", true}};
        // The tops are o -1, hi 5, hi2 5, lo 1, none -1 and none2 -1. The owner therefore acts on
        // hi purely as owner, not by rank. none and none2 reach -1 in two ways: the default role
        // alone and an empty list.
        const QList<Member> members{member("o", Json::array({base}), true),
                                    member("hi", Json::array({base, Json{{"id", "h"}, {"position", 5}}})),
                                    member("hi2", Json::array({Json{{"id", "h"}, {"position", 5}}})),
                                    member("lo", Json::array({Json{{"id", "l"}, {"position", 1}}})),
                                    member("none", Json::array({base})), member("none2", Json::array())};
        // An empty self in the table means signed out and is passed as no id at all.
        const ModerationLadder ladder =
            ModerationLadder::of(members, self.isEmpty() ? std::nullopt : std::optional<QString>(self));
        // The ladder finds the owner in the list itself; nobody passes the id in.
        QCOMPARE(ladder.ownerId(), std::optional<QString>(QStringLiteral("o")));
        // Points into members, which stays unchanged for the rest of the test, so the pointer
        // remains valid.
        const Member *row = nullptr;
        for (const Member &m : members)
            if (m.userId() == target)
                row = &m;
        // Stops before the dereference below if a data row names a target that is not in the list.
        QVERIFY(row);
        QCOMPARE(ladder.canActOn(*row), allowed);
        // The ladder and the map rule answer alike.
        QCOMPARE(canActOnMember(self, QStringLiteral("o"), topPositionsOfMembers(members), target), allowed);
    }

    void ladderWithoutOwner()
    {
        const QList<Member> members{
            Member::fromJson(Json{{"user_id", "a"}, {"roles", Json::array({Json{{"id", "r"}, {"position", 2}}})}}),
            Member::fromJson(Json{{"user_id", "b"}, {"roles", Json::array({Json{{"id", "r"}, {"position", 3}}})}})};
        const ModerationLadder ladder = ModerationLadder::of(members, QStringLiteral("a"));
        QVERIFY(!ladder.ownerId());
        QCOMPARE(ladder.selfTop(), std::optional<qint64>(2));
        // With no owner the ranks alone decide: a tops at 2 and cannot act on b at 3, while the
        // next line shows that the reverse is allowed.
        QVERIFY(!ladder.canActOn(members.at(1)));
        QVERIFY(ModerationLadder::of(members, QStringLiteral("b")).canActOn(members.at(0)));
    }

    // The list restricts only when it has entries: an absent list and an empty one both allow any
    // target that is not empty.
    void moderatable_data()
    {
        QTest::addColumn<bool>("hasList");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("empty target") << true << QStringList{"a"} << "" << false;
        // An empty target is refused even where an absent list would allow anyone, so that check
        // has to come first.
        QTest::newRow("empty target, no list") << false << QStringList{} << "" << false;
        QTest::newRow("absent list") << false << QStringList{} << "a" << true;
        QTest::newRow("empty list") << true << QStringList{} << "a" << true;
        QTest::newRow("listed") << true << QStringList{"b", "a"} << "a" << true;
        QTest::newRow("not listed") << true << QStringList{"b"} << "a" << false;
    }
    void moderatable()
    {
        QFETCH(bool, hasList);
        QFETCH(QStringList, ids);
        QFETCH(QString, target);
        QFETCH(bool, allowed);
        // Without hasList the ids are ignored and no list is passed, which keeps absent apart from
        // empty.
        QCOMPARE(canModerateMember(hasList ? std::optional<QStringList>(ids) : std::nullopt, target), allowed);
    }

    // The inputs run muted, deafened, but the expected lifts run timeout, deafen, mute. In the
    // muted row the single true result is therefore the last column.
    void selfLifts_data()
    {
        QTest::addColumn<bool>("ownerOnSelf");
        QTest::addColumn<int>("timeoutLeftS"); // 0: none; negative: ended that long ago
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("deafened");
        QTest::addColumn<bool>("timeout");
        QTest::addColumn<bool>("deafen");
        QTest::addColumn<bool>("mute");
        // A running timeout, a mute and a deafen are all present, and still nothing is offered,
        // because the first flag is false.
        QTest::newRow("not the owner's own") << false << 60 << true << true << false << false << false;
        QTest::newRow("running timeout") << true << 60 << false << false << true << false << false;
        // A timeout that ended one second ago is still present as a value, but it no longer gives
        // anything to lift.
        QTest::newRow("ended timeout") << true << -1 << false << false << false << false << false;
        QTest::newRow("no timeout, muted") << true << 0 << true << false << false << false << true;
        QTest::newRow("no timeout, deafened") << true << 0 << false << true << false << true << false;
    }
    void selfLifts()
    {
        QFETCH(bool, ownerOnSelf);
        QFETCH(int, timeoutLeftS);
        QFETCH(bool, muted);
        QFETCH(bool, deafened);
        QFETCH(bool, timeout);
        QFETCH(bool, deafen);
        QFETCH(bool, mute);
        // A fixed time handed in as an argument, so the running and ended rows do not depend on
        // the clock of the machine.
        const qint64 now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        std::optional<MemberTimeout> running;
        // With 0 the optional stays empty; other values give an end that many seconds after now,
        // or before it when negative.
        if (timeoutLeftS != 0)
            running = MemberTimeout(QDateTime::fromMSecsSinceEpoch(now + timeoutLeftS * 1000, Qt::UTC), {});
        // The extra parentheses keep the macro from splitting its argument at the commas inside
        // the braces.
        QCOMPARE(ownerSelfLifts(ownerOnSelf, running, now, muted, deafened), (SelfLifts{timeout, deafen, mute}));
    }
};

VEBRIN_TEST(TestMemberRank)
#include "member_rank_test.moc"
