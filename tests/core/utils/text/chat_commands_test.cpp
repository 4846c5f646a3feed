// Dice notation, rolls and roll markers, hidden rolls, kaomoji commands and poll drafts.
#include <QtTest>

#include "core/l10n/translations.h"
#include "core/utils/text/dice_roller.h"
#include "core/utils/text/dm_roll.h"
#include "core/utils/text/kaomoji.h"
#include "core/utils/text/poll_draft.h"
#include "test_registry.h"

// Checks the parsers behind text commands and the texts they produce: dice notation, the roll
// marker carried inside a message, rolls hidden from other readers, kaomoji words and poll
// arguments. Most cases are tables in which an empty cell stands for "no result". Rolling is
// random, so it is checked by range, sum and a round trip through the marker instead of by fixed
// values.
class TestChatCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // hiddenRoll() compares with fixed English wording, so the translation state is reset before
    // every test and every data row.
    void init() { i18n::resetForTesting(); }

    // Each row fills either spec or failure, never both.
    void parseNotation_data()
    {
        QTest::addColumn<QString>("notation");
        QTest::addColumn<QString>("spec");    // "count d sides modifier", or "" for none
        QTest::addColumn<QString>("failure"); // failure key, or ""
        // A missing count means one die.
        QTest::newRow("die alone") << "d20"
                                   << "1d20+0"
                                   << "";
        // The letter may be upper case, and spaces around the sign are ignored.
        QTest::newRow("spaces and upper D") << "2D6 + 3"
                                            << "2d6+3"
                                            << "";
        QTest::newRow("negative modifier") << " 3d6-2 "
                                           << "3d6-2"
                                           << "";
        // The limits themselves are allowed: 100 dice, 1000 sides and a modifier of -1000. The
        // rows below step just outside, with 0 or 101 dice, a one-sided die and a modifier of
        // 1001.
        QTest::newRow("bounds") << "100d1000-1000"
                                << "100d1000-1000"
                                << "";
        // The notation is well formed, so the failure is the one for size, even though the count
        // is too small and not too large.
        QTest::newRow("no dice") << "0d6"
                                 << ""
                                 << "roll_too_large";
        QTest::newRow("too many dice") << "101d6"
                                       << ""
                                       << "roll_too_large";
        QTest::newRow("one-sided die") << "1d1"
                                       << ""
                                       << "roll_too_large";
        QTest::newRow("modifier too big") << "1d6+1001"
                                          << ""
                                          << "roll_too_large";
        QTest::newRow("sides missing") << "2d"
                                       << ""
                                       << "roll_invalid_notation";
        QTest::newRow("word") << "roll"
                              << ""
                              << "roll_invalid_notation";
        QTest::newRow("two modifiers") << "1d6+1+1"
                                       << ""
                                       << "roll_invalid_notation";
        // Numbers too long to read are out of bounds, not silently read as something else.
        QTest::newRow("huge count") << "99999999999999999999d6"
                                    << ""
                                    << "roll_too_large";
        QTest::newRow("huge modifier") << "1d6+99999999999999999999"
                                       << ""
                                       << "roll_too_large";
        // White space as ECMAScript's \s: U+FEFF is, U+0085 is not.
        QTest::newRow("byte order mark is white space") << QStringLiteral("\uFEFF2d6") << "2d6+0"
                                                        << "";
        // QChar::isSpace() does count U+0085, so stripping with QString::trimmed() would wrongly
        // turn this into a valid 2d6.
        QTest::newRow("next line is not white space") << QStringLiteral("2d6\u0085") << ""
                                                      << "roll_invalid_notation";
        QTest::newRow("final line feed") << "2d6\n"
                                         << "2d6+0"
                                         << "";
        // U+0662 is a decimal digit in Unicode, but only 0 to 9 are read as numbers here.
        QTest::newRow("non-ASCII digits") << QStringLiteral("\u0662d6") << ""
                                          << "roll_invalid_notation";
    }

    void parseNotation()
    {
        QFETCH(QString, notation);
        QFETCH(QString, spec);
        QFETCH(QString, failure);
        const auto parsed = DiceRoller::parse(notation);
        // A negative modifier brings its own minus sign, so "+" is added only from 0 upwards: -2
        // gives "3d6-2" and 0 gives "1d20+0".
        const QString shown = parsed ? QStringLiteral("%1d%2%3%4")
                                           .arg(parsed->count)
                                           .arg(parsed->sides)
                                           .arg(parsed->modifier < 0 ? "" : "+")
                                           .arg(parsed->modifier)
                                     : QString();
        QCOMPARE(shown, spec);
        // The failure key comes from a separate call on the same text. It must be absent exactly
        // where parse() succeeds, or the two would contradict each other.
        QCOMPARE(DiceRoller::parseFailureKey(notation).value_or(QString()), failure);
    }

    void notationAndMarker()
    {
        DiceResult r;
        r.spec = DiceSpec{3, 6, -2};
        r.rolls = {1, 4, 6};
        // The total includes the modifier: 1 + 4 + 6 - 2 = 9. Reading the marker back below
        // depends on that sum being right.
        r.total = 9;
        QCOMPARE(r.notation(), QStringLiteral("3d6-2"));
        QCOMPARE(r.toMarker(), QStringLiteral("::roll:3d6-2:[1,4,6]:9::"));
        QCOMPARE(DiceRoller::parseMarker(r.toMarker()), std::optional<DiceResult>(r));
        // Only the spec changes from here on. The old rolls and total no longer fit it, which does
        // not matter because notation() is checked without them. A modifier of 0 is left out.
        r.spec = DiceSpec{1, 20, 0};
        QCOMPARE(r.notation(), QStringLiteral("1d20"));
        r.spec = DiceSpec{2, 8, 5};
        QCOMPARE(r.notation(), QStringLiteral("2d8+5"));
    }

    void parseMarker_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // Accepted because there are two rolls for 2d6 and 3 + 5 + 1 = 9.
        QTest::newRow("example") << "::roll:2d6+1:[3,5]:9::" << true;
        QTest::newRow("inside other text") << "I rolled ::roll:1d20:[7]:7:: wow" << true;
        QTest::newRow("does not add up") << "::roll:2d6:[3,5]:9::" << false;
        // The sum 3 + 5 = 8 is right, but three dice were named and only two rolls are given.
        QTest::newRow("roll count differs") << "::roll:3d6:[3,5]:8::" << false;
        // Empty pieces are dropped before counting, so "3,,5," leaves two rolls that add up to 8.
        QTest::newRow("empty pieces dropped") << "::roll:2d6:[3,,5,]:8::" << true;
        QTest::newRow("negative total") << "::roll:1d4-5:[1]:-4::" << true;
        QTest::newRow("spaces are not allowed") << "::roll:2d6: [3,5]:8::" << false;
        // Number of rolls and sum are what is checked, so a 9 on a six-sided die passes.
        QTest::newRow("range of each roll is not checked") << "::roll:1d6:[9]:9::" << true;
        // A number that does not fit makes the marker invalid instead of wrapping round to some
        // other total.
        QTest::newRow("huge total") << "::roll:1d6:[1]:99999999999999999999::" << false;
        QTest::newRow("huge roll") << "::roll:1d6:[99999999999999999999]:1::" << false;
    }

    void parseMarker()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(DiceRoller::parseMarker(text).has_value(), accepted);
    }

    void rollStaysInRange()
    {
        // The modifier is not zero, so a total that left it out would be noticed.
        const DiceSpec spec{100, 6, -3};
        QSet<int> seen;
        for (int round = 0; round < 20; ++round) {
            const DiceResult r = DiceRoller::roll(spec);
            QCOMPARE(r.rolls.size(), 100);
            int sum = 0;
            for (int v : r.rolls) {
                QVERIFY(v >= 1 && v <= 6);
                seen.insert(v);
                sum += v;
            }
            QCOMPARE(r.total, sum - 3);
            QCOMPARE(DiceRoller::parseMarker(r.toMarker()), std::optional<DiceResult>(r));
        }
        // 20 rounds of 100 dice give 2000 values. With a fair die the chance of missing a face is
        // about 10^-158, so a failure here points to a wrong range and not to bad luck.
        QCOMPARE(seen.size(), 6);
    }

    void hiddenRoll_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("isOwn");
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QString>("shown");
        // The id in the brackets is the reader besides the sender who may see the roll, here u1.
        const QString roll = QStringLiteral("[dmroll:u1]::roll:1d20:[7]:7::");
        // The sender sees the roll even though the viewer id, u9, is not the one in the marker.
        QTest::newRow("sender") << roll << true << "u9" << QStringLiteral("🔒 ::roll:1d20:[7]:7::");
        QTest::newRow("game master") << roll << false << "u1" << QStringLiteral("🔒 ::roll:1d20:[7]:7::");
        QTest::newRow("anyone else") << roll << false << "u2" << QStringLiteral("🎲🔒 Hidden roll (to the DM)");
        QTest::newRow("no viewer") << roll << false << "" << QStringLiteral("🎲🔒 Hidden roll (to the DM)");
        // Only the marker is removed. The lock is followed by one added space and then the two
        // that were already there, which makes three.
        QTest::newRow("rest not trimmed") << "[dmroll:]  hi " << true << "" << QStringLiteral("🔒   hi ");
        // A marker further inside the text has no effect: the message is shown unchanged, even to
        // a reader it does not name.
        QTest::newRow("not at the start") << "x[dmroll:u1]y" << false << "u2"
                                          << "x[dmroll:u1]y";
    }

    void hiddenRoll()
    {
        QFETCH(QString, content);
        QFETCH(bool, isOwn);
        QFETCH(QString, viewer);
        QFETCH(QString, shown);
        const std::optional<QString> viewerId = viewer.isEmpty() ? std::nullopt : std::optional<QString>(viewer);
        QCOMPARE(messages::dmRollDisplay(content, isOwn, viewerId), shown);
    }

    void kaomoji_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output"); // "" for none
        QTest::newRow("upper case word") << "/SHRUG" << QStringLiteral("¯\\_(ツ)_/¯");
        // The text after the command goes in front of the face, with one space between them.
        QTest::newRow("with text") << "/shrug ok then" << QStringLiteral("ok then ¯\\_(ツ)_/¯");
        QTest::newRow("text trimmed") << "/tableflip  now " << QStringLiteral("now (╯°□°)╯︵ ┻━┻");
        // The whole word has to match; "/shrugs" is not "/shrug" followed by an "s".
        QTest::newRow("longer word") << "/shrugs"
                                     << "";
        QTest::newRow("no slash") << "shrug"
                                  << "";
        QTest::newRow("slash alone") << "/"
                                     << "";
        // A tab ends the command word just as a space does.
        QTest::newRow("tab after word") << "/bear\tpaws" << QStringLiteral("paws ʕ•ᴥ•ʔ");
    }

    void kaomoji()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(Kaomoji::rewriteIfMatch(input).value_or(QString()), output);
    }

    void kaomojiTable()
    {
        const auto all = Kaomoji::all();
        QCOMPARE(all.size(), 12);
        // The order of the table is fixed as well, at least at both ends.
        QCOMPARE(all.constFirst().first, QStringLiteral("tableflip"));
        QCOMPARE(all.constLast().first, QStringLiteral("fight"));
        // lookup() takes the word without its slash and ignores case. The face contains combining
        // marks, U+0361 and U+035C, which attach to their neighbours on screen; the escapes keep
        // their order readable.
        QCOMPARE(Kaomoji::lookup(QStringLiteral("Lenny")),
                 std::optional<QString>(
                     QString::fromUcs4(U"\u0028\u0020\u0361\u00B0\u0020\u035C\u0296\u0020\u0361\u00B0\u0029")));
        QCOMPARE(Kaomoji::lookup(QStringLiteral("nope")), std::nullopt);
    }

    void pollDraft_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("empty");
        // The text before the first bar is the question. The pieces after it are trimmed, and the
        // empty ones left by "||" and by the closing bar are dropped.
        QTest::newRow("example") << "Lunch? | pizza || sushi |"
                                 << "Lunch?" << QStringList{"pizza", "sushi"} << false;
        QTest::newRow("nothing") << "  "
                                 << "" << QStringList{} << true;
        // A leading bar gives an empty question, but the draft does not count as empty while it
        // has options.
        QTest::newRow("options only") << "| a | b"
                                      << "" << QStringList{"a", "b"} << false;
        // The no-break space U+00A0 is trimmed like an ordinary one.
        QTest::newRow("question only") << QStringLiteral("Why?\u00A0") << "Why?" << QStringList{} << false;
    }

    void pollDraft()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, question);
        QFETCH(QStringList, options);
        QFETCH(bool, empty);
        const PollDraft d = PollDraft::parse(arguments);
        QCOMPARE(d.question, question);
        QCOMPARE(d.options, options);
        QCOMPARE(d.isEmpty(), empty);
    }
};
VEBRIN_TEST(TestChatCommands)

#include "chat_commands_test.moc"
