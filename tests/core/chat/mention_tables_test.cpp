// The mention tables of a server: when a new member list rebuilds them, which names a channel
// offers, and the colours of members and roles.
#include <QtTest>

#include "core/base/json.h"
#include "core/chat/mention_tables.h"
#include "core/utils/permissions/permissions.h"
#include "test_registry.h"

using mention::Suggestion;
using mention::Tables;

namespace {

Member member(const QString &userId, const QString &nick, const Json &roles = Json::array(),
              const QString &avatar = QString())
{
    Json m{{"id", "m-" + userId}, {"user_id", userId}, {"roles", roles}};
    if (!nick.isEmpty())
        m["nickname"] = nick;
    if (!avatar.isEmpty())
        m["avatar_url"] = avatar;
    return Member::fromJson(m);
}

Json role(const QString &id, const QString &name, const QString &colour, int position)
{
    return Json{{"id", id}, {"name", name}, {"color", colour}, {"position", position}};
}

// Ann (role Mods, blue), Bob (no role), Cy (role Crew, red over Mods).
QList<Member> crew()
{
    return {member("u1", "Ann", Json::array({role("r1", "Mods", "#0000FF", 1)})), member("u2", "Bob"),
            member("u3", "Cy", Json::array({role("r1", "Mods", "#0000FF", 1), role("r2", "Crew", "#FF0000", 5)}))};
}

PermissionOverride allow(const QString &type, const QString &target, qint64 bits = permissions::kViewChannel)
{
    return PermissionOverride::fromJson(
        Json{{"id", "o-" + target}, {"target_type", type}, {"target_id", target}, {"allow", bits}, {"deny", 0}});
}

QStringList names(const QList<Suggestion> &list)
{
    QStringList out;
    for (const Suggestion &s : list)
        out.append(s.name);
    return out;
}

} // namespace

class TestMentionTables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A list that differs in anything the tables or the member overlays hold rebuilds them; the
    // same list again does not.
    void rebuildsOnVisibleChanges_data()
    {
        QTest::addColumn<QList<Member>>("next");
        QTest::addColumn<bool>("rebuilt");
        QList<Member> recoloured = crew();
        recoloured[0] = member("u1", "Ann", Json::array({role("r1", "Mods", "#00FF00", 1)}));
        QList<Member> newAvatar = crew();
        newAvatar[1] = member("u2", "Bob", Json::array(), "/a/bob.png");
        QList<Member> newRole = crew();
        newRole[1] = member("u2", "Bob", Json::array({role("r2", "Crew", "#FF0000", 5)}));
        QList<Member> reordered{crew()[2], crew()[0], crew()[1]};
        QTest::newRow("same list") << crew() << false;
        QTest::newRow("same members in another order") << reordered << false;
        QTest::newRow("role colour") << recoloured << true;
        QTest::newRow("server avatar") << newAvatar << true;
        QTest::newRow("role given") << newRole << true;
    }
    void rebuildsOnVisibleChanges()
    {
        QFETCH(QList<Member>, next);
        QFETCH(bool, rebuilt);
        Tables tables;
        QVERIFY(tables.rebuild("https://s", crew(), {}));
        QCOMPARE(tables.rebuild("https://s", next, {}), rebuilt);
    }

    // Another server rebuilds; a failed (empty) load keeps the tables but forgets what they were
    // built from, so the next list rebuilds them in full.
    void serverChangesAndEmptyLoads()
    {
        Tables tables;
        QVERIFY(tables.rebuild("https://s", crew(), {}));
        QVERIFY(tables.rebuild("https://t", crew(), {}));
        QVERIFY(!tables.rebuild("https://t", {}, {}));
        QCOMPARE(tables.all().size(), 6);
        QCOMPARE(tables.colourOfUser("u1"), std::optional<QRgb>(0xFF0000FF));
        QVERIFY(tables.rebuild("https://t", crew(), {}));
    }

    // A public channel offers everyone; any other offers the group and the roles always, and only
    // members let in by an override on themselves or a role. Unknown overrides let no member in.
    void channelSuggestions_data()
    {
        QTest::addColumn<QString>("visibility");
        QTest::addColumn<std::optional<QList<PermissionOverride>>>("overrides");
        QTest::addColumn<QStringList>("offered");
        const QStringList everyone{"everyone", "Ann", "Bob", "Cy", "Mods", "Crew"};
        using Overrides = std::optional<QList<PermissionOverride>>;
        QTest::newRow("no visibility") << QString() << Overrides() << everyone;
        QTest::newRow("public") << "public" << Overrides() << everyone;
        QTest::newRow("private, overrides failed")
            << "private" << Overrides() << QStringList{"everyone", "Mods", "Crew"};
        QTest::newRow("private, none") << "private" << Overrides(QList<PermissionOverride>{})
                                       << QStringList{"everyone", "Mods", "Crew"};
        QTest::newRow("private, by user id")
            << "private" << Overrides({allow("member", "u2")}) << QStringList{"everyone", "Bob", "Mods", "Crew"};
        QTest::newRow("private, by member id")
            << "private" << Overrides({allow("member", "m-u1")}) << QStringList{"everyone", "Ann", "Mods", "Crew"};
        QTest::newRow("private, by role")
            << "private" << Overrides({allow("role", "r2")}) << QStringList{"everyone", "Cy", "Mods", "Crew"};
        QTest::newRow("private, allow without view")
            << "private" << Overrides({allow("role", "r1", 0x2)}) << QStringList{"everyone", "Mods", "Crew"};
    }
    void channelSuggestions()
    {
        QFETCH(QString, visibility);
        QFETCH(std::optional<QList<PermissionOverride>>, overrides);
        QFETCH(QStringList, offered);
        Tables tables;
        tables.rebuild("https://s", crew(), {});
        QCOMPARE(names(tables.forChannel(visibility, overrides)), offered);
    }

    // A member's colour is its highest coloured role; its name carries that colour over a role
    // of the same name. Names differing only in case share the lookup, the later member owning it.
    void coloursAndNames()
    {
        QList<Member> list = crew();
        list.append(member("u4", "mods", Json::array({role("r2", "Crew", "#FF0000", 5)})));
        list.append(member("u5", "ann"));
        list.append(member("u6", QString())); // no name anywhere: no suggestion
        list.append(member("u7", QString())); // named only by a profile known elsewhere
        Tables tables;
        tables.rebuild("https://s", list, [](const QString &id) {
            if (id == "u7")
                return std::optional<QString>("Dee");
            return id == "u6" ? std::optional<QString>() : std::optional<QString>("known");
        });
        QCOMPARE(tables.colourOfUser("u3"), std::optional<QRgb>(0xFFFF0000));
        QCOMPARE(tables.colourOfUser("u2"), std::nullopt);
        QCOMPARE(tables.colourOfName("mods"), std::optional<QRgb>(0xFFFF0000));
        QCOMPARE(tables.colourOfName("crew"), std::optional<QRgb>(0xFFFF0000));
        QCOMPARE(tables.userIdByName("ann"), std::optional<QString>("u5"));
        QCOMPARE(names(tables.all()), (QStringList{"everyone", "Ann", "Bob", "Cy", "mods", "ann", "Dee", "Mods", "Crew"}));
    }

    void hexColours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("argb"); // -1: none
        QTest::newRow("six digits with #") << "#336699" << qint64(0xFF336699);
        QTest::newRow("six digits") << "336699" << qint64(0xFF336699);
        QTest::newRow("eight digits keep alpha") << "80336699" << qint64(0x80336699);
        QTest::newRow("not hexadecimal") << "#33669Z" << qint64(-1);
        QTest::newRow("too short") << "#369" << qint64(-1);
    }
    void hexColours()
    {
        QFETCH(QString, text);
        QFETCH(qint64, argb);
        const std::optional<QRgb> colour = mention::parseHexColor(text);
        QCOMPARE(colour ? qint64(*colour) : qint64(-1), argb);
    }
};

VEBRIN_TEST(TestMentionTables)
#include "mention_tables_test.moc"
