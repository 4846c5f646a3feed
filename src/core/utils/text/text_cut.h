#pragma once
// Cutting a text to a length budget without breaking a character, the first character of a text
// and the initial of a name.
#include <QString>

namespace text {

// `s` unchanged when it has at most `maxUnits` UTF-16 units; otherwise the longest run of whole
// grapheme clusters from the start that fits in `maxUnits` (so possibly shorter than the budget).
// Callers add their own ellipsis.
QString cutToUnits(const QString &s, qsizetype maxUnits);

// The first grapheme cluster of `s` ("" for an empty text).
QString firstCluster(const QString &s);
// `s` with its first grapheme cluster in upper case and the rest unchanged.
QString upperFirst(const QString &s);

// The first grapheme cluster of `s`, trimmed, in upper case; `fallback` when `s` is blank.
QString initialOf(const QString &s, const QString &fallback = QStringLiteral("?"));

} // namespace text
