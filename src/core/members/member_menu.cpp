/*
 * Works out which actions a member's row menu offers and in what order. factsOf and flagsOf reduce
 * the member and the permission bits to plain booleans, the can... rules combine those, and
 * entries turns the rules into a list of string ids. labelKey and isDanger compare against the
 * same ids, so renaming one means changing it in all three. Nothing here keeps state; parseColor
 * stands apart from the menu.
 */
#include "core/members/member_menu.h"

#include "core/models/member.h"
#include "core/utils/permissions/member_rank.h"
#include "core/utils/permissions/permissions.h"

namespace member_menu {

namespace {

bool holds(qint64 bits, qint64 bit)
{
    // The administrator bit grants whatever bit is asked for, so an administrator gets all four
    // permission flags.
    return (bits & permissions::kAdministrator) != 0 || (bits & bit) != 0;
}

} // namespace

Flags flagsOf(qint64 bits, bool canAct)
{
    return Flags{holds(bits, permissions::kManageMembers), holds(bits, permissions::kManageRoles),
                 holds(bits, permissions::kTimeoutMembers), holds(bits, permissions::kManageServer), canAct};
}

RowFacts factsOf(const Member &member, const std::optional<QString> &selfId, qint64 nowMs)
{
    RowFacts row;
    // An unset or empty own id matches nobody, even a member whose id is empty too.
    row.self = selfId && !selfId->isEmpty() && member.userId() == *selfId;
    row.owner = member.isOwner();
    row.bot = member.isBot();
    row.timeoutRunning = member.timeout() && !member.timeout()->hasExpired(nowMs);
    return row;
}

bool canRemoveBot(const RowFacts &row, const Flags &flags)
{
    return row.bot && flags.manageServer;
}

bool canEditRoles(const RowFacts &row, const Flags &flags)
{
    // The owner's roles are the owner's own to change.
    return flags.manageRoles && (row.self || !row.owner);
}

bool canModerate(const RowFacts &row, const Flags &flags)
{
    // canAct counts only here: role editing and bot removal do not look at it.
    return (flags.manageMembers || flags.timeOut) && !row.owner && !row.self && flags.canAct;
}

bool canEndOwnTimeout(const RowFacts &row)
{
    return row.owner && row.self && row.timeoutRunning;
}

bool hasMenu(const RowFacts &row, const Flags &flags)
{
    return canModerate(row, flags) || canEditRoles(row, flags) || canRemoveBot(row, flags) || canEndOwnTimeout(row);
}

QStringList entries(const RowFacts &row, const Flags &flags)
{
    // The profile entry alone does not make a menu; without some action the list stays empty.
    if (!hasMenu(row, flags))
        return {};
    const bool moderate = canModerate(row, flags);
    QStringList out{QStringLiteral("profile")};
    if (flags.manageMembers && moderate)
        out << QStringLiteral("nickname");
    if (canEditRoles(row, flags))
        out << QStringLiteral("roles");
    if (canEndOwnTimeout(row))
        out << QStringLiteral("end_own_timeout");
    if (flags.timeOut && moderate)
        out << QStringLiteral("timeout");
    // A bot gets remove_bot instead, which needs manageServer rather than manageMembers.
    if (flags.manageMembers && moderate && !row.bot)
        out << QStringLiteral("kick") << QStringLiteral("ban");
    if (canRemoveBot(row, flags))
        out << QStringLiteral("remove_bot");
    return out;
}

QString labelKey(const QString &entry)
{
    if (entry == QLatin1String("nickname"))
        return QStringLiteral("change_nickname");
    if (entry == QLatin1String("roles"))
        return QStringLiteral("manage_roles");
    if (entry == QLatin1String("end_own_timeout"))
        return QStringLiteral("owner_end_own_timeout");
    if (entry == QLatin1String("timeout"))
        return QStringLiteral("timeout_member");
    if (entry == QLatin1String("remove_bot"))
        return QStringLiteral("bot_remove_from_server");
    return entry; // "profile", "kick", "ban"
}

bool isDanger(const QString &entry)
{
    return entry == QLatin1String("kick") || entry == QLatin1String("ban") || entry == QLatin1String("remove_bot");
}

QColor parseColor(const QString &text, const QColor &fallback)
{
    if (text.isEmpty())
        return fallback;
    QString digits = text;
    if (const qsizetype hash = digits.indexOf(QLatin1Char('#')); hash >= 0)
        digits.remove(hash, 1);
    // Six digits carry no alpha, so full opacity is put in front: "#3366CC" becomes FF3366CC.
    // Eight digits are read as alpha, red, green, blue.
    if (digits.size() == 6)
        digits.prepend(QStringLiteral("FF"));
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok, 16);
    // The 64-bit parse lets a value too large for a QRgb be seen and refused before the cast would
    // cut it.
    if (!ok || value > 0xFFFFFFFFull)
        return fallback;
    return QColor::fromRgba(QRgb(value));
}

} // namespace member_menu
