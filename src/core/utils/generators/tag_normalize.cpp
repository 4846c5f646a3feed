/*
 * Makes a slug in one pass over the lowered text: each unit is folded to its base letter, then
 * either kept or treated as a separator. Dashes at the ends are removed before the length is
 * checked and again after a cut. For example " Café & Bar!" becomes "cafe-bar-" in the loop and
 * "cafe-bar" at the end.
 */
#include "core/utils/generators/tag_normalize.h"

#include <QHash>

namespace {

constexpr qsizetype kMaxTagUnits = 24;
constexpr qsizetype kMinTagUnits = 2;

// Lower-case letters with a diacritic and their base letter. Other letters (ß, æ, ø, ł, ...)
// are separators.
const QHash<char16_t, char16_t> &foldTable()
{
    static const QHash<char16_t, char16_t> table = [] {
        const std::pair<char16_t, const char16_t *> rows[] = {
            {u'a', u"àáâãäåāăą"},  {u'c', u"çćĉċč"},    {u'd', u"ď"},   {u'e', u"èéêëēĕėęě"}, {u'g', u"ĝğġģ"},
            {u'h', u"ĥ"},          {u'i', u"ìíîïĩīĭį"}, {u'j', u"ĵ"},   {u'k', u"ķ"},         {u'l', u"ĺļľ"},
            {u'n', u"ñńņň"},       {u'o', u"òóôõöōŏő"}, {u'r', u"ŕŗř"}, {u's', u"śŝşš"},      {u't', u"ţť"},
            {u'u', u"ùúûüũūŭůűų"}, {u'w', u"ŵ"},        {u'y', u"ýÿŷ"}, {u'z', u"źżž"},
        };
        QHash<char16_t, char16_t> t;
        // Each row's letters end at the terminating zero, which stops the inner loop. The table is
        // built on first use and only read afterwards.
        for (const auto &[base, letters] : rows)
            for (const char16_t *p = letters; *p; ++p)
                t.insert(*p, base);
        return t;
    }();
    return table;
}

bool isTagUnit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

QString withoutDashesAtEnds(QString text)
{
    // A text of dashes alone ends with `start` at its size and gives an empty text.
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char('-'))
        ++start;
    qsizetype end = text.size();
    while (end > start && text.at(end - 1) == QLatin1Char('-'))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString normalizeTag(const QString &input)
{
    const QString lower = input.toLower();
    QString out;
    out.reserve(lower.size());
    bool afterTagUnit = false;
    for (const QChar ch : lower) {
        const char16_t folded = foldTable().value(ch.unicode(), ch.unicode());
        if (isTagUnit(folded)) {
            out += QChar(folded);
            afterTagUnit = true;
        } else {
            // A dash is written only directly after a kept character, so a run of separators gives
            // one dash and leading ones give none. A typed "-" is a separator too.
            if (afterTagUnit)
                out += QLatin1Char('-');
            afterTagUnit = false;
        }
    }
    out = withoutDashesAtEnds(out);
    // The cut can fall right after a dash: 23 letters, a dash and more text leave a dash as the
    // 24th character, and trimming again gives 23.
    if (out.size() > kMaxTagUnits)
        out = withoutDashesAtEnds(out.left(kMaxTagUnits));
    return out.size() < kMinTagUnits ? QString() : out;
}
