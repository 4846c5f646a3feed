/*
 * Ranks mentions and emoji for the completion lists and builds the edit for an accepted row.
 * MentionIndex keeps its lower-cased names parallel to the suggestions, so one index addresses
 * both lists. acceptMention and acceptEmoji look for the query before the caret again and return
 * none without one, so a row accepted after the text changed does not overwrite unrelated text.
 * Each edit carries the full new text and the caret right behind the insertion.
 */
#include "core/composer/autocomplete.h"

#include <algorithm>
#include <vector>

#include "core/composer/shortcodes.h"

namespace composer {

MentionIndex::MentionIndex(QList<MentionSuggestion> suggestions) : m_suggestions(std::move(suggestions))
{
    m_lower.reserve(m_suggestions.size());
    for (const MentionSuggestion &s : std::as_const(m_suggestions))
        m_lower.append(s.name.toLower());
}

QList<MentionSuggestion> MentionIndex::rank(const QString &query, int limit) const
{
    const QString q = query.toLower();
    struct Hit
    {
        bool later; // does not begin with the query
        bool role;
        int index;
    };
    std::vector<Hit> hits;
    for (int i = 0; i < int(m_lower.size()); ++i) {
        const QString &name = m_lower[i];
        // An empty query counts every name as a beginning match, so the list then shows members
        // before roles by name.
        if (q.isEmpty() || name.startsWith(q))
            hits.push_back({false, m_suggestions[i].isRole, i});
        else if (name.contains(q))
            hits.push_back({true, m_suggestions[i].isRole, i});
    }
    const auto before = [this](const Hit &a, const Hit &b) {
        if (a.later != b.later)
            return !a.later;
        if (a.role != b.role)
            return !a.role;
        // Compares the names as written, not the lower-cased ones, so "Zebra" comes before
        // "apple".
        return m_suggestions[a.index].name < m_suggestions[b.index].name;
    };
    // partial_sort needs a middle inside the range, so the limit is clamped to between 0 and the
    // number of hits. What lies behind top stays unordered and is not returned.
    const auto top = hits.begin() + std::min<std::ptrdiff_t>(std::max(limit, 0), std::ssize(hits));
    std::partial_sort(hits.begin(), top, hits.end(), before);
    QList<MentionSuggestion> rows;
    for (auto it = hits.begin(); it != top; ++it)
        rows.append(m_suggestions[it->index]);
    return rows;
}

QList<EmojiCandidate> emojiCandidates(const QString &query, const QList<std::pair<QString, QString>> &custom, int limit)
{
    QList<EmojiCandidate> first, rest;
    QList<std::pair<QString, QString>> customHits;
    for (const auto &[name, token] : custom)
        if (name.contains(query))
            customHits.append({name, token});
    // Being stable, the sort keeps the caller's order for custom emoji that share a name.
    std::stable_sort(customHits.begin(), customHits.end(), [&query](const auto &a, const auto &b) {
        const bool aFirst = a.first.startsWith(query), bFirst = b.first.startsWith(query);
        if (aFirst != bFirst)
            return aFirst;
        return a.first < b.first;
    });
    QList<EmojiCandidate> rows;
    for (const auto &[name, token] : customHits)
        rows.append({name, token});
    // Shortcodes are not sorted: both groups keep the order of the table.
    for (const ShortcodeEntry &e : shortcodeTable()) {
        if (e.code.startsWith(query))
            first.append({e.code, e.emoji});
        else if (e.code.contains(query))
            rest.append({e.code, e.emoji});
    }
    rows += first;
    rows += rest;
    // Custom emoji come first in rows, so six of them leave no room for shortcodes at a limit of
    // 6.
    if (rows.size() > limit)
        rows.resize(std::max(limit, 0));
    return rows;
}

std::optional<TextEdit> acceptMention(const QString &text, int caret, const QString &name,
                                      const QStringList &lowerNames)
{
    caret = offsetIn(text, caret);
    if (caret < 0)
        return std::nullopt;
    const std::optional<QString> query = mentionQueryBefore(text.left(caret), lowerNames);
    if (!query)
        return std::nullopt;
    // The extra 1 covers the "@" in front of the query. In "hi @an" with the caret at 6, the query
    // "an" gives start 3, and "hi " is kept.
    const int start = caret - int(query->size()) - 1;
    const QString inserted = QLatin1Char('@') + name + QLatin1Char(' ');
    return TextEdit{text.left(start) + inserted + text.mid(caret), start + int(inserted.size())};
}

std::optional<TextEdit> acceptEmoji(const QString &text, int caret, const EmojiCandidate &candidate)
{
    caret = offsetIn(text, caret);
    if (caret < 0)
        return std::nullopt;
    const std::optional<QString> query = emojiQuery(text, caret);
    if (!query)
        return std::nullopt;
    const int start = caret - int(query->size()) - 1;
    const QString inserted = candidate.value.startsWith(QLatin1Char('<'))
                                 ? QLatin1Char(':') + candidate.shortcode + QLatin1Char(':')
                                 : candidate.value;
    return TextEdit{text.left(start) + inserted + text.mid(caret), start + int(inserted.size())};
}

TextEdit acceptSlashRow(const QString &rowName)
{
    const QString text = rowName + QLatin1Char(' ');
    return {text, int(text.size())};
}

TextEdit acceptChoice(const QString &text, const QString &label)
{
    // Arguments typed earlier are dropped: with the label "six", both "/roll" and "/roll 1 2"
    // become "/roll six ".
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    const QString head = space < 0 ? text : text.left(space);
    const QString result = head + QLatin1Char(' ') + label + QLatin1Char(' ');
    return {result, int(result.size())};
}

} // namespace composer
