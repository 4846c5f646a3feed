/*
 * Decides which moderation entries a member's menu gets and how members are named and searched.
 * moderationCaps() reduces the permission bits to three flags, which memberMenuEntries() combines
 * with ownership and rank; outranksMember() supplies a rank answer from role positions. Search and
 * shown names share memberProfileName(), so a query matches the name the list shows.
 */
#include "core/server_settings/members_rules.h"

#include "core/l10n/translations.h"
#include "core/utils/permissions/member_rank.h"
#include "core/utils/permissions/permissions.h"

namespace server_settings {

namespace {
bool holdsBitOrAdmin(qint64 bits, qint64 bit)
{
    // The administrator bit stands in for any other, so callers needn't test it themselves.
    return (bits & (permissions::kAdministrator | bit)) != 0;
}

QString memberProfileName(const Member &member)
{
    // Empty without a profile; memberShownName() then shows a translated "user", while the search
    // sees an empty name.
    if (!member.profile())
        return QString();
    const User &u = *member.profile();
    // A member's profile shows the nickname as its display name; that one is not the account's.
    const bool nickname = member.nickname() && !member.nickname()->isEmpty() && u.displayName() == member.nickname();
    if (!nickname && u.displayName() && !u.displayName()->isEmpty())
        return *u.displayName();
    return u.username();
}
} // namespace

ModerationCaps moderationCaps(qint64 bits)
{
    // Filled by position: members, roles, timeout. Reordering the struct's fields would silently
    // swap the permissions.
    return {holdsBitOrAdmin(bits, permissions::kManageMembers), holdsBitOrAdmin(bits, permissions::kManageRoles),
            holdsBitOrAdmin(bits, permissions::kTimeoutMembers)};
}

QStringList memberMenuEntries(const ModerationCaps &caps, bool markedOwner, bool isMe, bool outranks)
{
    // Nobody moderates themselves, the owner or someone they don't outrank, whatever bits they
    // hold.
    const bool mayModerate = (caps.manageMembers || caps.timeOut) && !markedOwner && !isMe && outranks;
    // Rank plays no part here, and owners may open their own roles. With all three flags, your own
    // menu is just "roles", while an outranked member's is nickname, roles, timeout, kick, ban.
    const bool mayManageRoles = caps.manageRoles && (isMe || !markedOwner);
    QStringList entries;
    if (caps.manageMembers && mayModerate)
        entries << QStringLiteral("nickname");
    if (mayManageRoles)
        entries << QStringLiteral("roles");
    if (caps.timeOut && mayModerate)
        entries << QStringLiteral("timeout");
    if (caps.manageMembers && mayModerate)
        entries << QStringLiteral("kick") << QStringLiteral("ban");
    return entries;
}

bool outranksMember(const Member &member, const QString &serverOwnerId, const QHash<QString, qint64> &topPositions,
                    const QString &myId)
{
    // A member marked as owner takes precedence over serverOwnerId, so the target counts as owner
    // even if that id is empty or differs.
    const QString ownerId = member.isOwner() ? member.userId() : serverOwnerId;
    return permissions::canActOnMember(myId, ownerId, topPositions, member.userId());
}

QString memberMatchText(const Member &member)
{
    return memberProfileName(member).toLower();
}

// Returns positions in `members`, not copies, so they hold only for that same list. An empty query
// matches everyone.
QList<int> matchingMembers(const QList<Member> &members, const QString &query)
{
    QList<int> found;
    found.reserve(members.size());
    for (int i = 0; i < members.size(); ++i)
        if (query.isEmpty() || memberMatchText(members.at(i)).contains(query))
            found << i;
    return found;
}

QString memberShownName(const Member &member)
{
    const QString name = memberProfileName(member);
    return name.isEmpty() ? i18n::tr("user") : name;
}

} // namespace server_settings
