#pragma once
// Cutting a text to a length budget without breaking a character, and the initial of a name.
#include <QString>

namespace text {

// `s` unchanged when it has at most `maxUnits` UTF-16 units; otherwise the longest run of whole
// grapheme clusters from the start that fits in `maxUnits` (so possibly shorter than the budget).
// Callers add their own ellipsis.
QString cutToUnits(const QString &s, qsizetype maxUnits);

// The first grapheme cluster of `s`, trimmed, in upper case; `fallback` when `s` is blank.
QString initialOf(const QString &s, const QString &fallback = QStringLiteral("?"));

} // namespace text
