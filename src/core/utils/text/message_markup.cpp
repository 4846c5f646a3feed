#include "core/utils/text/message_markup.h"

#include <QRegularExpression>
#include <QUrl>
#include <QVarLengthArray>

#include <algorithm>
#include <array>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "core/utils/links/message_links.h"
#include "core/utils/text/known_channel_names.h"
#include "core/utils/text/markup_scan.h"
#include "core/utils/text/profanity_filter.h"
#include "core/utils/text/syntax_highlight.h"
#include "core/utils/text/text_basics.h"

namespace markup {
namespace {

constexpr double kCodeFontSize = 13.0; // code blocks and inline code
constexpr int kBold = 700;
constexpr int kSemiBold = 600;
constexpr qsizetype kMaxMaskedLabelUnits = 200;
constexpr qsizetype kReserveFromUnits = 256; // longer texts count their markers to size the run list
constexpr std::size_t kShortTextRuns = 4;
// What one message shows at most: text past kMaxShownUnits is cut with an ellipsis (the service
// takes 4,000 code points; a longer text is a broken or hostile one), and past kMaxRuns runs the
// rest reads as plain text, so a message of thousands of mentions, links or emoji lays out like
// any other.
constexpr qsizetype kMaxShownUnits = 8000;
constexpr std::size_t kMaxRuns = 400;

// The runs from kMaxRuns on, folded into one plain run (a custom emoji by its name).
void foldTail(Runs &runs)
{
    if (runs.size() <= kMaxRuns)
        return;
    QString rest;
    for (std::size_t i = kMaxRuns - 1; i < runs.size(); ++i)
        std::visit(
            [&rest](const auto &run) {
                using T = std::decay_t<decltype(run)>;
                if constexpr (std::is_same_v<T, TextRun>)
                    rest += run.text;
                else if constexpr (std::is_same_v<T, CustomEmojiRun>)
                    rest += QLatin1Char(':') + run.name + QLatin1Char(':');
                else if constexpr (std::is_same_v<T, DiceChipRun>)
                    rest += run.notation;
            },
            runs[i]);
    runs.resize(kMaxRuns - 1);
    runs.push_back(TextRun{rest, {}, nullptr});
}
constexpr qsizetype kInsertionSortLimit = 32;
constexpr auto kMonospace = "monospace";
constexpr auto kQuoteBar = u"\u258E  ";
constexpr auto kBullet = u"\u2022  ";

// ---------------------------------------------------------------------------------------------
// Patterns with ECMAScript matching rules, written for PCRE2 with the pieces of text_basics.h:
// \s spelled out, "." as a non-line-terminator, "$" as "\z", case-insensitive letters as explicit
// two-case classes.

QRegularExpression compile(const QString &pattern)
{
    QRegularExpression re(pattern);
    re.optimize();
    return re;
}

// The simple patterns are matched by the hand-written scanners of markup_scan.h, which find
// exactly what these would:
//   fenced code block    ```([\s\S]*?)```                      (over the whole text)
//   heading              ^(#{1,3})[ \t]+(L*)\z                  (one line, L = lineChar)
//   quote                ^>[ \t]?(L*)\z
//   bullet               ^([ \t]*)[-*][ \t]+(L*)\z
//   custom emoji         <([aA])?:([a-zA-Z0-9_]{2,32}):([a-fA-F0-9-]{8,})(?:@([a-fA-F0-9-]{8,}))?>
//   inline code          `([^`]+)`
//   masked link          \[([^\[\]\n]{1,200})\]\((https?://[^\s()]+)\)
//   bold                 \*\*(L+?)\*\*
//   italic with stars    (?<!\*)\*([^*]+)\*(?!\*)
//   underline            (?<!_)__([^_\n]+)__(?!_)
//   strike-through       ~~(L+?)~~
//   spoiler              \|\|(L+?)\|\|
//   bare link            [hH][tT][tT][pP][sS]?://[^\s<>\[\]{}"]+
// The rest stay patterns.
struct Patterns
{
    QRegularExpression italicUnderscore =
        compile(QStringLiteral("(?<![\\p{L}\\p{M}\\p{N}_])_([^_\\n]+)_(?![\\p{L}\\p{M}\\p{N}_])"));
};

const Patterns &patterns()
{
    static const Patterns p;
    return p;
}

// A word character of mentions: a letter, mark or number (\p{L}, \p{M}, \p{N}) or "_".
bool isWordChar(char32_t c)
{
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// The code point at `i` (a whole surrogate pair when one starts there) and its length in units.
std::pair<char32_t, int> codePointAt(const QString &s, qsizetype i)
{
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(c, s.at(i + 1)), 2};
    return {char32_t(c.unicode()), 1};
}

// ---------------------------------------------------------------------------------------------

enum class MatchType : quint8 {
    mention,
    url,
    maskedLink,
    bold,
    italic,
    underline,
    strikethrough,
    inlineCode,
    spoiler,
    customEmoji,
    rollMarker
};

// One inline candidate, as offsets into its line (text is cut only for the candidates kept).
struct MatchInfo
{
    qsizetype start = 0;
    qsizetype end = 0;
    // What the run shows: the inner text of styles and inline code, a masked link's label, the
    // whole match of mentions, emoji tokens and roll markers, the trimmed bare link.
    qsizetype innerStart = 0;
    qsizetype innerEnd = 0;
    // A masked link's target.
    qsizetype targetStart = 0;
    qsizetype targetEnd = 0;
    MatchType type = MatchType::url;
};

// The candidates of one line; most lines have a few.
using Candidates = QVarLengthArray<MatchInfo, 16>;

// Known mention names in lower case, with their distinct lengths (longest first) and first code
// units, built from the caller's collections.
struct NameIndex
{
    QSet<QString> names;
    QList<qsizetype> lengths;
    QSet<QChar> firstUnits;
};

NameIndex buildNameIndex(const MarkupOptions &options)
{
    NameIndex index;
    if (options.knownMentionNames)
        for (const QString &n : *options.knownMentionNames)
            index.names.insert(text::lowerKeepingOffsets(n));
    if (options.mentionColors)
        for (auto it = options.mentionColors->constBegin(); it != options.mentionColors->constEnd(); ++it)
            index.names.insert(it.key());
    index.names.remove(QString());
    QSet<qsizetype> lengths;
    for (const QString &n : std::as_const(index.names)) {
        lengths.insert(n.size());
        index.firstUnits.insert(n.at(0));
    }
    index.lengths = QList<qsizetype>(lengths.begin(), lengths.end());
    std::sort(index.lengths.begin(), index.lengths.end(), std::greater<>());
    return index;
}

// The index of the collections last seen. Views hand over the same collection objects while their
// content is unchanged (and new objects when it changes), so the index is rebuilt only then; the
// weak pointers make sure a recycled address is never mistaken for the old collection.
std::shared_ptr<const NameIndex> nameIndexFor(const MarkupOptions &options)
{
    struct Memo
    {
        std::weak_ptr<const QSet<QString>> known;
        std::weak_ptr<const QHash<QString, QColor>> colours;
        bool hadKnown = false;
        bool hadColours = false;
        std::shared_ptr<const NameIndex> index;
    };
    static Memo memo;
    const bool same = memo.index && memo.hadKnown == bool(options.knownMentionNames) &&
                      memo.hadColours == bool(options.mentionColors) &&
                      memo.known.lock() == options.knownMentionNames && memo.colours.lock() == options.mentionColors;
    if (!same) {
        memo.index = std::make_shared<const NameIndex>(buildNameIndex(options));
        memo.known = options.knownMentionNames;
        memo.colours = options.mentionColors;
        memo.hadKnown = bool(options.knownMentionNames);
        memo.hadColours = bool(options.mentionColors);
    }
    return memo.index;
}

struct Ctx
{
    const MarkupOptions &options;
    bool light = false;
    std::shared_ptr<const NameIndex> names; // built at the first "@"

    const NameIndex &nameIndex()
    {
        if (!names)
            names = nameIndexFor(options);
        return *names;
    }
};

QString maybeMask(const Ctx &ctx, const QString &s)
{
    return ctx.options.maskProfanity ? ProfanityFilter::mask(s) : s;
}

RunColor linkColor(const Ctx &ctx)
{
    return RunColor::argb(ctx.light ? 0xFF0550AE : 0xFF58A6FF);
}

TextStyle linkStyle(const Ctx &ctx)
{
    TextStyle s;
    s.color = linkColor(ctx);
    s.decoration = TextDecoration::underline;
    s.decorationColor = linkColor(ctx);
    return s;
}

TapHandlerPtr registerTap(const Ctx &ctx, std::function<void()> action)
{
    auto tap = std::make_shared<const TapHandler>(std::move(action));
    if (ctx.options.recognizers)
        ctx.options.recognizers->append(tap);
    return tap;
}

// The tap of a link: onUrlTap with `target`, or none without onUrlTap.
TapHandlerPtr linkTap(const Ctx &ctx, const QString &target)
{
    if (!ctx.options.onUrlTap)
        return nullptr;
    auto onUrlTap = ctx.options.onUrlTap;
    return registerTap(ctx, [onUrlTap, target] { onUrlTap(target); });
}

// ---------------------------------------------------------------------------------------------
// Inline runs of one line.

// The text is made valid UTF-16 once on entry, so matches skip the engine's own check.
constexpr auto kChecked = QRegularExpression::DontCheckSubjectStringMatchOption;

// Every non-overlapping match of `re` in `line`, left to right.
template <typename Fn> void eachMatch(const QRegularExpression &re, const QString &line, Fn &&fn)
{
    auto it = re.globalMatch(line, 0, QRegularExpression::NormalMatch, kChecked);
    while (it.hasNext())
        fn(it.next());
}

void addStyled(Candidates &out, const QRegularExpression &re, const QString &line, MatchType type)
{
    eachMatch(re, line, [&](const QRegularExpressionMatch &m) {
        out.append(MatchInfo{m.capturedStart(0), m.capturedEnd(0), m.capturedStart(1), m.capturedEnd(1), 0, 0, type});
    });
}

// A sink for the scanners' spans: each becomes a candidate of `type`.
auto spansAs(Candidates &out, MatchType type)
{
    return [&out, type](const scan::Span &m) {
        out.append(MatchInfo{m.start, m.end, m.innerStart, m.innerEnd, 0, 0, type});
    };
}

// Mentions: a scan over the line, not one pattern.
void addMentions(Ctx &ctx, Candidates &out, const QString &line)
{
    static const QString everyone = QStringLiteral("@everyone");
    const QString copy = text::lowerKeepingOffsets(line);
    const NameIndex &index = ctx.nameIndex();
    qsizetype from = 0;
    while (true) {
        const qsizetype p = copy.indexOf(QLatin1Char('@'), from);
        if (p < 0)
            return;
        qsizetype end = -1;
        if (QStringView(copy).mid(p).startsWith(everyone)) {
            end = p + everyone.size();
        } else {
            if (p + 1 < copy.size() && index.firstUnits.contains(copy.at(p + 1))) {
                for (qsizetype len : index.lengths) {
                    const qsizetype after = p + 1 + len;
                    if (after > copy.size())
                        continue;
                    if (!index.names.contains(copy.mid(p + 1, len)))
                        continue;
                    if (after < copy.size() && isWordChar(codePointAt(line, after).first))
                        continue;
                    end = after;
                    break;
                }
            }
            if (end < 0) {
                qsizetype i = p + 1;
                while (i < line.size()) {
                    const auto [c, units] = codePointAt(line, i);
                    if (!isWordChar(c))
                        break;
                    i += units;
                }
                if (i > p + 1)
                    end = i;
            }
        }
        if (end < 0) {
            from = p + 1;
            continue;
        }
        out.append(MatchInfo{p, end, p, end, 0, 0, MatchType::mention});
        from = end;
    }
}

// The marker characters that the candidate passes need, by kind; 0 for every other ASCII unit.
enum MarkerKind : quint8 {
    kNoMarker,
    kStar,
    kUnderscore,
    kBacktick,
    kTilde,
    kBar,
    kColon,
    kAngle,
    kClosingAngle,
    kBracket,
    kParen,
    kAt,
    kMarkerKinds
};

constexpr auto kMarkerOf = [] {
    std::array<quint8, 0x80> table{};
    table[u'*'] = kStar;
    table[u'_'] = kUnderscore;
    table[u'`'] = kBacktick;
    table[u'~'] = kTilde;
    table[u'|'] = kBar;
    table[u':'] = kColon;
    table[u'<'] = kAngle;
    table[u'>'] = kClosingAngle;
    table[u'['] = kBracket;
    table[u'('] = kParen;
    table[u'@'] = kAt;
    return table;
}();

Candidates collectCandidates(Ctx &ctx, const QString &line)
{
    const Patterns &p = patterns();
    Candidates out;
    // A pass whose pattern needs characters the line lacks cannot match: skip it. One walk over
    // the line counts the marker characters and notes which of them come doubled.
    struct Marker
    {
        qsizetype count = 0;
        bool doubled = false;
    };
    Marker counts[kMarkerKinds];
    bool bracketParen = false; // "](" somewhere
    char16_t previous = 0;
    const char16_t *const begin = reinterpret_cast<const char16_t *>(line.constData());
    for (const char16_t *q = begin, *const end = begin + line.size(); q < end; ++q) {
        const char16_t c = *q;
        if (c < 0x80) {
            if (const quint8 kind = kMarkerOf[c]) {
                Marker &m = counts[kind];
                ++m.count;
                m.doubled |= previous == c;
                bracketParen |= c == u'(' && previous == u']';
            }
        }
        previous = c;
    }
    const Marker &stars = counts[kStar], &underscores = counts[kUnderscore], &backticks = counts[kBacktick],
                 &tildes = counts[kTilde], &bars = counts[kBar], &colons = counts[kColon];
    const bool angle = counts[kAngle].count > 0, closingAngle = counts[kClosingAngle].count > 0,
               bracket = counts[kBracket].count > 0, at = counts[kAt].count > 0;
    // Paired markers ("**", "__", "~~", "||") need two doubled markers, so four at least.
    const auto paired = [](const Marker &m) { return m.doubled && m.count >= 4; };

    const QStringView view(line);
    if (angle && closingAngle && colons.count > 0)
        scan::eachEmojiToken(view, [&](const scan::EmojiToken &t) {
            out.append(MatchInfo{t.start, t.end, t.start, t.end, 0, 0, MatchType::customEmoji});
        });
    if (backticks.count >= 2)
        scan::eachInlineCode(view, spansAs(out, MatchType::inlineCode));
    if (bracket && bracketParen)
        scan::eachMaskedLink(view, [&](const scan::MaskedLinkSpan &m) {
            const scan::Span &label = m.label;
            if (label.innerEnd - label.innerStart > kMaxMaskedLabelUnits ||
                maskedLabelMisleads(line.mid(label.innerStart, label.innerEnd - label.innerStart),
                                    line.mid(m.targetStart, m.targetEnd - m.targetStart)))
                return;
            out.append(MatchInfo{label.start, label.end, label.innerStart, label.innerEnd, m.targetStart, m.targetEnd,
                                 MatchType::maskedLink});
        });
    if (paired(stars))
        scan::eachPaired(view, u'*', spansAs(out, MatchType::bold));
    if (stars.count >= 2)
        scan::eachSingleStar(view, spansAs(out, MatchType::italic));
    if (paired(underscores))
        scan::eachDoubleUnderscore(view, spansAs(out, MatchType::underline));
    if (underscores.count >= 2)
        addStyled(out, p.italicUnderscore, line, MatchType::italic);
    if (paired(tildes))
        scan::eachPaired(view, u'~', spansAs(out, MatchType::strikethrough));
    if (paired(bars))
        scan::eachPaired(view, u'|', spansAs(out, MatchType::spoiler));
    if (colons.doubled && line.contains(QLatin1String("::roll:")))
        eachMatch(DiceRoller::markerRe(), line, [&](const QRegularExpressionMatch &m) {
            if (!DiceRoller::parseMarker(m.captured(0)))
                return;
            out.append(MatchInfo{m.capturedStart(0), m.capturedEnd(0), m.capturedStart(0), m.capturedEnd(0), 0, 0,
                                 MatchType::rollMarker});
        });
    if (at)
        addMentions(ctx, out, line);
    if (colons.count > 0 && line.contains(QLatin1String("://")))
        scan::eachBareLink(view, [&](const scan::Span &m) {
            const qsizetype end = m.start + urlWithoutTrailingPunctuation(line.mid(m.start, m.end - m.start)).size();
            out.append(MatchInfo{m.start, end, m.start, end, 0, 0, MatchType::url});
        });

    // By start, keeping pass order among equal starts. A few candidates, mostly in order already:
    // an insertion sort, which (unlike std::stable_sort) needs no buffer.
    const auto before = [](const MatchInfo &a, const MatchInfo &b) { return a.start < b.start; };
    if (out.size() > kInsertionSortLimit) {
        std::stable_sort(out.begin(), out.end(), before);
        return out;
    }
    for (qsizetype i = 1; i < out.size(); ++i) {
        const MatchInfo m = out[i];
        qsizetype j = i;
        for (; j > 0 && before(m, out[j - 1]); --j)
            out[j] = out[j - 1];
        out[j] = m;
    }
    return out;
}

QString diceTooltip(const DiceResult &dice)
{
    QStringList rolls;
    for (int r : dice.rolls)
        rolls.append(QString::number(r));
    QString tip = QLatin1Char('[') + rolls.join(QStringLiteral(", ")) + QLatin1Char(']');
    if (dice.spec.modifier > 0)
        tip += QStringLiteral(" +") + QString::number(dice.spec.modifier);
    else if (dice.spec.modifier < 0)
        tip += QLatin1Char(' ') + QString::number(dice.spec.modifier);
    return tip;
}

// The custom emoji of a token that the emoji pass found at `at`.
CustomEmojiRun emojiAt(const Ctx &ctx, const QString &line, qsizetype at)
{
    scan::EmojiToken t;
    scan::emojiTokenAt(line, at, t);
    CustomEmojiRun run;
    run.animated = t.animatedLetter == u'a';
    run.name = line.mid(t.nameStart, t.nameEnd - t.nameStart);
    run.emojiId = line.mid(t.idStart, t.idEnd - t.idStart);
    if (t.serverStart >= 0)
        run.serverId = line.mid(t.serverStart, t.serverEnd - t.serverStart);
    run.size = ctx.options.customEmojiSize;
    return run;
}

Run runFor(const Ctx &ctx, const QString &line, const MatchInfo &m)
{
    const QString inner = line.mid(m.innerStart, m.innerEnd - m.innerStart);
    switch (m.type) {
    case MatchType::mention: {
        // "@everyone" in any case is shown in lower case.
        const QString key = text::lowerKeepingOffsets(inner.mid(1));
        const QString shown = key == QLatin1String("everyone") ? QStringLiteral("@everyone") : inner;
        TextStyle s;
        s.weight = kSemiBold;
        const QColor *known = nullptr;
        if (ctx.options.mentionColors) {
            const auto it = ctx.options.mentionColors->constFind(key);
            if (it != ctx.options.mentionColors->constEnd())
                known = &*it;
        }
        if (known) {
            s.color = RunColor::fromColor(AppColors::roleText(*known));
            s.background = RunColor::fromColor(colors::withAlpha(*known, 0.30));
        } else {
            s.color = RunColor::argb(ctx.light ? 0xFF3C45B8 : 0xFFC9CDFB);
            s.background = RunColor::fromColor(colors::withAlpha(colors::argb(0xFF5865F2), ctx.light ? 0.15 : 0.30));
        }
        return TextRun{shown, s, nullptr};
    }
    case MatchType::url: {
        if (const auto link = links::parseMessageLink(inner)) {
            const auto channelName = messages::KnownChannelNames::nameOf(link->channel);
            const QString chip = channelName ? QStringLiteral("#") + *channelName + QStringLiteral(" \u203A \U0001F4AC")
                                             : QStringLiteral("\U0001F4AC ") + i18n::tr(QStringLiteral("message_link"));
            TextStyle s = linkStyle(ctx);
            s.background = RunColor::role(ColorRole::primary, 0.15f);
            return TextRun{chip, s, linkTap(ctx, inner)};
        }
        if (ctx.options.detectedUrls)
            ctx.options.detectedUrls->append(inner);
        return TextRun{inner, linkStyle(ctx), linkTap(ctx, inner)};
    }
    case MatchType::maskedLink:
        return TextRun{maybeMask(ctx, inner), linkStyle(ctx),
                       linkTap(ctx, line.mid(m.targetStart, m.targetEnd - m.targetStart))};
    case MatchType::bold: {
        TextStyle s;
        s.weight = kBold;
        return TextRun{maybeMask(ctx, inner), s, nullptr};
    }
    case MatchType::italic: {
        TextStyle s;
        s.italic = true;
        return TextRun{maybeMask(ctx, inner), s, nullptr};
    }
    case MatchType::underline: {
        TextStyle s;
        s.decoration = TextDecoration::underline;
        return TextRun{maybeMask(ctx, inner), s, nullptr};
    }
    case MatchType::strikethrough: {
        TextStyle s;
        s.decoration = TextDecoration::lineThrough;
        return TextRun{maybeMask(ctx, inner), s, nullptr};
    }
    case MatchType::inlineCode: {
        TextStyle s;
        s.color = RunColor::role(ColorRole::primary);
        s.background = RunColor::role(ColorRole::deepBackground);
        s.fontSize = kCodeFontSize;
        s.fontFamily = QString::fromLatin1(kMonospace);
        return TextRun{QLatin1Char(' ') + maybeMask(ctx, inner) + QLatin1Char(' '), s, nullptr};
    }
    case MatchType::spoiler: {
        TextStyle s;
        s.background = RunColor::role(ColorRole::divider);
        if (ctx.options.spoilersRevealed)
            return TextRun{maybeMask(ctx, inner), s, nullptr};
        s.color = RunColor::role(ColorRole::divider);
        TapHandlerPtr tap;
        if (ctx.options.onSpoilerTap)
            tap = registerTap(ctx, ctx.options.onSpoilerTap);
        return TextRun{inner, s, tap};
    }
    case MatchType::customEmoji:
        return emojiAt(ctx, line, m.start);
    case MatchType::rollMarker: {
        const DiceResult dice = DiceRoller::parseMarker(inner).value_or(DiceResult{});
        DiceChipRun chip;
        chip.dice = dice;
        chip.tooltip = diceTooltip(dice);
        chip.notation = dice.notation();
        chip.total = QString::number(dice.total);
        chip.background = RunColor::role(ColorRole::cardBackground);
        chip.border = RunColor::role(ColorRole::primary, 0.30f);
        chip.iconColor = RunColor::role(ColorRole::primary);
        chip.notationColor = RunColor::fromColor(ctx.light ? AppColors::readable(QColor::fromRgba(0xFF4E5058), 7.0)
                                                           : AppColors::readable(QColor::fromRgba(0xFFBDBDBD), 4.5));
        return chip;
    }
    }
    return TextRun{inner, {}, nullptr};
}

// Appends runs to the one output list, laying the line style (if any) under every text run:
// attributes a run sets itself win; embedded runs stay as they are.
struct Emitter
{
    Runs &out;
    const TextStyle *lineStyle = nullptr;

    void add(Run run)
    {
        if (lineStyle)
            if (auto *t = std::get_if<TextRun>(&run))
                t->style = lineStyle->overlaidWith(t->style);
        out.push_back(std::move(run));
    }
    void plain(const QString &text) { add(TextRun{text, {}, nullptr}); }
};

void parseInline(Ctx &ctx, const QString &line, Emitter &sink)
{
    if (line.isEmpty())
        return;
    const Candidates candidates = collectCandidates(ctx, line);
    qsizetype last = 0;
    const auto plainUpTo = [&](qsizetype end) {
        if (end > last)
            sink.plain(maybeMask(ctx, line.mid(last, end - last)));
    };
    for (const MatchInfo &m : candidates) {
        if (m.start < last)
            continue;
        plainUpTo(m.start);
        sink.add(runFor(ctx, line, m));
        last = m.end;
    }
    plainUpTo(line.size());
}

void parseLine(Ctx &ctx, const QString &line, Runs &out)
{
    Emitter sink{out};
    qsizetype textStart = 0;
    if (line.startsWith(QLatin1Char('#'))) {
        if (const int level = scan::headingAt(line, textStart)) {
            static constexpr double kFactors[] = {1.5, 1.25, 1.1};
            TextStyle style;
            style.fontSize = ctx.options.baseFontSize * kFactors[level - 1];
            style.weight = kBold;
            sink.lineStyle = &style;
            parseInline(ctx, line.mid(textStart), sink);
            return;
        }
    }
    if (line.startsWith(QLatin1Char('>'))) {
        if (scan::quoteAt(line, textStart)) {
            TextStyle bar;
            bar.color = RunColor::role(ColorRole::divider);
            sink.add(TextRun{QString::fromUtf16(kQuoteBar), bar, nullptr});
            TextStyle style;
            style.color = RunColor::role(ColorRole::textSecondary);
            sink.lineStyle = &style;
            parseInline(ctx, line.mid(textStart), sink);
            return;
        }
    }
    if (qsizetype indentEnd = 0; scan::bulletAt(line, indentEnd, textStart)) {
        sink.plain(line.left(indentEnd) + QString::fromUtf16(kBullet));
        parseInline(ctx, line.mid(textStart), sink);
        return;
    }
    parseInline(ctx, line, sink);
}

// The lines of s[begin, end); a line that is the whole text is handed on without a copy.
void parseBlock(Ctx &ctx, const QString &s, qsizetype begin, qsizetype end, Runs &out)
{
    qsizetype from = begin;
    while (true) {
        const qsizetype nl = QStringView(s).first(end).indexOf(QLatin1Char('\n'), from);
        const qsizetype lineEnd = nl < 0 ? end : nl;
        if (from == 0 && lineEnd == s.size())
            parseLine(ctx, s, out);
        else
            parseLine(ctx, s.mid(from, lineEnd - from), out);
        if (nl < 0)
            return;
        out.push_back(TextRun{QStringLiteral("\n"), {}, nullptr});
        from = nl + 1;
    }
}

void codeBlockSpans(const QString &rawCode, Runs &out)
{
    const QString code = text::trimmed(rawCode);
    TextStyle block;
    block.fontFamily = QString::fromLatin1(kMonospace);
    block.background = RunColor::role(ColorRole::deepBackground);
    block.fontSize = kCodeFontSize;
    TextStyle breakStyle;
    breakStyle.background = block.background;
    breakStyle.fontSize = kCodeFontSize;

    out.push_back(TextRun{QStringLiteral("\n"), breakStyle, nullptr});
    for (const TextRun &r : highlightSyntax(code))
        out.push_back(TextRun{r.text, r.style.overlaidWith(block), nullptr});
    out.push_back(CodeCopyRun{code});
    out.push_back(TextRun{QStringLiteral("\n"), breakStyle, nullptr});
}

// Room for the runs of `s`, reserved once: every inline candidate starts at a marker character
// (links at "://"), and each gives at most two runs (the text before it and its own); each line
// adds a prefix and a line break. Code blocks may need more (the list then grows). A long text
// whose list regrows step by step maps and touches fresh memory at every step, which costs more
// than the parsing; pages reserved and never written cost nothing.
std::size_t expectedRuns(const QString &s)
{
    std::size_t markers = 0;
    std::size_t lines = 1;
    const char16_t *p = reinterpret_cast<const char16_t *>(s.constData());
    const char16_t *const end = p + s.size();
    for (; p < end; ++p) {
        switch (*p) {
        case u'*':
        case u'_':
        case u'<':
        case u'`':
        case u'[':
        case u'~':
        case u'|':
        case u'@':
            ++markers;
            break;
        case u':':
            // A roll marker starts with "::", a link has "://" after its scheme.
            if (p + 1 < end && (p[1] == u':' || p[1] == u'/'))
                ++markers;
            break;
        case u'\n':
            ++lines;
            break;
        default:
            break;
        }
    }
    return 2 * markers + 3 * lines;
}

} // namespace

Runs parseMentionsAndLinks(const QString &input, const MarkupOptions &options)
{
    const bool cut = input.size() > kMaxShownUnits;
    QString s = text::withValidUtf16(cut ? input.left(kMaxShownUnits) : input);
    if (cut)
        s += QChar(0x2026);
    Ctx ctx{options, AppColors::isLight(), nullptr};
    Runs out;
    // Short texts give a few runs: room for them at once spares the list's first regrowths.
    out.reserve(s.size() > kReserveFromUnits ? expectedRuns(s) : kShortTextRuns);
    qsizetype last = 0;
    if (s.contains(u'`'))
        scan::eachFence(s, [&](const scan::Span &m) {
            parseBlock(ctx, s, last, m.start, out);
            codeBlockSpans(s.mid(m.innerStart, m.innerEnd - m.innerStart), out);
            last = m.end;
        });
    parseBlock(ctx, s, last, s.size(), out);
    if (out.empty())
        out.push_back(TextRun{s, {}, nullptr});
    foldTail(out);
    return out;
}
} // namespace markup
