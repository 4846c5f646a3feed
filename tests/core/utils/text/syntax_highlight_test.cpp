// Code highlighting: the tokenizer's nine alternatives, keyword and type tables, and colours.
#include <QtTest>

#include "core/theme/app_colors.h"
#include "core/theme/theme_palette.h"
#include "core/utils/text/syntax_highlight.h"
#include "core/utils/text/text_basics.h"
#include "test_registry.h"

#include <QRandomGenerator>
#include <QRegularExpression>

using namespace markup;

namespace {

// "text/class" per token: p plain, c comment, s string, n number, k keyword, t type, o punctuation.
QStringList describeSyntaxHighlight(const QList<CodeToken> &tokens)
{
    // The array is indexed by the numeric value of TokenClass, so its order has to follow the
    // enum: plain, comment, string, number, keyword, typeName, punctuation. Reordering or
    // extending the enum means changing this table too, or the expected rows name the wrong class.
    static const char *const letters[] = {"p", "c", "s", "n", "k", "t", "o"};
    QStringList out;
    for (const CodeToken &t : tokens)
        out.append(t.text + QLatin1Char('/') + QLatin1String(letters[int(t.tokenClass)]));
    return out;
}

// The tokenizer as one regular expression (nine alternatives, one group each), the form the rules
// were first written in: the hand-written tokenizer must cut and classify exactly like it.
QList<CodeToken> tokenizeByPattern(const QString &input)
{
    static const QRegularExpression re = [] {
        // The class of characters allowed after a backslash goes in at all three %1 places. A
        // backslash fits no other part of a string, so one before a character outside this class
        // makes the whole string alternative fail. The "%" in the punctuation set is not followed
        // by a digit, so arg() leaves it alone.
        const QString lineChar = QString::fromUtf16(text::kLineChar);
        return QRegularExpression(QStringLiteral("(//[^\\n]*)"
                                                 "|(#[^\\n]*)"
                                                 "|(/\\*[\\s\\S]*?\\*/)"
                                                 "|('(?:[^'\\\\]|\\\\%1)*')"
                                                 "|(\"(?:[^\"\\\\]|\\\\%1)*\")"
                                                 "|(`(?:[^`\\\\]|\\\\%1)*`)"
                                                 "|(\\b\\d+\\.?\\d*\\b)"
                                                 "|(\\b[a-zA-Z_]\\w*\\b)"
                                                 "|([{}()\\[\\];:,.<>+\\-*/%=!&|^~?@#])")
                                      .arg(lineChar));
    }();
    // QRegularExpression finds no match in text with a lone surrogate, and the random test makes
    // such text. Token texts are cut from the repaired copy, so tokenizeCode must return the
    // repaired text as well to compare equal.
    const QString code = text::withValidUtf16(input);
    QList<CodeToken> tokens;
    qsizetype last = 0;
    auto it = re.globalMatch(code);
    while (it.hasNext()) {
        const auto m = it.next();
        // Text that no alternative matched, such as spaces or an unclosed quote, becomes one plain
        // token reaching from the previous match to this one.
        if (m.capturedStart(0) > last)
            tokens.append({code.mid(last, m.capturedStart(0) - last), TokenClass::plain});
        // Each alternative is one group, so exactly one of the nine has captured and the loop
        // stops at it. Group 9 keeps the punctuation default.
        int group = 1;
        while (group <= 9 && !m.hasCaptured(group))
            ++group;
        // Only the cut and the kind of alternative are compared; word classes come from the tables.
        TokenClass c = TokenClass::punctuation;
        if (group <= 3)
            c = TokenClass::comment;
        else if (group <= 6)
            c = TokenClass::string;
        else if (group == 7)
            c = TokenClass::number;
        else if (group == 8)
            c = TokenClass::plain;
        tokens.append({m.captured(0), c});
        last = m.capturedEnd(0);
    }
    if (last < code.size())
        tokens.append({code.mid(last), TokenClass::plain});
    // Only empty input gets here; it yields a single empty plain token, as the "empty" row below
    // expects of tokenizeCode.
    if (tokens.isEmpty())
        tokens.append({code, TokenClass::plain});
    return tokens;
}

// Word tokens (keywords and type names) compare as plain: the pattern does not know the tables.
QList<CodeToken> wordsAsPlain(QList<CodeToken> tokens)
{
    // Only the class changes and neighbours are not merged: "if x" stays three plain tokens, "if",
    // " " and "x", just as the pattern cuts it.
    for (CodeToken &t : tokens)
        if (t.tokenClass == TokenClass::keyword || t.tokenClass == TokenClass::typeName)
            t.tokenClass = TokenClass::plain;
    return tokens;
}

} // namespace

// Checks the tokenizer in two ways: hand-written rows fix the exact cuts and word classes, and
// random strings are compared with the pattern above, which cannot check the word tables. The last
// test covers the styles made from the token classes.
class TestSyntaxHighlight : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The palette is shared by the whole process and Qt calls init before each test function and
    // data row, so a palette set by one test does not reach the next.
    void init() { AppColors::resetForTesting(); }
    void cleanupTestCase() { AppColors::resetForTesting(); }

    void tokens_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << "" << QStringList{"/p"};
        QTest::newRow("assignment with comment")
            << "x = 1.5 // half" << QStringList{"x/p", " /p", "=/o", " /p", "1.5/n", " /p", "// half/c"};
        QTest::newRow("hash line is a comment") << "#include <a.h>" << QStringList{"#include <a.h>/c"};
        QTest::newRow("hash comment ends at line end")
            << "a # b\nc" << QStringList{"a/p", " /p", "# b/c", "\n/p", "c/p"};
        QTest::newRow("keywords") << "print(None)" << QStringList{"print/k", "(/o", "None/k", ")/o"};
        QTest::newRow("type names") << "Vec<i32>" << QStringList{"Vec/t", "</o", "i32/t", ">/o"};
        QTest::newRow("void is a keyword") << "void" << QStringList{"void/k"};
        QTest::newRow("case matters") << "Print none" << QStringList{"Print/p", " /p", "none/p"};
        // The quote matches nothing, not even punctuation, and scanning goes on right after it, so
        // the rest is still cut into word, operator and number.
        QTest::newRow("unclosed quote is plain")
            << "'abc + 1" << QStringList{"'/p", "abc/p", " /p", "+/o", " /p", "1/n"};
        // The number needs a word boundary after the 3 and the word needs one before the p; there
        // is none between them, so the text stays whole.
        QTest::newRow("no boundary inside 3px") << "3px" << QStringList{"3px/p"};
        QTest::newRow("strings of three kinds")
            << "'a\\'b' \"c\\\"d\" `e\nf`" << QStringList{"'a\\'b'/s", " /p", "\"c\\\"d\"/s", " /p", "`e\nf`/s"};
        QTest::newRow("escaped line break does not continue a string")
            << "\"a\\\nb\"" << QStringList{"\"/p", "a/p", "\\\n/p", "b/p", "\"/p"};
        // The comment's own closing slash stands right before the separator, hence the double
        // slash in the expected text.
        QTest::newRow("block comment over lines") << "/* a\n b */x" << QStringList{"/* a\n b *//c", "x/p"};
        // \w and \b are ASCII: a non-ASCII letter splits a word and makes a boundary.
        QTest::newRow("non-ASCII letters are no word characters")
            << QStringLiteral("naïve é1")
            << QStringList{"na/p", QStringLiteral("ï/p"), "ve/p", QStringLiteral(" é/p"), "1/n"};
        // In "2. " there is no boundary between the dot and the space, so the match backs off to
        // "2" and the dot becomes punctuation. In "0.25" the digits after the dot let the number
        // take it all.
        QTest::newRow("number forms") << "10 2. 0.25" << QStringList{"10/n", " /p", "2/n", "./o", " /p", "0.25/n"};
    }

    void tokens()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, expected);
        const QList<CodeToken> tokens = tokenizeCode(code);
        QCOMPARE(describeSyntaxHighlight(tokens), expected);
        QString joined;
        for (const CodeToken &t : tokens)
            joined += t.text;
        // No character may be lost, repeated or changed by the cutting. This holds for the rows
        // because they are all valid UTF-16.
        QCOMPARE(joined, code);
    }

    // Random code from an alphabet rich in the tokenizer's markers cuts exactly like the pattern.
    void sameCutsAsThePattern()
    {
        static const char16_t alphabet[] =
            u"//**##''\"\"``\\\\\n\r..__aZ09 \t(){}[];:,<>+-%=!&|^~?@x1\u00EF\u2028\u2029\xD83D\xDE00";
        // The literal's terminating null is left out, so it is never drawn. Characters that are
        // listed twice come up twice as often.
        const qsizetype letters = qsizetype(std::size(alphabet)) - 1;
        // A fixed seed gives the same strings on every run, so a failure can be repeated.
        QRandomGenerator random(20261217);
        for (int round = 0; round < 20000; ++round) {
            QString code;
            const int length = int(random.bounded(24));
            // Single UTF-16 units are drawn, so the two surrogate halves at the end of the
            // alphabet also turn up alone or in the wrong order.
            for (int i = 0; i < length; ++i)
                code.append(QChar(alphabet[random.bounded(int(letters))]));
            const QList<CodeToken> expected = tokenizeByPattern(code);
            const QList<CodeToken> got = wordsAsPlain(tokenizeCode(code));
            if (got != expected)
                QFAIL(
                    qPrintable(QStringLiteral("differs on \"%1\": %2 for %3")
                                   .arg(code, describeSyntaxHighlight(got).join(u' '), describeSyntaxHighlight(expected).join(u' '))));
        }
    }

    void coloursFollowTheme()
    {
        QCOMPARE(codeTokenStyle(TokenClass::comment).color->argbValue(), 0xFF5C6370u);
        QCOMPARE(codeTokenStyle(TokenClass::comment).italic, true);
        QCOMPARE(codeTokenStyle(TokenClass::plain).color->argbValue(), 0xFFABB2BFu);
        // Keywords and type names are compared by palette role and not by a fixed ARGB value.
        QCOMPARE(codeTokenStyle(TokenClass::keyword).color, RunColor::role(ColorRole::primary));
        QCOMPARE(codeTokenStyle(TokenClass::keyword).weight, 600);
        QCOMPARE(codeTokenStyle(TokenClass::typeName).color, RunColor::role(ColorRole::primaryLight));
        // The checks above hold for the reset palette, those below for this one.
        AppColors::setPalette(paletteFor(AppThemeType::black, true));
        QCOMPARE(codeTokenStyle(TokenClass::string).color->argbValue(), 0xFF3F7F3Eu);
        QCOMPARE(codeTokenStyle(TokenClass::number).color->argbValue(), 0xFF986801u);
        QCOMPARE(codeTokenStyle(TokenClass::punctuation).color->argbValue(), 0xFF4F525Du);
        // Three runs are expected, "if", the space and "1", so index 2 is the number.
        const QList<TextRun> runs = highlightSyntax(QStringLiteral("if 1"));
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs.at(2).style, codeTokenStyle(TokenClass::number));
    }
};
VEBRIN_TEST(TestSyntaxHighlight)

#include "syntax_highlight_test.moc"
