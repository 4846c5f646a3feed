// Code highlighting: the tokenizer's nine alternatives, keyword and type tables, and colours.
#include <QtTest>

#include "core/theme/app_colors.h"
#include "core/theme/theme_palette.h"
#include "core/utils/text/syntax_highlight.h"
#include "test_registry.h"

using namespace markup;

namespace {

// "text/class" per token: p plain, c comment, s string, n number, k keyword, t type, o punctuation.
QStringList describe(const QList<CodeToken> &tokens)
{
    static const char *const letters[] = {"p", "c", "s", "n", "k", "t", "o"};
    QStringList out;
    for (const CodeToken &t : tokens)
        out.append(t.text + QLatin1Char('/') + QLatin1String(letters[int(t.tokenClass)]));
    return out;
}

} // namespace

class TestSyntaxHighlight : public QObject
{
    Q_OBJECT
private Q_SLOTS:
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
        QTest::newRow("unclosed quote is plain")
            << "'abc + 1" << QStringList{"'/p", "abc/p", " /p", "+/o", " /p", "1/n"};
        QTest::newRow("no boundary inside 3px") << "3px" << QStringList{"3px/p"};
        QTest::newRow("strings of three kinds")
            << "'a\\'b' \"c\\\"d\" `e\nf`" << QStringList{"'a\\'b'/s", " /p", "\"c\\\"d\"/s", " /p", "`e\nf`/s"};
        QTest::newRow("escaped line break does not continue a string")
            << "\"a\\\nb\"" << QStringList{"\"/p", "a/p", "\\\n/p", "b/p", "\"/p"};
        QTest::newRow("block comment over lines") << "/* a\n b */x" << QStringList{"/* a\n b *//c", "x/p"};
        // \w and \b are ASCII: a non-ASCII letter splits a word and makes a boundary.
        QTest::newRow("non-ASCII letters are no word characters")
            << QStringLiteral("naïve é1")
            << QStringList{"na/p", QStringLiteral("ï/p"), "ve/p", QStringLiteral(" é/p"), "1/n"};
        QTest::newRow("number forms") << "10 2. 0.25" << QStringList{"10/n", " /p", "2/n", "./o", " /p", "0.25/n"};
    }

    void tokens()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, expected);
        const QList<CodeToken> tokens = tokenizeCode(code);
        QCOMPARE(describe(tokens), expected);
        QString joined;
        for (const CodeToken &t : tokens)
            joined += t.text;
        QCOMPARE(joined, code);
    }

    void coloursFollowTheme()
    {
        QCOMPARE(codeTokenStyle(TokenClass::comment).color->argbValue(), 0xFF5C6370u);
        QCOMPARE(codeTokenStyle(TokenClass::comment).italic, true);
        QCOMPARE(codeTokenStyle(TokenClass::plain).color->argbValue(), 0xFFABB2BFu);
        QCOMPARE(codeTokenStyle(TokenClass::keyword).color, RunColor::role(ColorRole::primary));
        QCOMPARE(codeTokenStyle(TokenClass::keyword).weight, 600);
        QCOMPARE(codeTokenStyle(TokenClass::typeName).color, RunColor::role(ColorRole::primaryLight));
        AppColors::setPalette(paletteFor(AppThemeType::black, true));
        QCOMPARE(codeTokenStyle(TokenClass::string).color->argbValue(), 0xFF3F7F3Eu);
        QCOMPARE(codeTokenStyle(TokenClass::number).color->argbValue(), 0xFF986801u);
        QCOMPARE(codeTokenStyle(TokenClass::punctuation).color->argbValue(), 0xFF4F525Du);
        const QList<TextRun> runs = highlightSyntax(QStringLiteral("if 1"));
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs.at(2).style, codeTokenStyle(TokenClass::number));
    }
};
VEBRIN_TEST(TestSyntaxHighlight)

#include "syntax_highlight_test.moc"
