/*
 * Reads custom-emoji tokens and converts between them and typed shortcodes. parse tries the
 * bracketed form first and the compact form second. Both rewriters walk the tokens with
 * eachEmojiToken and append to an output string, using a position that marks how far the input has
 * been dealt with, so the text between tokens goes out once and in order.
 */
#include "core/utils/text/emoji_tokens.h"

#include "core/utils/text/markup_scan.h"

namespace emoji_tokens {
namespace {

constexpr qsizetype kMinName = 2;
constexpr qsizetype kMaxName = 32;
constexpr qsizetype kMinId = 8;

// The end of the run of id characters starting at `from`; equal to `from` when there is none, so
// callers check the length themselves.
qsizetype hexRun(QStringView s, qsizetype from)
{
    qsizetype p = from;
    while (p < s.size() && markup::scan::isHexOrDash(s[p]))
        ++p;
    return p;
}

// "custom:" (any case), an id, optionally "@" and a server id, and nothing after.
std::optional<TokenParts> parseCompact(QStringView s)
{
    static constexpr char kPrefix[] = "custom:";
    if (s.size() < 7)
        return std::nullopt;
    for (qsizetype i = 0; i < 7; ++i) {
        char16_t c = s[i].unicode();
        // Only A to Z are lowered, so no character outside ASCII can match the prefix.
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != char16_t(kPrefix[i]))
            return std::nullopt;
    }
    // 7 is the length of the prefix. In "custom:0123abcd@89ef4567" the id ends at 15 and the
    // server id runs from 16 to 24, the size of the text.
    const qsizetype idEnd = hexRun(s, 7);
    if (idEnd - 7 < kMinId)
        return std::nullopt;
    TokenParts parts;
    parts.emojiId = s.sliced(7, idEnd - 7).toString();
    if (idEnd == s.size())
        return parts;
    if (s[idEnd] != u'@')
        return std::nullopt;
    const qsizetype serverEnd = hexRun(s, idEnd + 1);
    if (serverEnd - (idEnd + 1) < kMinId || serverEnd != s.size())
        return std::nullopt;
    parts.serverId = s.sliced(idEnd + 1, serverEnd - idEnd - 1).toString();
    return parts;
}

// Appends `s` to `out` with the known shortcodes replaced. `copied` is the end of the part already
// handled; text without a match is added in one piece with the next match or at the end.
void rewriteSegment(QStringView s, const ShortcodeLookup &lookup, QString &out)
{
    const qsizetype n = s.size();
    qsizetype copied = 0;
    qsizetype i = s.indexOf(u':');
    while (i >= 0 && i < n) {
        qsizetype p = i + 1;
        while (p < n && isNameUnit(s[p]))
            ++p;
        const qsizetype len = p - (i + 1);
        if (len >= kMinName && len <= kMaxName && p < n && s[p] == u':') {
            const QString name = s.sliced(i + 1, len).toString().toLower();
            if (const auto token = lookup(name)) {
                out += s.sliced(copied, i - copied);
                out += *token;
            } else {
                // An unknown name is consumed with both colons, so its closing colon cannot open
                // another shortcode: in ":ab:smile:" with "ab" unknown, "smile" is not looked up.
                out += s.sliced(copied, p + 1 - copied);
            }
            copied = p + 1;
            i = s.indexOf(u':', p + 1);
        } else {
            // Only the opening colon is given up: in ":a:smile:" the name "a" is too short, and
            // the second colon then opens ":smile:".
            i = s.indexOf(u':', i + 1);
        }
    }
    out += s.sliced(copied);
}

} // namespace

bool isNameUnit(QChar c)
{
    return markup::scan::isEmojiNameUnit(c);
}

std::optional<TokenParts> parse(QStringView text)
{
    markup::scan::EmojiToken t;
    if (markup::scan::emojiTokenAt(text, 0, t)) {
        if (t.end != text.size())
            return std::nullopt;
        TokenParts parts;
        parts.emojiId = text.sliced(t.idStart, t.idEnd - t.idStart).toString();
        parts.name = text.sliced(t.nameStart, t.nameEnd - t.nameStart).toString();
        if (t.serverStart >= 0)
            parts.serverId = text.sliced(t.serverStart, t.serverEnd - t.serverStart).toString();
        parts.animated = t.animatedLetter == u'a';
        return parts;
    }
    return parseCompact(text);
}

bool isCustomEmojiToken(QStringView text)
{
    return parse(text).has_value();
}

QString rewriteShortcodes(const QString &text, const ShortcodeLookup &lookup)
{
    if (!text.contains(u':'))
        return text;
    const QStringView s(text);
    QString out;
    out.reserve(text.size());
    qsizetype segmentStart = 0;
    // Each gap before a token is rewritten on its own, so a shortcode can neither span a token nor
    // use a colon inside one.
    markup::scan::eachEmojiToken(s, [&](const markup::scan::EmojiToken &t) {
        rewriteSegment(s.sliced(segmentStart, t.start - segmentStart), lookup, out);
        out += s.sliced(t.start, t.end - t.start);
        segmentStart = t.end;
    });
    rewriteSegment(s.sliced(segmentStart), lookup, out);
    return out;
}

QString tokensToShortcodes(const QString &text)
{
    const QStringView s(text);
    QString out;
    qsizetype copied = 0;
    markup::scan::eachEmojiToken(s, [&](const markup::scan::EmojiToken &t) {
        out += s.sliced(copied, t.start - copied);
        out += u':';
        out += s.sliced(t.nameStart, t.nameEnd - t.nameStart);
        out += u':';
        copied = t.end;
    });
    // A token ends past offset 0, so 0 here means that none was found.
    if (copied == 0)
        return text;
    out += s.sliced(copied);
    return out;
}

} // namespace emoji_tokens
