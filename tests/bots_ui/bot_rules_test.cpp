// The bot screens' rules in tables: a discovered bot read leniently, the grid's columns and card
// widths, when a card's add button drops its label, the direction of a bot's own text, the
// permission switches and the bits a confirmation sends, the picker's search and the order of the
// server picker's rows.
#include <QtTest>

#include "core/bots/bot_rules.h"
#include "core/utils/permissions/permissions.h"
#include "test_registry.h"

using namespace permissions;

namespace {

// Only id and name are given, which is all the ordering and the label rule below need. An empty
// name is allowed and leaves the label to fall back.
Server namedServer(const char *id, const char *name)
{
    return Server::fromJson(Json{{"id", id}, {"name", name}});
}

// Keeps the order of the list, so an expected order can be compared as plain ids.
QStringList idsOf(const QList<Server> &servers)
{
    QStringList ids;
    for (const Server &s : servers)
        ids << s.id();
    return ids;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table, and the slot of
// the same name without that ending runs once per row. No state is kept between slots.
class TestBotRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cardData()
    {
        // Blanks around the texts, a fractional count and an extra field's worth of permissions
        // are read in one go. The blanks must be gone afterwards, since the icon address is
        // compared exactly.
        const bot_rules::BotCardData full =
            bot_rules::BotCardData::fromJson(Json{{"id", "b1"},
                                                  {"name", "Dice"},
                                                  {"description", "  Rolls  "},
                                                  {"icon_url", " https://x/y.png "},
                                                  {"command_count", 3.9},
                                                  {"server_count", 12},
                                                  {"requested_permissions", kSendMessages}});
        QCOMPARE(full.name, QStringLiteral("Dice"));
        QCOMPARE(full.description, QStringLiteral("Rolls"));
        QCOMPARE(full.iconUrl, QStringLiteral("https://x/y.png"));
        QCOMPARE(full.commandCount, 3); // truncated
        QCOMPARE(full.serverCount, 12);
        QCOMPARE(full.requestedPermissions, kSendMessages);
        // The tint follows the id while there is one. The name is used only when the id is
        // missing, as the card named Nameless shows further down.
        QCOMPARE(full.tintKey(), QStringLiteral("b1"));

        // A count of the wrong type must read as 0 instead of throwing, so one odd field does not
        // cost the whole card.
        const bot_rules::BotCardData bare =
            bot_rules::BotCardData::fromJson(Json{{"id", "b2"}, {"server_count", "many"}});
        QCOMPARE(bare.name, QStringLiteral("b2")); // shown under its id
        QCOMPARE(bare.serverCount, 0);
        QCOMPARE(bot_rules::BotCardData::fromJson(Json{{"name", "Nameless"}}).tintKey(), QStringLiteral("Nameless"));

        // Text, a number, an array and an empty object are all dropped, while the two usable
        // entries keep their order.
        const QList<Json> listed = bot_rules::discoveredBots(
            {Json{{"id", "a"}}, Json("text"), Json::object(), Json(4), Json::array(), Json{{"id", "b"}}});
        QCOMPARE(listed, (QList<Json>{Json{{"id", "a"}}, Json{{"id", "b"}}}));
        // All 25 entries are valid, so only the limit can shorten the list. The last id being the
        // limit less one shows that the first entries are kept, not the last.
        QList<Json> many;
        for (int i = 0; i < 25; ++i)
            many.append(Json{{"id", i}});
        QCOMPARE(bot_rules::discoveredBots(many).size(), bot_rules::kDiscoveryLimit);
        QCOMPARE(bot_rules::discoveredBots(many).last(), (Json{{"id", bot_rules::kDiscoveryLimit - 1}}));
    }

    // The page's width less twice the padding (24 px on a wide window) decides the columns.
    void grid_data()
    {
        // QFETCH finds a column by its name and type, so both must match the declarations here
        // exactly.
        QTest::addColumn<int>("listWidth");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("cardWidth");
        // 600 - 48 leaves 552, and a single column takes it all.
        QTest::newRow("600: one") << 600 << 1 << 552.0;
        // 900 - 48 = 852. One gap of 10 between two cards leaves 842, or 421 each.
        QTest::newRow("900: two of 421") << 900 << 2 << 421.0;
        // Three columns have two gaps: 1052 - 20 = 1032, or 344 each.
        QTest::newRow("1100: three") << 1100 << 3 << (1052.0 - 20) / 3;
        // This row and the next sit on both sides of the step to two columns, which comes at 640
        // inside. There the cards become (640 - 10) / 2 = 315 wide.
        QTest::newRow("687: still one (639 inside)") << 687 << 1 << 639.0;
        QTest::newRow("688: two (640 inside)") << 688 << 2 << 315.0;
        QTest::newRow("1048: three (1000 inside)") << 1048 << 3 << 980.0 / 3;
    }
    void grid()
    {
        QFETCH(int, listWidth);
        QFETCH(int, columns);
        QFETCH(double, cardWidth);
        // The rules take the inner width, so the padding has to come off both sides first.
        const int available = listWidth - 2 * bot_rules::pagePadding(false);
        QCOMPARE(bot_rules::gridColumns(available), columns);
        QCOMPARE(bot_rules::cardWidth(available, columns), cardWidth);
        QCOMPARE(bot_rules::pagePadding(true), 12);
    }
    void rows()
    {
        // A part-filled last row counts as a whole one: 5 cards in 2 columns need 3 rows.
        QCOMPARE(bot_rules::gridRows(5, 2), 3);
        QCOMPARE(bot_rules::gridRows(6, 3), 2);
        QCOMPARE(bot_rules::gridRows(0, 3), 0);
        // Zero columns must not lead to a division by zero. One card still gets one row.
        QCOMPARE(bot_rules::gridRows(1, 0), 1);
    }

    void addButton_data()
    {
        QTest::addColumn<double>("cardWidth");
        QTest::addColumn<double>("labelWidth");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("tooltip");
        // This row and the next enclose the limit at a card width of 300: a label of 14 still
        // fits, one of 15 does not. The pair at 500 does the same with 124 and 125.
        QTest::newRow("300, label 14: room") << 300.0 << 14.0 << "bot_card_add" << false << true;
        QTest::newRow("300, label 15: icon alone") << 300.0 << 15.0 << "bot_card_add" << true << true;
        QTest::newRow("500, label 124: in full") << 500.0 << 124.0 << "add_bot_to_server" << false << false;
        QTest::newRow("500, label 125: icon alone") << 500.0 << 125.0 << "add_bot_to_server" << true << true;
        // The longer wording starts at a card width of 480, so 479 still takes the short key.
        QTest::newRow("479: the short label") << 479.0 << 20.0 << "bot_card_add" << false << true;
        QTest::newRow("480: the long label") << 480.0 << 20.0 << "add_bot_to_server" << false << false;
        // Even a label of no width is dropped here, because the card itself is too narrow.
        QTest::newRow("250: never room") << 250.0 << 0.0 << "bot_card_add" << true << true;
    }
    void addButton()
    {
        QFETCH(double, cardWidth);
        QFETCH(double, labelWidth);
        QFETCH(QString, key);
        QFETCH(bool, compact);
        QFETCH(bool, tooltip);
        QCOMPARE(bot_rules::addLabelKey(cardWidth), key);
        QCOMPARE(bot_rules::addButtonCompact(cardWidth, labelWidth), compact);
        // A tooltip is due whenever the button says less than the long label, that is with the
        // short label or the icon alone. Only the long label shown in full goes without.
        QCOMPARE(bot_rules::addButtonHasTooltip(cardWidth, compact), tooltip);
    }

    void direction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("latin") << "Rolls dice for you" << false;
        QTest::newRow("arabic") << QString::fromUtf8("يرمي النرد لك") << true;
        QTest::newRow("hebrew") << QString::fromUtf8("שלום עולם") << true;
        // Two words of five are 40 per cent: not more than that.
        QTest::newRow("2 of 5") << QString::fromUtf8("שלום עולם one two three") << false;
        // Three words of five are 60 per cent, above the limit of 40.
        QTest::newRow("3 of 5") << QString::fromUtf8("שלום עולם טוב two three") << true;
        // Counting the digits and marks as words would give 1 of 3, about 33 per cent, and the
        // wrong direction. Without them it is 1 of 1.
        QTest::newRow("digits and marks do not count") << QString::fromUtf8("123 !! שלום") << true;
        // One word of two is 50 per cent. Skipping the first word would leave 0 of 1 and turn the
        // result round.
        QTest::newRow("the first word counts: 1 of 2") << QString::fromUtf8("שלום one") << true;
        // With no word to count there is no share to work out, and left to right is the default.
        QTest::newRow("no letters") << "42 :)" << false;
        QTest::newRow("empty") << "" << false;
    }
    void direction()
    {
        QFETCH(QString, text);
        QFETCH(bool, rightToLeft);
        QCOMPARE(bot_rules::guessDirection(text), rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    }

    // What a confirmation sends at once, for install (no grant) and edit, in both modes.
    void permissions_data()
    {
        // The cells are streamed with their exact type, which is why the literals carry LL.
        QTest::addColumn<qint64>("requested");
        QTest::addColumn<qint64>("granted"); // -1: installing
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<qint64>("sent"); // -1: no bits at all
        // Administrator is asked for but not switched on in advance when installing: of 67
        // requested, 3 are sent.
        QTest::newRow("install 64+2+1 gives 3")
            << (kAdministrator | kSendMessages | kViewChannel) << -1LL << false << (kSendMessages | kViewChannel);
        // When editing, the grant decides what is on, so administrator stays. The granted 4 was
        // not requested and falls away: 70 becomes 66.
        QTest::newRow("edit 64+2 granted 64+2+4 gives 66")
            << (kAdministrator | kSendMessages) << (kAdministrator | kSendMessages | kManageMessages) << false
            << (kAdministrator | kSendMessages);
        QTest::newRow("offgrid: a pets bit is not sent") << (kSendMessages | kPetFeed) << -1LL << true << kSendMessages;
        QTest::newRow("core: the pets bit has its switch")
            << (kSendMessages | kPetFeed) << -1LL << false << (kSendMessages | kPetFeed);
        // A switch that is not shown cannot be confirmed, so even a bit granted earlier is left
        // out.
        QTest::newRow("edit in offgrid drops the unseen pets grant")
            << (kSendMessages | kPetFeed) << (kSendMessages | kPetFeed) << true << kSendMessages;
        QTest::newRow("a bit outside the table is never sent")
            << (kSendMessages | (kAll + 1)) << -1LL << false << kSendMessages;
        // Nothing to show gives no value at all, which differs from sending 0. The next row gets
        // there by having its only bit hidden.
        QTest::newRow("asks for nothing") << 0LL << -1LL << false << -1LL;
        QTest::newRow("asks only for pets, offgrid") << kPetFeed << -1LL << true << -1LL;
    }
    void permissions()
    {
        QFETCH(qint64, requested);
        QFETCH(qint64, granted);
        QFETCH(bool, offgrid);
        QFETCH(qint64, sent);
        const QList<bot_rules::AskedGroup> groups =
            bot_rules::askedGroups(requested, offgrid ? AppMode::offgrid : AppMode::core);
        // An empty optional means installing. A grant of 0 would be an edit in which nothing is
        // switched on yet.
        const qint64 allowed =
            bot_rules::initialAllowedBits(requested, granted < 0 ? std::nullopt : std::optional<qint64>(granted));
        QCOMPARE(bot_rules::confirmedBits(allowed, groups).value_or(-1), sent);
    }
    // Groups in the order of their first entry, entries in table order; nothing but what was asked.
    void groups()
    {
        // The bits are named in another order than the table's, so the result cannot simply follow
        // the request.
        const QList<bot_rules::AskedGroup> groups =
            bot_rules::askedGroups(kConnect | kSendMessages | kAdministrator | kPetSummon, AppMode::core);
        QStringList names;
        QList<qint64> bits;
        for (const bot_rules::AskedGroup &g : groups) {
            names << g.name;
            for (const PermissionInfo &info : g.entries)
                bits << info.bit;
        }
        QCOMPARE(names, (QStringList{"General", "Text", "Voice", "Pets"}));
        QCOMPARE(bits, (QList<qint64>{kAdministrator, kSendMessages, kConnect, kPetSummon}));
        // Core mode shows every bit asked for here, so joining the entries' bits gives the request
        // back.
        QCOMPARE(bot_rules::shownBits(groups), kConnect | kSendMessages | kAdministrator | kPetSummon);
    }

    void picker_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("empty: all, in order") << "" << QStringList{"a", "b", "c", "d"};
        // The query is trimmed and compared without regard to case. Bot a matches by its name, bot
        // c only by its description.
        QTest::newRow("a capitalised word with blanks") << "  TEA " << QStringList{"a", "c"};
        QTest::newRow("no match") << "zebra" << QStringList{};
    }
    void picker()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        // Bot d has no name and a number as its description. The search must pass over it without
        // throwing, and the empty query must still list it.
        const QList<Json> bots{Json{{"id", "a"}, {"name", "Teabot"}}, Json{{"id", "b"}, {"name", "Dice"}},
                               Json{{"id", "c"}, {"name", "Host"}, {"description", "Brews tea"}},
                               Json{{"id", "d"}, {"description", 5}}};
        QStringList got;
        for (const Json &bot : bot_rules::pickerMatches(bots, query))
            got << QString::fromStdString(bot["id"].get<std::string>());
        QCOMPARE(got, ids);
    }

    // beta allowed, Alpha refused, gamma checking; then gamma refused.
    void serverOrder()
    {
        // The servers come in neither of the two expected orders, so an unsorted list would fail.
        const QList<Server> servers{namedServer("g", "gamma"), namedServer("a", "Alpha"), namedServer("b", "beta")};
        // A server without an entry counts as still being checked.
        QHash<QString, bool> answers{{"b", true}, {"a", false}};
        QCOMPARE(idsOf(bot_rules::orderedServers(servers, answers)), (QStringList{"b", "g", "a"}));
        // Alpha and gamma now share the lowest rank, and the name decides: Alpha goes first
        // although gamma leads the input.
        answers.insert("g", false);
        QCOMPARE(idsOf(bot_rules::orderedServers(servers, answers)), (QStringList{"b", "a", "g"}));
        // A server without a name is labelled with its id.
        QCOMPARE(bot_rules::serverLabel(namedServer("x", "")), QStringLiteral("x"));
        QCOMPARE(bot_rules::serverRank(true), 2);
        QCOMPARE(bot_rules::serverRank(std::nullopt), 1);
        QCOMPARE(bot_rules::serverRank(false), 0);
    }
};

// The class is declared in a .cpp file, so moc's output has to be included below it. Without that
// the meta-object is missing at link time.
VEBRIN_TEST(TestBotRules)
#include "bot_rules_test.moc"
