// Pure rules of the composer's pickers and bot controls: the GIF masonry and its build band, the
// poll dialog's checks in their order, where a link button may go, the required fields of a bot's
// form, and the bot options dialog's checks.
#include <QtTest>

#include "core/composer/bot_options.h"
#include "core/composer/components.h"
#include "core/composer/drop_claims.h"
#include "core/composer/gif_masonry.h"
#include "core/composer/poll_form.h"
#include "core/composer/typing.h"
#include "core/l10n/translations.h"
#include "test_registry.h"

using Ratios = QList<double>;
using Rects = QList<QRectF>;
using Fields = QList<poll_form::Field>;
// Lets QList<Typer> be used as a column type in typingText_data(). The macro has to stand at
// global scope and before the first use of the type as a metatype.
Q_DECLARE_METATYPE(Typer)

namespace {
// Commands are built through fromJson, so a test can state the options in the JSON form that the
// parser reads.
BotCommand commandOf(const char *json)
{
    return BotCommand::fromJson(Json::parse(json));
}
} // namespace

// The rules are called as plain functions on values, without any dialog or view. Most tests are a
// table and a slot that runs once per row; those that follow several steps on one object, such as
// dropClaims(), keep everything in a single slot.
class TestComposerRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void masonryColumns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("columnWidth");
        // Two columns are the minimum, however narrow: with one gap of 8 px each gets (100 - 8) /
        // 2 = 46.
        QTest::newRow("100 px") << 100.0 << 2 << 46.0;
        QTest::newRow("555 px") << 555.0 << 2 << 273.5;
        // Three columns and two gaps leave (556 - 16) / 3 = 180 px each. At 555 px they would be
        // narrower than 180, so the row above stays at two columns of (555 - 8) / 2 = 273.5.
        QTest::newRow("556 px") << 556.0 << 3 << 180.0;
        QTest::newRow("1120 px") << 1120.0 << 6 << 180.0;
        // Six columns is the maximum. With five gaps taking 40 px, extra width goes into wider
        // columns instead of a seventh.
        QTest::newRow("2000 px") << 2000.0 << 6 << (2000.0 - 40) / 6;
    }
    void masonryColumns()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, columnWidth);
        // A single tile of ratio 1 is as tall as it is wide, so its rectangle shows the column
        // width directly.
        const MasonryLayout l = masonry::layout({1.0}, width);
        QCOMPARE(l.columns, columns);
        QCOMPARE(l.columnWidth, columnWidth);
        QCOMPARE(l.tiles.first(), QRectF(0, 0, columnWidth, columnWidth));
    }

    void masonryPlacement_data()
    {
        // 372 px: two columns of 182 px.
        QTest::addColumn<Ratios>("ratios");
        QTest::addColumn<Rects>("tiles");
        QTest::addColumn<double>("height");
        // The second column starts at 182 + 8 = 190. With both columns equally tall the third tile
        // goes left, to y 190, and ends at 372.
        QTest::newRow("equal columns: left first, second tile 8 px below")
            << Ratios{1, 1, 1} << Rects{{0, 0, 182, 182}, {190, 0, 182, 182}, {0, 190, 182, 182}} << 372.0;
        // Dividing 182 by these ratios gives heights of 100 and 99.6. The right column is shorter,
        // but by less than the tolerance, so the third tile still goes left at 100 + 8 = 108 and
        // ends at 290.
        QTest::newRow("a column shorter by only 0.4 px does not take the tile")
            << Ratios{182 / 100.0, 182 / 99.6, 1} << Rects{{0, 0, 182, 100}, {190, 0, 182, 99.6}, {0, 108, 182, 182}}
            << 290.0;
        // The ratio is width over height, so 0.5 gives 364 px and 2 gives 91 px. The right column
        // ends at 190 + 91 = 281, and the total height is that of the taller left one.
        QTest::newRow("the shorter column takes the next tile")
            << Ratios{0.5, 1, 2} << Rects{{0, 0, 182, 364}, {190, 0, 182, 182}, {190, 190, 182, 91}} << 364.0;
        // The tile height is the column width divided by the ratio, so 0 needs a replacement
        // value.
        QTest::newRow("a ratio of 0 counts as square") << Ratios{0} << Rects{{0, 0, 182, 182}} << 182.0;
        QTest::newRow("nothing to lay out") << Ratios{} << Rects{} << 0.0;
    }
    void masonryPlacement()
    {
        QFETCH(Ratios, ratios);
        QFETCH(Rects, tiles);
        QFETCH(double, height);
        const MasonryLayout l = masonry::layout(ratios, 372);
        // QCOMPARE leaves the function on a mismatch, so the loop below indexes both lists within
        // their range.
        QCOMPARE(l.tiles.size(), tiles.size());
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            // Tops and heights come out of divisions and get a small tolerance; the left edges are
            // exactly 0 or 190 and are compared as they are.
            QVERIFY2(qAbs(l.tiles[i].top() - tiles[i].top()) < 1e-9 && l.tiles[i].left() == tiles[i].left() &&
                         qAbs(l.tiles[i].height() - tiles[i].height()) < 1e-9,
                     qPrintable(QStringLiteral("tile %1").arg(i)));
        }
        QVERIFY(qAbs(l.height - height) < 1e-9);
        // With no width there is nothing to divide into columns, so the result has no tiles,
        // whatever the ratios.
        QVERIFY(masonry::layout(ratios, 0).tiles.isEmpty());
    }

    void gifRatio_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("ratio");
        // A size of 0 by 0 gives no usable quotient and is treated as square.
        QTest::newRow("no size: square") << 0 << 0 << 1.0;
        // 1000 / 100 would be 10 and is held at 3. The next row is the other end, where 100 / 1000
        // = 0.1 is raised to 0.4, so one tile can be neither a sliver nor a tower.
        QTest::newRow("panorama at 3:1") << 1000 << 100 << 3.0;
        QTest::newRow("tall one at 0.4") << 100 << 1000 << 0.4;
        QTest::newRow("as it is") << 300 << 200 << 1.5;
    }
    void gifRatio()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(double, ratio);
        QCOMPARE(masonry::ratioOf(w, h), ratio);
    }

    void masonryBand_data()
    {
        // One column of 100 px tiles 8 px apart (tops 0, 108, 216, ...), viewport 200 px.
        QTest::addColumn<double>("offset");
        QTest::addColumn<QList<int>>("built");
        // The band ends at 0 + 2 * 200 = 400, measured from the top of the viewport. Tile 3 starts
        // at 324 and is in; tile 4 starts at 432 and is out.
        QTest::newRow("at the top: two viewports below") << 0.0 << QList<int>{0, 1, 2, 3};
        // The band runs from 500 - 200 = 300 to 500 + 400 = 900. Tile 2 ends at 316 and still
        // reaches into it, tile 1 ends at 208, tile 8 starts at 864 and tile 9 at 972.
        QTest::newRow("scrolled: one viewport above too") << 500.0 << QList<int>{2, 3, 4, 5, 6, 7, 8};
    }
    void masonryBand()
    {
        QFETCH(double, offset);
        QFETCH(QList<int>, built);
        MasonryLayout l;
        // Only the tile rectangles are filled in, since the band is worked out from them. Thirty
        // tiles reach far below both bands, so the upper limit is what ends the list.
        for (int i = 0; i < 30; ++i)
            l.tiles.append(QRectF(0, i * 108, 100, 100));
        QCOMPARE(masonry::tilesInBand(l, offset, 200), built);
    }

    void pollCheck_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QStringList>("result");
        // A question of blanks counts as empty. When there is a problem the result stays empty,
        // even though these options are fine.
        QTest::newRow("an empty question goes before the options")
            << "  " << QStringList{"A", "B", "C"} << "poll_needs_question" << QStringList{};
        QTest::newRow("blank options are left out")
            << " Lunch? " << QStringList{"A", "  ", "B"} << "" << QStringList{"A", "B"};
        // The blank second field does not count towards the two options a poll needs.
        QTest::newRow("one option") << "Q" << QStringList{"A", ""} << "poll_needs_two_options" << QStringList{};
        QStringList eleven;
        for (int i = 1; i <= 11; ++i)
            eleven << QString::number(i);
        QTest::newRow("eleven options") << "Q" << eleven << "poll_too_many_options" << QStringList{};
        // Ten is still allowed, so the limit is inclusive.
        QTest::newRow("ten options") << "Q" << eleven.mid(0, 10) << "" << eleven.mid(0, 10);
    }
    void pollCheck()
    {
        QFETCH(QString, question);
        QFETCH(QStringList, options);
        QFETCH(QString, problem);
        QFETCH(QStringList, result);
        Fields fields;
        // Without an id an option is new, as it is when a poll is being created.
        for (const QString &o : options)
            fields.append({std::nullopt, o});
        const poll_form::Check c = poll_form::check(question, fields, false, poll_form::Duration::none);
        QCOMPARE(c.problem, problem);
        QCOMPARE(c.result.options, result);
        // The question is compared only for a passed check, and it comes back trimmed, like "
        // Lunch? " in the table.
        if (problem.isEmpty())
            QCOMPARE(c.result.question, question.trimmed());
    }

    // Each duration the dialog lists, in its place, and the end time a new poll asks for.
    void pollDurations_data()
    {
        QTest::addColumn<int>("place");
        QTest::addColumn<qint64>("seconds"); // -1: no time limit
        QTest::addColumn<QString>("endsAt");
        // -1 and the empty string mark the missing values here; pollDurations() turns both into an
        // empty optional before comparing.
        QTest::newRow("no limit") << 0 << qint64(-1) << QString();
        QTest::newRow("5 min") << 1 << qint64(300) << "2026-01-02T10:05:00.000Z";
        QTest::newRow("15 min") << 2 << qint64(900) << "2026-01-02T10:15:00.000Z";
        QTest::newRow("30 min") << 3 << qint64(1800) << "2026-01-02T10:30:00.000Z";
        QTest::newRow("1 hour") << 4 << qint64(3600) << "2026-01-02T11:00:00.000Z";
        QTest::newRow("6 hours") << 5 << qint64(21600) << "2026-01-02T16:00:00.000Z";
        QTest::newRow("12 hours") << 6 << qint64(43200) << "2026-01-02T22:00:00.000Z";
        QTest::newRow("1 day") << 7 << qint64(86400) << "2026-01-03T10:00:00.000Z";
        QTest::newRow("3 days") << 8 << qint64(259200) << "2026-01-05T10:00:00.000Z";
        QTest::newRow("1 week") << 9 << qint64(604800) << "2026-01-09T10:00:00.000Z";
    }
    void pollDurations()
    {
        QFETCH(int, place);
        QFETCH(qint64, seconds);
        QFETCH(QString, endsAt);
        const QList<poll_form::Duration> all = poll_form::durations();
        // The table has ten rows, so a duration added to the list needs a new row and a new number
        // here.
        QCOMPARE(all.size(), 10);
        const poll_form::Duration duration = all.at(place);
        // The namespace has to be written out because the fetched variable of the same name hides
        // the function.
        QCOMPARE(poll_form::seconds(duration), seconds < 0 ? std::nullopt : std::optional<qint64>(seconds));
        const Fields fields{{std::nullopt, QStringLiteral("A")}, {std::nullopt, QStringLiteral("B")}};
        const poll_form::Check c = poll_form::check(QStringLiteral("Q"), fields, false, duration);
        QVERIFY(c.problem.isEmpty());
        // 11:00 an hour ahead of UTC is 10:00 UTC: the end is counted from the moment, in UTC.
        const QDateTime now(QDate(2026, 1, 2), QTime(11, 0), QTimeZone(3600));
        // The current time is passed in instead of being read inside, which is what makes a fixed
        // end time testable. Five minutes after 10:00 UTC, for example, has to come out as
        // "2026-01-02T10:05:00.000Z".
        const NewPoll poll = poll_form::newPoll(c.result, QStringLiteral("ch"), now);
        QCOMPARE(poll.endsAt, endsAt.isEmpty() ? std::nullopt : std::optional<QString>(endsAt));
    }

    void pollResult()
    {
        // Editing: the second option removed and "C" added keeps the ids of the kept options.
        const Fields fields{{QStringLiteral("o1"), QStringLiteral("A")}, {std::nullopt, QStringLiteral(" C ")}};
        // The third argument is the choice of several answers, which comes out again as p.multiple
        // below.
        const poll_form::Check c = poll_form::check(QStringLiteral("Q"), fields, true, poll_form::Duration::hour6);
        QVERIFY(c.problem.isEmpty());
        // The ids run parallel to the options: an option that was kept has its id at its place,
        // and a new one has an empty optional there.
        QCOMPARE(c.result.optionIds, (QList<std::optional<QString>>{QStringLiteral("o1"), std::nullopt}));
        QCOMPARE(c.result.durationSecs, std::optional<qint64>(21600));
        const QList<PollOptionEdit> edits = poll_form::edits(c.result);
        QCOMPARE(edits.size(), 2);
        QCOMPARE(edits[1].text, QStringLiteral("C"));
        // An edit without an id stands for an added option, so an id must not be made up for it.
        QVERIFY(!edits[1].id);

        // The same checked result can also be turned into a new poll. Six hours are 21600 seconds,
        // which leads from 10:00 to 16:00.
        const NewPoll p =
            poll_form::newPoll(c.result, QStringLiteral("ch"), QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC));
        QCOMPARE(p.endsAt, std::optional<QString>(QStringLiteral("2026-01-02T16:00:00.000Z")));
        QVERIFY(p.multiple);
        // A default result has no duration and so no end, whatever the time is; that is why the
        // real clock can be used here.
        QVERIFY(!poll_form::newPoll({}, QStringLiteral("ch"), QDateTime::currentDateTimeUtc()).endsAt);
        QCOMPARE(poll_form::problemText(QStringLiteral("poll_too_many_options")),
                 QStringLiteral("A poll can have at most 10 options"));
        // A draft with a question but no options still gives two fields, the fewest a poll can be
        // made from.
        QCOMPARE(poll_form::fieldsFrom(PollDraft::parse(QStringLiteral("Lunch?"))).size(), 2);
    }

    // Web and mail links are launched. Any other text that is not blank is only copied, so
    // pressing a bot's button does not open a local file or start another program.
    void linkAction_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("action");
        using components::LinkAction;
        QTest::newRow("https") << "https://example.org/a?b=1" << int(LinkAction::launch);
        // The scheme is compared without regard to case.
        QTest::newRow("http in capitals") << "HTTP://example.org" << int(LinkAction::launch);
        QTest::newRow("mailto") << "mailto:team@example.org" << int(LinkAction::launch);
        QTest::newRow("file") << "file:///etc/passwd" << int(LinkAction::copy);
        QTest::newRow("javascript") << "javascript:alert(1)" << int(LinkAction::copy);
        QTest::newRow("another program's scheme") << "steam://run/1" << int(LinkAction::copy);
        // Without a scheme the text is not completed to a web address; it is copied as it stands.
        QTest::newRow("no scheme") << "example.org" << int(LinkAction::copy);
        // Blanks alone count as no link, so there is nothing to copy either.
        QTest::newRow("empty") << "  " << int(LinkAction::none);
    }
    void linkAction()
    {
        QFETCH(QString, url);
        QFETCH(int, action);
        QCOMPARE(int(components::linkActionFor(url)), action);
    }

    void modalRequired()
    {
        const auto modal = InteractionModal::fromJson(
            Json::parse(R"({"custom_id":"m","fields":[{"custom_id":"a","label":"A","required":true},)"
                        R"({"custom_id":"b","label":"B"},{"custom_id":"c","label":"C","required":true}]})"));
        // Parsing gives an optional, which must hold a value before it is dereferenced below.
        QVERIFY(modal);
        // Only "a" is reported. Its value is all blanks, which counts as missing; " x " has
        // something besides blanks, and "b" has no value at all but is not required.
        QCOMPARE(components::missingRequired(*modal, {{QStringLiteral("a"), QStringLiteral("   ")},
                                                      {QStringLiteral("c"), QStringLiteral(" x ")}}),
                 QSet<QString>{QStringLiteral("a")});
    }

    void botOptions_data()
    {
        QTest::addColumn<QString>("options"); // JSON list of the command's options
        QTest::addColumn<QString>("inputs");  // name=kind:value;... with kind t (text), p (pick), s (switch)
        QTest::addColumn<QString>("values");  // the result as JSON, "" when refused
        QTest::addColumn<QStringList>("errors");
        const QString count = R"([{"name":"n","type":"integer","required":true,"min":2}])";
        // The blanks around the number are dropped, and the value is sent as a JSON number and not
        // as text.
        QTest::newRow("an integer in range") << count << "n=t: 5 "
                                             << R"({"n":5})" << QStringList{};
        QTest::newRow("a minus sign between digits") << count << "n=t:1-2"
                                                     << "" << QStringList{"A whole number"};
        // The option has no maximum, so the hint leaves that place empty and ends after "and ".
        QTest::newRow("below the only minimum") << count << "n=t:1"
                                                << "" << QStringList{"Between 2 and "};
        QTest::newRow("a required text left empty") << count << "n=t:  "
                                                    << "" << QStringList{"This one is required"};
        const QString flags = R"([{"name":"loud","type":"boolean","required":true},{"name":"dry","type":"boolean"}])";
        // A required switch that was not touched is not read as "off": the user has to set it
        // once. Only "loud" is reported, as "dry" was toggled.
        QTest::newRow("a required switch never toggled") << flags << "dry=s:0"
                                                         << "" << QStringList{"This one is required"};
        // Off is a real answer once the switch was moved, so both appear as false instead of being
        // left out.
        QTest::newRow("a toggled optional switch is sent, off too") << flags << "loud=s:0;dry=s:0"
                                                                    << R"({"loud":false,"dry":false})" << QStringList{};
        const QString picks = R"([{"name":"size","type":"integer","choices":[{"name":"Big","value":3}]},)"
                              R"({"name":"who","type":"user","required":true},{"name":"where","type":"channel"}])";
        // The picker hands over the text "3", which the option's integer type turns into a number.
        // The channel option was left empty and is not required, so it is missing from the result.
        QTest::newRow("integer choice parsed, user picked, optional picker left empty")
            << picks << "size=p:3;who=p:u1;where=p:"
            << R"({"size":3,"who":"u1"})" << QStringList{};
        // The type of the option decides, not the look of the value: "1" stays a string here.
        QTest::newRow("a text choice of digits stays text")
            << R"([{"name":"lvl","type":"string","choices":[{"name":"One","value":"1"}]}])" << "lvl=p:1"
            << R"({"lvl":"1"})" << QStringList{};
        // The check does not stop at the first problem, so the dialog can mark both fields
        // together.
        QTest::newRow("two invalid options at once")
            << R"([{"name":"a","type":"string","required":true},{"name":"b","type":"integer"}])"
            << "b=t:x"
            << "" << QStringList{"This one is required", "A whole number"};
        // The catalog in botOptions() has no roles to pick from, so the option falls back to typed
        // text, which is trimmed.
        QTest::newRow("a role option without targets is typed text") << R"([{"name":"r","type":"role"}])"
                                                                     << "r=t: mods "
                                                                     << R"({"r":"mods"})" << QStringList{};
    }
    void botOptions()
    {
        QFETCH(QString, options);
        QFETCH(QString, inputs);
        QFETCH(QString, values);
        QFETCH(QStringList, errors);
        const BotCommand command =
            BotCommand::fromJson(Json{{"name", "x"}, {"options", Json::parse(options.toStdString())}});
        CommandOptionCatalog catalog;
        // The one member makes "u1" a target that can be picked for the user option in the table.
        catalog.members = {{QStringLiteral("u1"), QStringLiteral("Ada"), {}}};
        QMap<QString, bot_options::Input> in;
        // Takes the inputs column apart. "size=p:3" gives the name "size", the kind "p" and the
        // value "3"; "where=p:" gives an empty value. An empty column yields no parts, hence no
        // inputs.
        for (const QString &part : inputs.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString name = part.section(QLatin1Char('='), 0, 0);
            // Everything after the first equals sign is taken, so a value may contain one itself.
            // At least the kind letter has to be there, as the next line reads the first
            // character.
            const QString rest = part.section(QLatin1Char('='), 1);
            const QChar kind = rest.at(0);
            const QString value = rest.mid(2);
            if (kind == QLatin1Char('t'))
                in[name].text = value;
            else if (kind == QLatin1Char('p'))
                in[name].pick = value;
            else
                in[name].toggled = value == QLatin1String("1");
        }
        const bot_options::Outcome out = bot_options::run(command, catalog, in);
        QCOMPARE(out.errors.values(), errors);
        // The expected text is parsed and dumped again, so its spacing does not have to match the
        // way the library writes JSON.
        if (!values.isEmpty())
            QCOMPARE(QString::fromStdString(out.values.dump()),
                     QString::fromStdString(Json::parse(values.toStdString()).dump()));
        // Values are written exactly in the rows that should pass, so the empty column doubles as
        // the expected refusal.
        QCOMPARE(out.ok(), values.size() > 0);
    }

    void botOptionControls()
    {
        const BotCommand command =
            commandOf(R"({"name":"x","options":[{"name":"text","type":"channel","channel_types":["voice"]},)"
                      R"({"name":"n","type":"integer","max":9},{"name":"s","type":"string"}]})");
        CommandOptionCatalog catalog;
        catalog.channels = {{QStringLiteral("c1"), QStringLiteral("general"), QStringLiteral("text")},
                            {QStringLiteral("c2"), QStringLiteral("Lounge"), QStringLiteral("voice")},
                            {QStringLiteral("c3"), QStringLiteral("misc"), QString()}};
        // The option accepts voice channels only. "general" is known to be a text channel and
        // drops out, while "misc" has no known type and stays on offer, which leaves two.
        const QList<CommandTarget> offered = catalog.forOption(command.options()[0]);
        QCOMPARE(offered.size(), 2);
        QCOMPARE(offered[0].id, QStringLiteral("c2"));
        QCOMPARE(offered[1].id, QStringLiteral("c3"));
        QCOMPARE(bot_options::controlFor(command.options()[0], catalog), bot_options::Control::picker);
        // With nothing to pick from, a picker would be a dead end, so an empty catalog gives a
        // text field.
        QCOMPARE(bot_options::controlFor(command.options()[0], {}), bot_options::Control::text);
        // Only a maximum is set, so the place of the minimum stays empty and two spaces follow
        // each other.
        QCOMPARE(bot_options::rangeHint(command.options()[1]), QStringLiteral("Between  and 9"));
        QCOMPARE(bot_options::rangeHint(command.options()[2]), QString());
        QVERIFY(bot_options::integerTextAllowed(QStringLiteral("-12")));
        QVERIFY(!bot_options::integerTextAllowed(QStringLiteral("1a")));
        // The line break at the end has to be refused too. A pattern ending in "$" would let it
        // through, because that also matches just before a final line break.
        QVERIFY(!bot_options::integerTextAllowed(QStringLiteral("1\n")));
    }

    void typingText_data()
    {
        QTest::addColumn<QList<Typer>>("typers");
        QTest::addColumn<QString>("text");
        // The first member tells bots from people: false for Ada, true for Helper.
        const Typer ada{false, QStringLiteral("Ada")};
        const Typer bot{true, QStringLiteral("Helper")};
        QTest::newRow("nobody") << QList<Typer>{} << "";
        QTest::newRow("one person") << QList<Typer>{ada} << "Ada is typing...";
        QTest::newRow("one bot") << QList<Typer>{bot} << "Helper is thinking...";
        // "thinking" is used only when the whole list is bots; one person among them makes it
        // "typing". The names keep the order of the list.
        QTest::newRow("a bot and a person type, in list order")
            << QList<Typer>{bot, ada} << "Helper and Ada are typing...";
        QTest::newRow("three bots") << QList<Typer>{bot, bot, bot} << "3 bots are thinking...";
        // Longer lists give a count instead of names, and in a mixed one the bot is counted among
        // the people: three and one make 4.
        QTest::newRow("three people and a bot") << QList<Typer>{ada, ada, ada, bot} << "4 people are typing...";
    }
    void typingText()
    {
        QFETCH(QList<Typer>, typers);
        QFETCH(QString, text);
        QCOMPARE(typing::text(typers), text);
    }

    void dropClaims()
    {
        DropClaimSlot slot;
        QStringList got;
        // Builds a claim whose handler notes who received the drop. The name is captured by copy
        // because the parameter is gone when the handler runs, and the list by reference so that
        // the test can read it.
        const auto claim = [&](const QString &who, bool enabled) {
            return DropClaim{[&got, who](const QList<QUrl> &) { got << who; }, who, enabled};
        };
        // claim() returns a token, and both update() and release() act on the claim that the token
        // stands for, not on whichever is active.
        const int channel = slot.claim(claim(QStringLiteral("#general"), false));
        // The direct-message view claims before the channel view goes: the channel's release
        // leaves the newer claim in place, and it never comes back.
        const int dm = slot.claim(claim(QStringLiteral("Ada"), true));
        slot.release(channel);
        QCOMPARE(slot.active()->label, QStringLiteral("Ada"));
        // The channel's token was released, so updating it must neither bring the claim back nor
        // touch the active one.
        slot.update(channel, claim(QStringLiteral("#general"), true));
        QCOMPARE(slot.active()->label, QStringLiteral("Ada"));
        // The drop reaches only the handler of the active claim, so the list holds a single name.
        slot.active()->onDrop({});
        QCOMPARE(got, QStringList{QStringLiteral("Ada")});
        // Updating through a live token replaces the claim in place, and a disabled claim stays
        // the active one.
        slot.update(dm, claim(QStringLiteral("Ada Lovelace"), false));
        QVERIFY(!slot.active()->enabled);
        slot.release(dm);
        // Once the last claim is released nothing is active, and the slot does not fall back to
        // the channel's earlier claim.
        QVERIFY(!slot.active());
    }
};

VEBRIN_TEST(TestComposerRules)
#include "composer_rules_test.moc"
