#pragma once
// The screen-share diagnostics log, switched on with the environment variable VEBRIN_SHARE_LOG
// (any value but empty, "0" or "false"). The UI stall logger writes into it.
#include <QString>

namespace screen_share_log_io {

// Read once, at the first call.
bool screenShareLogEnabled();
// One line to the log when it is on.
void screenShareLog(const QString &line);

// Tests: the switch as if read from `value`.
void setEnabledForTesting(const QString &value);
bool enabledBy(const QString &value);

} // namespace screen_share_log_io
