#include "core/services/mention_patterns.h"

namespace {
QHash<QString, QSet<QString>> &store()
{
    static QHash<QString, QSet<QString>> patterns;
    return patterns;
}
} // namespace

void MentionPatternsService::setPatterns(const QString &serverKey, const QSet<QString> &patterns)
{
    store().insert(serverKey, patterns);
}

QSet<QString> MentionPatternsService::patterns(const QString &serverKey) { return store().value(serverKey); }

bool MentionPatternsService::isMentioned(const QString &serverKey, const QString &text)
{
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("@everyone")))
        return true;
    for (const QString &pattern : store().value(serverKey))
        if (!pattern.isEmpty() && lower.contains(QLatin1Char('@') + pattern))
            return true;
    return false;
}

void MentionPatternsService::clear(const QString &serverKey) { store().remove(serverKey); }
void MentionPatternsService::resetForTesting() { store().clear(); }
