// Message text clean-up: blank lines, cutting by grapheme clusters, initials, emoji-only messages.
#include <QtTest>

#include "core/utils/text/message_helpers.h"
#include "core/utils/text/message_whitespace.h"
#include "core/utils/text/text_basics.h"
#include "core/utils/text/text_cut.h"
#include "test_registry.h"

// Each function ending in _data fills the table for the function of the same name, which Qt runs
// once per row. Characters outside ASCII are mostly written as escapes, since many of them are
// invisible or look like others.
class TestTextCleanup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void collapseBlankLines_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        // Each CR LF pair counts as one line break. The three breaks hold two blank lines, of
        // which one stays, and the spaces after b go.
        QTest::newRow("crlf runs and trailing blanks") << "a\r\n\r\n\r\nb  "
                                                       << "a\n\nb";
        // A CR without LF is a break of its own: two in a row leave one blank line, a single one
        // just ends the line.
        QTest::newRow("lone carriage returns") << "a\r\rb\rc"
                                               << "a\n\nb\nc";
        // Lines holding only spaces, tabs or the ideographic space U+3000 count as blank, so these
        // two collapse into one.
        QTest::newRow("blank lines of white space") << "a\n \t\n\u3000\nb"
                                                    << "a\n\nb";
        QTest::newRow("leading and trailing blank lines") << "\n\n  \n  x\ny\n\n\n"
                                                          << "x\ny";
        // The start of the whole text is trimmed, which takes the first line's indentation; the
        // second line keeps its own.
        QTest::newRow("indented first line loses indentation") << "   a\n  b"
                                                               << "a\n  b";
        QTest::newRow("trailing white space of each line") << "a \u00A0\nb\t"
                                                           << "a\nb";
        // Blank lines are collapsed before and after the fence, but between the markers both the
        // trailing spaces and the run of blank lines survive. The closing marker's own trailing
        // spaces are outside and go.
        QTest::newRow("fence keeps its inside") << "see:\n\n\n```\ncode  \n\n\n  more\n```  \n\n\nafter"
                                                << "see:\n\n```\ncode  \n\n\n  more\n```\n\nafter";
        // White space before the backticks does not stop them from opening or closing a fence, so
        // "x  " keeps its trailing spaces.
        QTest::newRow("indented fence line") << "a\n  ```\nx  \n  ```"
                                             << "a\n  ```\nx  \n  ```";
        // Without a closing marker the fence runs to the end, yet the trim of the whole text still
        // removes the spaces and breaks there.
        QTest::newRow("unclosed fence, final trim") << "```\na  \n\n"
                                                    << "```\na";
    }

    void collapseBlankLines()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(text::collapseBlankLines(input), expected);
    }

    void cutToUnits_data()
    {
        QTest::addColumn<QString>("input");
        // The limit counts UTF-16 units, not characters.
        QTest::addColumn<int>("maxUnits");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short enough") << "abc" << 3 << "abc";
        QTest::newRow("plain cut") << "abcdef" << 4 << "abcd";
        // U+1F600 is two units: a cut at 2 would split it.
        QTest::newRow("surrogate pair at the limit") << QStringLiteral("a\U0001F600b") << 2 << "a";
        QTest::newRow("surrogate pair fits") << QStringLiteral("a\U0001F600b") << 3 << QStringLiteral("a\U0001F600");
        // The family is 2+1+2+1+2 = 8 units. After x, a limit of 6 would end behind the second
        // person, so the whole sequence is dropped.
        QTest::newRow("joined emoji is one character")
            << QStringLiteral("x\U0001F468\u200D\U0001F469\u200D\U0001F467y") << 6 << "x";
        // Two units would keep the e but lose its accent U+0301, so the cut moves back before the
        // e.
        QTest::newRow("combining mark stays with its letter") << QStringLiteral("ae\u0301z") << 2 << "a";
        QTest::newRow("zero budget") << "abc" << 0 << "";
    }

    void cutToUnits()
    {
        QFETCH(QString, input);
        QFETCH(int, maxUnits);
        QFETCH(QString, expected);
        QCOMPARE(text::cutToUnits(input, maxUnits), expected);
    }

    void initialOf_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank") << "  "
                               << "?";
        // Both characters count as white space here, so nothing is left to take an initial from
        // and the fallback is returned.
        QTest::newRow("only no-break and BOM") << QStringLiteral("\u00A0\uFEFF") << "?";
        QTest::newRow("accented") << QStringLiteral("émile") << QStringLiteral("É");
        QTest::newRow("leading spaces") << "  bob"
                                        << "B";
        // Thumb and skin tone are four units but one cluster, and having no upper case they come
        // back unchanged.
        QTest::newRow("emoji sequence whole")
            << QStringLiteral("\U0001F44D\U0001F3FDok") << QStringLiteral("\U0001F44D\U0001F3FD");
        QTest::newRow("decomposed letter whole") << QStringLiteral("e\u0301x") << QStringLiteral("E\u0301");
    }

    void initialOf()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(text::initialOf(input), expected);
        // The second argument replaces the "?" fallback. This check does not depend on the row.
        QCOMPARE(text::initialOf(QString(), QStringLiteral("#")), QStringLiteral("#"));
    }

    // The first character is a whole grapheme cluster; nothing is trimmed.
    void upperFirst_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("accented") << QStringLiteral("émile zola") << QStringLiteral("é")
                                  << QStringLiteral("Émile zola");
        QTest::newRow("decomposed letter whole")
            << QStringLiteral("e\u0301x") << QStringLiteral("e\u0301") << QStringLiteral("E\u0301x");
        QTest::newRow("emoji sequence whole")
            << QStringLiteral("\U0001F44D\U0001F3FDok") << QStringLiteral("\U0001F44D\U0001F3FD")
            << QStringLiteral("\U0001F44D\U0001F3FDok");
        // The first cluster is the space, which has no upper case, so bob stays as it is;
        // initialOf skips such a space instead.
        QTest::newRow("leading space kept") << " bob"
                                            << " "
                                            << " bob";
    }

    void upperFirst()
    {
        QFETCH(QString, input);
        QFETCH(QString, first);
        QFETCH(QString, expected);
        QCOMPARE(text::firstCluster(input), first);
        QCOMPARE(text::upperFirst(input), expected);
    }

    void jumbomojiCount_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << "   " << 0;
        QTest::newRow("one custom token") << " <:party_cat:0123abcd> " << 1;
        QTest::newRow("animated token with server") << "<a:Wave:0123abcd@89abcdef>" << 1;
        // White space between the emoji, U+3000 included, is not counted, and the heart with its
        // variation selector U+FE0F is one.
        QTest::newRow("three with spaces") << QStringLiteral("\U0001F600 \U0001F389\u3000\u2764\uFE0F") << 3;
        // Past three the answer is 0, not the number found.
        QTest::newRow("four") << QStringLiteral("\U0001F600\U0001F600\U0001F600\U0001F600") << 0;
        QTest::newRow("token and emoji") << QStringLiteral("<:cat:0123abcd>\U0001F600") << 2;
        // Custom tokens and emoji share one limit: 3 + 1 = 4 is too many.
        QTest::newRow("four with tokens")
            << QStringLiteral("<:ab:0123abcd><:ab:0123abcd><:ab:0123abcd>\U0001F600") << 0;
        QTest::newRow("emoji then letter") << QStringLiteral("\U0001F600a") << 0;
        QTest::newRow("flag holds no pictograph") << QStringLiteral("\U0001F1F5\U0001F1F1") << 0;
        QTest::newRow("skin tone is one") << QStringLiteral("\U0001F44D\U0001F3FD") << 1;
        QTest::newRow("family sequence is one") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467") << 1;
        // The sequence starts with an ordinary digit, and neither the variation selector nor the
        // keycap mark turns it into a pictograph.
        QTest::newRow("keycap is no pictograph") << QStringLiteral("1\uFE0F\u20E3") << 0;
        QTest::newRow("digit") << "1" << 0;
    }

    void jumbomojiCount()
    {
        QFETCH(QString, input);
        QFETCH(int, count);
        QCOMPARE(messages::jumbomojiCount(input), count);
    }

    void whiteSpaceSet()
    {
        // The trim set: U+0085 and U+FEFF are in; U+200B (zero width space) is not.
        QCOMPARE(text::trimmed(QStringLiteral("\u0085\uFEFF\u205F x \u2029\u1680")), QStringLiteral("x"));
        QCOMPARE(text::trimmed(QStringLiteral("\u200Bx")), QStringLiteral("\u200Bx"));
        QVERIFY(text::isBlank(QString()));
        // Full lower-casing turns U+0130 into two units, which would shift every later offset. The
        // size must stay 1 + 1 + 2 = 4.
        QCOMPARE(text::lowerKeepingOffsets(QStringLiteral("\u0130A\U00010400")).size(), 4);
        // Letters whose lower case has the same length are still converted, also those stored as a
        // surrogate pair.
        QCOMPARE(text::lowerKeepingOffsets(QStringLiteral("ÀB\U00010400")), QStringLiteral("àb\U00010428"));
    }
};
VEBRIN_TEST(TestTextCleanup)

#include "text_cleanup_test.moc"
