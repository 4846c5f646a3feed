#pragma once
// What the supporter-levels editor accepts: thresholds from half each default up and rising,
// names of at most 24 code points without invisible or control characters, and the roles a
// level may grant (neither the default role nor one with the administrator bit).
#include <QList>
#include <QString>

#include <optional>

class Role;

namespace sparks {

inline constexpr int kLevelNameMax = 24;
inline constexpr int kThresholdDigitsMax = 9;
inline constexpr qint64 kAdministratorBit = 0x40;

// A threshold field's text as a number: trimmed digits (at most kThresholdDigitsMax), else 0.
qint64 thresholdFromText(const QString &text);
// The lowest threshold level `level` (1..8) accepts: half its default, rounded down.
qint64 lowestThreshold(int level);
// The first problem of eight thresholds, translated; none when they pass.
std::optional<QString> levelsProblem(const QList<qint64> &thresholds);
bool levelNameOk(const QString &name);
std::optional<QString> levelNamesProblem(const QStringList &names);
// The roles a level may grant, highest position first.
QList<Role> grantableLevelRoles(const QList<Role> &roles);

} // namespace sparks
