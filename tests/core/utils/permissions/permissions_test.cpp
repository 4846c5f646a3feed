// Permission bits: effective bits, mention patterns, names and the catalogues.
#include <QTemporaryDir>
#include <QtTest>

#include "await.h"
#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/l10n/translations.h"
#include "core/models/member.h"
#include "core/services/app_mode.h"
#include "core/utils/permissions/permissions.h"
#include "test_registry.h"

using namespace permissions;

// Checks the permission bits and the texts shown for them. Expected names are in English, so these
// tests depend on the language state that init() resets.
class TestPermissions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so a language left set by a
    // test that stopped early does not reach the next one.
    void init() { i18n::resetForTesting(); }

    void effectiveBits_data()
    {
        // `roles`: the member record's own roles; `defaults` and `others`: the server's role list,
        // its default roles and the ones the member was not given.
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("hasMember");
        QTest::addColumn<QList<qint64>>("roles");
        QTest::addColumn<QList<qint64>>("defaults");
        QTest::addColumn<QList<qint64>>("others");
        QTest::addColumn<qint64>("bits");
        const QList<qint64> none;
        QTest::newRow("owner without roles") << true << true << none << none << none << kAll;
        // An owner gets everything even with a null member, so full rights do not wait for the
        // member list to load.
        QTest::newRow("owner while members and roles load") << true << false << none << none << none << kAll;
        QTest::newRow("no member") << false << false << none << none << none << qint64(0);
        // The default role is granted through membership: without a member record its 0x3 is not
        // handed out.
        QTest::newRow("missing member, default role listed")
            << false << false << none << QList<qint64>{0x3} << none << qint64(0);
        QTest::newRow("no roles") << false << true << none << none << none << qint64(0);
        // 0x1 | 0x2 | 0x1000 gives 0x1003. The manage-server bit of a role the member was not
        // given must not show up in it.
        QTest::newRow("default role only") << false << true << none << QList<qint64>{0x1 | 0x2 | 0x1000}
                                           << QList<qint64>{kManageServer} << qint64(0x1003);
        // The member's own 0x2000 joined with the default role's 0x3 gives 0x2003, although the
        // default role is absent from the member's own list.
        QTest::newRow("default and own roles") << false << true << QList<qint64>{0x2000} << QList<qint64>{0x3}
                                               << QList<qint64>{kManageRoles} << qint64(0x2003);
        // The administrator bit expands to all permissions even when it comes from the default
        // role.
        QTest::newRow("default role holding the administrator bit")
            << false << true << none << QList<qint64>{kAdministrator} << none << kAll;
        // 0x1 appears in two roles. Joining the bits gives 0x2003, whereas adding the numbers
        // would give 0x2004.
        QTest::newRow("union") << false << true << QList<qint64>{0x1, 0x2 | 0x2000, 0x1} << none << none
                               << qint64(0x2003);
        QTest::newRow("administrator alone") << false << true << QList<qint64>{kAdministrator} << none << none << kAll;
        QTest::newRow("administrator among others")
            << false << true << QList<qint64>{0x1, 0x40 | 0x8} << QList<qint64>{0x1} << none << kAll;
    }
    void effectiveBits()
    {
        QFETCH(bool, owner);
        QFETCH(bool, hasMember);
        QFETCH(QList<qint64>, roles);
        QFETCH(QList<qint64>, defaults);
        QFETCH(QList<qint64>, others);
        QFETCH(qint64, bits);
        Json roleList = Json::array();
        // The ids r0, r1 and so on come from the current list size, so roles with equal bits still
        // have different ids.
        for (qint64 r : roles)
            roleList.push_back({{"id", "r" + std::to_string(roleList.size())}, {"name", "r"}, {"permissions", r}});
        const Member member = Member::fromJson({{"user_id", "u1"}, {"roles", roleList}});
        // Default roles are marked with is_default and the others are not. That flag is what lets
        // the first group count for a member who does not list them.
        QList<Role> serverRoles;
        for (qint64 r : defaults)
            serverRoles << Role::fromJson({{"id", "d" + std::to_string(serverRoles.size())},
                                           {"name", "everyone"},
                                           {"permissions", r},
                                           {"is_default", true}});
        for (qint64 r : others)
            serverRoles << Role::fromJson(
                {{"id", "o" + std::to_string(serverRoles.size())}, {"name", "o"}, {"permissions", r}});
        // The member object is built in every row, but a null pointer is passed where the row says
        // that no record exists.
        QCOMPARE(effectiveMemberPermissions(owner, hasMember ? &member : nullptr, serverRoles), bits);
    }

    void mentionPatterns()
    {
        const Member member = Member::fromJson(
            {{"user_id", "u1"}, {"roles", {{{"id", "a"}, {"name", "Mods"}}, {{"id", "b"}, {"name", ""}}}}});
        // Without a nickname the username comes first. Texts are lower-cased, and the role with an
        // empty name adds no pattern.
        QCOMPARE(buildMentionPatterns(&member, QStringLiteral("Ann")), (QStringList{"ann", "mods"}));
        // Order nickname, username, roles; repeats and empty texts left out.
        const Member nick = Member::fromJson(
            {{"user_id", "u1"},
             {"nickname", "ANNIE"},
             {"roles",
              {{{"id", "a"}, {"name", "annie"}}, {{"id", "b"}, {"name", "Ann"}}, {{"id", "c"}, {"name", "Team"}}}}});
        // ANNIE gives annie and the username gives ann. The roles annie and Ann repeat these after
        // lower-casing and are dropped, so only team is added.
        QCOMPARE(buildMentionPatterns(&nick, QStringLiteral("ann")), (QStringList{"annie", "ann", "team"}));
        // Neither a null member nor an empty username is an error; the result is simply empty.
        QCOMPARE(buildMentionPatterns(nullptr, QString()), QStringList());
    }

    void names()
    {
        QCOMPARE(permissionName(kUseCamera), QStringLiteral("Use camera"));
        QCOMPARE(permissionName(kManageEmojiPolicy), QStringLiteral("Manage Emoji Policy"));
        QCOMPARE(permissionName(kPetFeed), QStringLiteral("Feed pets"));
        // A bit without a name falls back to its index: 0x4000000 is 1 shifted left by 26.
        QCOMPARE(permissionName(0x4000000), QStringLiteral("#26"));
        // With no bit set there is no index, which shows as -1.
        QCOMPARE(permissionName(0), QStringLiteral("#-1"));
        // Two named bits together are not a permission of their own, so the fallback applies, with
        // the index of the highest set bit: 1 for 0x3.
        QCOMPARE(permissionName(0x3), QStringLiteral("#1"));

        QCOMPARE(permissionNames(0), QStringList());
        // Unlike permissionName, the list form leaves unknown bits out instead of giving them a
        // number.
        QCOMPARE(permissionNames(0x4000000), QStringList());
        const QStringList all = permissionNames(kAll);
        QCOMPARE(all.size(), 26);
        QCOMPARE(all.first(), QStringLiteral("Administrator"));
        QCOMPARE(all.last(), QStringLiteral("Summon pets"));
        // Catalogue order, not bit order.
        QCOMPARE(permissionNames(kViewChannel | kManageServer), (QStringList{"Manage server", "View channels"}));
    }

    void namesFollowTheLanguage()
    {
        // The German table holds a single key, so the same test covers both a translated name and
        // one that is missing from the table.
        i18n::setTableReaderForTesting([](const QString &code) -> std::optional<QByteArray> {
            if (code == QLatin1String("de"))
                return QByteArray(R"({"perm_speak": "Sprechen"})");
            return std::nullopt;
        });
        // The change of language is asynchronous, so names may be read only once it has finished.
        testsupport::await(i18n::setLanguage(QStringLiteral("de")));
        QCOMPARE(permissionName(kSpeak), QStringLiteral("Sprechen"));
        // A key missing from the table falls back to the English text, not to the key or the bit
        // number.
        QCOMPARE(permissionName(kConnect), QStringLiteral("Connect"));
        // The reader is a process-wide hook and is removed here, so that later language changes do
        // not go through this lambda.
        i18n::setTableReaderForTesting({});
        i18n::resetForTesting();
    }

    void catalogues()
    {
        const auto &server = permissionCatalogue();
        QCOMPARE(int(server.size()), 26);
        qint64 covered = 0;
        QStringList groups;
        for (const PermissionInfo &info : server) {
            // Together with the final comparison against kAll, this proves that the catalogue
            // covers each known bit exactly once. A new permission therefore needs a catalogue
            // entry as well as its bit.
            QVERIFY2(!(covered & info.bit), "a bit listed twice");
            covered |= info.bit;
            // Each catalogue entry must also have a key, the lookup that goes from a bit to its
            // text.
            QVERIFY(permissionKey(info.bit).has_value());
            // Groups are collected in order of first appearance, so the comparison below fixes the
            // order of the sections too.
            if (!groups.contains(info.group))
                groups << info.group;
        }
        QCOMPARE(covered, kAll);
        QCOMPARE(groups, (QStringList{"General", "Text", "Voice", "Pets"}));
        QCOMPARE(server[1].bit, kManageServer);
        QCOMPARE(server[1].description, QStringLiteral("Edit server name, description, and settings"));

        const auto &channel = channelPermissionCatalogue();
        // The channel catalogue is a shorter list of 12, so a new permission does not have to
        // appear in it.
        QCOMPARE(int(channel.size()), 12);
        QCOMPARE(channel[3].bit, kManageChannels);
        QCOMPARE(channel[3].label, QStringLiteral("Manage channels"));
        // The channel catalogue has its own wording for this bit, about one channel, so its texts
        // cannot simply be taken over from the server list.
        QCOMPARE(channel[3].description, QStringLiteral("Edit this channel"));
        QCOMPARE(channel[3].group, QStringLiteral("Text"));
        QCOMPARE(channel.back().bit, kUseSoundboard);
    }

    void petEntriesHiddenOffgrid()
    {
        // Relies on the catalogue order: names() checks that the last entry is Summon pets, so
        // moving the Pets group would change what is tested here.
        const PermissionInfo pets = permissionCatalogue().back();
        // The first entry is Administrator. It stands for the permissions outside the Pets group,
        // which stay on offer in offgrid mode.
        const PermissionInfo voice = permissionCatalogue().front();
        QVERIFY(permissionOffered(pets, AppMode::core));
        QVERIFY(!permissionOffered(pets, AppMode::offgrid));
        QVERIFY(permissionOffered(voice, AppMode::offgrid));
    }
};

VEBRIN_TEST(TestPermissions)
#include "permissions_test.moc"
