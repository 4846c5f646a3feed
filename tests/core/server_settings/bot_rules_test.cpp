// What the bots tab reads of a bot's map and whom the add flow offers.
#include <QtTest>

#include "core/server_settings/bot_rules.h"
#include "core/utils/permissions/permissions.h"
#include "test_registry.h"

using namespace server_settings;

namespace {
// Takes the elements of a JSON array as they are, including ones that are no maps, so that a row
// can feed malformed bots to the code under test.
QList<Json> bots(const char *text)
{
    QList<Json> list;
    for (const Json &b : Json::parse(text))
        list << b;
    return list;
}
QStringList ids(const QList<Json> &list)
{
    QStringList out;
    for (const Json &b : list)
        out << botId(b);
    return out;
}
} // namespace

class TestBotRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsMap_data()
    {
        QTest::addColumn<QString>("bot");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("requested");
        QTest::addColumn<qint64>("granted");
        QTest::newRow("text id") << R"({"id":"b1","name":"Tea","requested_permissions":6,"permissions":2})" << "b1"
                                 << "Tea" << 6LL << 2LL;
        // A numeric id is read as its text, and a bot without a name shows its id instead.
        QTest::newRow("number id, no name") << R"({"id":42})" << "42" << "42" << 0LL << 0LL;
        QTest::newRow("no id") << R"({"name":"Tea"})" << "" << "Tea" << 0LL << 0LL;
        // Values of the wrong type are not converted: true is no id and "6" is no number. With the
        // id empty, the name has nothing to fall back on.
        QTest::newRow("mistyped") << R"({"id":true,"requested_permissions":"6"})" << "" << "" << 0LL << 0LL;
    }
    void readsMap()
    {
        QFETCH(QString, bot);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(qint64, requested);
        QFETCH(qint64, granted);
        const Json map = Json::parse(bot.toStdString());
        QCOMPARE(botId(map), id);
        QCOMPARE(botName(map), name);
        QCOMPARE(botRequestedBits(map), requested);
        QCOMPARE(botGrantedBits(map), granted);
    }

    void candidates()
    {
        // The own bots come first, the public ones second. The number 7 and the text "7" give the
        // same id, so the public "7" counts as already present.
        const BotCandidates c = botCandidates(bots(R"([{"id":"a"},{"id":7},{"name":"no id"}])"),
                                              bots(R"([{"id":"p"},{"id":"a","name":"again"},{},[1],"x",{"id":"7"}])"));
        // Own bots keep their order; a public one already among them is left out, as is
        // anything but a non-empty map.
        QCOMPARE(ids(c.bots), (QStringList{"a", "7", "", "p"}));
        // The own bot without an id stays in the list but adds nothing to this set.
        QCOMPARE(c.ownIds, (QSet<QString>{"a", "7"}));
    }

    void offeredBits()
    {
        using namespace permissions;
        const qint64 asked = kSendMessages | kAdministrator | kPetFeed | 0x4000000;
        // The result has its own order, not that of the expression above, and 0x4000000 is not
        // offered although it was asked for.
        QCOMPARE(offeredBotBits(asked, false), (QList<qint64>{kAdministrator, kSendMessages, kPetFeed}));
        // With the second argument true, kPetFeed is left out even when the bot asks for it.
        QVERIFY(!offeredBotBits(asked, true).contains(kPetFeed));
        QVERIFY(offeredBotBits(0, false).isEmpty());
    }
};

VEBRIN_TEST(TestBotRules)
#include "bot_rules_test.moc"
