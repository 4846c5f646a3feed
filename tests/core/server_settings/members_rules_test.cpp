// The members tab's rules: what bits allow, which entries a member's menu offers, the search
// (display names and usernames, never nicknames) and the name dialogs show.
#include <QtTest>

#include "core/base/json.h"
#include "core/server_settings/members_rules.h"
#include "core/utils/permissions/member_rank.h"
#include "core/utils/permissions/permissions.h"
#include "test_registry.h"

using namespace server_settings;
using namespace permissions;

namespace {
// Builds members from just the JSON keys a case needs and runs the member rules over them. The
// menu test goes the whole way: top positions are worked out from the list, compared to see
// whether the viewer outranks the target, then combined with the viewer's permission bits into
// menu entries. Search and shown name work on the profile alone, with nicknames put in to prove
// that they are ignored. A key left out matters as much as one set, since a missing role, profile
// or list entry each has its own outcome.
Member member(const char *id, int top, const Json &profile = Json(), const char *nickname = nullptr,
              bool owner = false)
{
    Json m{{"user_id", id}};
    // A negative top leaves the roles key out, which gives a member without roles, not one at
    // position -1.
    if (top >= 0)
        m["roles"] = Json::array({Json{{"id", std::string("r") + id}, {"position", top}}});
    if (!profile.is_null())
        m["profile"] = profile;
    if (nickname)
        m["nickname"] = nickname;
    if (owner)
        m["role"] = "owner";
    return Member::fromJson(m);
}
} // namespace

class TestMembersRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menus_data()
    {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("me");
        QTest::addColumn<QStringList>("entries");
        // Members: owner "o" (marked), "me" at 5, "lo" at 1, "hi" at 9, "ghost" not in the list.
        const QStringList all{"nickname", "roles", "timeout", "kick", "ban"};
        QTest::newRow("administrator on a lower member") << kAdministrator << "lo" << "me" << all;
        // Nickname, kick and ban come together with this bit, while timeout and roles each need
        // their own.
        QTest::newRow("manage members on a lower member")
            << kManageMembers << "lo" << "me" << QStringList{"nickname", "kick", "ban"};
        QTest::newRow("time out only") << kTimeoutMembers << "lo" << "me" << QStringList{"timeout"};
        // Rank guards the moderation entries but not roles, so "hi" at 9 still gets that entry
        // from a viewer at 5.
        QTest::newRow("manage roles only, on a higher member") << kManageRoles << "hi" << "me" << QStringList{"roles"};
        QTest::newRow("a higher member: roles only") << kAdministrator << "hi" << "me" << QStringList{"roles"};
        QTest::newRow("own row: roles only") << kAdministrator << "me" << "me" << QStringList{"roles"};
        QTest::newRow("own row without manage roles") << kManageMembers << "me" << "me" << QStringList{};
        // The owner's row stays empty even for an administrator. The next row is the exception:
        // owners looking at themselves still get roles.
        QTest::newRow("the owner's row: nothing") << kAdministrator << "o" << "me" << QStringList{};
        QTest::newRow("the owner's own row") << kAll << "o" << "o" << QStringList{"roles"};
        QTest::newRow("the owner on a higher role") << kAll << "hi" << "o" << all;
        QTest::newRow("an unknown rank: no moderation") << kAdministrator << "ghost" << "me" << QStringList{"roles"};
        QTest::newRow("the owner on an unknown rank") << kAll << "ghost" << "o" << all;
        QTest::newRow("no bits") << qint64(kSendMessages) << "lo" << "me" << QStringList{};
    }
    void menus()
    {
        QFETCH(qint64, bits);
        QFETCH(QString, target);
        QFETCH(QString, me);
        QFETCH(QStringList, entries);
        // The owner has no role at all here, so the rank over "hi" at 9 has to come from being the
        // owner and not from a position.
        const QList<Member> members{member("o", -1, Json(), nullptr, true), member("me", 5), member("lo", 1),
                                    member("hi", 9)};
        // Worked out from the list alone, so "ghost" has no entry in it even though the member
        // built below carries a role at position 0.
        const QHash<QString, qint64> top = topPositionsOfMembers(members);
        // The search result is dereferenced directly, so a new row's target must be "ghost" or one
        // of the four ids above.
        const Member shown = target == QLatin1String("ghost") ? member("ghost", 0)
                             : *std::find_if(members.cbegin(), members.cend(),
                                             [&](const Member &m) { return m.userId() == target; });
        const bool outranks = outranksMember(shown, QStringLiteral("o"), top, me);
        QCOMPARE(memberMenuEntries(moderationCaps(bits), shown.isOwner(), target == me, outranks), entries);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        // Positions in the member list built in search(), not user ids.
        QTest::addColumn<QList<int>>("found");
        QTest::newRow("everyone for an empty query") << "" << QList<int>{0, 1, 2, 3, 4};
        // Matching ignores case: "tea" finds "Tea Ada".
        QTest::newRow("a display name") << "tea" << QList<int>{0};
        QTest::newRow("a username when no display name") << "bob_" << QList<int>{1};
        // Members 1, 2 and 4 all have a nickname starting with Captain, and none of them is found
        // by it.
        QTest::newRow("a nickname alone finds nothing") << "captain" << QList<int>{};
        QTest::newRow("a username behind a display name is not searched") << "ada_" << QList<int>{};
        // Member 4 has the same text as display name and nickname. It is then treated as a
        // nickname, so the search passes over it and uses the username, as the next row shows.
        QTest::newRow("a nickname shown as the display name") << "three" << QList<int>{};
        QTest::newRow("the username behind a nickname") << "cap_u" << QList<int>{4};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, found);
        const QList<Member> members{member("a", 1, Json{{"id", "a"}, {"username", "ada_x"}, {"display_name", "Tea Ada"}}),
                                    member("b", 1, Json{{"id", "b"}, {"username", "bob_y"}}, "Captain"),
                                    member("c", 1, Json(), "Captain Two"), member("d", 1, Json{{"id", "d"}, {"username", "dee"}}),
                                    member("e", 1, Json{{"id", "e"}, {"username", "cap_u"}, {"display_name", "Captain Three"}},
                                           "Captain Three")};
        QCOMPARE(matchingMembers(members, query), found);
    }

    void shownName()
    {
        QCOMPARE(memberShownName(member("a", 1, Json{{"id", "a"}, {"username", "ada"}, {"display_name", "Ada"}}, "Nick")),
                 QStringLiteral("Ada"));
        QCOMPARE(memberShownName(member("b", 1, Json{{"id", "b"}, {"username", "bob"}})), QStringLiteral("bob"));
        // Without a profile there is neither a display name nor a username, which leaves the fixed
        // word.
        QCOMPARE(memberShownName(member("c", 1)), QStringLiteral("User"));
    }
};

VEBRIN_TEST(TestMembersRules)
#include "members_rules_test.moc"
