#include "core/utils/text/text_basics.h"

#include <QTextBoundaryFinder>

#include <cstring>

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
    // ASCII units are lowered in place of a table look-up, and the text is copied only when a
    // unit changes.
    QString out = s;
    QChar *data = nullptr;
    const auto put = [&](qsizetype i, char16_t c) {
        if (!data)
            data = out.data();
        data[i] = QChar(c);
    };
    const char16_t *const src = reinterpret_cast<const char16_t *>(s.constData());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                put(i, char16_t(c + 32));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(src[i + 1])) {
            const char32_t code = QChar::surrogateToUcs4(c, src[i + 1]);
            const char32_t lower = QChar::toLower(code);
            if (lower != code && QChar::requiresSurrogates(lower)) {
                put(i, QChar::highSurrogate(lower));
                put(i + 1, QChar::lowSurrogate(lower));
            }
            ++i;
            continue;
        }
        const char32_t lower = QChar::toLower(char32_t(c));
        if (lower != c && !QChar::requiresSurrogates(lower))
            put(i, char16_t(lower));
    }
    return out;
}

namespace {

// Offset of the first surrogate code unit of `s` at or after `from`, or its size. Four units at a
// time: a unit is a surrogate when its top five bits are 11011, so after masking those bits and
// flipping them with the pattern, a surrogate leaves a zero lane, which the borrow test finds.
qsizetype firstSurrogate(const QString &s, qsizetype from)
{
    const char16_t *const begin = reinterpret_cast<const char16_t *>(s.constData());
    const qsizetype n = s.size();
    qsizetype i = from;
    constexpr quint64 kTop = 0xF800F800F800F800ULL;
    constexpr quint64 kPattern = 0xD800D800D800D800ULL;
    constexpr quint64 kOnes = 0x0001000100010001ULL;
    constexpr quint64 kHigh = 0x8000800080008000ULL;
    for (; i + 4 <= n; i += 4) {
        quint64 word;
        std::memcpy(&word, begin + i, sizeof word);
        const quint64 t = (word & kTop) ^ kPattern;
        if ((t - kOnes) & ~t & kHigh)
            break;
    }
    for (; i < n; ++i)
        if ((begin[i] & 0xF800) == 0xD800)
            return i;
    return n;
}

} // namespace

QString withValidUtf16(const QString &s)
{
    // Most texts hold no surrogate at all, and most others only well-formed pairs: look for an
    // unpaired one first, and copy only when there is one.
    const qsizetype n = s.size();
    const auto unpairedFrom = [&](qsizetype i) {
        while ((i = firstSurrogate(s, i)) < n) {
            if (!(s.at(i).isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()))
                return i;
            i += 2;
        }
        return n;
    };
    qsizetype i = unpairedFrom(0);
    if (i == n)
        return s;
    QString out = s;
    QChar *const data = out.data();
    while (i < n) {
        data[i] = QChar::ReplacementCharacter;
        i = unpairedFrom(i + 1);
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
