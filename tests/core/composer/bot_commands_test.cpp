// Bot commands in the composer: list rows, argument suggestions, option values and the
// remembered bot.
#include <QtTest>

#include "core/base/json.h"
#include "core/composer/bot_commands.h"
#include "test_registry.h"

using namespace composer;

namespace {

// Two bots share the command "weather", and both offer a city choice with the value "lon". The odd
// entries are deliberate inputs for the tests below: a choice without a name, one whose name is a
// number, and a command whose name is blank.
Json weatherBots()
{
    return Json::parse(R"([
      {"name": "weather", "description": "", "bot_name": "Sky", "bot_id": "bot-a",
       "options": [{"name": "city", "type": "string", "required": true,
                    "choices": [{"name": "London", "value": "lon"}, {"name": "Lagos", "value": "los"},
                                {"name": "Paris", "value": "par"}]},
                   {"name": "units", "type": "string"}]},
      {"name": "weather", "bot_name": "Cloud", "bot_id": "bot-b",
       "options": [{"name": "city", "type": "string",
                    "choices": [{"name": "Londres", "value": "lon"}, {"value": "Oslo"}, {"name": 5}]}]},
      {"name": "  ", "bot_id": "bot-c"}
    ])");
}

// The result is dereferenced at once, so the JSON has to describe an option that fromJson accepts.
CommandOption option(const char *json)
{
    return *CommandOption::fromJson(Json::parse(json));
}

} // namespace

class TestBotCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rows()
    {
        const QList<SlashCommand> rows = botSlashCommands(weatherBots());
        // Three entries give two rows, because the command with the blank name is skipped. Both
        // "weather" commands stay, one for each bot.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].name, QStringLiteral("/weather"));
        // The description in the data is empty, so the row falls back to the bot's name and the
        // command's name. Without a bot name, as for "ping" below, the command's name stands
        // alone.
        QCOMPARE(rows[0].description, QStringLiteral("Sky · weather"));
        // Angle brackets mark a required option and square brackets an optional one.
        QCOMPARE(rows[0].usage, QStringLiteral("/weather <city> [units]"));
        QCOMPARE(rows[0].botId, QStringLiteral("bot-a"));
        QVERIFY(rows[0].isBot);
        QVERIFY(!rows[0].botIconUrl);
        // The name arrives with spaces and a slash of its own. Both are taken off before one slash
        // is put in front, or the row would read "//ping".
        const QList<SlashCommand> ping = botSlashCommands(Json::parse(R"([{"name": " /ping "}])"));
        QCOMPARE(ping.size(), 1);
        QCOMPARE(ping[0].name, QStringLiteral("/ping"));
        QCOMPARE(ping[0].description, QStringLiteral("ping"));
        QCOMPARE(ping[0].usage, QStringLiteral("/ping"));
    }

    void argumentSuggestions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("labels");
        // The choices of both bots are merged. "Londres" is left out because its value "lon"
        // already came with "London", "Oslo" uses its value as label, and the choice named 5 gives
        // no row.
        QTest::newRow("all choices once") << "/weather " << QStringList{"London", "Lagos", "Paris", "Oslo"};
        // "Lagos" matches through its value "los". "Oslo" contains "lo" but does not begin with
        // it, so it is missing. The command word is compared without regard to case.
        QTest::newRow("label or value") << "/Weather lo" << QStringList{"London", "Lagos"};
        // The space after "london" ends the first argument, and the next option, "units", has no
        // choices to offer.
        QTest::newRow("past the argument") << "/weather london " << QStringList{};
        QTest::newRow("no space yet") << "/weather" << QStringList{};
        QTest::newRow("other command") << "/forecast " << QStringList{};
    }

    void argumentSuggestions()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, labels);
        QStringList shown;
        for (const ArgSuggestion &s : argSuggestions(weatherBots(), text)) {
            shown.append(s.label);
            // Checked for every row, since the label alone does not tell which option it would
            // fill.
            QCOMPARE(s.option, QStringLiteral("city"));
        }
        QCOMPARE(shown, labels);
    }

    void optionValues_data()
    {
        QTest::addColumn<QString>("optionJson");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("error");
        const char *count = R"({"name":"count","type":"integer","min":1,"max":10})";
        QTest::newRow("in range") << count << " 7 " << QVariant(qint64(7)) << "";
        // 0 and 11 lie one step outside 1 to 10. Both are numbers, so they get the range error,
        // while "ten" gets the number error.
        QTest::newRow("below") << count << "0" << QVariant() << "command_option_range";
        QTest::newRow("above") << count << "11" << QVariant() << "command_option_range";
        QTest::newRow("words") << count << "ten" << QVariant() << "command_option_number";
        const char *size = R"({"name":"size","type":"string","choices":[{"name":"Large","value":"L"}]})";
        // A choice may be typed by its name or by its value, in any case. Either way the result is
        // the stored value "L", not the typed text.
        QTest::newRow("choice by name") << size << "large" << QVariant(QStringLiteral("L")) << "";
        QTest::newRow("choice by value") << size << "l" << QVariant(QStringLiteral("L")) << "";
        QTest::newRow("no such choice") << size << "huge" << QVariant() << "command_option_unknown";
        const char *loud = R"({"name":"loud","type":"boolean"})";
        QTest::newRow("yes") << loud << "Yes" << QVariant(true) << "";
        QTest::newRow("on") << loud << "ON" << QVariant(true) << "";
        QTest::newRow("tak") << loud << "tak" << QVariant(true) << "";
        QTest::newRow("zero") << loud << "0" << QVariant(false) << "";
        // A word that is neither yes nor no is an error and is not taken as false.
        QTest::newRow("maybe") << loud << "maybe" << QVariant() << "command_option_unknown";
        // The expected "id:Alice" shows that the "@" is removed before the name is looked up and
        // that its capital is kept.
        QTest::newRow("user") << R"({"name":"who","type":"user"})"
                              << "@Alice" << QVariant(QStringLiteral("id:Alice")) << "";
        QTest::newRow("channel") << R"({"name":"where","type":"channel"})"
                                 << "#general" << QVariant(QStringLiteral("id:general")) << "";
        QTest::newRow("unknown user") << R"({"name":"who","type":"user"})"
                                      << "@nobody" << QVariant() << "command_option_unknown";
    }

    void optionValues()
    {
        QFETCH(QString, optionJson);
        QFETCH(QString, raw);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        // Stands in for the lookup of users and channels. It returns an id made from the name it
        // was given, so the rows can see exactly what was passed, and nothing for "nobody".
        const auto resolve = [](CommandOptionType, const QString &name) -> std::optional<QString> {
            if (name == QLatin1String("nobody"))
                return std::nullopt;
            return QStringLiteral("id:") + name;
        };
        // The bytes behind constData() live until the end of this full expression, long enough for
        // option() to parse them.
        const SlashOptionValue v = slashOptionValue(option(optionJson.toUtf8().constData()), raw, resolve);
        QCOMPARE(v.error.value_or(QString()), error);
        // Rows that expect an error carry an empty QVariant, and their value is not compared.
        if (error.isEmpty())
            QCOMPARE(v.value, value);
    }

    void rememberedBot_data()
    {
        QTest::addColumn<QString>("pickBot");
        QTest::addColumn<QString>("pickCommand");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("picked bot") << "bot-a"
                                    << "/weather"
                                    << "/weather london"
                                    << "bot-a";
        // Case differs between the pick and the line, and nothing follows the command. Both still
        // count as the same command.
        QTest::newRow("the command alone") << "bot-b"
                                           << "/Weather"
                                           << "/WEATHER"
                                           << "bot-b";
        // The command has to match as a whole word. A plain test for a common beginning would
        // choose bot-a here.
        QTest::newRow("longer command word") << "bot-a"
                                             << "/weather"
                                             << "/weatherly london"
                                             << "";
        // The pick names a bot that is not among the candidates, so it is ignored and not replaced
        // by another bot with the same command.
        QTest::newRow("bot gone") << "bot-z"
                                  << "/weather"
                                  << "/weather london"
                                  << "";
        QTest::newRow("no bot id") << ""
                                   << "/weather"
                                   << "/weather"
                                   << "";
    }

    void rememberedBot()
    {
        QFETCH(QString, pickBot);
        QFETCH(QString, pickCommand);
        QFETCH(QString, line);
        QFETCH(QString, chosen);
        const QList<BotCommand> candidates = BotCommand::listFrom(weatherBots());
        const auto choice = rememberedChoice(candidates, BotPick{pickBot, pickCommand}, line);
        QCOMPARE(choice ? choice->botId() : QString(), chosen);
        // Without a pick nothing is chosen, even where the line names a command that candidates
        // have.
        QVERIFY(!rememberedChoice(candidates, std::nullopt, line));
    }

    void launchableLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("launch");
        QTest::newRow("https") << "https://example.org/a" << true;
        // QUrl lowers the scheme while parsing, so "HTTP" compares equal to "http".
        QTest::newRow("http any case") << "HTTP://example.org" << true;
        QTest::newRow("mailto") << "mailto:a@example.org" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "vebrin://invite/x" << false;
        // QUrl reads this as a relative path with an empty scheme, which is refused like an
        // unlisted one.
        QTest::newRow("no scheme") << "example.org" << false;
    }

    void launchableLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, launch);
        QCOMPARE(isLaunchableLink(QUrl(url)), launch);
    }
};

VEBRIN_TEST(TestBotCommands)
#include "bot_commands_test.moc"
