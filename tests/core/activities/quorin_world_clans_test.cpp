// The servers the user may give a clan tag: owned by the user, with no tag or a malformed one,
// in the list's order; none without a signed-in user.
#include <QtTest>

#include "core/activities/quorin_world_clans.h"
#include "test_registry.h"

using namespace activities;

// QtTest runs untagged() once for each row that untagged_data() adds, so a new case needs only a
// new row there.
class TestQuorinWorldClans : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void untagged_data()
    {
        QTest::addColumn<QString>("servers"); // JSON list
        QTest::addColumn<QString>("me");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("lower-case tag is offered") << R"([{"id":"s1","owner_id":"me","clan_tag":"abc"}])"
                                                   << "me" << QStringList{"s1"};
        // "AB1" and "ZZZ" pass as valid tags. "abc" above, "ABCD" below and a missing clan_tag do
        // not, so those servers are offered when the user owns them.
        QTest::newRow("valid tags offer nothing")
            << R"([{"id":"s1","owner_id":"me","clan_tag":"AB1"},{"id":"s2","owner_id":"me","clan_tag":"ZZZ"}])"
            << "me" << QStringList{};
        QTest::newRow("others' servers never")
            << R"([{"id":"s1","owner_id":"you"},{"id":"s2","owner_id":"me","clan_tag":"ABCD"},{"id":"s3","owner_id":"me"}])"
            << "me" << QStringList{"s2", "s3"};
        QTest::newRow("signed out") << R"([{"id":"s1","owner_id":"me"}])"
                                    << "" << QStringList{};
    }
    void untagged()
    {
        QFETCH(QString, servers);
        QFETCH(QString, me);
        QFETCH(QStringList, offered);
        QList<Server> list;
        for (const Json &s : Json::parse(servers.toStdString()))
            list.append(Server::fromJson(s));
        QStringList ids;
        // An empty "me" cell stands for nobody signed in and is turned into nullopt here, because
        // an empty id would be a different input.
        for (const Server &s : untaggedServersOfMine(list, me.isEmpty() ? std::nullopt : std::optional(me)))
            ids << s.id();
        // Both sides are ordered lists, so s3 before s2 would fail as well.
        QCOMPARE(ids, offered);
    }
};

VEBRIN_TEST(TestQuorinWorldClans)
#include "quorin_world_clans_test.moc"
