// The composer's text rules: length, inline replacements, completion queries and their order.
#include <QtTest>

#include "core/composer/autocomplete.h"
#include "core/composer/shortcodes.h"
#include "core/composer/text_pipeline.h"
#include "test_registry.h"

using namespace composer;

namespace {

// The mark is a single UTF-16 unit, so taking it out or putting it in shifts the text behind it by
// exactly one position.
constexpr QChar kCaret(0x2038);

// "‸" in a row marks the caret; it is taken out of the text.
std::pair<QString, int> withCaret(QString marked)
{
    // The position is read before the mark is removed. Nothing in front of it moves, so it is also
    // the caret in the cleaned text: ":smile: ‸" gives caret 8. Each row therefore needs one mark.
    const int caret = int(marked.indexOf(kCaret));
    marked.remove(caret, 1);
    return {marked, caret};
}

// The reverse of withCaret(): it puts the mark back at the caret of the edit, so a single string
// comparison checks both the new text and the new caret position.
QString marked(const std::optional<TextEdit> &edit)
{
    if (!edit)
        return QStringLiteral("none");
    QString s = edit->text;
    // QString::insert pads with spaces when the position lies past the end, so a caret that is too
    // large shows up as a mismatch.
    s.insert(edit->caret, kCaret);
    return s;
}

// Each of these emoji takes two UTF-16 units but is one code point, so astral(2000) has a size()
// of 4000 and a code point count of 2000. That gap is what the length rows rely on.
QString astral(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QStringLiteral("😀");
    return s;
}

} // namespace

// Rows that depend on the caret write it into the text as "‸", and withCaret() splits it off
// before the call. Optional results are compared as strings, with "none" for an empty optional, so
// that an empty query can still be told from no query.
class TestComposerText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tables()
    {
        // The exact sizes are pinned, so adding or removing an entry means changing the number
        // here as well.
        QCOMPARE(shortcodeTable().size(), 297);
        QCOMPARE(emoticonTable().size(), 35);
        int selectors = 0;
        // Counts the emoji that end in the variation selector U+FE0F. It is invisible in an editor
        // and easily lost when the table is edited, and the number drops if that happens.
        for (const ShortcodeEntry &e : shortcodeTable())
            selectors += e.emoji.endsWith(QChar(0xFE0F)) ? 1 : 0;
        QCOMPARE(selectors, 19);
        QCOMPARE(shortcodeEmoji(QStringLiteral("+1")), QStringLiteral("👍"));
        QCOMPARE(shortcodeEmoji(QStringLiteral("checkered_flag")), QStringLiteral("🏁"));
        // Written with escapes so that the invisible selector behind the heart can be seen in the
        // source.
        QCOMPARE(emoticonEmoji(QStringLiteral("<3")), QStringLiteral("\u2764\uFE0F"));
        QVERIFY(!emoticonEmoji(QStringLiteral("xd")));
    }

    void length_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("codePoints");
        QTest::addColumn<int>("decision"); // SendDecision with a file handler
        QTest::addColumn<int>("without");  // SendDecision without one
        // The decisions are kept as int in the table, and length() casts the results the same way
        // before comparing.
        const auto send = int(SendDecision::send);
        QTest::newRow("empty") << QString() << 0 << send << send;
        QTest::newRow("4000 letters") << QString(4000, QLatin1Char('a')) << 4000 << send << send;
        // 4000 code points is the last length that is sent. One more is offered as a file if there
        // is a handler for files, and refused if there is none.
        QTest::newRow("4001 letters") << QString(4001, QLatin1Char('a')) << 4001 << int(SendDecision::offerFile)
                                      << int(SendDecision::refuse);
        QTest::newRow("2000 astral emoji") << astral(2000) << 2000 << send << send;
        // 2001 emoji and 2000 letters make 4001 code points, although the string holds 6002 UTF-16
        // units.
        QTest::newRow("2001 astral and 2000 letters") << astral(2001) + QString(2000, QLatin1Char('a')) << 4001
                                                      << int(SendDecision::offerFile) << int(SendDecision::refuse);
        // The heart and its selector look like one character but count as two.
        QTest::newRow("variation selector counts") << QStringLiteral("\u2764\uFE0F") << 2 << send << send;
        // The first two units form a valid pair and count once; the low surrogate left over counts
        // once by itself, which makes 2.
        QTest::newRow("unpaired surrogates")
            << QString(QChar(0xD83D)) + QChar(0xDE00) + QChar(0xDC00) << 2 << send << send;
    }

    void length()
    {
        QFETCH(QString, text);
        QFETCH(int, codePoints);
        QFETCH(int, decision);
        QFETCH(int, without);
        QCOMPARE(codePointCount(text), codePoints);
        QCOMPARE(int(sendDecision(text, true)), decision);
        QCOMPARE(int(sendDecision(text, false)), without);
    }

    void replacements_data()
    {
        QTest::addColumn<QString>("typed"); // with "‸" at the caret
        QTest::addColumn<QString>("result");
        // The space that triggers the replacement is kept. The caret moves from 8 to 3, because
        // the emoji takes two units and the space one.
        QTest::newRow("shortcode and space") << ":smile: ‸"
                                             << "😄 ‸";
        QTest::newRow("capitals") << ":SMILE: ‸"
                                  << "😄 ‸";
        QTest::newRow("tab after it") << "hi :fire:\t‸"
                                      << "hi 🔥\t‸";
        QTest::newRow("text after the caret stays") << "a :tada: ‸b"
                                                    << "a 🎉 ‸b";
        QTest::newRow("unknown shortcode") << ":nosuchcode: ‸"
                                           << "none";
        // The shortcode is complete, but the caret stands behind the "x", so nothing is replaced
        // while typing goes on.
        QTest::newRow("caret not after the space") << ":smile: x‸"
                                                   << "none";
        QTest::newRow("plus one") << ":+1: ‸"
                                  << "👍 ‸";
        QTest::newRow("emoticon at start") << ":) ‸"
                                           << "😊 ‸";
        // An emoticon must stand at the start of the text or after white space, which protects
        // words that run into a colon.
        QTest::newRow("emoticon after a letter") << "a:) ‸"
                                                 << "none";
        // The ending ":-(" must not be taken alone and leave the ">" behind. The line break also
        // serves as the white space after the emoticon and is kept.
        QTest::newRow("longest emoticon wins") << ">:-(\n‸"
                                               << "😠\n‸";
        QTest::newRow("emoticon after a word") << "so >:( ‸"
                                               << "so 😠 ‸";
        QTest::newRow("heart keeps its selector") << "<3 ‸"
                                                  << "\u2764\uFE0F ‸";
        // Without white space after it the emoticon may still be growing into a longer one, so it
        // is left as typed.
        QTest::newRow("emoticon needs a space after") << ":)‸"
                                                      << "none";
        QTest::newRow("case matters") << "xd ‸"
                                      << "none";
    }

    void replacements()
    {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        const auto [text, caret] = withCaret(typed);
        auto edit = replaceInlineShortcode(text, caret);
        // Emoticons are tried only when no shortcode matched, so one typed character leads to one
        // edit at most.
        if (!edit)
            edit = replaceTextEmoticon(text, caret);
        QCOMPARE(marked(edit), result);
    }

    // The three expectations belong to emojiQuery, mentionQueryBefore and slashQuery, each run on
    // the same text. An empty string means a query with nothing typed yet, which differs from
    // "none".
    void queries_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("mention");
        QTest::addColumn<QString>("slash");
        const QString none = QStringLiteral("none");
        QTest::newRow("colon and two letters") << ":sm‸"
                                               << "sm" << none << none;
        // The query comes back in lower case, whatever was typed.
        QTest::newRow("capital query") << "hey :SM‸"
                                       << "sm" << none << none;
        QTest::newRow("colon after a letter") << "a:sm‸" << none << none << none;
        // The é counts as a letter too, so the colon is taken as part of a word.
        QTest::newRow("colon after a non-ASCII letter") << "é:sm‸" << none << none << none;
        // An emoji query needs two characters after the colon, while a lone "@" in the next row is
        // already a query.
        QTest::newRow("one letter") << ":s‸" << none << none << none;
        QTest::newRow("at alone") << "@‸" << none << "" << none;
        QTest::newRow("at after a space") << "hi @jo‸" << none << "jo" << none;
        QTest::newRow("at inside a word") << "mail@host‸" << none << none << none;
        QTest::newRow("non-ASCII word") << "@Łu‸" << none << none << none;
        // A mention query ends at a trailing space, even though the known name "john doe" goes on
        // after it.
        QTest::newRow("trailing space") << "@john ‸" << none << none << none;
        // A second word is accepted only while a known name still begins with the whole query:
        // "john d" fits "john doe", but "john x" in the next row fits nobody.
        QTest::newRow("name of two words") << "@john d‸" << none << "john d" << none;
        QTest::newRow("two words nobody has") << "@john x‸" << none << none << none;
        // Only the part in front of the caret is the query; the "ll" behind it is ignored.
        QTest::newRow("slash word") << "/ro‸ll" << none << none << "ro";
        QTest::newRow("slash then space") << "/roll ‸" << none << none << none;
        QTest::newRow("caret at 0") << "‸/roll" << none << none << none;
    }

    void queries()
    {
        QFETCH(QString, typed);
        QFETCH(QString, emoji);
        QFETCH(QString, mention);
        QFETCH(QString, slash);
        const auto [text, caret] = withCaret(typed);
        const QStringList names{QStringLiteral("john doe"), QStringLiteral("ann")};
        QCOMPARE(emojiQuery(text, caret).value_or(QStringLiteral("none")), emoji);
        // This function takes just the text before the caret, so the cut is made here; the other
        // two get the whole text and the caret.
        QCOMPARE(mentionQueryBefore(text.left(caret), names).value_or(QStringLiteral("none")), mention);
        QCOMPARE(slashQuery(text, caret).value_or(QStringLiteral("none")), slash);
    }

    void paramFormLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        // The form name is found only when the text is exactly a slash, a word and one space. The
        // remaining rows each break one part of that.
        QTest::newRow("name and a space") << "/kick "
                                          << "kick";
        QTest::newRow("two spaces") << "/kick  "
                                    << "none";
        QTest::newRow("an argument") << "/kick x"
                                     << "none";
        QTest::newRow("no space") << "/kick"
                                  << "none";
        QTest::newRow("line break before the space") << "/kick\n "
                                                     << "none";
    }

    void paramFormLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(paramFormName(text).value_or(QStringLiteral("none")), name);
    }

    void formattingHint_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("shows");
        // The hint appears at the moment an opening marker has been completed right before the
        // caret, and one more character takes it away.
        QTest::newRow("opening bold") << "**‸" << true;
        QTest::newRow("next character") << "**a‸" << false;
        QTest::newRow("closing bold") << "**word**‸" << false;
        // The last marker would open a new span, yet the finished bold earlier in the text is
        // enough to keep the hint away.
        QTest::newRow("bold elsewhere closed") << "**a** and **‸" << false;
        QTest::newRow("strike") << "x ~~‸" << true;
        QTest::newRow("spoiler") << "||‸" << true;
        QTest::newRow("single star") << "*‸" << false;
        QTest::newRow("underline") << "__‸" << false;
        QTest::newRow("code block") << "```‸" << true;
        QTest::newRow("closing code block") << "```code```‸" << false;
        // The marker already standing after the caret pairs with the new one, so the text holds no
        // open block.
        QTest::newRow("opening before an existing one") << "```‸x```" << false;
        // A bold span does not reach across a line break, so the second marker counts as a new
        // opening one.
        QTest::newRow("bold across a line break") << "**a\nb**‸" << true;
    }

    void formattingHint()
    {
        QFETCH(QString, typed);
        QFETCH(bool, shows);
        const auto [text, caret] = withCaret(typed);
        QCOMPARE(wantsFormattingHint(text, caret), shows);
    }

    void usageLine()
    {
        // The first row is a prefix of the second. "/timeout @everyone 1h" fits both, and the
        // checks below expect the longer, more specific one to win, whatever its place in the
        // list.
        const QList<UsageRow> rows{{QStringLiteral("/timeout"), QStringLiteral("/timeout @member")},
                                   {QStringLiteral("/timeout @everyone"), QStringLiteral("/timeout @everyone|@role")},
                                   {QStringLiteral("/roll"), QStringLiteral("/roll XdY")}};
        QCOMPARE(usageFor(QStringLiteral("/TIMEOUT bob"), rows), QStringLiteral("/timeout @member"));
        QCOMPARE(usageFor(QStringLiteral("/timeout @everyone 1h"), rows), QStringLiteral("/timeout @everyone|@role"));
        // "/rolling" begins with "/roll", but a row has to match up to the end of a word.
        QVERIFY(!usageFor(QStringLiteral("/rolling "), rows));
        QVERIFY(!usageFor(QStringLiteral("roll "), rows));
    }

    void pipelineOrder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("openForm");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("detail"); // the query, the form name or the replaced text
        // While a form is open, the pipeline first decides whether the text still belongs to it;
        // when it does not, as in the next row, closing the form is the whole result of that run.
        QTest::newRow("form stays") << "/kick bob‸"
                                    << "kick" << int(PipelineStep::formKept) << "kick";
        QTest::newRow("form closes") << "hello‸"
                                     << "kick" << int(PipelineStep::formClosed) << "kick";
        QTest::newRow("form opens") << "/kick ‸"
                                    << "" << int(PipelineStep::formOpened) << "kick";
        // The text has the shape that opens a form, but the predicate in pipelineOrder() knows
        // only "kick". The space has also ended the slash query, so nothing is left to do.
        QTest::newRow("no form for style") << "/style ‸"
                                           << "" << int(PipelineStep::idle) << "";
        QTest::newRow("shortcode") << ":smile: ‸"
                                   << "" << int(PipelineStep::replaced) << "😄 ‸";
        QTest::newRow("slash") << "/ro‸"
                               << "" << int(PipelineStep::slash) << "ro";
        // The text from the "@" on, "ev :sm", is not the beginning of any known name, so the emoji
        // query at the caret is used.
        QTest::newRow("emoji after a mention that fits nobody") << "@ev :sm‸"
                                                                << "" << int(PipelineStep::emoji) << "sm";
        // The typed "ev" fits "Eva" regardless of case.
        QTest::newRow("mention") << "hi @ev‸"
                                 << "" << int(PipelineStep::mention) << "ev";
        QTest::newRow("idle") << "hello‸"
                              << "" << int(PipelineStep::idle) << "";
    }

    void pipelineOrder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, openForm);
        QFETCH(int, step);
        QFETCH(QString, detail);
        const auto [text, caret] = withCaret(typed);
        const MentionIndex mentions({{QStringLiteral("Eva"), false}});
        PipelineInput input{text, caret};
        // An empty column means that no form is open, so the field then keeps its default.
        if (!openForm.isEmpty())
            input.openForm = openForm;
        input.hasParamSpec = [](const QString &name) { return name == QLatin1String("kick"); };
        // The input holds only a pointer, so the index has to live until runPipeline() has
        // returned.
        input.mentions = &mentions;
        const PipelineResult r = runPipeline(input);
        QCOMPARE(int(r.step), step);
        // What the detail column means depends on the step: the replaced text with its caret, the
        // name of the form, or the query. For idle the query is empty.
        if (r.step == PipelineStep::replaced)
            QCOMPARE(marked(r.edit), detail);
        else if (r.step == PipelineStep::formKept || r.step == PipelineStep::formClosed ||
                 r.step == PipelineStep::formOpened)
            QCOMPARE(r.formName, detail);
        else
            QCOMPARE(r.query, detail);
    }

    void mentionsOffWithoutSuggestions()
    {
        // Caret 6 is the end of "hi @ev", so the text has the shape of a mention. Both a missing
        // index and an empty one must still leave the pipeline idle.
        PipelineInput input{QStringLiteral("hi @ev"), 6};
        QCOMPARE(runPipeline(input).step, PipelineStep::idle);
        const MentionIndex empty;
        input.mentions = &empty;
        QCOMPARE(runPipeline(input).step, PipelineStep::idle);
    }
};

VEBRIN_TEST(TestComposerText)
#include "text_pipeline_test.moc"
