#include "core/utils/text/text_basics.h"

#include <QTextBoundaryFinder>

namespace text {

bool isWhiteSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
           c == 0xFEFF;
}

// Every white-space code point is in the BMP, so testing code units is enough.
QString trimmed(const QString &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isWhiteSpace(s.at(begin).unicode()))
        ++begin;
    while (end > begin && isWhiteSpace(s.at(end - 1).unicode()))
        --end;
    return (begin == 0 && end == s.size()) ? s : s.mid(begin, end - begin);
}

QString trimmedEnd(const QString &s)
{
    qsizetype end = s.size();
    while (end > 0 && isWhiteSpace(s.at(end - 1).unicode()))
        --end;
    return end == s.size() ? s : s.left(end);
}

bool isBlank(const QString &s)
{
    for (QChar c : s)
        if (!isWhiteSpace(c.unicode()))
            return false;
    return true;
}

QStringList graphemes(const QString &s)
{
    QStringList out;
    if (s.isEmpty())
        return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype previous = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype at = finder.position();
        out.append(s.mid(previous, at - previous));
        previous = at;
    }
    if (previous < s.size())
        out.append(s.mid(previous));
    return out;
}

QString lowerKeepingOffsets(const QString &s)
{
    QString out = s;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(c, out.at(i + 1)));
            if (QChar::requiresSurrogates(lower)) {
                out[i] = QChar(QChar::highSurrogate(lower));
                out[i + 1] = QChar(QChar::lowSurrogate(lower));
            }
            ++i;
            continue;
        }
        const char32_t lower = QChar::toLower(char32_t(c.unicode()));
        if (!QChar::requiresSurrogates(lower))
            out[i] = QChar(char16_t(lower));
    }
    return out;
}

QString withValidUtf16(const QString &s)
{
    // Most texts hold no surrogate at all: one branch-free pass (which the compiler vectorises)
    // settles that before the full check.
    unsigned surrogates = 0;
    for (const QChar c : s)
        surrogates |= unsigned((c.unicode() & 0xF800) == 0xD800);
    if (!surrogates || s.isValidUtf16())
        return s;
    QString out = s;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

QString spaceClass()
{
    return QStringLiteral("[") + QString::fromUtf16(kSpaceClassBody) + QStringLiteral("]");
}

QString nonSpaceClass()
{
    return QStringLiteral("[^") + QString::fromUtf16(kSpaceClassBody) + QStringLiteral("]");
}

} // namespace text
