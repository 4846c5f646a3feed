// The readers of the bridge's replies: a list or number of the wrong type refuses the reply as a
// whole, missing values take their defaults, permission values keep to the 26 permission bits.
#include "core/services/discord_bridge/discord_bridge_service.h"
#include "core/services/discord_bridge/discord_structure.h"
#include "test_registry.h"

using namespace discord;

namespace {
// Text that does not parse becomes a null Json, so a slip in a fixture reaches the reader as null
// and shows up in the checks of the calling test.
Json parse(const char *text)
{
    return json::parse(QByteArray(text)).value_or(Json());
}
} // namespace

// The readers are static functions over parsed JSON, so no server or session is needed here.
// Structure, LinkStatus and BridgeInfo each return an optional whose presence is the verdict on
// the whole reply; the data rows pair a reply with that verdict. confirmedDiscordIds differs: it
// has no refusal and falls back to an empty list.
class TestDiscordReaders : public QObject
{
    Q_OBJECT
private slots:
    void structureTypes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty object") << QByteArray("{}") << true;
        QTest::newRow("not an object") << QByteArray("[]") << false;
        QTest::newRow("nulls count as missing")
            << QByteArray(R"({"roles":null,"channels":null,"guild_name":null,"system_channel_id":null})") << true;
        QTest::newRow("roles not a list") << QByteArray(R"({"roles":{"id":"r"}})") << false;
        QTest::newRow("categories not a list") << QByteArray(R"({"categories":"k"})") << false;
        QTest::newRow("channels not a list") << QByteArray(R"({"channels":5})") << false;
        QTest::newRow("skipped not a list") << QByteArray(R"({"skipped":"a"})") << false;
        QTest::newRow("pairs not a list") << QByteArray(R"({"pairs":{}})") << false;
        QTest::newRow("overwrites not a list")
            << QByteArray(R"({"channels":[{"id":"c","overwrites":{"role":"r"}}]})") << false;
        // Digits inside a text are not converted: "3" is refused where 3 would be a number.
        QTest::newRow("position a text") << QByteArray(R"({"roles":[{"id":"r","position":"3"}]})") << false;
        // A JSON boolean is not taken as 0 or 1.
        QTest::newRow("permissions a flag") << QByteArray(R"({"roles":[{"id":"r","permissions":true}]})") << false;
        // The wrong type sits two lists deep, in one overwrite of one channel, and still refuses
        // the entire reply.
        QTest::newRow("allow a text") << QByteArray(
                                             R"({"channels":[{"id":"c","overwrites":[{"role":"r","allow":"1"}]}]})")
                                      << false;
        QTest::newRow("name an object") << QByteArray(R"({"roles":[{"id":"r","name":{"a":1}}]})") << false;
        // The counterpart of the rows above: a list element that is no object is dropped alone,
        // while a wrongly typed field inside an object element refuses everything.
        QTest::newRow("elements that are not objects are skipped")
            << QByteArray(R"({"roles":[1,"x",null],"channels":[[]],"pairs":[3]})") << true;
    }
    void structureTypes()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        QCOMPARE(Structure::read(json::parse(reply).value_or(Json())).has_value(), accepted);
    }

    void structureValues()
    {
        // One reply that mixes good values with odd but acceptable ones: numeric ids, a fractional
        // position, permissions beyond the mask, stray list elements and incomplete pairs. All of
        // it must be accepted, and the checks below trace what each oddity turns into.
        const std::optional<Structure> s = Structure::read(parse(R"({
            "guild_name": "G",
            "roles": [{"id": 7, "name": "Everyone", "everyone": true, "permissions": -1},
                      {"id": "r1", "name": "Mods", "color": "c-112233", "position": 2.9, "permissions": 4294967295}],
            "categories": [{"id": "k", "name": "Talk"}],
            "channels": [{"id": "c1", "name": "general", "type": "news", "parent_id": "k",
                          "overwrites": [{"role": 7, "deny": 1}, 4]},
                         {"id": "c2", "name": "Lounge", "type": "voice", "parent_id": null}],
            "skipped": ["stage", 5, {"x": 1}],
            "pairs": [{"discord": "c1", "vebrin": "v1"}, {"vebrin": "v2"}, {"discord": "c2"}],
            "welcome_message": "hi",
            "system_channel_id": 11})"));
        // Must come first: it leaves the test when the reply was refused, and everything after it
        // dereferences the optional.
        QVERIFY(s);
        QCOMPARE(s->guildName, QStringLiteral("G"));
        QCOMPARE(s->roles.size(), 2);
        QCOMPARE(s->roles[0].id, QStringLiteral("7"));
        // -1 has every bit set and 4294967295 has the low 32 set, so cutting either to 26 bits
        // leaves the full mask.
        QCOMPARE(s->roles[0].permissions, kPermissionMask);
        // The fraction is cut off, not rounded: 2.9 becomes 2.
        QCOMPARE(s->roles[1].position, 2);
        QCOMPARE(s->roles[1].permissions, kPermissionMask);
        // Two roles were read, but the one flagged as everyone is not offered for import.
        QCOMPARE(s->importableRoles().size(), 1);
        // The reply says "news"; the reader folds that type into "text", which is also why c1 is
        // counted by textChannels() below.
        QCOMPARE(s->channels[0].type, QStringLiteral("text"));
        // The stray 4 in the overwrites is dropped, and the remaining entry has no "allow", which
        // reads as 0.
        QCOMPARE(s->channels[0].overwrites.size(), 1);
        QCOMPARE(s->channels[0].overwrites[0].allow, 0);
        // The overwrite denies bit 1 to role "7", so c1 is private when that role is the everyone
        // role. Without an everyone role to compare with, it is not private.
        QVERIFY(s->channels[0].isPrivateFor(QStringLiteral("7")));
        QVERIFY(!s->channels[0].isPrivateFor(std::nullopt));
        QVERIFY(!s->channels[1].parentId);
        QVERIFY(s->channels[1].isVoice());
        QCOMPARE(s->textChannels().size(), 1);
        // The number 5 is kept as text, while the object has no text form and is dropped.
        QCOMPARE(s->skipped, (QStringList{QStringLiteral("stage"), QStringLiteral("5")}));
        // Three entries yield two pairs, so an incomplete entry can be lost without refusing the
        // reply. The reply names no partner for c2, and its lookup compares equal to an empty
        // text.
        QCOMPARE(s->pairs.size(), 2);
        QCOMPARE(s->pairOf(QStringLiteral("c2")), QString());
        QCOMPARE(s->discordPartnerOf(QStringLiteral("v1")), QStringLiteral("c1"));
        QCOMPARE(s->systemChannelId, QStringLiteral("11"));
    }

    void linkStatus_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("pairs"); // "here=name;..."
        // Of five entries two survive: "v1" with its name, and the number 2 as the text "2" with
        // an empty name. Those with a missing or null "vebrin", and the bare "y", are dropped.
        QTest::newRow("linked with pairs")
            << QByteArray(R"({"linked":true,"guild_name":"G","pairs":[{"vebrin":"v1","discord_name":"general"},)"
                          R"({"vebrin":2},{"discord_name":"x"},{"vebrin":null},"y"]})")
            << true << true << QStringLiteral("v1=general;2=");
        QTest::newRow("missing pairs") << QByteArray(R"({"linked":true})") << true << true << QString();
        QTest::newRow("not linked") << QByteArray(R"({"linked":false,"guild_name":null})") << true << false
                                    << QString();
        QTest::newRow("linked of the wrong type") << QByteArray(R"({"linked":"yes"})") << false << false << QString();
        // Stricter than for ids: a number is not turned into text here, and one bad name refuses
        // the reply.
        QTest::newRow("guild name of the wrong type")
            << QByteArray(R"({"linked":true,"guild_name":5})") << false << false << QString();
        QTest::newRow("pairs not a list")
            << QByteArray(R"({"linked":true,"pairs":{"vebrin":"v"}})") << false << false << QString();
        QTest::newRow("name a list") << QByteArray(R"({"linked":true,"pairs":[{"vebrin":"v","discord_name":[1]}]})")
                                     << false << false << QString();
        QTest::newRow("not an object") << QByteArray("true") << false << false << QString();
    }
    void linkStatus()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        QFETCH(bool, linked);
        QFETCH(QString, pairs);
        const std::optional<LinkStatus> s = LinkStatus::read(json::parse(reply).value_or(Json()));
        QCOMPARE(s.has_value(), accepted);
        // Refused rows end here, so their "linked" and "pairs" columns are only fillers.
        if (!s)
            return;
        QCOMPARE(s->linked, linked);
        QStringList got;
        // Joined in the order the reader kept, so the expected text also fixes that order: "v1"
        // before "2", as in the reply.
        for (const auto &[here, name] : s->pairs)
            got << here + QLatin1Char('=') + name;
        QCOMPARE(got.join(QLatin1Char(';')), pairs);
    }

    void info_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<qint64>("permissions"); // -1: none
        QTest::newRow("plain") << QByteArray(R"({"linkable":true,"bot_id":"b"})") << true << qint64(-1);
        // 8589934593 is 2^33 + 1; bit 33 lies outside the 26-bit mask, which leaves 1.
        QTest::newRow("permissions masked")
            << QByteArray(R"({"linkable":true,"bot_id":"b","permissions":8589934593})") << true << qint64(1);
        QTest::newRow("permissions a text")
            << QByteArray(R"({"linkable":true,"bot_id":"b","permissions":"3"})") << false << qint64(-1);
        QTest::newRow("not linkable") << QByteArray(R"({"linkable":false,"bot_id":"b"})") << false << qint64(-1);
        // Unlike the ids in a structure, a numeric bot id is not converted but refuses the reply.
        QTest::newRow("numeric bot id") << QByteArray(R"({"linkable":true,"bot_id":5})") << false << qint64(-1);
    }
    void info()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        QFETCH(qint64, permissions);
        const std::optional<BridgeInfo> i = BridgeInfo::read(json::parse(reply).value_or(Json()));
        QCOMPARE(i.has_value(), accepted);
        if (i)
            QCOMPARE(i->permissions.value_or(-1), permissions);
    }

    void confirmedPairs()
    {
        // Only text ids of object entries count, in reply order: the bare 3, the numeric 4 and the
        // entry without "discord" fall out.
        QCOMPARE(DiscordBridgeService::confirmedDiscordIds(
                     parse(R"({"linked":[{"discord":"a"},3,{"discord":4},{"x":1},{"discord":"b"}]})")),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // A list of the wrong type and a missing reply both mean that nothing is confirmed.
        QVERIFY(DiscordBridgeService::confirmedDiscordIds(parse(R"({"linked":"a"})")).isEmpty());
        QVERIFY(DiscordBridgeService::confirmedDiscordIds(std::nullopt).isEmpty());
    }

    void matching_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("case and punctuation") << QStringLiteral("General-Chat!") << QStringLiteral("generalchat");
        // The accented letter is dropped, not reduced to its base letter: "café" gives "caf", and
        // the digit 2 stays.
        QTest::newRow("accents and other scripts dropped") << QStringLiteral("café 日本 2") << QStringLiteral("caf2");
        QTest::newRow("nothing left") << QStringLiteral("💬 ---") << QString();
    }
    void matching()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(channelKey(name), key);
        Channel c;
        c.name = name;
        // The second item is the same name in capitals, so it can only be found through the key,
        // not by comparing names directly.
        const QList<ServerItem> items{{QStringLiteral("v"), QStringLiteral("lounge"), QStringLiteral("voice")},
                                      {QStringLiteral("t"), name.toUpper(), QStringLiteral("text")}};
        // An empty key matches nothing, although the second item's key is then empty too.
        // Otherwise any two names made only of symbols would count as the same channel.
        QCOMPARE(existingChannelFor(c, items).has_value(), !key.isEmpty());
        c.type = QStringLiteral("voice");
        // A voice channel may find nothing or the voice item, but not the text one. The empty case
        // is tested first, so the arrow is not applied to an empty optional.
        QVERIFY(!existingChannelFor(c, items) || existingChannelFor(c, items)->id == QStringLiteral("v"));
    }
};

VEBRIN_TEST(TestDiscordReaders)
#include "structure_readers_test.moc"
