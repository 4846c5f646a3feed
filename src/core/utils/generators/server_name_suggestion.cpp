/*
 * Builds a server name by putting the user's name and a translated place word into a translated
 * pattern. The name is trimmed and shortened first, then the places are tried in turn from a
 * random start until one gives a text other than the current one. Without a name the place alone
 * is the suggestion.
 */
#include "core/utils/generators/server_name_suggestion.h"

#include <QRandomGenerator>
#include <QStringList>

#include "core/l10n/translations.h"
#include "core/utils/text/text_basics.h"
#include "core/utils/text/text_cut.h"

namespace {

constexpr qsizetype kMaxNameUnits = 40;
constexpr qsizetype kMaxSuggestionUnits = 100;
// Letters after which the vowel pattern is used (h and y count as vowels).
constexpr char16_t kVowels[] = u"aeiouyhàâäáéèêëíîïóôöúùûüÿæœ";

bool startsWithVowel(const QString &name)
{
    // Only the first UTF-16 unit of the lowered first character is compared, so an "e" followed by
    // a combining accent still counts as a vowel.
    const QString first = text::firstCluster(name).toLower();
    return !first.isEmpty() && QStringView(kVowels).contains(first.at(0));
}

QString build(const QString &name, const QString &place)
{
    if (name.isEmpty())
        return text::upperFirst(place);
    QString text = i18n::tr(startsWithVowel(name) ? QStringLiteral("server_name_pattern_vowel")
                                                  : QStringLiteral("server_name_pattern"));
    // The place goes in first, so a user name that contains "{place}" is left as it is.
    text.replace(QStringLiteral("{place}"), place);
    text.replace(QStringLiteral("{name}"), name);
    if (text.size() > kMaxSuggestionUnits)
        text = text::trimmed(text::cutToUnits(text, kMaxSuggestionUnits));
    return text;
}

} // namespace

QString suggestServerName(const std::optional<QString> &name, const QString &current)
{
    QStringList places;
    for (const QString &part : i18n::tr(QStringLiteral("server_name_places")).split(QLatin1Char('|'))) {
        const QString place = text::trimmed(part);
        if (!place.isEmpty())
            places << place;
    }
    // This also keeps the count above 0 for the random bound and the modulo below.
    if (places.isEmpty())
        return {};

    QString n = text::trimmed(name.value_or(QString()));
    if (n.size() > kMaxNameUnits)
        n = text::trimmed(text::cutToUnits(n, kMaxNameUnits));

    const auto count = places.size();
    const auto start = qsizetype(QRandomGenerator::global()->bounded(quint32(count)));
    // The index wraps: with 4 places and start 3 the order is 3, 0, 1, 2.
    for (qsizetype i = 0; i < count; ++i) {
        const QString candidate = build(n, places.at((start + i) % count));
        if (candidate != current)
            return candidate;
    }
    // Reached when every place gives `current`, for example when there is just one; the same text
    // is then returned again.
    return build(n, places.at(start));
}
