#pragma once
// Values from outside (URLs, environment settings, server texts, link parts) as they may appear in
// a log line: cut to a bounded length, control characters escaped, and URLs without credentials.
#include <QString>
#include <QUrl>

namespace logsafe {

constexpr qsizetype kMaxChars = 200; // longest logged value, before the "…(+N)" marker

// `value` cut to `maxChars` characters (the cut is marked with the count left out) with control
// characters, line and paragraph separators and bidi controls written as \xNN or \uNNNN.
QString text(const QString &value, qsizetype maxChars = kMaxChars);

// The URL without user name, password, query and fragment, then as text(). An invalid URL is
// written as text() of its string with any "user:password@" part removed.
QString url(const QUrl &value);
QString url(const QString &value);

// A whole line written by someone else (the toolkit's own warnings): every http(s) address in it
// loses user name, password, query and fragment; the rest stays as it is.
QString addressesIn(const QString &line);

} // namespace logsafe
