/*
 * Reduces a member's roles to one number, the highest position among the non-default ones, and
 * decides from two such numbers whether one user may act on another. The comparison itself lives
 * in the five-argument canActOnMember; the map overload and ModerationLadder only gather its
 * inputs. An absent number means an unknown rank and is kept apart from -1, the known rank of a
 * member without counted roles.
 */
#include "core/utils/permissions/member_rank.h"

#include <algorithm>

#include "core/base/json.h"
#include "core/models/member.h"
#include "core/models/record_rules.h"

namespace permissions {

qint64 highestRolePosition(const QList<qint64> &positions)
{
    qint64 best = -1;
    for (qint64 p : positions)
        best = std::max(best, p);
    return best;
}

qint64 topPosition(const QList<Role> &roles)
{
    qint64 best = -1;
    for (const Role &role : roles)
        if (!role.isDefault())
            best = std::max(best, role.position());
    return best;
}

qint64 topPositionOfRoleMaps(const Json &roles)
{
    QList<qint64> positions;
    if (roles.is_array()) {
        for (const Json &role : roles) {
            if (!role.is_object())
                continue;
            // Only a real boolean true marks the default role; with a value of another type the
            // role still counts.
            const auto isDefault = role.find("is_default");
            if (isDefault != role.end() && isDefault->is_boolean() && isDefault->get<bool>())
                continue;
            const auto position = role.find("position");
            positions << (position == role.end() ? 0 : rules::numberValue(*position).value_or(0));
        }
    }
    return highestRolePosition(positions);
}

QHash<QString, qint64> topPositionsOfMembers(const QList<Member> &members)
{
    QHash<QString, qint64> top;
    for (const Member &m : members)
        top.insert(m.userId(), topPosition(m.roles()));
    return top;
}

bool canActOnMember(const QString &ownerId, const QString &targetId, std::optional<qint64> targetTop,
                    const QString &selfId, std::optional<qint64> selfTop)
{
    if (targetId.isEmpty() || selfId.isEmpty())
        return false;
    // The refusals for the owner as target and for oneself come before the owner's shortcut below,
    // so the owner cannot act on themself. An empty owner id matches nobody.
    if (!ownerId.isEmpty() && targetId == ownerId)
        return false;
    if (targetId == selfId)
        return false;
    if (!ownerId.isEmpty() && selfId == ownerId)
        return true;
    if (!targetTop || !selfTop)
        return false;
    // Strictly below: 5 may act on 4 but not on 5, and a member without counted roles (-1) is
    // below a user whose top is 0.
    return *targetTop < *selfTop;
}

bool canActOnMember(const QString &selfId, const QString &ownerId, const QHash<QString, qint64> &topPositions,
                    const QString &targetId)
{
    const auto top = [&topPositions](const QString &id) -> std::optional<qint64> {
        const auto found = topPositions.constFind(id);
        return found == topPositions.cend() ? std::nullopt : std::optional<qint64>(*found);
    };
    return canActOnMember(ownerId, targetId, top(targetId), selfId, top(selfId));
}

bool canModerateMember(const std::optional<QStringList> &moderatable, const QString &targetId)
{
    if (targetId.isEmpty())
        return false;
    if (moderatable && !moderatable->isEmpty())
        return moderatable->contains(targetId);
    return true;
}

SelfLifts ownerSelfLifts(bool ownerOnSelf, const std::optional<MemberTimeout> &timeout, qint64 nowMs,
                         bool serverMuted, bool serverDeafened)
{
    if (!ownerOnSelf)
        return {};
    // The values follow the field order of the struct (timeout, deafen, mute), not that of the
    // parameters; swapping the last two would still compile.
    return SelfLifts{timeout && !timeout->hasExpired(nowMs), serverDeafened, serverMuted};
}

ModerationLadder ModerationLadder::of(const QList<Member> &members, const std::optional<QString> &selfId)
{
    ModerationLadder ladder;
    ladder.m_selfId = selfId;
    for (const Member &m : members) {
        if (m.isOwner())
            ladder.m_ownerId = m.userId();
        // Stays unset when no member matches, which makes canActOn refuse unless the user is the
        // owner.
        if (selfId && !selfId->isEmpty() && m.userId() == *selfId)
            ladder.m_selfTop = topPosition(m.roles());
    }
    return ladder;
}

bool ModerationLadder::canActOn(const Member &target) const
{
    return canActOnMember(m_ownerId.value_or(QString()), target.userId(), topPosition(target.roles()),
                          m_selfId.value_or(QString()), m_selfTop);
}

} // namespace permissions
