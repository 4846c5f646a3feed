/*
 * Writes direct-message log lines at info level, prefixed and without quotes.
 */
#include "core/dm/dm_log.h"

Q_LOGGING_CATEGORY(lcDm, "vebrin.dm", QtInfoMsg)

namespace dm {

void dmLog(const QString &line)
{
    qCInfo(lcDm).noquote() << QStringLiteral("[dm] ") + line;
}

} // namespace dm
