#pragma once
// Per community server, the texts that mention the signed-in user there (own names, held roles).
// One per session context.
#include <QHash>
#include <QSet>
#include <QString>

class MentionPatternsService
{
public:
    // Reached through its session context (SessionContext::mentionPatterns()).
    // Replaces the server's patterns (lower-case texts) with a copy of `patterns`.
    void setPatterns(const QString &serverKey, const QSet<QString> &patterns);
    QSet<QString> patterns(const QString &serverKey) const;
    // True when the text holds "@everyone" or "@" followed by one of the server's patterns.
    bool isMentioned(const QString &serverKey, const QString &text) const;
    void clear(const QString &serverKey);
    // The same, under the name the server forgetters share.
    void clearForServer(const QString &serverKey) { clear(serverKey); }

private:
    QHash<QString, QSet<QString>> m_patterns;
};
