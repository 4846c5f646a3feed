// Server record: parse rules, written form, membership copy, name colour and banner alignment.
#include <QtTest>

#include "core/models/server.h"
#include "records_check.h"
#include "test_registry.h"

class TestServerRecord : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected"); // keys of toJson; empty: the parse fails

        QTest::newRow("only id gives defaults")
            << QByteArray(R"({"id":"s1"})")
            << QByteArray(R"({"id":"s1","owner_id":"","name":"","slug":"","api_url":"","description":null,
                "is_public":false,"public_listing_banned":false,"is_public_effective":null,"online":false,
                "is_official":false,"search_indexing":true,"banner_position":0.5,"member_count":0,"position":0,
                "tags":[],"online_count":null})");
        QTest::newRow("listing perks") << QByteArray(R"({"brazled":true,"join_member_cap":100})")
                                       << QByteArray(R"({"brazled":true,"join_member_cap":100})");
        QTest::newRow("no perks") << QByteArray(R"({"brazled":"yes"})")
                                  << QByteArray(R"({"brazled":false,"join_member_cap":null})");
        QTest::newRow("search indexing null")
            << QByteArray(R"({"search_indexing":null})") << QByteArray(R"({"search_indexing":true})");
        QTest::newRow("search indexing false")
            << QByteArray(R"({"search_indexing":false})") << QByteArray(R"({"search_indexing":false})");
        QTest::newRow("search indexing text")
            << QByteArray(R"({"search_indexing":"false"})") << QByteArray(R"({"search_indexing":true})");
        QTest::newRow("flag as text is false")
            << QByteArray(R"({"is_public":"true","online":1})") << QByteArray(R"({"is_public":false,"online":false})");
        QTest::newRow("online count real is cut") << QByteArray(R"({"online_count":7.9,"voice_count":-2.5})")
                                                  << QByteArray(R"({"online_count":7,"voice_count":-2})");
        QTest::newRow("member count real fails") << QByteArray(R"({"member_count":7.0})") << QByteArray();
        QTest::newRow("position real fails") << QByteArray(R"({"position":2.0})") << QByteArray();
        QTest::newRow("voice count text fails") << QByteArray(R"({"voice_count":"3"})") << QByteArray();
        QTest::newRow("banner position text")
            << QByteArray(R"({"banner_position":"0.3"})") << QByteArray(R"({"banner_position":0.5})");
        QTest::newRow("banner position above one")
            << QByteArray(R"({"banner_position":1.7})") << QByteArray(R"({"banner_position":1.0})");
        QTest::newRow("banner position below zero")
            << QByteArray(R"({"banner_position":-2})") << QByteArray(R"({"banner_position":0.0})");
        QTest::newRow("banner position integer")
            << QByteArray(R"({"banner_position":0})") << QByteArray(R"({"banner_position":0.0})");
        QTest::newRow("tags in text form")
            << QByteArray(R"({"tags":[1,"a",null]})") << QByteArray(R"({"tags":["1","a","null"]})");
        QTest::newRow("tags not an array fails") << QByteArray(R"({"tags":"a"})") << QByteArray();
        QTest::newRow("strict effective flag")
            << QByteArray(R"({"is_public_effective":false})") << QByteArray(R"({"is_public_effective":false})");
        QTest::newRow("effective flag text fails") << QByteArray(R"({"is_public_effective":"yes"})") << QByteArray();
        QTest::newRow("id number fails") << QByteArray(R"({"id":5})") << QByteArray();
        QTest::newRow("optional text number fails") << QByteArray(R"({"clan_tag":12})") << QByteArray();
        QTest::newRow("empty optional text stays") << QByteArray(R"({"tier":""})") << QByteArray(R"({"tier":""})");
        QTest::newRow("not an object reads as empty")
            << QByteArray(R"([1,2])") << QByteArray(R"({"id":"","search_indexing":true})");
    }
    void parse()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        const Json in = recordcheck::parse(input);
        if (expected.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(RecordParseError, Server::fromJson(in));
            return;
        }
        RECORD_EXPECT(Server::fromJson(in).toJson(), expected);
    }

    void roundTripKeepsEveryField()
    {
        const QByteArray full =
            R"({"id":"s1","owner_id":"u1","name":"Den","slug":"den","description":"hi",)"
            R"("icon_url":"https://x/i.png","banner_url":"https://x/b.png","api_url":"https://den.example",)"
            R"("is_public":true,"public_listing_banned":true,"is_public_effective":false,"tags":["a","b"],)"
            R"("category":"gaming","member_count":42,"online":true,"online_count":7,"voice_count":2,)"
            R"("created_at":"2024-01-01T00:00:00Z","is_official":true,"brazled":true,"join_member_cap":50,)"
            R"("tier":"hosted","clan_tag":"ABC",)"
            R"("search_indexing":false,"name_color":"#1a2b3c","banner_position":0.25,"clan_banner_id":"cb",)"
            R"("pet_coat":"tabby","position":3,"last_channel_id":"c9","joined_at":"2024-02-02T00:00:00Z"})";
        const Json in = recordcheck::parse(full);
        const Server s = Server::fromJson(in);
        const Json out = s.toJson();
        QCOMPARE(recordcheck::show(out), recordcheck::show(in)); // every key, in table order
        QCOMPARE(recordcheck::show(Server::fromJson(out).toJson()), recordcheck::show(out));

        const Json empty = Server::fromJson(Json::object()).toJson();
        QCOMPARE(recordcheck::show(Server::fromJson(empty).toJson()), recordcheck::show(empty));
    }

    void copyAndMembership()
    {
        const Server s = Server::fromJson(recordcheck::parse(
            R"({"id":"s1","name":"Den","clan_tag":"ABC","last_channel_id":"c1","joined_at":"j","position":4})"));
        const Server cleared = s.copyWith({.lastChannelId = std::nullopt});
        QCOMPARE(cleared.lastChannelId(), std::nullopt);
        QCOMPARE(cleared.clanTag(), std::optional<QString>("ABC"));
        QCOMPARE(cleared.joinedAt(), std::optional<QString>("j"));
        QCOMPARE(cleared.position(), 4);
        QCOMPARE(s.copyWith({.position = std::nullopt}).position(), 4);
        const Server moved = s.copyWith({.clanTag = QStringLiteral("XYZ"), .position = 9});
        QCOMPARE(moved.clanTag(), std::optional<QString>("XYZ"));
        QCOMPARE(moved.position(), 9);
        QCOMPARE(moved.name(), QStringLiteral("Den"));

        // The list copy has no membership data: the selected copy takes the nones too.
        const Server fetched = Server::fromJson(recordcheck::parse(R"({"id":"s1","name":"Den v2","tier":"free"})"));
        const Server merged = fetched.withMembershipOf(Server::fromJson(recordcheck::parse(R"({"id":"s1"})")));
        QCOMPARE(merged.name(), QStringLiteral("Den v2"));
        QCOMPARE(merged.tier(), std::optional<QString>("free"));
        QCOMPARE(merged.position(), 0);
        QCOMPARE(merged.lastChannelId(), std::nullopt);
        const Server kept = fetched.withMembershipOf(s);
        QCOMPARE(kept.position(), 4);
        QCOMPARE(kept.lastChannelId(), std::optional<QString>("c1"));
        QCOMPARE(kept.joinedAt(), std::optional<QString>("j"));
        QCOMPARE(kept.clanTag(), std::nullopt);
    }

    void equalityById()
    {
        const Server a = Server::fromJson(recordcheck::parse(R"({"id":"s1","name":"A"})"));
        const Server b = Server::fromJson(recordcheck::parse(R"({"id":"s1","name":"B"})"));
        const Server c = Server::fromJson(recordcheck::parse(R"({"id":"s2","name":"A"})"));
        QVERIFY(a == b);
        QVERIFY(!(a == c));
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(a.toString(), QStringLiteral("Server(id: s1, name: A)"));
    }

    void nameColor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<uint>("argb");
        QTest::newRow("mixed case") << "#1a2B3c" << true << 0xFF1A2B3Cu;
        QTest::newRow("black") << "#000000" << true << 0xFF000000u;
        QTest::newRow("no hash") << "1a2b3c" << false << 0u;
        QTest::newRow("three digits") << "#123" << false << 0u;
        QTest::newRow("alpha pair") << "#1a2b3c4d" << false << 0u;
        QTest::newRow("trailing newline") << "#1a2b3c\n" << false << 0u;
        QTest::newRow("not hex") << "#12345g" << false << 0u;
    }
    void nameColor()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(uint, argb);
        const auto colour = parseServerNameColor(text);
        QCOMPARE(colour.has_value(), valid);
        if (valid)
            QCOMPARE(colour->rgba(), argb);
        Json object = Json::object();
        object["name_color"] = text;
        QCOMPARE(Server::fromJson(object).nameColorValue().has_value(), valid);
        QCOMPARE(parseServerNameColor(std::nullopt), std::nullopt);
    }

    void bannerAlignment()
    {
        QCOMPARE(bannerAlignmentFor(0), (BannerAlignment{0, -1}));
        QCOMPARE(bannerAlignmentFor(0.5), (BannerAlignment{0, 0}));
        QCOMPARE(bannerAlignmentFor(1), (BannerAlignment{0, 1}));
        QCOMPARE(bannerAlignmentFor(3), (BannerAlignment{0, 1}));
        QCOMPARE(Server::fromJson(recordcheck::parse(R"({"banner_position":0})")).bannerAlignment(),
                 (BannerAlignment{0, -1}));
        QCOMPARE(parseBannerPosition(Json(std::nan(""))), 0.5);
        QCOMPARE(parseBannerPosition(Json()), 0.5);
    }
};

VEBRIN_TEST(TestServerRecord)
#include "server_record_test.moc"
