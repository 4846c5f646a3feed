#include "core/boot_support/screen_share_log.h"

#include "core/base/log.h"

#include <optional>

namespace {
// Process-wide: the switch is the process's environment variable, read once.
std::optional<bool> &enabledFlag()
{
    static std::optional<bool> flag;
    return flag;
}
} // namespace

bool screen_share_log_io::enabledBy(const QString &value)
{
    const QString v = value.trimmed().toLower();
    return !v.isEmpty() && v != QLatin1String("0") && v != QLatin1String("false");
}

bool screen_share_log_io::screenShareLogEnabled()
{
    auto &flag = enabledFlag();
    if (!flag)
        flag = enabledBy(qEnvironmentVariable("VEBRIN_SHARE_LOG"));
    return *flag;
}

void screen_share_log_io::screenShareLog(const QString &line)
{
    if (screenShareLogEnabled())
        qCInfo(lcShare).noquote() << line;
}

void screen_share_log_io::setEnabledForTesting(const QString &value)
{
    enabledFlag() = enabledBy(value);
}
