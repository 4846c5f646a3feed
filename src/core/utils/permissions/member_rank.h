#pragma once
// Who outranks whom on a community server: a member's top role position and the one rule every
// moderation menu follows (the members tab, the channel list's member rows, the voice menu).
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class Member;

namespace permissions {

// Highest position among each member's roles other than the default one; -1 without such roles.
QHash<QString, qint64> topPositionsOfMembers(const QList<Member> &members);

// Whether the user `selfId` may moderate `targetId`. Never an empty target, never the owner,
// never oneself; the owner acts on everyone else. Anyone else only on a member whose top
// position is known and below the user's own (also known): a member whose rank is unknown gets
// no moderation from anyone but the owner.
bool canActOnMember(const QString &ownerId, const QString &targetId, std::optional<qint64> targetTop,
                    const QString &selfId, std::optional<qint64> selfTop);
// The same over a map of top positions (an id missing from it has an unknown rank).
bool canActOnMember(const QString &selfId, const QString &ownerId, const QHash<QString, qint64> &topPositions,
                    const QString &targetId);

} // namespace permissions
