#include "core/services/mention_patterns.h"

#include "core/context/session_context.h"
#include "core/shell/offgrid_service.h"

namespace {
QCoro::Task<> forgetServerPatterns(QString url)
{
    SessionContext::current().mentionPatterns().clear(url);
    co_return;
}

// A forgotten self-hosted server's patterns go with it.
[[maybe_unused]] const bool registeredForgetter = [] {
    OffgridService::registerServerStateForgetter(QStringLiteral("mention patterns"), 20, &forgetServerPatterns);
    return true;
}();
} // namespace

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
    for (const QString &pattern : m_patterns.value(serverKey))
        if (!pattern.isEmpty() && lower.contains(QLatin1Char('@') + pattern))
            return true;
    return false;
}

void MentionPatternsService::clear(const QString &serverKey) { m_patterns.remove(serverKey); }
