// Bot commands, their options and choices, the typed-command rules, and interactions.
#include <QtTest>

#include "core/base/json.h"
#include "core/models/bot_command.h"
#include "core/models/interaction.h"
#include "core/models/record_rules.h"
#include "test_registry.h"

namespace {
// Fixtures are written with single quotes (moc misreads JSON inside raw string literals).
Json parsed(QByteArray text)
{
    // The text is taken by value, so the quotes are swapped in a private copy and the caller's
    // fixture stays as it was. Since each single quote becomes a double one, a fixture can't hold
    // an apostrophe inside a value.
    return Json::parse(text.replace('\'', '"').toStdString());
}

BotCommand command(const QByteArray &text)
{
    return BotCommand::fromJson(parsed(text));
}

// These shared fixtures differ in what forms() depends on: a required text option, a required
// option with choices, and an optional option that isn't text.
const QByteArray kOneRequiredText = "{'name':'say','options':[{'name':'text','type':'string','required':true}]}";
const QByteArray kColourChoice = "{'name':'paint','options':[{'name':'colour','type':'string','required':true,"
                                 "'choices':[{'name':'Red','value':'red'},{'name':'Blue','value':'blue'}]}]}";
const QByteArray kOptionalUser = "{'name':'hug','options':[{'name':'who','type':'user'}]}";
} // namespace

// Qt Test pairs a slot with the slot of the same name plus _data and runs it once per row, so the
// names in QFETCH must equal the column names. Slots without such a partner run once.
class TestBotCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void options()
    {
        // Seven option entries go in and four come out. The entry without a name, the one with an
        // empty name and the bare text 'junk' are dropped, so sides, mode, where and face land at
        // indexes 0 to 3.
        const BotCommand c =
            command("{'name':'roll','description':'Dice','bot_id':'b1','bot_name':'Dicey','options':["
                    "{'name':'sides','type':'integer','min':3.7,'max':'12','required':true},"
                    "{'name':'mode','type':'number','required':true},{'type':'string'},{'name':''},'junk',"
                    "{'name':'where','type':'channel','channel_types':['text','',5,'voice']},"
                    "{'name':'face','type':'STRING','min':'twelve','max':'0x10',"
                    "'choices':[{'value':5},{'name':'Yes','value':true},{'name':'none'},{'value':null},'c',{'name':'Z',"
                    "'value':'z'}]}]}");
        QCOMPARE(c.options().size(), 4);
        const CommandOption &sides = c.options().at(0);
        QCOMPARE(sides.type(), CommandOptionType::integer);
        // Limits are read leniently: the real 3.7 is cut to 3, and the text '12' becomes 12.
        QCOMPARE(sides.min(), std::optional<qint64>(3));
        QCOMPARE(sides.max(), std::optional<qint64>(12));
        // An option of an unknown type is kept and marked unsupported instead of being dropped,
        // which is what lets canRun() refuse the command further down.
        QCOMPARE(c.options().at(1).type(), CommandOptionType::unsupported);
        QCOMPARE(c.options().at(2).channelTypes(), (QStringList{QStringLiteral("text"), QStringLiteral("voice")}));
        const CommandOption &face = c.options().at(3);
        // Type names are case sensitive, so 'STRING' is not the string type.
        QCOMPARE(face.type(), CommandOptionType::unsupported);
        // A limit text that isn't a number gives none without failing the parse, while '0x10' is
        // read as hexadecimal and gives 16.
        QVERIFY(!face.min());
        QCOMPARE(face.max(), std::optional<qint64>(16));
        // Of the six choices, the one with only a name, the one with a null value and the bare
        // text 'c' are dropped. A choice without a name borrows the text of its value, so the
        // number 5 is both named and valued "5".
        QCOMPARE(face.choices().size(), 3);
        QCOMPARE(face.choices().at(0).name, QStringLiteral("5"));
        QCOMPARE(face.choices().at(0).value, QStringLiteral("5"));
        QCOMPARE(face.choices().at(1).value, QStringLiteral("true"));
        QCOMPARE(face.choices().at(1).name, QStringLiteral("Yes"));
        QVERIFY(face.hasChoices());
        // sides and where count as input options; mode and face are unsupported and are left out.
        // mode is also required, so there is no way to supply it and the command can't run.
        QCOMPARE(c.inputOptions().size(), 2);
        QVERIFY(!c.canRun());
        // An unsupported option blocks the command only when it is required. The next check shows
        // that a required option with no type at all blocks it too.
        QVERIFY(command("{'name':'x','options':[{'name':'y','type':'number'}]}").canRun());
        QVERIFY(!command("{'name':'x','options':[{'name':'y','required':true}]}").canRun());
    }

    void strictKeys_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("name number") << QByteArray("{'name':5}");
        QTest::newRow("bot icon number") << QByteArray("{'name':'a','bot_icon_url':1}");
        QTest::newRow("option description number")
            << QByteArray("{'name':'a','options':[{'name':'o','description':2}]}");
        QTest::newRow("choice name number")
            << QByteArray("{'name':'a','options':[{'name':'o','choices':[{'name':1,'value':'v'}]}]}");
    }
    void strictKeys()
    {
        QFETCH(QByteArray, input);
        QVERIFY_THROWS_EXCEPTION(RecordParseError, BotCommand::fromJson(parsed(input)));
        // The same input must also fail inside a list. listFrom() skips entries that have no
        // usable name, but a key of the wrong kind is not skipped and makes the whole list throw.
        QVERIFY_THROWS_EXCEPTION(RecordParseError, BotCommand::listFrom(parsed("[" + input + "]")));
    }

    void listFrom()
    {
        // Six entries give two commands: the empty name, the empty object, the number and the bare
        // text are passed over, and the order of the rest is kept.
        const auto list = BotCommand::listFrom(parsed("[{'name':'a'},{'name':''},{},3,'b',{'name':'c'}]"));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(1).name(), QStringLiteral("c"));
        QVERIFY(BotCommand::listFrom(parsed("{'name':'a'}")).isEmpty());
    }

    void matching_data()
    {
        // A bare literal streamed into a row is stored as a QString, which suits these columns. A
        // QByteArray column needs the explicit QByteArray in its rows, because Qt Test checks that
        // the types match.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("bots"); // bot ids of the matches, in order
        QTest::newRow("lone slash") << "/"
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank after slash") << "/ roll"
                                           << "";
        QTest::newRow("no slash") << "roll"
                                  << "";
        QTest::newRow("leading blanks and capitals") << "  /ROLL 2d6 now"
                                                     << "b1,b2";
        // The whole word is compared, so a longer word that merely begins with a command's name
        // doesn't match.
        QTest::newRow("other name") << "/rolls"
                                    << "";
        QTest::newRow("tab after word") << "/roll\t2"
                                        << "b1,b2";
        // A no-break space and a byte order mark both end the command word, so the 2 after them is
        // not taken as part of the name.
        QTest::newRow("no-break space ends the word") << QStringLiteral("/roll\u00A02") << "b1,b2";
        QTest::newRow("byte order mark ends the word") << QStringLiteral("/roll\uFEFF2") << "b1,b2";
    }
    void matching()
    {
        QFETCH(QString, text);
        QFETCH(QString, bots);
        // Two bots offer the same name in different case. Both must match, in list order, which is
        // why the expected text is "b1,b2".
        const QList<BotCommand> commands{command("{'name':'Roll','bot_id':'b1'}"),
                                         command("{'name':'say','bot_id':'b3'}"),
                                         command("{'name':'roll','bot_id':'b2'}")};
        QStringList got;
        for (const BotCommand &c : BotCommand::matchAll(commands, text))
            got << c.botId();
        QCOMPARE(got.join(u','), bots);
    }

    void arguments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("args");
        QTest::newRow("word and argument") << "/say hello "
                                           << "hello";
        QTest::newRow("lone word") << "/say"
                                   << "";
        // Blanks are trimmed at both ends of the argument only; the run of three between the words
        // stays.
        QTest::newRow("inner blanks kept") << "  /say  hello   there  "
                                           << "hello   there";
        QTest::newRow("line break") << "/say\nhi"
                                    << "hi";
    }
    void arguments()
    {
        QFETCH(QString, text);
        QFETCH(QString, args);
        QCOMPARE(BotCommand::argsIn(text), args);
    }

    void forms_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("filled"); // option=value pairs
        QTest::addColumn<bool>("opensForm");
        QTest::newRow("text option, no argument") << kOneRequiredText << ""
                                                  << "" << true;
        QTest::newRow("text option filled") << kOneRequiredText << " hi there "
                                            << "text=hi there" << false;
        // Typed text is matched without regard to case, but the pair carries the choice's own
        // value, so "BLUE" is filled in as "blue".
        QTest::newRow("choice by value, any case") << kColourChoice << "BLUE"
                                                   << "colour=blue" << false;
        QTest::newRow("choice by name") << kColourChoice << "red"
                                        << "colour=red" << false;
        // Text that fits no choice is not passed on: nothing is filled in, and the form opens so
        // that the required option can still be given.
        QTest::newRow("no such choice") << kColourChoice << "green"
                                        << "" << true;
        QTest::newRow("optional user, no argument") << kOptionalUser << ""
                                                    << "" << true;
        // For a lone optional user option the argument fills nothing, yet its presence is enough
        // to keep the form closed.
        QTest::newRow("optional user, argument") << kOptionalUser << "@ada"
                                                 << "" << false;
        QTest::newRow("no options") << QByteArray("{'name':'ping'}") << ""
                                    << "" << false;
        QTest::newRow("optional text option")
            << QByteArray("{'name':'note','options':[{'name':'t','type':'string'}]}") << ""
            << "" << false;
        QTest::newRow("one optional choice option")
            << QByteArray("{'name':'c','options':[{'name':'o','type':'string','choices':[{'value':'a'}]}]}") << ""
            << "" << false;
        // A single optional text option, with or without choices, runs at once, while two optional
        // options open the form.
        QTest::newRow("two optional options")
            << QByteArray("{'name':'c','options':[{'name':'a','type':'user'},{'name':'b','type':'role'}]}") << ""
            << "" << true;
    }
    void forms()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, args);
        QFETCH(QString, filled);
        QFETCH(bool, opensForm);
        // The QByteArray fetched above hides the helper of the same name, so the leading :: is
        // needed to reach the function.
        const BotCommand c = ::command(command);
        QStringList pairs;
        const auto map = optionsFromArgs(c, args);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            pairs << it.key() + u'=' + it.value();
        QCOMPARE(pairs.join(u','), filled);
        QCOMPARE(c.opensFormFor(args), opensForm);
    }

    void interactions_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("state"); // FAIL or the state as a number
        QTest::newRow("timed out") << QByteArray("{'id':'i','state':'timed_out'}")
                                   << QString::number(int(InteractionState::timedOut));
        QTest::newRow("responded") << QByteArray("{'state':'responded'}")
                                   << QString::number(int(InteractionState::responded));
        QTest::newRow("upper case") << QByteArray("{'state':'TIMED_OUT'}")
                                    << QString::number(int(InteractionState::unknown));
        QTest::newRow("no state") << QByteArray("{}") << QString::number(int(InteractionState::unknown));
        // An unreadable state falls back to unknown, whatever its kind, while a wrong kind in id,
        // bot_id or command fails the parse.
        QTest::newRow("state number") << QByteArray("{'state':1}") << QString::number(int(InteractionState::unknown));
        QTest::newRow("bot id number fails") << QByteArray("{'bot_id':5}") << "FAIL";
        QTest::newRow("command object fails") << QByteArray("{'command':{}}") << "FAIL";
        QTest::newRow("id number fails") << QByteArray("{'id':5}") << "FAIL";
    }
    void interactions()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, state);
        // Failing rows must return here, since the parse below would throw again, outside the
        // macro that expects it.
        if (state == u"FAIL") {
            QVERIFY_THROWS_EXCEPTION(RecordParseError, Interaction::fromJson(parsed(input)));
            return;
        }
        QCOMPARE(QString::number(int(Interaction::fromJson(parsed(input)).state())), state);
    }
};
VEBRIN_TEST(TestBotCommands)

#include "bot_commands_test.moc"
