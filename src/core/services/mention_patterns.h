#pragma once
// Per community server, the texts that mention the signed-in user there (own names, held roles).
#include <QHash>
#include <QSet>
#include <QString>

class MentionPatternsService
{
public:
    // Replaces the server's patterns (lower-case texts) with a copy of `patterns`.
    static void setPatterns(const QString &serverKey, const QSet<QString> &patterns);
    static QSet<QString> patterns(const QString &serverKey);
    // True when the text holds "@everyone" or "@" followed by one of the server's patterns.
    static bool isMentioned(const QString &serverKey, const QString &text);
    static void clear(const QString &serverKey);
    static void resetForTesting();
};
