/*
 * Works out role order, the user's rank and the result of a drag from plain values, changing none
 * of its inputs. viewerRank() yields what lockedRoleIds() needs, and that set, with a list from
 * displayOrder(), fits reorderRoles(), where index 0 is the highest role.
 */
#include "core/server_settings/roles_rules.h"

#include <algorithm>

#include "core/utils/permissions/permissions.h"

namespace server_settings {

QList<Role> displayOrder(const QList<Role> &roles, const std::optional<QStringList> &pending)
{
    QList<Role> sorted = roles;
    if (!pending) {
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Role &a, const Role &b) { return a.position() > b.position(); });
        return sorted;
    }
    const auto indexOf = [&pending](const Role &r) {
        const qsizetype at = pending->indexOf(r.id());
        return at < 0 ? kUnlistedRoleIndex : qint64(at);
    };
    // With pending ids b, a and roles a, b, c, the keys are 1, 0 and 2^30, giving b, a, c. Several
    // unlisted roles share one key and keep their incoming order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&indexOf](const Role &a, const Role &b) { return indexOf(a) < indexOf(b); });
    return sorted;
}

ViewerRank viewerRank(const QString &myId, const QString &ownerId, const std::optional<QList<Member>> &members,
                      const QList<Role> &serverRoles)
{
    ViewerRank rank;
    // Ownership is settled first, as it needs no member list. The empty check stops a missing user
    // id from matching an empty owner id.
    if (!myId.isEmpty() && myId == ownerId) {
        rank.known = true;
        rank.unrestricted = true;
        return rank;
    }
    if (!members || myId.isEmpty())
        return rank;
    const auto me = std::find_if(members->cbegin(), members->cend(),
                                 [&myId](const Member &m) { return m.userId() == myId; });
    if (me == members->cend())
        return rank; // not in the list: nothing is known of the user's rank
    rank.known = true;
    qint64 bits = 0;
    // Default role bits come from the server's list, so they count even if the member record
    // doesn't name that role.
    for (const Role &r : serverRoles)
        if (r.isDefault())
            bits |= r.permissions();
    for (const Role &held : me->roles()) {
        // The server's list holds the role's current bits and place; the member record may lag.
        const auto listed = std::find(serverRoles.cbegin(), serverRoles.cend(), held);
        const Role &role = listed != serverRoles.cend() ? *listed : held;
        bits |= role.permissions();
        // The default role gives bits but never raises the rank.
        if (!role.isDefault())
            rank.top = std::max(rank.top, role.position());
    }
    rank.unrestricted = (bits & permissions::kAdministrator) != 0;
    return rank;
}

QSet<QString> lockedRoleIds(const QList<Role> &roles, const ViewerRank &rank)
{
    QSet<QString> locked;
    // Equal position also locks: with a top of 5, roles at 5 and 7 are locked and one at 4 can be
    // dragged.
    for (const Role &r : roles)
        if (r.isDefault() || !rank.known || (!rank.unrestricted && r.position() >= rank.top))
            locked.insert(r.id());
    return locked;
}

RoleMove reorderRoles(const QList<Role> &displayed, const QSet<QString> &locked, int from, int to)
{
    RoleMove move;
    const int last = int(displayed.size()) - 1;
    if (from == to || from < 0 || to < 0 || from > last || to > last)
        return move;
    if (locked.contains(displayed.at(from).id()))
        return move; // a locked role stays where it is, whatever asked to move it
    QList<Role> order = displayed;
    order.move(from, to);
    // The last place is refused because a sent move must name the role below it, read at to + 1
    // further down.
    if (to == last)
        return move;
    // Nothing may land beneath the default role.
    for (int i = 0; i < to; ++i)
        if (order.at(i).isDefault())
            return move;
    // A locked role below the drop point means the dragged one would rise above it. In A, B, C,
    // default with A locked, moving C to 0 gives aboveYou, while moving C to 1 sends A, C, B,
    // default with B as belowId. The default role is skipped here, as it is always locked and
    // belongs below.
    for (int i = to + 1; i <= last; ++i)
        if (!order.at(i).isDefault() && locked.contains(order.at(i).id())) {
            move.kind = RoleMove::Kind::aboveYou;
            return move;
        }
    move.kind = RoleMove::Kind::send;
    move.roleId = order.at(to).id();
    move.belowId = order.at(to + 1).id();
    for (const Role &r : order)
        move.order << r.id();
    return move;
}

// Built on the first call and kept for the program's run, so the returned reference stays valid.
const QStringList &roleColorSwatches()
{
    static const QStringList colors{"#99AAB5", "#1ABC9C", "#2ECC71", "#3498DB", "#9B59B6", "#E91E63", "#F1C40F",
                                    "#E67E22", "#E74C3C", "#95A5A6", "#607D8B", "#11806A", "#1F8B4C", "#206694",
                                    "#71368A", "#AD1457", "#C27C0E", "#A84300", "#992D22", "#546E7A"};
    return colors;
}

const QStringList &roleHatIds()
{
    static const QStringList ids{
        "fedora",       "sombrero",         "stetson",     "top_hat",        "beret",         "cap",
        "cat_ears",     "crown",            "party_hat",   "graduation",     "beanie",        "wizard",
        "halo",         "pirate",           "viking",      "santa",          "flower_crown",  "hunter",
        "chef",         "jester",           "pumpkin",     "knight_helm",    "kabuto",        "astronaut",
        "scout_hood",   "explorer_hat",     "shieldbearer_cap", "conqueror_helm", "victor_laurel", "warlord_helm",
        "usurper_crown", "broken_crown",    "queens_coronet", "engineer"};
    return ids;
}

// "  Mods " gives "Mods", while a text of spaces alone gives none.
std::optional<QString> roleNameToCreate(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace server_settings
