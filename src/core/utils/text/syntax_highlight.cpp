#include "core/utils/text/syntax_highlight.h"

#include <QSet>

#include <optional>

#include "core/theme/app_colors.h"
#include "core/utils/text/text_basics.h"

namespace markup {
namespace {

// The tokenizer: nine alternatives tried in this order at each position, the first that matches
// giving the token:
//   1 "//" to the line end (comment)        2 "#" to the line end (comment)
//   3 "/*" to the first "*/" (comment)      4-6 a string in '', "" or `` (string)
//   7 a number, \b\d+\.?\d*\b             8 a word, \b[a-zA-Z_]\w*\b (keyword, type or plain)
//   9 one of {}()[];:,.<>+-*/%=!&|^~?@# (punctuation)
// A position where none matches joins the plain text up to the next token. \b, \w and \d are
// ASCII as in ECMAScript (no Unicode properties). Inside a string any character but its
// quote and "\\" stands for itself and may span lines; "\\" escapes one character that is not a
// line terminator; a string that does not close is no string. Written out by hand: one walk over
// the code in place of a regular expression with nine capturing groups.

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isWordUnit(char16_t c)
{
    return isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isLineTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

bool isPunctuation(char16_t c)
{
    return c < 0x80 && QStringView(u"{}()[];:,.<>+-*/%=!&|^~?@#").contains(QChar(c));
}

struct Scan
{
    const char16_t *s;
    qsizetype n;

    bool wordAt(qsizetype i) const { return i >= 0 && i < n && isWordUnit(s[i]); }
    // \b before position i.
    bool boundaryAt(qsizetype i) const { return wordAt(i - 1) != wordAt(i); }
    qsizetype digitsFrom(qsizetype i) const
    {
        qsizetype j = i;
        while (j < n && isDigit(s[j]))
            ++j;
        return j;
    }
    qsizetype lineEndFrom(qsizetype i) const
    {
        while (i < n && s[i] != u'\n')
            ++i;
        return i;
    }
    // End of a string opened by the quote at i, or -1.
    qsizetype stringEnd(qsizetype i) const
    {
        const char16_t quote = s[i];
        for (qsizetype j = i + 1; j < n;) {
            if (s[j] == quote)
                return j + 1;
            if (s[j] == u'\\') {
                if (j + 1 >= n || isLineTerminator(s[j + 1]))
                    return -1;
                j += 2;
            } else {
                ++j;
            }
        }
        return -1;
    }
    // End of a number starting at i, or -1: the backtracking order of \d+ \.? \d* \b (longest
    // digits first, the dot taken before left out, the second digits longest first).
    qsizetype numberEnd(qsizetype i) const
    {
        if (wordAt(i - 1))
            return -1;
        const qsizetype firstEnd = digitsFrom(i);
        for (qsizetype afterFirst = firstEnd; afterFirst > i; --afterFirst) {
            const bool dot = afterFirst < n && s[afterFirst] == u'.';
            for (int takeDot = dot ? 1 : 0; takeDot >= 0; --takeDot) {
                const qsizetype secondFrom = afterFirst + takeDot;
                for (qsizetype end = digitsFrom(secondFrom); end >= secondFrom; --end)
                    if (boundaryAt(end))
                        return end;
            }
        }
        return -1;
    }

    // The token starting at i: its end (-1 when none starts there) and its alternative.
    std::pair<qsizetype, int> tokenAt(qsizetype i) const
    {
        const char16_t c = s[i];
        const char16_t next = i + 1 < n ? s[i + 1] : 0;
        if (c == u'/' && next == u'/')
            return {lineEndFrom(i + 2), 1};
        if (c == u'#')
            return {lineEndFrom(i + 1), 2};
        if (c == u'/' && next == u'*') {
            for (qsizetype j = i + 2; j + 1 < n; ++j)
                if (s[j] == u'*' && s[j + 1] == u'/')
                    return {j + 2, 3};
        }
        if (c == u'\'' || c == u'"' || c == u'`') {
            if (const qsizetype end = stringEnd(i); end >= 0)
                return {end, 4};
            return {-1, 0};
        }
        if (isDigit(c))
            return {numberEnd(i), 7};
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_') {
            if (wordAt(i - 1))
                return {-1, 0};
            qsizetype j = i + 1;
            while (j < n && isWordUnit(s[j]))
                ++j;
            return {j, 8};
        }
        if (isPunctuation(c))
            return {i + 1, 9};
        return {-1, 0};
    }
};

const QSet<QString> &keywords()
{
    static const QSet<QString> set = {
        "if",      "else",   "for",   "while",     "do",        "switch",     "case",   "break",    "continue",
        "return",  "try",    "catch", "finally",   "throw",     "new",        "delete", "typeof",   "instanceof",
        "in",      "of",     "with",  "as",        "is",        "var",        "let",    "const",    "function",
        "async",   "await",  "yield", "class",     "extends",   "implements", "import", "export",   "from",
        "default", "static", "final", "abstract",  "interface", "enum",       "super",  "this",     "void",
        "null",    "true",   "false", "undefined", "package",   "required",   "late",   "override", "dynamic",
        "def",     "lambda", "pass",  "raise",     "global",    "nonlocal",   "assert", "elif",     "except",
        "None",    "True",   "False", "and",       "or",        "not",        "print",  "self",     "cls",
        "func",    "go",     "defer", "chan",      "select",    "range",      "map",    "make",     "type",
        "struct",  "fn",     "mut",   "pub",       "impl",      "trait",      "mod",    "use",      "crate",
        "match",   "loop",   "ref",   "move",      "where",
    };
    return set;
}

const QSet<QString> &typeNames()
{
    static const QSet<QString> set = {
        "int",    "double",    "float",  "String", "string", "bool",         "boolean", "List",   "Map",
        "Set",    "Array",     "Object", "number", "any",    "void",         "Future",  "Stream", "Promise",
        "Error",  "Exception", "int8",   "int16",  "int32",  "int64",        "uint",    "byte",   "rune",
        "i32",    "i64",       "u32",    "u64",    "f32",    "f64",          "usize",   "isize",  "Vec",
        "Option", "Result",    "Box",    "Widget", "State",  "BuildContext", "Key",     "Color",  "TextStyle",
    };
    return set;
}

TokenClass classOf(int alternative, const QString &text)
{
    switch (alternative) {
    case 1:
    case 2:
    case 3:
        return TokenClass::comment;
    case 4:
        return TokenClass::string;
    case 7:
        return TokenClass::number;
    case 8:
        if (keywords().contains(text))
            return TokenClass::keyword;
        if (typeNames().contains(text))
            return TokenClass::typeName;
        return TokenClass::plain;
    default:
        return TokenClass::punctuation;
    }
}

} // namespace

QList<CodeToken> tokenizeCode(const QString &input)
{
    const QString code = text::withValidUtf16(input);
    const Scan scan{reinterpret_cast<const char16_t *>(code.constData()), code.size()};
    QList<CodeToken> tokens;
    tokens.reserve(code.size() / 2 + 1); // a guess: tokens and gaps average two units or more
    qsizetype last = 0;
    qsizetype i = 0;
    while (i < scan.n) {
        const auto [end, alternative] = scan.tokenAt(i);
        if (end < 0) {
            ++i;
            continue;
        }
        if (i > last)
            tokens.append({code.mid(last, i - last), TokenClass::plain});
        QString token = code.mid(i, end - i);
        const TokenClass tokenClass = classOf(alternative, token);
        tokens.append({std::move(token), tokenClass});
        i = last = end;
    }
    if (last < code.size())
        tokens.append({code.mid(last), TokenClass::plain});
    if (tokens.isEmpty())
        tokens.append({code, TokenClass::plain});
    return tokens;
}

TextStyle codeTokenStyle(TokenClass tokenClass)
{
    const auto fixed = [](quint32 dark, quint32 light) {
        return RunColor::fromColor(AppColors::pick(QColor::fromRgba(dark), QColor::fromRgba(light)));
    };
    TextStyle s;
    switch (tokenClass) {
    case TokenClass::comment:
        s.color = fixed(0xFF5C6370, 0xFF696C77);
        s.italic = true;
        break;
    case TokenClass::string:
        s.color = fixed(0xFF98C379, 0xFF3F7F3E);
        break;
    case TokenClass::number:
        s.color = fixed(0xFFD19A66, 0xFF986801);
        break;
    case TokenClass::keyword:
        s.color = RunColor::role(ColorRole::primary);
        s.weight = 600;
        break;
    case TokenClass::typeName:
        s.color = RunColor::role(ColorRole::primaryLight);
        break;
    case TokenClass::punctuation:
        s.color = fixed(0xFF7A7F88, 0xFF4F525D);
        break;
    case TokenClass::plain:
        s.color = fixed(0xFFABB2BF, 0xFF383A42);
        break;
    }
    return s;
}

QList<TextRun> highlightSyntax(const QString &code)
{
    QList<TextRun> runs;
    const QList<CodeToken> tokens = tokenizeCode(code);
    runs.reserve(tokens.size());
    // Each class's style once per call (the theme cannot change during it).
    std::optional<TextStyle> styles[7];
    for (const CodeToken &t : tokens) {
        std::optional<TextStyle> &style = styles[int(t.tokenClass)];
        if (!style)
            style = codeTokenStyle(t.tokenClass);
        runs.append(TextRun{t.text, *style, nullptr});
    }
    return runs;
}

} // namespace markup
