#pragma once
// The line structure of a message as it is shown and quoted in search snippets.
#include <QString>

namespace text {

// Normalises line ends to "\n", turns every run of blank lines between two lines into one blank
// line, drops trailing white space of each line outside fenced code ("```") and the blank lines
// at both ends, then trims the whole. Lines inside a fence are kept exactly as they are.
QString collapseBlankLines(const QString &s);

} // namespace text
