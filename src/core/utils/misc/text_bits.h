#pragma once
// Small text rules shared by the link, formatting and generator helpers: the white space that
// trimming removes, cutting without splitting a character, and upper-casing a first character.
#include <QString>

namespace textbits {

// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000 and U+FEFF.
bool isTrimSpace(char16_t c);
// `text` without leading and trailing white space as isTrimSpace defines it (QString::trimmed
// leaves U+FEFF in place).
QString trimmed(const QString &text);
QString trimmedEnd(const QString &text);

// At most `maxUnits` UTF-16 units taken from the start in whole grapheme clusters; the text
// unchanged when it is not longer. A cluster that does not fit entirely is dropped.
QString cutToUnits(const QString &text, qsizetype maxUnits);

// `text` with every unpaired surrogate replaced by U+FFFD (same length): the regular-expression
// engine matches nothing in a text that is not valid UTF-16.
QString withValidUtf16(const QString &text);

// The first grapheme cluster upper-cased, the rest unchanged.
QString upperFirst(const QString &text);
// The first grapheme cluster of `text` (empty for an empty text).
QString firstCluster(const QString &text);

} // namespace textbits
