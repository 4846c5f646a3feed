// The roles tab's rules: the order shown, the roles the user may not drag, what a drop sends and
// the name a new role is made with.
#include <QtTest>

#include "core/base/json.h"
#include "core/server_settings/roles_rules.h"
#include "core/utils/permissions/permissions.h"
#include "test_registry.h"

using namespace server_settings;

namespace {
// The id doubles as the name, so a comparison by id is enough in these tests. Left-out bits mean a
// role without permissions, and `isDefault` has to be set by hand: position 0 alone does not make
// a role the default one.
Role role(const char *id, qint64 position, qint64 bits = 0, bool isDefault = false)
{
    return Role::fromJson(
        Json{{"id", id}, {"name", id}, {"position", position}, {"permissions", bits}, {"is_default", isDefault}});
}

// The server's list as it sends it: "mod" and "mod2" share a place.
QList<Role> serverRoles()
{
    // The order matters as much as the positions. "mod" comes before "mod2" at the same place 5,
    // which shows whether sorting keeps ties as sent, and "everyone" must stay first because one
    // test replaces `roles[0]`.
    return {role("everyone", 0, permissions::kViewChannel, true),
            role("mod", 5),
            role("admin", 9, permissions::kAdministrator),
            role("mod2", 5),
            role("helper", 2),
            role("top", 12)};
}

QStringList roleIdsOf(const QList<Role> &roles)
{
    QStringList ids;
    for (const Role &r : roles)
        ids << r.id();
    return ids;
}

// `held`: the ids of the user's own roles; "-" for a membership that has not loaded.
ViewerRank rankOf(const QString &held, bool owner = false)
{
    // An empty optional means the members have not loaded. That differs from `held` being "",
    // which gives a loaded membership with no roles, and the two lead to different ranks.
    std::optional<QList<Member>> members;
    if (held != QLatin1String("-")) {
        Json roles = Json::array();
        // Empty parts are skipped, so "" yields no roles rather than one with an empty id. An id
        // that is not in serverRoles() is dropped silently, so a misspelt `held` tests a user
        // without that role.
        for (const QString &id : held.split(QLatin1Char(','), Qt::SkipEmptyParts))
            for (const Role &r : serverRoles())
                if (r.id() == id)
                    roles.push_back(Json{{"id", r.id()}, {"position", r.position()}});
        // The user's roles carry only an id and a position. The administrator bit of "admin" is
        // found only in the server's role list, so the "administrator" row passes only if the rank
        // looks there.
        members = QList<Member>{Member::fromJson(Json{{"user_id", "me"}, {"roles", roles}}),
                                Member::fromJson(Json{{"user_id", "boss"}})};
    }
    // Ownership is decided by comparing the first two ids, so an owner is made by passing "me"
    // twice. The member list says nothing about who owns the server.
    return viewerRank(QStringLiteral("me"), owner ? QStringLiteral("me") : QStringLiteral("boss"), members,
                      serverRoles());
}
} // namespace

// Qt Test runs each `_data` function first and then calls the slot of the same name once per row,
// with QFETCH reading the columns by name. A renamed column or slot has to change in both places.
class TestRolesRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void order_data()
    {
        QTest::addColumn<std::optional<QStringList>>("pending");
        QTest::addColumn<QStringList>("shown");
        // With no pending order the positions decide: 12, 9, 5, 5, 2, 0. The sort must be stable,
        // or "mod" and "mod2" could swap.
        QTest::newRow("highest first, equal places keep the server's order")
            << std::optional<QStringList>() << QStringList{"top", "admin", "mod", "mod2", "helper", "everyone"};
        // A pending order wins over the positions: "helper" at 2 stands above "top" at 12, and
        // "mod2" comes before "mod".
        QTest::newRow("a pending order") << std::optional<QStringList>(
                                                QStringList{"helper", "top", "admin", "mod2", "mod", "everyone"})
                                         << QStringList{"helper", "top", "admin", "mod2", "mod", "everyone"};
        // "ghost" names no role and is skipped. The four roles left over follow as serverRoles()
        // lists them, not by position, so "everyone" at 0 comes before "top" at 12.
        QTest::newRow("roles missing from the pending order come last, in the server's order")
            << std::optional<QStringList>(QStringList{"helper", "ghost", "mod"})
            << QStringList{"helper", "mod", "everyone", "admin", "mod2", "top"};
    }
    void order()
    {
        QFETCH(std::optional<QStringList>, pending);
        QFETCH(QStringList, shown);
        QCOMPARE(roleIdsOf(displayOrder(serverRoles(), pending)), shown);
    }

    void locks_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QStringList>("locked");
        const QStringList all{"everyone", "mod", "admin", "mod2", "helper", "top"};
        // An administrator is not bound by position: "top" at 12 stays free although "admin" is
        // only at 9. The default role is locked even so, as it is for the owner.
        QTest::newRow("administrator") << "admin" << false << QStringList{"everyone"};
        QTest::newRow("owner without roles") << "" << true << QStringList{"everyone"};
        // Ownership alone settles the rank, so the owner need not wait for the members.
        QTest::newRow("owner while the membership loads") << "-" << true << QStringList{"everyone"};
        // The highest held position counts: the larger of 2 and 5 is 5. "mod", which the user
        // holds, and "mod2" at the same place are locked along with 9 and 12, and only "helper" at
        // 2 can be dragged.
        QTest::newRow("top position 5: at and above it")
            << "helper,mod" << false << QStringList{"everyone", "mod", "admin", "mod2", "top"};
        QTest::newRow("no roles: every role") << "" << false << all;
        // An unknown rank locks everything, so no drag can start before the user's place is known.
        QTest::newRow("unknown membership: every role") << "-" << false << all;
    }
    void locks()
    {
        QFETCH(QString, held);
        QFETCH(bool, owner);
        QFETCH(QStringList, locked);
        const QSet<QString> got = lockedRoleIds(serverRoles(), rankOf(held, owner));
        // Compared as sets, so the order in which the rows list the locked ids does not matter.
        QCOMPARE(got, QSet<QString>(locked.cbegin(), locked.cend()));
    }

    void aUserMissingFromTheListIsUnknown()
    {
        // The list has loaded but holds only "ada". The user is then unknown, not a member without
        // roles.
        const ViewerRank rank = viewerRank(QStringLiteral("me"), QStringLiteral("boss"),
                                           QList<Member>{Member::fromJson(Json{{"user_id", "ada"}})}, serverRoles());
        QVERIFY(!rank.known);
        // Before the members load, nothing is known either.
        QVERIFY(!viewerRank(QStringLiteral("me"), QStringLiteral("boss"), std::nullopt, serverRoles()).known);
    }

    void theDefaultRoleCanMakeEveryoneUnrestricted()
    {
        QList<Role> roles = serverRoles();
        // The member below lists no roles at all, so the administrator bit can reach the user only
        // through the default role, which applies without being listed.
        roles[0] = role("everyone", 0, permissions::kAdministrator, true);
        const ViewerRank rank = viewerRank(QStringLiteral("me"), QStringLiteral("boss"),
                                           QList<Member>{Member::fromJson(Json{{"user_id", "me"}})}, roles);
        QVERIFY(rank.known && rank.unrestricted);
    }

    void reorder_data()
    {
        // Shown: top(0) admin(1) mod(2) mod2(3) helper(4) everyone(5); the user's top is 9
        // ("admin" and above locked) unless `held` says otherwise.
        QTest::addColumn<QString>("held");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("belowId");
        // The kinds travel as ints so that the column and QCOMPARE need nothing special for the
        // enum.
        const int nothing = int(RoleMove::Kind::nothing), above = int(RoleMove::Kind::aboveYou),
                  send = int(RoleMove::Kind::send);
        // Not a role id: any text other than "admin" makes reorder() use the rank with top
        // position 9.
        const QString mine = QStringLiteral("admin-less");
        QTest::newRow("same place") << mine << 3 << 3 << nothing << "";
        // Index 5 belongs to "everyone". A drop there would put "mod2" under the default role, so
        // nothing is sent.
        QTest::newRow("last place") << mine << 3 << 5 << nothing << "";
        QTest::newRow("into the default role's place") << "admin" << 2 << 5 << nothing << "";
        // Putting "helper" at index 1 would push the locked "admin" below it. This is the one
        // refusal with a kind of its own; the others are `nothing`.
        QTest::newRow("above a locked role") << mine << 4 << 1 << above << "";
        QTest::newRow("a locked role itself") << mine << 1 << 3 << nothing << "";
        // `to` is the index after the role has been taken out. Moving "mod" from 2 to 3 gives top,
        // admin, mod2, mod, helper, everyone, so the role right below it is "helper".
        QTest::newRow("down among the unlocked") << mine << 2 << 3 << send << "helper";
        // Moving up, the role that stood at `to` slides down and becomes the one below: "helper"
        // lands at 2 and "mod" moves to 3.
        QTest::newRow("up among the unlocked") << mine << 4 << 2 << send << "mod";
        QTest::newRow("administrator to the top") << "admin" << 4 << 0 << send << "top";
        // Index 7 is past the six roles shown, so the range has to be checked before the list is
        // read.
        QTest::newRow("out of the list") << mine << 7 << 1 << nothing << "";
    }
    void reorder()
    {
        QFETCH(QString, held);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, kind);
        QFETCH(QString, belowId);
        const QList<Role> shown = displayOrder(serverRoles(), std::nullopt);
        ViewerRank rank = rankOf(held == QLatin1String("admin") ? QStringLiteral("admin") : QString());
        // The rank is set directly here: known, not unrestricted, top position 9. That locks
        // "top", "admin" and the default role and leaves indexes 2 to 4 free.
        if (held != QLatin1String("admin"))
            rank = ViewerRank{true, false, 9};
        const RoleMove move = reorderRoles(shown, lockedRoleIds(shown, rank), from, to);
        QCOMPARE(int(move.kind), kind);
        QCOMPARE(move.belowId, belowId);
        // Only a `send` carries an order, and it is the whole list with the moved role already at
        // `to`. For the other kinds both the order and `belowId` stay empty.
        if (move.kind == RoleMove::Kind::send) {
            QCOMPARE(move.roleId, shown.at(from).id());
            QCOMPARE(move.order.at(to), move.roleId);
            QCOMPARE(move.order.size(), shown.size());
        } else {
            QVERIFY(move.order.isEmpty());
        }
    }

    void neverBelowTheDefaultRole()
    {
        // A role the server placed under the default one: nothing may be dropped beside it.
        QList<Role> shown = displayOrder(serverRoles(), std::nullopt);
        // "stray" becomes index 6, right after "everyone" at 5. It is not the default role and the
        // rank is unrestricted, so it is not locked.
        shown.append(role("stray", -1));
        const QSet<QString> locked = lockedRoleIds(shown, ViewerRank{true, true, 0});
        // Taking "mod" out moves "everyone" up to 4, so index 5 would lie between it and "stray".
        // A check for the last place alone would let this drop through.
        QCOMPARE(int(reorderRoles(shown, locked, 2, 5).kind), int(RoleMove::Kind::nothing));
        // The way out stays open: "stray" lands at 4, above the default role, and "helper" slides
        // down to 5 below it.
        const RoleMove up = reorderRoles(shown, locked, 6, 4);
        QCOMPARE(int(up.kind), int(RoleMove::Kind::send));
        QCOMPARE(up.belowId, QStringLiteral("helper"));
    }

    void createName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("sent");
        // A name of blanks gives no value at all rather than an empty string, so the caller can
        // tell that there is nothing to create.
        QTest::newRow("blank") << "   \t" << std::optional<QString>();
        QTest::newRow("empty") << "" << std::optional<QString>();
        QTest::newRow("trimmed") << "  Helpers " << std::optional<QString>(QStringLiteral("Helpers"));
    }
    void createName()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, sent);
        QCOMPARE(roleNameToCreate(typed), sent);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output must be included below it or its
// meta-object code is not compiled in.
VEBRIN_TEST(TestRolesRules)
#include "roles_rules_test.moc"
