#pragma once
// The roles tab's rules that need no state: the order roles are shown in (a pending move's order
// while it travels), which roles the user may not drag, what a drop sends, and the name a new
// role is made with.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/models/member.h"
#include "core/models/role.h"

namespace server_settings {

// Where a role missing from a pending order sorts: after every listed one.
inline constexpr qint64 kUnlistedRoleIndex = qint64(1) << 30;

// Highest position first (equal positions keep the server's order); with a pending order, by
// each id's place in it.
QList<Role> displayOrder(const QList<Role> &roles, const std::optional<QStringList> &pending);

// What the user's own membership says about their rank in the server.
struct ViewerRank
{
    bool known = false;        // the membership is loaded, or the user owns the server
    bool unrestricted = false; // the owner, or a holder of the administrator bit
    qint64 top = 0;            // highest position among the user's roles; 0 without any
};
// `members`: the server's member list, none until it loaded; `serverRoles` gives the bits and
// positions of the roles a member record names (and the default role every member holds).
ViewerRank viewerRank(const QString &myId, const QString &ownerId, const std::optional<QList<Member>> &members,
                      const QList<Role> &serverRoles);

// The roles the user may not drag: the default role always; every role while the membership is
// unknown; for anyone but the owner and administrators also each role at or above their top.
QSet<QString> lockedRoleIds(const QList<Role> &roles, const ViewerRank &rank);

// What dropping the role shown at `from` at index `to` of `displayed` does.
struct RoleMove
{
    enum class Kind { nothing, aboveYou, send };
    Kind kind = Kind::nothing;
    QString roleId;
    QString belowId;   // the role that then sits directly below it
    QStringList order; // the ids in their new order
};
RoleMove reorderRoles(const QList<Role> &displayed, const QSet<QString> &locked, int from, int to);

// The 20 colours the role editor offers, in its order.
const QStringList &roleColorSwatches();

// The hats a role may grant in offgrid mode, in the order the editor offers them.
const QStringList &roleHatIds();

// The longest role name the servers take, in UTF-16 units (the name fields stop there).
inline constexpr int kRoleNameMaxLength = 100;

// The name a role is made with: the typed text trimmed; none for a blank one.
std::optional<QString> roleNameToCreate(const QString &typed);

} // namespace server_settings
