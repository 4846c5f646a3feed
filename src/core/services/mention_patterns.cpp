/*
 * Keeps a set of mention texts per server key and finds them in a message by substring search.
 */
#include "core/services/mention_patterns.h"

void MentionPatternsService::setPatterns(const QString &serverKey, const QSet<QString> &patterns)
{
    m_patterns.insert(serverKey, patterns);
}

QSet<QString> MentionPatternsService::patterns(const QString &serverKey) const { return m_patterns.value(serverKey); }

bool MentionPatternsService::isMentioned(const QString &serverKey, const QString &text) const
{
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("@everyone")))
        return true;
    // Only the message was lowered, so patterns must already be lower case. An empty one is
    // skipped, since a bare "@" would match it.
    for (const QString &pattern : m_patterns.value(serverKey))
        if (!pattern.isEmpty() && lower.contains(QLatin1Char('@') + pattern))
            return true;
    return false;
}

void MentionPatternsService::clear(const QString &serverKey) { m_patterns.remove(serverKey); }
