// The markup parser's hand-written scanners against the patterns they stand for: on random texts
// rich in the markers, every scanner finds the same matches and groups as its pattern's global
// match (or anchored match for the line forms).
#include <QtTest>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "core/utils/text/markup_scan.h"
#include "core/utils/text/text_basics.h"
#include "test_registry.h"
#include "time_scale.h"

using namespace markup;

namespace {

// A match as "start-end" and each group as "start-end" (or "x" when it did not take part).
using Found = QStringList;

// Formats one span so that scanner and pattern results compare as plain text: (3, 7) gives "3-7".
// A negative start means the group took no part and gives "x" whatever the end is, so callers may
// pass -1 with any end.
QString spanText(qsizetype a, qsizetype b)
{
    return a < 0 ? QStringLiteral("x") : QStringLiteral("%1-%2").arg(a).arg(b);
}

// Builds the reference pattern from a source in which %1 stands for the body text::kLineChar and
// %2 for text::kSpaceClassBody, the shared definitions of a character within a line and of white
// space.
QRegularExpression pattern(const QString &source)
{
    QString expanded = source;
    // Plain replacement rather than arg(), which fills the lowest-numbered marker first: in a
    // source that holds only %2, arg() would put the line character there.
    expanded.replace(QStringLiteral("%1"), QString::fromUtf16(text::kLineChar));
    expanded.replace(QStringLiteral("%2"), QString::fromUtf16(text::kSpaceClassBody));
    return QRegularExpression(expanded);
}

// Lists the matches from left to right without overlap, each as its whole span followed by groups
// 1 to `groups`. For the bold pattern "**ab**" gives "0-6 2-4". Offsets count UTF-16 units, the
// same measure the scanners report.
Found byPattern(const QRegularExpression &re, const QString &s, int groups)
{
    Found out;
    auto it = re.globalMatch(s);
    while (it.hasNext()) {
        const auto m = it.next();
        QString one = spanText(m.capturedStart(0), m.capturedEnd(0));
        for (int g = 1; g <= groups; ++g)
            one += u' ' + (m.hasCaptured(g) ? spanText(m.capturedStart(g), m.capturedEnd(g)) : QStringLiteral("x"));
        out.append(one);
    }
    return out;
}

// Runs a scanner and writes its spans in the layout byPattern gives for one group, outer span then
// inner span, so that the two lists can be compared directly. The order of the callbacks counts as
// well.
template <typename Each> Found bySpans(Each each, const QString &s)
{
    Found out;
    each(QStringView(s), [&](const scan::Span &m) {
        out.append(spanText(m.start, m.end) + u' ' + spanText(m.innerStart, m.innerEnd));
    });
    return out;
}

// Draws 0 to maxLength units, both ends included. A character repeated in the alphabet is drawn
// more often, which is how the tests make markers frequent.
QString randomText(QRandomGenerator &random, const QString &alphabet, int maxLength)
{
    QString s;
    const int length = int(random.bounded(maxLength + 1));
    for (int i = 0; i < length; ++i)
        s.append(alphabet.at(random.bounded(int(alphabet.size()))));
    // Halves of surrogate pairs are drawn on their own, so lone ones occur. QRegularExpression
    // does not match on invalid UTF-16, so the text is repaired before either side sees it.
    return text::withValidUtf16(s);
}

// Rounds per random test. Every generator has a fixed seed, so a failing text comes up again on
// the next run.
constexpr int kRounds = 20000;

// The text helpers as first written (one unit at a time), for comparison.
QString validUtf16ByUnits(const QString &s)
{
    QString out = s;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        // A high surrogate directly followed by a low one is a valid pair and both units are
        // skipped. For D83D D83D DE00 the first unit has no low half after it and becomes U+FFFD,
        // while the other two stay.
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

// Lower-cases one code point at a time and writes the result only where it fills the same number
// of units, so every offset into the result is also valid in the input.
QString lowerByUnits(const QString &s)
{
    QString out = s;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(c, out.at(i + 1)));
            // A pair is overwritten only by another pair, as U+10400 (D801 DC00) becomes U+10428
            // (D801 DC28). A lower case that fitted one unit would shorten the text, so the pair
            // then stays as it was.
            if (QChar::requiresSurrogates(lower)) {
                out[i] = QChar(QChar::highSurrogate(lower));
                out[i + 1] = QChar(QChar::lowSurrogate(lower));
            }
            ++i;
            continue;
        }
        const char32_t lower = QChar::toLower(char32_t(c.unicode()));
        if (!QChar::requiresSurrogates(lower))
            out[i] = QChar(char16_t(lower));
    }
    return out;
}

} // namespace

class TestMarkupScan : public QObject
{
    Q_OBJECT
private:
    // Checks one scanner with a single inner span against its pattern, stopping at the first text
    // on which they differ. It stands outside the slots because Qt Test runs private slots as
    // tests. QFAIL and QVERIFY return only from this helper, so callers make it their last
    // statement.
    template <typename Each> void compareSpans(const QString &source, const QString &alphabet, Each each)
    {
        const QRegularExpression re = pattern(source);
        QVERIFY2(re.isValid(), qPrintable(re.errorString()));
        QRandomGenerator random(7);
        // Counts texts with at least one expected match. More than 20000 / 20 = 1000 are required,
        // or agreement could come from empty lists alone.
        int withMatches = 0;
        for (int round = 0; round < kRounds; ++round) {
            const QString s = randomText(random, alphabet, 30);
            const Found expected = byPattern(re, s, 1);
            withMatches += !expected.isEmpty();
            const Found got = bySpans(each, s);
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("\"%1\": %2 for %3").arg(s, got.join(u';'), expected.join(u';'))));
        }
        // The texts must exercise matches, not only misses.
        QVERIFY(withMatches > kRounds / 20);
    }

private Q_SLOTS:
    // The inner part is lazy but needs one character: in "***a**" the closer cannot sit right
    // after the opener, so the match is 0-6 with inner 2-4, keeping the third star.
    void paired_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QChar>("marker");
        QTest::newRow("bold") << QStringLiteral("\\*\\*(%1+?)\\*\\*") << QChar(u'*');
        QTest::newRow("strike") << QStringLiteral("~~(%1+?)~~") << QChar(u'~');
        QTest::newRow("spoiler") << QStringLiteral("\\|\\|(%1+?)\\|\\|") << QChar(u'|');
    }
    void paired()
    {
        QFETCH(QString, source);
        QFETCH(QChar, marker);
        // The marker fills 7 of the 17 places, six here and one in "*|~", so doubled markers are
        // common. Line terminators test where a span must break off, and the two surrogate halves
        // test characters of two units.
        const QString alphabet =
            QString(6, marker) + QStringLiteral("ab \r\n*|~") + QChar(0x2028) + QChar(0xD83D) + QChar(0xDE00);
        compareSpans(source, alphabet, [&](QStringView s, auto &&fn) { scan::eachPaired(s, marker.unicode(), fn); });
    }

    // The lookarounds refuse a star that touches another one outside the span, so "**a*" has no
    // match. Line breaks are allowed inside: "*a\nb*" matches as 0-5 with inner 1-4.
    void singleStar()
    {
        compareSpans(QStringLiteral("(?<!\\*)\\*([^*]+)\\*(?!\\*)"), QStringLiteral("****ab \n_"),
                     [](QStringView s, auto &&fn) { scan::eachSingleStar(s, fn); });
    }

    // Only "\n" ends this form; "\r" may stand inside, which is why the alphabet holds both. In
    // "___x___" nothing matches: at 0 the inner part would start with an underscore, and at 1 the
    // lookbehind fails.
    void doubleUnderscore()
    {
        compareSpans(QStringLiteral("(?<!_)__([^_\\n]+)__(?!_)"), QStringLiteral("_____ab \n\r*"),
                     [](QStringView s, auto &&fn) { scan::eachDoubleUnderscore(s, fn); });
    }

    // The inner part cannot be empty, so in "``a`" the first backtick opens nothing and the match
    // is 1-4.
    void inlineCode()
    {
        compareSpans(QStringLiteral("`([^`]+)`"), QStringLiteral("````ab \n"),
                     [](QStringView s, auto &&fn) { scan::eachInlineCode(s, fn); });
    }

    // Unlike the other paired forms, a fence may be empty and may span lines: six backticks give
    // 0-6 with inner 3-3. Five of the seven alphabet places are backticks, so that runs of three
    // turn up.
    void fence()
    {
        compareSpans(QStringLiteral("```([\\s\\S]*?)```"), QStringLiteral("`````a\n"),
                     [](QStringView s, auto &&fn) { scan::eachFence(s, fn); });
    }

    void bareLink()
    {
        // Holds brackets, quotes and several space-like characters beyond ASCII. The scanner must
        // agree with kSpaceClassBody on each of them, whether it ends a link or belongs to it.
        const QString alphabet = QStringLiteral("hHtTpPsS:////hhttp:// x<>[]{}\"().,") + QChar(0xA0) + QChar(0x85) +
                                 QChar(0xFEFF) + QChar(0x2009) + QChar(0x00E9);
        const QRegularExpression re = pattern(QStringLiteral("[hH][tT][tT][pP][sS]?://[^%2<>\\[\\]{}\"]+"));
        QRandomGenerator random(11);
        int withMatches = 0;
        for (int round = 0; round < kRounds; ++round) {
            // Mostly texts that hold a scheme somewhere.
            QString s = randomText(random, alphabet, 12);
            // Two rounds in three get a scheme at a random place, the very end included. There it
            // has nothing after it and must not match, since the pattern wants at least one more
            // character.
            if (random.bounded(3))
                s.insert(int(random.bounded(int(s.size()) + 1)),
                         random.bounded(2) ? QStringLiteral("hTTps://") : QStringLiteral("http://"));
            const Found expected = byPattern(re, s, 0);
            withMatches += !expected.isEmpty();
            Found got;
            scan::eachBareLink(QStringView(s), [&](const scan::Span &m) { got.append(spanText(m.start, m.end)); });
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("\"%1\": %2 for %3").arg(s, got.join(u';'), expected.join(u';'))));
        }
        QVERIFY(withMatches > 100);
    }

    // Compares all four groups: the optional letter, the name, the id and the optional server.
    // Tokens are built near the pattern's limits and a third of them are then damaged by one unit.
    void emojiToken()
    {
        const QRegularExpression re =
            pattern(QStringLiteral("<([aA])?:([a-zA-Z0-9_]{2,32}):([a-fA-F0-9-]{8,})(?:@([a-fA-F0-9-]{8,}))?>"));
        const QString alphabet = QStringLiteral("<<>>::@aAab_-09fFgz");
        QRandomGenerator random(13);
        int withMatches = 0;
        for (int round = 0; round < 4 * kRounds; ++round) {
            // Tokens, whole or with a slip, between random text.
            QString s = randomText(random, alphabet, 3);
            const int tokens = int(random.bounded(1, 3));
            for (int k = 0; k < tokens; ++k) {
                QString t = QStringLiteral("<");
                if (random.bounded(2))
                    t += QChar(u"aAb"[random.bounded(3)]);
                // Names of 0 to 34 units cross both limits, 2 and 32; ids of 0 to 11 cross the
                // minimum of 8. Only 4 of the 12 id lengths are long enough, so misses are
                // frequent and the floor on matches below is low.
                t += u':' + randomText(random, QStringLiteral("ab_9Z"), 34) + u':';
                t += randomText(random, QStringLiteral("af0-F"), 11);
                if (random.bounded(3) == 0)
                    t += u'@' + randomText(random, QStringLiteral("af0-F"), 11);
                t += u'>';
                if (random.bounded(3) == 0) {
                    const int at = int(random.bounded(int(t.size())));
                    if (random.bounded(2))
                        t.remove(at, 1);
                    else
                        t.insert(at, alphabet.at(random.bounded(int(alphabet.size()))));
                }
                s += t + randomText(random, alphabet, 2);
            }
            const Found expected = byPattern(re, s, 4);
            withMatches += !expected.isEmpty();
            Found got;
            scan::eachEmojiToken(QStringView(s), [&](const scan::EmojiToken &t) {
                // The letter is one unit right after "<", so its span is derived from the token's
                // start. Without a letter, -1 yields "x", as byPattern writes a group that took no
                // part.
                const qsizetype letter = t.animatedLetter ? t.start + 1 : -1;
                got.append(spanText(t.start, t.end) + u' ' + spanText(letter, letter + 1) + u' ' +
                           spanText(t.nameStart, t.nameEnd) + u' ' + spanText(t.idStart, t.idEnd) + u' ' +
                           spanText(t.serverStart, t.serverEnd));
            });
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("\"%1\": %2 for %3").arg(s, got.join(u';'), expected.join(u';'))));
        }
        QVERIFY(withMatches > 100);
    }

    void maskedLink()
    {
        // The limit of 200 counts code points, as QRegularExpression matches by code point, while
        // the offsets still count UTF-16 units. The scanner must keep the two measures apart.
        const QRegularExpression re = pattern(QStringLiteral("\\[([^\\[\\]\\n]{1,200})\\]\\((https?://[^%2()]+)\\)"));
        const QString alphabet = QStringLiteral("[[]]((ab \n") + QChar(0xD83D) + QChar(0xDE00) + QChar(0x3000);
        QRandomGenerator random(17);
        int withMatches = 0;
        for (int round = 0; round < kRounds; ++round) {
            // Links, whole or with a slip, between random text; labels about the limit of 200 code
            // points now and then.
            QString s = randomText(random, alphabet, 3);
            const int links = int(random.bounded(1, 3));
            for (int k = 0; k < links; ++k) {
                QString label;
                // Half the labels are random; the others sit near the limit. The "x" labels have
                // 198 to 202 units. The emoji labels have 98 to 102 code points in 196 to 204
                // units, all within the limit, so counting units would refuse those over 100.
                switch (random.bounded(4)) {
                case 0:
                    label = QString(int(random.bounded(198, 203)), QLatin1Char('x'));
                    break;
                case 1:
                    label = QStringLiteral("\U0001F600").repeated(int(random.bounded(98, 103)));
                    break;
                default:
                    label = randomText(random, alphabet, 4);
                    break;
                }
                // Only the first two entries satisfy the pattern: it wants the scheme in lower
                // case and complete.
                static const char *const schemes[] = {"http://", "https://", "htp://", "HTTP://", "https:/", ""};
                QString t = u'[' + label + QStringLiteral("](") + QLatin1String(schemes[random.bounded(6)]) +
                            randomText(random, alphabet, 4) + u')';
                if (random.bounded(3) == 0) {
                    const int at = int(random.bounded(int(t.size())));
                    if (random.bounded(2))
                        t.remove(at, 1);
                    else
                        t.insert(at, alphabet.at(random.bounded(int(alphabet.size()))));
                }
                s += t + randomText(random, alphabet, 2);
            }
            // Removing or inserting one unit can split a surrogate pair, so the assembled text
            // needs the repair again before it is matched.
            s = text::withValidUtf16(s);
            const Found expected = byPattern(re, s, 2);
            withMatches += !expected.isEmpty();
            Found got;
            // The label's outer span covers the whole link and its inner span the text between the
            // brackets, matching captures 0 and 1. The target is capture 2.
            scan::eachMaskedLink(QStringView(s), [&](const scan::MaskedLinkSpan &m) {
                got.append(spanText(m.label.start, m.label.end) + u' ' +
                           spanText(m.label.innerStart, m.label.innerEnd) + u' ' +
                           spanText(m.targetStart, m.targetEnd));
            });
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("\"%1\": %2 for %3").arg(s, got.join(u';'), expected.join(u';'))));
        }
        QVERIFY(withMatches > 100);
    }

    // These scanners judge one line from its first character to its last, so each is compared with
    // a single anchored match. Their output positions are compared only when the line matches.
    void lineForms()
    {
        const QRegularExpression heading = pattern(QStringLiteral("^(#{1,3})[ \\t]+(%1*)\\z"));
        const QRegularExpression quote = pattern(QStringLiteral("^>[ \\t]?(%1*)\\z"));
        const QRegularExpression bullet = pattern(QStringLiteral("^([ \\t]*)[-*][ \\t]+(%1*)\\z"));
        const QString alphabet = QStringLiteral("####>>--** \t \tab\r") + QChar(0x2029);
        QRandomGenerator random(19);
        for (int round = 0; round < kRounds; ++round) {
            const QString s = randomText(random, alphabet, 8);
            qsizetype textStart = -1;
            const auto h = heading.match(s);
            // The level is the number of hashes, and 0 means no heading. "##  ab" gives level 2
            // with the text at 4, since all blanks after the hashes are skipped.
            const int level = scan::headingAt(s, textStart);
            QCOMPARE(level, h.hasMatch() ? int(h.capturedLength(1)) : 0);
            if (level)
                QCOMPARE(textStart, h.capturedStart(2));
            const auto q = quote.match(s);
            // At most one blank after ">" belongs to the marker: in "> \ta" the text starts at 2
            // and keeps the tab.
            QCOMPARE(scan::quoteAt(s, textStart), q.hasMatch());
            if (q.hasMatch())
                QCOMPARE(textStart, q.capturedStart(1));
            const auto b = bullet.match(s);
            qsizetype indentEnd = -1;
            // Two positions come back: where the indent ends and where the text starts, 1 and 3
            // for " - a".
            QCOMPARE(scan::bulletAt(s, indentEnd, textStart), b.hasMatch());
            if (b.hasMatch()) {
                QCOMPARE(indentEnd, b.capturedEnd(1));
                QCOMPARE(textStart, b.capturedStart(2));
            }
        }
    }

    // The valid-UTF-16 repair and the offset-keeping lower case give what the unit-by-unit forms
    // give, on texts full of surrogates (paired, lone, reversed) and letters of many scripts.
    void textHelpersMatchTheUnitByUnitForms()
    {
        // Holds cased letters of several scripts and surrogate halves that form pairs with and
        // without a lower case. The texts are built here rather than by randomText, which would
        // replace lone surrogates before the helpers saw them.
        const QString alphabet = QStringLiteral("aZ \u00C0\u0130\u03A3\u0401\u1E9E\u2C6F\uFF21") + QChar(0xD801) +
                                 QChar(0xDC00) + QChar(0xD83D) + QChar(0xDE00) + QChar(0xDBFF) + QChar(0xDFFF);
        QRandomGenerator random(23);
        for (int round = 0; round < kRounds; ++round) {
            QString s;
            const int length = int(random.bounded(20));
            for (int i = 0; i < length; ++i)
                s.append(alphabet.at(random.bounded(int(alphabet.size()))));
            QCOMPARE(text::withValidUtf16(s), validUtf16ByUnits(s));
            QCOMPARE(text::lowerKeepingOffsets(s), lowerByUnits(s));
        }
    }

    // Long runs of openers without closers stay linear: 200 000 units in well under a second.
    void longUnclosedTextsStayFast()
    {
        // One copy has 29 units, so the text has 203 000. Some openers do find a closer in the
        // next copy, as with "**", which is why found can be required to be above zero.
        const QString s = QStringLiteral("**a ~~b ||c __d *e `f [g <:h ").repeated(7000);
        QElapsedTimer timer;
        timer.start();
        int found = 0;
        // Generic, because the scanners pass different types: plain spans, masked links and emoji
        // tokens.
        const auto count = [&](const auto &) { ++found; };
        scan::eachPaired(s, u'*', count);
        scan::eachPaired(s, u'~', count);
        scan::eachPaired(s, u'|', count);
        scan::eachSingleStar(s, count);
        scan::eachDoubleUnderscore(s, count);
        scan::eachInlineCode(s, count);
        scan::eachMaskedLink(s, count);
        scan::eachEmojiToken(s, count);
        QVERIFY(found > 0);
        QVERIFY(timer.elapsed() < testsupport::scaledMs(1000));
    }
};
VEBRIN_TEST(TestMarkupScan)

#include "markup_scan_test.moc"
