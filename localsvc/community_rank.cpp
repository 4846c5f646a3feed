/*
 * Decides whether a caller may act on a member, a role or a set of permission bits, by comparing
 * bit masks and role positions. Positions are read from Core on each check, while the caller's
 * bits and the owner's id are those put in the struct, so a Rank should be built afresh for each
 * request.
 */
#include "community_rank.h"

#include <QRegularExpression>

#include "handler_support.h"
#include "permissions.h"

namespace localsvc {

void needBit(qint64 mine, qint64 bit)
{
    if ((mine & kAdministrator) == 0 && (mine & bit) == 0)
        refuse(403, "MISSING_PERMISSION", QStringLiteral("You do not have permission to do that"));
}

qint64 Rank::top() const
{
    return core.highestRolePosition(communityId, myId);
}

void Rank::target(const QString &userId) const
{
    if (userId == myId)
        refuse(400, "CANNOT_TARGET_SELF", QStringLiteral("You cannot do that to yourself"));
    if (userId == ownerId)
        refuse(403, "CANNOT_TARGET_OWNER", QStringLiteral("The owner cannot be moderated"));
    // Equal rank is refused too: two members without roles both stand at 0 and cannot act on each
    // other.
    if (core.highestRolePosition(communityId, userId) >= top())
        refuse(403, "ROLE_HIERARCHY", QStringLiteral("That member's roles are not below yours"));
}

void Rank::manageableRole(const QVariantMap &role) const
{
    if (role.value(QStringLiteral("position")).toLongLong() >= top())
        refuse(403, "ROLE_HIERARCHY", QStringLiteral("You can only manage roles below your highest role"));
}

void Rank::grantable(qint64 bits) const
{
    // Comes before the check of held bits, so an undefined bit gives 400 rather than 403.
    if ((bits & ~kAll) != 0)
        refuse(400, "INVALID_FIELD", QStringLiteral("Unknown permission bits"), QStringLiteral("permissions"));
    if (mine != kAll && (bits & ~mine) != 0)
        refuse(403, "MISSING_PERMISSION", QStringLiteral("You cannot grant permissions you do not have"));
}

void Rank::changeable(qint64 before, qint64 after) const
{
    if ((after & ~kAll) != 0)
        refuse(400, "INVALID_FIELD", QStringLiteral("Unknown permission bits"), QStringLiteral("permissions"));
    // XOR leaves the bits that differ, so removing a bit needs it as much as adding one. From 0110
    // to 0011 the caller must hold 0101. The mask lets undefined bits already stored in the old
    // value be dropped.
    grantable((before ^ after) & kAll);
}

bool isRoleColor(const QString &color)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return color.isEmpty() || hex.match(color).hasMatch();
}

} // namespace localsvc
