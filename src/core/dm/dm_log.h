#pragma once
// The direct messages' log lines ("[dm] "). Never a message body.
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcDm)

namespace dm {
void dmLog(const QString &line);
} // namespace dm
