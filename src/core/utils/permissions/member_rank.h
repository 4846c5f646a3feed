#pragma once
// Who outranks whom on a community server: a member's top role position and the one rule every
// moderation menu follows (the members tab, the channel list's member rows, the voice menu, the
// member pane and the profile card).
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/base/json_fwd.h"

class Member;
class MemberTimeout;
class Role;

namespace permissions {

// The largest of `positions`; -1 for none.
qint64 highestRolePosition(const QList<qint64> &positions);
// A member's top position: the highest among its roles other than the default one; -1 without such
// roles.
qint64 topPosition(const QList<Role> &roles);
// The same over a member's "roles" value as received: elements that are not objects are skipped, a
// role without "position" counts as 0 and a real one is cut toward zero (3.9 is 3).
qint64 topPositionOfRoleMaps(const Json &roles);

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

// Whether `targetId` is among `moderatable` (the ids a caller found open to moderation). An empty
// target never is; an absent or empty list holds back nobody.
bool canModerateMember(const std::optional<QStringList> &moderatable, const QString &targetId);

// What the owner may undo on themself: a running timeout, a server deafen, a server mute.
struct SelfLifts
{
    bool timeout = false;
    bool deafen = false;
    bool mute = false;
    friend bool operator==(const SelfLifts &, const SelfLifts &) = default;
};
// `ownerOnSelf`: the row or card is the owner's own, seen by the owner; nothing otherwise. A timeout
// lifts only while it runs at `nowMs`.
SelfLifts ownerSelfLifts(bool ownerOnSelf, const std::optional<MemberTimeout> &timeout, qint64 nowMs,
                         bool serverMuted = false, bool serverDeafened = false);

// The signed-in user's side of the ladder, read once from a whole member list so that each row of a
// list costs one comparison.
class ModerationLadder
{
public:
    // The owner is the last member flagged as owner; the user's top position is that of the last
    // member with `selfId` (none when the user is not in the list or nobody is signed in).
    static ModerationLadder of(const QList<Member> &members, const std::optional<QString> &selfId);

    const std::optional<QString> &ownerId() const { return m_ownerId; }
    const std::optional<QString> &selfId() const { return m_selfId; }
    std::optional<qint64> selfTop() const { return m_selfTop; }
    // The one rule for a row: the member's own roles give its position.
    bool canActOn(const Member &target) const;

private:
    std::optional<QString> m_ownerId;
    std::optional<QString> m_selfId;
    std::optional<qint64> m_selfTop;
};

} // namespace permissions
