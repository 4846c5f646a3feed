// Who outranks whom: the top role position of each member and the one rule of moderation menus.
#include <QtTest>

#include "core/base/json.h"
#include "core/models/member.h"
#include "core/utils/permissions/member_rank.h"
#include "test_registry.h"

using namespace permissions;

class TestMemberRank : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void topPositions()
    {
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
        QVERIFY(!top.contains("d"));
    }

    void rule_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("targetTop"); // -2: unknown
        QTest::addColumn<QString>("self");
        QTest::addColumn<int>("selfTop");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("1: empty target") << "o" << "" << 1 << "me" << 5 << false;
        QTest::newRow("2: the owner as target") << "o" << "o" << -2 << "me" << 5 << false;
        QTest::newRow("2: the owner on themselves") << "o" << "o" << -2 << "o" << -2 << false;
        QTest::newRow("3: oneself") << "o" << "me" << 1 << "me" << 5 << false;
        QTest::newRow("4: the owner, ranks unknown") << "o" << "t" << -2 << "o" << -2 << true;
        QTest::newRow("4: the owner over a higher role") << "o" << "t" << 9 << "o" << -1 << true;
        QTest::newRow("5: equal positions") << "o" << "t" << 5 << "me" << 5 << false;
        QTest::newRow("5: a higher target") << "o" << "t" << 6 << "me" << 5 << false;
        QTest::newRow("5: both without roles") << "o" << "t" << -1 << "me" << -1 << false;
        QTest::newRow("6: a lower target") << "o" << "t" << 4 << "me" << 5 << true;
        QTest::newRow("6: a target without roles") << "o" << "t" << -1 << "me" << 0 << true;
        QTest::newRow("unknown target, not the owner") << "o" << "t" << -2 << "me" << 5 << false;
        QTest::newRow("unknown self, not the owner") << "o" << "t" << 1 << "me" << -2 << false;
        QTest::newRow("no owner known") << "" << "t" << 1 << "me" << 5 << true;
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
        const auto rank = [](int top) { return top == -2 ? std::nullopt : std::optional<qint64>(top); };
        QCOMPARE(canActOnMember(owner, target, rank(targetTop), self, rank(selfTop)), allowed);
        QHash<QString, qint64> map;
        if (targetTop != -2 && !target.isEmpty())
            map.insert(target, targetTop);
        if (selfTop != -2 && !self.isEmpty())
            map.insert(self, selfTop);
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
        QTest::newRow("owner on someone unknown") << "o" << "ghost" << true;
        QTest::newRow("nobody on the owner") << "hi" << "o" << false;
        QTest::newRow("nobody on oneself") << "hi" << "hi" << false;
    }
    void overAMap()
    {
        QFETCH(QString, self);
        QFETCH(QString, target);
        QFETCH(bool, allowed);
        const QHash<QString, qint64> positions{{"o", 9}, {"hi", 5}, {"hi2", 5}, {"lo", 1}, {"none", -1}};
        QCOMPARE(canActOnMember(self, QStringLiteral("o"), positions, target), allowed);
    }
};

VEBRIN_TEST(TestMemberRank)
#include "member_rank_test.moc"
