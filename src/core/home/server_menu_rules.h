#pragma once
// What a server's menu and its invite opener decide without widgets: the entries the menu shows
// for the user's standing on that server, and which of the user's invites can be handed out again.
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "core/models/invite.h"
#include "core/models/server.h"

namespace home {

inline constexpr qint64 kNewInviteLifetimeSecs = 604800; // 7 days
inline constexpr qint64 kReuseMinLifetimeSecs = 86400;   // 1 day

// The user owns `server` (an empty user id owns nothing).
bool isServerOwner(const Server &server, const QString &userId);
bool mayManageServer(bool owner, qint64 permissions);
bool mayInvite(bool owner, qint64 permissions);

enum class ServerMenuEntry {
    pendingWarning,
    sparks,
    profile,
    members,
    invite,
    settings,
    markRead,
    notificationMode,
    forget, // offgrid: forget the bookmark
    deleteServer,
    leave,
};

struct ServerMenuInput
{
    bool owner = false;
    qint64 permissions = 0; // bits of the user on that server
    bool pending = false;   // the server's API address is still a placeholder
    bool offgrid = false;
};

// The entries, top to bottom.
QList<ServerMenuEntry> serverMenuEntries(const ServerMenuInput &input);

// The first invite of `invites` that `userId` created, without a use limit, with a code, and
// either without expiry or expiring more than a day after `nowUtc`. None for an empty user id.
std::optional<Invite> pickReusableInvite(const QList<Invite> &invites, const QString &userId, const QDateTime &nowUtc);

} // namespace home
