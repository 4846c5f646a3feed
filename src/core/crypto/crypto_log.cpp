/*
 * Writes each line unquoted at info level, the lowest the category enables by default.
 */
#include "core/crypto/crypto_log.h"

Q_LOGGING_CATEGORY(lcE2ee, "vebrin.e2ee", QtInfoMsg)

namespace crypto {

void e2eeLog(const QString &line)
{
    qCInfo(lcE2ee).noquote() << QStringLiteral("[e2ee] ") + line;
}

} // namespace crypto
