/*
 * Decides what a change of text or caret means for the composer. runPipeline() tries the steps in
 * a fixed order and returns at the first that applies, so a replacement and a completion query
 * never come out of the same run. The helpers keep no state, and those that take a caret treat one
 * outside the text as no match. Patterns run on copies with valid UTF-16, but the offsets found
 * there are applied to the original text, so the copy must keep its length.
 */
#include "core/composer/text_pipeline.h"

#include <QRegularExpression>

#include "core/composer/autocomplete.h"
#include "core/composer/shortcodes.h"
#include "core/utils/text/text_basics.h"

namespace composer {

namespace {

// The patterns follow ECMAScript rules: "$" is the very end ("\z"), "\s" is the full white-space
// class, and without Unicode properties "\w" stays ASCII.
const QRegularExpression &inlineShortcodeRe()
{
    // The second capture holds the white space just typed, so that the replacement can put it back
    // after the emoji.
    static const QRegularExpression re(QStringLiteral(":([\\w\\+\\-]{2,}):(") + text::spaceClass() +
                                       QStringLiteral(")\\z"));
    return re;
}

const QRegularExpression &emojiQueryRe()
{
    // The lookbehind keeps times and ratios from opening the list: in "10:30" the colon follows a
    // digit.
    static const QRegularExpression re(QStringLiteral("(?<![\\p{L}\\p{N}_]):([\\w\\+\\-]{2,})\\z"));
    return re;
}

const QRegularExpression &mentionRe()
{
    // The query may contain spaces but no second "@", so in "@foo @bar" only "bar" is captured. In
    // "a@b" nothing matches, because the "@" follows a letter.
    static const QRegularExpression re(QStringLiteral("(?:^|") + text::spaceClass() +
                                       QStringLiteral(")@([^@\\n]*)\\z"));
    return re;
}

const QRegularExpression &plainWordRe()
{
    // The empty string matches too, so a lone "@" already gives a query.
    static const QRegularExpression re(QStringLiteral("^\\w*\\z"));
    return re;
}

const QRegularExpression &paramFormRe()
{
    static const QRegularExpression re(QStringLiteral("^/(") + text::nonSpaceClass() + QStringLiteral("+) \\z"));
    return re;
}

bool isSpaceOrBreak(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n');
}

// A closed span "marker, at least one character of the line, marker" somewhere in `text`.
bool hasClosedSpan(const QString &text, const QString &marker)
{
    // The markers consist of pattern operators such as "*" and "|", so they must be escaped to be
    // taken literally. "**a**" is closed; "****" is not, since nothing stands between the markers.
    const QString quoted = QRegularExpression::escape(marker);
    const QRegularExpression re(quoted + QString::fromUtf16(text::kLineChar) + QStringLiteral("+") + quoted);
    return re.match(text).hasMatch();
}

} // namespace

int codePointCount(const QString &text)
{
    int count = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Steps over the low half of a pair, so "a" followed by one surrogate pair is three units
        // but counts as two.
        if (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

int offsetIn(const QString &text, int offset)
{
    return offset >= 0 && offset <= text.size() ? offset : -1;
}

SendDecision sendDecision(const QString &text, bool canSendAsFile)
{
    // The limit is in code points: 4000 surrogate pairs take 8000 units and are still sent.
    if (codePointCount(text) <= kMaxMessageLength)
        return SendDecision::send;
    return canSendAsFile ? SendDecision::offerFile : SendDecision::refuse;
}

std::optional<TextEdit> replaceInlineShortcode(const QString &text, int caret)
{
    caret = offsetIn(text, caret);
    if (caret <= 0)
        return std::nullopt;
    const QString before = text::withValidUtf16(text.left(caret));
    const QRegularExpressionMatch m = inlineShortcodeRe().match(before);
    if (!m.hasMatch())
        return std::nullopt;
    const std::optional<QString> emoji = shortcodeEmoji(m.captured(1).toLower());
    if (!emoji)
        return std::nullopt;
    // The match ends at the caret, so everything from start to the caret is replaced and the rest
    // is kept. With ":smile: " at the start, caret 8 and an emoji of two units, the new caret is 0
    // + 2 + 1 = 3.
    const int start = int(m.capturedStart());
    const QString inserted = *emoji + m.captured(2);
    return TextEdit{text.left(start) + inserted + text.mid(caret), start + int(inserted.size())};
}

std::optional<TextEdit> replaceTextEmoticon(const QString &text, int caret)
{
    caret = offsetIn(text, caret);
    // The shortest emoticon tried has two units, and the separator typed after it makes three.
    if (caret < 3)
        return std::nullopt;
    const QChar typed = text[caret - 1];
    if (!isSpaceOrBreak(typed))
        return std::nullopt;
    const QString s = text.left(caret - 1);
    // Only lengths of four down to two units are looked up, so a table entry outside that range
    // would never be found. For "ok :)" the candidates are "k :)", " :)" and then ":)".
    for (int n = 4; n >= 2; --n) {
        if (s.size() < n)
            continue;
        const int start = int(s.size()) - n;
        const std::optional<QString> emoji = emoticonEmoji(s.mid(start));
        // The emoticon must start the text or follow a space or line break, so "ok:)" stays as it
        // is. A rejected length does not end the search, because a shorter one may still fit.
        if (!emoji || (start > 0 && !isSpaceOrBreak(s[start - 1])))
            continue;
        const QString inserted = *emoji + typed;
        return TextEdit{text.left(start) + inserted + text.mid(caret), start + int(inserted.size())};
    }
    return std::nullopt;
}

std::optional<QString> emojiQuery(const QString &text, int caret)
{
    caret = offsetIn(text, caret);
    if (caret < 0)
        return std::nullopt;
    const QRegularExpressionMatch m = emojiQueryRe().match(text::withValidUtf16(text.left(caret)));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toLower();
}

std::optional<QString> mentionQueryBefore(const QString &before, const QStringList &lowerNames)
{
    const QRegularExpressionMatch m = mentionRe().match(text::withValidUtf16(before));
    if (!m.hasMatch())
        return std::nullopt;
    const QString query = m.captured(1);
    // With the name "anna berg" listed, "anna b" is a query, but "anna " is not: a trailing space
    // ends the query until the next character is typed.
    if (query.contains(QLatin1Char(' '))) {
        if (query.endsWith(QLatin1Char(' ')))
            return std::nullopt;
        const QString lower = query.toLower();
        for (const QString &name : lowerNames)
            if (name.startsWith(lower))
                return query;
        return std::nullopt;
    }
    if (!plainWordRe().match(query).hasMatch())
        return std::nullopt;
    return query;
}

std::optional<QString> slashQuery(const QString &text, int caret)
{
    caret = offsetIn(text, caret);
    if (caret <= 0 || !text.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QString before = text.left(caret);
    if (before.contains(QLatin1Char(' ')))
        return std::nullopt;
    // Only the part left of the caret counts: "/roll" with the caret at 3 gives "ro", and a bare
    // "/" gives an empty query.
    return before.mid(1);
}

std::optional<QString> paramFormName(const QString &text)
{
    const QRegularExpressionMatch m = paramFormRe().match(text::withValidUtf16(text));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

bool wantsFormattingHint(const QString &text, int caret)
{
    caret = offsetIn(text, caret);
    if (caret < 0)
        return false;
    const QString before = text.left(caret);
    const QString valid = text::withValidUtf16(text);
    for (const char *marker : {"**", "~~", "||"}) {
        const QString m = QLatin1String(marker);
        // The whole text is searched, not just the part before the caret, so in "**a** **" the
        // earlier closed span already suppresses the hint.
        if (before.endsWith(m) && !hasClosedSpan(valid, m))
            return true;
    }
    const QString fence = QStringLiteral("```");
    if (before.endsWith(fence)) {
        const qsizetype first = before.indexOf(fence);
        // Searching from first + 3 skips the opening fence itself. Any later fence counts as the
        // closing one, even behind the caret or on another line.
        if (text.indexOf(fence, first + 3) < 0)
            return true;
    }
    return false;
}

std::optional<QString> usageFor(const QString &text, const QList<UsageRow> &rows)
{
    if (!text.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QString lower = text.toLower();
    const UsageRow *best = nullptr;
    for (const UsageRow &row : rows) {
        if (!lower.startsWith(row.name.toLower() + QLatin1Char(' ')))
            continue;
        // With rows "/mod" and "/mod add", the text "/mod add x" fits both and takes the second.
        // Among names of equal length the first row stays.
        if (!best || row.name.size() > best->name.size())
            best = &row;
    }
    if (!best)
        return std::nullopt;
    return best->usage;
}

PipelineResult runPipeline(const PipelineInput &input)
{
    const QString &text = input.text;
    PipelineResult result;
    // An open form ends the run either way, so no replacement or list can interfere with it. The
    // comparison leaves out the space after the name, so deleting that space keeps the form open.
    if (input.openForm) {
        const QString head = QLatin1Char('/') + *input.openForm;
        const bool stays = text.startsWith(head);
        result.step = stays ? PipelineStep::formKept : PipelineStep::formClosed;
        result.formName = *input.openForm;
        return result;
    }
    // hasParamSpec may be unset, and calling an empty std::function throws, so it is tested before
    // the call.
    if (const auto name = paramFormName(text); name && input.hasParamSpec && input.hasParamSpec(*name)) {
        result.step = PipelineStep::formOpened;
        result.formName = *name;
        return result;
    }
    // Replacements come before the queries, which would otherwise describe text that is about to
    // change.
    if (auto edit = replaceInlineShortcode(text, input.caret)) {
        result.step = PipelineStep::replaced;
        result.edit = std::move(edit);
        return result;
    }
    if (auto edit = replaceTextEmoticon(text, input.caret)) {
        result.step = PipelineStep::replaced;
        result.edit = std::move(edit);
        return result;
    }
    // "/:smi" would also fit the emoji query; the slash query wins because it is tried first.
    if (const auto query = slashQuery(text, input.caret)) {
        result.step = PipelineStep::slash;
        result.query = *query;
        return result;
    }
    const int caret = offsetIn(text, input.caret);
    // The caret must be checked before the call, since left(-1) returns the whole text and would
    // look for a mention at its end.
    if (input.mentions && !input.mentions->isEmpty() && caret >= 0) {
        if (const auto query = mentionQueryBefore(text.left(caret), input.mentions->lowerNames())) {
            result.step = PipelineStep::mention;
            result.query = *query;
            return result;
        }
    }
    if (const auto query = emojiQuery(text, input.caret)) {
        result.step = PipelineStep::emoji;
        result.query = *query;
        return result;
    }
    result.step = PipelineStep::idle;
    result.formattingHint = wantsFormattingHint(text, input.caret);
    return result;
}

} // namespace composer
