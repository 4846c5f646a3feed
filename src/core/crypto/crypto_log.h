#pragma once
// The encryption code's log lines ("[e2ee] "). Never a key, seed, phrase or message body.
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcE2ee)

namespace crypto {
void e2eeLog(const QString &line);
} // namespace crypto
