/*
 * Walks the member list once, collecting the avatars and the user's own record in locals, and only
 * then writes the state, so an early return leaves it untouched.
 */
#include "core/home/member_snapshot.h"

#include "core/home/home_state.h"
#include "core/utils/permissions/permissions.h"

namespace home {

std::optional<Member> applyMemberSnapshot(HomeState &state, const QList<Member> &members, const QList<Role> &roles,
                                          const QString &userId, const QString &serverBaseUrl)
{
    if (!state.selectedServer || userId.isEmpty())
        return std::nullopt;
    QHash<QString, QString> avatars;
    std::optional<Member> me;
    for (const Member &member : members) {
        // The first record with this id becomes `me`; for the avatars the last non-empty one of an
        // id wins, since insert replaces an earlier entry.
        if (member.userId() == userId && !me)
            me = member;
        if (member.userId().isEmpty())
            continue;
        if (const std::optional<QString> avatar = member.effectiveAvatarUrl(serverBaseUrl);
            avatar && !avatar->isEmpty())
            avatars.insert(member.userId(), *avatar);
    }
    const bool owner = state.selectedServer->ownerId() == userId;
    state.memberAvatars = avatars;
    state.myPermissions = permissions::effectiveMemberPermissions(owner, me ? &*me : nullptr, roles);
    state.loadedMembers = members;
    state.loadedMembersServerId = state.selectedServer->id();
    return me;
}

} // namespace home
