#pragma once
// Text rules shared by the message-text helpers: the white space that trimming removes, walking
// a text by user-perceived characters (extended grapheme clusters), a lower-casing that keeps
// every offset, and the character classes the ECMAScript-style patterns spell out.
#include <QString>
#include <QStringList>

namespace text {

// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000 and U+FEFF.
bool isWhiteSpace(char32_t c);
// `s` without leading and trailing white space as isWhiteSpace defines it (QString::trimmed
// keeps U+FEFF and friends).
QString trimmed(const QString &s);
QString trimmedEnd(const QString &s);
// True for an empty text or one made of white space only.
bool isBlank(const QString &s);

// The extended grapheme clusters of `s`, in order; concatenated they give `s` back.
QStringList graphemes(const QString &s);

// Lower case per code point with the simple (one-to-one) mapping, so the result has exactly the
// length of `s` and every offset in it is an offset in `s`. QString::toLower may lengthen a text
// (U+0130 becomes "i" and a combining dot).
QString lowerKeepingOffsets(const QString &s);

// `s` with every unpaired surrogate replaced by U+FFFD (same length). The regular-expression
// engine refuses to match anything in a text that is not valid UTF-16.
QString withValidUtf16(const QString &s);

// Pieces that give QRegularExpression (PCRE2) patterns ECMAScript matching rules:
// - \s there is exactly the class below; PCRE2's \s is ASCII-only (or, with Unicode properties,
//   takes U+0085 and leaves out U+FEFF).
// - "." there stops at every line terminator; PCRE2's stops at "\n" only.
// - "$" without multi-line mode is the very end there; PCRE2's also matches before a final "\n",
//   so the patterns use "\z".
// - Case-insensitive matching there never pairs an ASCII letter with a non-ASCII one; PCRE2 pairs
//   "k" with U+212A and "s" with U+017F, so the patterns spell both cases out instead.
inline constexpr char16_t kSpaceClassBody[] =
    u"\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";
// One character of a line: anything but a line terminator.
inline constexpr char16_t kLineChar[] = u"[^\\n\\r\\x{2028}\\x{2029}]";

// "[" + kSpaceClassBody + "]" and its negation.
QString spaceClass();
QString nonSpaceClass();

} // namespace text
