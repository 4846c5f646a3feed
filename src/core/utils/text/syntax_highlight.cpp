#include "core/utils/text/syntax_highlight.h"

#include <QRegularExpression>
#include <QSet>

#include "core/theme/app_colors.h"
#include "core/utils/text/text_basics.h"

namespace markup {
namespace {

// Nine alternatives tried in this order at each position, one capturing group each:
// slash comment, hash comment, block comment, three kinds of string, number, identifier,
// punctuation. \b, \w and \d are ASCII here as in the original dialect (no Unicode properties);
// "." inside strings stops at line terminators as it does there.
const QRegularExpression &tokenRe()
{
    static const QRegularExpression re = [] {
        const QString lineChar = QString::fromUtf16(text::kLineChar);
        const QString pattern = QStringLiteral("(//[^\\n]*)"
                                               "|(#[^\\n]*)"
                                               "|(/\\*[\\s\\S]*?\\*/)"
                                               "|('(?:[^'\\\\]|\\\\%1)*')"
                                               "|(\"(?:[^\"\\\\]|\\\\%1)*\")"
                                               "|(`(?:[^`\\\\]|\\\\%1)*`)"
                                               "|(\\b\\d+\\.?\\d*\\b)"
                                               "|(\\b[a-zA-Z_]\\w*\\b)"
                                               "|([{}()\\[\\];:,.<>+\\-*/%=!&|^~?@#])")
                                    .arg(lineChar);
        QRegularExpression r(pattern);
        r.optimize();
        return r;
    }();
    return re;
}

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

TokenClass classOf(const QRegularExpressionMatch &m)
{
    int group = 1;
    while (group <= 9 && !m.hasCaptured(group))
        ++group;
    switch (group) {
    case 1:
    case 2:
    case 3:
        return TokenClass::comment;
    case 4:
    case 5:
    case 6:
        return TokenClass::string;
    case 7:
        return TokenClass::number;
    case 8: {
        const QString word = m.captured(8);
        if (keywords().contains(word))
            return TokenClass::keyword;
        if (typeNames().contains(word))
            return TokenClass::typeName;
        return TokenClass::plain;
    }
    default:
        return TokenClass::punctuation;
    }
}

} // namespace

QList<CodeToken> tokenizeCode(const QString &input)
{
    const QString code = text::withValidUtf16(input);
    QList<CodeToken> tokens;
    qsizetype last = 0;
    auto it = tokenRe().globalMatch(code);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedStart(0) > last)
            tokens.append({code.mid(last, m.capturedStart(0) - last), TokenClass::plain});
        tokens.append({m.captured(0), classOf(m)});
        last = m.capturedEnd(0);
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
    for (const CodeToken &t : tokens)
        runs.append(TextRun{t.text, codeTokenStyle(t.tokenClass), nullptr});
    return runs;
}

} // namespace markup
