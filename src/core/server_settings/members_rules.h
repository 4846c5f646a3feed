#pragma once
// The members tab's rules that need no state: what the user's bits let them do, which entries a
// member's menu offers, what the search matches and the name the dialogs show.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/models/member.h"

namespace server_settings {

struct ModerationCaps
{
    bool manageMembers = false; // administrator or manage-members
    bool manageRoles = false;   // administrator or manage-roles
    bool timeOut = false;       // administrator or time-out-members
};
ModerationCaps moderationCaps(qint64 bits);

// The menu of a member's row, its entries' values in order ("nickname", "roles", "timeout",
// "kick", "ban"); empty when the row has no menu. A divider goes before "kick".
// `outranks`: the rank rule (permissions::canActOnMember) for the member.
QStringList memberMenuEntries(const ModerationCaps &caps, bool markedOwner, bool isMe, bool outranks);

// Whether the user outranks `member`: its owner is itself when it is marked owner, else the
// server's.
bool outranksMember(const Member &member, const QString &serverOwnerId, const QHash<QString, qint64> &topPositions,
                    const QString &myId);

// What the search looks in: the profile's display name, else its username, lower-cased ("" without
// a profile). Nicknames are not searched (a display name that is the nickname counts as none).
QString memberMatchText(const Member &member);
// The indices of the members the lower-cased `query` finds, in list order; all of them for "".
QList<int> matchingMembers(const QList<Member> &members, const QString &query);

// The name dialogs show: the profile's display name, else its username, else "User".
QString memberShownName(const Member &member);

} // namespace server_settings
