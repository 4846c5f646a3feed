/*
 * Turns message content into text for the edit field and back again, and reads entries of the edit
 * history. startEdit remembers which token stood behind a name, and editResult needs that same
 * EditStart to restore them. The history functions read single fields that may be missing.
 */
#include "core/bubbles/edit_rules.h"

#include <QRegularExpression>

#include "core/utils/text/emoji_tokens.h"

namespace bubbles {
namespace {

// Candidates only: each match is confirmed by emoji_tokens::parse, the scanner's own reader.
const QRegularExpression &tokenCandidates()
{
    static const QRegularExpression re(
        QStringLiteral("<a?:[A-Za-z0-9_]{2,32}:[A-Fa-f0-9-]{8,}(?:@[A-Fa-f0-9-]{8,})?>"));
    return re;
}

QString text(const Json &entry, const char *key)
{
    if (!entry.is_object())
        return {};
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

EditStart startEdit(const QString &content)
{
    EditStart out;
    out.fieldText = emoji_tokens::tokensToShortcodes(content);
    auto it = tokenCandidates().globalMatch(content);
    while (it.hasNext()) {
        const QString token = it.next().captured(0);
        const auto parts = emoji_tokens::parse(token);
        // A later token whose name differs only in case is skipped, so a shortcode has exactly one
        // token to return to.
        if (parts && !parts->name.isEmpty() && !out.tokens.contains(parts->name.toLower()))
            out.tokens.insert(parts->name.toLower(), token);
    }
    return out;
}

std::optional<QString> editResult(const QString &fieldText, const QString &currentContent, const EditStart &start,
                                  const std::function<QString(const QString &)> &resolve)
{
    const QString trimmed = fieldText.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString result = emoji_tokens::rewriteShortcodes(trimmed, [&](const QString &lowerName) -> std::optional<QString> {
        const auto found = start.tokens.constFind(lowerName);
        if (found == start.tokens.constEnd())
            return std::nullopt;
        return *found;
    });
    if (resolve)
        result = resolve(result);
    // Compared only now because the field holds ":cat:" where currentContent holds the token: an
    // earlier test would take an untouched text for a change.
    if (result.isEmpty() || result == currentContent)
        return std::nullopt;
    return result;
}

QString historyTimeLabel(const Json &entry)
{
    const QString raw = text(entry, "edited_at");
    if (raw.isEmpty())
        return {};
    // A "Z" or an offset in the text sets the zone to convert from; without one Qt reads local
    // time, and the hours stay as written.
    const QDateTime at = QDateTime::fromString(raw, Qt::ISODateWithMs);
    if (!at.isValid())
        return raw;
    return at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString historyOldContent(const Json &entry)
{
    return text(entry, "old_content");
}

} // namespace bubbles
