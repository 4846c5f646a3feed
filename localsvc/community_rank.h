#pragma once
// The rank rules of a community, as a real server holds them: nobody changes, moves, gives or
// takes a role at or above their own highest, nor acts on a member of equal or higher rank; the
// owner is above everyone. A bit may be granted or taken only by one who holds it. Each check
// refuses (throws) or returns. Internal to localsvc.
#include <QString>
#include <QVariantMap>

namespace localsvc {

class Core;

// Refuses 403 unless `mine` holds the administrator bit or `bit` (any of the bits in it).
void needBit(qint64 mine, qint64 bit);

struct Rank
{
    Core &core;
    QString communityId;
    QString myId;
    QString ownerId;
    qint64 mine = 0; // the caller's bits

    // The caller's highest role position (the owner's is above every role).
    qint64 top() const;
    // A moderation target: not oneself (400), not the owner (403), below the caller (403).
    void target(const QString &userId) const;
    // A role the caller may change, give or take: below their highest role.
    void manageableRole(const QVariantMap &role) const;
    // Bits being granted: only defined bits (400), only ones the caller holds (403).
    void grantable(qint64 bits) const;
    // A role's bits going from `before` to `after`: only the bits that change are checked.
    void changeable(qint64 before, qint64 after) const;
};

// A role colour: "" (none) or "#" and six hexadecimal digits.
bool isRoleColor(const QString &color);

} // namespace localsvc
