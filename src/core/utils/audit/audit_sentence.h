#pragma once
// What the audit-log view shows for one entry: a translated sentence, a few information lines and
// the list of field changes, computed from the entry alone plus a lookup of user names.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "core/base/json.h"

class AuditEntry;

namespace audit {

// One line of the change list: a before/after pair, or one value, or added and removed
// permission names.
struct Change
{
    QString label;
    std::optional<QString> from;
    std::optional<QString> to;
    std::optional<QString> value;
    QStringList added;
    QStringList removed;
    friend bool operator==(const Change &, const Change &) = default;
};

// The display name of a user id, or none when unknown.
using NameLookup = std::function<std::optional<QString>(const QString &userId)>;

QString auditSentence(const AuditEntry &entry, const NameLookup &nameOf);
QStringList auditInfoLines(const AuditEntry &entry);
QList<Change> auditChanges(const AuditEntry &entry);

// The translation key of the label of a server setting ("push_notifications_enabled" gives
// "push_notifications"), or none for a setting without one.
std::optional<QString> settingLabelKey(const QString &settingKey);

} // namespace audit
