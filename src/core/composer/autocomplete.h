#pragma once
// Ranking of the composer's completion lists and the edits that accept a row. A member list is
// lower-cased once when it is handed over, and a query selects only the top rows, so typing stays
// quick with ten thousand members.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "core/composer/text_pipeline.h"

namespace composer {

constexpr int kMentionRows = 8;
constexpr int kEmojiRows = 6;

struct MentionSuggestion
{
    QString name;
    bool isRole = false; // also for the pseudo-role "everyone"
    bool operator==(const MentionSuggestion &other) const = default;
};

class MentionIndex
{
public:
    MentionIndex() = default;
    explicit MentionIndex(QList<MentionSuggestion> suggestions);

    const QList<MentionSuggestion> &suggestions() const { return m_suggestions; }
    const QStringList &lowerNames() const { return m_lower; }
    bool isEmpty() const { return m_suggestions.isEmpty(); }

    // Names containing the query (any case): those beginning with it first, members before
    // roles, then by name in code-unit order; at most `limit`.
    QList<MentionSuggestion> rank(const QString &query, int limit = kMentionRows) const;

private:
    QList<MentionSuggestion> m_suggestions;
    QStringList m_lower;
};

struct EmojiCandidate
{
    QString shortcode;
    QString value; // a Unicode emoji or a custom emoji token
    bool operator==(const EmojiCandidate &other) const = default;
};

// Custom emoji (name, token) whose name contains the lower-case query, then shortcodes that do;
// in each group those beginning with the query first; at most `limit`.
QList<EmojiCandidate> emojiCandidates(const QString &query, const QList<std::pair<QString, QString>> &custom,
                                      int limit = kEmojiRows);

// "@", the name and a space in place of the mention query before the caret.
std::optional<TextEdit> acceptMention(const QString &text, int caret, const QString &name,
                                      const QStringList &lowerNames);
// The candidate in place of the emoji query before the caret; a custom token goes in as
// ":shortcode:" and becomes a token on send.
std::optional<TextEdit> acceptEmoji(const QString &text, int caret, const EmojiCandidate &candidate);
// The command row's name and a space replace the whole text.
TextEdit acceptSlashRow(const QString &rowName);
// The text up to its first space, a space, the choice's label and a space.
TextEdit acceptChoice(const QString &text, const QString &label);

} // namespace composer
