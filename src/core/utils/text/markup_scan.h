#pragma once
// Hand-written scanners for the markup parser's simple patterns. Each finds exactly what the
// pattern named in its comment finds (ECMAScript semantics, as message_markup.cpp writes them):
// the same matches, left to right and non-overlapping, with the same groups. They walk the text
// once, without the match objects and allocations of the regular-expression engine, and stay
// linear in the text's length. The text must be valid UTF-16 (the parser makes it so on entry).
#include <QLatin1StringView>
#include <QStringView>

namespace markup::scan {

// A match and its first group (the inner text); -1 where a group did not take part.
struct Span
{
    qsizetype start = -1;
    qsizetype end = -1;
    qsizetype innerStart = -1;
    qsizetype innerEnd = -1;
};

inline bool isLineTerminator(QChar q)
{
    const char16_t c = q.unicode();
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// The white space of the ECMAScript "\s" class.
inline bool isSpace(QChar q)
{
    const char16_t c = q.unicode();
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

inline bool isBlank(QChar q)
{
    const char16_t c = q.unicode();
    return c == u' ' || c == u'\t';
}

// The first offset at or after a query's position where `pred` holds (or the text's size), for
// queries whose positions never decrease: every unit is looked at once over all the queries.
template <typename Pred> class NextFinder
{
public:
    NextFinder(QStringView s, Pred pred) : m_s(s), m_pred(pred) {}
    qsizetype from(qsizetype x)
    {
        if (m_found >= x)
            return m_found;
        qsizetype p = x;
        while (p < m_s.size() && !m_pred(p))
            ++p;
        m_found = p;
        return p;
    }

private:
    QStringView m_s;
    Pred m_pred;
    qsizetype m_found = -1;
};

// "MM(L+?)MM" for a doubled marker M ("**", "~~", "||"), L a character other than a line
// terminator: the closing pair is the first one that leaves at least one character inside.
template <typename Fn> void eachPaired(QStringView s, char16_t m, Fn &&fn)
{
    const qsizetype n = s.size();
    NextFinder pair(s, [&](qsizetype p) { return s[p] == m && p + 1 < n && s[p + 1] == m; });
    NextFinder terminator(s, [&](qsizetype p) { return isLineTerminator(s[p]); });
    qsizetype i = 0;
    while (i + 1 < n) {
        if (s[i] != m || s[i + 1] != m) {
            ++i;
            continue;
        }
        const qsizetype close = pair.from(i + 3);
        if (close >= n)
            return; // no closing pair after this one, nor after any later one
        if (terminator.from(i + 2) < close) {
            ++i;
            continue;
        }
        fn(Span{i, close + 2, i + 2, close});
        i = close + 2;
    }
}

// "(?<!\*)\*([^*]+)\*(?!\*)".
template <typename Fn> void eachSingleStar(QStringView s, Fn &&fn)
{
    const qsizetype n = s.size();
    NextFinder star(s, [&](qsizetype p) { return s[p] == u'*'; });
    qsizetype i = 0;
    while (i < n) {
        if (s[i] != u'*' || (i > 0 && s[i - 1] == u'*')) {
            ++i;
            continue;
        }
        const qsizetype close = star.from(i + 1);
        if (close >= n)
            return;
        if (close == i + 1 || (close + 1 < n && s[close + 1] == u'*')) {
            ++i;
            continue;
        }
        fn(Span{i, close + 1, i + 1, close});
        i = close + 1;
    }
}

// "(?<!_)__([^_\n]+)__(?!_)".
template <typename Fn> void eachDoubleUnderscore(QStringView s, Fn &&fn)
{
    const qsizetype n = s.size();
    NextFinder stop(s, [&](qsizetype p) { return s[p] == u'_' || s[p] == u'\n'; });
    qsizetype i = 0;
    while (i + 1 < n) {
        if (s[i] != u'_' || s[i + 1] != u'_' || (i > 0 && s[i - 1] == u'_')) {
            ++i;
            continue;
        }
        const qsizetype close = stop.from(i + 2);
        if (close > i + 2 && close + 1 < n && s[close] == u'_' && s[close + 1] == u'_' &&
            !(close + 2 < n && s[close + 2] == u'_')) {
            fn(Span{i, close + 2, i + 2, close});
            i = close + 2;
            continue;
        }
        ++i;
    }
}

// "`([^`]+)`".
template <typename Fn> void eachInlineCode(QStringView s, Fn &&fn)
{
    const qsizetype n = s.size();
    qsizetype i = s.indexOf(u'`');
    while (i >= 0) {
        const qsizetype close = s.indexOf(u'`', i + 1);
        if (close < 0)
            return;
        if (close == i + 1) {
            i = close;
            continue;
        }
        fn(Span{i, close + 1, i + 1, close});
        i = close + 1 < n ? s.indexOf(u'`', close + 1) : -1;
    }
}

// "```([\s\S]*?)```".
template <typename Fn> void eachFence(QStringView s, Fn &&fn)
{
    static constexpr char16_t kFence[] = u"```";
    const QStringView fence(kFence, 3);
    qsizetype i = s.indexOf(fence);
    while (i >= 0) {
        const qsizetype close = s.indexOf(fence, i + 3);
        if (close < 0)
            return;
        fn(Span{i, close + 3, i + 3, close});
        i = s.indexOf(fence, close + 3);
    }
}

// A custom-emoji token: "<([aA])?:([a-zA-Z0-9_]{2,32}):([a-fA-F0-9-]{8,})(?:@([a-fA-F0-9-]{8,}))?>".
struct EmojiToken
{
    qsizetype start = -1;
    qsizetype end = -1;
    char16_t animatedLetter = 0; // group 1, or 0
    qsizetype nameStart = -1, nameEnd = -1;
    qsizetype idStart = -1, idEnd = -1;
    qsizetype serverStart = -1, serverEnd = -1; // -1: no group 4
};

inline bool isEmojiNameUnit(QChar q)
{
    const char16_t c = q.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

inline bool isHexOrDash(QChar q)
{
    const char16_t c = q.unicode();
    return (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || (c >= u'0' && c <= u'9') || c == u'-';
}

// The token starting at `i`, if one does.
inline bool emojiTokenAt(QStringView s, qsizetype i, EmojiToken &out)
{
    const qsizetype n = s.size();
    if (i >= n || s[i] != u'<')
        return false;
    EmojiToken t;
    t.start = i;
    qsizetype p = i + 1;
    if (p + 1 < n && (s[p] == u'a' || s[p] == u'A') && s[p + 1] == u':') {
        t.animatedLetter = s[p].unicode();
        ++p;
    }
    if (p >= n || s[p] != u':')
        return false;
    t.nameStart = ++p;
    while (p < n && isEmojiNameUnit(s[p]))
        ++p;
    t.nameEnd = p;
    if (t.nameEnd - t.nameStart < 2 || t.nameEnd - t.nameStart > 32 || p >= n || s[p] != u':')
        return false;
    t.idStart = ++p;
    while (p < n && isHexOrDash(s[p]))
        ++p;
    t.idEnd = p;
    if (t.idEnd - t.idStart < 8 || p >= n)
        return false;
    if (s[p] == u'@') {
        qsizetype q = p + 1;
        while (q < n && isHexOrDash(s[q]))
            ++q;
        if (q - (p + 1) < 8 || q >= n || s[q] != u'>')
            return false;
        t.serverStart = p + 1;
        t.serverEnd = q;
        p = q;
    }
    if (s[p] != u'>')
        return false;
    t.end = p + 1;
    out = t;
    return true;
}

template <typename Fn> void eachEmojiToken(QStringView s, Fn &&fn)
{
    qsizetype i = s.indexOf(u'<');
    while (i >= 0) {
        EmojiToken t;
        if (emojiTokenAt(s, i, t)) {
            fn(t);
            i = s.indexOf(u'<', t.end);
        } else {
            i = s.indexOf(u'<', i + 1);
        }
    }
}

// "[hH][tT][tT][pP][sS]?://[^\s<>\[\]{}\"]+" (\s as isSpace).
template <typename Fn> void eachBareLink(QStringView s, Fn &&fn)
{
    const qsizetype n = s.size();
    const auto lower = [](QChar q) {
        const char16_t c = q.unicode();
        return char16_t(c >= u'A' && c <= u'Z' ? c + 32 : c);
    };
    const auto linkUnit = [](QChar q) {
        switch (q.unicode()) {
        case u'<':
        case u'>':
        case u'[':
        case u']':
        case u'{':
        case u'}':
        case u'"':
            return false;
        default:
            return !isSpace(q);
        }
    };
    qsizetype i = 0;
    while (i + 7 < n) {
        if (lower(s[i]) != u'h' || lower(s[i + 1]) != u't' || lower(s[i + 2]) != u't' || lower(s[i + 3]) != u'p') {
            ++i;
            continue;
        }
        qsizetype p = i + 4;
        if (lower(s[p]) == u's')
            ++p;
        if (!(p + 3 < n && s[p] == u':' && s[p + 1] == u'/' && s[p + 2] == u'/' && linkUnit(s[p + 3]))) {
            ++i;
            continue;
        }
        p += 3;
        while (p < n && linkUnit(s[p]))
            ++p;
        fn(Span{i, p, i, p});
        i = p;
    }
}

// A masked link, "\[([^\[\]\n]{1,200})\]\((https?://[^\s()]+)\)": the span's inner part is the
// label (group 1), target the target (group 2). The limit of 200 counts code points.
struct MaskedLinkSpan
{
    Span label;
    qsizetype targetStart = -1;
    qsizetype targetEnd = -1;
};

template <typename Fn> void eachMaskedLink(QStringView s, Fn &&fn)
{
    const qsizetype n = s.size();
    qsizetype i = s.indexOf(u'[');
    while (i >= 0) {
        qsizetype p = i + 1;
        qsizetype points = 0;
        while (p < n && s[p] != u'[' && s[p] != u']' && s[p] != u'\n') {
            if (!s[p].isLowSurrogate())
                ++points;
            ++p;
        }
        const qsizetype labelEnd = p;
        bool ok = points >= 1 && points <= 200 && p + 1 < n && s[p] == u']' && s[p + 1] == u'(';
        const qsizetype targetStart = p + 2;
        if (ok) {
            const QStringView rest = s.sliced(targetStart);
            if (rest.startsWith(QLatin1StringView("https://")))
                p = targetStart + 8;
            else if (rest.startsWith(QLatin1StringView("http://")))
                p = targetStart + 7;
            else
                ok = false;
        }
        if (ok) {
            const qsizetype afterScheme = p;
            while (p < n && s[p] != u'(' && s[p] != u')' && !isSpace(s[p]))
                ++p;
            ok = p > afterScheme && p < n && s[p] == u')';
        }
        if (ok) {
            fn(MaskedLinkSpan{Span{i, p + 1, i + 1, labelEnd}, targetStart, p});
            i = s.indexOf(u'[', p + 1);
        } else {
            i = s.indexOf(u'[', i + 1);
        }
    }
}

// Line forms, each over a whole line that must hold no line terminator after its head.
inline bool restHasNoTerminator(QStringView s, qsizetype from)
{
    for (qsizetype p = from; p < s.size(); ++p)
        if (isLineTerminator(s[p]))
            return false;
    return true;
}

// "^(#{1,3})[ \t]+(L*)\z": the level (0 when no match) and the start of group 2.
inline int headingAt(QStringView s, qsizetype &textStart)
{
    qsizetype p = 0;
    while (p < s.size() && s[p] == u'#')
        ++p;
    const int level = int(p);
    if (level < 1 || level > 3 || p >= s.size() || !isBlank(s[p]))
        return 0;
    while (p < s.size() && isBlank(s[p]))
        ++p;
    if (!restHasNoTerminator(s, p))
        return 0;
    textStart = p;
    return level;
}

// "^>[ \t]?(L*)\z": whether it matches, and the start of group 1.
inline bool quoteAt(QStringView s, qsizetype &textStart)
{
    if (s.isEmpty() || s[0] != u'>')
        return false;
    const qsizetype p = s.size() > 1 && isBlank(s[1]) ? 2 : 1;
    if (!restHasNoTerminator(s, p))
        return false;
    textStart = p;
    return true;
}

// "^([ \t]*)[-*][ \t]+(L*)\z": whether it matches, the end of group 1 (the indentation) and the
// start of group 2.
inline bool bulletAt(QStringView s, qsizetype &indentEnd, qsizetype &textStart)
{
    qsizetype p = 0;
    while (p < s.size() && isBlank(s[p]))
        ++p;
    if (!(p + 1 < s.size() && (s[p] == u'-' || s[p] == u'*') && isBlank(s[p + 1])))
        return false;
    const qsizetype indent = p;
    p += 1;
    while (p < s.size() && isBlank(s[p]))
        ++p;
    if (!restHasNoTerminator(s, p))
        return false;
    indentEnd = indent;
    textStart = p;
    return true;
}

} // namespace markup::scan
