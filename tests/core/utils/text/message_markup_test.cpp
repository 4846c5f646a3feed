// The message markup parser: line rules, inline spans and their precedence, mentions, links and
// masked links, custom emoji, dice chips, code blocks, masking, and the colours taken from the theme.
#include <QtTest>

#include "core/theme/app_colors.h"
#include "core/theme/theme_palette.h"
#include "core/utils/text/known_channel_names.h"
#include "core/utils/text/message_markup.h"
#include "test_registry.h"

using namespace markup;

namespace {

// True only for a colour that is set and is bound to this palette role. An unset colour is false,
// and the check must come before the dereference.
bool hasRole(const std::optional<RunColor> &c, ColorRole role)
{
    return c && c->paletteRole() == role;
}

// A compact kind for a run, judged from its style the way a reader would see it.
QString kindOf(const Run &run)
{
    // The order of the checks decides the kind, as several styles share features. The three
    // special runs go first, which leaves TextRun as what std::get can take below.
    if (std::holds_alternative<CustomEmojiRun>(run))
        return QStringLiteral("emoji");
    if (std::get_if<DiceChipRun>(&run))
        return QStringLiteral("dice");
    if (std::get_if<CodeCopyRun>(&run))
        return QStringLiteral("copy");
    const TextStyle &s = std::get<TextRun>(run).style;
    // The font family comes before weight and background: a keyword in a code block has weight 600
    // and a background, and would otherwise count as a mention.
    if (s.fontFamily == QStringLiteral("monospace"))
        return QStringLiteral("code");
    // The block's background without its font marks the line breaks put around a code block.
    if (hasRole(s.background, ColorRole::deepBackground))
        return QStringLiteral("break");
    if (s.weight == 600 && s.background)
        return QStringLiteral("mention");
    // Links and chips set a decoration colour of their own, which plain underlined text lacks.
    // Checking them here keeps links from being taken for "underline" further down, and the
    // background tells the two apart.
    if (s.decoration == TextDecoration::underline && s.decorationColor)
        return s.background ? QStringLiteral("chip") : QStringLiteral("link");
    // Both states of a spoiler have the divider background. A closed one also sets a text colour,
    // which hides the words; a revealed one sets none.
    if (hasRole(s.background, ColorRole::divider))
        return s.color ? QStringLiteral("spoiler") : QStringLiteral("revealed");
    if (hasRole(s.color, ColorRole::divider))
        return QStringLiteral("bar");
    if (hasRole(s.color, ColorRole::textSecondary))
        return QStringLiteral("quoted");
    // Bold text inside a heading has a font size too and so counts as "heading", as the row "##
    // Title **x**" expects.
    if (s.weight == 700)
        return s.fontSize ? QStringLiteral("heading") : QStringLiteral("bold");
    if (s.italic == true)
        return QStringLiteral("italic");
    if (s.decoration == TextDecoration::underline)
        return QStringLiteral("underline");
    if (s.decoration == TextDecoration::lineThrough)
        return QStringLiteral("strike");
    return QStringLiteral("plain");
}

// The text a reader sees for a run, or the closest to it: an emoji gives its name, a chip
// "notation=total" such as "2d6+1=9", and a copy run the code it would copy.
QString shownText(const Run &run)
{
    if (const auto *t = std::get_if<TextRun>(&run))
        return t->text;
    if (const auto *e = std::get_if<CustomEmojiRun>(&run))
        return e->name;
    if (const auto *d = std::get_if<DiceChipRun>(&run))
        return d->notation + QLatin1Char('=') + d->total;
    return std::get<CodeCopyRun>(run).code;
}

// Turns a run list into "kind:text" strings, so that one comparison covers the split into runs,
// their order, their kinds and their text.
QStringList describe(const Runs &runs)
{
    QStringList out;
    for (const Run &r : runs)
        out.append(kindOf(r) + QLatin1Char(':') + shownText(r));
    return out;
}

// Throws when the index is out of range or the run is not text, so a wrong run ends the test
// there. The reference points into `runs`; when that is a temporary, copy what is needed within
// the same statement.
const TextRun &textAt(const Runs &runs, qsizetype i)
{
    return std::get<TextRun>(runs.at(i));
}

} // namespace

class TestMessageMarkup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test function and every data row. The palette and the known
    // channel names are global, and some tests below change them, so each one has to start from
    // the defaults.
    void init()
    {
        AppColors::resetForTesting();
        messages::KnownChannelNames::clear();
    }
    void cleanupTestCase() { AppColors::resetForTesting(); }

    void runs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        // An empty text still gives one run, an empty plain one, so the list is not empty even
        // here.
        QTest::newRow("empty text") << "" << QStringList{"plain:"};
        QTest::newRow("plain") << "hello there" << QStringList{"plain:hello there"};
        // Styles never nest: the inner markers stay visible.
        QTest::newRow("bold keeps inner stars") << "**a *b* c**" << QStringList{"bold:a *b* c"};
        // Inline code is shown with a blank added on each side, so `x` appears as " x ". The
        // expected code runs below follow this.
        QTest::newRow("code keeps bold markers") << "`**x**`" << QStringList{"code: **x** "};
        QTest::newRow("bold hides mention") << "**@alice**" << QStringList{"bold:@alice"};
        QTest::newRow("spoiler hides emoji token")
            << "||<:smile:0123abcd>||" << QStringList{"spoiler:<:smile:0123abcd>"};
        QTest::newRow("styles side by side")
            << "**b** and *i* __u__ _e_ ~~s~~"
            << QStringList{"bold:b",  "plain: and ", "italic:i", "plain: ", "underline:u",
                           "plain: ", "italic:e",    "plain: ",  "strike:s"};
        // The strike opens at 0 and the bold only at 4, so the strike wins and takes in the bold's
        // opener. The "**" left at the end then has no partner and stays text.
        QTest::newRow("earliest start wins") << "~~a **b~~ c**" << QStringList{"strike:a **b", "plain: c**"};
        QTest::newRow("unclosed markers stay text") << "**a ~~b ||c `d" << QStringList{"plain:**a ~~b ||c `d"};
        // Italic with underscores needs a non-word character on both sides.
        QTest::newRow("snake_case is not italic") << "snake_case_name" << QStringList{"plain:snake_case_name"};
        // "é" counts as a word character here, so the test for a word boundary may not be limited
        // to ASCII.
        QTest::newRow("underscore italic after letters fails") << "é_x_" << QStringList{"plain:é_x_"};
        QTest::newRow("triple underscore is no underline") << "___x___" << QStringList{"plain:___x___"};
        // "." stops at every line terminator, as in ECMAScript, so these do not close.
        QTest::newRow("bold stops at carriage return") << "**a\rb**" << QStringList{"plain:**a\rb**"};
        QTest::newRow("strike stops at line separator")
            << QStringLiteral("~~a\u2028b~~") << QStringList{QStringLiteral("plain:~~a\u2028b~~")};
        // Inline code ends only at the next backtick, unlike bold and strike, which a carriage
        // return breaks off.
        QTest::newRow("inline code spans a carriage return") << "`a\rb`" << QStringList{"code: a\rb "};

        // Mentions.
        QTest::newRow("everyone in any case") << "@EVERYONE!" << QStringList{"mention:@everyone", "plain:!"};
        // No boundary is needed before "@", so an e-mail address holds a mention. The name ends at
        // the full stop.
        QTest::newRow("e-mail marks a mention")
            << "mail ann@example.com" << QStringList{"plain:mail ann", "mention:@example", "plain:.com"};
        // Accented letters, digits, underscores and combining marks all belong to a name. U+093F
        // is such a mark, and ending the name at it would cut the word short.
        QTest::newRow("mention of letters marks and numbers")
            << QStringLiteral("hi @Zoë_2 and @\u0905\u0928\u093F!")
            << QStringList{"plain:hi ", QStringLiteral("mention:@Zoë_2"), "plain: and ",
                           QStringLiteral("mention:@\u0905\u0928\u093F"), "plain:!"};
        QTest::newRow("lone at sign") << "a @ b" << QStringList{"plain:a @ b"};

        // Bare links and their trailing punctuation.
        QTest::newRow("link loses closer and full stop")
            << "see https://x.com/a)." << QStringList{"plain:see ", "link:https://x.com/a", "plain:)."};
        // Of the two closing parentheses only the second lacks an opener within the link, so one
        // stays and one goes.
        QTest::newRow("link keeps balanced parentheses")
            << "https://x.com/(y))" << QStringList{"link:https://x.com/(y)", "plain:)"};
        QTest::newRow("link scheme in any case") << "HTTPS://X.com!" << QStringList{"link:HTTPS://X.com", "plain:!"};
        QTest::newRow("link stops at quote and brackets")
            << "\"https://x.com/a\"<b>" << QStringList{"plain:\"", "link:https://x.com/a", "plain:\"<b>"};
        // The no-break space ends the link and stays in the text after it; it is not dropped.
        QTest::newRow("link stops at no-break space")
            << QStringLiteral("https://x.com\u00A0next")
            << QStringList{"link:https://x.com", QStringLiteral("plain:\u00A0next")};

        // Masked links.
        QTest::newRow("masked link with plain label")
            << "[the docs](https://example.com/d)" << QStringList{"link:the docs"};
        QTest::newRow("masked label naming its own host")
            << "[example.com](https://www.Example.com/p)" << QStringList{"link:example.com"};
        // When the label names another host than the target, the masked form is refused. Its
        // characters stay visible and the target inside is found as a bare link, with the closing
        // parenthesis trimmed off for want of an opener.
        QTest::newRow("misleading masked label stays text")
            << "[google.com](https://evil.com)"
            << QStringList{"plain:[google.com](", "link:https://evil.com", "plain:)"};
        QTest::newRow("masked target needs http") << "[x](ftp://a.b)" << QStringList{"plain:[x](ftp://a.b)"};
        // One more than the 200 a label may have, so no masked link is made and the target is
        // again linked by itself.
        QTest::newRow("masked label of 201 units")
            << QStringLiteral("[%1](https://a.b)").arg(QString(201, QLatin1Char('x')))
            << QStringList{QStringLiteral("plain:[%1](").arg(QString(201, QLatin1Char('x'))), "link:https://a.b",
                           "plain:)"};

        // Custom emoji and dice.
        QTest::newRow("custom emoji token")
            << "hi <:party_cat:0123abcd-ef> !" << QStringList{"plain:hi ", "emoji:party_cat", "plain: !"};
        QTest::newRow("custom emoji name too short") << "<:a:0123abcd>" << QStringList{"plain:<:a:0123abcd>"};
        // Case folding turns U+212A into "k", so a case-insensitive match with Unicode folding
        // would accept this name. Only ASCII letters count.
        QTest::newRow("kelvin sign is no letter k")
            << QStringLiteral("<:\u212Aitty:0123abcd>") << QStringList{QStringLiteral("plain:<:\u212Aitty:0123abcd>")};
        // The total must equal the rolls plus the modifier: 3 + 5 + 1 = 9.
        QTest::newRow("dice chip") << "::roll:2d6+1:[3,5]:9::" << QStringList{"dice:2d6+1=9"};
        // Without the modifier the rolls give 8, not the stated 9, so no chip is made and the
        // token stays as typed.
        QTest::newRow("dice that do not add up") << "::roll:2d6:[3,5]:9::" << QStringList{"plain:::roll:2d6:[3,5]:9::"};

        // Line rules.
        QTest::newRow("heading needs a blank") << "#heading" << QStringList{"plain:#heading"};
        QTest::newRow("four hashes are no heading") << "#### four" << QStringList{"plain:#### four"};
        QTest::newRow("heading") << "## Title **x**" << QStringList{"heading:Title ", "heading:x"};
        // The heading's text may not hold a line terminator. A "\r" left at the end of the line
        // therefore makes the whole line plain, the hash included.
        QTest::newRow("heading with carriage return is plain") << "# Title\r" << QStringList{"plain:# Title\r"};
        // The bullet and its two blanks are a run of their own. With nothing after the marker, no
        // empty text run follows it.
        QTest::newRow("empty bullet") << "- " << QStringList{QStringLiteral("plain:\u2022  ")};
        // The indent is kept inside the bullet run, and a star serves as the marker just as a
        // hyphen does.
        QTest::newRow("indented bullet") << "  * item" << QStringList{QStringLiteral("plain:  \u2022  "), "plain:item"};
        QTest::newRow("quote bar alone") << ">" << QStringList{QStringLiteral("bar:\u258E  ")};
        // The quote colours only text without a colour of its own; the link keeps the link colour.
        QTest::newRow("quote keeps link colour")
            << "> see https://a.b" << QStringList{QStringLiteral("bar:\u258E  "), "quoted:see ", "link:https://a.b"};
        QTest::newRow("fewest markers of each style")
            << "*a* _b_ __c__ ~~d~~ ||e|| `f`"
            << QStringList{"italic:a", "plain: ", "italic:b",  "plain: ", "underline:c", "plain: ",
                           "strike:d", "plain: ", "spoiler:e", "plain: ", "code: f "};
        // Each line break is a run of its own, so an empty line shows as two breaks in a row.
        QTest::newRow("lines and blank line") << "a\n\nb" << QStringList{"plain:a", "plain:\n", "plain:\n", "plain:b"};

        // Fenced code.
        QTest::newRow("code block") << "x ```js\nlet y``` z"
                                    << QStringList{"plain:x ", "break:\n", "code:js",        "code:\n",  "code:let",
                                                   "code: ",   "code:y",   "copy:js\nlet y", "break:\n", "plain: z"};
        QTest::newRow("lone fence") << "```" << QStringList{"plain:```"};
        // The code is split into one run per token, each star and the blank included. The copy run
        // holds the code in one piece, since the coloured pieces are only for display.
        QTest::newRow("nothing parsed inside a fence")
            << "```**a** @b```" << QStringList{"break:\n", "code:*", "code:*", "code:a",        "code:*",  "code:*",
                                               "code: ",   "code:@", "code:b", "copy:**a** @b", "break:\n"};
    }

    void runs()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(parseMentionsAndLinks(text)), expected);
    }

    // A long text (its run list is sized before parsing) gives the runs of its lines, joined by
    // line breaks.
    void longTextIsItsLines()
    {
        // One line for each line rule, with several inline forms, so that joining them would
        // reveal any state carried from one line into the next.
        const QStringList lines = {
            "**bold** and @bob", "> quoted ||s||",        "- item `x`",
            "# head ~~y~~",      "plain https://a.b/c).", "<:cat_face:0123abcd> ::roll:2d6+1:[3,5]:9::"};
        QStringList all;
        QStringList expected;
        for (int i = 0; i < 10; ++i)
            for (const QString &line : lines) {
                // The break goes between lines only: none stands before the first line or after
                // the last.
                if (!all.isEmpty())
                    expected << "plain:\n";
                all << line;
                expected << describe(parseMentionsAndLinks(line));
            }
        const QString text = all.join(QLatin1Char('\n'));
        // Guards the premise that the text is long. It has 1229 units: ten times 117 plus 59 line
        // breaks.
        QVERIFY(text.size() > 256);
        QCOMPARE(describe(parseMentionsAndLinks(text)), expected);
    }

    // A hostile message: a 900 KB run of mentions is cut to what the service could have taken,
    // with a mark, and past a few hundred runs the rest is plain text holding the same words.
    void floodsAreCutAndFolded()
    {
        const QString flood = QStringLiteral("@x ").repeated(300000);
        const Runs cut = parseMentionsAndLinks(flood);
        QVERIFY(cut.size() <= 400);
        const QString shown = plainText(cut);
        // The cut keeps at most 8000 units and adds one more, the ellipsis U+2026.
        QVERIFY(shown.size() <= 8001);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(shown.startsWith(QStringLiteral("@x @x ")));

        const QString many = QStringLiteral("@x ").repeated(1000); // under the cut, over the runs
        const Runs folded = parseMentionsAndLinks(many);
        // 1000 mentions with their blanks would give 2000 runs. The list stops at exactly 400, and
        // the last run carries all the remaining words as plain text, so nothing is lost.
        QCOMPARE(folded.size(), std::size_t(400));
        QCOMPARE(plainText(folded), many);
        QVERIFY(std::holds_alternative<TextRun>(folded.back()));
        QVERIFY(std::get<TextRun>(folded.back()).text.contains(QStringLiteral("@x @x")));
    }

    // The bounds themselves: 400 runs and 8,000 units are shown whole; one more run folds the last
    // two into one, one more unit cuts with the mark.
    void floodBoundsAreExact()
    {
        // Counts the runs for n mentions. Measuring the growth between 10 and 11 keeps the bound
        // below right even if a mention came to yield another number of runs.
        const auto runsOf = [](int n) { return parseMentionsAndLinks(QStringLiteral("@x ").repeated(n)).size(); };
        // Unfolded texts grow by a fixed number of runs per mention.
        const int per = int(runsOf(11) - runsOf(10));
        const int base = int(runsOf(10)) - 10 * per;
        QVERIFY(per > 0);
        // With two runs per mention, the name and the blank after it, base is 0 and this gives
        // (400 - 0) / 2 = 200 mentions.
        const int whole = (400 - base) / per; // the most mentions whose runs still fit
        const QString atBound = QStringLiteral("@x ").repeated(whole);
        const Runs kept = parseMentionsAndLinks(atBound);
        QVERIFY(kept.size() <= 400);
        QVERIFY(std::holds_alternative<TextRun>(kept.back()));
        // One mention more makes 402 runs unfolded, the first count above the bound that this text
        // can reach.
        const QString over = QStringLiteral("@x ").repeated(whole + 1);
        const Runs folded = parseMentionsAndLinks(over);
        QCOMPARE(folded.size(), std::size_t(400));
        QCOMPARE(plainText(folded), over);
        // Unfolded, a run holds one mention or one blank; the fold joins the last two.
        QVERIFY(std::get<TextRun>(kept.back()).text.size() <= 2);
        QVERIFY(std::get<TextRun>(folded.back()).text.size() >= 3);

        // A single run of one letter, so only the bound on units can act. Exactly 8000 pass
        // unchanged; the 8001st is replaced by the mark.
        const QString units(8000, QLatin1Char('a'));
        QCOMPARE(plainText(parseMentionsAndLinks(units)), units);
        QCOMPARE(plainText(parseMentionsAndLinks(units + QLatin1Char('a'))), units + QChar(0x2026));
    }

    void knownMentionNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // The name is found whatever its case, and the mention shows it as typed, not as it stands
        // in the set.
        QTest::newRow("known name with a space") << "@bob smith, hi" << QStringList{"mention:@bob smith", "plain:, hi"};
        // "Bob Smith" is followed by a letter here, so it is not taken. The ordinary rule then
        // applies, and the mention ends at the first blank.
        QTest::newRow("known name inside a longer word falls back")
            << "@Bob Smithers" << QStringList{"mention:@Bob", "plain: Smithers"};
        // Both "Bob Smith" and "bob smith jr." fit at this place. The longer one has to win, or
        // "Jr." would be left behind as text.
        QTest::newRow("longest known name wins") << "@Bob Smith Jr." << QStringList{"mention:@Bob Smith Jr."};
        QTest::newRow("known name with punctuation") << "@dr. who?" << QStringList{"mention:@dr. who", "plain:?"};
        // Lower-casing keeps offsets: U+0130 would otherwise become two code units.
        QTest::newRow("dotted capital I keeps offsets")
            << QStringLiteral("\u0130 @bob smith!")
            << QStringList{QStringLiteral("plain:\u0130 "), "mention:@bob smith", "plain:!"};
    }

    void knownMentionNames()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        MarkupOptions o;
        o.knownMentionNames = std::make_shared<QSet<QString>>(
            QSet<QString>{QStringLiteral("Bob Smith"), QStringLiteral("bob smith jr."), QStringLiteral("Dr. Who")});
        QCOMPARE(describe(parseMentionsAndLinks(text, o)), expected);
    }

    // The same text is parsed against one set, then another, then the first again. Whatever the
    // parser might keep between calls has to follow the set given in the options and not the last
    // one seen.
    void mentionNamesFollowTheirCollection()
    {
        MarkupOptions o;
        o.knownMentionNames = std::make_shared<QSet<QString>>(QSet<QString>{QStringLiteral("Ann Lee")});
        const QString text = QStringLiteral("@ann lee");
        QCOMPARE(describe(parseMentionsAndLinks(text, o)), QStringList{"mention:@ann lee"});
        // Holds the first set while the second is in use, so that the very same object can be
        // handed back later.
        auto kept = o.knownMentionNames;
        o.knownMentionNames = std::make_shared<QSet<QString>>(QSet<QString>{QStringLiteral("Bob")});
        QCOMPARE(describe(parseMentionsAndLinks(text, o)), (QStringList{"mention:@ann", "plain: lee"}));
        o.knownMentionNames = kept;
        QCOMPARE(describe(parseMentionsAndLinks(text, o)), QStringList{"mention:@ann lee"});
        // With no set of names, the keys of the colour map count as known names, so "ann lee" is
        // still one mention.
        o.knownMentionNames = nullptr;
        o.mentionColors =
            std::make_shared<QHash<QString, QColor>>(QHash<QString, QColor>{{QStringLiteral("ann lee"), Qt::red}});
        QCOMPARE(describe(parseMentionsAndLinks(text, o)), QStringList{"mention:@ann lee"});
    }

    void mentionColours()
    {
        MarkupOptions o;
        const QColor red(0xE0, 0x20, 0x20);
        o.mentionColors =
            std::make_shared<QHash<QString, QColor>>(QHash<QString, QColor>{{QStringLiteral("ann lee"), red}});
        const Runs runs = parseMentionsAndLinks(QStringLiteral("@Ann Lee @zed"), o);
        QCOMPARE(describe(runs), (QStringList{"mention:@Ann Lee", "plain: ", "mention:@zed"}));
        const TextStyle &known = textAt(runs, 0).style;
        // The member's own colour is not used for the text as it is but passes through
        // AppColors::roleText.
        QCOMPARE(known.color->argbValue(), AppColors::roleText(red).rgba());
        // The background is the same red with alpha 0x4D, that is 77 of 255 or about 30 %.
        QCOMPARE(known.background->argbValue(), 0x4DE02020u);
        QCOMPARE(known.weight, 600);
        // Dark theme: the fixed colours at 30 %; light theme: the light pair at 15 %.
        const TextStyle &unknownDark = textAt(runs, 2).style;
        QCOMPARE(unknownDark.color->argbValue(), 0xFFC9CDFBu);
        QCOMPARE(unknownDark.background->argbValue(), 0x4D5865F2u);
        AppColors::setPalette(paletteFor(AppThemeType::black, true));
        // Copied by value, because the run list is a temporary that is gone after this statement.
        // Alpha 0x26 in the background below is 38 of 255, about 15 %.
        const TextStyle unknownLight = textAt(parseMentionsAndLinks(QStringLiteral("@zed"), o), 0).style;
        QCOMPARE(unknownLight.color->argbValue(), 0xFF3C45B8u);
        QCOMPARE(unknownLight.background->argbValue(), 0x265865F2u);
    }

    // The colour is chosen while parsing, so the text is parsed again after the palette changes.
    // In the dark theme the underline takes the colour of the text.
    void linkStyleFollowsTheme()
    {
        const TextStyle dark = textAt(parseMentionsAndLinks(QStringLiteral("https://a.b")), 0).style;
        QCOMPARE(dark.color->argbValue(), 0xFF58A6FFu);
        QCOMPARE(dark.decorationColor->argbValue(), 0xFF58A6FFu);
        AppColors::setPalette(paletteFor(AppThemeType::black, true));
        const TextStyle light = textAt(parseMentionsAndLinks(QStringLiteral("https://a.b")), 0).style;
        QCOMPARE(light.color->argbValue(), 0xFF0550AEu);
    }

    void tapsAndDetectedUrls()
    {
        QStringList detected;
        QStringList tapped;
        QList<TapHandlerPtr> recognizers;
        int spoilerTaps = 0;
        MarkupOptions o;
        o.detectedUrls = &detected;
        o.recognizers = &recognizers;
        o.onUrlTap = [&](const QString &t) { tapped.append(t); };
        o.onSpoilerTap = [&] { ++spoilerTaps; };
        const Runs runs = parseMentionsAndLinks(
            QStringLiteral("https://one.example [label](https://two.example/x) ||secret|| https://three.example."), o);
        // Only bare links are detected, in text order; the masked link's target is not.
        QCOMPARE(detected, (QStringList{"https://one.example", "https://three.example"}));
        // One handler for each part that can be tapped: two bare links, the masked link and the
        // spoiler.
        QCOMPARE(recognizers.size(), 4);
        // Taps everything in the order of the runs. The masked link must report its target rather
        // than its label, and the last link must come without the full stop.
        for (const Run &r : runs)
            if (const auto *t = std::get_if<TextRun>(&r); t && t->tap)
                t->tap->tap();
        QCOMPARE(tapped, (QStringList{"https://one.example", "https://two.example/x", "https://three.example"}));
        QCOMPARE(spoilerTaps, 1);
    }

    // Without onUrlTap and onSpoilerTap neither the link nor the spoiler gets a handler. Every run
    // here is text, otherwise std::get would throw.
    void noCallbacksNoTaps()
    {
        const Runs runs = parseMentionsAndLinks(QStringLiteral("https://a.b ||s||"));
        for (const Run &r : runs)
            QVERIFY(!std::get<TextRun>(r).tap);
    }

    // Once revealed, the spoiler has no tap handler even though a callback is given.
    void spoilerRevealed()
    {
        MarkupOptions o;
        o.spoilersRevealed = true;
        o.onSpoilerTap = [] {};
        const Runs runs = parseMentionsAndLinks(QStringLiteral("||open||"), o);
        QCOMPARE(describe(runs), QStringList{"revealed:open"});
        QVERIFY(!textAt(runs, 0).tap);
    }

    void messageLinkChip()
    {
        // Only the app's own hosts make a chip; the same path on another host is a plain link.
        const QString own = QStringLiteral("https://app.vebrin.chat/j/club?channel=c1&message=m1");
        // This host begins with the app's own name and then goes on, so comparing only the start
        // of the link would wrongly make it a chip.
        const QString foreign = QStringLiteral("https://app.vebrin.chat.evil.example/j/club?channel=c1&message=m1");
        QStringList detected;
        QStringList tapped;
        MarkupOptions o;
        o.detectedUrls = &detected;
        o.onUrlTap = [&](const QString &t) { tapped.append(t); };
        Runs runs = parseMentionsAndLinks(own + QLatin1Char(' ') + foreign, o);
        QCOMPARE(describe(runs),
                 (QStringList{QStringLiteral("chip:\U0001F4AC message"), "plain: ", "link:" + foreign}));
        // A link shown as a chip is not reported as detected, but tapping it still passes on the
        // full link.
        QCOMPARE(detected, QStringList{foreign});
        textAt(runs, 0).tap->tap();
        QCOMPARE(tapped, QStringList{own});
        QCOMPARE(textAt(runs, 0).style.background, RunColor::role(ColorRole::primary, 0.15f));

        // With a name known for the channel in the link, the chip shows that name instead of the
        // general label. The name is looked up during parsing, hence the second parse; init()
        // clears it for the next test.
        messages::KnownChannelNames::set(QStringLiteral("c1"), QStringLiteral("general"));
        runs = parseMentionsAndLinks(own);
        QCOMPARE(describe(runs), QStringList{QStringLiteral("chip:#general \u203A \U0001F4AC")});
    }

    // Two tokens with nothing between them give exactly two runs, with no empty text run in the
    // middle. The size in the options is handed on to the run.
    void customEmojiFields()
    {
        MarkupOptions o;
        o.customEmojiSize = 48.0;
        const Runs runs = parseMentionsAndLinks(QStringLiteral("<a:Party:0123abcd@fedcba98-1><A:cat_2:0123abcd>"), o);
        QCOMPARE(runs.size(), 2);
        const auto &animated = std::get<CustomEmojiRun>(runs.at(0));
        QCOMPARE(animated.name, QStringLiteral("Party"));
        QCOMPARE(animated.emojiId, QStringLiteral("0123abcd"));
        // The server id follows the same rule as the emoji id: at least eight hex digits or
        // hyphens, here ten.
        QCOMPARE(animated.serverId, std::optional<QString>(QStringLiteral("fedcba98-1")));
        QVERIFY(animated.animated);
        QCOMPARE(animated.size, 48.0);
        // Only a lower-case "a" marks an animated emoji; no "@" part, no server.
        const auto &still = std::get<CustomEmojiRun>(runs.at(1));
        QVERIFY(!still.animated);
        QCOMPARE(still.serverId, std::nullopt);
    }

    void diceChip()
    {
        // The modifier may be negative: 1 + 2 + 6 - 2 = 7.
        const Runs runs = parseMentionsAndLinks(QStringLiteral("I got ::roll:3d6-2:[1,2,6]:7::!"));
        QCOMPARE(describe(runs), (QStringList{"plain:I got ", "dice:3d6-2=7", "plain:!"}));
        const auto &chip = std::get<DiceChipRun>(runs.at(1));
        // The tooltip lists the rolls with blanks after the commas, then the modifier with its
        // sign. Without a modifier it ends at the bracket, as the last case below shows.
        QCOMPARE(chip.tooltip, QStringLiteral("[1, 2, 6] -2"));
        QCOMPARE(chip.border, RunColor::role(ColorRole::primary, 0.30f));
        QCOMPARE(chip.iconColor, RunColor::role(ColorRole::primary));
        QCOMPARE(chip.background, RunColor::role(ColorRole::cardBackground));
        // Notation text readable on the palette: the dark theme lightens a grey to contrast 4.5.
        QCOMPARE(chip.notationColor.argbValue(), AppColors::readable(QColor(0xBD, 0xBD, 0xBD), 4.5).rgba());
        // `auto` copies the chip out of the run list, which is a temporary and does not outlive
        // the statement.
        const auto plus = std::get<DiceChipRun>(parseMentionsAndLinks(QStringLiteral("::roll:2d6+1:[3,5]:9::")).at(0));
        QCOMPARE(plus.tooltip, QStringLiteral("[3, 5] +1"));
        const auto none = std::get<DiceChipRun>(parseMentionsAndLinks(QStringLiteral("::roll:1d20:[7]:7::")).at(0));
        QCOMPARE(none.tooltip, QStringLiteral("[7]"));
    }

    // With the base size of 20 set in the test, the levels scale it by 1.5, 1.25 and 1.1. The
    // third row also shows that a tab after the hashes counts as the blank.
    void headingSizes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("size");
        QTest::newRow("level 1") << "# a" << 30.0;
        QTest::newRow("level 2") << "## a" << 25.0;
        QTest::newRow("level 3") << "###\ta" << 22.0;
    }

    void headingSizes()
    {
        QFETCH(QString, text);
        QFETCH(double, size);
        MarkupOptions o;
        o.baseFontSize = 20.0;
        // The suffix fixes the positions: run 0 is the heading text, 1 the code, 2 the blank and 3
        // the mention.
        const Runs runs = parseMentionsAndLinks(text + QStringLiteral(" `c` @m"), o);
        QCOMPARE(textAt(runs, 0).style.fontSize, size);
        QCOMPARE(textAt(runs, 0).style.weight, 700);
        // Inline code keeps its own size, a mention its own weight; both take the rest of the line style.
        QCOMPARE(textAt(runs, 1).style.fontSize, 13.0);
        QCOMPARE(textAt(runs, 3).style.weight, 600);
        QCOMPARE(textAt(runs, 3).style.fontSize, size);
    }

    // Each masked letter becomes one star. Text, bold, inline code, a masked link's label and a
    // revealed spoiler are masked; a mention, the address of a bare link and fenced code,
    // including its copy, keep what was typed.
    void masking()
    {
        MarkupOptions o;
        o.maskProfanity = true;
        o.spoilersRevealed = true;
        const Runs runs = parseMentionsAndLinks(
            QStringLiteral("shit **shit** `shit` [shit](https://a.b) ||shit|| @shit https://a.b/shit\n```shit```"), o);
        QCOMPARE(describe(runs), (QStringList{"plain:**** ", "bold:****", "plain: ", "code: **** ",
                                              "plain: ", "link:****", "plain: ", "revealed:****",
                                              "plain: ", "mention:@shit", "plain: ", "link:https://a.b/shit",
                                              "plain:\n", "break:\n", "code:shit", "copy:shit", "break:\n"}));
        // A closed spoiler shows its text as typed (unreadable anyway).
        o.spoilersRevealed = false;
        QCOMPARE(describe(parseMentionsAndLinks(QStringLiteral("||shit||"), o)), QStringList{"spoiler:shit"});
    }

    void codeBlockStyles()
    {
        // Gives six runs: break, "if", blank, "x", copy, break. This is why the copy run is looked
        // up second from the end and the keyword at 1.
        const Runs runs = parseMentionsAndLinks(QStringLiteral("```\n  if x  \n```"));
        // The code is trimmed; every run carries the block's font, background and size.
        QCOMPARE(std::get<CodeCopyRun>(runs.at(runs.size() - 2)).code, QStringLiteral("if x"));
        const TextRun &keyword = textAt(runs, 1);
        QCOMPARE(keyword.text, QStringLiteral("if"));
        QCOMPARE(keyword.style.fontFamily, QStringLiteral("monospace"));
        QCOMPARE(keyword.style.fontSize, 13.0);
        QCOMPARE(keyword.style.background, RunColor::role(ColorRole::deepBackground));
        // "if" is coloured as a keyword although the fence names no language.
        QCOMPARE(keyword.style.color, RunColor::role(ColorRole::primary));
        QCOMPARE(keyword.style.weight, 600);
    }

    // A lone surrogate makes the text invalid UTF-16, on which a regular expression would find
    // nothing. The markup before it must still be recognised; what the surrogate itself turns into
    // is left open here.
    void invalidUtf16StillParses()
    {
        QString s = QStringLiteral("**b** ");
        s.append(QChar(0xD800));
        const Runs runs = parseMentionsAndLinks(s);
        QCOMPARE(describe(runs).constFirst(), QStringLiteral("bold:b"));
    }

    void labelMisleads_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("misleads");
        QTest::newRow("no host named") << "click here"
                                       << "https://a.example" << false;
        QTest::newRow("same bare host") << "Example.COM"
                                        << "https://www.example.com/x" << false;
        // Blanks around the label, the port, the path and the query are left out of the
        // comparison.
        QTest::newRow("bare host with path and port") << " www.example.com:8080/a?b "
                                                      << "https://example.com" << false;
        QTest::newRow("other bare host") << "example.org"
                                         << "https://example.com" << true;
        // A full link counts wherever it stands in the label, even in the middle of a sentence.
        QTest::newRow("scheme url in label") << "go to https://bank.example/login"
                                             << "https://evil.example" << true;
        QTest::newRow("scheme url of the target") << "HTTPS://WWW.a.example/x"
                                                  << "https://a.example/y" << false;
        // One differing host is enough, even though the first one agrees with the target.
        QTest::newRow("two hosts, one differs") << "https://a.example https://b.example"
                                                << "https://a.example" << true;
        // What stands before "@" in the target is user info, so the host is the part after it and
        // differs from the label's.
        QTest::newRow("user info hides the host") << "bank.example"
                                                  << "https://bank.example@evil.example" << true;
        // Hosts are compared whole. Neither this shared ending nor the shared beginning in the
        // next row makes two hosts equal.
        QTest::newRow("label host is the end of the target's") << "bank.example"
                                                               << "https://evilbank.example/login" << true;
        QTest::newRow("label host is the start of the target's") << "bank.example"
                                                                 << "https://bank.example.evil.example" << true;
        // A target without a host misleads whatever the label says, even one that names no host
        // itself.
        QTest::newRow("target without host") << "x"
                                             << "https:///path" << true;
        // A word without a dot is not read as a host, and in the next row neither is a name whose
        // last part has a single letter. Both count as ordinary words, so the target may be
        // anything.
        QTest::newRow("single label is no host") << "localhost"
                                                 << "https://evil.example" << false;
        QTest::newRow("top level domain of one letter") << "a.b"
                                                        << "https://c.d" << false;
    }

    void labelMisleads()
    {
        QFETCH(QString, label);
        QFETCH(QString, target);
        QFETCH(bool, misleads);
        QCOMPARE(maskedLabelMisleads(label, target), misleads);
    }

    // Punctuation is taken off the end one character at a time. A closing bracket goes only while
    // the link holds more closers than openers of its kind.
    void trailingPunctuation_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("full stop and comma") << "https://a.b/c.,"
                                             << "https://a.b/c";
        QTest::newRow("unbalanced closer") << "https://a.b/c)"
                                           << "https://a.b/c";
        QTest::newRow("balanced closer stays") << "https://a.b/(c)"
                                               << "https://a.b/(c)";
        // The full stop goes, then "}", which has no opener, then the second "]". The first "]"
        // matches "[" and ends the trimming.
        QTest::newRow("mixed closers") << "https://a.b/[x]]}."
                                       << "https://a.b/[x]";
        // When trimming would leave nothing, the link is returned as it came instead of an empty
        // string.
        QTest::newRow("nothing left keeps the link") << ").,)"
                                                     << ").,)";
    }

    void trailingPunctuation()
    {
        QFETCH(QString, link);
        QFETCH(QString, trimmed);
        QCOMPARE(urlWithoutTrailingPunctuation(link), trimmed);
    }
};
VEBRIN_TEST(TestMessageMarkup)

#include "message_markup_test.moc"
