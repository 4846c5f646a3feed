// What a discovery card shows of a server: its chips (category, three tags, "+n"), the join area
// in its order of precedence (banned over joined over full over the button; a cap of 100 of 100 is
// full, a cap of 0 is none), whether the card itself opens, the activity line, the pictures'
// addresses against the API address, the avatar's letter, and the clan's flag with its label.
#include <QtTest>

#include "core/servers/discovery_card.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "test_registry.h"

using namespace discovery;

namespace {
// Starts from a minimal server and lays the row's keys over it. A key given twice takes the row's
// value, which is how pictures() swaps in its own API address.
Server listedServer(const Json &extra)
{
    Json j{{"id", "s1"}, {"name", "Tea Room"}, {"api_url", "https://tea.example"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        j[it.key()] = it.value();
    return Server::fromJson(j);
}
} // namespace

// Lets Qt Test store a Json value in a data column. It has to stand at global scope, ahead of the
// first use of Json as a column type.
Q_DECLARE_METATYPE(Json)

class TestDiscoveryCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Labels are what the card shows and values are what a chip stands for, so the two lists are
    // compared side by side.
    void chips_data()
    {
        QTest::addColumn<Json>("listing");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("values");
        // Three of the seven tags are shown and 7 - 3 = 4 are counted in the last chip. That chip
        // stands for no single tag, so its value is empty. The category shows a readable label but
        // keeps its slug as value.
        QTest::newRow("category and seven tags: +4") << Json{{"category", "gaming"},
                                                            {"tags", {"a", "b", "c", "d", "e", "f", "g"}}}
                                                     << QStringList{"Gaming", "a", "b", "c", "+4"}
                                                     << QStringList{"gaming", "a", "b", "c", ""};
        // Exactly three tags is the boundary: nothing is left over, so no "+0" chip appears.
        QTest::newRow("three tags: no more chip") << Json{{"tags", {"a", "b", "c"}}} << QStringList{"a", "b", "c"}
                                                  << QStringList{"a", "b", "c"};
        QTest::newRow("unknown category shows its slug") << Json{{"category", "knitting"}} << QStringList{"knitting"}
                                                         << QStringList{"knitting"};
        QTest::newRow("nothing") << Json::object() << QStringList{} << QStringList{};
    }
    void chips()
    {
        QFETCH(Json, listing);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, values);
        QStringList gotLabels;
        QStringList gotValues;
        for (const CardChip &chip : cardChips(listedServer(listing))) {
            gotLabels << chip.label;
            gotValues << chip.value;
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotValues, values);
    }

    // The member, banned and full columns are what the view already knows; the cap and the count
    // come from the listing itself.
    void joinArea_data()
    {
        QTest::addColumn<Json>("listing");
        QTest::addColumn<bool>("member");
        QTest::addColumn<bool>("banned");
        QTest::addColumn<bool>("full");
        QTest::addColumn<int>("area");
        QTest::addColumn<bool>("opens");
        const Json none = Json::object();
        QTest::newRow("nothing: the button") << none << false << false << false << int(JoinArea::button) << false;
        QTest::newRow("member") << none << true << false << false << int(JoinArea::joined) << true;
        // The ban wins twice here: it sets the join area and also stops the card from opening for
        // a member.
        QTest::newRow("member refused as banned: banned, no open")
            << none << true << true << false << int(JoinArea::banned) << false;
        // The listing has no cap, so a refused join is enough by itself to show the server as
        // full.
        QTest::newRow("refused as full") << none << false << false << true << int(JoinArea::full) << false;
        // The listing alone decides here, with 100 members against a cap of 100; one member fewer,
        // in the next row, brings the button back.
        QTest::newRow("cap 100 of 100: full without a join")
            << Json{{"join_member_cap", 100}, {"member_count", 100}} << false << false << false << int(JoinArea::full)
            << false;
        QTest::newRow("cap 100 of 99") << Json{{"join_member_cap", 100}, {"member_count", 99}} << false << false << false
                                       << int(JoinArea::button) << false;
        QTest::newRow("cap 0 is no cap") << Json{{"join_member_cap", 0}, {"member_count", 100}} << false << false << false
                                         << int(JoinArea::button) << false;
        // Five members against a cap of 1 is full, yet someone already inside sees the joined
        // state and can open the card.
        QTest::newRow("member of a full server: joined") << Json{{"join_member_cap", 1}, {"member_count", 5}} << true
                                                         << false << false << int(JoinArea::joined) << true;
    }
    void joinArea()
    {
        QFETCH(Json, listing);
        QFETCH(bool, member);
        QFETCH(bool, banned);
        QFETCH(bool, full);
        QFETCH(int, area);
        QFETCH(bool, opens);
        // The enum is compared as int because the data column holds an int.
        QCOMPARE(int(joinAreaOf(listedServer(listing), member, banned, full)), area);
        // Opening depends on membership and ban alone, so a full server still opens for its
        // members.
        QCOMPARE(cardOpens(member, banned), opens);
    }

    // Each row pairs a marker with its text, since the two have to change together.
    void activity_data()
    {
        QTest::addColumn<Json>("listing");
        QTest::addColumn<int>("marker");
        QTest::addColumn<QString>("text");
        // A voice count of 0 is left out of the text; the next row shows the part that 2 adds
        // after the dot.
        QTest::newRow("online 3, voice 0") << Json{{"online", true}, {"online_count", 3}, {"voice_count", 0}}
                                           << int(Activity::Marker::onlineDot) << "3 online";
        QTest::newRow("online 3, voice 2") << Json{{"online", true}, {"online_count", 3}, {"voice_count", 2}}
                                           << int(Activity::Marker::onlineDot) << "3 online  \u00B7  2 in voice";
        // An online server that gives no online count falls back to its member count, and the
        // marker changes with it.
        QTest::newRow("online, no count: members") << Json{{"online", true}, {"member_count", 12}}
                                                   << int(Activity::Marker::people) << "12 members";
        // Being offline outweighs a count: the 9 online in the listing are ignored.
        QTest::newRow("offline") << Json{{"online", false}, {"online_count", 9}} << int(Activity::Marker::offlineDot)
                                 << "Offline";
    }
    void activity()
    {
        QFETCH(Json, listing);
        QFETCH(int, marker);
        QFETCH(QString, text);
        const Activity a = activityOf(listedServer(listing));
        QCOMPARE(int(a.marker), marker);
        QCOMPARE(a.text, text);
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("resolved");
        // The slashes at the end of the API address and the one that starts the path collapse into
        // a single slash.
        QTest::newRow("relative on an api with two slashes")
            << "/uploads/a.png" << "https://tea.example//" << "https://tea.example/uploads/a.png";
        QTest::newRow("absolute kept") << "https://cdn.example/a.png" << "https://tea.example"
                                       << "https://cdn.example/a.png";
        // Starting with the letters "http" is not enough to count as absolute, so the path is
        // joined to the API address with a slash put between.
        QTest::newRow("http-looking path is not absolute") << "httpfoo/a.png" << "https://tea.example"
                                                           << "https://tea.example/httpfoo/a.png";
        // Without an icon the result stays empty; the bare API address would be no picture.
        QTest::newRow("none") << "" << "https://tea.example" << "";
    }
    void pictures()
    {
        QFETCH(QString, icon);
        QFETCH(QString, api);
        QFETCH(QString, resolved);
        // The API address given here replaces the default one that listedServer() sets.
        const Server s = listedServer(Json{{"icon_url", icon.toStdString()}, {"api_url", api.toStdString()}});
        QCOMPARE(iconUrlOf(s), resolved);
    }

    // The flag flies for a catalogue banner unless a known pet stands there; its label names the
    // clan's tag, or is the plain title without one.
    void clanFlag_data()
    {
        QTest::addColumn<Json>("listing");
        QTest::addColumn<QString>("flag"); // empty: none
        QTest::addColumn<bool>("pet");
        QTest::addColumn<QString>("label");
        QTest::newRow("banner and tag") << Json{{"clan_banner_id", "aurora"}, {"clan_tag", "TEA"}} << "aurora" << false
                                        << "Clan banner: TEA";
        // An empty tag and, in the next row, a null one count as no tag, so the label ends without
        // a colon.
        QTest::newRow("empty tag: the title")
            << Json{{"clan_banner_id", "red"}, {"clan_tag", ""}} << "red" << false << "Clan banner";
        QTest::newRow("no tag: the title")
            << Json{{"clan_banner_id", "red"}, {"clan_tag", nullptr}} << "red" << false << "Clan banner";
        // The pet takes the flag's place even though "red" is a catalogue banner; the label is
        // still worked out.
        QTest::newRow("a pet stands there")
            << Json{{"clan_banner_id", "red"}, {"pet_coat", "ginger"}} << "" << true << "Clan banner";
        // Only a coat that is known makes a pet; with "tartan" the flag keeps its place.
        QTest::newRow("an unknown coat is no pet")
            << Json{{"clan_banner_id", "red"}, {"pet_coat", "tartan"}, {"clan_tag", "TEA"}} << "red" << false
            << "Clan banner: TEA";
        // The label does not depend on the flag: no banner is found for "plaid", but the tag is
        // still named.
        QTest::newRow("banner outside the catalogue")
            << Json{{"clan_banner_id", "plaid"}, {"clan_tag", "TEA"}} << "" << false << "Clan banner: TEA";
        QTest::newRow("no banner") << Json{{"clan_tag", "TEA"}} << "" << false << "Clan banner: TEA";
    }
    void clanFlag()
    {
        QFETCH(Json, listing);
        QFETCH(QString, flag);
        QFETCH(bool, pet);
        QFETCH(QString, label);
        const Server server = listedServer(listing);
        const cosmetics::BannerItem *item = clanFlagOf(server);
        // A null item means that no flag flies, which the rows write as an empty string.
        QCOMPARE(item ? item->id : QString(), flag);
        QCOMPARE(showsPet(server), pet);
        QCOMPARE(clanLabelOf(server), label);
    }

    // The letter is upper-cased, and an empty name gives a question mark.
    void letter()
    {
        QCOMPARE(avatarLetter(QStringLiteral("tea")), QStringLiteral("T"));
        QCOMPARE(avatarLetter(QString()), QStringLiteral("?"));
        // This character takes two UTF-16 units in a QString, so cutting the name after one unit
        // would leave half a character.
        QCOMPARE(avatarLetter(QStringLiteral("\U0001F375 Tea")), QStringLiteral("\U0001F375"));
    }
};

VEBRIN_TEST(TestDiscoveryCard)
#include "discovery_card_test.moc"
