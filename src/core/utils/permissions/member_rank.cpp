#include "core/utils/permissions/member_rank.h"

#include <algorithm>

#include "core/models/member.h"

namespace permissions {

QHash<QString, qint64> topPositionsOfMembers(const QList<Member> &members)
{
    QHash<QString, qint64> top;
    for (const Member &m : members) {
        qint64 best = -1;
        for (const Role &role : m.roles())
            if (!role.isDefault())
                best = std::max(best, role.position());
        top.insert(m.userId(), best);
    }
    return top;
}

bool canActOnMember(const QString &ownerId, const QString &targetId, std::optional<qint64> targetTop,
                    const QString &selfId, std::optional<qint64> selfTop)
{
    if (targetId.isEmpty() || selfId.isEmpty())
        return false;
    if (!ownerId.isEmpty() && targetId == ownerId)
        return false;
    if (targetId == selfId)
        return false;
    if (!ownerId.isEmpty() && selfId == ownerId)
        return true;
    if (!targetTop || !selfTop)
        return false;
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

} // namespace permissions
