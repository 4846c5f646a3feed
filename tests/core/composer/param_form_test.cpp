// Parameter specs, the command line a form makes, its suggestions and its box rules.
#include <QtTest>

#include "core/base/json.h"
#include "core/composer/moderation_commands.h"
#include "core/composer/param_form.h"
#include "core/utils/permissions/permissions.h"
#include "test_registry.h"

using namespace composer;

namespace {

// A question mark after the name marks a box that may stay empty.
QStringList boxNames(const SlashParamSpec &spec)
{
    QStringList names;
    for (const SlashParam &p : spec.params)
        names.append(p.name + (p.required ? QString() : QStringLiteral("?")));
    return names;
}

// Starts from the boxes a new form has and fills them in order. Boxes without a text keep what the
// model gave them.
QList<SlashValue> filled(const SlashParamSpec &spec, const QStringList &texts)
{
    ParamFormModel model(spec, {}, {});
    QList<SlashValue> values = model.values();
    for (int i = 0; i < texts.size(); ++i) {
        // Texts beyond the existing boxes repeat the last parameter, which is how a poll gets more
        // answers.
        if (i >= values.size())
            values.append({values.last().param, {}});
        values[i].text = texts[i];
    }
    return values;
}

QStringList texts(const ParamFormModel &model)
{
    QStringList out;
    for (const SlashValue &v : model.values())
        out.append(v.text);
    return out;
}

// The two "weather" commands have different options, so the boxes of a form show which bot was
// used. "ping" has no options at all.
QList<BotCommand> twoWeatherBots()
{
    return BotCommand::listFrom(Json::parse(R"([
      {"name": "weather", "bot_id": "a", "options": [{"name": "city", "type": "string", "required": true}]},
      {"name": "weather", "bot_id": "b", "options": [{"name": "count", "type": "integer"},
                                                      {"name": "size", "type": "string",
                                                       "choices": [{"name": "Big", "value": "b"}]}]},
      {"name": "ping", "bot_id": "a"}
    ])"));
}

} // namespace

class TestParamForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void specs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inChannel");
        QTest::addColumn<qint64>("permissions");
        QTest::addColumn<QString>("botId");
        QTest::addColumn<QStringList>("boxes"); // {"none"} when no form opens
        const QStringList none{"none"};
        QTest::newRow("timeout granted") << "timeout" << true << permissions::kTimeoutMembers << ""
                                         << QStringList{"member", "duration?", "reason?"};
        // Managing members does not include timeouts, so the form stays closed.
        QTest::newRow("timeout refused") << "timeout" << true << permissions::kManageMembers << "" << none;
        QTest::newRow("unban by admin") << "UNBAN" << true << permissions::kAdministrator << ""
                                        << QStringList{"member"};
        // Kicking needs a channel. Outside one, even the administrator permission opens no form.
        QTest::newRow("kick in a dm") << "kick" << false << permissions::kAdministrator << "" << none;
        QTest::newRow("poll") << "poll" << true << qint64(0) << "" << QStringList{"question", "answer"};
        QTest::newRow("poll in a dm") << "poll" << false << qint64(0) << "" << none;
        QTest::newRow("roll in a dm") << "roll" << false << qint64(0) << "" << QStringList{"dice"};
        QTest::newRow("style has none") << "style" << true << qint64(0) << "" << none;
        // Two bots answer to this name with different options, so without a pick there is no
        // telling which boxes to show.
        QTest::newRow("two bots, none picked") << "weather" << true << qint64(0) << "" << none;
        // Only the options of bot b appear. "city" belongs to bot a and is not mixed in.
        QTest::newRow("two bots, b picked") << "weather" << true << qint64(0) << "b" << QStringList{"count?", "size?"};
        QTest::newRow("bot without options") << "ping" << true << qint64(0) << "" << none;
    }

    void specs()
    {
        QFETCH(QString, name);
        QFETCH(bool, inChannel);
        QFETCH(qint64, permissions);
        QFETCH(QString, botId);
        QFETCH(QStringList, boxes);
        const auto spec = slashParamSpecFor(
            name, twoWeatherBots(), botId.isEmpty() ? std::nullopt : std::optional(botId), inChannel, permissions);
        // An absent spec is turned into the list {"none"}, so both outcomes fit one comparison.
        QCOMPARE(spec ? boxNames(*spec) : QStringList{"none"}, boxes);
    }

    void botKinds()
    {
        const auto spec = slashParamSpecFor(QStringLiteral("weather"), twoWeatherBots(), QStringLiteral("b"), true, 0);
        QVERIFY(spec && spec->command);
        QCOMPARE(spec->params[0].kind, SlashParamKind::number);
        QCOMPARE(spec->params[1].kind, SlashParamKind::choice);
        // The box offers the name of the choice, not its value "b".
        QCOMPARE(spec->params[1].choices, QStringList{"Big"});
        const QList<SlashValue> values = filled(*spec, {" 3 ", ""});
        // Values are trimmed and empty boxes are left out of the map, so "size" is absent and not
        // sent as an empty text.
        QCOMPARE(spec->botValues(values), (QMap<QString, QString>{{"count", "3"}}));
    }

    void lines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("line");
        // With the length left empty, "spam" would stand where the parser expects a length and be
        // refused. The default 10m is written out to hold that place.
        QTest::newRow("length filled in for a reason")
            << "timeout" << QStringList{"Bob", "", "spam"} << "/timeout \"Bob\" 10m spam";
        // A name with "@" goes in as typed, while other names get quotes. The empty reason leaves
        // no space at the end.
        QTest::newRow("at member, no reason") << "timeout" << QStringList{"@Bob", "1h", ""} << "/timeout @Bob 1h";
        // Quotes mark the ends of the target, so those inside the name are removed. Otherwise the
        // name would end at the second one.
        QTest::newRow("quotes removed") << "kick" << QStringList{"Bo \"the\" b", " rude "} << "/kick \"Bo the b\" rude";
        // The empty answer is dropped, so no empty part stands between two bars.
        QTest::newRow("poll") << "poll" << QStringList{"Lunch?", "Pizza", "", "Sushi"}
                              << "/poll Lunch? | Pizza | Sushi";
        QTest::newRow("roll") << "roll" << QStringList{" 2d6 "} << "/roll 2d6";
        QTest::newRow("untimeout") << "untimeout" << QStringList{"bob"} << "/untimeout \"bob\"";
    }

    void lines()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, boxes);
        QFETCH(QString, line);
        const auto spec = slashParamSpecFor(name, {}, std::nullopt, true, permissions::kAdministrator);
        QVERIFY(spec);
        QCOMPARE(spec->lineFor(filled(*spec, boxes)), line);
        // The line reads back as the same command.
        if (name == QLatin1String("timeout")) {
            const auto parsed = parseModerationCommand(line);
            QVERIFY(parsed && !parsed->error);
            // The parser returns the target without "@", so it comes off the box too. remove()
            // changes the list in place, so this has to follow the call to lineFor.
            QCOMPARE(parsed->target, boxes[0].remove(QLatin1Char('@')));
        }
    }

    void missingBoxes()
    {
        const auto poll = slashParamSpecFor(QStringLiteral("poll"), {}, std::nullopt, true, 0);
        QCOMPARE(poll->firstMissing(filled(*poll, {"", "a", "b"})), std::optional(0));
        // A poll needs two answers. With only "Pizza" given, the second answer box, index 2, is
        // reported.
        QCOMPARE(poll->firstMissing(filled(*poll, {"Lunch?", "Pizza", ""})), std::optional(2));
        QCOMPARE(poll->firstMissing(filled(*poll, {"Lunch?", "Pizza", "Sushi"})), std::nullopt);
        const auto timeout =
            slashParamSpecFor(QStringLiteral("timeout"), {}, std::nullopt, true, permissions::kAdministrator);
        // A box that holds only spaces counts as empty. The duration and the reason are optional
        // and are not reported.
        QCOMPARE(timeout->firstMissing(filled(*timeout, {" ", "1h", ""})), std::optional(0));
        QCOMPARE(timeout->firstMissing(filled(*timeout, {"bob", "", ""})), std::nullopt);
    }

    void suggestions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        const int member = int(SlashParamKind::member);
        QTest::newRow("durations") << int(SlashParamKind::duration) << "" << QStringList{"5m", "10m", "1h", "1d", "7d"};
        // Matching lengths begin with the typed text and keep the order of the full list.
        QTest::newRow("durations narrowed") << int(SlashParamKind::duration) << "1" << QStringList{"10m", "1h", "1d"};
        // The "@" is ignored. Three names begin with "al" and keep their given order, then those
        // that contain it fill up to eight, so "Val" and "Zal" are cut.
        QTest::newRow("members beginning first")
            << member << "@al" << QStringList{"Alma", "Al", "alfred", "Sal", "Kal", "Cal", "Dal", "Hal"};
        // The only match is already typed in full apart from case, so there is nothing left to
        // offer.
        QTest::newRow("exact only match") << member << "ben" << QStringList{};
        QTest::newRow("booleans") << int(SlashParamKind::boolean) << "t" << QStringList{"true"};
        QTest::newRow("text has none") << int(SlashParamKind::text) << "" << QStringList{};
    }

    void suggestions()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        SlashParam param{QStringLiteral("p"), SlashParamKind(kind)};
        const QStringList members{"Sal", "Alma", "Al", "Kal", "alfred", "Ben", "Cal", "Dal", "Hal", "Val", "Zal"};
        QCOMPARE(slashSuggestions(param, text, members, {}), shown);
    }

    void pollPasteFillsAnswers()
    {
        ParamFormModel model(*slashParamSpecFor(QStringLiteral("poll"), {}, std::nullopt, true, 0), {}, {});
        // The pasted line is split at the bars from this box on. An empty box is added behind the
        // answers, and the returned index 3 is the last box filled, "Tacos".
        const int focus = model.setText(0, QStringLiteral("Lunch? | Pizza | Sushi | Tacos"));
        QCOMPARE(texts(model), (QStringList{"Lunch?", "Pizza", "Sushi", "Tacos", ""}));
        QCOMPARE(focus, 3);
        QCOMPARE(model.currentLine(), QStringLiteral("/poll Lunch? | Pizza | Sushi | Tacos"));
        // Never more than ten answer boxes.
        model.setText(1, QStringLiteral("1|2|3|4|5|6|7|8|9|10|11|12"));
        // One question and ten answers. The parts "11" and "12" are dropped, and at the limit no
        // empty box follows.
        QCOMPARE(model.values().size(), 11);
        QCOMPARE(model.values().last().text, QStringLiteral("10"));
    }

    void boxesGrowAndAccept()
    {
        ParamFormModel model(
            *slashParamSpecFor(QStringLiteral("timeout"), {}, std::nullopt, true, permissions::kAdministrator),
            {QStringLiteral("Bob"), QStringLiteral("Bea")}, {});
        QCOMPARE(model.values().size(), 3);
        model.setText(0, QStringLiteral("b"));
        // "b" offers Bob and then Bea, with Bob highlighted first, so one step down selects Bea.
        model.moveHighlight(1);
        QVERIFY(model.acceptSuggestion(0));
        QCOMPARE(model.values()[0].text, QStringLiteral("@Bea"));
        model.moveHighlight(-1);
        model.focus(1);
        model.setText(1, QStringLiteral("1"));
        // "1" offers 10m, 1h and 1d. One step up from the first wraps round to the last, which
        // also shows that the earlier moves in the member box left no trace here.
        model.moveHighlight(-1);
        QVERIFY(model.acceptSuggestion(1));
        QCOMPARE(model.values()[1].text, QStringLiteral("1d"));
        QCOMPARE(model.currentLine(), QStringLiteral("/timeout @Bea 1d"));
        QCOMPARE(model.bareLine(), QStringLiteral("/timeout"));
        // The reason is free text without suggestions, so there is nothing to accept.
        QVERIFY(!model.acceptSuggestion(2));
    }

    void missingMarkClearsOnTyping()
    {
        ParamFormModel model(
            *slashParamSpecFor(QStringLiteral("kick"), {}, std::nullopt, true, permissions::kAdministrator), {}, {});
        // checkMissing() both returns the first missing box and remembers it, and missing() reads
        // that mark.
        QCOMPARE(model.checkMissing(), std::optional(0));
        QCOMPARE(model.missing(), std::optional(0));
        model.setText(0, QStringLiteral("bob"));
        // Typing in the box clears the mark at once, without another check.
        QVERIFY(!model.missing());
        QCOMPARE(model.checkMissing(), std::nullopt);
    }
};

VEBRIN_TEST(TestParamForm)
#include "param_form_test.moc"
