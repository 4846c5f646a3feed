/*
 * Makes outside text fit for a log line by cutting, escaping and stripping addresses. The url()
 * overloads remove the private parts first and pass the rest through text(); addressesIn() uses
 * the same string helpers on each address found inside a longer line.
 */
#include "core/base/log_safe.h"

#include <QRegularExpression>

namespace {

bool needsEscape(char16_t c)
{
    // Surrogates count here because text() has already passed complete pairs through, leaving only
    // lone halves.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f || c == 0x061c || c == 0xfeff ||
           QChar::isSurrogate(c);
}

QString hex(char16_t c)
{
    if (c <= 0xff)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

// Removes "user:password@" after a scheme's "//" (and before the first "/", "?" or "#").
QString withoutUserInfo(QString value)
{
    const qsizetype slashes = value.indexOf(QLatin1String("//"));
    if (slashes < 0)
        return value;
    const qsizetype start = slashes + 2;
    qsizetype end = start;
    while (end < value.size() && value.at(end) != QLatin1Char('/') && value.at(end) != QLatin1Char('?') &&
           value.at(end) != QLatin1Char('#'))
        ++end;
    const qsizetype at = value.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at >= start)
        value.remove(start, at + 1 - start);
    return value;
}

QString withoutQuery(QString value)
{
    const qsizetype cut = value.indexOf(QLatin1Char('?'));
    if (cut >= 0)
        value.truncate(cut);
    const qsizetype hash = value.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        value.truncate(hash);
    return value;
}

} // namespace

QString logsafe::text(const QString &value, qsizetype maxChars)
{
    // A negative limit counts as 0, leaving only the marker for non-empty text.
    const qsizetype kept = qMin(value.size(), qMax<qsizetype>(maxChars, 0));
    QString out;
    out.reserve(kept + 16);
    for (qsizetype i = 0; i < kept; ++i) {
        const char16_t c = value.at(i).unicode();
        // A surrogate pair is a character; a lone half is escaped.
        if (QChar::isHighSurrogate(c) && i + 1 < kept && QChar::isLowSurrogate(value.at(i + 1).unicode())) {
            // Both halves must lie within the kept part; a pair split by the cut has its first
            // half escaped.
            out += value.at(i);
            out += value.at(++i);
            continue;
        }
        // Doubling a backslash keeps text that literally reads "\x0a" distinct from an escaped
        // line feed.
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (needsEscape(c))
            out += hex(c);
        else
            out += QChar(c);
    }
    // 250 characters with a limit of 200 end in "…(+50)".
    if (value.size() > kept)
        out += QStringLiteral("…(+%1)").arg(value.size() - kept);
    return out;
}

QString logsafe::url(const QUrl &value)
{
    if (!value.isValid())
        return url(value.toString());
    return text(
        value.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString(QUrl::FullyEncoded));
}

QString logsafe::url(const QString &value)
{
    const QUrl parsed(value, QUrl::StrictMode);
    // Only a valid address with a scheme goes to the QUrl overload, so the two overloads can't
    // call each other endlessly. Everything else is stripped as plain text.
    if (parsed.isValid() && !parsed.scheme().isEmpty())
        return url(parsed);
    return text(withoutQuery(withoutUserInfo(value)));
}

QString logsafe::addressesIn(const QString &line)
{
    // An address runs to the next blank or quote.
    static const QRegularExpression address(QStringLiteral("https?://[^\\s'\"<>]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    for (auto it = address.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Copies what lies between the previous address and this one; `last` is where the previous
        // one ended.
        out += QStringView(line).mid(last, match.capturedStart() - last);
        out += withoutQuery(withoutUserInfo(match.captured()));
        last = match.capturedEnd();
    }
    // The remainder after the last address, or the whole line when none was found.
    out += QStringView(line).mid(last);
    return out;
}
