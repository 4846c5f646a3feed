/*
 * Matches the prefix at the very start of a content and picks the text to show by who is looking.
 */
#include "core/utils/text/dm_roll.h"

#include <QRegularExpression>

#include "core/l10n/translations.h"
#include "core/utils/text/text_basics.h"

namespace messages {

QString dmRollDisplay(const QString &content, bool isOwn, const std::optional<QString> &viewerId)
{
    static const QRegularExpression prefixRe(QStringLiteral("^\\[dmroll:([^\\]]*)\\]"));
    // Invalid UTF-16 would make the match fail, and the content would then be returned unhidden.
    const auto m = prefixRe.match(text::withValidUtf16(content));
    if (!m.hasMatch())
        return content;
    if (isOwn || (viewerId && *viewerId == m.captured(1)))
        return QStringLiteral("🔒 ") + content.mid(m.capturedEnd(0));
    return i18n::tr(QStringLiteral("hidden_roll"));
}

} // namespace messages
