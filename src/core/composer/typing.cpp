/*
 * Picks one of six translation keys by the number of typers (one, two, or more) and by whether all
 * are bots, then fills in the names or the count.
 */
#include "core/composer/typing.h"

#include <algorithm>

#include "core/l10n/translations.h"

namespace typing {

QString text(const QList<Typer> &typers)
{
    if (typers.isEmpty())
        return {};
    // One bot and one person together give false, so that pair gets "are_typing".
    const bool bots = std::all_of(typers.cbegin(), typers.cend(), [](const Typer &t) { return t.isBot; });
    if (typers.size() == 1)
        return i18n::trArgs(bots ? QStringLiteral("is_thinking") : QStringLiteral("is_typing"),
                            {{QStringLiteral("name"), typers[0].name}});
    if (typers.size() == 2)
        return i18n::trArgs(bots ? QStringLiteral("are_thinking") : QStringLiteral("are_typing"),
                            {{QStringLiteral("name1"), typers[0].name}, {QStringLiteral("name2"), typers[1].name}});
    return i18n::trArgs(bots ? QStringLiteral("people_thinking") : QStringLiteral("people_typing"),
                        {{QStringLiteral("count"), QString::number(typers.size())}});
}

} // namespace typing
