/*
 * Maps a stored join setting to its segment and supplies the fixed language list, both without any
 * state that changes.
 */
#include "core/settings/settings_rules.h"

namespace user_settings {

int joinVisibilityIndex(const QString &value)
{
    // An unknown value gives -1 from indexOf, raised to 0; "friends" gives 1.
    return std::max(0, int(kJoinVisibilities.indexOf(value)));
}

const QList<LanguageChoice> &languageChoices()
{
    // Each flag is a pair of regional indicator symbols; the Arabic row has a name only.
    static const QList<LanguageChoice> choices{
        {QStringLiteral("en"), QStringLiteral("\U0001F1EC\U0001F1E7  English")},
        {QStringLiteral("pl"), QStringLiteral("\U0001F1F5\U0001F1F1  Polski")},
        {QStringLiteral("de"), QStringLiteral("\U0001F1E9\U0001F1EA  Deutsch")},
        {QStringLiteral("ru"), QStringLiteral("\U0001F1F7\U0001F1FA  Русский")},
        {QStringLiteral("es"), QStringLiteral("\U0001F1EA\U0001F1F8  Español")},
        {QStringLiteral("fr"), QStringLiteral("\U0001F1EB\U0001F1F7  Français")},
        {QStringLiteral("pt"), QStringLiteral("\U0001F1E7\U0001F1F7  Português")},
        {QStringLiteral("tr"), QStringLiteral("\U0001F1F9\U0001F1F7  Türkçe")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
    };
    return choices;
}

} // namespace user_settings
