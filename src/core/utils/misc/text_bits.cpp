/*
 * Works by single UTF-16 unit for white space and surrogates, and by grapheme cluster where a cut
 * could split a visible character. The trimming functions return the input itself when there is
 * nothing to remove.
 */
#include "core/utils/misc/text_bits.h"

#include <QTextBoundaryFinder>

namespace textbits {

bool isTrimSpace(char16_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
           c == 0xFEFF;
}

QString trimmed(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimSpace(text.at(start).unicode()))
        ++start;
    while (end > start && isTrimSpace(text.at(end - 1).unicode()))
        --end;
    return start == 0 && end == text.size() ? text : text.mid(start, end - start);
}

QString trimmedEnd(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && isTrimSpace(text.at(end - 1).unicode()))
        --end;
    return end == text.size() ? text : text.left(end);
}

QString cutToUnits(const QString &text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    if (maxUnits <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Advances only to boundaries within the limit: clusters of 1, 2 and 2 units end at 1, 3 and
    // 5, so a limit of 4 keeps 3 units. If the first cluster is already too long, the result is
    // empty.
    qsizetype kept = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0 && next <= maxUnits; next = finder.toNextBoundary())
        kept = next;
    return text.left(kept);
}

QString withValidUtf16(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        // A valid pair is stepped over as a whole, so its low half is not taken for a lone one on
        // the next turn.
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

QString firstCluster(const QString &text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : 1);
}

QString upperFirst(const QString &text)
{
    const QString first = firstCluster(text);
    // Skips the length of the original cluster, since upper-casing can lengthen it: "ß" becomes
    // "SS".
    return first.toUpper() + text.mid(first.size());
}

} // namespace textbits
