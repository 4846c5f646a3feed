#pragma once
// The screen-share diagnostics log, switched by the environment variable VEBRIN_SHARE_LOG:
// unset, empty or "0" is off, "1" prints to the console, any other text prints and also appends
// to the file at that path. The UI stall logger writes into it.
#include <QDateTime>
#include <QString>

#include <optional>

namespace screen_share_log_io {

struct ScreenShareLogTarget
{
    bool enabled = false;
    std::optional<QString> path; // the file lines are appended to

    // The target for a value of the variable (surrounding white space ignored).
    static ScreenShareLogTarget parse(const std::optional<QString> &value);
    bool operator==(const ScreenShareLogTarget &) const = default;
};

// Read once, at the first call of either.
bool screenShareLogEnabled();
// One line to the console, and to the file when the target names one; nothing while off. File
// errors are ignored.
void screenShareLog(const QString &line);

// A file line's time: 2025-03-14T09:26:53.589, then three more digits when `extraMicros` (0-999)
// is not 0; no zone.
QString logTime(const QDateTime &local, int extraMicros);

// Tests: the target as if read from `value`.
void setTargetForTesting(const std::optional<QString> &value);

} // namespace screen_share_log_io
