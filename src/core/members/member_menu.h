#pragma once
// What a member row's menu offers: the getters that decide it from the viewer's permission flags
// and the rank rule, the entries in their order, and the role colour parser the rows and the
// server settings' member list share.
#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

class Member;

namespace member_menu {

struct Flags
{
    bool manageMembers = false; // administrator or "Manage members"
    bool manageRoles = false;   // administrator or "Manage roles"
    bool timeOut = false;       // administrator or "Timeout members"
    bool manageServer = false;  // administrator or "Manage server"
    bool canAct = false;        // the rank rule for this row
};
// Each flag from the viewer's permission bits (the administrator bit holds every one).
Flags flagsOf(qint64 permissionBits, bool canAct);

struct RowFacts
{
    bool self = false;
    bool owner = false;
    bool bot = false;
    bool timeoutRunning = false; // the row's own timeout has not ended
};
RowFacts factsOf(const Member &member, const std::optional<QString> &selfId, qint64 nowMs);

bool canRemoveBot(const RowFacts &row, const Flags &flags);
bool canEditRoles(const RowFacts &row, const Flags &flags);
bool canModerate(const RowFacts &row, const Flags &flags);
bool canEndOwnTimeout(const RowFacts &row);
bool hasMenu(const RowFacts &row, const Flags &flags);

// The entries in order ("profile", "nickname", "roles", "end_own_timeout", "timeout", "kick", "ban",
// "remove_bot"); empty when the row has no menu (a click still opens the profile).
QStringList entries(const RowFacts &row, const Flags &flags);
// The translation key of an entry's label.
QString labelKey(const QString &entry);
// Entries drawn in the danger colour.
bool isDanger(const QString &entry);

// "#RRGGBB" (opaque) or "#AARRGGBB"; `fallback` for an empty or unreadable text. A text of
// another length is read as it is, without an added alpha.
QColor parseColor(const QString &text, const QColor &fallback);

} // namespace member_menu
